// What the first bytes of a frame show about its coding, read without decoding it:
// enough to tell whether a header's compression and picture size fit the frames.
#ifndef QUELLOR_ENGINE_DONOR_FRAME_PROBE_H
#define QUELLOR_ENGINE_DONOR_FRAME_PROBE_H

#include <cstdint>
#include <span>

#include "engine/avi/byte_source.h"

namespace quellor::donor {

enum class VideoCoding { Unknown, Jpeg, Mpeg4Visual, H264 };

struct VideoFrameFacts {
    VideoCoding coding = VideoCoding::Unknown;
    std::int32_t width = 0, height = 0;  // 0: this frame does not say
};

// The video frame whose payload (after the chunk header) is size bytes at offset:
// a JPEG start of image and its frame header; MPEG-4 video start codes and its video
// object layer; H.264 start codes and its sequence parameter set. Reads a few small
// blocks at most.
VideoFrameFacts probeVideoFrame(avi::ByteSource& source, std::uint64_t offset, std::uint32_t size);

enum class AudioCoding { Unknown, MpegAudio, Aac, Ac3 };

// The first bytes of an audio chunk: the frame header a compressed coding starts with.
// PCM shows nothing and gives Unknown.
AudioCoding probeAudioFrame(std::span<const std::uint8_t> bytes);

// The bytes of the start of an audio chunk that probeAudioFrame looks at.
inline constexpr std::uint32_t kAudioProbeBytes = 8;

}  // namespace quellor::donor

#endif
