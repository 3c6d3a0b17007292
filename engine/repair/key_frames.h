// Which video frames stand alone, for an index rebuilt where no index said so: the
// codec decides, from the first bytes of the frame.
#ifndef QUELLOR_ENGINE_REPAIR_KEY_FRAMES_H
#define QUELLOR_ENGINE_REPAIR_KEY_FRAMES_H

#include <cstdint>
#include <span>

#include "engine/leading_block.h"

namespace quellor::repair {

// How many bytes of a frame's start isKeyFrame looks at.
inline constexpr std::uint32_t kKeyFrameProbe = 64;

// Whether a frame of this compression (strf biCompression, or strh fccHandler where
// that is empty) decodes without the frames before it. `start` holds the first bytes of
// the payload (up to kKeyFrameProbe), `size` the whole payload's. Intra-only and
// unknown codecs: every frame that holds any bytes, so that a player can still seek.
bool isKeyFrame(const FourCC& compression, std::span<const std::uint8_t> start, std::uint32_t size);

// Whether a frame is a B-frame, shown before a frame stored ahead of it, from the first
// bytes of its payload: an MPEG-4 part 2 B-VOP, an H.264 picture whose first slice is B.
// A stream holding such frames is reordered: its decoder holds pictures back.
bool isMpeg4BFrame(std::span<const std::uint8_t> start);
bool isH264BFrame(std::span<const std::uint8_t> start);
// Whether an H.264 frame's first slice is an IDR slice (after which no frame needs one
// before it), not a plain slice: a key frame of an open group of pictures.
bool isH264Idr(std::span<const std::uint8_t> start);

// Whether the codec needs the first bytes of each frame to tell.
bool needsProbe(const FourCC& compression);

}  // namespace quellor::repair

#endif
