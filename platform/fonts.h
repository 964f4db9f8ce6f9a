// Code page 437 fonts embedded in the programs, so that text pixels are the same
// on every machine. Origin and licence of the glyphs: platform/FONTS.md.
#pragma once

#include <cstdint>

namespace plat {

// Row bytes from the top row down, bit 7 the leftmost pixel.
extern const uint8_t kFont8x8[256][8];    // graphics text
extern const uint8_t kFont8x16[256][16];  // console view and echo on graphics

// Unicode code point of each code page 437 character (0x01-0x1F are the
// symbols ☺☻♥..., 0x7F is ⌂); code 0 maps to U+0020.
extern const char32_t kCp437ToUnicode[256];
// The code page 437 code of a Unicode code point, or -1 when it has none.
int cp437_from_unicode(char32_t u);

}  // namespace plat
