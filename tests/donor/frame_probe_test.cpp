// What the first bytes of a frame show: a table of frame starts, cut and long ones
// included, with the coding and picture size each must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/donor/frame_probe.h"

namespace quellor::donor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kJfif = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};

Bytes frameHeader(std::uint8_t marker, std::uint16_t width, std::uint16_t height) {
    return {0xFF, marker, 0x00, 0x11, 0x08, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 0x03, 0x01, 0x22, 0x00, 0x02,
            0x11, 0x01, 0x03, 0x11, 0x01};
}

// An application segment of length bytes (its length field included).
Bytes segment(std::uint8_t marker, std::uint16_t length, std::uint8_t fill = 0x5A) {
    Bytes b(std::size_t{length} + 2, fill);
    b[0] = 0xFF;
    b[1] = marker;
    b[2] = static_cast<std::uint8_t>(length >> 8);
    b[3] = static_cast<std::uint8_t>(length);
    return b;
}

const Bytes kScanAndData = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34};

TEST(FrameProbeTest, VideoFrameStarts) {
    const Bytes avi1Interlaced = {0xFF, 0xE0, 0x00, 0x10, 'A', 'V', 'I', '1', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes avi1Progressive = {0xFF, 0xE0, 0x00, 0x10, 'A', 'V', 'I', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes dqt = segment(0xDB, 67);
    const Bytes dht = segment(0xC4, 31);
    const struct {
        const char* label;
        Bytes bytes;
        VideoCoding coding;
        std::int32_t width, height;
    } cases[] = {
        {"baseline JPEG", kSoi + kJfif + dqt + frameHeader(0xC0, 320, 240) + dht + kScanAndData, VideoCoding::Jpeg, 320,
         240},
        {"tables before the frame header", kSoi + dht + dqt + frameHeader(0xC0, 640, 480) + kScanAndData,
         VideoCoding::Jpeg, 640, 480},
        {"zero bytes before the JPEG", Bytes(6, 0) + kSoi + kJfif + frameHeader(0xC0, 352, 288), VideoCoding::Jpeg,
         352, 288},
        {"progressive JPEG", kSoi + kJfif + frameHeader(0xC2, 1920, 1080) + kScanAndData, VideoCoding::Jpeg, 1920, 1080},
        {"fill bytes before a marker", kSoi + Bytes{0xFF, 0xFF} + frameHeader(0xC0, 176, 144), VideoCoding::Jpeg, 176,
         144},
        {"two fields (AVI1)", kSoi + avi1Interlaced + frameHeader(0xC0, 720, 288) + kScanAndData, VideoCoding::Jpeg, 720,
         576},
        {"one field (AVI1, progressive)", kSoi + avi1Progressive + frameHeader(0xC0, 720, 576), VideoCoding::Jpeg, 720,
         576},
        {"a camera's thumbnail first", kSoi + segment(0xE1, 40000) + frameHeader(0xC0, 1280, 720) + kScanAndData,
         VideoCoding::Jpeg, 1280, 720},
        {"scan before any frame header", kSoi + kJfif + kScanAndData + frameHeader(0xC0, 320, 240), VideoCoding::Jpeg,
         0, 0},
        {"cut inside the frame header", kSoi + kJfif + Bytes{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}, VideoCoding::Jpeg, 0,
         0},
        {"segment length past the frame", kSoi + Bytes{0xFF, 0xE1, 0xFF, 0xFF, 0x00}, VideoCoding::Jpeg, 0, 0},
        {"segment length below two", kSoi + Bytes{0xFF, 0xE0, 0x00, 0x01} + frameHeader(0xC0, 320, 240),
         VideoCoding::Jpeg, 0, 0},
        {"MPEG-4 picture", {0x00, 0x00, 0x01, 0xB6, 0x50, 0x12, 0x34}, VideoCoding::Mpeg4Visual, 0, 0},
        {"MPEG-4 group of pictures", {0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07, 0x00, 0x00, 0x01, 0xB6, 0x10},
         VideoCoding::Mpeg4Visual, 0, 0},
        {"H.264 delimiter and slice", {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x00, 0x01, 0x41, 0x9A, 0x02},
         VideoCoding::H264, 0, 0},
        {"H.264 slice, three-byte start code", {0x00, 0x00, 0x01, 0x01, 0x9E, 0x04}, VideoCoding::H264, 0, 0},
        {"start code of no frame kind", {0x00, 0x00, 0x01, 0x20, 0x00, 0x00, 0x01, 0x02}, VideoCoding::Unknown, 0, 0},
        {"start code after other bytes", {0x12, 0x00, 0x00, 0x01, 0xB6, 0x10}, VideoCoding::Unknown, 0, 0},
        {"DV, 625 lines", Bytes{0x1F, 0x07, 0x00, 0xBF} + Bytes(144000 - 4, 0), VideoCoding::Dv, 720, 576},
        {"DV, 525 lines", Bytes{0x1F, 0x07, 0x00, 0x3F} + Bytes(120000 - 4, 0), VideoCoding::Dv, 720, 480},
        {"DV of another frame size", Bytes{0x1F, 0x07, 0x00, 0xBF} + Bytes(288000 - 4, 0), VideoCoding::Dv, 0, 0},
        {"DV header block of no known system", Bytes{0x1F, 0x07, 0x00, 0x00} + Bytes(144000 - 4, 0),
         VideoCoding::Unknown, 0, 0},
        {"JPEG end only", {0xFF, 0xD9}, VideoCoding::Unknown, 0, 0},
        {"empty", {}, VideoCoding::Unknown, 0, 0},
        {"RGB pixels", Bytes(2304, 0x80), VideoCoding::Unknown, 0, 0},
    };
    for (const auto& c : cases) {
        avi::MemorySource source(c.bytes);
        const VideoFrameFacts facts = probeVideoFrame(source, 0, static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_EQ(facts.coding, c.coding) << c.label;
        EXPECT_EQ(facts.width, c.width) << c.label;
        EXPECT_EQ(facts.height, c.height) << c.label;
    }
}

// The frame ends where its chunk does, even where the file goes on.
TEST(FrameProbeTest, ReadsNoFurtherThanTheFrame) {
    const Bytes start = kSoi + kJfif;
    const Bytes file = start + frameHeader(0xC0, 320, 240);
    avi::MemorySource source(file);
    EXPECT_EQ(probeVideoFrame(source, 0, static_cast<std::uint32_t>(start.size())).width, 0);
    EXPECT_EQ(probeVideoFrame(source, 0, static_cast<std::uint32_t>(file.size())).width, 320);
}

TEST(FrameProbeTest, AudioFrameStarts) {
    const struct {
        const char* label;
        Bytes bytes;
        AudioCoding coding;
    } cases[] = {
        {"MP3, 128 kbit/s, 44.1 kHz", {0xFF, 0xFB, 0x90, 0x64, 0x00}, AudioCoding::MpegAudio},
        {"MPEG-2 layer III, 22.05 kHz", {0xFF, 0xF3, 0x60, 0xC4}, AudioCoding::MpegAudio},
        {"MPEG layer II", {0xFF, 0xFD, 0xA0, 0x04}, AudioCoding::MpegAudio},
        {"AAC in ADTS", {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC}, AudioCoding::Aac},
        {"AC-3", {0x0B, 0x77, 0x1E, 0x4A, 0x54}, AudioCoding::Ac3},
        {"PCM silence", {0x00, 0x00, 0x00, 0x00}, AudioCoding::Unknown},
        {"bad bit rate index", {0xFF, 0xFB, 0xF0, 0x64}, AudioCoding::Unknown},
        {"16-bit PCM: -1, then 256 (free format)", {0xFF, 0xFF, 0x00, 0x01}, AudioCoding::Unknown},
        {"reserved sample rate", {0xFF, 0xFB, 0x9C, 0x64}, AudioCoding::Unknown},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x64}, AudioCoding::Unknown},
        {"too short", {0xFF, 0xFB}, AudioCoding::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(probeAudioFrame(c.bytes), c.coding) << c.label;
}

// What a self-describing frame says of its stream, for a header built from the data.
TEST(FrameProbeTest, AudioFrameFacts) {
    const struct {
        const char* label;
        Bytes bytes;
        AudioCoding coding;
        std::uint32_t rate, bitRate, samples;
        std::uint16_t channels;
    } cases[] = {
        {"MP3, 128 kbit/s, 44.1 kHz, joint stereo", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}, AudioCoding::MpegAudio,
         44100, 128000, 1152, 2},
        {"MPEG-2 layer III, 64 kbit/s, 22.05 kHz, mono", {0xFF, 0xF3, 0x80, 0xC4, 0, 0, 0, 0},
         AudioCoding::MpegAudio, 22050, 64000, 576, 1},
        {"MP2, 192 kbit/s, 48 kHz, stereo", {0xFF, 0xFD, 0xA4, 0x04, 0, 0, 0, 0}, AudioCoding::MpegAudio, 48000,
         192000, 1152, 2},
        {"AC-3, 448 kbit/s, 48 kHz, 5.1", {0x0B, 0x77, 0, 0, 0x1E, 0x40, 0xE1, 0xFF}, AudioCoding::Ac3, 48000, 448000,
         1536, 6},
        {"AC-3, 192 kbit/s, 44.1 kHz, stereo", {0x0B, 0x77, 0, 0, 0x54, 0x40, 0x40, 0x00}, AudioCoding::Ac3, 44100,
         192000, 1536, 2},
        {"ADTS AAC LC, 44.1 kHz, stereo", {0xFF, 0xF1, 0x50, 0x80, 0, 0, 0, 0}, AudioCoding::Aac, 44100, 0, 1024, 2},
        {"PCM", {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}, AudioCoding::Unknown, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const AudioFrameFacts facts = describeAudioFrame(c.bytes);
        EXPECT_EQ(facts.coding, c.coding) << c.label;
        EXPECT_EQ(facts.sampleRate, c.rate) << c.label;
        EXPECT_EQ(facts.bitRate, c.bitRate) << c.label;
        EXPECT_EQ(facts.samplesPerFrame, c.samples) << c.label;
        EXPECT_EQ(facts.channels, c.channels) << c.label;
    }
}

}  // namespace
}  // namespace quellor::donor
