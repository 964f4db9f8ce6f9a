// The small display opened on an escape-time Julia picture: information,
// colour toggle, orbits and the restore of the picture.
#include "dynamics/dynamics.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

constexpr kit::MenuEntry kJuliaOptions[] = {
    {'i', "info:i", ""}, {'t', "toggle escape colour:t", ""}, {'o', "display orbit:o", ""},
    {'r', "restore Julia set:r", ""}, {'b', "back:b", ""},
};
static_assert(kit::menu_well_formed(kJuliaOptions));

}  // namespace

void julia_display(dyn::Dyn& d, double r, int numits, WorldPoint c, bool colour_mode) {
    kit::Kit& k = d.kit;
    dyn::FixedPointData data = dyn::fixed_points(c);
    dyn::window_preset(d, dyn::Preset::julia);
    plat::clear_device();
    dyn::fixed_point_picture(d, c, data);
    plat::read_key();

    WorldPoint start{};
    bool draw = true;
    for (;;) {
        if (draw) {
            plat::clear_device();
            dyn::julia_picture(d, r, numits, c, colour_mode);
            dyn::save_pixel_rectangle(d, k.m.max_x, k.m.max_y, "copyscreen");
            draw = false;
        }
        plat::title_activity("Julia set");
        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, kit::menu_line(kJuliaOptions, ","), 1, kit::line2_y(k), 7);
        switch (kit::read_menu_choice(kJuliaOptions)) {
        case 'i':
            kit::clear_box(k, 0, kit::line2_y(k), k.m.max_x, k.m.max_y);
            dyn::fixed_point_info(d, c, r, numits, data);
            break;
        case 't':
            colour_mode = !colour_mode;
            draw = true;
            break;
        case 'o': {
            WorldPoint z = start;
            int16_t visible = 0;
            // Esc on an empty coordinate or step count: back to this line,
            // no orbit, the start point as it was.
            if (kit::backed_out(k, [&] {
                    dyn::choose_start_point(d, z);
                    visible = ask_visible_steps(d);
                }))
                break;
            start = z;
            orbit_display(d, c, start, visible);
            break;
        }
        case 'r':
            plat::clear_device();
            dyn::restore_pixel_rectangle(k.m.max_x, k.m.max_y, "copyscreen");
            break;
        default:  // b
            return;
        }
    }
}

}  // namespace selvar
