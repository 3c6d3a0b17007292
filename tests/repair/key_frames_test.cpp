// What the first bytes of a frame tell of it: a key frame, an H.264 IDR, a B-frame. A
// table of frames' starts as encoders write them, each with what it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/repair/key_frames.h"

namespace quellor::repair {
namespace {

constexpr FourCC kH264 = {'H', '2', '6', '4'}, kXvid = {'X', 'V', 'I', 'D'};

TEST(KeyFramesTest, EachFramesStartTellsWhatItIs) {
    static const struct {
        const char* label;
        FourCC compression;
        std::vector<std::uint8_t> start;
        bool key, idr, bFrame;
    } cases[] = {
        // H.264: NAL header, then first_mb_in_slice and slice_type as Exp-Golomb codes.
        {"H.264 IDR after its parameter sets", kH264, {0, 0, 0, 1, 0x67, 0x64, 0, 0x1E, 0, 0, 1, 0x68, 0xEB, 0, 0, 1, 0x65, 0x88},
         true, true, false},
        {"H.264 P slice (type 0)", kH264, {0, 0, 0, 1, 0x41, 0xC0}, false, false, false},
        {"H.264 B slice (type 1)", kH264, {0, 0, 0, 1, 0x01, 0xA0}, false, false, true},
        {"H.264 B slice, every slice B (type 6)", kH264, {0, 0, 1, 0x21, 0x9C}, false, false, true},
        {"H.264 I slice that is no IDR (type 2, open GOP)", kH264, {0, 0, 0, 1, 0x61, 0xB0}, false, false, false},
        {"H.264 B slice of macroblock 3 on", kH264, {0, 0, 0, 1, 0x01, 0x22}, false, false, true},
        // first_mb_in_slice 65535: its code holds 00 00, so the writer put a 03 after them.
        {"H.264 B slice past an emulation prevention byte", kH264, {0, 0, 0, 1, 0x01, 0, 0, 3, 0x80, 0, 0x20}, false, false, true},
        {"H.264 slice header cut short", kH264, {0, 0, 0, 1, 0x01, 0}, false, false, false},
        // MPEG-4 part 2: the VOP start code, then two bits of coding type (I, P, B).
        {"MPEG-4 I-VOP after its VOL", kXvid, {0, 0, 1, 0xB0, 0xF5, 0, 0, 1, 0xB6, 0x10}, true, false, false},
        {"MPEG-4 P-VOP", kXvid, {0, 0, 1, 0xB6, 0x58, 0x60}, false, false, false},
        {"MPEG-4 B-VOP", kXvid, {0, 0, 1, 0xB6, 0x98, 0x60}, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isKeyFrame(c.compression, c.start, static_cast<std::uint32_t>(c.start.size())), c.key) << c.label;
        EXPECT_EQ(isH264Idr(c.start), c.idr) << c.label;
        const bool bFrame = c.compression == kH264 ? isH264BFrame(c.start) : isMpeg4BFrame(c.start);
        EXPECT_EQ(bFrame, c.bFrame) << c.label;
    }
}

}  // namespace
}  // namespace quellor::repair
