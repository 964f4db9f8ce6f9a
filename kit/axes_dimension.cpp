// Unit axes and the similarity-dimension solver.
#include "kit/axes_dimension.h"

#include <cmath>

#include "platform/screen.h"

namespace kit {

void unit_axes(Kit& k, const AxesStyle& style, int colour) {
    const int col0 = k.view.origin_col, row0 = k.view.origin_row, col1 = k.view.unit_col, row1 = k.view.unit_row;
    plat::set_colour(colour);
    plat::line(k.m.char_w, row0, k.m.max_x - k.m.char_w, row0);
    plat::line(col0, k.m.char_h, col0, k.m.max_y - k.m.char_h);
    horizontal_tick(col0, row1);
    vertical_tick(col1, row0);
    switch (style.labels) {
        case AxesLabels::origin_and_units:
            draw_number_label(k, 0, 1, 0, col0 - 10, row0 + k.m.char_h, colour);
            draw_number_label(k, 1, 1, 0, col1, row0 + k.m.char_h, colour);
            draw_number_label(k, 1, 1, 0, col0 - 10, row1, colour);
            break;
        case AxesLabels::units_offset:
            draw_number_label(k, 1, 1, 0, col0 - 2 * k.m.char_w, row1 - k.m.char_h, colour);
            draw_number_label(k, 1, 1, 0, col1 + k.m.char_w / 2, row0 + k.m.char_h, colour);
            break;
    }
    plat::set_colour(colour);
}

std::optional<double> similarity_dimension(double tol, const double* s, int n) {
    if (n < 1 || !(tol > 0)) return std::nullopt;
    for (int i = 0; i < n; ++i)
        if (!(s[i] > 0 && s[i] < 1)) return std::nullopt;
    // With every constant in (0, 1), F is convex and strictly decreasing and
    // its root lies at or above 0 (F(0) = n - 1). From the left of the root
    // Newton's steps climb monotonically onto it; from d = 1 right of it (a sum
    // of constants below 1) the first step lands left of it, for small
    // constants far below 0, where the powers overflow; the steps then start
    // again from 0, still left of the root. The bound only guards against
    // arithmetic surprises.
    double d = 1;
    for (int step = 0; step < 10000; ++step) {
        double f = -1, g = 0;
        for (int i = 0; i < n; ++i) {
            const double l = std::log(s[i]);
            const double t = std::exp(d * l);
            f += t;
            g += t * l;
        }
        if (!std::isfinite(f) || !std::isfinite(g)) {
            d = 0;
            continue;
        }
        if (!(g < 0)) return std::nullopt;  // every power underflowed: no slope left
        const double delta = f / g;
        d -= delta;
        if (std::fabs(delta) < tol) return d;
    }
    return std::nullopt;
}

}  // namespace kit
