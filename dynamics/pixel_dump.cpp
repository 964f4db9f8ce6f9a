// Pixel dumps: a rectangle of the screen from (0, 0), one 16-bit little-endian
// colour word per pixel, column by column, no header; and the stored-screen
// pair <stem>dat (a full-screen dump) with <stem>par (its window).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/dynamics.h"
#include "kit/real48.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace dyn {

namespace {

std::size_t word_count(int last_col, int last_row) {
    if (last_col < 0 || last_row < 0) return 0;
    return static_cast<std::size_t>(last_col + 1) * static_cast<std::size_t>(last_row + 1);
}

// A dump holds exactly the words of its rectangle: a file of any other size
// (damaged, or not a dump at all) is refused before anything is drawn.
std::vector<uint8_t> read_words(const std::string& name, std::size_t words) {
    return plat::file_read_exact(name, 2 * words);
}

void draw_words(const std::vector<uint8_t>& data, int last_col, int last_row) {
    std::size_t i = 0;
    for (int col = 0; col <= last_col; ++col)
        for (int row = 0; row <= last_row; ++row, i += 2)
            plat::put_pixel(col, row, data[i] | (data[i + 1] << 8));
}

}  // namespace

void save_pixel_rectangle(Dyn& d, int last_col, int last_row, const std::string& name) {
    const kit::Kit& k = d.kit;
    if (d.style.saves_without_echo_and_status) {
        kit::clear_box(k, 0, 0, 6 * k.m.char_w, k.m.max_y);
        kit::clear_box(k, 0, k.m.max_y - 3 * k.m.char_h, k.m.max_x, k.m.max_y);
    }
    std::vector<uint8_t> data(2 * word_count(last_col, last_row));
    std::size_t i = 0;
    for (int col = 0; col <= last_col; ++col)
        for (int row = 0; row <= last_row; ++row) {
            const int c = plat::get_pixel(col, row);
            data[i++] = static_cast<uint8_t>(c & 0xFF);
            data[i++] = static_cast<uint8_t>(c >> 8);
        }
    // Written whole into a temporary file and renamed over the old one, so that
    // a save that fails part way never leaves a damaged dump behind.
    plat::file_replace(name, data.data(), data.size());
}

void restore_pixel_rectangle(int last_col, int last_row, const std::string& name) {
    const std::vector<uint8_t> data = read_words(name, word_count(last_col, last_row));
    draw_words(data, last_col, last_row);
}

void load_stored_screen(Dyn& d, const std::string& stem) {
    kit::Kit& k = d.kit;
    // Both files are read and checked before anything is drawn, so a damaged
    // pair ends the program with the screen as it was.
    const std::vector<uint8_t> picture = read_words(stem + "dat", word_count(k.m.max_x, k.m.max_y));
    const std::string par = stem + "par";
    const std::vector<uint8_t> window = plat::file_read_exact(par, 4 * 6);
    draw_words(picture, k.m.max_x, k.m.max_y);
    k.view.w.x_min = kit::real48_get(&window[0]);
    k.view.w.x_max = kit::real48_get(&window[6]);
    k.view.w.y_min = kit::real48_get(&window[12]);
    k.view.w.y_max = kit::real48_get(&window[18]);
    kit::recompute_axis_pixels(k);
}

}  // namespace dyn
