// How a card's scan is shown: one line per clip and a summary for people, one
// versioned JSON document for scripts.
#ifndef QUELLOR_ENGINE_CARD_CARD_REPORT_H
#define QUELLOR_ENGINE_CARD_CARD_REPORT_H

#include <optional>
#include <string>
#include <vector>

#include "engine/card/card.h"

namespace quellor::card {

// The JSON document's version: raised whenever a field changes its meaning or goes.
inline constexpr int kTriageFormatVersion = 1;

// "VERDICT  HEADER  DATA  PATH: REASON[; DONOR]": the verdict and both durations in
// columns, then the clip and why, and for a clip needing a donor the one it would get.
std::string clipLine(const ClipResult& clip);

// "N clips: A healthy, B need repair, C need a donor (D with a donor that fits), E
// cannot be helped".
std::string summaryLine(const CardReport& report);

// The whole report as one JSON document, ending in a line break. With damagedFrames
// (one entry per clip, as triage --frames read them), each clip carries
// "damaged_frames": that count, or null where its frames could not be read.
std::string triageJson(const CardReport& report,
                       const std::vector<std::optional<std::uint64_t>>* damagedFrames = nullptr);

// A duration as the lines show it: "2.000 s", or "-" when unknown.
std::string durationText(const std::optional<std::uint64_t>& micros);

}  // namespace quellor::card

#endif
