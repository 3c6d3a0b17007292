// The fit check on clips from the test builder: a table of targets and donors (sizes,
// frame rates, audio on and off, codings, header layouts, OpenDML) with the fit and
// the codes each must give, and the ranking of candidates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/donor/data_guess.h"
#include "engine/donor/donor_groups.h"
#include "engine/donor/donor_report.h"
#include "engine/donor/fit_check.h"
#include "engine/donor/header_from_data.h"
#include "engine/donor/stream_order.h"
#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"

extern const unsigned char kGoldenRanking[];
extern const std::size_t kGoldenRanking_size;
extern const unsigned char kGoldenRankingUndecided[];
extern const std::size_t kGoldenRankingUndecided_size;

namespace quellor::donor {
namespace {

using test::AviBuilder;
using test::Bytes;

// How a clip is made. Video frames of 2000 bytes begin as their coding's frames do
// (a JPEG frame header with the clip's size for MJPG, an MPEG-4 picture start code for
// FMP4); audio chunks hold one frame's worth of 16-bit PCM unless audioChunk says.
struct Settings {
    std::uint32_t width = 320, height = 240, fps = 25;
    const char* coding = "MJPG";
    bool audio = true;
    std::uint32_t rate = 8000;
    std::uint16_t channels = 1;
    std::uint32_t audioChunk = 0;
    std::size_t frames = 50;
    std::uint32_t riffs = 1;  // more than one makes an OpenDML file
    std::uint32_t slots = 4;  // its indx slots per stream
    std::uint32_t junk = 0;
    std::uint32_t frameBytes = 2000;
    bool audioFirst = false;       // audio as stream 0, as a recorder whose audio started first numbers it
    std::size_t audioLead = 0;     // audio chunks alone before the first frame, as a live capture starts
    std::size_t videoLead = 0;     // frames alone at the start, as where a zeroed start took only audio
    // FMP4: the one frame that carries the video object layer (320x240), as the first key
    // frame after a zeroed start does; the others say no picture size.
    std::size_t volFrame = static_cast<std::size_t>(-1);
};

// The start of a key frame of FFmpeg's MPEG-4 encoder at 320x240: visual object
// sequence, visual object, video object layer, then the picture.
const std::vector<std::uint8_t> kMpeg4KeyFrame320x240 = {
    0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB5, 0x89, 0x13, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x01, 0x20, 0x00, 0xC4, 0x8D, 0x88, 0x00, 0xCD, 0x0A, 0x04, 0x1E, 0x14, 0x43, 0x00, 0x00, 0x01, 0xB6};

void stampFrame(Bytes& bytes, std::uint64_t chunk, std::size_t frame, const Settings& s) {
    std::vector<std::uint8_t> head;
    if (std::string(s.coding) == "MJPG") {
        head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
                0xFF, 0xC0, 0x00, 0x11, 0x08,
                static_cast<std::uint8_t>(s.height >> 8), static_cast<std::uint8_t>(s.height),
                static_cast<std::uint8_t>(s.width >> 8), static_cast<std::uint8_t>(s.width),
                0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    } else if (std::string(s.coding) == "FMP4") {
        head = frame == s.volFrame ? kMpeg4KeyFrame320x240 : std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0xB6, 0x10, 0x00};
    } else if (std::string(s.coding) == "dvsd") {
        head = {0x1F, 0x07, 0x00, static_cast<std::uint8_t>(s.height == 576 ? 0xBF : 0x3F)};
    }
    std::copy(head.begin(), head.end(), bytes.begin() + static_cast<std::ptrdiff_t>(chunk + 8));
}

// The layout holds offsets into these very bytes. Helpers that overwrite in place keep it valid
// for their result, but after resizeVideoFormat whatever follows the format chunk has moved.
struct Clip {
    Bytes bytes;
    test::AviLayout layout;
};

Clip clip(const Settings& s) {
    AviBuilder b;
    const std::uint32_t audioChunk = s.audioChunk != 0 ? s.audioChunk : s.rate * s.channels * 2 / s.fps;
    const std::size_t video = s.audio && s.audioFirst ? 1 : 0, audio = 1 - video;
    if (s.audio && s.audioFirst) b.audio(s.rate, s.channels, 16);
    b.video(s.width, s.height, s.fps, s.coding);
    if (s.audio && !s.audioFirst) b.audio(s.rate, s.channels, 16);
    if (s.riffs > 1) b.openDml(s.slots);
    if (s.junk > 0) b.junkAfterHeader(s.junk);
    std::vector<std::uint32_t> sizes(s.audio ? 2 : 1);
    sizes[video] = s.frameBytes;
    if (s.audio) sizes[audio] = audioChunk;
    if (s.audioLead > 0) b.chunks(audio, s.audioLead, audioChunk);
    if (s.videoLead > 0) b.chunks(video, s.videoLead, s.frameBytes);
    for (std::uint32_t r = 0; r < s.riffs; ++r) {
        if (r > 0) b.newRiff();
        b.interleaved(s.frames / s.riffs, sizes);
    }
    test::BuiltAvi built = b.build();
    Clip c{built.bytes(), built.layout};
    for (std::size_t i = 0; i < c.layout.chunkOffsets[video].size(); ++i)
        stampFrame(c.bytes, c.layout.chunkOffsets[video][i], i, s);
    return c;
}

// The stream 0 format chunk grown (or shrunk) by delta bytes at its end, with the
// sizes of strl and hdrl to match: a header of another length, as other writers make.
Bytes resizeVideoFormat(const Clip& c, int delta) {
    Bytes bytes = c.bytes;
    // From the strh chunk, 12 bytes back is the start of its strl list (LIST, size, type).
    // Forward, its own 8-byte header and 56 bytes of data lead to strf.
    const std::uint64_t strl = c.layout.strhOffsets[0] - 12, strf = c.layout.strhOffsets[0] + 8 + 56;
    // Taken before the sizes are changed, because it needs the old length to find where the format
    // chunk ends.
    const std::uint64_t end = strf + 8 + test::getU32(bytes, strf + 4);
    // Offset 16 is the size field of hdrl: 12 bytes of RIFF header, then the LIST code. The sum is
    // done in 64 signed bits so that a negative delta shrinks the size properly.
    for (std::uint64_t at : {strf + 4, strl + 4, std::uint64_t{16}}) {
        test::putU32(bytes, at, static_cast<std::uint32_t>(static_cast<std::int64_t>(test::getU32(bytes, at)) + delta));
    }
    const auto pos = bytes.begin() + static_cast<std::ptrdiff_t>(end);
    // A shrink removes the last bytes of the format, so -delta must not exceed its length. The
    // cases with -4 and -12 lie on either side of 8 bytes, the size of a RIFF chunk header: a gap
    // of 4 cannot hold one, a gap of 12 can.
    if (delta > 0) bytes.insert(pos, static_cast<std::size_t>(delta), 0);
    else bytes.erase(pos + delta, pos);
    return bytes;
}

// The video's compression code (strh fccHandler and strf biCompression) replaced.
Bytes recoded(Bytes bytes, const test::AviLayout& layout, const char* code) {
    test::putCode(bytes, layout.strhOffsets[0] + 8 + 4, code);
    test::putCode(bytes, layout.strhOffsets[0] + 8 + 56 + 8 + 16, code);
    return bytes;
}

// The audio format said as stereo 8-bit: the same block size and byte rate as mono 16-bit.
Bytes stereo8(const Clip& c) {
    Bytes bytes = c.bytes;
    const std::uint64_t strf = c.layout.strhOffsets[1] + 8 + 56 + 8;
    bytes[strf + 2] = 2;
    bytes[strf + 14] = 8;
    return bytes;
}

// The file keeps its length and its data stays in place. As a target it can still be profiled from
// its frames; as a donor it has nothing left to give.
Bytes zeroHeader(const Clip& c) {
    Bytes bytes = c.bytes;
    std::fill(bytes.begin(), bytes.begin() + c.layout.headerLength, 0);
    return bytes;
}

// The JUNK after the header turned into a LIST INFO of the same size.
Bytes infoAfterHeader(const Clip& c) {
    Bytes bytes = c.bytes;
    // The size field between the two codes stays as it was, and INFO takes the first 4 bytes of
    // the old junk. The clip must have been made with junk, or the codes would land on whatever
    // follows hdrl.
    test::putCode(bytes, c.layout.hdrlEnd, "LIST");
    test::putCode(bytes, c.layout.hdrlEnd + 8, "INFO");
    return bytes;
}

// Every audio chunk starting with an MP3 frame header.
Bytes mp3Audio(const Clip& c) {
    Bytes bytes = c.bytes;
    // The target's header goes on declaring PCM, so the expected audio_coding can come only from
    // looking at the chunks themselves.
    for (std::uint64_t chunk : c.layout.chunkOffsets[1]) {
        const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
        std::copy(std::begin(header), std::end(header), bytes.begin() + static_cast<std::ptrdiff_t>(chunk + 8));
    }
    return bytes;
}

Settings with_audio(bool audio) {
    Settings s;
    s.audio = audio;
    return s;
}
Settings with_coding(const char* coding) {
    Settings s;
    s.coding = coding;
    return s;
}
Settings with_chunk(std::uint32_t audioChunk) {
    Settings s;
    s.audioChunk = audioChunk;
    return s;
}

TargetProfile profileOf(const Bytes& bytes) {
    avi::MemorySource source(bytes);
    return examineTarget(source, "target.avi");
}

// Donors go through the header reader alone, so damage or oddities in their frame data play no
// part in the fit.
avi::AviFile headerOf(const Bytes& bytes) {
    avi::MemorySource source(bytes);
    return avi::readAviHeader(source, "donor.avi");
}

TEST(DonorFitTest, TableOfTargetsAndDonors) {
    const Settings base;
    const Clip target = clip(base);
    Settings noAudio;
    noAudio.audio = false;
    const Clip silentTarget = clip(noAudio);
    Settings odml2;
    odml2.riffs = 2;
    odml2.frames = 60;
    Settings odml3 = odml2;
    odml3.riffs = 3;
    Settings oddAudio;
    oddAudio.audioChunk = 642;
    Settings raw;
    raw.coding = "DIB ";
    raw.width = 32;
    raw.height = 24;
    raw.audio = false;
    raw.frameBytes = 32 * 24 * 3;
    Settings withJunk;
    withJunk.junk = 64;
    const Clip junkTarget = clip(withJunk);

    const auto donor = [](Settings s) {
        s.frames = s.riffs * 10;
        return clip(s).bytes;
    };
    Settings mpeg4KeyFrame = with_coding("FMP4");
    mpeg4KeyFrame.volFrame = 2;
    // 25 Mbit/s DV: a frame of 144,000 bytes (625 lines) or 120,000 (525 lines).
    const auto dv = [](std::uint32_t lines) {
        Settings s = with_coding("dvsd");
        s.width = 720, s.height = lines, s.frames = 20, s.frameBytes = lines == 576 ? 144000 : 120000;
        return s;
    };
    const auto with = [&](auto change) {
        Settings s;
        change(s);
        return s;
    };

    const struct {
        const char* label;
        Bytes target;
        Bytes donor;
        Fit fit;
        std::vector<std::string> codes;
    } cases[] = {
        {"same settings and length", target.bytes, clip(base).bytes, Fit::Fits, {}},
        {"same settings, shorter", target.bytes, donor(base), Fit::FitsWithWarnings, {"length_differs"}},
        {"zeroed target header", zeroHeader(target), donor(base), Fit::FitsWithWarnings, {"length_differs"}},
        {"640x480 donor", target.bytes, donor(with([](Settings& s) { s.width = 640, s.height = 480; })),
         Fit::DoesNotFit, {"frame_size", "length_differs"}},
        {"MPEG-4 donor", target.bytes, donor(with([](Settings& s) { s.coding = "FMP4"; })), Fit::DoesNotFit,
         {"video_coding", "length_differs"}},
        {"unknown compression code", target.bytes, donor(with([](Settings& s) { s.coding = "QLR1"; })),
         Fit::FitsWithWarnings, {"video_coding_unknown", "length_differs"}},
        {"MJPG donor, frames not JPEG", clip(with([](Settings& s) { s.coding = "QLR1"; })).bytes, donor(base),
         Fit::DoesNotFit, {"video_coding", "length_differs"}},
        {"donor without audio", target.bytes, donor(noAudio), Fit::DoesNotFit,
         {"stream_missing", "leaves_gap", "length_differs"}},
        {"donor with audio, target without", silentTarget.bytes, donor(base), Fit::DoesNotFit,
         {"overwrites_data", "stream_extra", "length_differs"}},
        {"30 fps donor", target.bytes, donor(with([](Settings& s) { s.fps = 30; })), Fit::DoesNotFit,
         {"audio_rate", "length_differs"}},
        {"stereo donor", target.bytes, donor(with([](Settings& s) { s.channels = 2; })), Fit::DoesNotFit,
         {"audio_rate", "length_differs"}},
        {"audio chunks of half blocks", clip(oddAudio).bytes, donor(with([](Settings& s) { s.channels = 2; })),
         Fit::DoesNotFit, {"audio_block", "length_differs"}},
        {"MP3 frames under PCM", mp3Audio(target), donor(base), Fit::DoesNotFit, {"audio_coding", "length_differs"}},
        {"donor header 4 bytes shorter", target.bytes, resizeVideoFormat(clip(base), -4), Fit::DoesNotFit,
         {"gap_too_small"}},
        {"donor header 12 bytes shorter", target.bytes, resizeVideoFormat(clip(base), -12), Fit::FitsWithWarnings,
         {"leaves_gap"}},
        {"donor header 4 bytes longer", target.bytes, resizeVideoFormat(clip(base), 4), Fit::DoesNotFit,
         {"overwrites_data"}},
        {"longer donor header over LIST INFO", infoAfterHeader(junkTarget), resizeVideoFormat(clip(base), 16),
         Fit::FitsWithWarnings, {"overwrites_chunk", "leaves_gap"}},
        {"longer donor header over JUNK", junkTarget.bytes, resizeVideoFormat(clip(base), 16), Fit::FitsWithWarnings,
         {"leaves_gap"}},
        {"donor header zeroed", target.bytes, zeroHeader(clip(base)), Fit::DoesNotFit, {"donor_header_damaged"}},
        {"OpenDML target, AVI 1.0 donor", clip(odml2).bytes, donor(base), Fit::FitsWithWarnings,
         {"leaves_gap", "odml_index_missing", "length_differs"}},
        {"OpenDML target, donor index too small", clip(odml3).bytes, donor(with([](Settings& s) {
             s.riffs = 2, s.slots = 2;
         })),
         Fit::FitsWithWarnings, {"leaves_gap", "odml_index_small", "odml_index_small", "length_differs"}},
        {"OpenDML donor over AVI 1.0 target", target.bytes, donor(odml2), Fit::DoesNotFit,
         {"overwrites_data", "length_differs"}},
        {"uncompressed frames, same size", clip(raw).bytes, donor(raw), Fit::FitsWithWarnings, {"length_differs"}},
        {"uncompressed frames, larger donor", clip(raw).bytes, donor(with([&](Settings& s) {
             s = raw, s.width = 64, s.height = 48;
         })),
         Fit::DoesNotFit, {"frame_size", "length_differs"}},
        // A live capture: its audio starts alone and runs ahead; a zeroed start took
        // only audio. Rates are judged where both streams run.
        {"live capture, audio alone at the start", clip(with([](Settings& s) { s.audioLead = 40; })).bytes,
         donor(base), Fit::FitsWithWarnings, {"length_differs"}},
        {"zeroed start took only audio", clip(with([](Settings& s) { s.videoLead = 20; })).bytes, donor(base),
         Fit::FitsWithWarnings, {"length_differs"}},
        {"audio 3% short of the rates", clip(with([](Settings& s) { s.frames = 400, s.audioChunk = 620; })).bytes,
         donor(base), Fit::FitsWithWarnings, {"audio_rate_skewed", "length_differs"}},
        {"24 fps donor", clip(with([](Settings& s) { s.frames = 400; })).bytes,
         donor(with([](Settings& s) { s.fps = 24; })), Fit::DoesNotFit, {"audio_rate", "length_differs"}},
        {"48 kHz donor", clip(with([](Settings& s) { s.frames = 400, s.rate = 44100; })).bytes,
         donor(with([](Settings& s) { s.rate = 48000; })), Fit::DoesNotFit, {"audio_rate", "length_differs"}},
        {"streams in another order", clip(with([](Settings& s) { s.audioFirst = true; })).bytes, donor(base),
         Fit::FitsWithWarnings, {"streams_reordered", "length_differs"}},
        {"streams in another order, 30 fps", clip(with([](Settings& s) { s.audioFirst = true; })).bytes,
         donor(with([](Settings& s) { s.fps = 30; })), Fit::DoesNotFit,
         {"audio_rate", "streams_reordered", "length_differs"}},
        // A donor never changes a format the target's own header describes rightly.
        // Mono 16-bit PCM and stereo 8-bit have the same blocks and rates: the data cannot
        // tell them apart, the target's own header can.
        {"donor makes PCM what the own header has right", target.bytes, stereo8(clip(base)), Fit::DoesNotFit,
         {"changes_format"}},
        {"the same donor over a zeroed header", zeroHeader(target), stereo8(clip(base)), Fit::Fits, {}},
        {"donor of another MPEG-4 code", clip(with_coding("FMP4")).bytes,
         recoded(clip(with_coding("FMP4")).bytes, clip(with_coding("FMP4")).layout, "XVID"), Fit::Fits, {}},
        // The frames' own word on their picture size, where only a key frame past the
        // first, middle and last frames gives it.
        {"MPEG-4 size in one key frame, 640x360 donor", clip(mpeg4KeyFrame).bytes,
         donor(with([](Settings& s) { s.coding = "FMP4", s.width = 640, s.height = 360; })), Fit::DoesNotFit,
         {"frame_size", "length_differs"}},
        {"MPEG-4 size in one key frame, 320x240 donor", clip(mpeg4KeyFrame).bytes, donor(with_coding("FMP4")),
         Fit::FitsWithWarnings, {"length_differs"}},
        {"DV frames of 625 lines, 720x576 donor", clip(dv(576)).bytes, donor(dv(576)), Fit::FitsWithWarnings,
         {"length_differs"}},
        {"DV frames of 625 lines, 720x480 donor", clip(dv(576)).bytes, donor(dv(480)), Fit::DoesNotFit,
         {"frame_size", "length_differs"}},
        {"DV donor, frames not DV", clip(with([](Settings& s) { s.coding = "QLR1"; })).bytes, donor(dv(576)),
         Fit::DoesNotFit, {"video_coding", "length_differs"}},
        {"target without data", Bytes(65536, 0), donor(base), Fit::Undecided, {"target_unrecognised"}},
        {"garbage target", Bytes(70000, 0xEE), donor(base), Fit::Undecided, {"target_unrecognised"}},
    };
    for (const auto& c : cases) {
        const FitResult result = checkFit(headerOf(c.donor), profileOf(c.target));
        EXPECT_STREQ(fitCode(result.fit), fitCode(c.fit)) << c.label << test::describe(result.findings);
        EXPECT_EQ(test::codesOf(result.findings), c.codes) << c.label << test::describe(result.findings);
        for (const Finding& f : result.findings) {
            EXPECT_TRUE(!f.message.empty() && f.message.back() == '.') << c.label << ": " << f.message;
        }
    }
}

// A donor whose streams stand in another order: its header with the strl lists laid out
// in the data's order fits without the warning, and describes each stream as before.
TEST(DonorFitTest, ReorderedHeaderFitsInTheDataOrder) {
    Settings audioFirst;
    audioFirst.audioFirst = true;
    const Clip target = clip(audioFirst);
    Settings shorter;
    shorter.frames = 10;
    shorter.slots = 4;
    shorter.riffs = 1;
    for (const bool openDml : {false, true}) {
        SCOPED_TRACE(openDml ? "with indx" : "AVI 1.0");
        Clip d = clip(shorter);
        if (openDml) {
            Settings odml = shorter;
            odml.riffs = 2;
            d = clip(odml);
        }
        const avi::AviFile donorHeader = headerOf(d.bytes);
        const TargetProfile profile = profileOf(target.bytes);
        const FitResult before = checkFit(donorHeader, profile);
        ASSERT_EQ(before.streamOrder, (std::vector<std::size_t>{1, 0}));
        const std::span<const std::uint8_t> header(d.bytes.data(), static_cast<std::size_t>(d.layout.hdrlEnd));
        const auto reordered = reorderStreams(header, donorHeader, before.streamOrder);
        ASSERT_TRUE(reordered.has_value());
        ASSERT_EQ(reordered->size(), header.size()) << "the header keeps its length";
        EXPECT_TRUE(std::equal(header.begin(), header.begin() + 88, reordered->begin())) << "RIFF, hdrl and avih";
        Bytes file = *reordered;
        file.resize(d.bytes.size());
        const avi::AviFile after = headerOf(file);
        ASSERT_EQ(after.streams.size(), 2u);
        EXPECT_TRUE(avi::isAudio(after.streams[0]));
        EXPECT_TRUE(avi::isVideo(after.streams[1]));
        EXPECT_EQ(after.streams[1].video.width, 320);
        EXPECT_EQ(after.streams[0].audio.samplesPerSec, 8000u);
        if (openDml) {
            EXPECT_EQ(avi::fourCCText(after.streams[0].superIndex.chunkId), "00wb");
            EXPECT_EQ(avi::fourCCText(after.streams[1].superIndex.chunkId), "01dc");
        }
        const FitResult fit = checkFit(after, profile);
        EXPECT_TRUE(fit.streamOrder.empty());
        for (const Finding& f : fit.findings) EXPECT_NE(f.code, FindingCode::StreamsReordered);
        if (!openDml) {
            EXPECT_NE(fit.fit, Fit::DoesNotFit) << test::describe(fit.findings);
        }
    }
    const avi::AviFile donorHeader = headerOf(clip(shorter).bytes);
    const Bytes bytes = clip(shorter).bytes;
    const std::span<const std::uint8_t> header(bytes.data(), 200);
    EXPECT_FALSE(reorderStreams(header, donorHeader, std::vector<std::size_t>{1, 0}).has_value()) << "cut short";
    EXPECT_FALSE(reorderStreams(bytes, donorHeader, std::vector<std::size_t>{1, 1}).has_value()) << "not an order";
}

// A header from the data alone: built where the frames, the audio and the options say
// enough, and then a header the fit check takes; refused, with the reason, elsewhere.
TEST(DonorFitTest, HeaderFromDataWhereTheDataSaysEnough) {
    Settings padded;
    padded.junk = 64;  // writers leave room after the header
    const Clip base = clip(padded);
    const auto zeroedUpTo = [](const Clip& c, std::uint64_t end) {
        Bytes bytes = c.bytes;
        std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end), 0);
        return bytes;
    };
    const Clip silent = clip(with_audio(false));
    const Clip odd = clip(with_coding("QLR1"));
    const std::uint64_t movi = base.layout.moviOffsets[0];
    const std::uint64_t firstChunk = base.layout.chunkOffsets[0][0];
    DataHeaderOptions pcm;
    pcm.pcm = parsePcmFormat("8000:1:16");
    DataHeaderOptions fps;
    fps.fps = parseFrameRate("25");
    DataHeaderOptions both = pcm;
    both.fps = fps.fps;
    DataHeaderOptions none;
    DataHeaderOptions stereo;
    stereo.pcm = parsePcmFormat("8000:2:16");
    Clip mp3Clip = base;
    mp3Clip.bytes = mp3Audio(base);
    Settings farSettings = padded;
    farSettings.junk = 1'040'000;  // the data a MiB in, as after a zeroed first MiB
    const Clip late = clip(farSettings);
    // The data at 1 MiB exactly, and 2 bytes past it: the longest header written whole,
    // and one whose last JUNK header stands past the MiB.
    Settings atMiB;
    atMiB.junk = static_cast<std::uint32_t>((1u << 20) - 8 - base.layout.hdrlEnd);
    const Clip atLimit = clip(atMiB);
    atMiB.junk += 2;
    const Clip pastLimit = clip(atMiB);
    Settings deep;
    deep.junk = 3u << 20;  // JUNK headers to write past the first MiB
    const Clip deepClip = clip(deep);

    const struct {
        const char* label;
        Bytes target;
        DataHeaderOptions options;
        std::string reason;  // empty: built
        std::string rate;    // the frame rate found
    } cases[] = {
        {"zeroed header, PCM given, rate from the audio", zeroedUpTo(base, movi), pcm, "", "25"},
        {"zeroed header and movi list, PCM given", zeroedUpTo(base, firstChunk), pcm, "", "25"},
        {"PCM and --fps", zeroedUpTo(base, movi), both, "", "25"},
        {"MP3 frames tell their rate", zeroedUpTo(mp3Clip, movi), none, "", "25"},
        {"PCM not given", zeroedUpTo(base, movi), fps, "does not describe itself", ""},
        {"PCM of other blocks", zeroedUpTo(clip(with_chunk(642)), movi), stereo, "not whole blocks", ""},
        {"video alone, no --fps", zeroedUpTo(silent, silent.layout.moviOffsets[0]), none, "give it with --fps", ""},
        {"video alone, --fps", zeroedUpTo(silent, silent.layout.moviOffsets[0]), fps, "", "25"},
        {"frames of no known coding", zeroedUpTo(odd, odd.layout.moviOffsets[0]), both, "not JPEG images", ""},
        {"PCM, the data right after the header", zeroedUpTo(clip({}), movi - 72), both, "", "25"},
        {"the data a MiB in", zeroedUpTo(late, late.layout.moviOffsets[0]), pcm, "", "25"},
        {"MP3, no room for its longer format", zeroedUpTo(Clip{mp3Audio(clip({})), clip({}).layout}, movi - 72), none,
         "too early for a header", ""},
        {"the data at 1 MiB", zeroedUpTo(atLimit, atLimit.layout.moviOffsets[0]), pcm, "", "25"},
        {"the data past 1 MiB", zeroedUpTo(pastLimit, pastLimit.layout.moviOffsets[0]), pcm, "", "25"},
        {"the data 3 MiB in", zeroedUpTo(deepClip, deepClip.layout.moviOffsets[0]), pcm, "", "25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        avi::MemorySource source(c.target);
        const TargetProfile profile = examineTarget(source, "target.avi");
        const DataHeader header = headerFromData(source, profile, c.options);
        if (!c.reason.empty()) {
            EXPECT_FALSE(header.built);
            ASSERT_FALSE(header.reasons.empty());
            EXPECT_NE(header.reasons.front().find(c.reason), std::string::npos) << header.reasons.front();
            continue;
        }
        ASSERT_TRUE(header.built) << (header.reasons.empty() ? "" : header.reasons.front());
        ASSERT_LE(header.bytes.size(), c.target.size());
        EXPECT_LE(header.bytes.size(), 1u << 20) << "never more than a MiB at once";
        // 3 MiB of room: four JUNK chunks, the last two of them past the first MiB.
        EXPECT_EQ(header.later.size(), c.target.size() > (3u << 20) ? 2u : 0u) << "headers past the first MiB";
        Bytes file = c.target;
        std::copy(header.bytes.begin(), header.bytes.end(), file.begin());
        for (const DataHeader::Write& later : header.later) {
            std::copy(later.bytes.begin(), later.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(later.offset));
        }
        const avi::AviFile read = headerOf(file);
        ASSERT_FALSE(read.streams.empty());
        EXPECT_EQ(read.streams[0].video.width, 320);
        EXPECT_EQ(read.streams[0].video.height, 240);
        EXPECT_EQ(avi::fourCCText(read.streams[0].video.compression), "MJPG");
        const double rate = double(read.streams[0].header.rate.value) / read.streams[0].header.scale.value;
        EXPECT_EQ(std::to_string(rate).substr(0, c.rate.size()), c.rate);
        const TargetProfile rebuilt = profileOf(file);
        const FitResult fit = checkFit(read, rebuilt);
        EXPECT_NE(fit.fit, Fit::DoesNotFit) << test::describe(fit.findings);
        // FFmpeg stops reading a header at a chunk over 1,000,000 bytes long.
        for (const avi::TreeNode& node : rebuilt.file.tree) {
            if (node.depth == 1 && node.offset < rebuilt.dataStart) {
                EXPECT_LE(node.size, 1000000u) << node.offset;
            }
        }
        for (const Finding& f : fit.findings) EXPECT_EQ(f.code, FindingCode::LengthDiffers) << f.message;
        // The data's bytes are not touched: the header ends where they begin.
        const std::uint64_t data = rebuilt.file.data[0].firstOffset;
        EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(data), file.end(),
                               c.target.begin() + static_cast<std::ptrdiff_t>(data)));
    }
    EXPECT_FALSE(parsePcmFormat("44100:2").has_value());
    EXPECT_FALSE(parsePcmFormat("44100:2:12").has_value());
    EXPECT_FALSE(parseFrameRate("25x").has_value());
    EXPECT_FALSE(parseFrameRate("0").has_value());
    EXPECT_NEAR(*parseFrameRate("30000/1001"), 29.97, 0.001);
}

// What the window offers for a rebuild from the data: the data's own rate where it gives
// one; for PCM, the common format whose bytes a second make the most common frame rate of
// the audio bytes a video frame holds; nothing to offer for video alone.
TEST(DonorFitTest, GuessFromDataOffersWhatTheDataMeets) {
    Settings padded;
    padded.junk = 64;
    const Clip base = clip(padded);  // PCM of 8000 Hz, one channel, 16 bits, at 25 frames a second
    const Clip silent = clip(with_audio(false));
    Clip mp3Clip = base;
    mp3Clip.bytes = mp3Audio(base);
    const auto zeroed = [](const Clip& c) {
        Bytes bytes = c.bytes;
        std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.layout.moviOffsets[0]), 0);
        return bytes;
    };
    const struct {
        const char* label;
        Bytes target;
        bool needsFps, needsPcm, fromData;
        std::string fps, pcm;  // empty: none offered
    } cases[] = {
        {"PCM: a common pair", zeroed(base), false, true, false, "25", "8000:1:16"},
        {"MP3 frames tell the rate", zeroed(mp3Clip), false, false, true, "25", ""},
        {"video alone", zeroed(silent), true, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        avi::MemorySource source(c.target);
        const TargetProfile profile = examineTarget(source, "target.avi");
        const DataGuess guess = guessFromData(source, profile);
        EXPECT_EQ(guess.needsFps, c.needsFps);
        EXPECT_EQ(guess.needsPcm, c.needsPcm);
        EXPECT_EQ(guess.fpsFromData, c.fromData);
        EXPECT_EQ(guess.fps ? frameRateText(*guess.fps) : "", c.fps);
        EXPECT_EQ(guess.pcm ? pcmFormatText(*guess.pcm) : "", c.pcm);
        // What is offered builds a header, and reads back as it was offered.
        DataHeaderOptions offered;
        if (guess.fps) offered.fps = parseFrameRate(frameRateText(*guess.fps));
        if (guess.pcm) offered.pcm = parsePcmFormat(pcmFormatText(*guess.pcm));
        EXPECT_EQ(headerFromData(source, profile, offered).built, !c.fps.empty());
        if (c.fps.empty()) {
            EXPECT_FALSE(guess.reasons.empty());
        }
    }
    EXPECT_EQ(frameRateText(30000.0 / 1001), "29.97");
    EXPECT_EQ(frameRateText(12.5), "12.5");
}

TEST(DonorFitTest, WhatTheMessagesSay) {
    const Clip target = clip({});
    Settings big;
    big.width = 640;
    big.height = 480;
    const FitResult size = checkFit(headerOf(clip(big).bytes), profileOf(target.bytes));
    // front() on an empty vector is undefined, so the test has to stop here if nothing was found.
    ASSERT_FALSE(size.findings.empty());
    EXPECT_EQ(size.findings.front().message, "The target's frames are 320x240; the donor's header says 640x480.");

    const FitResult longer = checkFit(headerOf(resizeVideoFormat(clip({}), 10)), profileOf(target.bytes));
    ASSERT_FALSE(longer.findings.empty());
    const std::uint64_t data = target.layout.moviOffsets[0];
    // The 10 bytes are inserted within the header, so its length grows by exactly that much, while
    // the data offset comes from the untouched target. The overlap in the message is the
    // difference of the two.
    const std::int32_t length = target.layout.headerLength + 10;
    EXPECT_EQ(longer.findings.front().message,
              "The donor's header is " + std::to_string(length) + " bytes long and would overwrite " +
                  std::to_string(length - static_cast<std::int64_t>(data)) +
                  " bytes of the target's data from offset " + std::to_string(data) + ".");
}

// A candidate costs its header, not its data: find-donor on hundreds of clips rests on it.
TEST(DonorFitTest, DonorsAreReadNoFurtherThanTheirHeader) {
    class CountingSource final : public avi::ByteSource {
    public:
        explicit CountingSource(const Bytes& bytes) : inner_(bytes) {}
        std::uint64_t size() const override { return inner_.size(); }
        bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
            // Counts what was asked for, not what was delivered, so a large request shows up even
            // if it comes back short.
            furthest = std::max(furthest, offset + count);
            return inner_.read(offset, buffer, count, got);
        }
        std::uint64_t furthest = 0;

    private:
        avi::MemorySource inner_;
    };
    Settings many;
    // At 2000 bytes of video and 640 of audio, plus two 8-byte chunk headers, 3000 frames come to
    // about 8 MB, so a reader that walked the data would far exceed the limit below.
    many.frames = 3000;
    const Clip c = clip(many);
    CountingSource source(c.bytes);
    const avi::AviFile header = avi::readAviHeader(source, "donor.avi");
    EXPECT_EQ(header.streams.size(), 2u);
    EXPECT_EQ(header.headerLength, c.layout.headerLength);
    EXPECT_LE(source.furthest, c.layout.hdrlEnd + 4096) << "of " << c.bytes.size();
}

TEST(DonorFitTest, RankingPutsFitsFirstAndUnusableDonorsLast) {
    const Clip target = clip({});
    Settings shorter;
    shorter.frames = 10;
    Settings big = shorter;
    big.width = 640;
    Settings bigSilent = big;
    bigSilent.audio = false;
    const std::vector<Bytes> donors = {
        zeroHeader(clip({})),       // 0: unusable
        clip(bigSilent).bytes,      // 1: two reasons
        clip(big).bytes,            // 2: one reason
        clip(shorter).bytes,        // 3: a light warning
        resizeVideoFormat(clip(shorter), -12),  // 4: a heavier warning too
        clip({}).bytes,             // 5: fits
    };
    const TargetProfile profile = profileOf(target.bytes);
    std::vector<FitResult> results;
    for (const Bytes& d : donors) results.push_back(checkFit(headerOf(d), profile));
    EXPECT_EQ(rankCandidates(results), (std::vector<std::size_t>{5, 3, 4, 2, 1, 0}));

    // Among donors that fit, one laid out as the target's own (its header ends where the
    // target's did) first, even with heavier warnings.
    Settings junk = shorter;
    junk.junk = 64;
    Settings longJunk = junk;
    longJunk.frames = 50;
    const Clip zeroedTarget = clip(longJunk);
    Bytes zeroed = zeroedTarget.bytes;
    std::fill(zeroed.begin(), zeroed.begin() + static_cast<std::ptrdiff_t>(zeroedTarget.layout.moviOffsets[0]), 0);
    const Clip sameWriter = clip(junk);
    const std::vector<Bytes> sameWarnings = {clip(shorter).bytes, recoded(sameWriter.bytes, sameWriter.layout, "QLR1")};
    std::vector<FitResult> layouts;
    for (const Bytes& d : sameWarnings) layouts.push_back(checkFit(headerOf(d), profileOf(zeroed)));
    EXPECT_EQ(test::codesOf(layouts[0].findings), (std::vector<std::string>{"leaves_gap", "length_differs"}));
    EXPECT_EQ(test::codesOf(layouts[1].findings),
              (std::vector<std::string>{"leaves_gap", "video_coding_unknown", "length_differs"}));
    EXPECT_FALSE(layouts[0].sameLayout);
    EXPECT_TRUE(layouts[1].sameLayout);
    EXPECT_EQ(rankCandidates(layouts), (std::vector<std::size_t>{1, 0}));
}

// find-donor --json on a ranking of every kind of candidate, one named in Latin-1 bytes,
// and on a target whose data decides nothing, is the golden copy.
// QUELLOR_UPDATE_GOLDEN=FOLDER writes what the check gives there instead, for review.
TEST(DonorFitTest, JsonDocumentIsTheGoldenCopy) {
    Settings shorter;
    shorter.frames = 10;
    Settings big = shorter;
    big.width = 640;
    const struct {
        std::string path;
        Bytes bytes;
    } donors[] = {
        {"clips/zeroed.avi", zeroHeader(clip({}))},
        {"clips/640x480.avi", clip(big).bytes},
        {"clips/caf\xE9.avi", clip(shorter).bytes},
        {"clips/same.avi", clip({}).bytes},
    };
    const TargetProfile profile = profileOf(clip({}).bytes);
    std::vector<Candidate> candidates;
    std::vector<FitResult> results;
    for (const auto& d : donors) {
        candidates.push_back({d.path, headerOf(d.bytes), checkFit(headerOf(d.bytes), profile), {}});
        results.push_back(candidates.back().result);
    }
    std::vector<Candidate> ranked;
    for (std::size_t i : rankCandidates(results)) ranked.push_back(candidates[i]);
    const struct {
        const char* name;
        std::string document;
        std::string golden;
    } cases[] = {
        {"ranking.json", rankingJson(profile, ranked),
         std::string(reinterpret_cast<const char*>(kGoldenRanking), kGoldenRanking_size)},
        {"ranking_undecided.json", rankingJson(profileOf(Bytes(65536, 0)), {}),
         std::string(reinterpret_cast<const char*>(kGoldenRankingUndecided), kGoldenRankingUndecided_size)},
    };
    if (const char* update = std::getenv("QUELLOR_UPDATE_GOLDEN")) {
        for (const auto& c : cases) std::ofstream(std::string(update) + "/" + c.name, std::ios::binary) << c.document;
        GTEST_SKIP() << "wrote " << update;
    }
    for (const auto& c : cases) EXPECT_TRUE(c.document == c.golden) << c.name << " " << test::firstDifference(c.document, c.golden);
}

// Donors of every kind, several of each kind of other lengths; and targets of each
// kind, their headers zeroed or whole, of lengths some donors claim and one none does.
std::vector<Settings> poolKinds() {
    std::vector<Settings> kinds(1);
    kinds.emplace_back().width = 640;
    kinds.emplace_back().fps = 30;
    kinds.emplace_back().audio = false;
    kinds.emplace_back().coding = "FMP4";
    kinds.emplace_back().audioFirst = true;
    kinds.emplace_back().junk = 64;
    kinds.emplace_back().rate = 11025;
    kinds.emplace_back().riffs = 2;
    Settings odml = kinds.back();
    odml.slots = 1;
    kinds.push_back(odml);
    return kinds;
}

std::vector<Bytes> mixedPool() {
    std::vector<Bytes> pool;
    for (std::size_t lengths : {40u, 50u, 60u}) {
        for (Settings s : poolKinds()) {
            s.frames = s.riffs > 1 ? lengths * 2 : lengths;
            const Clip c = clip(s);
            pool.push_back(c.bytes);
            if (lengths == 50) {
                pool.push_back(zeroHeader(c));
                pool.push_back(resizeVideoFormat(c, 8));
                if (s.audio) pool.push_back(stereo8(c));
                pool.push_back(infoAfterHeader(c));
                pool.push_back(recoded(c.bytes, c.layout, "QLR1"));
            }
        }
    }
    return pool;
}

std::vector<Bytes> mixedTargets() {
    std::vector<Bytes> targets;
    for (std::size_t frames : {40u, 50u, 70u}) {
        for (Settings s : poolKinds()) {
            s.frames = s.riffs > 1 ? frames * 2 : frames;
            targets.push_back(zeroHeader(clip(s)));
            targets.push_back(clip(s).bytes);
        }
    }
    return targets;
}

// The card's grouped choice (a check per group of donors that differ only in their
// lengths, sizes and index entries) against the check of every donor, on pools of every
// kind of donor, several of each kind of other lengths, in several orders: the same
// donor first, with the same findings.
TEST(DonorFitTest, GroupedChoiceIsTheBestOfEveryDonorChecked) {
    const std::vector<Bytes> pool = mixedPool(), targets = mixedTargets();
    std::vector<avi::AviFile> headers;
    for (const Bytes& d : pool) headers.push_back(headerOf(d));
    for (std::size_t rotation : {std::size_t{0}, pool.size() / 3, pool.size() - 1}) {
        std::vector<avi::AviFile> order(headers.begin() + static_cast<std::ptrdiff_t>(rotation), headers.end());
        order.insert(order.end(), headers.begin(), headers.begin() + static_cast<std::ptrdiff_t>(rotation));
        DonorGroups groups;
        for (const avi::AviFile& h : order) groups.add(h);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const TargetProfile profile = profileOf(targets[t]);
            std::vector<FitResult> every;
            for (const avi::AviFile& h : order) every.push_back(checkFit(h, profile));
            const std::size_t oracle = rankCandidates(every).front();
            const std::optional<DonorGroups::Best> best = groups.best(profile);
            ASSERT_TRUE(best.has_value());
            EXPECT_EQ(best->donor, oracle) << "target " << t << ", rotation " << rotation;
            EXPECT_EQ(test::codesOf(best->result.findings), test::codesOf(every[oracle].findings)) << "target " << t;
            EXPECT_EQ(best->result.fit, every[oracle].fit) << "target " << t;
        }
    }
    EXPECT_FALSE(DonorGroups().best(profileOf(targets[0])).has_value());
}

// A card's donor pool, read once, ranks as rankDonors does on the same files: the same
// best (and its bytes), the same count, every candidate in order where none fits, with
// clips left out as a card's rescue leaves them out.
TEST(DonorFitTest, PoolRanksAsEveryCandidateRankedAlone) {
    const test::TempDir dir;
    std::vector<std::string> paths;
    const std::vector<Bytes> pool = mixedPool();
    for (std::size_t d = 0; d < pool.size(); ++d) paths.push_back(dir.write("d" + std::to_string(d) + ".avi", pool[d]));
    paths.push_back(dir.file("missing.avi"));
    DonorPool donors(paths);
    const std::vector<std::set<std::size_t>> exclusions = {{}, {0}, {0, 1, 10, 20, 40}, {}};
    std::size_t t = 0, noneFits = 0;
    for (const Bytes& target : mixedTargets()) {
        const TargetProfile profile = profileOf(target);
        const std::set<std::size_t>& excluded = exclusions[t++ % exclusions.size()];
        std::vector<std::string> alone;
        for (std::size_t d = 0; d < paths.size(); ++d) {
            if (excluded.count(d) == 0) alone.push_back(paths[d]);
        }
        const std::vector<Candidate> expected = rankDonors(profile, alone, systemFileApi(), true);
        const Ranking ranking = donors.rank(profile, [&excluded](std::size_t d) { return excluded.count(d) != 0; });
        EXPECT_EQ(ranking.checked, alone.size()) << t;
        ASSERT_FALSE(ranking.ranked.empty()) << t;
        const std::size_t shown = fits(expected.front().result.fit) ? 1 : expected.size();
        noneFits += shown > 1;
        ASSERT_EQ(ranking.ranked.size(), shown) << t;
        for (std::size_t i = 0; i < shown; ++i) {
            EXPECT_EQ(ranking.ranked[i].path, expected[i].path) << t << " " << i;
            EXPECT_EQ(candidateLine(ranking.ranked[i]), candidateLine(expected[i])) << t << " " << i;
            EXPECT_EQ(ranking.ranked[i].headerBytes, expected[i].headerBytes) << t << " " << i;
        }
    }
    // Both ways of answering were taken.
    EXPECT_GT(noneFits, 0u);
    EXPECT_LT(noneFits, t);
}

// Clips of one kind share a key whatever their lengths (and, OpenDML, their index
// entries); another picture size, rate or layout does not.
TEST(DonorFitTest, ShapeKeyLeavesOutOnlyWhatDiffersBetweenClips) {
    for (std::uint32_t riffs : {1u, 2u}) {
        Settings a;
        a.riffs = riffs;
        Settings longer = a;
        longer.frames = 120;
        EXPECT_EQ(donorShapeKey(headerOf(clip(a).bytes)), donorShapeKey(headerOf(clip(longer).bytes))) << riffs;
        Settings wide = a, fast = a, padded = a;
        wide.width = 640;
        fast.fps = 30;
        padded.junk = 64;
        for (const Settings& other : {wide, fast, padded}) {
            EXPECT_NE(donorShapeKey(headerOf(clip(a).bytes)), donorShapeKey(headerOf(clip(other).bytes))) << riffs;
        }
    }
}

}  // namespace
}  // namespace quellor::donor
