// The choice of c on the stored overview (on its grid, or from the gallery),
// the information on the periodic points of the chosen c, and the orbits.
//
// Labels whose colour the dialogue does not fix are drawn in the current
// drawing colour, so a text follows whatever colour the last step left set.
#include <string>

#include "dynamics/dynamics.h"
#include "kit/numbers.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "quorin/quorin.h"

namespace quorin {

void choose_c_on_grid(State& s, WorldPoint& c) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const int y2 = kit::line2_y(k);
    dyn::window_preset(d, dyn::Preset::mandelbrot);
    dyn::load_stored_screen(d, "apfel");
    dyn::whole_picture_grid(d);
    for (;;) {
        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, "f(z) = z\xFD-c", 1, kit::line1_y(k));
        kit::text_at_cell(k, "c[1] = ", 1, y2);
        // The tick's red stays set: "; c[2] = " is drawn in it.
        const int col = dyn::read_c_coordinate(d, c.x, true, 8);
        kit::text_at_cell(k, "; c[2] = ", 17, y2);
        const int row = dyn::read_c_coordinate(d, c.y, false, 26);
        plat::set_colour(7);

        const bool confirmed = dyn::blink_mark_with_ok(d, c, 15, 12);
        kit::clear_box(k, 0, 0, 9 * k.m.char_w, 22 * k.m.char_h);
        if (confirmed) break;
        dyn::draw_point_mark(d, c, 15);
        dyn::erase_typed_ticks(d, col, row);
    }
    plat::set_colour(7);
}

WorldPoint gallery_choice(State& s) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const int y2 = kit::line2_y(k);
    WorldPoint c;
    do {
        dyn::show_gallery_marks(d);
        int n = 0;
        while (n == 0) {
            kit::clear_bottom_strip(k);
            kit::text_at_cell(k, "Choice of c with number:", 1, y2);
            n = dyn::confirm_gallery_number(d);
        }
        c = d.gallery_parameters[n];
        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, "c = (" + kit::format_real(c.x, 9, 6) + "," + kit::format_real(c.y, 9, 6) + ")", 1, y2);
    } while (dyn::gallery_new_choice(d));
    return c;
}

void fixed_point_info(State& s, bool show_r_and_n) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const WorldPoint c = s.parameter_c;
    s.periodic_points = dyn::fixed_points(c);
    dyn::draw_fixed_point_marks(d, c, s.periodic_points);
    julia_axes(s, 7);
    const dyn::Attractivity a = dyn::fixed_point_lines(d, c, s.periodic_points);
    s.attractive_flags[0] = a.z1;
    s.attractive_flags[1] = a.z2;
    s.attractive_flags[2] = s.attractive_flags[3] = a.cycle;
    if (show_r_and_n) {
        kit::text_at_cell(k, "r=" + kit::format_real(s.escape_radius, 3, 1) + ";", 32, k.m.char_h, 7);
        kit::text_at_cell(k, "n=" + std::to_string(s.numits), 42, k.m.char_h, 7);
    }
    kit::clear_bottom_strip(k);
}

int16_t ask_visible_steps(State& s) {
    plat::title_activity("orbit");
    // Typed numbers echo down the left edge here, so the whole strip is cleared.
    return dyn::read_visible_steps(s.d, s.d.kit.m.max_y - 3 * s.d.kit.m.char_h);
}

void orbit_display(State& s, WorldPoint c, WorldPoint z0, int16_t visible) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const int y1 = kit::line1_y(k), y2 = kit::line2_y(k);
    const dyn::OrbitRun run = dyn::run_orbit(d, c, z0, visible);
    if (run.out) {
        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, "n=" + std::to_string(run.n) + ": out of bounds", 1, y2);
        kit::text_at_cell(k, "press any key", 60, y2);
        plat::read_key();
        return;
    }

    kit::clear_bottom_strip(k);
    kit::text_at_cell(k, "display a periodic orbit (y/n) ?", 1, y2);
    if (!kit::read_y_or_n()) return;

    const int p = dyn::return_period(c, run.z);
    if (p > dyn::kLongestShownPeriod) {
        kit::text_at_cell(k, "insufficient convergence - press any key", 1, y1);
        plat::read_key();
        kit::clear_bottom_strip(k);
        return;
    }
    dyn::show_cycle(d, c, run.z, p, "");
}

}  // namespace quorin
