// Escape-time pictures of the filled Julia set of z^2 - c.
#include "dynamics/dynamics.h"
#include "dynamics/escape_time.h"
#include "platform/picture_info.h"
#include "platform/screen.h"

namespace dyn {

namespace {

struct JuliaSink {
    bool colour_mode;
    int row_first, row_count;
};

void set_column(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    const JuliaSink& j = *static_cast<const JuliaSink*>(context);
    for (int i = 0; i < j.row_count; ++i) {
        // The set itself is blue in both modes; escaped points get their count's
        // colour in the chart and keep whatever the screen holds in blue mode.
        if (!escaped[i])
            plat::put_pixel(col, j.row_first + i, 1);
        else if (j.colour_mode)
            plat::put_pixel(col, j.row_first + i, counts[i] % 16);
    }
    plat::compute_tick();
}

}  // namespace

void julia_picture(Dyn& d, double r, int numits, WorldPoint c, bool colour_mode) {
    kit::Kit& k = d.kit;
    if (d.style.julia_clears_echo_strip) kit::clear_box(k, 0, 0, 6 * k.m.char_w, k.m.max_y - 3 * k.m.char_h);
    window_preset(d, dyn::Preset::julia);
    plat::picture_begin("Julia set");
    plat::picture_set_window(k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max);
    plat::picture_set_r(r);
    plat::picture_set_numits(numits);
    plat::picture_set_c(c.x, c.y);
    plat::picture_set_colour_mode(colour_mode);

    EscapeRaster job{};
    job.map = {k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max, k.m.max_x, k.m.max_y};
    job.col_first = kit::column_of(k, k.view.w.x_min, k.view.w.x_max, -2);
    job.col_last = kit::column_of(k, k.view.w.x_min, k.view.w.x_max, 2);
    job.row_first = kit::row_of(k, k.view.w.y_min, k.view.w.y_max, 1.5);
    job.row_last = kit::row_of(k, k.view.w.y_min, k.view.w.y_max, -1.5);
    job.parameter_plane = false;
    job.cx = c.x;
    job.cy = c.y;
    job.r = r;
    job.numits = numits;
    job.counting = d.style.escape_counting;
    JuliaSink sink{colour_mode, job.row_first, job.row_last - job.row_first + 1};
    escape_raster_kept(job, set_column, &sink);
}

}  // namespace dyn
