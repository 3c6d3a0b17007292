#include "engine/donor/data_guess.h"

#include <cmath>
#include <cstdio>

#include "engine/avi/avi_reader.h"

namespace quellor::donor {

namespace {

// The rates cameras and writers use, the most common first: where two pairs meet the
// data alike (44100 Hz mono at 25 frames a second, stereo at 50), the earlier rate wins.
constexpr double kCommonRates[] = {25, 30, 30000.0 / 1001, 24, 24000.0 / 1001, 50, 60, 60000.0 / 1001, 15, 12.5, 10, 20};

// PCM as cameras record it, the most common first.
constexpr PcmFormat kCommonPcm[] = {
    {48000, 2, 16}, {44100, 2, 16}, {48000, 1, 16}, {44100, 1, 16}, {32000, 2, 16}, {32000, 1, 16},
    {22050, 2, 16}, {22050, 1, 16}, {16000, 2, 16}, {16000, 1, 16}, {11025, 1, 16}, {8000, 2, 16},
    {8000, 1, 16},  {22050, 1, 8},  {11025, 1, 8},  {8000, 1, 8},
};

// The rate of the built header's first video stream.
std::optional<double> builtRate(const DataHeader& header) {
    avi::MemorySource bytes(header.bytes);
    const avi::AviFile file = avi::readAviHeader(bytes, "");
    for (const avi::StreamInfo& stream : file.streams) {
        if (!stream.hasVideoFormat || stream.header.scale.value == 0) continue;
        return double(stream.header.rate.value) / double(stream.header.scale.value);
    }
    return std::nullopt;
}

// Where the rate stands among the common ones: none when it is none of them.
std::optional<std::size_t> commonRank(double fps) {
    for (std::size_t i = 0; i < std::size(kCommonRates); ++i) {
        if (std::fabs(fps / kCommonRates[i] - 1.0) < 0.001) return i;
    }
    return std::nullopt;
}

bool mentions(const std::vector<std::string>& reasons, const char* word) {
    for (const std::string& reason : reasons) {
        if (reason.find(word) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::string frameRateText(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", fps);
    std::string shown = text;
    // 29.97002997: what a person reads and types.
    if (std::fabs(fps - std::round(fps * 100) / 100) < 0.0005 && shown.size() > 5) {
        std::snprintf(text, sizeof text, "%.2f", fps);
        shown = text;
    }
    return shown;
}

std::string pcmFormatText(const PcmFormat& pcm) {
    return std::to_string(pcm.sampleRate) + ":" + std::to_string(pcm.channels) + ":" + std::to_string(pcm.bits);
}

DataGuess guessFromData(avi::ByteSource& source, const TargetProfile& target) {
    DataGuess guess;
    const DataHeader plain = headerFromData(source, target, {});
    guess.facts = plain.facts;
    guess.reasons = plain.reasons;
    if (plain.built) {
        guess.fps = builtRate(plain);
        guess.fpsFromData = guess.fps.has_value();
        return guess;
    }
    if (!target.recognised) return guess;
    for (const StreamEvidence& stream : target.streams) {
        guess.needsPcm |= stream.kind == StreamEvidence::Kind::Audio && stream.audio == AudioCoding::Unknown;
    }
    guess.needsFps = !guess.needsPcm && mentions(plain.reasons, "frame rate");
    if (!guess.needsPcm) return guess;

    // Each common format gives the frame rate its bytes a second make of the audio bytes a
    // video frame; the pair whose rate is the most common wins.
    std::optional<std::size_t> bestRank;
    for (const PcmFormat& pcm : kCommonPcm) {
        DataHeaderOptions options;
        options.pcm = pcm;
        const DataHeader built = headerFromData(source, target, options);
        if (!built.built) continue;
        const std::optional<double> fps = builtRate(built);
        const std::optional<std::size_t> rank = fps ? commonRank(*fps) : std::nullopt;
        if (!rank || (bestRank && *rank >= *bestRank)) continue;
        bestRank = rank;
        guess.fps = kCommonRates[*rank];
        guess.pcm = pcm;
        guess.facts = built.facts;
        guess.reasons.clear();
    }
    // The audio then gives the rate: it needs asking for only where no format fitted.
    guess.needsFps = !guess.pcm && mentions(plain.reasons, "frame rate");
    return guess;
}

}  // namespace quellor::donor
