// How an inspected file is shown: a readable report, and a JSON document for scripts.
#ifndef QUELLOR_ENGINE_AVI_STRUCTURE_REPORT_H
#define QUELLOR_ENGINE_AVI_STRUCTURE_REPORT_H

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/avi/avi_model.h"

namespace quellor::avi {

// The report of one file, one line each: the header's chunk tree, each stream's
// claims against its data, the problems and the verdict. Codes are shown as bytes.
std::vector<std::string> reportLines(const AviFile& file);

// One JSON document for all files: an array with one object per file, ending in a
// line break.
std::string jsonDocument(std::span<const AviFile> files);

// A byte string as a JSON string: valid UTF-8 goes in as it is (", \ and control
// characters escaped); every byte that is not part of valid UTF-8 becomes \u00XX, the
// character of its Latin-1 value.
std::string jsonString(std::string_view bytes);

}  // namespace quellor::avi

#endif
