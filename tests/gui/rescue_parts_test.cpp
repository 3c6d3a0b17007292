// The rescue window's parts that need no display: the map of a clip (its spans, its
// two ends and how they are drawn), how the list writes sizes and durations, the
// settings file, and the reason a command's code gives.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "engine/avi/avi_reader.h"
#include "platform/vcl/src/backend.h"
#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"
#include "ui/clip_map.h"
#include "ui/clip_rows.h"
#include "ui/rescue_settings.h"

namespace quellor::ui {
namespace {

using test::AviBuilder;
using test::Bytes;

avi::AviFile read(const test::TempDir& dir, const std::string& name, const Bytes& bytes) {
    return avi::inspectFile(dir.write(name, bytes));
}

std::vector<MapPart> partsOf(const ClipMap& map) {
    std::vector<MapPart> parts;
    for (const MapSpan& s : map.spans) parts.push_back(s.part);
    return parts;
}

// The spans cover the file once, in order.
void expectCovers(const ClipMap& map, const char* label) {
    ASSERT_FALSE(map.spans.empty()) << label;
    EXPECT_EQ(map.spans.front().begin, 0u) << label;
    EXPECT_EQ(map.spans.back().end, map.fileSize) << label;
    for (std::size_t i = 1; i < map.spans.size(); ++i) EXPECT_EQ(map.spans[i].begin, map.spans[i - 1].end) << label;
}

TEST(ClipMap, EachPartWhereTheReaderFoundIt) {
    test::TempDir dir;
    const AviBuilder plain = AviBuilder().video().audio().interleaved(20, {3000, 640});
    const test::BuiltAvi healthy = plain.build();
    {
        const ClipMap map = buildClipMap(read(dir, "healthy.avi", healthy.bytes()));
        expectCovers(map, "healthy");
        const std::vector<MapSpan> expected{
            {0, healthy.layout.moviOffsets[0], MapPart::Header, -1},
            {healthy.layout.moviOffsets[0], healthy.layout.idx1Offset, MapPart::Data, 0},
            {healthy.layout.idx1Offset, healthy.image.size, MapPart::Index, -1},
        };
        EXPECT_EQ(map.spans, expected);
        EXPECT_TRUE(map.hasClaimedEnd);
        EXPECT_EQ(map.claimedEnd, healthy.image.size);
        EXPECT_EQ(map.dataEnd, healthy.image.size);
    }
    struct Case {
        const char* label;
        Bytes bytes;
        std::vector<MapPart> parts;
    };
    Bytes zeroed = healthy.bytes();
    std::fill(zeroed.begin(), zeroed.begin() + healthy.layout.headerLength, 0);
    Bytes cut = AviBuilder(plain).withoutIdx1().build().bytes();
    cut.resize(cut.size() - 1000);
    Bytes trailing = healthy.bytes();
    trailing.insert(trailing.end(), 5000, 0x7E);
    Bytes claimsMore = healthy.bytes();
    test::putU32(claimsMore, 4, static_cast<std::uint32_t>(claimsMore.size() * 2));
    const Case cases[] = {
        {"zeroed header: no header, damage where it was", zeroed, {MapPart::Damaged, MapPart::Gap, MapPart::Data, MapPart::Index}},
        {"cut short: the last chunk damaged to the end", cut, {MapPart::Header, MapPart::Data, MapPart::Damaged}},
        // Bytes after the last RIFF leave the clip whole: past the data, not damage.
        {"bytes after the last chunk", trailing, {MapPart::Header, MapPart::Data, MapPart::Index, MapPart::PastData}},
        {"a RIFF size past the end", claimsMore, {MapPart::Header, MapPart::Data, MapPart::Index}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const avi::AviFile file = read(dir, "case.avi", c.bytes);
        const ClipMap map = buildClipMap(file);
        expectCovers(map, c.label);
        std::vector<MapPart> parts = partsOf(map);
        // A gap of a few bytes between the zeroed header's damage and the data is
        // the reader's to decide; the parts must come in this order.
        if (c.parts.size() < parts.size()) parts.erase(std::remove(parts.begin(), parts.end(), MapPart::Gap), parts.end());
        std::vector<MapPart> wanted = c.parts;
        if (wanted.size() != parts.size()) wanted.erase(std::remove(wanted.begin(), wanted.end(), MapPart::Gap), wanted.end());
        EXPECT_EQ(parts, wanted);
    }
    const ClipMap past = buildClipMap(read(dir, "past.avi", claimsMore));
    EXPECT_EQ(past.claimedEnd, 8 + claimsMore.size() * 2);
    EXPECT_GT(past.claimedEnd, past.fileSize);
}

TEST(ClipMap, EachRiffsDataAndItsIndexesStandApart) {
    test::TempDir dir;
    const test::BuiltAvi built =
        AviBuilder().video().openDml().interleaved(10, {2000}).newRiff().interleaved(10, {2000}).build();
    const ClipMap map = buildClipMap(read(dir, "odml.avi", built.bytes()));
    expectCovers(map, "odml");
    std::vector<int> riffs;
    std::size_t indexes = 0;
    for (const MapSpan& s : map.spans) {
        if (s.part == MapPart::Data && (riffs.empty() || riffs.back() != s.riff)) riffs.push_back(s.riff);
        indexes += s.part == MapPart::Index ? 1 : 0;
    }
    EXPECT_EQ(riffs, (std::vector<int>{0, 1}));
    EXPECT_GE(indexes, built.layout.ixOffsets[0].size()) << "each ix## chunk shows";
}

// Where the frames were read, each damaged frame's chunk shows over the data, and only it.
TEST(ClipMap, DamagedFramesStandWhereTheirChunksAre) {
    test::TempDir dir;
    const test::BuiltAvi built = AviBuilder().video().interleaved(10, {3000}).build();
    const avi::AviFile file = read(dir, "frames.avi", built.bytes());
    FrameChunks damaged;
    for (const std::size_t f : {3u, 4u, 8u}) {
        damaged.emplace_back(built.layout.chunkOffsets[0][f], built.layout.chunkOffsets[0][f] + 8 + 3000);
    }
    const ClipMap map = buildClipMap(file, damaged);
    expectCovers(map, "damaged frames");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> marked;
    for (const MapSpan& s : map.spans) {
        if (s.part == MapPart::DamagedFrame) marked.push_back({s.begin, s.end});
    }
    const auto& chunks = built.layout.chunkOffsets[0];
    // Frames 3 and 4 stand side by side: one span.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected{{chunks[3], chunks[4] + 8 + 3000},
                                                                        {chunks[8], chunks[8] + 8 + 3000}};
    EXPECT_EQ(marked, expected);
    EXPECT_STREQ(describe(MapPart::DamagedFrame).legend, "damaged frame");
}

// A canvas that keeps what was drawn.
class RecordingCanvas final : public vcl::backend::CanvasPeer {
public:
    struct Fill {
        vcl::backend::Bounds rect;
        std::uint32_t rgb;
    };
    void fillRect(const vcl::backend::Bounds& r, std::uint32_t rgb) override { fills.push_back({r, rgb}); }
    void frameRect(const vcl::backend::Bounds&, std::uint32_t) override {}
    void line(int, int, int, int, std::uint32_t) override {}
    void setFont(const vcl::backend::FontSpec&) override {}
    std::pair<int, int> textExtent(const std::string& text) override { return {7 * static_cast<int>(text.size()), 14}; }
    void textOut(int, int, const std::string& text, std::uint32_t) override { texts.push_back(text); }
    std::vector<Fill> fills;
    std::vector<std::string> texts;
};

TEST(ClipMap, TheStripIsDrawnToScaleWithItsLegend) {
    ClipMap map;
    map.fileSize = 1000;
    map.spans = {{0, 100, MapPart::Header, -1}, {100, 900, MapPart::Data, 0}, {900, 1000, MapPart::Index, -1}};
    map.hasClaimedEnd = true;
    map.claimedEnd = 2000;
    map.dataEnd = 1000;
    RecordingCanvas peer;
    vcl::TCanvas canvas(peer, {96, 96});
    paintClipMap(canvas, 508, 64, map, "");
    ASSERT_GE(peer.fills.size(), 3u);
    // 500 pixels of strip (4 each side): a tenth, eight tenths, a tenth.
    EXPECT_EQ(peer.fills[0].rect.width, 50);
    EXPECT_EQ(peer.fills[1].rect.left, 54);
    EXPECT_EQ(peer.fills[1].rect.width, 400);
    EXPECT_EQ(peer.fills[2].rect.width, 50);
    EXPECT_EQ(peer.fills[0].rgb, static_cast<std::uint32_t>(describe(MapPart::Header).color));
    ASSERT_FALSE(peer.texts.empty());
    EXPECT_EQ(peer.texts.front(), "data ends at 1,000; the header claims 2,000, past the end of the file (1,000)");
    std::vector<std::string> legend(peer.texts.begin() + 1, peer.texts.end());
    EXPECT_EQ(legend, (std::vector<std::string>{"header", "data", "index", "gap", "damaged", "past the data", "damaged frame"}));

    RecordingCanvas empty;
    vcl::TCanvas emptyCanvas(empty, {96, 96});
    paintClipMap(emptyCanvas, 508, 64, ClipMap{}, "nothing selected");
    EXPECT_EQ(empty.texts, std::vector<std::string>{"nothing selected"});
    EXPECT_TRUE(empty.fills.empty());
}

TEST(ClipRows, SizesAndDurationsAsPeopleReadThem) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 B"},          {1023, "1023 B"},        {1024, "1.00 KB"},
                 {12 * 1024 + 100, "12.1 KB"}, {8800000, "8.39 MB"}, {1288490188, "1.20 GB"}};
    for (const auto& s : sizes) EXPECT_EQ(sizeText(s.bytes), s.text) << s.bytes;
    const struct {
        std::optional<std::uint64_t> micros;
        const char* text;
    } durations[] = {{std::nullopt, "-"},  {0, "0:00.00"},           {5000000, "0:05.00"},
                     {3480000, "0:03.48"}, {723'040'000, "12:03.04"}, {3'723'040'000, "1:02:03.04"},
                     {4'999, "0:00.00"},   {5'000, "0:00.01"}};
    for (const auto& d : durations) EXPECT_EQ(durationText(d.micros), d.text) << d.text;
    EXPECT_EQ(displayName("/card/DCIM/a.avi", {"/card"}), "DCIM/a.avi");
    EXPECT_EQ(displayName("/card/a.avi", {"/card/"}), "a.avi");
    EXPECT_EQ(displayName("/elsewhere/b.avi", {"/card"}), "b.avi");
    EXPECT_EQ(lastErrorCode({"Repairing \"x\"", "   Failed opening the file. code is 32"}), 32u);
    EXPECT_EQ(lastErrorCode({"no code here"}), 0u);
    // The system's own sentence, as FormatMessage gives it, without its line break.
    char buffer[256] = {};
    std::string sentence(buffer, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 32,
                                                0, buffer, sizeof buffer, nullptr));
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r' || sentence.back() == ' ')) sentence.pop_back();
    ASSERT_FALSE(sentence.empty());
    EXPECT_EQ(systemReason(32), sentence);
    EXPECT_EQ(systemReason(99999), "error 99999") << "a code the system has no sentence for";
}

TEST(RescueSettings, WhatIsWrittenIsReadBackAndStrangeLinesAreSkipped) {
    RescueSettings s;
    s.clientWidth = 900;
    s.clientHeight = 640;
    s.folder = "/media/card\\DCIM\nsecond line 100%25";
    s.subfolders = true;
    s.donors = "C:\\Videos";
    const RescueSettings back = parseSettings(formatSettings(s));
    EXPECT_EQ(back.clientWidth, 900);
    EXPECT_EQ(back.clientHeight, 640);
    EXPECT_EQ(back.folder, s.folder);
    EXPECT_TRUE(back.subfolders);
    EXPECT_EQ(back.donors, s.donors);
    EXPECT_NE(formatSettings(s).find("folder=/media/card\\DCIM%0Asecond line 100%2525\n"), std::string::npos)
        << "a backslash stays as it is, a line break and a % are escaped";
    const RescueSettings odd = parseSettings("colour=blue\nwidth=abc\nheight=500\nno equals sign\nfolder=/x\n");
    EXPECT_EQ(odd.clientWidth, 0) << "a size needs both numbers";
    EXPECT_EQ(odd.clientHeight, 0);
    EXPECT_EQ(odd.folder, "/x");

    test::TempDir dir;
    const std::string path = dir.file("sub/quellor-rescue.conf");
    std::string problem;
    ASSERT_TRUE(saveSettings(path, s, problem)) << problem;
    EXPECT_EQ(loadSettings(path).folder, s.folder);
    EXPECT_EQ(loadSettings(dir.file("missing.conf")).folder, "");
}

}  // namespace
}  // namespace quellor::ui
