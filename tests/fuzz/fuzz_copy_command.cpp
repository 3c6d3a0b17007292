// Fuzzes the Copy command on two real files whose lengths and contents come from the
// input. Whatever the bytes: the source never changes; the target changes only when
// " O.K." is logged, and then in exactly its first headerLength bytes, its length
// kept; both files are released when the command returns.
//
// Input: target length (2 bytes, little-endian), source length (2 bytes), flags
// (1 byte: 1 plant the target's listSize, 2 plant the source's, 4 name the target as
// the source too), target listSize (4 bytes), source listSize (4 bytes), then the
// bytes that fill both files, repeated.
#include <cstdint>
#include <span>
#include <string>

#include "engine/header_commands.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/test_support.h"

namespace {

using quellor::test::Bytes;

constexpr std::size_t kMaxLength = 3 * 4096;

// One folder per fuzzing process, in memory where there is a tmpfs.
const quellor::test::TempDir& workFolder() {
    static const quellor::test::TempDir folder(quellor::test::TempDir::Place::InMemory);
    return folder;
}

Bytes fill(std::size_t length, const std::uint8_t* pattern, std::size_t n, std::uint8_t salt) {
    Bytes bytes(length, salt);
    for (std::size_t i = 0; n > 0 && i < length; ++i) bytes[i] = pattern[i % n] ^ static_cast<std::uint8_t>(salt * (i / n));
    return bytes;
}

void plant(Bytes& bytes, std::uint32_t listSize) {
    for (int i = 0; i < 4 && 16u + i < bytes.size(); ++i) bytes[16 + i] = static_cast<std::uint8_t>(listSize >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 13) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t targetLength = quellor::test::getU16(input, 0) % (kMaxLength + 1);
    const std::size_t sourceLength = quellor::test::getU16(input, 2) % (kMaxLength + 1);
    const std::uint8_t flags = data[4];
    const std::uint32_t targetList = quellor::test::getU32(input, 5);
    const std::uint32_t sourceList = quellor::test::getU32(input, 9);
    const std::uint8_t* pattern = data + 13;
    const std::size_t patternSize = size - 13;

    Bytes target = fill(targetLength, pattern, patternSize, 0x00);
    Bytes source = fill(sourceLength, pattern, patternSize, 0x5A);
    if (flags & 1) plant(target, targetList);
    if (flags & 2) plant(source, sourceList);
    const bool sameFile = (flags & 4) != 0;

    const std::string targetPath = workFolder().file("target.avi");
    const std::string sourcePath = sameFile ? targetPath : workFolder().file("source.avi");
    quellor::test::writeAll(targetPath, target);
    if (!sameFile) quellor::test::writeAll(sourcePath, source);

    quellor::test::RecordingLog log;
    const bool ok = quellor::runCopyCommand(targetPath, sourcePath, log);
    const Bytes after = quellor::test::readAll(targetPath);

    FUZZ_CHECK(!log.lines.empty());
    FUZZ_CHECK(ok == (log.lines.back() == " O.K."));
    FUZZ_CHECK(after.size() == target.size());
    FUZZ_CHECK(quellor::test::openableExclusively(targetPath) && quellor::test::openableExclusively(sourcePath));
    if (!sameFile) FUZZ_CHECK(quellor::test::readAll(sourcePath) == source);
    if (!ok) {
        FUZZ_CHECK(after == target);
        return 0;
    }
    FUZZ_CHECK(!sameFile);
    FUZZ_CHECK(log.lines.size() == 16 || log.lines.size() == 17);
    // The source's header length, as its summary's last line printed it.
    const std::string& last = log.lines[log.lines.size() - 2];
    const std::string prefix = "   Total header length to copy is : ";
    FUZZ_CHECK(last.rfind(prefix, 0) == 0);
    const long long length = std::stoll(last.substr(prefix.size()));
    FUZZ_CHECK(length >= 0 && static_cast<std::size_t>(length) <= target.size() &&
          static_cast<std::size_t>(length) <= source.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        FUZZ_CHECK(after[i] == (i < static_cast<std::size_t>(length) ? source[i] : target[i]));
    }
    return 0;
}
