// KeptReads answers every read as the source under it does: inside a kept range, across
// its edge, at the end of the data, and where a read failed (never kept, failing again
// as its reader asks).
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/avi/kept_reads.h"

namespace quellor::avi {
namespace {

// Bytes in memory that fail every read touching [badFrom, badTo), counting the reads made.
class Counted final : public ByteSource {
public:
    Counted(std::vector<std::uint8_t> bytes, std::uint64_t badFrom, std::uint64_t badTo)
        : bytes_(std::move(bytes)), memory_(bytes_), badFrom_(badFrom), badTo_(badTo) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
        ++reads;
        got = 0;
        if (offset < badTo_ && offset + count > badFrom_) {
            error_ = 23;
            return false;
        }
        return memory_.read(offset, buffer, count, got);
    }
    DWORD error() const override { return error_; }
    int reads = 0;

private:
    std::vector<std::uint8_t> bytes_;
    MemorySource memory_;
    std::uint64_t badFrom_, badTo_;
    DWORD error_ = 0;
};

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

TEST(KeptReadsTest, AnswersAsTheSourceDoes) {
    const struct {
        const char* name;
        std::uint64_t offset;
        std::uint32_t count;
        bool fromMemory;
    } cases[] = {
        {"inside the first range", 110, 50, true},
        {"the whole first range", 100, 100, true},
        {"across its end", 150, 100, false},
        {"before it", 90, 20, false},
        {"inside the range cut by the end of the data", 960, 100, true},
        {"past the end, from the range's end", 1000, 8, true},
        {"in the range that failed", 520, 4, false},
    };
    const ByteRange ranges[] = {{100, 100}, {950, 200}, {500, 64}};
    for (const auto& c : cases) {
        Counted plain(pattern(1000), 500, 564), under(pattern(1000), 500, 564);
        KeptReads kept(under);
        kept.keep(ranges);
        const int before = under.reads;
        std::vector<std::uint8_t> a(c.count, 0xEE), b(c.count, 0xEE);
        std::uint32_t gotA = 0, gotB = 0;
        const bool okA = plain.read(c.offset, a.data(), c.count, gotA);
        const bool okB = kept.read(c.offset, b.data(), c.count, gotB);
        EXPECT_EQ(okA, okB) << c.name;
        EXPECT_EQ(gotA, gotB) << c.name;
        EXPECT_EQ(a, b) << c.name;
        EXPECT_EQ(under.reads == before, c.fromMemory) << c.name;
        // A kept range that failed is the source's error, as its reader's read makes it.
        EXPECT_EQ(kept.error(), 23u) << c.name;
    }
}

TEST(KeptReadsTest, ManyReadsMixKeptAndFresh) {
    Counted under(pattern(1000), 2000, 2000);
    KeptReads kept(under);
    const ByteRange range{0, 64};
    kept.keep(std::span<const ByteRange>(&range, 1));
    std::vector<std::uint8_t> one(16), two(16);
    ReadRequest requests[] = {{8, one.data(), 16}, {300, two.data(), 16}};
    const int before = under.reads;
    EXPECT_TRUE(kept.readMany(requests));
    EXPECT_EQ(under.reads, before + 1);
    EXPECT_EQ(requests[0].got, 16u);
    EXPECT_EQ(requests[1].got, 16u);
    EXPECT_EQ(one[0], 9);
    EXPECT_EQ(two[0], static_cast<std::uint8_t>(301));
}

}  // namespace
}  // namespace quellor::avi
