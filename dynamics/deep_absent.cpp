// The deep-zoom engine of a build without MPFR (the web build): windows that
// need it are refused by the zoom dialogue and the gestures, so the pictures
// that are drawn are the double engine's, as in every other build.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "dynamics/deep_zoom.h"
#include "platform/program.h"

namespace dyn {

namespace {

// The exponent e of v = m 2^e, 0.5 <= |m| < 1.
int exponent_of(double v) {
    int e = 0;
    std::frexp(v, &e);
    return e;
}

int bit_width(int n) {
    int w = 0;
    for (unsigned u = static_cast<unsigned>(n); u != 0; u >>= 1) ++w;
    return w;
}

[[noreturn]] void absent() { plat::fatal_error("this build has no deep-zoom engine: the window is too deep"); }

}  // namespace

bool deep_engine_present() { return false; }

// The engine's switch (a pixel spacing below 2^-29 of the largest corner)
// on the corners' doubles; a window the doubles cannot tell apart is deep.
bool needs_deep(const ExactWindow& w, int max_x, int max_y) {
    const double x0 = std::strtod(w.x_min.c_str(), nullptr), x1 = std::strtod(w.x_max.c_str(), nullptr);
    const double y0 = std::strtod(w.y_min.c_str(), nullptr), y1 = std::strtod(w.y_max.c_str(), nullptr);
    const double dx = x1 - x0, dy = y1 - y0;
    if (!std::isfinite(dx) || !std::isfinite(dy) || dx == 0 || dy == 0) return true;
    const int pixel_exp =
        std::min(exponent_of(dx) - bit_width(max_x) + 1, exponent_of(dy) - bit_width(max_y) + 1);
    int corner_exp = 1;
    for (double c : {x0, x1, y0, y1})
        if (c != 0) corner_exp = std::max(corner_exp, exponent_of(c));
    return corner_exp - pixel_exp >= 30;
}

void deep_escape_raster(const DeepRaster&, ColumnSink, void*, int) { absent(); }

void deep_escape_raster_reference(const DeepRaster&, ColumnSink, void*) { absent(); }

}  // namespace dyn
