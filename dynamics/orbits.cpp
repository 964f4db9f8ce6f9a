// Orbits of z^2 - c drawn over the current picture: the first steps one at a
// time if wished, the tail of 12 000 steps, and the cycle the orbit settled on.
//
// Labels whose colour the dialogue does not fix are drawn in the current
// drawing colour, which the dialogues set to 7 before they start.
#include <cstdint>
#include <string>

#include "dynamics/dynamics.h"
#include "dynamics/escape_time.h"
#include "kit/numbers.h"
#include "platform/screen.h"

namespace dyn {

namespace {

constexpr int kFirstPhaseEnd = 11000;
constexpr int kSecondPhaseEnd = 12000;
constexpr int kAlwaysDrawnAfter = 10000;
constexpr int kMaxSearch = 1000;
constexpr int kLongestShownPeriod = 98;
constexpr double kReturnTolerance = 1e-5;

void step(WorldPoint& z, WorldPoint c) { quadratic_step(z.x, z.y, c.x, c.y); }

bool outside(const kit::Kit& k, int col, int row) {
    return col < 0 || col > k.m.max_x || row < 0 || row > k.m.max_y;
}

char ask_mode(kit::Kit& k) {
    kit::text_at_cell(k, "single steps or orbit (s/o) ?", 40, kit::line2_y(k));
    return kit::read_choice("so");
}

}  // namespace

void choose_start_point(Dyn& d, WorldPoint& z) {
    kit::Kit& k = d.kit;
    const int y1 = kit::line1_y(k), y2 = kit::line2_y(k);
    plat::set_colour(7);
    for (;;) {
        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, "starting point z:", 1, y1);
        kit::text_at_cell(k, "z[1] =", 1, y2);
        kit::read_real_at_top(k, z.x);
        const int col = kit::column_of(k, k.w.x_min, k.w.x_max, z.x);
        plat::set_colour(4);
        kit::edge_column_tick(col);
        plat::set_colour(7);
        kit::number_at_cell(k, z.x, 4, 2, 9, y2);

        kit::text_at_cell(k, ", z[2] = ", 14, y2);
        kit::read_real_at_top(k, z.y);
        const int row = kit::row_of(k, k.w.y_min, k.w.y_max, z.y);
        plat::set_colour(4);
        kit::edge_row_tick(k, row);
        plat::set_colour(7);
        kit::number_at_cell(k, z.y, 4, 2, 24, y2);

        if (blink_mark_with_ok(d, z, 15, 12)) {
            kit::clear_box(k, 0, 0, 9 * k.m.char_w, 23 * k.m.char_h);
            kit::clear_bottom_strip(k);
            kit::text_at_cell(k, "z=" + kit::format_real(z.x, 4, 2) + "i." + kit::format_real(z.y, 4, 2), 1, y2);
            return;
        }
        draw_point_mark(d, z, 15);
        plat::set_colour(15);
        kit::edge_column_tick(col);
        kit::edge_row_tick(k, row);
        plat::set_colour(7);
    }
}

void orbit_display(Dyn& d, WorldPoint c, WorldPoint z0) {
    kit::Kit& k = d.kit;
    const bool julia_explorer = d.style.julia_explorer_dialogues;
    const int y1 = kit::line1_y(k), y2 = kit::line2_y(k);
    const std::string c_text = "c = " + kit::format_real(c.x, 6, 4) + " + i." + kit::format_real(c.y, 6, 4);
    auto show_c = [&] {
        if (!julia_explorer) kit::text_at_cell(k, c_text, 50, y2);
    };

    kit::clear_bottom_strip(k);
    plat::set_colour(7);
    kit::text_at_cell(k, "number of visible initial steps:", 1, y2);
    int16_t visible = 10000;
    kit::read_int_at_top(k, visible);
    kit::number_at_cell(k, visible, 5, 0, 32, y2);
    kit::clear_box(k, 0, 0, 5 * k.m.char_w, julia_explorer ? k.m.max_y - 3 * k.m.char_h : 23 * k.m.char_h);
    char mode = ask_mode(k);

    WorldPoint z = z0;
    int32_t n = 0;
    bool out = false;
    do {
        ++n;
        step(z, c);
        int16_t col, row;
        kit::pixel_of_point(k, z, col, row);
        if (n < visible || mode == 's' || n > kAlwaysDrawnAfter) kit::draw_cross_dot(k, col, row, 3, 15);
        if (mode == 's') {
            kit::clear_bottom_strip(k);
            mode = ask_mode(k);
        }
        out = outside(k, col, row);
    } while (n != kFirstPhaseEnd && !out);
    if (!out) {
        do {
            ++n;
            step(z, c);
            int16_t col, row;
            kit::pixel_of_point(k, z, col, row);
            if (n > kAlwaysDrawnAfter) plat::put_pixel(col, row, 15);
            out = outside(k, col, row);
        } while (n != kSecondPhaseEnd && !out);
    }

    if (out) {
        kit::clear_bottom_strip(k);
        if (julia_explorer) {
            kit::text_at_cell(k, "n=" + std::to_string(n) + ": out of bounds", 1, y2);
            kit::text_at_cell(k, "press any key", 60, y2);
        } else {
            kit::text_at_cell(k, "n=" + std::to_string(n) + "; out of bounds", 1, y2);
            show_c();
        }
        plat::read_key();
        return;
    }

    kit::clear_bottom_strip(k);
    show_c();
    kit::text_at_cell(k, julia_explorer ? "display a periodic orbit (y/n) ?" : "display periodic points (y/n) ?", 1, y2);
    const bool wanted = kit::read_y_or_n();
    if (!julia_explorer) kit::clear_bottom_strip(k);
    if (!wanted) return;

    // The first return of the orbit to within the tolerance of where it stood
    // after the last drawn step: with slow convergence a multiple of the period.
    const WorldPoint w = z;
    int p = 0;
    do {
        ++p;
        step(z, c);
    } while (!(complex_modulus({z.x - w.x, z.y - w.y}) < kReturnTolerance) && p < kMaxSearch);

    if (p > kLongestShownPeriod) {
        kit::text_at_cell(k, "insufficient convergence - press any key", 1, y1);
        show_c();
        plat::read_key();
        kit::clear_bottom_strip(k);
        return;
    }

    do {
        kit::text_at_cell(k, "period: " + std::to_string(p) + "; press any key", 1, y1);
        z = w;
        for (int i = 1; i <= p; ++i) {
            step(z, c);
            kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
            kit::text_at_cell(k, "i = ", 1, y2);
            kit::number_at_cell(k, i, 3, 0, 4, y2);
            kit::text_at_cell(k, "z = (", 8, y2);
            kit::number_at_cell(k, z.x, 8, 5, 13, y2);
            kit::text_at_cell(k, ",", 21, y2);
            kit::number_at_cell(k, z.y, 8, 5, 22, y2);
            kit::text_at_cell(k, ")", 30, y2);
            blink_mark(d, z, 12, 15);
            plat::read_key();
        }
        kit::clear_bottom_strip(k);
        show_c();
        kit::text_at_cell(k, "repeat display of periodic points (y/n) ?", 1, y2);
    } while (kit::read_y_or_n());
    kit::clear_bottom_strip(k);
}

void orbit_of_origin(Dyn& d) {
    kit::Kit& k = d.kit;
    window_preset(d, 'a');
    kit::enter_graphics(k);
    plat::set_background(15);
    plat::clear_device();
    load_stored_screen(d, "apfel");
    whole_picture_grid(d);
    kit::draw_text_label(k, "f(z)=z\xFD-c;", k.m.char_w, kit::line1_y(k), plat::get_colour());
    WorldPoint c{};
    choose_c_on_grid(d, c);
    orbit_display(d, c, {0, 0});
}

}  // namespace dyn
