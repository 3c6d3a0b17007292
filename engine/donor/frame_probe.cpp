#include "engine/donor/frame_probe.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quellor::donor {

namespace {

// Start codes and parameter sets stand in the first few hundred bytes of a frame.
// A JPEG's frame header follows its tables and application segments; a camera's
// thumbnail can make those long, so the walk reads marker by marker.
constexpr int kMaxJpegMarkers = 64;
constexpr std::uint32_t kMaxLeadingZeros = 16;

// Reads of one frame's payload, none past its end.
class FrameBytes {
public:
    FrameBytes(avi::ByteSource& source, std::uint64_t offset, std::uint32_t size)
        : source_(source), offset_(offset), size_(size) {}

    // count bytes at pos of the payload, or false when the payload or the file ends first.
    bool read(std::uint32_t pos, std::uint8_t* into, std::uint32_t count) {
        if (pos > size_ || size_ - pos < count) return false;
        std::uint32_t got = 0;
        return source_.read(offset_ + pos, into, count, got) && got == count;
    }

    std::vector<std::uint8_t> head(std::uint32_t limit) {
        std::vector<std::uint8_t> bytes(std::min(limit, size_));
        std::uint32_t got = 0;
        if (!source_.read(offset_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), got)) got = 0;
        bytes.resize(got);
        return bytes;
    }

private:
    avi::ByteSource& source_;
    std::uint64_t offset_;
    std::uint32_t size_;
};

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// SOI at start, then segments up to the frame header. An AVI1 application segment
// with a field order says the frame holds two fields, each a JPEG of half the height.
VideoFrameFacts probeJpeg(FrameBytes& frame, std::uint32_t start) {
    VideoFrameFacts facts;
    facts.coding = VideoCoding::Jpeg;
    bool interlaced = false;
    std::uint32_t pos = start + 2;
    for (int hop = 0; hop < kMaxJpegMarkers; ++hop) {
        std::array<std::uint8_t, 9> b{};
        if (!frame.read(pos, b.data(), 4) || b[0] != 0xFF) break;
        const std::uint8_t marker = b[1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;
        const std::uint32_t length = be16(b.data() + 2);
        if (length < 2) break;
        if (isStartOfFrame(marker)) {
            if (length >= 7 && frame.read(pos + 4, b.data(), 5)) {
                facts.height = static_cast<std::int32_t>(be16(b.data() + 1));
                facts.width = static_cast<std::int32_t>(be16(b.data() + 3));
                if (interlaced) facts.height *= 2;
            }
            break;
        }
        if (marker == 0xE0 && length >= 7 && frame.read(pos + 4, b.data(), 5) && b[0] == 'A' && b[1] == 'V' &&
            b[2] == 'I' && b[3] == '1') {
            interlaced = b[4] != 0;
        }
        pos += 2 + length;
    }
    return facts;
}

// Bits most significant first; reading past the end sets overrun and gives zeros.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = (value << 1) | bit();
        return value;
    }
    std::uint32_t bit() {
        if (pos_ >= bytes_.size() * 8) {
            overrun_ = true;
            return 0;
        }
        const std::uint32_t value = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
        ++pos_;
        return value;
    }
    void skip(int count) { bits(count); }
    // Exp-Golomb codes of H.264.
    std::uint32_t ue() {
        int zeros = 0;
        while (bit() == 0 && !overrun_) {
            if (++zeros > 31) {
                overrun_ = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + bits(zeros);
    }
    std::int32_t se() {
        const std::uint32_t k = ue();
        return (k & 1u) != 0 ? static_cast<std::int32_t>((k + 1) / 2) : -static_cast<std::int32_t>(k / 2);
    }
    bool overrun() const { return overrun_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

// The fields of a video object layer header up to its width and height.
bool parseVideoObjectLayer(std::span<const std::uint8_t> bytes, std::int32_t& width, std::int32_t& height) {
    BitReader b(bytes);
    b.skip(1 + 8);  // random_accessible_vol, video_object_type_indication
    std::uint32_t verid = 1;
    if (b.bit() != 0) {
        verid = b.bits(4);
        b.skip(3);
    }
    if (b.bits(4) == 15) b.skip(16);  // extended pixel aspect ratio
    if (b.bit() != 0) {                // vol_control_parameters
        b.skip(3);                     // chroma_format, low_delay
        if (b.bit() != 0) b.skip(79);  // vbv_parameters with their marker bits
    }
    const std::uint32_t shape = b.bits(2);
    if (shape == 3 && verid != 1) b.skip(4);
    b.skip(1);
    const std::uint32_t resolution = b.bits(16);
    b.skip(1);
    if (b.bit() != 0) {  // fixed_vop_rate: an increment as wide as the resolution needs
        int width = 1;
        while (width < 16 && (1u << width) < resolution) ++width;
        b.skip(width);
    }
    if (shape != 0 || resolution == 0) return false;  // only rectangular layers carry a size
    b.skip(1);
    width = static_cast<std::int32_t>(b.bits(13));
    b.skip(1);
    height = static_cast<std::int32_t>(b.bits(13));
    return !b.overrun() && width > 0 && height > 0;
}

void skipScalingList(BitReader& b, int size) {
    std::int32_t last = 8, next = 8;
    for (int j = 0; j < size && !b.overrun(); ++j) {
        if (next != 0) next = (last + b.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// A sequence parameter set (its NAL header byte excluded, emulation bytes removed) up
// to the picture size and its cropping.
bool parseSequenceParameterSet(std::span<const std::uint8_t> rbsp, std::int32_t& width, std::int32_t& height) {
    BitReader b(rbsp);
    const std::uint32_t profile = b.bits(8);
    b.skip(16);  // constraint flags, level
    b.ue();      // seq_parameter_set_id
    std::uint32_t chroma = 1;
    bool separatePlanes = false;
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
        chroma = b.ue();
        if (chroma == 3) separatePlanes = b.bit() != 0;
        b.ue();
        b.ue();
        b.skip(1);
        if (b.bit() != 0) {  // seq_scaling_matrix_present_flag
            for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i) {
                if (b.bit() != 0) skipScalingList(b, i < 6 ? 16 : 64);
            }
        }
        break;
    default:
        break;
    }
    b.ue();  // log2_max_frame_num_minus4
    const std::uint32_t pocType = b.ue();
    if (pocType == 0) {
        b.ue();
    } else if (pocType == 1) {
        b.skip(1);
        b.se();
        b.se();
        const std::uint32_t cycle = b.ue();
        for (std::uint32_t i = 0; i < cycle && i < 256 && !b.overrun(); ++i) b.se();
    }
    b.ue();      // max_num_ref_frames
    b.skip(1);   // gaps_in_frame_num_value_allowed_flag
    const std::uint32_t widthInMbs = b.ue() + 1;
    const std::uint32_t heightInMapUnits = b.ue() + 1;
    const std::uint32_t frameMbsOnly = b.bit();
    if (frameMbsOnly == 0) b.skip(1);
    b.skip(1);  // direct_8x8_inference_flag
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (b.bit() != 0) {
        left = b.ue();
        right = b.ue();
        top = b.ue();
        bottom = b.ue();
    }
    if (b.overrun() || chroma > 3 || widthInMbs > 1024 || heightInMapUnits > 1024) return false;
    const std::uint32_t arrayType = separatePlanes ? 0 : chroma;
    const std::uint32_t subWidth = arrayType == 1 || arrayType == 2 ? 2 : 1;
    const std::uint32_t subHeight = arrayType == 1 ? 2 : 1;
    const std::uint32_t cropX = arrayType == 0 ? 1 : subWidth;
    const std::uint32_t cropY = (arrayType == 0 ? 1 : subHeight) * (2 - frameMbsOnly);
    const std::int64_t w = std::int64_t{widthInMbs} * 16 - std::int64_t{cropX} * (left + right);
    const std::int64_t h = std::int64_t{heightInMapUnits} * 16 * (2 - frameMbsOnly) - std::int64_t{cropY} * (top + bottom);
    if (w <= 0 || h <= 0) return false;
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return true;
}

// The NAL unit's payload from pos to the next start code, without emulation bytes.
std::vector<std::uint8_t> unescape(std::span<const std::uint8_t> bytes, std::size_t pos) {
    std::vector<std::uint8_t> out;
    int zeros = 0;
    for (std::size_t i = pos; i < bytes.size(); ++i) {
        const std::uint8_t c = bytes[i];
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        if (zeros >= 2 && c <= 1) break;  // the next start code
        zeros = c == 0 ? zeros + 1 : 0;
        out.push_back(c);
    }
    return out;
}

// Frames of both codings begin with a start code (00 00 01, or 00 00 00 01 in H.264).
// MPEG-4 video has start codes H.264 never makes (its NAL header byte has the top bit
// clear); H.264 is taken when the first NAL unit is of a kind a frame begins with.
VideoFrameFacts probeStartCodes(std::span<const std::uint8_t> bytes) {
    VideoFrameFacts facts;
    std::size_t first = bytes.size();
    bool mpeg4 = false;
    std::size_t layer = 0, sequenceSet = 0;  // positions after the start code, 0: none
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        const std::uint8_t code = bytes[i + 3];
        if (first == bytes.size()) first = i;
        if (code == 0xB0 || code == 0xB3 || code == 0xB5 || code == 0xB6) mpeg4 = true;
        if (code >= 0x20 && code <= 0x2F && layer == 0) layer = i + 4;
        if ((code & 0x9F) == 0x07 && sequenceSet == 0) sequenceSet = i + 4;
        i += 2;
    }
    // Only zeros may stand before the first start code.
    if (first == bytes.size() || first > 8 ||
        !std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first), [](std::uint8_t c) { return c == 0; })) {
        return facts;
    }
    if (mpeg4) {
        facts.coding = VideoCoding::Mpeg4Visual;
        if (layer != 0) parseVideoObjectLayer(bytes.subspan(layer), facts.width, facts.height);
        return facts;
    }
    const std::uint8_t nal = bytes[first + 3];
    const std::uint8_t type = nal & 0x1F;
    if ((nal & 0x80) != 0 || !(type == 1 || type == 5 || type == 6 || type == 7 || type == 8 || type == 9)) return facts;
    facts.coding = VideoCoding::H264;
    if (sequenceSet != 0) {
        const std::vector<std::uint8_t> rbsp = unescape(bytes, sequenceSet);
        std::int32_t w = 0, h = 0;
        if (parseSequenceParameterSet(rbsp, w, h)) {
            facts.width = w;
            facts.height = h;
        }
    }
    return facts;
}

// A DV frame starts with its header DIF block: section type 0 and the sequence and
// block numbers 0 (1F 07 00), then the flag of 625-line (50 Hz) against 525-line
// (60 Hz) systems and reserved bits set. Standard definition DV is 720 pixels wide; a
// frame of 25 Mbit/s DV holds 10 or 12 DIF sequences of 12,000 bytes.
VideoFrameFacts probeDv(std::uint8_t systemByte, std::uint32_t size) {
    VideoFrameFacts facts;
    facts.coding = VideoCoding::Dv;
    const bool lines625 = (systemByte & 0x80) != 0;
    if (size == (lines625 ? 144000u : 120000u)) {
        facts.width = 720;
        facts.height = lines625 ? 576 : 480;
    }
    return facts;
}

}  // namespace

VideoFrameFacts probeVideoFrame(avi::ByteSource& source, std::uint64_t offset, std::uint32_t size) {
    FrameBytes frame(source, offset, size);
    const std::vector<std::uint8_t> head = frame.head(kVideoProbeBytes);
    // Some writers pad a JPEG frame's start with zero bytes.
    std::uint32_t z = 0;
    while (z < kMaxLeadingZeros && z < head.size() && head[z] == 0) ++z;
    if (head.size() >= z + 3 && head[z] == 0xFF && head[z + 1] == 0xD8 && head[z + 2] == 0xFF) {
        return probeJpeg(frame, z);
    }
    if (head.size() >= 4 && head[0] == 0x1F && head[1] == 0x07 && head[2] == 0x00 && (head[3] & 0x7F) == 0x3F) {
        return probeDv(head[3], size);
    }
    return probeStartCodes(head);
}

AudioCoding probeAudioFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return AudioCoding::Unknown;
    if (bytes[0] == 0x0B && bytes[1] == 0x77) return AudioCoding::Ac3;
    if (bytes[0] != 0xFF) return AudioCoding::Unknown;
    // ADTS: a 12-bit sync word and a layer of 00, which MPEG audio reserves.
    if ((bytes[1] & 0xF6) == 0xF0) return AudioCoding::Aac;
    const unsigned version = (bytes[1] >> 3) & 3u, layer = (bytes[1] >> 1) & 3u;
    const unsigned bitrate = bytes[2] >> 4, rate = (bytes[2] >> 2) & 3u;
    // Bit rate index 0 ("free format") is left out: no writer puts it in an AVI, while
    // 16-bit PCM that starts on a sample of -1 (FF FF) and a small one reads as it; a test
    // tone whose chunks each hold whole periods starts every chunk so (mencoder's).
    if ((bytes[1] & 0xE0) == 0xE0 && version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && rate != 3) {
        return AudioCoding::MpegAudio;
    }
    return AudioCoding::Unknown;
}

AudioFrameFacts describeAudioFrame(std::span<const std::uint8_t> bytes) {
    AudioFrameFacts facts;
    facts.coding = bytes.size() >= kAudioProbeBytes ? probeAudioFrame(bytes) : AudioCoding::Unknown;
    switch (facts.coding) {
    case AudioCoding::MpegAudio: {
        // Version: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5; layer: 3 I, 2 II, 1 III.
        const unsigned version = (bytes[1] >> 3) & 3u, layer = (bytes[1] >> 1) & 3u;
        const unsigned index = bytes[2] >> 4, rate = (bytes[2] >> 2) & 3u;
        static constexpr std::uint16_t kMpeg1[3][15] = {
            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},    // layer III
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},   // layer II
            {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}};  // layer I
        static constexpr std::uint16_t kMpeg2[2][15] = {
            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // layers II and III
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}};  // layer I
        static constexpr std::uint32_t kRates[3] = {44100, 48000, 32000};
        const bool mpeg1 = version == 3;
        facts.bitRate = 1000u * (mpeg1 ? kMpeg1[layer - 1][index] : kMpeg2[layer == 3 ? 1 : 0][index]);
        facts.sampleRate = kRates[rate] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        facts.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
        facts.samplesPerFrame = layer == 3 ? 384 : layer == 2 || mpeg1 ? 1152 : 576;
        facts.layer = static_cast<std::uint8_t>(4 - layer);
        break;
    }
    case AudioCoding::Ac3: {
        static constexpr std::uint32_t kRates[3] = {48000, 44100, 32000};
        static constexpr std::uint16_t kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                    192, 224, 256, 320, 384, 448, 512, 576, 640};
        const unsigned code = bytes[4] >> 6, size = (bytes[4] & 0x3Fu) / 2;
        if (code == 3 || size >= 19) return {};
        facts.sampleRate = kRates[code];
        facts.bitRate = 1000u * kKbps[size];
        // acmod, then the mixing levels some modes carry, then the LFE bit.
        const unsigned bits = (unsigned{bytes[6]} << 8) | bytes[7];
        const unsigned acmod = bits >> 13;
        unsigned at = 13;
        if ((acmod & 1u) != 0 && acmod != 1) at -= 2;
        if ((acmod & 4u) != 0) at -= 2;
        if (acmod == 2) at -= 2;
        static constexpr std::uint16_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
        facts.channels = static_cast<std::uint16_t>(kChannels[acmod] + ((bits >> (at - 1)) & 1u));
        facts.samplesPerFrame = 1536;
        break;
    }
    case AudioCoding::Aac: {
        static constexpr std::uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                     22050, 16000, 12000, 11025, 8000,  7350};
        const unsigned index = (bytes[2] >> 2) & 0xFu;
        const unsigned channels = ((bytes[2] & 1u) << 2) | (bytes[3] >> 6);
        if (index >= 13 || channels == 0) return {};
        facts.sampleRate = kRates[index];
        facts.channels = static_cast<std::uint16_t>(channels == 7 ? 8 : channels);
        facts.samplesPerFrame = 1024;
        facts.aacObjectType = static_cast<std::uint8_t>((bytes[2] >> 6) + 1);
        facts.aacRateIndex = static_cast<std::uint8_t>(index);
        facts.aacChannelConfig = static_cast<std::uint8_t>(channels);
        break;
    }
    case AudioCoding::Unknown: break;
    }
    return facts;
}

}  // namespace quellor::donor
