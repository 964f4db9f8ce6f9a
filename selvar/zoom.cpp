// The zoom dialogue: the user types the corners of a rectangle read off the
// grid, sees each one marked at the screen edges and by a blinking cross, and
// confirms it; then the escape radius and bound for the new picture.
#include <cmath>
#include <string>

#include "kit/kit.h"
#include "kit/real48.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

// Ticks at the top edge and at the right edge, where the grid labels leave room.
void column_tick(const kit::Kit& k, double x, int colour) {
    plat::set_colour(colour);
    kit::edge_column_tick(kit::column_in_window(k, x));
}

void row_tick(const kit::Kit& k, double y, int colour) {
    plat::set_colour(colour);
    kit::edge_row_tick(k, kit::row_in_window(k, y));
}

void erase_corner(const kit::Kit& k, WorldPoint p) {
    column_tick(k, p.x, 15);
    row_tick(k, p.y, 15);
    int16_t col, row;
    kit::pixel_of_point(k, p, col, row);
    kit::draw_cross_dot(k, col, row, 15, 15);
    plat::set_colour(7);
}

void corner_rectangle(const kit::Kit& k, WorldPoint a, WorldPoint b, int colour) {
    int16_t c1, r1, c2, r2;
    kit::pixel_of_point(k, a, c1, r1);
    kit::pixel_of_point(k, b, c2, r2);
    plat::set_colour(colour);
    plat::rectangle(c1, r1, c2, r2);
}

double as_stored(double x) { return kit::real48_decode(kit::real48_encode(x)); }

// Why a new window cannot be taken (nullptr when it can), as a one-line note.
// Every mapping divides by the width and the height, a reversed window shows
// nothing, and the catalogue keeps the edges as 6-byte reals: edges that are
// equal or reversed there would come back as a window of no extent.
const char* window_problem(WorldPoint upper_left, WorldPoint lower_right) {
    const double width = lower_right.x - upper_left.x;
    const double height = upper_left.y - lower_right.y;
    if (!std::isfinite(width) || !std::isfinite(height)) return "window too large: choose another right edge";
    if (width == 0 || height == 0) return "empty window: choose another right edge";
    if (width < 0 || height < 0) return "right edge left of the left edge: choose another one";
    if (!(as_stored(upper_left.x) < as_stored(lower_right.x)) || !(as_stored(lower_right.y) < as_stored(upper_left.y)))
        return "window too narrow to be stored: choose another right edge";
    return nullptr;
}

}  // namespace

void zoom_dialogue(State& s, ZoomMode mode, WorldPoint& chosen_upper_left, WorldPoint& chosen_lower_right,
                   double& chosen_r, int16_t& chosen_numits) {
    // The replies go to copies until the last one is in: a dialogue left by
    // Esc changes nothing.
    WorldPoint upper_left = chosen_upper_left, lower_right = chosen_lower_right;
    double r = chosen_r;
    int16_t numits = chosen_numits;
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const bool window_mode = mode == ZoomMode::window;
    plat::title_activity(window_mode ? "Mandelbrot set: new window" : "Mandelbrot set: detail");
    const int line1 = kit::line1_y(k), line2 = kit::line2_y(k);

    // The dialogue's texts and numbers follow the drawing colour: 7 at the
    // start, red once a corner tick has been drawn.
    plat::set_colour(7);
    // The console echo of typed numbers lands in this strip at the top left.
    const int strip_col = 10 * k.m.char_w, strip_row = line1;
    dyn::save_pixel_rectangle(d, strip_col, strip_row, "rand");

    for (;;) {
        for (;;) {  // upper left corner
            kit::clear_bottom_strip(k);
            kit::text_at_cell(k,
                    window_mode ? "left upper corner for the new window:"
                                : "left upper corner for the enhanced rectangle:",
                    1, line1);
            kit::text_at_cell(k, "x = ", 1, line2);
            kit::read_coordinate_at_top(k, upper_left.x, kit::ClickAnswers::x_then_y, 5);
            kit::number_at_cell(k, upper_left.x, 8, 5, 5, line2);
            column_tick(k, upper_left.x, 4);
            kit::text_at_cell(k, ", y = ", 13, line2);
            kit::read_coordinate_at_top(k, upper_left.y, kit::ClickAnswers::y, 5);
            kit::number_at_cell(k, upper_left.y, 8, 5, 16, line2);
            row_tick(k, upper_left.y, 4);
            if (dyn::blink_mark_with_ok(d, upper_left, 15, 12)) break;
            erase_corner(k, upper_left);
        }

        const char* refused = nullptr;
        for (;;) {  // lower right corner
            kit::clear_bottom_strip(k);
            kit::text_at_cell(k,
                    window_mode ? "right lower corner for the new window:"
                                : "right lower corner for the enhanced rectangle:",
                    1, line1);
            if (refused) kit::text_at_cell(k, refused, 1, kit::line3_y(k));
            kit::text_at_cell(k, "right = ", 1, line2);
            // In a window the lower edge follows from the shape of the screen.
            kit::read_coordinate_at_top(k, lower_right.x,
                                        window_mode ? kit::ClickAnswers::x : kit::ClickAnswers::x_then_y, 5);
            kit::number_at_cell(k, lower_right.x, 8, 5, 9, line2);
            if (window_mode) {
                // The new window keeps the 4 : 3 shape of the screen.
                lower_right.y = upper_left.y - (lower_right.x - upper_left.x) * 3 / 4;
                // A window that cannot be drawn or kept is asked for again. No
                // tick is drawn for a refused edge, as erasing it could erase
                // the left one.
                const char* problem = window_problem(upper_left, lower_right);
                if (problem) {
                    refused = problem;
                    continue;
                }
                // The note on the edge before is answered: it goes.
                if (refused) kit::clear_box(k, 0, kit::line3_y(k), k.m.max_x, k.m.max_y);
                refused = nullptr;
            }
            column_tick(k, lower_right.x, 4);
            if (!window_mode) {
                kit::text_at_cell(k, ", below = ", 17, line2);
                kit::read_coordinate_at_top(k, lower_right.y, kit::ClickAnswers::y, 5);
                kit::number_at_cell(k, lower_right.y, 8, 5, 27, line2);
            }
            row_tick(k, lower_right.y, 4);
            if (dyn::blink_mark_with_ok(d, lower_right, 12, 15)) break;
            erase_corner(k, lower_right);
        }

        corner_rectangle(k, upper_left, lower_right, 4);
        bool ok = false;
        kit::ask_yes_no(k, "window ok", ok);
        if (ok) break;
        corner_rectangle(k, upper_left, lower_right, 15);
        // Back to the dialogue's own colour, as after a refused corner: the
        // prompts of the next round would be white on white otherwise.
        plat::set_colour(7);
    }

    kit::clear_bottom_strip(k);
    kit::text_at_cell(k, "escape radius r = ", 1, line2);
    kit::read_real_at_top(k, r);
    kit::number_at_cell(k, r, 2, 0, 19, line2);
    kit::text_at_cell(k, "; escape time bound numits = ", 21, line2);
    kit::read_int_at_top(k, numits);
    kit::number_at_cell(k, numits, 2, 0, 51, line2);
    chosen_upper_left = upper_left;
    chosen_lower_right = lower_right;
    chosen_r = r;
    chosen_numits = numits;

    dyn::restore_pixel_rectangle(strip_col, strip_row, "rand");
    kit::text_at_cell(k, "press any key", 65, line2);
    plat::read_key();
}

}  // namespace selvar
