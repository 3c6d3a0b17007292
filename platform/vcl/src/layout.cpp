#include "platform/vcl/src/layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vcl {

int MulDiv(int value, int multiplier, int divisor) {
    if (divisor == 0) return value;
    const std::int64_t product = std::int64_t{value} * multiplier;
    const std::int64_t half = std::abs(std::int64_t{divisor}) / 2;
    const bool negative = (product < 0) != (divisor < 0);
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(std::int64_t{divisor});
    return static_cast<int>(negative ? -magnitude : magnitude);
}

backend::FontSpec ToFontSpec(const TFont& font, std::pair<int, int> scale) {
    backend::FontSpec request;
    request.name = font.Name;
    // A positive height is the cell (character plus internal leading); take the
    // character part as the usual 80 percent of it.
    const int character = font.Height < 0 ? -font.Height : MulDiv(font.Height, 4, 5);
    request.pixelHeight = std::max(1, MulDiv(character, scale.first, scale.second));
    request.rgb = ColorToRGB(font.Color);
    request.charset = static_cast<std::uint8_t>(font.Charset);
    request.bold = font.Style.Contains(fsBold);
    request.italic = font.Style.Contains(fsItalic);
    request.underline = font.Style.Contains(fsUnderline);
    request.strikeOut = font.Style.Contains(fsStrikeOut);
    return request;
}

TBounds AnchoredBounds(const TBounds& designed, TAnchors anchors, std::pair<int, int> designedParent,
                       std::pair<int, int> parent) {
    const auto axis = [](int start, int size, bool nearAnchor, bool farAnchor, int designedExtent, int extent,
                         int& outStart, int& outSize) {
        const int delta = extent - designedExtent;
        if (nearAnchor && farAnchor) {
            outStart = start;
            outSize = std::max(0, size + delta);
        } else if (farAnchor) {
            outStart = start + delta;
            outSize = size;
        } else if (nearAnchor) {
            outStart = start;
            outSize = size;
        } else {
            // Keeps the centre at the same fraction of the parent.
            const int centre = designedExtent > 0 ? MulDiv(start * 2 + size, extent, designedExtent) : start * 2 + size;
            outStart = (centre - size) / 2;
            outSize = size;
        }
    };
    TBounds out;
    axis(designed.Left, designed.Width, anchors.Contains(akLeft), anchors.Contains(akRight), designedParent.first,
         parent.first, out.Left, out.Width);
    axis(designed.Top, designed.Height, anchors.Contains(akTop), anchors.Contains(akBottom), designedParent.second,
         parent.second, out.Top, out.Height);
    return out;
}

}  // namespace vcl
