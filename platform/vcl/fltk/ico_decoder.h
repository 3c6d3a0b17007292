// The window icon on X11 comes from the program's .ico resource: the first image,
// decoded here, since FLTK 1.3 reads no .ico files.
#ifndef QUELLOR_VCL_FLTK_ICO_DECODER_H
#define QUELLOR_VCL_FLTK_ICO_DECODER_H

#include <cstdint>
#include <vector>

namespace vcl::fltk {

// One image of an .ico file decoded to 8-bit RGBA rows, top row first.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The first image of an .ico file whose pictures are stored as bitmaps (1, 4, 8, 24 or
// 32 bits per pixel). False for anything else.
bool DecodeIco(const std::vector<std::uint8_t>& file, IconImage& image);

}  // namespace vcl::fltk

#endif
