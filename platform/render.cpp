/*
 * Turns the screen model into palette indices plus a 16-entry palette, one routine per view, and
 * saves the view on screen as a numbered PNG. Saving renders first, then looks for a free name.
 */
#include "platform/render.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/fonts.h"
#include "platform/picture_info.h"
#include "platform/png.h"

namespace plat {

namespace {

void render_graphics(const Screen& s, ViewImage& img) {
    img.width = kWidth;
    img.height = kHeight;
    // Value 0 is given the background's tint through the palette rather than by
    // rewriting pixels, so the indices stay the colour numbers of the model.
    for (int i = 0; i < 16; ++i) img.palette[i] = shown_colour(s, i);
    std::memcpy(img.index, s.pixels, sizeof img.index);
}

void render_console(const Screen& s, ViewImage& img) {
    img.width = kConsolePixelW;
    img.height = kConsolePixelH;
    std::memcpy(img.palette, kDefaultPalette, sizeof img.palette);
    // Fills only the first 400 rows of index; those below keep their earlier contents, so readers
    // must go by height.
    for (int row = 0; row < kConsoleRows; ++row) {
        for (int col = 0; col < kConsoleCols; ++col) {
            const ConsoleCell cell = s.cells[row][col];
            // Low four bits are the text colour, high four the cell's background: 0x1E gives 14 on
            // 1.
            const uint8_t fg = cell.attr & 15, bg = cell.attr >> 4;
            const uint8_t* glyph = kFont8x16[cell.ch];
            for (int j = 0; j < 16; ++j) {
                uint8_t* out = &img.index[16 * row + j][8 * col];
                const uint8_t bits = glyph[j];
                for (int i = 0; i < 8; ++i) out[i] = (bits & (0x80 >> i)) ? fg : bg;
            }
        }
    }
}

}  // namespace

void render_view(const Screen& s, View v, ViewImage& img) {
    if (v == View::graphics)
        render_graphics(s, img);
    else
        render_console(s, img);
}

bool save_view_picture(const std::string& program, std::string& path, std::string& error) {
    // Static keeps over 300 KB off the stack; successive calls reuse the same image.
    static ViewImage img;
    render_view(screen(), screen().view, img);
    for (int n = 1; n <= 999; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        path = program + "-" + number + ".png";
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) continue;
        // The first free number is the only one tried: a failed write returns its error instead of
        // moving on.
        return write_png(path, img, error, picture_texts(screen().view));
    }
    error = kNoFreePictureName;
    return false;
}

}  // namespace plat
