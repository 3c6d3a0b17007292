// copy's fit check takes a target's data chunks from its indexes instead of walking
// them: on built files of every index layout (idx1, OpenDML with and without the
// header's indx, none at all, damaged, cut short, a header zeroed as the targets of a
// copy are), each list taken from its index or walked as the table says, with the same
// data and findings as the walk of the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/donor/bounded_check.h"
#include "tests/support/avi_builder.h"
#include "platform/bytes/little_endian.h"
#include "tests/support/test_support.h"

namespace quellor::donor {
namespace {

using test::AviBuilder;
using test::BuiltAvi;
using test::Bytes;

std::uint32_t le32(const Bytes& bytes, std::uint64_t at) { return quellor::bytes::readLe32(bytes.data() + at); }

AviBuilder clip(bool openDml, std::size_t frames = 30) {
    AviBuilder b;
    b.video().audio().jpegFrameStarts();
    if (openDml) b.openDml(4);
    b.interleaved(frames, {2000, 640});
    if (openDml) b.newRiff().interleaved(frames / 2, {2100, 640});
    return b;
}

void zeroHeader(Bytes& bytes, const BuiltAvi& built) {
    std::fill(bytes.begin(), bytes.begin() + built.layout.headerLength, 0);
}

// The header names no super index: its indx chunks are JUNK.
void dropIndx(Bytes& bytes, const BuiltAvi& built) {
    for (std::uint64_t at : built.layout.indxOffsets) test::putCode(bytes, at, "JUNK");
}

TEST(FitBoundedTest, EachListFromItsIndexOrWalkedWithTheWalksFindings) {
    const struct {
        const char* label;
        AviBuilder builder;
        std::function<void(Bytes&, const BuiltAvi&)> damage;
        std::size_t fromIndex;  // movi lists taken from their indexes
    } cases[] = {
        {"idx1", clip(false), nullptr, 1},
        {"no idx1: walked", clip(false).withoutIdx1(), nullptr, 0},
        {"header zeroed, idx1", clip(false), zeroHeader, 1},
        {"idx1 entries out of order", clip(false),
         [](Bytes& bytes, const BuiltAvi& built) {
             const std::uint64_t first = built.layout.idx1Offset + 8;
             std::swap_ranges(bytes.begin() + first, bytes.begin() + first + 16, bytes.begin() + first + 16);
         },
         1},
        {"idx1 entry pointing inside a frame: walked", clip(false),
         [](Bytes& bytes, const BuiltAvi& built) {
             const std::uint64_t entry = built.layout.idx1Offset + 8 + 5 * 16;
             test::putU32(bytes, entry + 8, le32(bytes, entry + 8) + 100);
         },
         0},
        {"idx1 size cut short by three entries: the rest read", clip(false),
         [](Bytes& bytes, const BuiltAvi& built) {
             test::putU32(bytes, built.layout.idx1Offset + 4, le32(bytes, built.layout.idx1Offset + 4) - 48);
         },
         1},
        {"idx1 cut short by half: more to read than the walk", clip(false, 100),
         [](Bytes& bytes, const BuiltAvi& built) {
             const std::uint32_t size = le32(bytes, built.layout.idx1Offset + 4);
             test::putU32(bytes, built.layout.idx1Offset + 4, size / 32 * 16);
         },
         0},
        {"a probed frame's header zeroed, idx1 intact: walked", clip(false),
         [](Bytes& bytes, const BuiltAvi& built) {
             const std::uint64_t middle = built.layout.chunkOffsets[0][built.layout.chunkOffsets[0].size() / 2];
             std::fill(bytes.begin() + middle, bytes.begin() + middle + 8, 0);
         },
         0},
        {"recording never closed (movi claims less than it holds): walked", clip(false).withoutIdx1(),
         [](Bytes& bytes, const BuiltAvi& built) {
             const std::uint64_t size = built.layout.moviOffsets[0] + 4;
             test::putU32(bytes, size, le32(bytes, size) - 2648);
         },
         0},
        {"OpenDML, indx", clip(true), nullptr, 2},
        {"OpenDML, ix## but no indx", clip(true), dropIndx, 2},
        {"OpenDML, ix## but no indx and no idx1", clip(true).withoutIdx1(), dropIndx, 2},
        {"OpenDML, header zeroed", clip(true), zeroHeader, 2},
        {"OpenDML, an ix## entry off by a byte: walked", clip(true),
         [](Bytes& bytes, const BuiltAvi& built) {
             const std::uint64_t entry = built.layout.ixOffsets[0][1] + 8 + 24 + 8;
             test::putU32(bytes, entry, le32(bytes, entry) + 1);
         },
         1},
    };
    for (const auto& c : cases) {
        const BuiltAvi built = c.builder.build();
        Bytes bytes = built.bytes();
        if (c.damage) c.damage(bytes, built);
        avi::MemorySource source(bytes);
        // Donors: the target's own header as built, and one of other settings.
        const Bytes other = AviBuilder().video(640, 480, 30).audio(44100, 2).interleaved(10, {3000, 5880}).build().bytes();
        const Bytes own = built.bytes();
        avi::MemorySource ownSource(own), otherSource(other);
        const std::vector<avi::AviFile> donors = {avi::readAviHeader(ownSource, "own.avi"),
                                                  avi::readAviHeader(otherSource, "other.avi")};
        test::expectBoundedAsWalked(source, donors, c.fromIndex, c.label);
    }
}

// Every file of the damage table (the reader's own), wherever its index holds or not:
// the bounded examination finds what the walk finds. But for one: where garbage took a
// frame's header that the index still lists (and no probe reads), the index's frames
// are counted, the walk's and the one it lost; the fit is the same.
TEST(FitBoundedTest, DamageTableFindsWhatTheWalkFinds) {
    const Bytes donor = clip(false).build().bytes();
    avi::MemorySource donorSource(donor);
    const std::vector<avi::AviFile> donors = {avi::readAviHeader(donorSource, "donor.avi")};
    avi::ReadOptions byIndex;
    byIndex.dataFromIndex = true;
    for (const test::NamedAvi& file : test::damageTable()) {
        avi::MemorySource source(file.bytes);
        const TargetProfile bounded = examineTarget(source, "target.avi", byIndex);
        if (file.name == "garbage_in_movi") {
            const TargetProfile walked = examineTarget(source, "target.avi");
            EXPECT_EQ(bounded.file.data[0].chunks, walked.file.data[0].chunks + walked.file.lostCount);
            EXPECT_EQ(walked.file.lostCount, 1u);
            EXPECT_EQ(checkFit(donors[0], bounded).fit, checkFit(donors[0], walked).fit);
            continue;
        }
        test::expectBoundedAsWalked(source, donors, bounded.file.moviListsFromIndex, file.name);
    }
}

}  // namespace
}  // namespace quellor::donor
