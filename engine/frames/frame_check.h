// Whether one frame's bytes hold together as its coding lays them out, read without
// decoding it: a JPEG's markers from start of image to end of image, the start codes
// an MPEG-4 or H.264 frame begins with, a DV frame's DIF block headers, and, in any
// coded data or PCM audio, whole sectors of one byte value (what a zeroed or filled
// sector of the medium leaves).
#ifndef QUELLOR_ENGINE_FRAMES_FRAME_CHECK_H
#define QUELLOR_ENGINE_FRAMES_FRAME_CHECK_H

#include <cstdint>
#include <span>
#include <string>

#include "engine/frames/frame_codes.h"

namespace quellor::frames {

enum class Coding { Unchecked, Jpeg, Mpeg4, H264, Dv, Pcm };

// "MJPEG", "MPEG-4", "H.264", "DV", "PCM"; "unchecked".
const char* codingName(Coding coding);
// Whether a frame of this coding needs the frames before it (up to a key frame).
bool dependsOnEarlierFrames(Coding coding);

// A run of one byte value this long, aligned to the file's start, is a sector of the
// medium rather than coded data: no coding above makes one. PCM sound can fall silent,
// so there only a whole 4 KiB sector amid sound counts.
inline constexpr std::uint32_t kCodedSector = 512;
inline constexpr std::uint32_t kAudioSector = 4096;

struct FrameFinding {
    bool damaged = false;
    FrameDamage code = FrameDamage::NoStartOfImage;
    std::uint32_t at = 0;      // from the start of the payload
    std::uint32_t length = 0;  // the bytes found wrong (to the frame's end where that is unknown)
    std::string detail;        // what was found there, for people
};

// The payload of one chunk (its bytes after the chunk header), which starts at
// fileOffset in the file (sectors are counted from the file's start). Frames too small
// to hold a picture (a dropped frame, a packed stream's placeholder) are never damaged.
FrameFinding checkFrame(Coding coding, std::span<const std::uint8_t> payload, std::uint64_t fileOffset);

}  // namespace quellor::frames

#endif
