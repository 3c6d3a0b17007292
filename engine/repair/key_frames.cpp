#include "engine/repair/key_frames.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quellor::repair {

namespace {

enum class Family { Other, Mpeg4Part2, H264, Hevc };

// Codes compared without case: writers differ in it ("XVID", "xvid").
bool oneOf(const FourCC& code, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (std::tolower(code[i]) != std::tolower(static_cast<unsigned char>(name[i]))) return false;
        }
        return true;
    });
}

Family familyOf(const FourCC& code) {
    if (oneOf(code, {"XVID", "DIVX", "DX50", "FMP4", "MP4V", "M4S2", "3IV2"})) return Family::Mpeg4Part2;
    if (oneOf(code, {"H264", "X264", "AVC1", "DAVC", "VSSH"})) return Family::H264;
    if (oneOf(code, {"HEVC", "H265", "X265", "HEV1", "HVC1"})) return Family::Hevc;
    return Family::Other;
}

// The byte after each start code (00 00 01) in the probe, until `decide` answers.
template <typename Decide>
int afterStartCodes(std::span<const std::uint8_t> bytes, Decide decide) {
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        if (const int answer = decide(bytes[i + 3], i + 4 < bytes.size() ? bytes[i + 4] : 0); answer >= 0) {
            return answer;
        }
    }
    return -1;
}

// MPEG-4 part 2: a VOP of coding type I, or the sequence headers that open one.
bool mpeg4Key(std::span<const std::uint8_t> bytes) {
    const int answer = afterStartCodes(bytes, [](std::uint8_t code, std::uint8_t next) {
        if (code == 0xB6) return (next >> 6) == 0 ? 1 : 0;
        if (code == 0xB0 || code == 0xB3 || code == 0xB5 || code <= 0x2F) return 1;
        return -1;
    });
    return answer == 1;
}

// H.264 as start codes (what AVI writers store): an IDR slice, or the parameter sets
// that come before one; a plain slice first means a frame that needs others.
bool h264Key(std::span<const std::uint8_t> bytes) {
    const int answer = afterStartCodes(bytes, [](std::uint8_t header, std::uint8_t) {
        const int type = header & 0x1F;
        if (type == 5 || type == 7 || type == 8) return 1;
        if (type == 1) return 0;
        return -1;
    });
    return answer == 1;
}

// Exp-Golomb codes read from an H.264 NAL unit's payload, its emulation prevention bytes
// (00 00 03) stepped over.
class GolombReader {
public:
    explicit GolombReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next ue(v), or -1 where the bytes run out first.
    long unsignedCode() {
        int zeros = 0;
        for (int bit = nextBit(); bit == 0; bit = nextBit()) {
            if (++zeros > 31) return -1;
        }
        if (exhausted_) return -1;
        unsigned long value = 1;
        for (int i = 0; i < zeros; ++i) value = (value << 1) | static_cast<unsigned long>(std::max(nextBit(), 0));
        return exhausted_ ? -1 : static_cast<long>(value - 1);
    }

private:
    int nextBit() {
        if (bit_ == 0) {
            if (zeroRun_ >= 2 && at_ < bytes_.size() && bytes_[at_] == 3) {
                zeroRun_ = 0;
                ++at_;
            }
            if (at_ >= bytes_.size()) {
                exhausted_ = true;
                return -1;
            }
            current_ = bytes_[at_++];
            zeroRun_ = current_ == 0 ? zeroRun_ + 1 : 0;
            bit_ = 8;
        }
        --bit_;
        return (current_ >> bit_) & 1;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    int bit_ = 0, zeroRun_ = 0;
    std::uint8_t current_ = 0;
    bool exhausted_ = false;
};

}  // namespace

// An MPEG-4 part 2 VOP of coding type B.
bool isMpeg4BFrame(std::span<const std::uint8_t> bytes) {
    return afterStartCodes(bytes, [](std::uint8_t code, std::uint8_t next) {
               return code == 0xB6 ? ((next >> 6) == 2 ? 1 : 0) : -1;
           }) == 1;
}

// H.264: the first slice's slice_type (its header's second code) is B (1, or 6 where
// every slice of the picture is B).
bool isH264BFrame(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        const int type = bytes[i + 3] & 0x1F;
        if (type != 1 && type != 5) continue;
        GolombReader header(bytes.subspan(i + 4));
        if (header.unsignedCode() < 0) return false;  // first_mb_in_slice
        const long sliceType = header.unsignedCode();
        return sliceType == 1 || sliceType == 6;
    }
    return false;
}

bool isH264Idr(std::span<const std::uint8_t> bytes) {
    const int answer = afterStartCodes(bytes, [](std::uint8_t header, std::uint8_t) {
        const int type = header & 0x1F;
        return type == 5 ? 1 : type == 1 ? 0 : -1;
    });
    return answer == 1;
}

namespace {

// HEVC: an intra random access picture (types 16 to 21) or the parameter sets.
bool hevcKey(std::span<const std::uint8_t> bytes) {
    const int answer = afterStartCodes(bytes, [](std::uint8_t header, std::uint8_t) {
        const int type = (header >> 1) & 0x3F;
        if ((type >= 16 && type <= 21) || (type >= 32 && type <= 34)) return 1;
        if (type <= 9) return 0;
        return -1;
    });
    return answer == 1;
}

}  // namespace

bool needsProbe(const FourCC& compression) { return familyOf(compression) != Family::Other; }

bool isKeyFrame(const FourCC& compression, std::span<const std::uint8_t> start, std::uint32_t size) {
    if (size == 0) return false;  // a dropped frame repeats the one before
    switch (familyOf(compression)) {
    case Family::Mpeg4Part2: return mpeg4Key(start);
    case Family::H264: return h264Key(start);
    case Family::Hevc: return hevcKey(start);
    case Family::Other: return true;
    }
    return true;
}

}  // namespace quellor::repair
