// The RIFF/AVI structure reader: walks a whole file (every RIFF segment, the header,
// movi, the indexes), touching chunk headers and index chunks only, and builds its
// model and diagnosis. Never fails: damage becomes problems in the model.
#ifndef QUELLOR_ENGINE_AVI_AVI_READER_H
#define QUELLOR_ENGINE_AVI_AVI_READER_H

#include <cstdint>
#include <functional>
#include <string>

#include "engine/avi/avi_model.h"
#include "engine/avi/byte_source.h"

namespace quellor::avi {

struct ReadOptions {
    // Called now and then as the walk advances through the file (bytes passed, size).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Each movi list whose indexes tile it whole is taken from them, its chunks not
    // walked (indexed_movi.h): for a reader that needs the data's chunks, not proof that
    // every header stands, such as copy's fit check. Any other list is walked.
    bool dataFromIndex = false;
};

// Reads the structure of the bytes in source; path is only carried into the model.
AviFile readAvi(ByteSource& source, const std::string& path, const ReadOptions& options = {});

// Opens path for reading (others may read it meanwhile), reads it and closes it. A
// file that cannot be opened gives a model with the problem cannot_open.
AviFile inspectFile(const std::string& path, const ReadOptions& options = {});

// The leading RIFF header and LIST hdrl at offset 12 only, for a header that is to be
// transplanted: what lies after hdrl is not read, so problems and the verdict stay
// empty. Damage inside hdrl (or hdrl elsewhere or missing) shows in the model as
// hdrlOffset and damaged ranges; a file that cannot be opened has openFailed set.
AviFile readAviHeader(ByteSource& source, const std::string& path);
AviFile inspectHeader(const std::string& path, FileApi& files = systemFileApi());

}  // namespace quellor::avi

#endif
