// The map of one clip: its file drawn to scale as a strip of parts (the header, each
// RIFF's data, the indexes, gaps, damaged bytes, bytes past the end of the data), and
// where the header's claims end against where the data ends. Built from the structure
// reader's model, drawn on any canvas.
#ifndef QUELLOR_UI_CLIP_MAP_H
#define QUELLOR_UI_CLIP_MAP_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <vcl.h>

#include "engine/avi/avi_model.h"

namespace quellor::ui {

enum class MapPart : std::uint8_t { Gap, Header, Data, Index, PastData, Damaged, DamagedFrame };

struct MapPartRow {
    MapPart part;
    const char* legend;  // as the legend names it
    vcl::TColor color;   // the strip's colour for it
};
// Every part, in the order the legend shows them.
const std::vector<MapPartRow>& mapPartRows();
const MapPartRow& describe(MapPart part);

struct MapSpan {
    std::uint64_t begin = 0, end = 0;  // bytes [begin, end)
    MapPart part = MapPart::Gap;
    int riff = -1;  // for data: which RIFF (0 the first), so segments alternate in shade
    friend bool operator==(const MapSpan&, const MapSpan&) = default;
};

struct ClipMap {
    std::uint64_t fileSize = 0;
    // Sorted, disjoint, together covering [0, fileSize).
    std::vector<MapSpan> spans;
    // Where the last RIFF's size says it ends (may lie past the end of the file); none
    // when no RIFF header was found.
    bool hasClaimedEnd = false;
    std::uint64_t claimedEnd = 0;
    // Where the last chunk of the data ends.
    std::uint64_t dataEnd = 0;
};

// The chunks of damaged frames, [begin, end) each, as the frames' check found them.
using FrameChunks = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The map of a file the structure reader has read. Where parts overlap, the later in
// this order wins: gaps, bytes past the data, data, indexes, the header, damaged bytes,
// and, where its frames were read, each damaged frame's chunk.
ClipMap buildClipMap(const avi::AviFile& file, const FrameChunks& damagedFrames = {});

// Draws the strip, the two ends and the legend into a width x height area at (0, 0);
// an empty map draws only `empty` as text.
void paintClipMap(vcl::TCanvas& canvas, int width, int height, const ClipMap& map, const std::string& empty);

}  // namespace quellor::ui

#endif
