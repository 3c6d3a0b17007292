// Helpers shared by the toolkit-neutral part of the class library and its backends.
#ifndef QUELLOR_VCL_INTERNAL_H
#define QUELLOR_VCL_INTERNAL_H

#include <vcl.h>

#include <cstdint>
#include <vector>

#include "backend.h"

namespace vcl {

// value * multiplier / divisor, rounded half away from zero, as MulDiv does.
int MulDiv(int value, int multiplier, int divisor);

// The font as a backend draws it, scaled from the designed resolution to the screen's.
backend::FontSpec ToFontSpec(const TFont& font, std::pair<int, int> scale);

// One image of an .ico file decoded to 8-bit RGBA rows, top row first.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
// The first image of an .ico file whose pictures are stored as bitmaps (1, 4, 8, 24 or
// 32 bits per pixel). False for anything else.
bool DecodeIco(const std::vector<std::uint8_t>& file, IconImage& image);

}  // namespace vcl

#endif
