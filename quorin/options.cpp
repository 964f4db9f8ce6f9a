// The option loop of a graphics visit: escape-time pictures and colour charts,
// preimages, inverse iteration, orbits over any picture, and the four saved
// screens "bild1".."bild4"; and the axes of the Julia window.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dynamics/dynamics.h"
#include "kit/store_lock.h"
#include "platform/files.h"
#include "platform/picture_info.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "quorin/quorin.h"

namespace quorin {

namespace {

std::string screen_file(int n) { return "bild" + std::to_string(n); }

// The two option lines: of a newly chosen c, and of a picture. An option's
// title is the same from either.
constexpr const char* kEscapeTime = "Julia set by escape time";
constexpr const char* kColourChart = "Julia set as a colour chart";
constexpr const char* kPreimages = "Julia set by preimages";
constexpr const char* kInverseIteration = "Julia set by inverse iteration";

constexpr kit::MenuEntry kFirstOptions[] = {
    {'t', "esc.time:t", kEscapeTime}, {'c', "colour chart:c", kColourChart}, {'p', "preimages:p", kPreimages},
    {'i', "inv.iteration:i", kInverseIteration}, {'n', "new:n", ""}, {'m', "menu:m", ""},
};
static_assert(kit::menu_well_formed(kFirstOptions));

constexpr kit::MenuEntry kScreenOptions[] = {
    {'t', "esc.time:t", kEscapeTime}, {'c', "color:c", kColourChart}, {'p', "preimages:p", kPreimages},
    {'i', "inv.iteration:i", kInverseIteration}, {'n', "new:n", ""}, {'s', "save:s", ""}, {'r', "recall:r", ""},
    {'m', "menu:m", ""},
};
static_assert(kit::menu_well_formed(kScreenOptions));

// A line on the prompt line, until a key.
void say(State& s, const std::string& text) {
    kit::Kit& k = s.d.kit;
    kit::clear_bottom_strip(k);
    text7(k, text, 1, kit::line2_y(k));
    plat::read_key();
}

std::vector<uint8_t> screen_copy(const kit::Kit& k);

std::size_t pixels_digest(const kit::Kit& k) {
    const std::vector<uint8_t> pixels = screen_copy(k);
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
}

// Saved under the screen's lock, which also clears what interrupted saves of
// it left; a screen another instance is saving is said to be busy.
void save_screen(State& s, int n) {
    kit::Kit& k = s.d.kit;
    const std::string file = screen_file(n);
    const plat::FileLock lock = kit::take_store_lock(k, file, {"screen nr. " + std::to_string(n)}, 7);
    if (lock.busy) return;
    plat::writer_remove_leftovers(file);
    dyn::save_pixel_rectangle(s.d, k.m.max_x, k.m.max_y, file);
    s.saved_pictures[static_cast<std::size_t>(n - 1)] = {plat::picture_info(), pixels_digest(k), true};
}

// A number never saved names no file: a slip, said on the prompt line. A
// damaged file still ends the program with the one-line file error.
void recall_screen(State& s, int n) {
    kit::Kit& k = s.d.kit;
    const std::string file = screen_file(n);
    if (!plat::file_exists(file)) return say(s, "screen nr. " + std::to_string(n) + " was never saved; press any key");
    dyn::restore_pixel_rectangle(k.m.max_x, k.m.max_y, file);
    // The picture's record is the one it had when this run saved it, unless
    // the file holds another picture now (saved by an earlier run or another
    // instance): then only what it is.
    const State::SavedPicture& saved = s.saved_pictures[static_cast<std::size_t>(n - 1)];
    if (saved.known && saved.pixels_digest == pixels_digest(k))
        plat::picture_set_info(saved.info);
    else
        plat::picture_begin("Julia set, saved screen");
}

// The number of a saved screen, asked until it is 1..4 and confirmed.
int screen_number(State& s, const char* question, int number_cell) {
    kit::Kit& k = s.d.kit;
    const int y2 = kit::line2_y(k);
    bool ok = false;
    int16_t n = 0;
    while (!ok) {
        kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
        text7(k, question, 1, y2);
        kit::read_int_at_top(k, n, 1, 4);
        number7(k, n, 1, 0, number_cell, y2);
        kit::ask_yes_no(k, "ok", ok);
    }
    return n;
}

std::vector<uint8_t> screen_copy(const kit::Kit& k) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>((k.m.max_x + 1) * (k.m.max_y + 1)));
    for (int y = 0; y <= k.m.max_y; ++y)
        for (int x = 0; x <= k.m.max_x; ++x) pixels.push_back(static_cast<uint8_t>(plat::get_pixel(x, y)));
    return pixels;
}

void put_back(const kit::Kit& k, const std::vector<uint8_t>& pixels) {
    std::size_t i = 0;
    for (int y = 0; y <= k.m.max_y; ++y)
        for (int x = 0; x <= k.m.max_x; ++x, ++i)
            if (plat::get_pixel(x, y) != pixels[i]) plat::put_pixel(x, y, pixels[i]);
}

}  // namespace

void julia_axes(State& s, int colour) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const int cw = k.m.char_w, ch = k.m.char_h;
    const int col0 = k.view.origin_col, row0 = k.view.origin_row, col1 = k.view.unit_col, row1 = k.view.unit_row;
    plat::set_colour(colour);
    plat::line(cw, row0, k.m.max_x - cw, row0);
    plat::line(col0, ch, col0, k.m.max_y - ch);
    // 2 and -1 by doubling the unit distance in pixels.
    kit::horizontal_tick(col0, row1);
    kit::vertical_tick(col1, row0);
    kit::vertical_tick(2 * col1 - col0, row0);
    kit::vertical_tick(2 * col0 - col1, row0);
    kit::draw_number_label(k, 0, 1, 0, col0 - cw - 3, row0 + ch, colour);
    kit::draw_number_label(k, 1, 1, 0, col0 - cw - 2, row1 - ch, colour);
    kit::draw_number_label(k, 1, 1, 0, col1 - cw, row0 + ch, colour);
    kit::draw_number_label(k, 2, 1, 0, 2 * col1 - col0 - cw - 3, row0 + ch, colour);
    kit::draw_number_label(k, -1, 1, 0, 2 * col0 - col1 - 2 * cw, row0 + ch, colour);
}

void escape_parameters(State& s, double& r, int16_t& n) {
    kit::Kit& k = s.d.kit;
    const int y2 = kit::line2_y(k);
    bool ok = false;
    while (!ok) {
        kit::clear_bottom_strip(k);
        text7(k, "escape radius r =", 1, y2);
        kit::read_real_at_top(k, r);
        // Shown rounded to a whole number; the typed value is used.
        number7(k, r, 2, 0, 19, y2);
        text7(k, "; escape time n =", 21, y2);
        kit::read_int_at_top(k, n);
        number7(k, n, 3, 0, 39, y2);
        text7(k, "ok (y/n) ?", 65, y2);
        ok = kit::read_y_or_n();
    }
}

char first_options(State& s) {
    kit::Kit& k = s.d.kit;
    kit::clear_bottom_strip(k);
    text7(k, kit::menu_line(kFirstOptions, "; "), 1, kit::line2_y(k));
    return kit::read_menu_choice(kFirstOptions);
}

ScreenChoice screen_options(State& s) {
    kit::Kit& k = s.d.kit;
    for (;;) {
        kit::clear_bottom_strip(k);
        text7(k, kit::menu_line(kScreenOptions, ";"), 1, kit::line2_y(k));
        const char key = kit::read_menu_choice(kScreenOptions);
        kit::clear_bottom_strip(k);
        if (key != 's' && key != 'r') return {key};
        // The reply echoes over the picture wherever the cursor stands, as
        // far as it is long: the picture as it was before the dialogue is put
        // back, so that the saved screen holds none of its echoes.
        const std::vector<uint8_t> picture = key == 's' ? screen_copy(k) : std::vector<uint8_t>{};
        // Esc on the empty number goes back to this line.
        int n = 0;
        if (kit::backed_out(k, [&] {
                n = key == 's' ? screen_number(s, "save screen as screen nr. k (1\xF3" "k\xF3" "4): k = ", 42)
                               : screen_number(s, "recall screen nr. k (1\xF3" "k\xF3" "4): k = ", 34);
            }))
            continue;
        if (key == 's') put_back(k, picture);
        return {key, n};
    }
}

namespace {

// The picture's option line, with the saves and recalls it does itself.
char next_option(State& s) {
    for (;;) {
        const ScreenChoice choice = screen_options(s);
        if (choice.key == 's') {
            save_screen(s, choice.screen);
        } else if (choice.key == 'r') {
            recall_screen(s, choice.screen);
        } else {
            return choice.key;
        }
    }
}

}  // namespace

void julia_options(State& s) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    // An option left by Esc goes back to the line it was chosen on: the first
    // one until an option has drawn its picture.
    bool from_first_line = true;
    for (;;) {
        kit::clear_bottom_strip(k);
        s.inner_radius = 0;
        bool left = false;
        const std::string shown = plat::title_activity();  // the title of the line the option came from
        kit::title_menu_activity(kScreenOptions, s.option_key);
        switch (s.option_key) {
        case 't':
        case 'c': {
            double r = s.escape_radius;
            int16_t n = s.numits;
            left = kit::backed_out(k, [&] { escape_parameters(s, r, n); });
            if (left) break;
            s.escape_radius = r;
            s.numits = n;
            plat::clear_device();
            dyn::julia_picture(d, s.escape_radius, s.numits, s.parameter_c, s.option_key == 'c');
            fixed_point_info(s, true);
            break;
        }
        case 'p': {
            left = !preimage_levels(s);
            if (left) break;
            // The axes go over the points: where the set lies on an axis (all
            // of it on the real one for c = 2) it hides under it, as in the
            // escape-time picture.
            fixed_point_info(s, false);
            text7(k, "level", 32, k.m.char_h);
            number7(k, s.julia_level, 3, 0, 37, k.m.char_h);
            text7(k, "; periodic point: z", 40, k.m.char_h);
            number7(k, s.centre_number, 1, 0, 59, k.m.char_h);
            break;
        }
        case 'i':
            left = !inverse_iteration(s);
            break;
        default:  // n or m
            return;
        }
        if (left) {
            plat::title_activity(shown);
            s.option_key = from_first_line ? first_options(s) : next_option(s);
            continue;
        }
        from_first_line = false;

        bool yes = false;
        kit::ask_yes_no(k, "display an orbit", yes);
        WorldPoint start = s.start_point;
        int16_t visible = 0;
        // Esc on an empty coordinate or step count: no orbit, the picture
        // without the grid.
        if (yes && !kit::backed_out(k, [&] {
                kit::ask_yes_no(k, "grid", yes);
                if (yes) dyn::whole_picture_grid(d);
                dyn::choose_start_point(d, start);
                visible = ask_visible_steps(s);
            })) {
            s.start_point = start;
            orbit_display(s, s.parameter_c, s.start_point, visible);
            kit::title_menu_activity(kScreenOptions, s.option_key);
        }
        s.option_key = next_option(s);
        if (s.option_key == 'n' || s.option_key == 'm') return;
    }
}

}  // namespace quorin
