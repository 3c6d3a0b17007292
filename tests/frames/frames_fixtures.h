// Real writers' clips for the frames' tests, and the damage a failing card leaves in
// them: whole 4 KiB sectors, aligned to the file's start, zeroed or overwritten with
// garbage inside chosen frames.
#ifndef QUELLOR_TESTS_FRAMES_FRAMES_FIXTURES_H
#define QUELLOR_TESTS_FRAMES_FRAMES_FIXTURES_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace quellor::test {

struct SectorDamage {
    std::size_t stream;
    std::uint64_t frame;  // the first frame from here that holds a whole sector
    bool garbage;         // random bytes; else zeros
    // repair --cut-damaged keeps this video frame as it is: a cut there would show a
    // reordered stream's held-back pictures late.
    bool keptByCut = false;
};

struct FramesCase {
    const char* label;
    // "OUT" stands for the clip, "IN" for a source clip made first ("NOISY_IN": one whose
    // frames, noisy, code large)
    std::vector<std::string> make;
    std::vector<SectorDamage> damages;
    std::size_t checkedStreams;     // streams of a coding the check knows
    bool reordered = false;         // B-frames: ffmpeg shows frame n at n plus its decoder's delay
};

const std::vector<FramesCase>& framesCases();

// Writes the case's clip at path (and its source clip beside it where it takes one).
void makeClip(const FramesCase& c, const TempDir& dir, const std::string& path);

// Damages the clip at path as the case says; returns the frames hit (stream, frame), and
// adds those of damages marked keptByCut to `kept` where given.
std::set<std::pair<std::size_t, std::uint64_t>> damage(const FramesCase& c, const std::string& path,
                                                       std::set<std::pair<std::size_t, std::uint64_t>>* kept = nullptr);

}  // namespace quellor::test

#endif
