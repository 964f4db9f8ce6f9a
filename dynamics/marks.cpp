// The coordinate cross, the two coordinate grids the user reads positions off,
// and the marks that show a typed point on the picture.
#include <cmath>

#include "dynamics/dynamics.h"
#include "dynamics/exact_window.h"
#include "platform/screen.h"
#include "platform/title.h"

namespace dyn {

namespace {

double nearest(double v) { return std::round(v); }  // halves away from zero

// No sensible window has more grid lines than this in either direction (there
// are 10 to 20 across its height); it only bounds windows of absurd shape.
constexpr int kMaxGridLines = 100000;

}  // namespace

WorldPoint point_of_pixel(const kit::Kit& k, int col, int row) {
    const PixelMapping map{k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max, k.m.max_x, k.m.max_y};
    return {pixel_x(map, col), pixel_y(map, row)};
}

void draw_axes(Dyn& d, int colour) {
    kit::Kit& k = d.kit;
    const int cw = k.m.char_w, ch = k.m.char_h;
    plat::set_colour(colour);
    plat::line(cw, k.view.origin_row, k.m.max_x - cw, k.view.origin_row);
    plat::line(k.view.origin_col, ch, k.view.origin_col, k.m.max_y - ch);
    const int col2 = kit::column_in_window(k, 2), col_minus1 = kit::column_in_window(k, -1);
    kit::horizontal_tick(k.view.origin_col, k.view.unit_row);
    kit::vertical_tick(k.view.unit_col, k.view.origin_row);
    kit::vertical_tick(col2, k.view.origin_row);
    kit::vertical_tick(col_minus1, k.view.origin_row);
    kit::draw_number_label(k, 0, 1, 0, k.view.origin_col - cw, k.view.origin_row + 3, colour);
    kit::draw_number_label(k, 1, 1, 0, k.view.origin_col - cw, k.view.unit_row - ch, colour);
    kit::draw_number_label(k, 1, 1, 0, k.view.unit_col, k.view.origin_row - ch, colour);
    kit::draw_number_label(k, 2, 1, 0, col2 + 3, k.view.origin_row - ch, colour);
    kit::draw_number_label(k, -1, 1, 0, col_minus1, k.view.origin_row - ch, colour);
}

void whole_picture_grid(Dyn& d) {
    kit::Kit& k = d.kit;
    const int label_colour = d.style.grid_label_colour;
    plat::set_colour(3);
    for (int i = -10; i <= 20; ++i) {
        const double x = i / 10.0;
        const int col = kit::column_in_window(k, x);
        plat::line(col, k.view.origin_row, col, k.view.unit_row);
        if (i % 5 == 0) kit::draw_number_label(k, x, 3, 1, col - 12, k.view.unit_row - 2 * k.m.char_h, label_colour);
    }
    const int left = kit::column_in_window(k, -1), right = kit::column_in_window(k, 2);
    for (int i = 0; i <= 10; ++i) {
        const double y = i / 10.0;
        const int row = kit::row_in_window(k, y);
        plat::line(left, row, right, row);
        kit::draw_number_label(k, y, 3, 1, right + k.m.char_w, row, label_colour);
    }
    plat::set_colour(1);
}

void window_grid(Dyn& d) {
    kit::Kit& k = d.kit;
    const int cw = k.m.char_w, ch = k.m.char_h;
    const double height = k.view.w.y_max - k.view.w.y_min;
    const double width = k.view.w.x_max - k.view.w.x_min;
    plat::set_colour(7);
    // A window without a positive, finite extent has no grid spacing: the
    // search for the step below would never end and the lines never leave it.
    if (!(height > 0 && width > 0 && std::isfinite(height) && std::isfinite(width))) {
        plat::set_colour(1);
        return;
    }

    double step = 1;
    do {
        step /= 10;
    } while (!(height / step > 10));  // ends at step 0 at the latest, where height/0 is inf
    // Whole multiples of step between lines; a double, since on a huge window
    // the count does not fit any integer type.
    const double m = std::floor(nearest(height / step) / 10);
    const double row_step = nearest(m * step * k.m.max_y / height);
    const double col_step = nearest(m * step * k.m.max_x / width);

    int n = 0;  // shared by both loops
    double previous = -INFINITY;
    for (;;) {
        ++n;
        const double y = (nearest(k.view.w.y_min / step) + n * m) * step;
        const int row = kit::row_in_window(k, y);
        plat::line(2 * cw, row, k.m.max_x - 6 * cw, row);
        kit::number_at_cell(k, y, 10, 7, 70, row, 7);
        // Far from zero the line positions stop advancing once the spacing is
        // below the precision of the coordinates; then no further line is new.
        if (row < 2 * row_step || !(y > previous) || n >= kMaxGridLines) break;
        previous = y;
    }

    n = 0;
    previous = -INFINITY;
    for (;;) {
        ++n;
        const double x = (nearest(k.view.w.x_min / step) + n * m) * step;
        const int col = kit::column_in_window(k, x);
        plat::line(col, 2 * ch, col, k.m.max_y - 3 * ch);
        if (n % 3 == 2) kit::draw_number_label(k, x, 10, 7, col - 5 * cw, ch, 7);
        if (col > k.m.max_x - 2 * col_step || !(x > previous) || n >= kMaxGridLines) break;
        previous = x;
    }
    plat::set_colour(1);
}

void window_grid(Dyn& d, const ExactWindow& w) {
    kit::Kit& k = d.kit;
    if (doubles_map_pixels(w, k.m.max_x, k.m.max_y)) {
        window_grid(d);
        return;
    }
    // Where doubles no longer tell the pixels apart, the same lines placed
    // exactly; the labels show what a double of the line's place shows.
    const int cw = k.m.char_w, ch = k.m.char_h;
    const ExactGrid g = exact_window_grid(w, k.m.max_x, k.m.max_y, kMaxGridLines);
    plat::set_colour(7);
    for (const GridLine& l : g.rows) {
        plat::line(2 * cw, l.pixel, k.m.max_x - 6 * cw, l.pixel);
        kit::draw_number_label(k, l.value, 10, 7, 70 * cw, l.pixel, 7);
    }
    int n = 0;
    for (const GridLine& l : g.columns) {
        plat::line(l.pixel, 2 * ch, l.pixel, k.m.max_y - 3 * ch);
        if (++n % 3 == 2) kit::draw_number_label(k, l.value, 10, 7, l.pixel - 5 * cw, ch, 7);
    }
    plat::set_colour(1);
}

namespace {

// Blinks until a key is waiting; the cross always ends in colour2. A key that
// comes during the first half of a pair ends the pair at once: keys typed
// while the mark still blinked would otherwise pile up behind the answer.
void blink(Dyn& d, int col, int row, int colour1, int colour2, bool with_ok) {
    kit::Kit& k = d.kit;
    plat::discard_input();
    if (with_ok) {
        kit::clear_box(k, 70 * k.m.char_w, kit::line1_y(k), k.m.max_x, k.m.max_y);
        kit::text_at_cell(k, "ok (y/n) ?", 70, kit::line2_y(k), 7);
    }
    for (;;) {
        kit::draw_cross(k, col, row, colour1);
        const bool early = plat::pause_ms_until_key(200);
        kit::draw_cross(k, col, row, colour2);
        if (early || plat::pause_ms_until_key(200) || plat::key_waiting()) break;
    }
}

}  // namespace

bool blink_pixel_with_ok(Dyn& d, int col, int row, int colour1, int colour2) {
    // "ok (y/n) ?" stands from the first blink: the title says so as long.
    plat::title_wait("y or n");
    blink(d, col, row, colour1, colour2, true);
    return plat::read_key_for("y or n") == 'y';
}

bool blink_mark_with_ok(Dyn& d, WorldPoint p, int colour1, int colour2) {
    int16_t col, row;
    kit::pixel_of_point(d.kit, p, col, row);
    return blink_pixel_with_ok(d, col, row, colour1, colour2);
}

void blink_mark(Dyn& d, WorldPoint p, int colour1, int colour2) {
    int16_t col, row;
    kit::pixel_of_point(d.kit, p, col, row);
    blink(d, col, row, colour1, colour2, false);
}

void draw_point_mark(Dyn& d, WorldPoint p, int colour) {
    int16_t col, row;
    kit::pixel_of_point(d.kit, p, col, row);
    kit::draw_cross(d.kit, col, row, colour);
}

int16_t mark_typed_x(Dyn& d, double x) {
    const int16_t col = kit::column_in_window(d.kit, x);
    plat::set_colour(4);
    kit::edge_column_tick(col);
    return col;
}

int16_t mark_typed_y(Dyn& d, double y) {
    const int16_t row = kit::row_in_window(d.kit, y);
    plat::set_colour(4);
    kit::edge_row_tick(d.kit, row);
    return row;
}

int16_t read_c_coordinate(Dyn& d, double& v, bool is_x, int label_cell) {
    kit::Kit& k = d.kit;
    kit::read_coordinate_at_top(k, v, is_x ? kit::ClickAnswers::x_then_y : kit::ClickAnswers::y, 6);
    const int16_t at = is_x ? mark_typed_x(d, v) : mark_typed_y(d, v);
    kit::draw_number_label(k, v, 8, 6, kit::cell_x(k, label_cell), kit::line2_y(k), 7);
    return at;
}

void erase_typed_ticks(Dyn& d, int col, int row) {
    plat::set_colour(15);
    kit::edge_column_tick(col);
    kit::edge_row_tick(d.kit, row);
    plat::set_colour(7);
}

}  // namespace dyn
