// What the tests, the fuzz targets and the benchmarks share: a log that records its
// lines, a temporary folder, whole-file reads and writes, little-endian edits of bytes,
// small AVI-like files, and the lines the commands print.
#ifndef QUELLOR_TESTS_SUPPORT_TEST_SUPPORT_H
#define QUELLOR_TESTS_SUPPORT_TEST_SUPPORT_H

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/activity_log.h"

namespace quellor::test {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

class RecordingLog final : public ActivityLog {
public:
    void append(const std::string& line) override { lines.push_back(line); }
    Lines lines;
};

// A fresh folder, removed with everything in it. In memory puts it on a tmpfs
// (/dev/shm) where there is one, for fuzzers and benchmarks that write on every run.
class TempDir {
public:
    enum class Place { System, InMemory };
    explicit TempDir(Place place = Place::System);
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
// The same as text: a document of the source tree, say.
std::string readText(const std::string& path);
void writeAll(const std::string& path, const Bytes& bytes);

// Whether the file can be held exclusively right now, through the platform's file
// functions: after a command it must, since every handle it opened is closed before
// it returns.
bool openableExclusively(const std::string& path);

// Little-endian fields and four-byte codes at an offset; out of range throws.
void putU32(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value);
void putCode(std::span<std::uint8_t> bytes, std::uint64_t at, const char* code);
std::uint32_t getU32(std::span<const std::uint8_t> bytes, std::uint64_t at);
std::uint16_t getU16(std::span<const std::uint8_t> bytes, std::uint64_t at);

// A file of the given length whose bytes 0-19 are a RIFF/AVI/LIST header with the
// given listSize, and whose other bytes follow a pattern seeded by `seed`, so that two
// files made with different seeds differ at every position past the fields.
Bytes aviLike(std::size_t length, std::int32_t listSize, std::int32_t riffSize, std::uint8_t seed);

// The six summary lines as they must read.
Lines summaryLines(const std::string& riff, std::int32_t riffSize, const std::string& type, const std::string& list,
                   std::int32_t listSize, std::int32_t headerLength, bool copyWording);
// The same for codes "RIFF", "AVI " and "LIST": the length is listSize + 16, wrapped
// as a 32-bit number.
Lines aviSummary(std::int32_t riffSize, std::int32_t listSize, bool copyWording);

// The commands' failure lines.
std::string openFailed(std::uint32_t code);
std::string shortRead(std::uint32_t count);
std::string outOfRange(std::int32_t headerLength);

// The first line where two documents differ, with its number: the whole would be long.
std::string firstDifference(const std::string& got, const std::string& want);

// Case label for assertion messages: shows the lines with control bytes escaped.
std::string describe(const Lines& lines);

// What the structure reader's problems and the fit check's findings have in common.
template <typename T>
concept Coded = requires(const T& item) {
    { codeText(item.code) } -> std::convertible_to<std::string>;
    { item.message } -> std::convertible_to<std::string>;
};

// Their codes in order, and the whole list for a failure message.
template <Coded T>
std::vector<std::string> codesOf(const std::vector<T>& items) {
    std::vector<std::string> codes;
    for (const T& item : items) codes.push_back(codeText(item.code));
    return codes;
}

template <Coded T>
std::string describe(const std::vector<T>& items) {
    std::string text;
    for (const T& item : items) text += "\n  " + std::string(codeText(item.code)) + ": " + item.message;
    return text;
}

}  // namespace quellor::test

#endif
