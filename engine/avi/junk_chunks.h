// The JUNK chunks that cover bytes which are no chunk. FFmpeg gives up reading a header
// at any chunk before the data whose size is over 1,000,000 bytes ("Something went
// wrong during header parsing"), so a long stretch (a zeroed first MiB, the room a
// built header leaves before the data) is covered by several JUNK chunks, none of them
// that long, one after the other.
#ifndef QUELLOR_ENGINE_AVI_JUNK_CHUNKS_H
#define QUELLOR_ENGINE_AVI_JUNK_CHUNKS_H

#include <cstdint>
#include <vector>

namespace quellor::avi {

// The most bytes one JUNK chunk that Quellor writes spans, its header included.
inline constexpr std::uint64_t kMaxJunkChunk = 999'992;

// The sizes (after the 8-byte header) of the JUNK chunks that cover `length` bytes, in
// order: one where it is short enough, else as many as it takes, each but the last as
// long as allowed (the last at least 8 bytes). length is even and 8 or more.
inline std::vector<std::uint32_t> junkSizes(std::uint64_t length) {
    std::vector<std::uint32_t> sizes;
    while (length > kMaxJunkChunk) {
        // What remains must still hold a header of its own.
        const std::uint64_t piece = length - kMaxJunkChunk >= 8 ? kMaxJunkChunk : length - 8;
        sizes.push_back(static_cast<std::uint32_t>(piece - 8));
        length -= piece;
    }
    sizes.push_back(static_cast<std::uint32_t>(length - 8));
    return sizes;
}

// Bytes after a clip's end are set aside in JUNK chunks of at most this many bytes, the
// header included: a size any reader takes as it is (some hold it in a signed int).
inline constexpr std::uint64_t kMaxTailJunkChunk = std::uint64_t{1} << 30;

// The sizes of the JUNK chunks that set aside the `length` bytes after a clip's end, in
// order, each header 8 bytes into the one before's end; the last runs to the end of the
// file (an odd size there needs no pad byte). length is 8 or more.
inline std::vector<std::uint32_t> tailJunkSizes(std::uint64_t length) {
    std::vector<std::uint32_t> sizes;
    while (length > kMaxTailJunkChunk) {
        const std::uint64_t piece = length - kMaxTailJunkChunk >= 8 ? kMaxTailJunkChunk : kMaxTailJunkChunk - 8;
        sizes.push_back(static_cast<std::uint32_t>(piece - 8));
        length -= piece;
    }
    sizes.push_back(static_cast<std::uint32_t>(length - 8));
    return sizes;
}

}  // namespace quellor::avi

#endif
