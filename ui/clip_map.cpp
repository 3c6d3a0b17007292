#include "ui/clip_map.h"

#include <algorithm>
#include <map>

namespace quellor::ui {

namespace {

// 0x00BBGGRR.
constexpr vcl::TColor rgb(int r, int g, int b) { return (b << 16) | (g << 8) | r; }

// A second shade for every other RIFF's data, so the segments of an OpenDML file part.
constexpr vcl::TColor kDataOtherShade = rgb(0x5E, 0x9C, 0x3A);
constexpr vcl::TColor kMarkClaimed = rgb(0x20, 0x20, 0xA0);
constexpr vcl::TColor kMarkData = rgb(0x10, 0x10, 0x10);

// One coloured range waiting to be laid over those before it.
struct Layer {
    std::uint64_t begin, end;
    MapPart part;
    int riff;
};

// Lays each layer over the ones before it and returns the visible pieces in order.
std::vector<MapSpan> flatten(std::uint64_t size, const std::vector<Layer>& layers) {
    // Boundaries cut the file into pieces; each piece takes the last layer covering it.
    std::vector<std::uint64_t> cuts{0, size};
    for (const Layer& l : layers) {
        cuts.push_back(std::min(l.begin, size));
        cuts.push_back(std::min(l.end, size));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<MapSpan> pieces;
    pieces.reserve(cuts.size());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) pieces.push_back({cuts[i], cuts[i + 1], MapPart::Gap, -1});
    // Each layer paints the pieces it covers; found by binary search, so a file of
    // thousands of index chunks stays quick.
    for (const Layer& l : layers) {
        const std::uint64_t begin = std::min(l.begin, size), end = std::min(l.end, size);
        if (begin >= end) continue;
        auto it = std::lower_bound(pieces.begin(), pieces.end(), begin,
                                   [](const MapSpan& s, std::uint64_t at) { return s.begin < at; });
        for (; it != pieces.end() && it->begin < end; ++it) {
            it->part = l.part;
            it->riff = l.riff;
        }
    }
    // Neighbours of the same part and RIFF become one span.
    std::vector<MapSpan> merged;
    for (const MapSpan& p : pieces) {
        if (!merged.empty() && merged.back().part == p.part && merged.back().riff == p.riff && merged.back().end == p.begin) {
            merged.back().end = p.end;
        } else {
            merged.push_back(p);
        }
    }
    return merged;
}

std::string byteCount(std::uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

}  // namespace

const std::vector<MapPartRow>& mapPartRows() {
    static const std::vector<MapPartRow> rows{
        {MapPart::Header, "header", rgb(0x4F, 0x81, 0xBD)},
        {MapPart::Data, "data", rgb(0x8C, 0xC1, 0x5A)},
        {MapPart::Index, "index", rgb(0xF3, 0x9A, 0x3C)},
        {MapPart::Gap, "gap", rgb(0xD4, 0xD4, 0xD4)},
        {MapPart::Damaged, "damaged", rgb(0xD0, 0x30, 0x30)},
        {MapPart::PastData, "past the data", rgb(0x90, 0x70, 0xB8)},
        {MapPart::DamagedFrame, "damaged frame", rgb(0xE0, 0x20, 0xC0)},
    };
    return rows;
}

const MapPartRow& describe(MapPart part) {
    for (const MapPartRow& row : mapPartRows()) {
        if (row.part == part) return row;
    }
    return mapPartRows().front();
}

ClipMap buildClipMap(const avi::AviFile& file, const FrameChunks& damagedFrames) {
    ClipMap map;
    map.fileSize = file.fileSize;
    if (file.openFailed || file.fileSize == 0) return map;

    // Where the data ends: the last chunk the reader found, or a chunk cut short.
    std::uint64_t dataEnd = 0;
    std::vector<Layer> layers;
    for (const avi::MoviList& movi : file.movis) {
        const std::uint64_t from = movi.headerFound ? movi.offset + 8 : movi.offset;
        if (movi.offset == avi::kNoOffset) continue;
        const std::uint64_t begin = movi.headerFound ? movi.offset : from;
        layers.push_back({begin, from + movi.realSize, MapPart::Data, static_cast<int>(movi.riff)});
        dataEnd = std::max(dataEnd, from + movi.realSize);
    }
    if (file.truncation.present()) dataEnd = std::max(dataEnd, file.fileSize);
    // The index chunks: idx1 and each stream's ix## chunks.
    std::vector<Layer> indexes;
    if (file.idx1.present()) {
        indexes.push_back({file.idx1.offset, file.idx1.offset + 8 + file.idx1.size, MapPart::Index, -1});
        dataEnd = std::max(dataEnd, file.idx1.offset + 8 + file.idx1.size);
    }
    for (const avi::StreamData& data : file.data) {
        for (const avi::StandardIndex& ix : data.standardIndexes) {
            indexes.push_back({ix.offset, ix.offset + 8 + ix.size, MapPart::Index, -1});
        }
    }
    // The header: from the start up to the first data (RIFF, hdrl, and what stands
    // between hdrl and movi), or to the end of hdrl where no data was found.
    std::uint64_t headerEnd = 0;
    if (!file.movis.empty() && file.movis.front().offset != avi::kNoOffset) headerEnd = file.movis.front().offset;
    else if (file.nextAfterHeader != avi::kNoOffset) headerEnd = file.nextAfterHeader;
    else if (file.hdrlOffset != avi::kNoOffset && file.hdrlSize.present())
        headerEnd = file.hdrlOffset + 8 + file.hdrlSize.value;
    if (!file.riffAtStart && file.hdrlOffset == avi::kNoOffset) headerEnd = 0;  // no header at all: gap or damage

    map.dataEnd = std::min(dataEnd, file.fileSize);
    if (map.dataEnd < file.fileSize) layers.insert(layers.begin(), {map.dataEnd, file.fileSize, MapPart::PastData, -1});
    layers.insert(layers.end(), indexes.begin(), indexes.end());
    if (headerEnd > 0) layers.push_back({0, headerEnd, MapPart::Header, -1});
    for (const avi::DamagedRange& damage : file.damaged) {
        layers.push_back({damage.offset, damage.offset + damage.length, MapPart::Damaged, -1});
    }
    if (file.truncation.present()) layers.push_back({file.truncation.offset, file.fileSize, MapPart::Damaged, -1});
    for (const auto& [begin, chunkEnd] : damagedFrames) {
        const std::uint64_t end = std::min(file.fileSize, chunkEnd);
        if (begin < end) layers.push_back({begin, end, MapPart::DamagedFrame, -1});
    }
    map.spans = flatten(file.fileSize, layers);

    if (!file.riffs.empty() && file.riffs.back().claimedSize.present()) {
        map.hasClaimedEnd = true;
        map.claimedEnd = file.riffs.back().offset + 8 + file.riffs.back().claimedSize.value;
    }
    return map;
}

void paintClipMap(vcl::TCanvas& canvas, int width, int height, const ClipMap& map, const std::string& empty) {
    const int pad = canvas.Scaled(4);
    const int textHeight = canvas.TextHeight("Xg");
    if (map.fileSize == 0 || map.spans.empty()) {
        canvas.TextOut(pad, pad, empty, vcl::clGray);
        return;
    }
    // Layout: a line of marks above, the strip, the legend below.
    const int stripTop = pad + textHeight;
    const int stripHeight = std::max(canvas.Scaled(8), height - 2 * textHeight - 3 * pad);
    const int stripLeft = pad, stripWidth = std::max(1, width - 2 * pad);
    const auto xOf = [&](std::uint64_t offset) {
        const std::uint64_t clamped = std::min(offset, map.fileSize);
        return stripLeft + static_cast<int>(static_cast<double>(clamped) * stripWidth / static_cast<double>(map.fileSize));
    };
    for (const MapSpan& span : map.spans) {
        vcl::TColor color = describe(span.part).color;
        if (span.part == MapPart::Data && span.riff % 2 == 1) color = kDataOtherShade;
        int left = xOf(span.begin), right = xOf(span.end);
        // What matters most stays visible however small: an index, damage, a gap.
        if (right <= left) right = left + 1;
        canvas.FillRect({left, stripTop, right, stripTop + stripHeight}, color);
    }
    canvas.FrameRect({stripLeft - 1, stripTop - 1, stripLeft + stripWidth + 1, stripTop + stripHeight + 1}, vcl::clGray);

    // The two ends: where the data ends (below the strip's top) and where the header's
    // claims end, which may lie past the end of the file.
    const int dataX = std::min(xOf(map.dataEnd), stripLeft + stripWidth - 1);
    canvas.Line(dataX, stripTop - canvas.Scaled(3), dataX, stripTop + stripHeight + canvas.Scaled(2), kMarkData);
    std::string marks = "data ends at " + byteCount(map.dataEnd);
    if (map.hasClaimedEnd) {
        const bool past = map.claimedEnd > map.fileSize;
        const int claimX = past ? stripLeft + stripWidth - 1 : xOf(map.claimedEnd);
        for (int y = stripTop - canvas.Scaled(3); y < stripTop + stripHeight + canvas.Scaled(2); y += 3) {
            canvas.Line(claimX, y, claimX, y + 1, kMarkClaimed);
        }
        marks += map.claimedEnd == map.dataEnd ? "; the header's claims end there too"
                 : past ? "; the header claims " + byteCount(map.claimedEnd) + ", past the end of the file (" +
                              byteCount(map.fileSize) + ")"
                        : "; the header's claims end at " + byteCount(map.claimedEnd);
    } else {
        marks += "; no RIFF header makes a claim";
    }
    canvas.TextOut(stripLeft, 0, marks, vcl::clWindowText);

    // The legend: a swatch and a name for each part.
    int x = stripLeft;
    const int legendTop = stripTop + stripHeight + pad;
    const int swatch = std::max(6, textHeight - canvas.Scaled(4));
    for (const MapPartRow& row : mapPartRows()) {
        canvas.FillRect({x, legendTop + (textHeight - swatch) / 2, x + swatch, legendTop + (textHeight - swatch) / 2 + swatch},
                        row.color);
        x += swatch + canvas.Scaled(4);
        canvas.TextOut(x, legendTop, row.legend, vcl::clWindowText);
        x += canvas.TextWidth(row.legend) + canvas.Scaled(12);
    }
}

}  // namespace quellor::ui
