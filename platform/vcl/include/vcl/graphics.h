// Colours and fonts.
#ifndef QUELLOR_VCL_GRAPHICS_H
#define QUELLOR_VCL_GRAPHICS_H

#include <cstdint>

#include <vcl/system.h>

namespace vcl {

// 0x00BBGGRR, or a system colour: the high byte 0xFF and the system colour index below.
using TColor = std::int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clBtnText = static_cast<TColor>(0xFF000012u);
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// The colour as 0x00BBGGRR, system colours resolved by the backend.
std::uint32_t ColorToRGB(TColor color);

// The character set a font asks for, by its Windows number. Scoped names: <wingdi.h>
// defines ANSI_CHARSET and the rest as macros, which would rewrite any constant of
// that name. Form descriptions still spell them HEBREW_CHARSET and so on.
enum class TFontCharset : std::uint8_t {
    Ansi = 0,
    Default = 1,
    Symbol = 2,
    Greek = 161,
    Turkish = 162,
    Hebrew = 177,
    Arabic = 178,
    Russian = 204,
    EastEurope = 238,
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;

// Height is in pixels: negative for the character height, positive for the cell.
struct TFont {
    TFontCharset Charset = TFontCharset::Default;
    TColor Color = clWindowText;
    int Height = -11;
    String Name = "MS Sans Serif";
    TFontStyles Style;
    friend bool operator==(const TFont&, const TFont&) = default;
};

}  // namespace vcl

#endif
