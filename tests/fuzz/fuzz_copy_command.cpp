// Fuzzes the Copy command on two real files whose lengths and contents come from the
// input. Whatever the bytes: the source never changes; the target changes only when
// " O.K." is logged, and then in exactly its first headerLength bytes, its length
// kept; both files are released when the command returns.
//
// Input: target length (2 bytes, little-endian), source length (2 bytes), flags
// (1 byte: 1 plant the target's listSize, 2 plant the source's, 4 name the target as
// the source too), target listSize (4 bytes), source listSize (4 bytes), then the
// bytes that fill both files, repeated.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/HeaderCommands.h"

#include "tests/support/fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxLength = 3 * 4096;

using quellor::fuzz::check;
using quellor::fuzz::Lines;

// One folder per fuzzing process, in memory where there is a tmpfs.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path path = base / ("quellor-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::atexit([] { fs::remove_all(workFolder()); });
        return path;
    }();
    return folder;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint32_t{p[i]} << (8 * i);
    return v;
}

Bytes fill(std::size_t length, const std::uint8_t* pattern, std::size_t n, std::uint8_t salt) {
    Bytes bytes(length, salt);
    for (std::size_t i = 0; n > 0 && i < length; ++i) bytes[i] = pattern[i % n] ^ static_cast<std::uint8_t>(salt * (i / n));
    return bytes;
}

void plant(Bytes& bytes, std::uint32_t listSize) {
    for (int i = 0; i < 4 && 16u + i < bytes.size(); ++i) bytes[16 + i] = static_cast<std::uint8_t>(listSize >> (8 * i));
}

bool releasedBoth(const std::string& a, const std::string& b) {
    for (const std::string& path : {a, b}) {
        HANDLE h = CreateFileA(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 13) return 0;
    const std::size_t targetLength = le(data, 2) % (kMaxLength + 1);
    const std::size_t sourceLength = le(data + 2, 2) % (kMaxLength + 1);
    const std::uint8_t flags = data[4];
    const std::uint32_t targetList = le(data + 5, 4);
    const std::uint32_t sourceList = le(data + 9, 4);
    const std::uint8_t* pattern = data + 13;
    const std::size_t patternSize = size - 13;

    Bytes target = fill(targetLength, pattern, patternSize, 0x00);
    Bytes source = fill(sourceLength, pattern, patternSize, 0x5A);
    if (flags & 1) plant(target, targetList);
    if (flags & 2) plant(source, sourceList);
    const bool sameFile = (flags & 4) != 0;

    const std::string targetPath = (workFolder() / "target.avi").string();
    const std::string sourcePath = sameFile ? targetPath : (workFolder() / "source.avi").string();
    writeFile(targetPath, target);
    if (!sameFile) writeFile(sourcePath, source);

    Lines log;
    const bool ok = quellor::runCopyCommand(targetPath, sourcePath, log);
    const Bytes after = readFile(targetPath);

    check(!log.lines.empty());
    check(ok == (log.lines.back() == " O.K."));
    check(after.size() == target.size());
    check(releasedBoth(targetPath, sourcePath));
    if (!sameFile) check(readFile(sourcePath) == source);
    if (!ok) {
        check(after == target);
        return 0;
    }
    check(!sameFile);
    check(log.lines.size() == 16 || log.lines.size() == 17);
    // The source's header length, as its summary's last line printed it.
    const std::string& last = log.lines[log.lines.size() - 2];
    const std::string prefix = "   Total header length to copy is : ";
    check(last.rfind(prefix, 0) == 0);
    const long long length = std::stoll(last.substr(prefix.size()));
    check(length >= 0 && static_cast<std::size_t>(length) <= target.size() &&
          static_cast<std::size_t>(length) <= source.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        check(after[i] == (i < static_cast<std::size_t>(length) ? source[i] : target[i]));
    }
    return 0;
}
