// Numbers a crafted file gives the reader to add and multiply: offsets near 2^32 and
// 2^64, rates and lengths at their extremes. None may wrap round onto a real chunk or
// into a figure; each is a claim the diagnosis weighs and the report prints as read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/avi/stream_time.h"
#include "engine/avi/structure_report.h"
#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"

namespace quellor::avi {
namespace {

using test::BuiltAvi;
using test::Bytes;

// A 64-bit field as two 32-bit halves, low first.
std::uint64_t getU64(const Bytes& bytes, std::uint64_t at) {
    return test::getU32(bytes, at) | std::uint64_t{test::getU32(bytes, at + 4)} << 32;
}
void putU64(Bytes& bytes, std::uint64_t at, std::uint64_t value) {
    test::putU32(bytes, at, static_cast<std::uint32_t>(value));
    test::putU32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

BuiltAvi openDml() {
    return test::AviBuilder().video().audio().openDml(4).interleaved(6, {2000, 640}).newRiff().interleaved(5, {2100, 640}).build();
}

BuiltAvi plain() { return test::AviBuilder().video().audio().interleaved(6, {2000, 640}).build(); }

TEST(AviCraftedNumbers, NoOffsetOrFigureWrapsRound) {
    const struct {
        const char* name;
        BuiltAvi built;
        std::function<void(const BuiltAvi&, Bytes&)> craft;
        std::vector<std::string> codes;  // as the diagnosis lists them
    } rows[] = {
        // The first ix##'s base moved to 2^64 - 16 and each entry 16 further: in 64 bits
        // every sum wraps onto the chunk it named before.
        {"ix## qwBaseOffset near 2^64", openDml(),
         [](const BuiltAvi& b, Bytes& bytes) {
             const std::uint64_t ix = b.layout.ixOffsets[0][0];
             const std::uint64_t base = getU64(bytes, ix + 8 + 12);
             const std::uint32_t entries = test::getU32(bytes, ix + 8 + 4);
             putU64(bytes, ix + 8 + 12, ~std::uint64_t{0} - 15);
             for (std::uint32_t i = 0; i < entries; ++i) {
                 const std::uint64_t at = ix + 8 + 24 + std::uint64_t{i} * 8;
                 test::putU32(bytes, at, static_cast<std::uint32_t>(base + test::getU32(bytes, at) + 16));
             }
         },
         {"odml_index_foreign"}},
        {"idx1 offsets near 2^32", plain(),
         [](const BuiltAvi& b, Bytes& bytes) {
             const std::uint64_t idx1 = b.layout.idx1Offset;
             for (std::uint64_t at = idx1 + 8; at + 16 <= idx1 + 8 + test::getU32(bytes, idx1 + 4); at += 16) {
                 test::putU32(bytes, at + 8, 0xFFFFFFF0u + test::getU32(bytes, at + 8) % 16);
             }
         },
         {"idx1_mismatch"}},
        {"dwLength, dwScale and dwRate at their largest", plain(),
         [](const BuiltAvi& b, Bytes& bytes) {
             const std::uint64_t strh = b.layout.strhOffsets[0] + 8;
             for (const std::uint64_t field : {20u, 24u, 32u}) test::putU32(bytes, strh + field, 0xFFFFFFFFu);
         },
         {"frame_count_mismatch"}},
        {"dwScale 0 and dwRate 0", plain(),
         [](const BuiltAvi& b, Bytes& bytes) {
             const std::uint64_t strh = b.layout.strhOffsets[1] + 8;
             test::putU32(bytes, strh + 20, 0);
             test::putU32(bytes, strh + 24, 0);
         },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = row.built.bytes();
        row.craft(row.built, bytes);
        MemorySource source(bytes);
        const AviFile file = readAvi(source, "crafted.avi");
        EXPECT_EQ(test::codesOf(file.problems), row.codes);
        for (const StreamData& data : file.data) {
            for (const StandardIndex& ix : data.standardIndexes) EXPECT_LE(ix.mismatched, ix.entries);
        }
        EXPECT_FALSE(reportLines(file).empty());
        EXPECT_NE(jsonDocument(std::span<const AviFile>(&file, 1)).find("\"crafted.avi\""), std::string::npos);
    }
}

}  // namespace
}  // namespace quellor::avi

namespace quellor::avi {
namespace {

// The x87's precision control (bits 8 and 9 of its control word): 3 is a long double's
// 64 bits, 2 a double's 53, which Windows sets on every thread but the first.
void setX87Precision([[maybe_unused]] unsigned control) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    word = static_cast<unsigned short>((word & ~0x300u) | (control << 8));
    __asm__ volatile("fldcw %0" : : "m"(word));
#endif
}

// A stream's time is exact whatever its numbers, and the same at either precision of
// the x87: a crafted strh's dwLength, dwScale and dwRate at their extremes took a
// hundred microseconds or more off at a double's.
TEST(AviCraftedNumbers, StreamTimesAreExactAtEveryPrecision) {
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    const struct {
        std::uint64_t count, scale, rate;
        bool nearest;
        std::optional<std::uint64_t> micros;
    } cases[] = {
        {30, 1, 25, false, 1200000},
        {1, 1001, 30000, false, 33366},
        {1, 1001, 30000, true, 33367},
        {1, 1, 2000000, true, 1},  // a half rounds up
        {1, 1, 2000001, true, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 3000007, true, 6148900340939076817u},
        {1000000000000u, 4000000000u, 3000000001u, false, 1333333332888888889u},
        {18446744073709u, 1, 1, false, 18446744073709000000u},
        {18446744073710u, 1, 1, false, std::nullopt},  // past 64 bits
        {kMax, 1, 1, false, std::nullopt},
        {kMax, kMax, kMax, false, std::nullopt},  // the product past 128 bits
        {5, 1, 0, false, std::nullopt},
    };
    for (const unsigned precision : {3u, 2u}) {
        setX87Precision(precision);
        for (const auto& c : cases) {
            EXPECT_EQ(streamMicroseconds(c.count, c.scale, c.rate, c.nearest), c.micros)
                << c.count << " * " << c.scale << " / " << c.rate << (c.nearest ? ", to the nearest" : "")
                << ", x87 precision " << precision;
        }
    }
    setX87Precision(3);
}

}  // namespace
}  // namespace quellor::avi
