// How the frames' check is shown: the lines inspect --frames adds to a file's report,
// and its part of the file's JSON object.
#ifndef QUELLOR_ENGINE_FRAMES_FRAME_REPORT_H
#define QUELLOR_ENGINE_FRAMES_FRAME_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/frames/frame_scan.h"
#include "engine/json/json_writer.h"

namespace quellor::frames {

// Places listed in the lines; the JSON lists every kept one.
inline constexpr std::size_t kMaxPlaceLines = 100;

// "1.600 s": when a frame plays, to the millisecond ("unknown time" without a rate).
std::string secondsText(std::int64_t microseconds);

// "stream 0 frame 40" (video), "stream 1 chunk 40" (audio).
std::string frameName(const avi::AviFile& file, const DamagedFrame& frame);

// The report of a file whose frames were read: the structure's lines, then what the
// frames hold (each stream checked, each damaged place, what to run). `named` is how the
// verdict's command to run names the file (avi::verdictMessage).
std::vector<std::string> reportLines(const avi::AviFile& file, const FrameReport& frames,
                                     const std::string& named = "FILE");

// The "frames" value of a file's object: null when the frames were not read.
void framesJson(json::JsonWriter& j, const avi::AviFile& file, const FrameReport& frames);

}  // namespace quellor::frames

#endif
