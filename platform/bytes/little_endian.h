// Little-endian integers to and from bytes, built byte by byte: RIFF, the undo record and
// the icon all store their numbers this way, and no buffer is ever cast to a struct.
#ifndef QUELLOR_PLATFORM_BYTES_LITTLE_ENDIAN_H
#define QUELLOR_PLATFORM_BYTES_LITTLE_ENDIAN_H

#include <cstdint>
#include <vector>

namespace quellor::bytes {

constexpr std::uint16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
constexpr std::uint64_t readLe64(const std::uint8_t* p) {
    return std::uint64_t{readLe32(p)} | (std::uint64_t{readLe32(p + 4)} << 32);
}

constexpr void writeLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void writeLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
constexpr void writeLe64(std::uint8_t* p, std::uint64_t value) {
    writeLe32(p, static_cast<std::uint32_t>(value));
    writeLe32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

inline void appendLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    std::uint8_t b[2];
    writeLe16(b, value);
    out.insert(out.end(), b, b + 2);
}
inline void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t b[4];
    writeLe32(b, value);
    out.insert(out.end(), b, b + 4);
}
inline void appendLe64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::uint8_t b[8];
    writeLe64(b, value);
    out.insert(out.end(), b, b + 8);
}

}  // namespace quellor::bytes

#endif
