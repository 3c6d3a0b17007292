// What the frame check finds wrong inside a frame: one row each, and everything else
// about a code is read from its row (its text goes into users' scripts: never rename one).
#ifndef QUELLOR_ENGINE_FRAMES_FRAME_CODES_H
#define QUELLOR_ENGINE_FRAMES_FRAME_CODES_H

#include <cstddef>
#include <iterator>

namespace quellor::frames {

// ROW(enumerator, text code, sentence).
#define QUELLOR_FRAME_DAMAGE_ROWS(ROW)                                                                                \
    ROW(NoStartOfImage, "no_start_of_image", "a JPEG frame that does not begin with a start-of-image marker")          \
    ROW(NoEndOfImage, "no_end_of_image", "a JPEG frame whose last marker is not an end of image")                     \
    ROW(BadMarker, "bad_marker",                                                                                       \
        "a marker inside a JPEG frame's coded data that no image holds there, or a segment that runs past the frame")  \
    ROW(UniformRun, "uniform_run", "a sector-sized run of one byte value inside a frame's coded data")                \
    ROW(NoStartCode, "no_start_code", "an MPEG-4 or H.264 frame that does not begin with a start code")                \
    ROW(DifBlockHeader, "dif_block_header", "DV DIF blocks whose headers are not those a DV frame has in that place")  \
    ROW(FilledSector, "filled_sector", "whole sectors of PCM audio that hold one byte value, amid sound")

enum class FrameDamage {
#define QUELLOR_FRAME_DAMAGE_ENUMERATOR(name, text, sentence) name,
    QUELLOR_FRAME_DAMAGE_ROWS(QUELLOR_FRAME_DAMAGE_ENUMERATOR)
#undef QUELLOR_FRAME_DAMAGE_ENUMERATOR
};

struct FrameDamageKind {
    FrameDamage code;
    const char* text;      // stable, for scripts
    const char* sentence;  // what the code stands for, for the manual and docs/codes.md
};

inline constexpr FrameDamageKind kFrameDamageKinds[] = {
#define QUELLOR_FRAME_DAMAGE_KIND(name, text, sentence) {FrameDamage::name, text, sentence},
    QUELLOR_FRAME_DAMAGE_ROWS(QUELLOR_FRAME_DAMAGE_KIND)
#undef QUELLOR_FRAME_DAMAGE_KIND
};
inline constexpr std::size_t kFrameDamageCount = std::size(kFrameDamageKinds);

constexpr const FrameDamageKind& kindOf(FrameDamage code) { return kFrameDamageKinds[static_cast<std::size_t>(code)]; }
constexpr const char* codeText(FrameDamage code) { return kindOf(code).text; }

}  // namespace quellor::frames

#endif
