// What the first bytes of a frame show about its coding, read without decoding it:
// enough to tell whether a header's compression and picture size fit the frames.
#ifndef QUELLOR_ENGINE_DONOR_FRAME_PROBE_H
#define QUELLOR_ENGINE_DONOR_FRAME_PROBE_H

#include <cstdint>
#include <span>

#include "engine/avi/byte_source.h"

namespace quellor::donor {

enum class VideoCoding { Unknown, Jpeg, Mpeg4Visual, H264, Dv };

struct VideoFrameFacts {
    VideoCoding coding = VideoCoding::Unknown;
    std::int32_t width = 0, height = 0;  // 0: this frame does not say
};

// The video frame whose payload (after the chunk header) is size bytes at offset:
// a JPEG start of image and its frame header; MPEG-4 video start codes and its video
// object layer; H.264 start codes and its sequence parameter set; a DV frame's header
// block (its lines per frame). Reads a few small blocks at most.
VideoFrameFacts probeVideoFrame(avi::ByteSource& source, std::uint64_t offset, std::uint32_t size);

enum class AudioCoding { Unknown, MpegAudio, Aac, Ac3 };

// The first bytes of an audio chunk: the frame header a compressed coding starts with.
// PCM shows nothing and gives Unknown.
AudioCoding probeAudioFrame(std::span<const std::uint8_t> bytes);

// The bytes of the start of a video frame that probeVideoFrame reads first; what it
// reads after them lies inside them in most frames.
inline constexpr std::uint32_t kVideoProbeBytes = 1024;

// The bytes of the start of an audio chunk that probeAudioFrame looks at.
inline constexpr std::uint32_t kAudioProbeBytes = 8;

// What a self-describing audio frame header says of its stream (0: it does not say).
struct AudioFrameFacts {
    AudioCoding coding = AudioCoding::Unknown;
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint32_t bitRate = 0;          // bits a second; 0 for AAC, whose rate varies
    std::uint32_t samplesPerFrame = 0;
    std::uint8_t layer = 0;             // MPEG audio: 1, 2 or 3
    std::uint8_t aacObjectType = 0;     // AAC: the profile + 1, for the decoder's configuration
    std::uint8_t aacRateIndex = 0, aacChannelConfig = 0;
};

// The frame header at the start of bytes (at least kAudioProbeBytes of them): MPEG
// audio, AC-3 or ADTS AAC, with its rates and channels.
AudioFrameFacts describeAudioFrame(std::span<const std::uint8_t> bytes);

}  // namespace quellor::donor

#endif
