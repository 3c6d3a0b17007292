// The frame check on frames built here, one coding and one damage a row: a JPEG's
// markers and its coded data, MPEG-4 and H.264 start codes and stuffing, DV's DIF block
// headers, PCM sound and its silence. Then the cut on an OpenDML clip: the damaged frame
// dropped in both its indexes, nothing else changed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/frames/cut_damaged.h"
#include "engine/frames/frame_check.h"
#include "engine/frames/frame_scan.h"
#include "engine/frames/jpeg_markers.h"
#include "engine/repair/overlay_source.h"
#include "tests/support/avi_builder.h"
#include "tests/support/coded_frames.h"
#include "tests/support/test_support.h"

namespace quellor::frames {
namespace {

using test::Bytes;

// Where the frames' payloads start in the file: sectors count from the file's start.
constexpr std::uint64_t kAt = 1000;

// Video data of MPEG-4 or H.264: never two zero bytes in a row.
Bytes startCoded(Bytes head, std::size_t count) {
    std::mt19937 random(3);
    while (head.size() < count) {
        const auto b = static_cast<std::uint8_t>(random());
        head.push_back(b == 0 ? 0x80 : b);
    }
    return head;
}

// A 625-line DV frame: 12 DIF sequences of 150 blocks, each block's ID where it stands.
Bytes dv() {
    Bytes out(12 * 150 * 80, 0x55);
    for (std::size_t s = 0; s < 12; ++s) {
        for (std::size_t b = 0; b < 150; ++b) {
            std::uint8_t* id = out.data() + (s * 150 + b) * 80;
            int section = 4, number = 0;
            if (b == 0) section = 0;
            else if (b < 3) section = 1, number = static_cast<int>(b - 1);
            else if (b < 6) section = 2, number = static_cast<int>(b - 3);
            else if ((b - 6) % 16 == 0) section = 3, number = static_cast<int>((b - 6) / 16);
            else number = static_cast<int>(b - 7 - (b - 6) / 16);
            id[0] = static_cast<std::uint8_t>(section << 5 | 0x1F);
            id[1] = static_cast<std::uint8_t>(s << 4 | 0x07);
            id[2] = static_cast<std::uint8_t>(number);
            if (b == 0) id[3] = 0xBF;
        }
    }
    return out;
}

// 16-bit sound: a sine with a little noise, never two equal samples in a row for long.
Bytes sound(std::size_t bytes) {
    Bytes out;
    std::mt19937 random(5);
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        const auto v = static_cast<std::int16_t>(8000.0 * std::sin(static_cast<double>(i) * 0.07) + static_cast<int>(random() % 16));
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
    return out;
}

// Sets `count` bytes to `value` from the first sector edge at or after `from` (in the payload).
Bytes filled(Bytes bytes, std::size_t from, std::size_t count, std::uint8_t value = 0, std::uint64_t sector = 4096) {
    const std::size_t at = static_cast<std::size_t>((kAt + from + sector - 1) / sector * sector - kAt);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count), value);
    return bytes;
}

// Zeros from the first sector edge at or after `from` to the end.
Bytes zeroTail(Bytes bytes, std::size_t from) {
    const std::size_t at = static_cast<std::size_t>((kAt + from + 4095) / 4096 * 4096 - kAt);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), 0);
    return bytes;
}

Bytes with(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> put) {
    std::copy(put.begin(), put.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameCheckTest, EachCodingsDamageIsFoundAndItsPristineFramesPass) {
    const Bytes picture = test::jpegFrame(20000);
    const Bytes mpeg4 = startCoded({0, 0, 1, 0xB6, 0x10}, 20000);
    const Bytes h264 = startCoded({0, 0, 0, 1, 0x65, 0x88}, 20000);
    const Bytes frameDv = dv();
    const Bytes pcm = sound(20000);
    struct Case {
        const char* label;
        Coding coding;
        Bytes payload;
        bool damaged;
        FrameDamage code;
    };
    const Case cases[] = {
        {"a pristine JPEG", Coding::Jpeg, picture, false, {}},
        {"a JPEG padded with zeros after its end", Coding::Jpeg, concat(picture, Bytes(3000, 0)), false, {}},
        {"a JPEG after a few zero bytes", Coding::Jpeg, concat(Bytes(4, 0), picture), false, {}},
        {"two fields, a JPEG each", Coding::Jpeg, concat(picture, test::jpegFrame(5000, 2)), false, {}},
        {"a JPEG with a zeroed sector", Coding::Jpeg, filled(picture, 2000, 4096), true, FrameDamage::UniformRun},
        {"a JPEG with a sector of 0x55", Coding::Jpeg, filled(picture, 2000, 4096, 0x55), true, FrameDamage::UniformRun},
        {"a JPEG with one zeroed 512-byte sector", Coding::Jpeg, filled(picture, 3000, 512, 0, 512), true,
         FrameDamage::UniformRun},
        {"a JPEG whose start is zeroed", Coding::Jpeg, filled(picture, 0, 600, 0, 1), true,
         FrameDamage::NoStartOfImage},
        {"a JPEG with a stray marker in its scan", Coding::Jpeg, with(picture, 5000, {0xFF, 0x37}), true,
         FrameDamage::BadMarker},
        {"a JPEG cut short", Coding::Jpeg, Bytes(picture.begin(), picture.end() - 300), true, FrameDamage::NoEndOfImage},
        {"a JPEG with bytes after its end", Coding::Jpeg, concat(picture, {0x12, 0x34, 0x56}), true,
         FrameDamage::NoEndOfImage},
        {"a JPEG segment longer than the frame", Coding::Jpeg, with(picture, 4, {0xFF, 0xE0, 0xFF, 0xF0}), true,
         FrameDamage::BadMarker},
        {"a pristine MPEG-4 frame", Coding::Mpeg4, mpeg4, false, {}},
        {"MPEG-4 stuffing before the next start code", Coding::Mpeg4,
         concat(concat(Bytes(mpeg4.begin(), mpeg4.begin() + 5001), Bytes(1500, 0)), {1, 0xB6, 0x40, 0x23}), false, {}},
        {"MPEG-4 stuffing at the frame's end", Coding::Mpeg4, concat(Bytes(mpeg4.begin(), mpeg4.begin() + 5001), Bytes(3000, 0)),
         false, {}},
        {"MPEG-4 stuffing start code and 0xFF", Coding::Mpeg4,
         concat(concat(mpeg4, {0, 0, 1, 0xC3}), Bytes(2000, 0xFF)), false, {}},
        {"an MPEG-4 frame with a zeroed sector", Coding::Mpeg4, filled(mpeg4, 3000, 4096), true, FrameDamage::UniformRun},
        {"an MPEG-4 frame whose zeroed tail starts at a sector", Coding::Mpeg4, zeroTail(mpeg4, 12000), true,
         FrameDamage::UniformRun},
        {"an MPEG-4 frame without its start code", Coding::Mpeg4, with(mpeg4, 0, {0x37, 0x21}), true,
         FrameDamage::NoStartCode},
        {"a pristine H.264 frame", Coding::H264, h264, false, {}},
        {"an H.264 frame whose first NAL header is broken", Coding::H264, with(h264, 4, {0xE5}), true,
         FrameDamage::NoStartCode},
        {"an H.264 frame with a sector of 0xFF", Coding::H264, filled(h264, 3000, 4096, 0xFF), true,
         FrameDamage::UniformRun},
        {"a pristine DV frame", Coding::Dv, frameDv, false, {}},
        {"a DV frame with a zeroed sector", Coding::Dv, filled(frameDv, 50000, 4096), true, FrameDamage::DifBlockHeader},
        {"a DV frame with one block moved", Coding::Dv, with(frameDv, 80 * 200, {0x3F}), true, FrameDamage::DifBlockHeader},
        {"pristine PCM", Coding::Pcm, pcm, false, {}},
        {"silent PCM", Coding::Pcm, Bytes(20000, 0), false, {}},
        {"PCM falling silent inside a chunk", Coding::Pcm, filled(pcm, 3001, 9000 - 4096, 0, 1), false, {}},
        {"PCM with a zeroed sector", Coding::Pcm, filled(pcm, 3000, 4096), true, FrameDamage::FilledSector},
        {"PCM with two sectors of 0xFF", Coding::Pcm, filled(pcm, 3000, 8192, 0xFF), true, FrameDamage::FilledSector},
        {"a frame too small to hold a picture", Coding::Jpeg, Bytes{0x7F}, false, {}},
    };
    for (const Case& c : cases) {
        const FrameFinding finding = checkFrame(c.coding, c.payload, kAt);
        EXPECT_EQ(finding.damaged, c.damaged) << c.label << ": " << finding.detail;
        if (c.damaged && finding.damaged) {
            EXPECT_EQ(codeText(finding.code), codeText(c.code)) << c.label << ": " << finding.detail;
            EXPECT_LE(std::uint64_t{finding.at} + finding.length, c.payload.size()) << c.label;
        }
    }
}

// A zeroed sector reported where it is, to the byte.
// Every way of the marker search this processor runs gives what the byte-by-byte one
// gives: a 0xFF in each lane of a step and at the very end, before each kind of byte
// after it, searched from before, at and after it.
TEST(FrameCheckTest, EveryMarkerSearchFindsWhatTheByteByByteOneFinds) {
    const std::span<const MarkerSearch> searches = markerSearches();
    ASSERT_GE(searches.size(), 1u);
    const struct {
        const char* label;
        int next;    // -1: the 0xFF is the last byte
        int marker;  // where the marker stands from the 0xFF: -1 none
    } afters[] = {
        {"a stuffed zero", 0x00, -1}, {"RST0", 0xD0, -1}, {"RST7", 0xD7, -1},
        {"EOI", 0xD9, 0},             {"SOI", 0xD8, 0},   {"DHT", 0xC4, 0},
        {"0x01", 0x01, 0},            {"the end", -1, 0},
        {"a fill byte, then the marker it fills before", 0xFF, 1},
    };
    for (const auto& after : afters) {
        for (std::size_t at = 0; at < 200; ++at) {
            Bytes bytes(after.next < 0 ? at + 1 : 200, 0x5A);
            if (at + 1 >= bytes.size() && after.next >= 0) continue;
            bytes[at] = 0xFF;
            if (after.next >= 0) bytes[at + 1] = static_cast<std::uint8_t>(after.next);
            const std::size_t marker = after.marker < 0 ? bytes.size() : at + static_cast<std::size_t>(after.marker);
            for (const std::size_t from : {std::size_t{0}, at, at + 1}) {
                const std::size_t want = searches[0].find(bytes.data(), from, bytes.size());
                ASSERT_EQ(want, from <= marker ? marker : bytes.size()) << after.label << " at " << at;
                for (const MarkerSearch& search : searches) {
                    EXPECT_EQ(search.find(bytes.data(), from, bytes.size()), want)
                        << search.name << ": " << after.label << " at " << at << " from " << from;
                }
            }
        }
    }
}

TEST(FrameCheckTest, AZeroedSectorIsPlacedToTheByte) {
    const Bytes frame = filled(test::jpegFrame(20000), 6000, 4096);
    const FrameFinding finding = checkFrame(Coding::Jpeg, frame, kAt);
    ASSERT_TRUE(finding.damaged);
    EXPECT_EQ((kAt + finding.at) % 4096, 0u);
    EXPECT_GE(finding.length, 4096u);
    EXPECT_LT(finding.length, 4100u);
}

// An OpenDML clip of JPEG frames with idx1 and ix## indexes: the damaged frame is
// dropped in the chunk and in both indexes, its neighbours and the structure unchanged.
TEST(FrameCheckTest, CutDropsTheDamagedFrameInEveryIndexAndNothingElse) {
    test::AviBuilder builder;
    builder.video(320, 240, 25, "MJPG").openDml(4).chunks(0, 8, 24000);
    const test::BuiltAvi built = builder.build();
    Bytes bytes = test::withJpegFrames(built);
    const std::vector<std::uint64_t>& chunks = built.layout.chunkOffsets[0];
    test::zeroSectorIn(bytes, chunks[5]);

    avi::MemorySource source(bytes);
    const avi::AviFile file = avi::readAvi(source, "clip.avi");
    ASSERT_TRUE(file.healthy()) << test::describe(file.problems);
    ASSERT_FALSE(file.data[0].standardIndexes.empty());
    const FrameReport frames = checkFrames(source, file);
    ASSERT_EQ(frames.damagedCount, 1u);
    EXPECT_EQ(frames.damaged[0].frame, 5u);

    const CutPlan cut = planCut(source, file, frames);
    ASSERT_FALSE(cut.refused);
    EXPECT_EQ(cut.framesCut, 1u);
    ChangePlan plan;
    plan.writes = cut.writes;
    repair::OverlaySource after(source, plan);
    const avi::AviFile cutFile = avi::readAvi(after, "clip.avi");
    EXPECT_TRUE(cutFile.healthy()) << test::describe(cutFile.problems);
    ASSERT_EQ(cutFile.data[0].list.size(), 8u);
    for (std::size_t f = 0; f < 8; ++f) {
        const avi::DataChunk& chunk = cutFile.data[0].list[f];
        EXPECT_EQ(chunk.size, f == 5 ? 0u : 24000u) << f;
        EXPECT_EQ(chunk.flags & (avi::DataChunk::kInIdx1 | avi::DataChunk::kInOdmlIndex),
                  avi::DataChunk::kInIdx1 | avi::DataChunk::kInOdmlIndex)
            << "frame " << f << " is listed by both indexes";
        EXPECT_EQ((chunk.flags & avi::DataChunk::kKeyFrame) != 0, f != 5) << f;
    }
    EXPECT_EQ(checkFrames(after, cutFile).damagedCount, 0u);
    // Each write lands in the cut frame's chunk or in an index entry, and expects what is there.
    for (const PlannedWrite& w : cut.writes) {
        EXPECT_EQ(w.expected.size(), w.bytes.size()) << w.field;
        const bool inFrame = w.offset >= chunks[5] && w.offset < chunks[5] + 16;
        EXPECT_TRUE(inFrame || w.field.find("entry") != std::string::npos) << w.field;
    }
}

// Read in parts side by side, a clip gives the report it gives read whole: the same
// counts, the same damaged frames in file order, the audio's times counted across parts.
TEST(FrameCheckTest, PartsSideBySideGiveTheWholeReadsReport) {
    test::AviBuilder builder;
    builder.video(320, 240, 25, "MJPG").audio(8000, 1, 16).interleaved(12, {24000, 16000});
    const test::BuiltAvi built = builder.build();
    Bytes bytes = test::withJpegFrames(built);
    for (std::size_t f = 0; f < 12; ++f) {
        const Bytes pcm = sound(16000);
        std::copy(pcm.begin(), pcm.end(), bytes.begin() + static_cast<std::ptrdiff_t>(built.layout.chunkOffsets[1][f] + 8));
    }
    for (const auto& [stream, frame] : {std::pair<std::size_t, std::size_t>{0, 2}, {1, 6}, {0, 10}}) {
        test::zeroSectorIn(bytes, built.layout.chunkOffsets[stream][frame]);
    }
    avi::MemorySource a(bytes), b(bytes), c(bytes);
    const avi::AviFile file = avi::readAvi(a, "clip.avi");
    const FrameReport whole = checkFrames(a, file);
    avi::ByteSource* sources[] = {&a, &b, &c};
    const FrameReport parts = checkFrames(sources, file);
    ASSERT_EQ(whole.damagedCount, 3u);
    ASSERT_EQ(parts.damaged.size(), whole.damaged.size());
    for (std::size_t k = 0; k < whole.damaged.size(); ++k) {
        EXPECT_EQ(parts.damaged[k].stream, whole.damaged[k].stream) << k;
        EXPECT_EQ(parts.damaged[k].frame, whole.damaged[k].frame) << k;
        EXPECT_EQ(parts.damaged[k].microseconds, whole.damaged[k].microseconds) << k;
    }
    EXPECT_EQ(whole.damaged[1].microseconds, 6 * 16000 * 1000000LL / 16000) << "audio times from the bytes before";
    ASSERT_EQ(parts.streams.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(parts.streams[k].checked, 12u);
}

}  // namespace
}  // namespace quellor::frames
