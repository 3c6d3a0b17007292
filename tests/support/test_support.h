// Helpers shared by the engine tests on every platform: a log that records its lines,
// a temporary folder, whole-file reads and writes, and small AVI-like headers.
#ifndef QUELLOR_TESTS_SUPPORT_TEST_SUPPORT_H
#define QUELLOR_TESTS_SUPPORT_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ActivityLog.h"

namespace quellor::test {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

class RecordingLog final : public ActivityLog {
public:
    void append(const std::string& line) override { lines.push_back(line); }
    Lines lines;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a name inside the folder, as the 8-bit text the commands take.
    std::string file(const std::string& name) const;
    // Writes a file and returns its path text.
    std::string write(const std::string& name, const Bytes& bytes) const;

private:
    std::filesystem::path path_;
};

Bytes readAll(const std::string& path);
void writeAll(const std::string& path, const Bytes& bytes);

// A file of the given length whose bytes 0-19 are a RIFF/AVI/LIST header with the
// given listSize, and whose other bytes follow a pattern seeded by `seed`, so that two
// files made with different seeds differ at every position past the fields.
Bytes aviLike(std::size_t length, std::int32_t listSize, std::int32_t riffSize, std::uint8_t seed);

// The six summary lines as they must read.
Lines summaryLines(const std::string& riff, std::int32_t riffSize, const std::string& type, const std::string& list,
                   std::int32_t listSize, std::int32_t headerLength, bool copyWording);

// Case label for assertion messages: shows the lines with control bytes escaped.
std::string describe(const Lines& lines);

}  // namespace quellor::test

#endif
