// The cut of repair --cut-damaged: each damaged video frame becomes a dropped frame, as
// writers mark one (a chunk of size 0, its index entries of size 0 and no key frame),
// its bytes covered by a JUNK chunk so that nothing after it moves; a frame that needs
// earlier ones goes with the damaged frame it needs, up to the next key frame. Every
// reader then shows the frame before in its place, at the times the writer gave them.
#ifndef QUELLOR_ENGINE_FRAMES_CUT_DAMAGED_H
#define QUELLOR_ENGINE_FRAMES_CUT_DAMAGED_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/avi/avi_reader.h"
#include "engine/avi/byte_source.h"
#include "engine/frames/frame_scan.h"
#include "engine/undo/change_plan.h"

namespace quellor::frames {

// Why a damaged frame of a reordered stream stays where a cut would show others late.
inline constexpr const char* kReorderedReason =
    "its stream is reordered (B-frames): with frames left out inside it, a player that times each picture by the "
    "frame that lets it out (ffmpeg) would show the pictures held back there late, so it is kept";

struct CutPlan {
    // Each write with its field, old and new value, and the bytes it expects.
    std::vector<PlannedWrite> writes;
    // What was lost and what was kept, one line each (without indent).
    std::vector<std::string> lines;
    std::uint64_t framesCut = 0;
    // Damaged video frames left as they are (their stream is reordered), by (stream, frame).
    std::set<std::pair<std::size_t, std::uint64_t>> keptVideo;
    bool refused = false;  // the cut would leave the structure other than it found it
};

// The cut of the damaged frames `frames` found in `file`, read through `source` (the
// file as the writes planned before leave it, whose bytes the writes expect).
CutPlan planCut(avi::ByteSource& source, const avi::AviFile& file, const FrameReport& frames);

// Marks each damaged frame of `frames` with what the cut does to it (DamagedFrame's
// keptByCut, cutThrough, cutAfterKey), reading the first bytes of frames where no index
// says which are key frames.
void markCuts(avi::ByteSource& source, const avi::AviFile& file, FrameReport& frames);

// What repair --cut-damaged plans over the repair: the file as the repair leaves it
// (`repaired`) read again, its frames checked, the cut's writes added to `changes` and
// its lines to `lines` (what was cut, what was kept).
void cutDamagedFrames(avi::ByteSource& repaired, const std::string& path, ChangePlan& changes,
                      std::vector<std::string>& lines, const avi::ReadOptions& options = {});

}  // namespace quellor::frames

#endif
