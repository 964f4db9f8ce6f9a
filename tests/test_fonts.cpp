#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <array>
#include <algorithm>
#include <vector>

#include "platform/fonts.h"

namespace {

// Either font, so one loop checks both.
struct FontView {
    const char* name;
    int rows;
    const uint8_t* glyph(int code) const { return rows == 8 ? plat::kFont8x8[code] : plat::kFont8x16[code]; }
    bool blank(int code) const {
        for (int y = 0; y < rows; ++y)
            if (glyph(code)[y]) return false;
        return true;
    }
};

const FontView kFonts[] = {
    {"8x8", 8},
    {"8x16", 16},
};

bool is_blank_code(int code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

TEST(Cp437, EveryCodeRoundTripsThroughUnicode) {
    // Code 0 shows as a blank cell: its code point is the space's, which
    // belongs to 0x20.
    EXPECT_EQ(plat::kCp437ToUnicode[0], U' ');
    EXPECT_EQ(plat::cp437_from_unicode(plat::kCp437ToUnicode[0]), 0x20);
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(plat::cp437_from_unicode(plat::kCp437ToUnicode[code]), code) << "code " << code;
    for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(plat::kCp437ToUnicode[code], char32_t(code));
}

TEST(Cp437, UnicodeTableAnchors) {
    // One or two per region of the code page, where a slipped row would show.
    const std::pair<int, char32_t> cases[] = {
        {0x01, U'☺'}, {0x0F, U'☼'}, {0x10, U'►'}, {0x1F, U'▼'}, {0x7F, U'⌂'},
        {0x80, U'Ç'}, {0x9E, U'₧'}, {0x9F, U'ƒ'}, {0xA9, U'⌐'}, {0xB0, U'░'},
        {0xB5, U'╡'}, {0xC9, U'╔'}, {0xD8, U'╪'}, {0xDB, U'█'}, {0xDF, U'▀'},
        {0xE0, U'α'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xEE, U'ε'}, {0xF0, U'≡'},
        {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (auto [code, u] : cases) EXPECT_EQ(plat::kCp437ToUnicode[code], u) << "code " << code;
}

TEST(Cp437, ReverseLookupFoldsNothing) {
    const std::pair<char32_t, int> cases[] = {
        {U' ', 0x20},       {U'\u00A0', 0xFF}, {U'ß', 0xE1}, {U'µ', 0xE6}, {U'Ω', 0xEA},
        {0x0000, -1},       // no code: 0x00 is shown as a blank, mapped to U+0020
        {0x0001, -1},       // control codes are not the symbols at 0x01-0x1F
        {0x007F, -1},       // 0x7F is ⌂
        {U'β', -1},         // looks like ß but is not it
        {U'μ', -1},         // Greek mu, not the micro sign at 0xE6
        {U'\u2126', -1},    // ohm sign, not Greek Omega
        {U'▶', -1},         // not ►
        {U'\uFFFD', -1},
        {0x110000, -1},
        {0xFFFFFFFF, -1},
    };
    for (auto [u, code] : cases) EXPECT_EQ(plat::cp437_from_unicode(u), code) << "U+" << std::hex << uint32_t(u);
}

TEST(Fonts, OnlyTheBlankCodesAreBlank) {
    for (const FontView& f : kFonts)
        for (int code = 0; code < 256; ++code)
            EXPECT_EQ(f.blank(code), is_blank_code(code)) << f.name << " code " << code;
}

TEST(Fonts, NoTwoCodesShareAGlyph) {
    // A console font may show ▲ as ↑ or ║ as │; code page 437 text must not.
    for (const FontView& f : kFonts) {
        // Fixed-size keys: GCC 12 misreads vector comparisons here as huge memcmp reads.
        std::map<std::array<uint8_t, 16>, int> seen;
        for (int code = 0; code < 256; ++code) {
            if (is_blank_code(code)) continue;
            std::array<uint8_t, 16> key{};
            std::copy(f.glyph(code), f.glyph(code) + f.rows, key.begin());
            auto [it, fresh] = seen.emplace(key, code);
            EXPECT_TRUE(fresh) << f.name << ": codes " << it->second << " and " << code << " look the same";
        }
    }
}

TEST(Fonts, KnownGlyphsKeepRowOrderAndBitOrder) {
    // 'A' and 'L' are not mirror-symmetric in either font, so a flipped bit
    // or row order shows.
    const uint8_t a8[8] = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
    const uint8_t a16[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                             0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(plat::kFont8x8['A'][y], a8[y]) << "8x8 row " << y;
    for (int y = 0; y < 16; ++y) EXPECT_EQ(plat::kFont8x16['A'][y], a16[y]) << "8x16 row " << y;
    for (const FontView& f : kFonts) {
        // 'L': the stem is on the left, the foot at the bottom of the letter.
        const uint8_t* l = f.glyph('L');
        int first = 0, last = f.rows - 1;
        while (!l[first]) ++first;
        while (!l[last]) --last;
        EXPECT_GT(l[first] & 0xE0, 0) << f.name;
        EXPECT_EQ(l[first] & 0x0F, 0) << f.name;
        EXPECT_GT(l[last] & 0x0E, 0) << f.name;
    }
}

TEST(Fonts, BlocksFillExactlyTheirPartOfTheCell) {
    for (const FontView& f : kFonts) {
        const int half = f.rows / 2;
        for (int y = 0; y < f.rows; ++y) {
            EXPECT_EQ(f.glyph(0xDB)[y], 0xFF) << f.name << " █ row " << y;
            EXPECT_EQ(f.glyph(0xDC)[y], y < half ? 0x00 : 0xFF) << f.name << " ▄ row " << y;
            EXPECT_EQ(f.glyph(0xDF)[y], y < half ? 0xFF : 0x00) << f.name << " ▀ row " << y;
            EXPECT_EQ(f.glyph(0xDD)[y], 0xF0) << f.name << " ▌ row " << y;
            EXPECT_EQ(f.glyph(0xDE)[y], 0x0F) << f.name << " ▐ row " << y;
        }
        // Shades: a quarter, a half and three quarters of the cell inked.
        const int cell = 8 * f.rows;
        int ink[3] = {0, 0, 0};
        for (int s = 0; s < 3; ++s)
            for (int y = 0; y < f.rows; ++y) ink[s] += std::popcount(unsigned(f.glyph(0xB0 + s)[y]));
        EXPECT_EQ(ink[0], cell / 4) << f.name << " ░";
        EXPECT_EQ(ink[1], cell / 2) << f.name << " ▒";
        EXPECT_EQ(ink[2], cell * 3 / 4) << f.name << " ▓";
    }
}

TEST(Fonts, BoxDrawingMeetsTheCellEdgesOnOneGrid) {
    // Lines leave the cell where a neighbour's lines come in: vertical single
    // in columns 3-4, double in 2-3 and 5-6; horizontal single in row h,
    // double in rows h-2 and h (h = 4 in 8x8, 7 in 8x16). Arm weights:
    // 0 none, 1 single, 2 double.
    struct Box { int code, up, down, left, right; };
    const Box boxes[] = {
        {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0},
        {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0},
        {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1},
        {0xC2, 0, 1, 1, 1}, {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
        {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2}, {0xCB, 0, 2, 2, 2},
        {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
        {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2},
        {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
    };
    const uint8_t vertical[3] = {0x00, 0x18, 0x36};
    for (const FontView& f : kFonts) {
        const int h = f.rows == 8 ? 4 : 7;
        auto horizontal = [&](int weight, int y) {
            return (weight == 1 && y == h) || (weight == 2 && (y == h - 2 || y == h));
        };
        for (const Box& b : boxes) {
            const uint8_t* g = f.glyph(b.code);
            EXPECT_EQ(g[0], vertical[b.up]) << f.name << " top edge of " << b.code;
            EXPECT_EQ(g[f.rows - 1], vertical[b.down]) << f.name << " bottom edge of " << b.code;
            for (int y = 0; y < f.rows; ++y) {
                EXPECT_EQ((g[y] & 0x80) != 0, horizontal(b.left, y)) << f.name << " left edge of " << b.code << " row " << y;
                EXPECT_EQ((g[y] & 0x01) != 0, horizontal(b.right, y)) << f.name << " right edge of " << b.code << " row " << y;
            }
        }
    }
}

}  // namespace
