// The choice of the parameter c of z^2 - c on a picture of the Mandelbrot set:
// typed on the coordinate grid, as a rational angle on the main cardioid, or
// by number from the gallery.
//
// Labels whose colour the dialogue does not fix are drawn in the current
// drawing colour, so a text follows whatever colour the last step left set.
#include <cmath>
#include <numbers>
#include <string>

#include "dynamics/dynamics.h"
#include "platform/screen.h"

namespace dyn {

namespace {

}  // namespace

WorldPoint cardioid_point(double phi) {
    return {(std::cos(2 * phi) - 2 * std::cos(phi)) / 4, (std::sin(2 * phi) - 2 * std::sin(phi)) / 4};
}

void choose_c_on_grid(Dyn& d, WorldPoint& c) {
    kit::Kit& k = d.kit;
    const bool julia_explorer = d.style.julia_explorer_dialogues;
    const int y2 = kit::line2_y(k);
    if (julia_explorer) {
        window_preset(d, 'a');
        load_stored_screen(d, "apfel");
        whole_picture_grid(d);
    }
    for (;;) {
        kit::clear_bottom_strip(k);
        if (julia_explorer) kit::text_at_cell(k, "f(z) = z\xFD-c", 1, kit::line1_y(k));
        kit::text_at_cell(k, julia_explorer ? "c[1] = " : "c[1] =", 1, y2);
        kit::read_real_at_top(k, c.x);
        const int col = kit::column_in_window(k, c.x);
        plat::set_colour(4);
        kit::edge_column_tick(col);
        if (!julia_explorer) plat::set_colour(7);
        kit::draw_number_label(k, c.x, 8, 6, kit::cell_x(k, 8), y2, 7);

        kit::text_at_cell(k, "; c[2] = ", 17, y2);
        kit::read_real_at_top(k, c.y);
        const int row = kit::row_in_window(k, c.y);
        plat::set_colour(4);
        kit::edge_row_tick(k, row);
        plat::set_colour(7);
        kit::draw_number_label(k, c.y, 8, 6, kit::cell_x(k, 26), y2, 7);

        const bool confirmed = julia_explorer ? blink_mark_with_ok(d, c, 15, 12) : blink_mark_with_ok(d, c, 12, 15);
        kit::clear_box(k, 0, 0, 9 * k.m.char_w, (julia_explorer ? 22 : 23) * k.m.char_h);
        if (confirmed) break;
        draw_point_mark(d, c, 15);
        if (!julia_explorer) kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
        plat::set_colour(15);
        kit::edge_column_tick(col);
        kit::edge_row_tick(k, row);
        plat::set_colour(7);
    }
    if (julia_explorer) plat::set_colour(7);
}

void zycloid_choice(Dyn& d, WorldPoint& c) {
    kit::Kit& k = d.kit;
    const int y2 = kit::line2_y(k);
    auto clear_line2 = [&] { kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y); };

    load_stored_screen(d, "apfel");
    kit::clear_box(k, 0, 0, 15 * k.m.char_w, 2 * k.m.char_h);
    recompute_axis_pixels(d);

    clear_line2();
    kit::text_at_cell(k, "zycloid-point ... z, continue ... c", 1, y2);
    if (kit::read_choice("zc") == 'c') {
        whole_picture_grid(d);
        choose_c_on_grid(d, c);
        return;
    }
    for (;;) {
        clear_line2();
        kit::text_at_cell(k, "phi=2pil/k: l = ", 1, y2);
        int16_t l = 0, n = 0;
        kit::read_int_at_top(k, l);
        kit::text_at_cell(k, std::to_string(l) + ", k = ", 17, y2);
        // A denominator of 0 names no angle: it is asked for again, as any
        // other unusable reply is.
        do {
            kit::read_int_at_top(k, n);
        } while (n == 0);
        kit::text_at_cell(k, std::to_string(n), 26, y2);

        const double phi = l * 2 * std::numbers::pi / n;
        c = cardioid_point(phi);

        clear_line2();
        const int colour = plat::get_colour();
        kit::text_at_cell(k, "c =", 1, y2);
        kit::draw_number_label(k, c.x, 8, 6, kit::cell_x(k, 5), y2, colour);
        kit::text_at_cell(k, "+ i.", 14, y2);
        kit::draw_number_label(k, c.y, 8, 6, kit::cell_x(k, 18), y2, colour);
        kit::text_at_cell(k, "ok (y/n) ?", 65, y2);
        blink_mark(d, c, 12, 15);
        if (kit::read_y_or_n()) return;
        draw_point_mark(d, c, 15);
    }
}

// --- The gallery: the steps both programs share -----------------------------

int choose_gallery_number(Dyn& d) {
    kit::Kit& k = d.kit;
    plat::clear_device();
    load_stored_screen(d, "apfel");
    for (int n = 1; n <= 16; ++n) {
        int16_t col, row;
        kit::pixel_of_point(k, d.gallery_parameters[n], col, row);
        kit::draw_cross(k, col, row, 3);
        // The number stands above its cross in the upper half and below it in
        // the lower half, away from the real axis where the marks crowd.
        const int label_row = row < d.origin_row ? row - k.m.char_h - 4 : row + k.m.char_h + 4;
        kit::draw_number_label(k, n, 2, 0, col - k.m.char_w, label_row, 3);
        plat::set_colour(1);
    }
    const int y2 = kit::line2_y(k);
    for (;;) {
        kit::clear_bottom_strip(k);
        if (!d.style.julia_explorer_dialogues)
            kit::text_at_cell(k, "Choose the parameter c in order to display the corresponding Julia set", 1, kit::line1_y(k));
        kit::text_at_cell(k, "Choice of c with number:", 1, y2);
        int16_t n = 0;
        do {
            kit::read_int_at_top(k, n);
        } while (n < 1 || n > 16);
        kit::draw_number_label(k, n, 2, 0, kit::cell_x(k, 28), y2, plat::get_colour());
        if (blink_mark_with_ok(d, d.gallery_parameters[n], 12, 15)) return n;
    }
}

bool gallery_new_choice(Dyn& d) {
    kit::text_at_cell(d.kit, "new choice (y/n) ?", 60, kit::line2_y(d.kit));
    return kit::read_y_or_n();
}

}  // namespace dyn
