#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace quellor::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() /
                             ("quellor-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::error_code ec;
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

void writeAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

void putCode(Bytes& bytes, std::size_t at, const char* code) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(code[i]);
}

void putInt32(Bytes& bytes, std::size_t at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

Bytes aviLike(std::size_t length, std::int32_t listSize, std::int32_t riffSize, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    if (length >= 20) {
        putCode(bytes, 0, "RIFF");
        putInt32(bytes, 4, riffSize);
        putCode(bytes, 8, "AVI ");
        putCode(bytes, 12, "LIST");
        putInt32(bytes, 16, listSize);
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

}  // namespace quellor::test
