#include "tests/support/test_support.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/bytes/little_endian.h"

namespace quellor::test {

namespace fs = std::filesystem;

TempDir::TempDir(Place place) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::error_code ec;
    const fs::path base =
        place == Place::InMemory && fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("quellor-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files inside must not keep the folder from going.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return (path_ / name).string(); }

std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
    const std::string path = file(name);
    writeAll(path, bytes);
    return path;
}

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
    const Bytes bytes = readAll(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool openableExclusively(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

namespace {

void checkRange(std::size_t size, std::uint64_t at, std::uint64_t count) {
    if (at > size || count > size - at) {
        throw std::out_of_range("bytes " + std::to_string(at) + " to " + std::to_string(at + count) + " of " +
                                std::to_string(size));
    }
}

}  // namespace

void putU32(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value) {
    checkRange(bytes.size(), at, 4);
    bytes::writeLe32(bytes.data() + at, value);
}

void putCode(std::span<std::uint8_t> bytes, std::uint64_t at, const char* code) {
    checkRange(bytes.size(), at, 4);
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(code[i]);
}

std::uint32_t getU32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    checkRange(bytes.size(), at, 4);
    return bytes::readLe32(bytes.data() + at);
}

std::uint16_t getU16(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    checkRange(bytes.size(), at, 2);
    return bytes::readLe16(bytes.data() + at);
}

Bytes aviLike(std::size_t length, std::int32_t listSize, std::int32_t riffSize, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    if (length >= 20) {
        putCode(bytes, 0, "RIFF");
        putU32(bytes, 4, static_cast<std::uint32_t>(riffSize));
        putCode(bytes, 8, "AVI ");
        putCode(bytes, 12, "LIST");
        putU32(bytes, 16, static_cast<std::uint32_t>(listSize));
    }
    return bytes;
}

Lines summaryLines(const std::string& riff, std::int32_t riffSize, const std::string& type, const std::string& list,
                   std::int32_t listSize, std::int32_t headerLength, bool copyWording) {
    return {
        "   RIFF : [" + riff + "]",
        "   Size : " + std::to_string(riffSize),
        "   TYPE : [" + type + "]",
        "   LIST : [" + list + "]",
        "   Size : " + std::to_string(listSize),
        std::string(copyWording ? "   Total header length to copy is : " : "   Total header length to set is : ") +
            std::to_string(headerLength),
    };
}

Lines aviSummary(std::int32_t riffSize, std::int32_t listSize, bool copyWording) {
    const auto length = static_cast<std::int32_t>(static_cast<std::uint32_t>(listSize) + 16u);
    return summaryLines("RIFF", riffSize, "AVI ", "LIST", listSize, length, copyWording);
}

std::string openFailed(std::uint32_t code) { return "   Failed opening the file. code is " + std::to_string(code); }

std::string shortRead(std::uint32_t count) {
    return "   Failed reading the file. only " + std::to_string(count) + " bytes read.";
}

std::string outOfRange(std::int32_t headerLength) {
    return "   Failed writing the file. header length " + std::to_string(headerLength) + " is out of range.";
}

std::string describe(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        for (unsigned char c : line) {
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                text += hex;
            } else {
                text += static_cast<char>(c);
            }
        }
        text += '\n';
    }
    return text;
}

std::string firstDifference(const std::string& got, const std::string& want) {
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        if (got[i] != want[i]) break;
        if (got[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    const auto lineAt = [start](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
    return "line " + std::to_string(line) + ":\n  got:  " + lineAt(got) + "\n  want: " + lineAt(want);
}

}  // namespace quellor::test
