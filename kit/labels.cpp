// Labels drawn on pictures: digits, signs and punctuation from the kit's own
// 8 x 8 font in opaque cells, letters from the surface's text font; and the
// single-key answers.
#include <cstring>

#include "kit/kit.h"
#include "kit/numbers.h"
#include "platform/screen.h"

namespace kit {

// Row bytes from the top down, bit 7 the leftmost pixel, for the codes 32..64.
// Some shapes look irregular (the 0's short bottom row, the single left pixel
// in row 5 of the 6): they are what the pictures have always shown.
const uint8_t kGlyphBitmaps[kGlyphCount][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 32 blank
    {0x30, 0x78, 0x78, 0x30, 0x30, 0x00, 0x30, 0x00},  // 33 !
    {0x6C, 0x6C, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x00},  // 34 "
    {0x6C, 0x6C, 0xFE, 0x6C, 0xFE, 0x6C, 0x6C, 0x00},  // 35 #
    {0x10, 0x7C, 0xC0, 0x78, 0x06, 0xF8, 0x30, 0x00},  // 36 $
    {0x00, 0xC6, 0xCC, 0x18, 0x30, 0x66, 0x86, 0x00},  // 37 %
    {0x38, 0x6C, 0x38, 0x76, 0xDC, 0xCC, 0x76, 0x00},  // 38 &
    {0x20, 0x60, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00},  // 39 '
    {0x18, 0x30, 0x60, 0x60, 0x60, 0x30, 0x18, 0x00},  // 40 (
    {0x60, 0x30, 0x18, 0x18, 0x18, 0x30, 0x60, 0x00},  // 41 )
    {0x00, 0x66, 0x3C, 0xFF, 0x3C, 0x66, 0x00, 0x00},  // 42 *
    {0x00, 0x30, 0x30, 0xFC, 0x30, 0x30, 0x00, 0x00},  // 43 +
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x30, 0x60},  // 44 ,
    {0x00, 0x00, 0x00, 0xFC, 0x00, 0x00, 0x00, 0x00},  // 45 -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x30, 0x00},  // 46 .
    {0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x80, 0x00},  // 47 /
    {0x3C, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xFC, 0x00},  // 48 0
    {0x30, 0x70, 0x30, 0x30, 0x30, 0x30, 0xFC, 0x00},  // 49 1
    {0x78, 0xCC, 0x0C, 0x38, 0x60, 0xFC, 0xFC, 0x00},  // 50 2
    {0x78, 0xCC, 0x0C, 0x38, 0x0C, 0xCC, 0x78, 0x00},  // 51 3
    {0x1C, 0x3C, 0x6C, 0xCC, 0xFE, 0x0C, 0x1E, 0x00},  // 52 4
    {0xFC, 0xC0, 0xF8, 0x0C, 0x0C, 0xCC, 0x78, 0x00},  // 53 5
    {0x38, 0x60, 0xC0, 0xF8, 0xCC, 0x8C, 0xF8, 0x00},  // 54 6
    {0xFC, 0xCC, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x00},  // 55 7
    {0x78, 0xCC, 0xCC, 0x78, 0xCC, 0xCC, 0x78, 0x00},  // 56 8
    {0x78, 0xCC, 0xCC, 0x7C, 0x0C, 0x18, 0x70, 0x00},  // 57 9
    {0x00, 0x30, 0x30, 0x00, 0x00, 0x30, 0x30, 0x00},  // 58 :
    {0x00, 0x30, 0x30, 0x00, 0x00, 0x30, 0x30, 0x60},  // 59 ;
    {0x18, 0x30, 0x60, 0xC0, 0x60, 0x30, 0x18, 0x00},  // 60 <
    {0x00, 0x00, 0xFC, 0x00, 0x00, 0xFC, 0x00, 0x00},  // 61 =
    {0x60, 0x30, 0x18, 0x0C, 0x18, 0x30, 0x60, 0x00},  // 62 >
    {0x78, 0xFC, 0x0C, 0x18, 0x30, 0x00, 0x30, 0x00},  // 63 ?
    {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00},  // 64 vertical bar
};

namespace {

// Opaque: all 64 pixels are written, so whatever was in the cell is gone.
void paint_cell(const GlyphTable& table, int code, int x0, int y0) {
    const auto& cell = table[static_cast<size_t>(code - kGlyphFirst)];
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) plat::put_pixel(x0 + i, y0 + j, cell[static_cast<size_t>(j)][static_cast<size_t>(i)]);
}

void draw_letter(char c, int x, int y) { plat::out_text_xy(x, y, std::string_view(&c, 1)); }

}  // namespace

void fill_glyph_table(uint16_t colour, GlyphTable& table) {
    for (int g = 0; g < kGlyphCount; ++g)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                table[static_cast<size_t>(g)][static_cast<size_t>(j)][static_cast<size_t>(i)] =
                    (kGlyphBitmaps[g][j] & (0x80 >> i)) ? colour : 0;
}

void draw_number_label(Kit& k, double x, int w, int d, int px, int py, int colour) {
    const int old = plat::get_colour();
    plat::set_colour(colour);
    fill_glyph_table(static_cast<uint16_t>(colour), k.glyphs);
    const std::string text = format_real(x, w, d);
    for (size_t i = 0; i < text.size(); ++i) {
        const int code = static_cast<unsigned char>(text[i]);
        const int x0 = px + 8 * static_cast<int>(i);
        if (code >= kGlyphFirst && code <= kGlyphLast) {
            paint_cell(k.glyphs, code, x0, py);
        } else {
            // Only the letters of "nan"/"inf" get here; the cell stays opaque so
            // that a later redraw of a number in place still leaves no trace.
            paint_cell(k.glyphs, ' ', x0, py);
            draw_letter(text[i], x0, py);
        }
    }
    plat::set_colour(old);
}

void draw_text_label(Kit& k, const std::string& text, int px, int py, int colour) {
    if (k.style.labels_on_white) plat::set_background(15);
    const int old = plat::get_colour();
    plat::set_colour(colour);
    fill_glyph_table(static_cast<uint16_t>(colour), k.glyphs);
    // Without the bar glyph, code 64 and above, '|' included, are the text font's.
    const bool bar = k.style.bar_label_glyph;
    const int last_glyph = bar ? kGlyphLast : kGlyphLast - 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int code = static_cast<unsigned char>(c);
        if (bar && c == '|') code = kGlyphLast;
        const int n = static_cast<int>(i);
        if (code < kGlyphFirst)  // control characters have no shape: an empty cell
            paint_cell(k.glyphs, ' ', px + 8 * n, py);
        else if (code <= last_glyph)
            paint_cell(k.glyphs, code, px + 8 * n, py);
        else
            draw_letter(c, px + n * k.m.char_w, py);
    }
    plat::set_colour(old);
}

int cell_x(const Kit& k, int n) { return n * k.m.char_w; }

void text_at_cell(Kit& k, const std::string& s, int n, int y, int colour) {
    draw_text_label(k, s, cell_x(k, n), y, colour);
}

void number_at_cell(Kit& k, double x, int w, int d, int n, int y, int colour) {
    draw_number_label(k, x, w, d, cell_x(k, n), y, colour);
}

void text_at_cell(Kit& k, const std::string& s, int n, int y) { text_at_cell(k, s, n, y, plat::get_colour()); }

void number_at_cell(Kit& k, double x, int w, int d, int n, int y) {
    number_at_cell(k, x, w, d, n, y, plat::get_colour());
}

bool read_y_or_n() {
    for (;;) {
        const int key = plat::read_key_for("y or n");
        if (key == 'y') return true;
        if (key == 'n') return false;
    }
}

char read_choice(const char* choices) {
    for (;;) {
        const int key = plat::read_key_for("choose an option");
        // strchr would also find the terminating NUL, so key 0 is excluded.
        if (key > 0 && key < 256 && std::strchr(choices, key) != nullptr) return static_cast<char>(key);
    }
}

void ask_yes_no(Kit& k, const std::string& question, bool& answer) {
    const YesNoStyle& st = k.style.yes_no;
    const int col = st.end_column - static_cast<int>(question.size());
    const int x = col * k.m.char_w;
    const int y = line2_y(k);
    clear_box(k, x, y, k.m.max_x, k.m.max_y);
    draw_text_label(k, question + " (y/n) ?", x, y, st.colour >= 0 ? st.colour : plat::get_colour());
    answer = read_y_or_n();
    if (st.clears_after) clear_box(k, x, y, k.m.max_x, k.m.max_y);
}

}  // namespace kit
