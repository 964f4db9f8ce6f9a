// The zoom dialogue: the user types the corners of a rectangle read off the
// grid, sees each one marked at the screen edges and by a blinking cross, and
// confirms it; then the escape radius and bound for the new picture.
#include <cmath>
#include <string>

#include "kit/kit.h"
#include "kit/numbers.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

// Ticks at the top edge and at the right edge, where the grid labels leave room.
void column_tick(const State& s, double x, const std::string& exact_x, int colour) {
    plat::set_colour(colour);
    kit::edge_column_tick(column_on_screen(s, x, exact_x));
}

void row_tick(const State& s, double y, const std::string& exact_y, int colour) {
    plat::set_colour(colour);
    kit::edge_row_tick(s.d.kit, row_on_screen(s, y, exact_y));
}

void pixel_of(const State& s, WorldPoint p, const dyn::ExactPoint& e, int16_t& col, int16_t& row) {
    col = column_on_screen(s, p.x, e.x);
    row = row_on_screen(s, p.y, e.y);
}

void erase_corner(const State& s, WorldPoint p, const dyn::ExactPoint& e) {
    column_tick(s, p.x, e.x, 15);
    row_tick(s, p.y, e.y, 15);
    int16_t col, row;
    pixel_of(s, p, e, col, row);
    kit::draw_cross_dot(s.d.kit, col, row, 15, 15);
    plat::set_colour(7);
}

void corner_rectangle(const State& s, const ZoomCorners& c, int colour) {
    int16_t c1, r1, c2, r2;
    pixel_of(s, c.upper_left, c.exact_upper_left, c1, r1);
    pixel_of(s, c.lower_right, c.exact_lower_right, c2, r2);
    plat::set_colour(colour);
    plat::rectangle(c1, r1, c2, r2);
}

// A click at a corner prompt types the clicked pixel's point with the
// decimals that resolve a hundredth of a pixel of the window on screen.
struct CornerPrompt {
    dyn::ExactWindow w;
    int max_x, max_y;
    kit::ClickAnswers answers;
};

void typed_point(const CornerPrompt& p, int col, int row, std::string& x, std::string& y) {
    const dyn::ExactPoint e = dyn::exact_point_of_pixel(p.w, p.max_x, p.max_y, col, row);
    x = dyn::typed_digits(e.x, dyn::decimals_for_pixel(dyn::exact_difference(p.w.x_max, p.w.x_min), p.max_x));
    y = dyn::typed_digits(e.y, dyn::decimals_for_pixel(dyn::exact_difference(p.w.y_max, p.w.y_min), p.max_y));
}

std::string corner_click_keys(const void* context, int col, int row) {
    const CornerPrompt& p = *static_cast<const CornerPrompt*>(context);
    std::string x, y;
    typed_point(p, col, row, x, y);
    const char enter = static_cast<char>(plat::kKeyEnter);
    switch (p.answers) {
        case kit::ClickAnswers::x:
            return x + enter;
        case kit::ClickAnswers::y:
            return y + enter;
        case kit::ClickAnswers::x_then_y:
            break;
    }
    return x + enter + y + enter;
}

std::string corner_pointer_text(const void* context, int col, int row) {
    std::string x, y;
    typed_point(*static_cast<const CornerPrompt*>(context), col, row, x, y);
    return "x = " + x + ", y = " + y;
}

// One coordinate of a corner, kept with every digit typed; v is its double.
// A reply longer than any window can use is refused with a note on the line
// below the prompt; one that does not parse is asked again as every number is.
void read_corner(State& s, kit::ClickAnswers answers, double& v, std::string& exact) {
    kit::Kit& k = s.d.kit;
    const CornerPrompt prompt{exact_window(s), k.m.max_x, k.m.max_y, answers};
    bool noted = false;
    const auto accept = [&](const std::string& line) {
        if (line.size() > dyn::kMaxExactReply) {
            kit::clear_box(k, 0, kit::line3_y(k), k.m.max_x, k.m.max_y);
            kit::text_at_cell(k, "reply too long: at most 100000 characters", 1, kit::line3_y(k));
            noted = true;
            return false;
        }
        return dyn::parse_exact(line, exact) && kit::parse_real(line, v);
    };
    plat::open_point_prompt({corner_click_keys, corner_pointer_text, &prompt});
    // Esc on the empty reply leaves by an exception: the prompt closes then too.
    try {
        kit::read_long_reply_at_top(k, dyn::kMaxExactReply + 1, accept);
    } catch (...) {
        plat::close_point_prompt();
        throw;
    }
    plat::close_point_prompt();
    if (noted) kit::clear_box(k, 0, kit::line3_y(k), k.m.max_x, k.m.max_y);
}

}  // namespace

void zoom_dialogue(State& s, ZoomMode mode, ZoomCorners& chosen, double& chosen_r, int32_t& chosen_numits) {
    // The replies go to copies until the last one is in: a dialogue left by
    // Esc changes nothing.
    ZoomCorners c = chosen;
    WorldPoint& upper_left = c.upper_left;
    WorldPoint& lower_right = c.lower_right;
    double r = chosen_r;
    int32_t numits = chosen_numits;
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
            read_corner(s, kit::ClickAnswers::x_then_y, upper_left.x, c.exact_upper_left.x);
            kit::number_at_cell(k, upper_left.x, 8, 5, 5, line2);
            column_tick(s, upper_left.x, c.exact_upper_left.x, 4);
            kit::text_at_cell(k, ", y = ", 13, line2);
            read_corner(s, kit::ClickAnswers::y, upper_left.y, c.exact_upper_left.y);
            kit::number_at_cell(k, upper_left.y, 8, 5, 16, line2);
            row_tick(s, upper_left.y, c.exact_upper_left.y, 4);
            int16_t col, row;
            pixel_of(s, upper_left, c.exact_upper_left, col, row);
            if (dyn::blink_pixel_with_ok(d, col, row, 15, 12)) break;
            erase_corner(s, upper_left, c.exact_upper_left);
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
            read_corner(s, window_mode ? kit::ClickAnswers::x : kit::ClickAnswers::x_then_y, lower_right.x,
                        c.exact_lower_right.x);
            kit::number_at_cell(k, lower_right.x, 8, 5, 9, line2);
            if (window_mode) {
                // The new window keeps the 4 : 3 shape of the screen: exactly,
                // and in doubles as the pictures of wide windows always had it.
                lower_right.y = upper_left.y - (lower_right.x - upper_left.x) * 3 / 4;
                c.exact_lower_right.y =
                    dyn::lower_edge_for_shape(c.exact_upper_left.y, c.exact_upper_left.x, c.exact_lower_right.x);
                // A window that cannot be drawn is asked for again. No tick is
                // drawn for a refused edge, as erasing it could erase the left one.
                const char* problem = dyn::exact_window_problem(
                    {c.exact_upper_left.x, c.exact_lower_right.x, c.exact_lower_right.y, c.exact_upper_left.y},
                    k.m.max_x, k.m.max_y);
                if (problem) {
                    refused = problem;
                    continue;
                }
                // The note on the edge before is answered: it goes.
                if (refused) kit::clear_box(k, 0, kit::line3_y(k), k.m.max_x, k.m.max_y);
                refused = nullptr;
            }
            column_tick(s, lower_right.x, c.exact_lower_right.x, 4);
            if (!window_mode) {
                kit::text_at_cell(k, ", below = ", 17, line2);
                read_corner(s, kit::ClickAnswers::y, lower_right.y, c.exact_lower_right.y);
                kit::number_at_cell(k, lower_right.y, 8, 5, 27, line2);
            }
            row_tick(s, lower_right.y, c.exact_lower_right.y, 4);
            int16_t col, row;
            pixel_of(s, lower_right, c.exact_lower_right, col, row);
            if (dyn::blink_pixel_with_ok(d, col, row, 12, 15)) break;
            erase_corner(s, lower_right, c.exact_lower_right);
        }

        corner_rectangle(s, c, 4);
        bool ok = false;
        kit::ask_yes_no(k, "window ok", ok);
        if (ok) break;
        corner_rectangle(s, c, 15);
        // Back to the dialogue's own colour, as after a refused corner: the
        // prompts of the next round would be white on white otherwise.
        plat::set_colour(7);
    }

    kit::clear_bottom_strip(k);
    kit::text_at_cell(k, "escape radius r = ", 1, line2);
    kit::read_real_at_top(k, r);
    kit::number_at_cell(k, r, 2, 0, 19, line2);
    kit::text_at_cell(k, "; escape time bound numits = ", 21, line2);
    kit::read_int_at_top(k, numits, 0, kNumitsMax);
    kit::number_at_cell(k, numits, 2, 0, 51, line2);
    chosen = c;
    chosen_r = r;
    chosen_numits = numits;

    dyn::restore_pixel_rectangle(strip_col, strip_row, "rand");
    kit::text_at_cell(k, "press any key", 65, line2);
    plat::read_key();
}

}  // namespace selvar
