// The card the card tests share: healthy clips of one camera, and one clip for each
// way a recording breaks, built small.
#ifndef QUELLOR_TESTS_CARD_CARD_FIXTURE_H
#define QUELLOR_TESTS_CARD_CARD_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/card/card.h"
#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"

namespace quellor::test {

// The builder's frames are a byte pattern, no picture of any coding: a compression the
// fit check does not look for in the frames' first bytes lets them pass.
inline AviBuilder cardClip(std::size_t frames) {
    AviBuilder b;
    b.video(320, 240, 25, "H264").audio().junkAfterHeader(300);
    for (std::size_t i = 0; i < frames; ++i) b.chunks(0, 1, 1000 + 37 * static_cast<std::uint32_t>(i)).chunks(1, 1, 640);
    return b;
}

inline Bytes withHeaderOf(const Bytes& donor, std::int32_t length, Bytes target) {
    std::copy(donor.begin(), donor.begin() + length, target.begin());
    return target;
}

// The card: healthy clips of one camera, and one clip for each way a recording breaks.
class Card : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.file("card");
        std::filesystem::create_directories(folder_ + "/sub");
        std::filesystem::create_directories(folder_ + "/folder.avi");
        write("a.avi", cardClip(10).build().bytes());
        write("b.avi", cardClip(6).build().bytes());
        const BuiltAvi whole = cardClip(10).build();
        Bytes zeroed = whole.bytes();
        std::fill(zeroed.begin(), zeroed.begin() + whole.layout.headerLength, 0);
        write("c.AVI", zeroed);
        {
            BuiltAvi built = cardClip(10).withoutIdx1().build();
            Bytes bytes = built.bytes();
            putU32(bytes, 4, 0);
            putU32(bytes, built.layout.moviOffsets[0] + 4, 4);
            write("d.avi", bytes);
        }
        Bytes cut = cardClip(10).withoutIdx1().build().bytes();
        cut.resize(cut.size() - 1000);  // the last audio chunk and the end of the last frame
        write("e.avi", cut);
        const BuiltAvi shorter = cardClip(4).build();
        write("f.avi", withHeaderOf(shorter.bytes(), shorter.layout.headerLength, cardClip(10).build().bytes()));
        const BuiltAvi videoOnly = AviBuilder().video(320, 240, 25, "H264").chunks(0, 4, 1000).build();
        write("g.avi", withHeaderOf(videoOnly.bytes(), videoOnly.layout.headerLength, cardClip(10).build().bytes()));
        write("h.avi", Bytes(5000, 0x55));
        {
            // Cut before its data: a header and nothing it describes.
            BuiltAvi built = cardClip(10).build();
            Bytes bytes = built.bytes();
            bytes.resize(static_cast<std::size_t>(built.layout.moviOffsets[0]));
            write("i.avi", bytes);
        }
        write("notes.txt", cardClip(3).build().bytes());
        write("sub/j.avi", cardClip(8).build().bytes());
        videoOnly_ = dir_.write("video-only.avi", videoOnly.bytes());
    }

    void write(const std::string& name, const Bytes& bytes) { writeAll(folder_ + "/" + name, bytes); }
    // As the listing names it: with the system's separator, as the folder has it.
    std::string path(const std::string& name) const {
        return (std::filesystem::path(folder_) / name).make_preferred().string();
    }

    const card::ClipResult& find(const card::CardReport& report, const std::string& name) const {
        for (const card::ClipResult& c : report.clips) {
            if (c.path == path(name)) return c;
        }
        static const card::ClipResult none;
        ADD_FAILURE() << name << " not listed";
        return none;
    }

    TempDir dir_;
    std::string folder_, videoOnly_;
};

}  // namespace quellor::test

#endif
