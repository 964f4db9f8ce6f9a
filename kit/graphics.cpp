// The graphics cycle, the world-to-pixel mapping, and the marks the programs put
// on their pictures.
#include <algorithm>
#include <cmath>

#include "kit/kit.h"
#include "platform/screen.h"

namespace kit {

const char* const kBannerCredit = " Fractal explorations on the screen: a suite of five programs";
const char* const kBannerMakers = " Made by the suite's developers for study and pleasure";

namespace {

// Pixel coordinates are 16-bit; anything the mapping cannot express lands on
// the nearest bound, which is off the screen on the same side as the point.
int16_t saturate16(double v) {
    if (v <= -32768.0) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<int16_t>(v);
}

// To the nearest integer, halves away from zero (as std::round), without a
// library call: the level steps round two coordinates of every point. Beyond
// the 16-bit range only the side matters. q is not NaN.
int16_t round_to_pixel(double q) {
    if (q <= -32768.0) return -32768;
    if (q >= 32767.0) return 32767;
    const double a = q < 0 ? -q : q;
    int32_t t = static_cast<int32_t>(a);
    if (a - t >= 0.5) ++t;  // exact: a and its integer part are close
    return saturate16(q < 0 ? -t : t);
}

}  // namespace

// --- Graphics cycle ------------------------------------------------------------

void get_screen_metrics(int16_t& max_x, int16_t& max_y, int16_t& char_w, int16_t& char_h) {
    max_x = static_cast<int16_t>(plat::max_x());
    max_y = static_cast<int16_t>(plat::max_y());
    char_w = static_cast<int16_t>(plat::text_width("O"));
    char_h = static_cast<int16_t>(plat::text_height("O"));
}

void open_graphics(Kit& k) {
    plat::graphics_reset();
    get_screen_metrics(k.m.max_x, k.m.max_y, k.m.char_w, k.m.char_h);
    plat::show_view(plat::View::console);
    // The console the program returns to starts empty, with the cursor at
    // the top left, whatever was on it before the program started.
    plat::console_clear();
}

void enter_graphics(Kit&, int colour) {
    plat::graphics_reset();
    plat::show_view(plat::View::graphics);
    plat::set_background(15);
    if (colour >= 0) plat::set_colour(colour);
}

void enter_graphics(Kit& k) { enter_graphics(k, k.style.graphics_colour); }

void leave_graphics(Kit&) { plat::show_view(plat::View::console); }

// --- Mapping -------------------------------------------------------------------

int16_t column_of(const Kit& k, double x_min, double x_max, double x) {
    // NaN has no place on the screen: it goes far off the left edge, so that
    // point_off_screen says so and plotting it draws nothing.
    if (std::isnan(x) || std::isnan(x_min) || std::isnan(x_max)) return -32768;
    // An empty window has no scale. Its one x is column 0 and everything else
    // lies off the screen on its own side, as for a window of vanishing width.
    if (x_max == x_min) return x == x_min ? 0 : (x < x_min ? -32768 : 32767);
    const double product = k.m.max_x * (x - x_min);
    const double q = product / (x_max - x_min);
    if (std::isnan(q)) return -32768;  // inf/inf from infinite bounds or x
    return round_to_pixel(q);
}

int16_t row_of(const Kit& k, double y_min, double y_max, double y) {
    if (y > y_max) return -1;
    if (y < y_min) return static_cast<int16_t>(k.m.max_y + 1);
    // Both tests fail for NaN: treat it as above the window, off the screen.
    if (std::isnan(y) || std::isnan(y_min) || std::isnan(y_max)) return -1;
    // An empty window: y equals both bounds here, and the y_max bound wins as
    // in the tests above, so it is the top row.
    if (y_max == y_min) return 0;
    const double q = k.m.max_y * (y_max - y) / (y_max - y_min);
    if (std::isnan(q)) return 0;  // inf/inf from infinite bounds
    return round_to_pixel(q);
}

void pixel_of_point(const Kit& k, WorldPoint z, int16_t& col, int16_t& row) {
    col = column_of(k, k.view.w.x_min, k.view.w.x_max, z.x);
    row = row_of(k, k.view.w.y_min, k.view.w.y_max, z.y);
}

bool point_off_screen(const Kit& k, WorldPoint z) {
    int16_t col, row;
    pixel_of_point(k, z, col, row);
    return col < 0 || col > k.m.max_x || row < 0 || row > k.m.max_y;
}

void plot_point(const Kit& k, WorldPoint z, int colour) {
    int16_t col, row;
    pixel_of_point(k, z, col, row);
    plat::put_pixel(col, row, colour);
}

View view_of(const Kit& k, WorldWindow w) {
    return {w, column_of(k, w.x_min, w.x_max, 0), row_of(k, w.y_min, w.y_max, 0), column_of(k, w.x_min, w.x_max, 1),
            row_of(k, w.y_min, w.y_max, 1)};
}

void recompute_axis_pixels(Kit& k) { k.view = view_of(k, k.view.w); }

// --- Clearing and marks --------------------------------------------------------

void clear_box(const Kit& k, int x1, int y1, int x2, int y2) {
    // Boxes around marks near an edge reach past the screen; only the part on
    // the screen can be cleared, and a box wholly off it clears nothing.
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), static_cast<int>(k.m.max_x));
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), static_cast<int>(k.m.max_y));
    if (left <= right && top <= bottom) {
        plat::set_viewport(left, top, right, bottom, true);
        plat::clear_viewport();
    }
    plat::set_viewport(0, 0, k.m.max_x, k.m.max_y, true);
    plat::move_to(0, 0);
}

void horizontal_tick(int x, int y) {
    plat::move_to(x - 4, y);
    plat::line_to(x + 4, y);
}

int16_t column_in_window(const Kit& k, double x) { return column_of(k, k.view.w.x_min, k.view.w.x_max, x); }
int16_t row_in_window(const Kit& k, double y) { return row_of(k, k.view.w.y_min, k.view.w.y_max, y); }

void edge_column_tick(int col) { plat::line(col, 2, col, 15); }
void edge_row_tick(const Kit& k, int row) { plat::line(k.m.max_x - 15, row, k.m.max_x - 2, row); }

void vertical_tick(int x, int y) {
    plat::move_to(x, y - 4);
    plat::line_to(x, y + 4);
}

void draw_cross(const Kit& k, int x, int y, int colour) {
    const int old = plat::get_colour();
    plat::set_colour(colour);
    if (k.style.bold_cross) {
        plat::set_line_style(plat::LineStyle::solid, 3);
        plat::line(x - 7, y, x + 7, y);
        plat::line(x, y - 7, x, y + 7);
        plat::set_colour(old);
        plat::set_line_style(plat::LineStyle::solid, 1);
    } else {
        plat::line(x - 3, y, x + 3, y);
        plat::line(x, y - 3, x, y + 3);
        plat::set_colour(old);
    }
}

void draw_cross_dot(const Kit&, int x, int y, int cross_colour, int dot_colour) {
    const int old = plat::get_colour();
    plat::set_colour(cross_colour);
    plat::line(x - 3, y, x + 3, y);
    plat::line(x, y - 3, x, y + 3);
    plat::put_pixel(x, y, dot_colour);
    plat::set_colour(old);
}

void draw_cleared_cross(const Kit& k, int x, int y, int colour) {
    clear_box(k, x - 5, y - 5, x + 5, y + 5);
    draw_cross(k, x, y, colour);
}

// --- Prompt area ---------------------------------------------------------------

int line1_y(const Kit& k) { return k.m.max_y - 3 * k.m.char_h; }
int line2_y(const Kit& k) { return k.m.max_y - 2 * k.m.char_h; }
int line3_y(const Kit& k) { return k.m.max_y - k.m.char_h; }

void clear_bottom_strip(const Kit& k) { clear_box(k, 0, line1_y(k), k.m.max_x, k.m.max_y); }

}  // namespace kit
