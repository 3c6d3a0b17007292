// How an inspected file is shown: a readable report, and a JSON document for scripts.
#ifndef QUELLOR_ENGINE_AVI_STRUCTURE_REPORT_H
#define QUELLOR_ENGINE_AVI_STRUCTURE_REPORT_H

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/json/json_writer.h"

namespace quellor::avi {

// The last line of a healthy file's report when its frames were not read: the verdict
// speaks of the header and the chunks, not of what the frames hold.
inline constexpr std::string_view kFramesNotRead =
    "  frames: not read; quellor-cli inspect --frames FILE checks what each frame holds.";

// The report of one file, one line each: the header's chunk tree, each stream's
// claims against its data, the problems and the verdict. Codes are shown as bytes.
// `named` is how the verdict's command to run names the file (verdictMessage).
std::vector<std::string> reportLines(const AviFile& file, const std::string& named = "FILE");

// The version each file's object carries as "format_version": raised when a field
// changes its meaning or goes, or where a document gains what a reader of the last one
// would take for "nothing wrong" (2: the damaged places inside the frames).
inline constexpr int kInspectFormatVersion = 2;

// The JSON document of inspect: an array with one object per file, written as each file
// is read, so that no file's model is kept for the next. The array opens at once; each
// add() appends that file's object to `out`, which the caller writes out and clears.
class InspectJson {
public:
    explicit InspectJson(std::string& out);
    // `frames` writes the value of "frames" (what the frames hold, where they were
    // read); without it the value is null.
    void add(const AviFile& file, const std::function<void(json::JsonWriter&)>& frames = {});
    // Closes the array and ends the document with a line break.
    void finish(std::string& out);

private:
    json::JsonWriter writer_;
};

// The whole document for files read already.
std::string jsonDocument(std::span<const AviFile> files);

}  // namespace quellor::avi

#endif
