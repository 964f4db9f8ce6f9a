// The orbit display with the parameter shown beside every question, and the
// orbit of the origin over the stored overview (main-menu option o).
#include <string>

#include "dynamics/dynamics.h"
#include "kit/numbers.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

int16_t ask_visible_steps(dyn::Dyn& d) {
    plat::title_activity("orbit");
    return dyn::read_visible_steps(d, 23 * d.kit.m.char_h);
}

void orbit_display(dyn::Dyn& d, WorldPoint c, WorldPoint z0, int16_t visible) {
    kit::Kit& k = d.kit;
    const int y1 = kit::line1_y(k), y2 = kit::line2_y(k);
    const std::string c_text = "c = " + kit::format_real(c.x, 6, 4) + " + i." + kit::format_real(c.y, 6, 4);
    auto show_c = [&] { kit::text_at_cell(k, c_text, 50, y2); };

    const dyn::OrbitRun run = dyn::run_orbit(d, c, z0, visible);
    if (run.out) {
        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, "n=" + std::to_string(run.n) + "; out of bounds", 1, y2);
        show_c();
        plat::read_key();
        return;
    }

    kit::clear_bottom_strip(k);
    show_c();
    kit::text_at_cell(k, "display periodic points (y/n) ?", 1, y2);
    const bool wanted = kit::read_y_or_n();
    kit::clear_bottom_strip(k);
    if (!wanted) return;

    const int p = dyn::return_period(c, run.z);
    if (p > dyn::kLongestShownPeriod) {
        kit::text_at_cell(k, "insufficient convergence - press any key", 1, y1);
        show_c();
        plat::read_key();
        kit::clear_bottom_strip(k);
        return;
    }
    dyn::show_cycle(d, c, run.z, p, c_text);
}

void orbit_of_origin(dyn::Dyn& d) {
    kit::Kit& k = d.kit;
    WorldPoint c{};
    int16_t visible = 0;
    // Esc on an empty coordinate or step count: back to the main menu, as if
    // the option had not been chosen.
    if (kit::backed_out(k, [&] {
            dyn::window_preset(d, dyn::Preset::mandelbrot);
            kit::enter_graphics(k);
            plat::set_background(15);
            plat::clear_device();
            dyn::load_stored_screen(d, "apfel");
            dyn::whole_picture_grid(d);
            kit::text_at_cell(k, "f(z)=z\xFD-c;", 1, kit::line1_y(k), plat::get_colour());
            choose_c_on_grid(d, c);
            visible = ask_visible_steps(d);
        }))
        return;
    orbit_display(d, c, {0, 0}, visible);
}

}  // namespace selvar
