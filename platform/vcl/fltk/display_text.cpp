#include "platform/vcl/fltk/display_text.h"

#include <array>

#include "platform/text/visible_line.h"

namespace vcl::fltk {
namespace {

// Windows-1252 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Length of the well-formed UTF-8 sequence starting at bytes[i] (no overlongs, no
// surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8Sequence(const std::string& bytes, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; min = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; cp = lead & 0x0F; min = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; cp = lead & 0x07; min = 0x10000; }
    else return 0;
    if (i + length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = at(i + k);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string DisplayUtf8(const std::string& bytes) {
    const std::string visible = quellor::text::VisibleLine(bytes);
    std::string out;
    out.reserve(visible.size());
    for (std::size_t i = 0; i < visible.size();) {
        const auto byte = static_cast<unsigned char>(visible[i]);
        if (byte < 0x80) {
            out += visible[i];
            ++i;
        } else if (const std::size_t length = utf8Sequence(visible, i); length > 0) {
            out.append(visible, i, length);
            i += length;
        } else {
            const char32_t mapped = byte < 0xA0 ? kCp1252High[byte - 0x80] : char32_t{byte};
            if (mapped != 0) {
                appendUtf8(out, mapped);
            } else {
                static const char kHex[] = "0123456789ABCDEF";
                out += '<';
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
                out += '>';
            }
            ++i;
        }
    }
    return out;
}

}  // namespace vcl::fltk
