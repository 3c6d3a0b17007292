#include "engine/frames/frame_check.h"

#include <algorithm>
#include <cstring>

#include "engine/frames/jpeg_markers.h"
#include "platform/text/number_text.h"

namespace quellor::frames {

namespace {

using text::decimal;

constexpr std::size_t kNone = ~std::size_t{0};
// Writers pad a JPEG frame's start with a few zero bytes, and an MPEG stream's start code
// may have zero bytes before it.
constexpr std::size_t kMaxLeadingZeros = 16;
// A frame of fewer bytes holds no picture: a packed MPEG-4 stream's placeholder.
constexpr std::size_t kSmallestPicture = 8;
// A sector of PCM sound falls silent exactly where the medium's sector does only if the
// sound around it stops and starts within a sample or two of its edges.
constexpr std::size_t kAudioEdgeSlack = 64;
// An interlaced MJPEG frame holds a JPEG per field.
constexpr int kMaxImagesInFrame = 4;

std::string hexByte(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 15];
}

FrameFinding found(FrameDamage code, std::size_t at, std::size_t length, std::string detail) {
    FrameFinding f;
    f.damaged = true;
    f.code = code;
    f.at = static_cast<std::uint32_t>(at);
    f.length = static_cast<std::uint32_t>(length);
    f.detail = std::move(detail);
    return f;
}

bool uniform(const std::uint8_t* p, std::size_t n) {
    return p[0] == p[n - 1] && p[0] == p[n / 2] && std::memcmp(p, p + 1, n - 1) == 0;
}

// The first block of `sector` bytes of one value inside bytes[from, to), its blocks
// aligned to the file's start; kNone when there is none.
std::size_t uniformBlock(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to,
                         std::uint64_t fileOffset, std::size_t sector) {
    const std::uint64_t start = fileOffset + from;
    std::size_t block = from + static_cast<std::size_t>((sector - start % sector) % sector);
    for (; block + sector <= to; block += sector) {
        if (uniform(bytes.data() + block, sector)) return block;
    }
    return kNone;
}

struct Run {
    std::size_t begin = 0, end = 0;
};

// The whole run of the value at `at` inside bytes[from, to). A silent chunk of sound is
// one run from end to end: eight bytes are compared at a time.
Run runAround(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t from, std::size_t to) {
    const std::uint8_t value = bytes[at];
    const std::uint8_t* p = bytes.data();
    std::uint64_t eight = 0;
    std::memset(&eight, value, sizeof eight);
    const auto allValue = [p, eight](std::size_t i) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, sizeof word);
        return word == eight;
    };
    Run run{at, at};
    while (run.begin >= from + 8 && allValue(run.begin - 8)) run.begin -= 8;
    while (run.begin > from && p[run.begin - 1] == value) --run.begin;
    while (run.end + 8 <= to && allValue(run.end)) run.end += 8;
    while (run.end < to && p[run.end] == value) ++run.end;
    return run;
}

FrameFinding runFinding(std::span<const std::uint8_t> bytes, Run run) {
    return found(FrameDamage::UniformRun, run.begin, run.end - run.begin,
                 decimal(run.end - run.begin) + " bytes of " + hexByte(bytes[run.begin]) + " inside the coded data");
}

// A JPEG's entropy-coded data in bytes[from, to): a sector of one value. 0xFF cannot run
// there (it is always followed by a stuffed zero); no Huffman table makes the others run.
FrameFinding jpegRun(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to, std::uint64_t fileOffset) {
    const std::size_t block = uniformBlock(bytes, from, to, fileOffset, kCodedSector);
    if (block == kNone) return {};
    return runFinding(bytes, runAround(bytes, block, from, to));
}

bool segmentBetweenScans(std::uint8_t marker) {
    // Tables, restart interval, comments and application data may stand between the scans
    // of a progressive or multi-scan image; a frame header may not.
    return marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD || marker == 0xDA ||
           marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF);
}

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// One JPEG from its start of image at `pos`: where its end of image ends, or a finding.
FrameFinding checkOneJpeg(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t fileOffset) {
    const std::size_t size = bytes.size();
    pos += 2;
    bool inScan = false;
    std::size_t scanStart = pos;
    while (true) {
        if (inScan) {
            const std::size_t at = nextMarker(bytes.data(), pos, size);
            if (at + 1 >= size) {
                if (FrameFinding run = jpegRun(bytes, scanStart, size, fileOffset); run.damaged) return run;
                const Run tail = runAround(bytes, size - 1, scanStart, size);
                const std::size_t from = tail.end - tail.begin >= kCodedSector ? tail.begin : scanStart;
                return found(FrameDamage::NoEndOfImage, from, size - from, "the coded data runs to the frame's end");
            }
            const std::uint8_t next = bytes[at + 1];
            if (FrameFinding run = jpegRun(bytes, scanStart, at, fileOffset); run.damaged) return run;
            if (next == 0xD9) {
                pos = at + 2;
                return {};
            }
            if (!segmentBetweenScans(next)) {
                return found(FrameDamage::BadMarker, at, size - at,
                             "the marker 0xFF" + hexByte(next).substr(2) + " inside the coded data");
            }
            inScan = false;
            pos = at;
            continue;
        }
        if (pos + 1 >= size) return found(FrameDamage::NoEndOfImage, std::min(pos, size), size - std::min(pos, size), "the image ends before its end of image");
        if (bytes[pos] != 0xFF) {
            return found(FrameDamage::BadMarker, pos, size - pos, "the byte " + hexByte(bytes[pos]) + " where a marker should stand");
        }
        const std::uint8_t marker = bytes[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9) {
            pos += 2;
            return {};
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0x00 || marker == 0xD8 || pos + 3 >= size) {
            return found(FrameDamage::BadMarker, pos, size - pos, "the marker 0xFF" + hexByte(marker).substr(2) + " among the segments");
        }
        const std::size_t length = be16(bytes.data() + pos + 2);
        if (length < 2 || pos + 2 + length > size) {
            return found(FrameDamage::BadMarker, pos, size - pos,
                         "a segment 0xFF" + hexByte(marker).substr(2) + " of " + decimal(length) + " bytes that runs past the frame");
        }
        pos += 2 + length;
        if (marker == 0xDA) {
            inScan = true;
            scanStart = pos;
        }
    }
}

FrameFinding checkJpeg(std::span<const std::uint8_t> bytes, std::uint64_t fileOffset) {
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while (pos < size && pos < kMaxLeadingZeros && bytes[pos] == 0) ++pos;
    if (pos + 1 >= size || bytes[pos] != 0xFF || bytes[pos + 1] != 0xD8) {
        const Run lead = runAround(bytes, 0, 0, size);
        const std::size_t length = lead.end >= kCodedSector ? lead.end : size;
        return found(FrameDamage::NoStartOfImage, 0, length, "the frame begins with " + hexByte(bytes[0]));
    }
    for (int image = 0; image < kMaxImagesInFrame; ++image) {
        if (FrameFinding finding = checkOneJpeg(bytes, pos, fileOffset); finding.damaged) return finding;
        // Writers pad a frame after its end of image with zeros (or fill bytes).
        std::size_t after = pos;
        while (after < size && (bytes[after] == 0x00 || bytes[after] == 0xFF)) {
            if (bytes[after] == 0xFF && after + 1 < size && bytes[after + 1] == 0xD8) break;
            ++after;
        }
        if (after == size) return {};
        if (after + 1 < size && bytes[after] == 0xFF && bytes[after + 1] == 0xD8) {
            pos = after;
            continue;
        }
        return found(FrameDamage::NoEndOfImage, pos, size - pos,
                     decimal(size - pos) + " bytes follow the end of image that are no image");
    }
    return {};
}

// MPEG-4 part 2 and H.264 as start codes. Their syntax never makes 23 zero bits in a row
// but before a start code, so a sector of zeros is damage unless it is the stuffing
// before a start code or at the frame's end that began where the data ended (not at a
// sector's edge); MPEG-4's stuffing start code (0x000001C3) is followed by 0xFF bytes.
FrameFinding checkStartCodes(Coding coding, std::span<const std::uint8_t> bytes, std::uint64_t fileOffset) {
    const std::size_t size = bytes.size();
    std::size_t z = 0;
    while (z < size && z < kMaxLeadingZeros && bytes[z] == 0) ++z;
    bool start = z >= 2 && z + 1 < size && bytes[z] == 1;
    if (start && coding == Coding::H264) start = (bytes[z + 1] & 0x80) == 0 && (bytes[z + 1] & 0x1F) != 0;
    if (!start) {
        const Run lead = runAround(bytes, 0, 0, size);
        const std::size_t length = lead.end >= kCodedSector ? lead.end : size;
        return found(FrameDamage::NoStartCode, 0, length, "the frame begins with " + hexByte(bytes[0]) + ", not a start code");
    }
    for (std::size_t from = z; from < size;) {
        const std::size_t block = uniformBlock(bytes, from, size, fileOffset, kCodedSector);
        if (block == kNone) return {};
        const Run run = runAround(bytes, block, z, size);
        const std::uint8_t value = bytes[block];
        const bool atEdge = (fileOffset + run.begin) % kCodedSector == 0;
        bool stuffing = false;
        if (value == 0 && !atEdge) stuffing = run.end == size || bytes[run.end] == 1;
        if (value == 0xFF && coding == Coding::Mpeg4 && run.begin >= 4) {
            const std::uint8_t* p = bytes.data() + run.begin - 4;
            stuffing = p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xC3;
        }
        if (!stuffing) return runFinding(bytes, run);
        from = run.end;
    }
    return {};
}

// DV: a frame is DIF sequences of 150 blocks of 80 bytes, each block's first three bytes
// naming its section (header, subcode, VAUX, audio, video), its sequence and its number.
constexpr std::size_t kDifBlock = 80;
constexpr std::size_t kDifSequence = 150 * kDifBlock;

bool difHeaderRight(const std::uint8_t* id, std::size_t sequence, std::size_t block) {
    int section = 0, number = 0;
    if (block == 0) {
        section = 0;
    } else if (block < 3) {
        section = 1, number = static_cast<int>(block - 1);
    } else if (block < 6) {
        section = 2, number = static_cast<int>(block - 3);
    } else if ((block - 6) % 16 == 0) {
        section = 3, number = static_cast<int>((block - 6) / 16);
    } else {
        section = 4, number = static_cast<int>(block - 6 - (block - 6) / 16 - 1);
    }
    return (id[0] >> 5) == section && (id[1] >> 4) == static_cast<int>(sequence) && id[2] == number;
}

FrameFinding checkDv(std::span<const std::uint8_t> bytes) {
    // 10 sequences a channel in 525-line frames, 12 in 625-line ones (the header block says).
    const std::size_t perChannel = (bytes[3] & 0x80) != 0 ? 12 : 10;
    const std::size_t sequences = bytes.size() / kDifSequence;
    std::size_t first = kNone, last = 0;
    for (std::size_t s = 0; s < sequences; ++s) {
        for (std::size_t b = 0; b < 150; ++b) {
            const std::size_t at = s * kDifSequence + b * kDifBlock;
            if (difHeaderRight(bytes.data() + at, s % perChannel, b)) continue;
            if (first == kNone) first = at;
            last = at + kDifBlock;
        }
    }
    if (first == kNone) return {};
    return found(FrameDamage::DifBlockHeader, first, last - first,
                 "DIF blocks " + decimal(first / kDifBlock) + " to " + decimal(last / kDifBlock - 1) +
                     " out of place");
}

// PCM: only sectors whose run of one value stops within a few samples of the sector's
// edges on both sides, with sound on both sides inside the chunk.
FrameFinding checkPcm(std::span<const std::uint8_t> bytes, std::uint64_t fileOffset) {
    const std::size_t size = bytes.size();
    for (std::size_t from = 0; from < size;) {
        const std::size_t block = uniformBlock(bytes, from, size, fileOffset, kAudioSector);
        if (block == kNone) return {};
        const Run run = runAround(bytes, block, 0, size);
        from = run.end;
        if (run.begin == 0 || run.end == size) continue;
        const std::uint64_t begin = fileOffset + run.begin, end = fileOffset + run.end;
        const std::uint64_t lead = (kAudioSector - begin % kAudioSector) % kAudioSector, trail = end % kAudioSector;
        if (lead >= kAudioEdgeSlack || trail >= kAudioEdgeSlack) continue;
        const std::size_t sectors = (run.end - run.begin - lead - trail) / kAudioSector;
        return found(FrameDamage::FilledSector, run.begin, run.end - run.begin,
                     decimal(sectors) + (sectors == 1 ? " sector" : " sectors") + " of " + hexByte(bytes[block]) +
                         " amid sound");
    }
    return {};
}

}  // namespace

const char* codingName(Coding coding) {
    switch (coding) {
    case Coding::Jpeg: return "MJPEG";
    case Coding::Mpeg4: return "MPEG-4";
    case Coding::H264: return "H.264";
    case Coding::Dv: return "DV";
    case Coding::Pcm: return "PCM";
    case Coding::Unchecked: return "unchecked";
    }
    return "unchecked";
}

bool dependsOnEarlierFrames(Coding coding) { return coding == Coding::Mpeg4 || coding == Coding::H264; }

FrameFinding checkFrame(Coding coding, std::span<const std::uint8_t> payload, std::uint64_t fileOffset) {
    if (payload.size() < kSmallestPicture) return {};
    switch (coding) {
    case Coding::Jpeg: return checkJpeg(payload, fileOffset);
    case Coding::Mpeg4:
    case Coding::H264: return checkStartCodes(coding, payload, fileOffset);
    case Coding::Dv: return payload.size() >= kDifSequence ? checkDv(payload) : FrameFinding{};
    case Coding::Pcm: return checkPcm(payload, fileOffset);
    case Coding::Unchecked: return {};
    }
    return {};
}

}  // namespace quellor::frames
