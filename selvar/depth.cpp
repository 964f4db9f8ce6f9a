// The window of the picture on screen at any depth: its doubles serve the
// kit's marks and the double engine as long as they tell the pixels apart,
// its exact decimals everything beyond.
#include "kit/kit.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

bool same(WorldWindow a, WorldWindow b) {
    return a.x_min == b.x_min && a.x_max == b.x_max && a.y_min == b.y_min && a.y_max == b.y_max;
}

}  // namespace

ZoomCorners corners_of(WorldPoint upper_left, WorldPoint lower_right) {
    return {upper_left, lower_right, {dyn::exact_of_double(upper_left.x), dyn::exact_of_double(upper_left.y)},
            {dyn::exact_of_double(lower_right.x), dyn::exact_of_double(lower_right.y)}};
}

dyn::ExactWindow exact_window_of(const State& s, WorldWindow w) {
    if (same(w, s.exact_view)) return s.exact;
    return dyn::exact_window_of(w.x_min, w.x_max, w.y_min, w.y_max);
}

dyn::ExactWindow exact_window(const State& s) { return exact_window_of(s, s.d.kit.view.w); }

void set_window(State& s, WorldWindow w, const dyn::ExactWindow& e) {
    s.d.kit.view.w = w;
    s.exact = e;
    s.exact_view = w;
}

int16_t column_on_screen(const State& s, double x, const std::string& exact_x) {
    const kit::Kit& k = s.d.kit;
    const dyn::ExactWindow e = exact_window(s);
    if (dyn::doubles_map_pixels(e, k.m.max_x, k.m.max_y)) return kit::column_in_window(k, x);
    return static_cast<int16_t>(dyn::exact_column_of(e, k.m.max_x, exact_x));
}

int16_t row_on_screen(const State& s, double y, const std::string& exact_y) {
    const kit::Kit& k = s.d.kit;
    const dyn::ExactWindow e = exact_window(s);
    if (dyn::doubles_map_pixels(e, k.m.max_x, k.m.max_y)) return kit::row_in_window(k, y);
    return static_cast<int16_t>(dyn::exact_row_of(e, k.m.max_y, exact_y));
}

void title_for_window(const char* what, const dyn::ExactWindow& e) {
    plat::title_activity(std::string(what) + ", " + dyn::centre_and_width(e));
}

}  // namespace selvar
