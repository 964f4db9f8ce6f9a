// The choice of the parameter c on a picture of the Mandelbrot set: typed on
// the coordinate grid, or as a rational angle on the main cardioid.
//
// Labels whose colour the dialogue does not fix are drawn in the current
// drawing colour, so a text follows whatever colour the last step left set.
#include <numbers>
#include <string>

#include "dynamics/dynamics.h"
#include "platform/screen.h"
#include "selvar/selvar.h"

namespace selvar {

void choose_c_on_grid(dyn::Dyn& d, WorldPoint& c) {
    kit::Kit& k = d.kit;
    const int y2 = kit::line2_y(k);
    WorldPoint typed = c;  // c changes only once confirmed
    for (;;) {
        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, "c[1] =", 1, y2);
        const int col = dyn::read_c_coordinate(d, typed.x, true, 8);
        plat::set_colour(7);
        kit::text_at_cell(k, "; c[2] = ", 17, y2);
        const int row = dyn::read_c_coordinate(d, typed.y, false, 26);
        plat::set_colour(7);

        const bool confirmed = dyn::blink_mark_with_ok(d, typed, 12, 15);
        kit::clear_box(k, 0, 0, 9 * k.m.char_w, 23 * k.m.char_h);
        if (confirmed) {
            c = typed;
            return;
        }
        dyn::draw_point_mark(d, typed, 15);
        kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
        dyn::erase_typed_ticks(d, col, row);
    }
}

void zycloid_choice(dyn::Dyn& d, WorldPoint& c) {
    kit::Kit& k = d.kit;
    const int y2 = kit::line2_y(k);
    auto clear_line2 = [&] { kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y); };

    dyn::load_stored_screen(d, "apfel");
    kit::clear_box(k, 0, 0, 15 * k.m.char_w, 2 * k.m.char_h);
    kit::recompute_axis_pixels(d.kit);

    clear_line2();
    kit::text_at_cell(k, "zycloid-point ... z, continue ... c", 1, y2);
    if (kit::read_choice("zc") == 'c') {
        dyn::whole_picture_grid(d);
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
        for (kit::read_int_at_top(k, n); n == 0; kit::read_int_at_top(k, n)) kit::blank_last_echo(k);
        kit::text_at_cell(k, std::to_string(n), 26, y2);

        const double phi = l * 2 * std::numbers::pi / n;
        c = dyn::cardioid_point(phi);

        clear_line2();
        const int colour = plat::get_colour();
        kit::text_at_cell(k, "c =", 1, y2);
        kit::draw_number_label(k, c.x, 8, 6, kit::cell_x(k, 5), y2, colour);
        kit::text_at_cell(k, "+ i.", 14, y2);
        kit::draw_number_label(k, c.y, 8, 6, kit::cell_x(k, 18), y2, colour);
        kit::text_at_cell(k, "ok (y/n) ?", 65, y2);
        dyn::blink_mark(d, c, 12, 15);
        if (kit::read_y_or_n()) return;
        dyn::draw_point_mark(d, c, 15);
    }
}

}  // namespace selvar
