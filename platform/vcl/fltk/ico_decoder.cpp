#include "platform/vcl/fltk/ico_decoder.h"

#include <cstddef>

#include "platform/bytes/little_endian.h"

namespace vcl::fltk {

bool DecodeIco(const std::vector<std::uint8_t>& file, IconImage& image) {
    const auto u16 = [&](std::size_t at) { return std::uint32_t{quellor::bytes::readLe16(file.data() + at)}; };
    const auto u32 = [&](std::size_t at) { return quellor::bytes::readLe32(file.data() + at); };
    if (file.size() < 6 + 16 || u16(0) != 0 || u16(2) != 1 || u16(4) == 0) return false;
    const std::size_t size = u32(6 + 8);
    const std::size_t offset = u32(6 + 12);
    if (offset > file.size() || size > file.size() - offset || size < 40) return false;
    const std::size_t header = u32(offset);
    if (header < 40 || header > size) return false;
    const int width = static_cast<int>(u32(offset + 4));
    const int height = static_cast<int>(u32(offset + 8)) / 2;  // colour bitmap and mask
    const unsigned bits = u16(offset + 14);
    if (u32(offset + 16) != 0 || width <= 0 || height <= 0 || width > 256 || height > 256) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    std::size_t colours = bits <= 8 ? u32(offset + 32) : 0;
    if (bits <= 8 && colours == 0) colours = std::size_t{1} << bits;
    const std::size_t palette = offset + header;
    const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t maskRowBytes = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t pixels = palette + colours * 4;
    const std::size_t mask = pixels + rowBytes * static_cast<std::size_t>(height);
    if (mask + maskRowBytes * static_cast<std::size_t>(height) > offset + size) return false;

    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = pixels + rowBytes * static_cast<std::size_t>(height - 1 - y);
        const std::size_t maskRow = mask + maskRowBytes * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t r = 0, g = 0, b = 0, a = 255;
            if (bits <= 8) {
                const std::size_t bitPos = static_cast<std::size_t>(x) * bits;
                const unsigned byte = file[row + bitPos / 8];
                const unsigned index = (byte >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
                if (index >= colours) return false;
                b = file[palette + index * 4];
                g = file[palette + index * 4 + 1];
                r = file[palette + index * 4 + 2];
            } else {
                const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
                b = file[at];
                g = file[at + 1];
                r = file[at + 2];
                if (bits == 32) a = file[at + 3];
            }
            if (bits != 32 && ((file[maskRow + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1) != 0) a = 0;
            const std::size_t out = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            image.rgba[out] = r;
            image.rgba[out + 1] = g;
            image.rgba[out + 2] = b;
            image.rgba[out + 3] = a;
        }
    }
    return true;
}

}  // namespace vcl::fltk
