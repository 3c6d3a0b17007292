// The JUNK chunks that cover a stretch of bytes: none longer than FFmpeg reads in a
// header, every byte covered, each chunk whole (its 8-byte header and at least nothing).
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/avi/junk_chunks.h"

namespace quellor::avi {
namespace {

TEST(JunkChunksTest, CoverEveryByteInChunksReadersAccept) {
    const struct {
        std::uint64_t length;
        std::size_t chunks;
    } cases[] = {
        {8, 1},
        {460, 1},
        {kMaxJunkChunk, 1},
        {kMaxJunkChunk + 2, 2},  // the rest too short for a header of its own
        {kMaxJunkChunk + 8, 2},
        {1'048'576 - 8926, 2},   // a zeroed MiB after a donor's header
        {3 * kMaxJunkChunk, 3},
        {3 * kMaxJunkChunk + 6, 4},
        {std::uint64_t{1} << 32, 4296},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<std::uint32_t> sizes = junkSizes(c.length);
        EXPECT_EQ(sizes.size(), c.chunks);
        std::uint64_t covered = 0;
        for (const std::uint32_t size : sizes) {
            EXPECT_LE(size, 1'000'000u) << "FFmpeg stops reading a header at a longer chunk";
            EXPECT_LE(8 + std::uint64_t{size}, kMaxJunkChunk);
            covered += 8 + std::uint64_t{size};
        }
        EXPECT_EQ(covered, c.length);
    }
}

// The bytes after a clip's end, to the end of the file: any length from a header's 8,
// odd ones too (the last chunk ends with the file, no pad byte), in pieces no reader
// takes for a negative size.
TEST(JunkChunksTest, SetAsideATailToTheEndOfTheFile) {
    const struct {
        std::uint64_t length;
        std::size_t chunks;
    } cases[] = {
        {8, 1},
        {815'439, 1},
        {kMaxTailJunkChunk, 1},
        {kMaxTailJunkChunk + 3, 2},  // the rest too short for a header of its own
        {kMaxTailJunkChunk + 8, 2},
        {(std::uint64_t{5} << 32) + 1, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<std::uint32_t> sizes = tailJunkSizes(c.length);
        EXPECT_EQ(sizes.size(), c.chunks);
        std::uint64_t covered = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_LE(8 + std::uint64_t{sizes[i]}, kMaxTailJunkChunk);
            if (i + 1 < sizes.size()) EXPECT_EQ(sizes[i] % 2, 0u) << "each but the last ends where the next starts";
            covered += 8 + std::uint64_t{sizes[i]};
        }
        EXPECT_EQ(covered, c.length);
    }
}

}  // namespace
}  // namespace quellor::avi
