// What to offer a user who rebuilds a header from the data alone: the frame rate and
// PCM format the data itself gives, or, where PCM audio does not describe itself, the
// common camera format and frame rate whose bytes a second meet the audio bytes the
// data holds for each video frame. A guess for people to check, never written without
// them: headerFromData takes only what they then give.
#ifndef QUELLOR_ENGINE_DONOR_DATA_GUESS_H
#define QUELLOR_ENGINE_DONOR_DATA_GUESS_H

#include <optional>
#include <string>
#include <vector>

#include "engine/avi/byte_source.h"
#include "engine/donor/fit_check.h"
#include "engine/donor/header_from_data.h"

namespace quellor::donor {

struct DataGuess {
    // What a header built from the data needs beyond the data: none when it is built
    // with no options at all.
    bool needsFps = false, needsPcm = false;
    // The values to offer: the data's own where it gives them (fpsFromData), else the
    // best common pair that builds a header. Empty where nothing fits.
    std::optional<double> fps;
    bool fpsFromData = false;
    std::optional<PcmFormat> pcm;
    // As headerFromData gave them for the offered values (or with none, when none fit).
    std::vector<std::string> facts, reasons;
};

DataGuess guessFromData(avi::ByteSource& source, const TargetProfile& target);

// "25", "29.97"; "44100:2:16", as parseFrameRate and parsePcmFormat read them back.
std::string frameRateText(double fps);
std::string pcmFormatText(const PcmFormat& pcm);

}  // namespace quellor::donor

#endif
