// A header built from the data alone, for a recording that has no donor: the video's
// coding and picture size from its frames (JPEG, MPEG-4 video, H.264), the audio's
// format from its self-describing frames (MPEG audio, AC-3, ADTS AAC) or from what the
// user says of PCM, and the frame rate from what the user says or from audio whose
// byte rate is known against its bytes per video frame. Where the data does not say
// enough and no option does, nothing is built, with the reasons.
#ifndef QUELLOR_ENGINE_DONOR_HEADER_FROM_DATA_H
#define QUELLOR_ENGINE_DONOR_HEADER_FROM_DATA_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/avi/byte_source.h"
#include "engine/donor/fit_check.h"

namespace quellor::donor {

// PCM as `--audio RATE:CHANNELS:BITS` gives it.
struct PcmFormat {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0, bits = 0;
};

// "44100:2:16"; none when the text is not three positive numbers with whole bytes a sample.
std::optional<PcmFormat> parsePcmFormat(const std::string& text);
// "25", "29.97", "30000/1001"; none when it is not a rate between 1 and 1000 frames a second.
std::optional<double> parseFrameRate(const std::string& text);

struct DataHeaderOptions {
    std::optional<double> fps;      // --fps
    std::optional<PcmFormat> pcm;   // --audio, for every stream of PCM
};

struct DataHeader {
    bool built = false;
    // What goes at offset 0: the RIFF header and LIST hdrl, then JUNK up to the data's
    // LIST movi where the data kept it. Where the list header is gone, the bytes stop
    // short of the data and the repair puts the list header back before it.
    // At most 1 MiB: past it, `later` holds the chunk headers that go on to the data.
    std::vector<std::uint8_t> bytes;
    struct Write {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // JUNK headers (and the LIST movi header) past the first MiB, in offset order; the
    // bytes between them stay as they are.
    std::vector<Write> later;
    std::vector<std::string> facts;    // what was found, a sentence a stream
    std::vector<std::string> reasons;  // why nothing was built, a sentence each
};

// target: the data as examineTarget found it; source: the same bytes, for the first
// bytes of a few frames.
DataHeader headerFromData(avi::ByteSource& source, const TargetProfile& target, const DataHeaderOptions& options);

}  // namespace quellor::donor

#endif
