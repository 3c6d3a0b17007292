// What a run of damaged bytes among the data held, where no index lists it: the lost
// chunks of each stream, from the chunks around the gap, so that every chunk after it
// can keep its time when the run is rewritten in place.
#ifndef QUELLOR_ENGINE_REPAIR_GAP_TIMING_H
#define QUELLOR_ENGINE_REPAIR_GAP_TIMING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/avi/avi_model.h"

namespace quellor::repair {

// A lost chunk to write back: where, its data's size, its stream.
struct Slot {
    std::uint64_t offset;
    std::uint32_t size;
    std::size_t stream;
};

// The chunks the range held, laid from its start in time order, the video's frames with
// size 0; empty where the chunks around it give no estimate. The first video stream's
// frames and each audio stream's time are what is kept: a writer interleaves by time, so
// each audio stream leads the video by as much after the gap as before it once the lost
// chunks are counted, and an audio stream whose chunks each hold a fixed time can only
// have lost a whole number of them. Where the codec tells key frames and the writer
// starts one every so many frames, the lost frames carry that rhythm on, and the key
// frames among them are the large ones. Of the counts that agree so, the one whose bytes
// best fill the range is taken.
// Whether the video frame at a place of the first video stream's list is a key frame,
// where its codec tells; none where it does not (every frame stands alone).
using KeyFrameTest = std::function<bool(std::size_t frame)>;

std::vector<Slot> lostFromInterleave(const avi::AviFile& file, const avi::DamagedRange& range,
                                     const KeyFrameTest& isKey = {});

// Whether a stream's chunks are PCM samples, timed by their bytes.
bool isPcm(const avi::StreamInfo& stream);

}  // namespace quellor::repair

#endif
