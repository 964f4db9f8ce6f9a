// The bifurcation diagram of the real map x -> x^2 - c over the upper half of
// the start picture: each column is the same c as the Mandelbrot pixels below
// it, so the period doublings sit above the bulbs of the set.
#include <algorithm>

#include "dynamics/escape_time.h"
#include "kit/kit.h"
#include "platform/picture_info.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

constexpr int kIterations = 5120;
constexpr int kSettle = 5000;  // only the iterations after these are plotted

}  // namespace

void feigenbaum_diagram(State& s) {
    plat::title_activity("Feigenbaum diagram");
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const int cw = k.m.char_w, ch = k.m.char_h;
    kit::clear_box(k, 0, 0, k.m.max_x, k.view.origin_row);
    dyn::draw_axes(d, 7);
    plat::picture_begin("Feigenbaum diagram");
    plat::picture_set_window(k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max);

    const int h = kit::row_of(k, k.view.w.y_min, k.view.w.y_max, 0.5);
    plat::set_colour(4);
    plat::line(cw, h, k.m.max_x - cw, h);
    kit::draw_number_label(k, 1, 1, 0, k.view.origin_col - cw, h - ch, 4);
    kit::draw_number_label(k, 0, 1, 0, k.view.origin_col - cw, k.view.origin_row - ch, 4);

    int first = kit::column_of(k, k.view.w.x_min, k.view.w.x_max, -0.25);
    int last = kit::column_of(k, k.view.w.x_min, k.view.w.x_max, 2);
    if (first > last) return;
    // Columns off the screen would plot nothing; on a zoomed window they can
    // number tens of thousands.
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(k.m.max_x));

    const dyn::PixelMapping map{k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max, k.m.max_x, k.m.max_y};
    for (int i = first; i <= last; ++i) {
        const double c = dyn::pixel_x(map, i);
        double x = 0;
        for (int j = 1; j <= kIterations; ++j) {
            x = x * x - c;
            if (j > kSettle) plat::put_pixel(i, kit::row_of(k, k.view.w.y_min, k.view.w.y_max, -x / 2), 4);
        }
        plat::compute_tick();
    }
}

}  // namespace selvar
