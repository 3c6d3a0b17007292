// Where the next marker stands in a JPEG's coded data: 0xFF followed by a byte that is
// no stuffed zero, restart marker or fill byte. Most of a frame is coded data, which
// the frame check looks through for markers alone, so this is where its time goes: the
// search runs as wide as the processor allows, picked once as the program starts, and
// each way gives what the byte-by-byte one gives.
#ifndef QUELLOR_ENGINE_FRAMES_JPEG_MARKERS_H
#define QUELLOR_ENGINE_FRAMES_JPEG_MARKERS_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace quellor::frames {

// Whether the 0xFF at `at` of p[0, size) makes a marker: the next byte is none of 0x00,
// 0xFF and the restart markers' 0xD0 to 0xD7, or there is none.
inline bool markerAt(const std::uint8_t* p, std::size_t at, std::size_t size) {
    if (at + 1 >= size) return true;
    const std::uint8_t next = p[at + 1];
    return next != 0x00 && next != 0xFF && (next & 0xF8) != 0xD0;
}

// The first marker at or after pos in p[0, size); size when there is none.
std::size_t nextMarker(const std::uint8_t* p, std::size_t pos, std::size_t size);

// Each way of the search this processor can run, the byte-by-byte one first: for the
// tests and the fuzzer, which hold every one to the first.
struct MarkerSearch {
    const char* name;
    std::size_t (*find)(const std::uint8_t* p, std::size_t pos, std::size_t size);
};
std::span<const MarkerSearch> markerSearches();

}  // namespace quellor::frames

#endif
