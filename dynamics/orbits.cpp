// Orbits of z^2 - c drawn over the current picture: the first steps one at a
// time if wished, the tail of 12 000 steps, and the cycle the orbit settled on.
// These are the steps both programs share; each wraps them in its own dialogue.
//
// Labels whose colour the dialogue does not fix are drawn in the current
// drawing colour, which the dialogues set to 7 before they start.
#include <cstdint>
#include <string>

#include "dynamics/dynamics.h"
#include "dynamics/escape_time.h"
#include "kit/numbers.h"
#include "platform/screen.h"

namespace dyn {

namespace {

// run_orbit draws crosses up to step 11000 and single pixels from there to 12000. Its loops stop
// on equality with these two ends, so they must stay positive and in increasing order.
constexpr int kFirstPhaseEnd = 11000;
constexpr int kSecondPhaseEnd = 12000;
constexpr int kAlwaysDrawnAfter = 10000;
constexpr int kMaxSearch = 1000;
constexpr double kReturnTolerance = 1e-5;

void step(WorldPoint& z, WorldPoint c) { quadratic_step(z.x, z.y, c.x, c.y); }

bool outside(const kit::Kit& k, int col, int row) {
    return col < 0 || col > k.m.max_x || row < 0 || row > k.m.max_y;
}

char ask_mode(kit::Kit& k) {
    kit::text_at_cell(k, "single steps or orbit (s/o) ?", 40, kit::line2_y(k));
    return kit::read_choice("so");
}

}  // namespace

void choose_start_point(Dyn& d, WorldPoint& z) {
    kit::Kit& k = d.kit;
    const int y1 = kit::line1_y(k), y2 = kit::line2_y(k);
    plat::set_colour(7);
    for (;;) {
        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, "starting point z:", 1, y1);
        kit::text_at_cell(k, "z[1] =", 1, y2);
        kit::read_coordinate_at_top(k, z.x, kit::ClickAnswers::x_then_y, 2);
        const int col = mark_typed_x(d, z.x);
        // mark_typed_x leaves the drawing colour at 4, and the number is drawn in the current
        // colour, hence the reset to 7.
        plat::set_colour(7);
        kit::number_at_cell(k, z.x, 4, 2, 9, y2);

        kit::text_at_cell(k, ", z[2] = ", 14, y2);
        kit::read_coordinate_at_top(k, z.y, kit::ClickAnswers::y, 2);
        const int row = mark_typed_y(d, z.y);
        plat::set_colour(7);
        kit::number_at_cell(k, z.y, 4, 2, 24, y2);

        if (blink_mark_with_ok(d, z, 15, 12)) {
            kit::clear_box(k, 0, 0, 9 * k.m.char_w, 23 * k.m.char_h);
            kit::clear_bottom_strip(k);
            kit::text_at_cell(k, "z=" + kit::format_real(z.x, 4, 2) + "i." + kit::format_real(z.y, 4, 2), 1, y2);
            return;
        }
        // The rejected mark and its ticks are painted over in 15; erase_typed_ticks then leaves
        // colour 7 set, which the prompts of the next pass rely on.
        draw_point_mark(d, z, 15);
        erase_typed_ticks(d, col, row);
    }
}

int16_t read_visible_steps(Dyn& d, int echo_bottom) {
    kit::Kit& k = d.kit;
    const int y2 = kit::line2_y(k);
    kit::clear_bottom_strip(k);
    plat::set_colour(7);
    kit::text_at_cell(k, "number of visible initial steps:", 1, y2);
    int16_t visible = 10000;
    kit::read_int_at_top(k, visible);
    // Over the prompt's last cell: the number's leading blanks take its colon.
    kit::number_at_cell(k, visible, 5, 0, 32, y2);
    kit::clear_box(k, 0, 0, 5 * k.m.char_w, echo_bottom);
    return visible;
}

// Iterates from z0 and stops at the first point off the screen, even one that would come back, or
// at step 12000. The result holds the last point, its step number and whether it was off the
// screen.
OrbitRun run_orbit(Dyn& d, WorldPoint c, WorldPoint z0, int16_t visible) {
    kit::Kit& k = d.kit;
    char mode = ask_mode(k);
    OrbitRun run{z0, 0, false};
    do {
        ++run.n;
        step(run.z, c);
        int16_t col, row;
        kit::pixel_of_point(k, run.z, col, row);
        // With visible = 5 in mode o, steps 1 to 4 are drawn, then nothing until step 10001, so
        // the stretch before the orbit settles stays hidden.
        if (run.n < visible || mode == 's' || run.n > kAlwaysDrawnAfter) kit::draw_cross_dot(k, col, row, 3, 15);
        if (mode == 's') {
            kit::clear_bottom_strip(k);
            mode = ask_mode(k);
        }
        run.out = outside(k, col, row);
    } while (run.n != kFirstPhaseEnd && !run.out);
    if (run.out) return run;
    do {
        ++run.n;
        step(run.z, c);
        int16_t col, row;
        kit::pixel_of_point(k, run.z, col, row);
        if (run.n > kAlwaysDrawnAfter) plat::put_pixel(col, row, 15);
        run.out = outside(k, col, row);
    } while (run.n != kSecondPhaseEnd && !run.out);
    return run;
}

// Counts steps from w until the orbit is back within the tolerance, so the first return, not a
// multiple, is the period. For c = (1, 0) and w = (0, 0) the steps give (-1, 0) and (0, 0), so p =
// 2. A result of 1000 can also mean that no return was found.
int return_period(WorldPoint c, WorldPoint w) {
    WorldPoint z = w;
    int p = 0;
    do {
        ++p;
        step(z, c);
    } while (!(complex_modulus({z.x - w.x, z.y - w.y}) < kReturnTolerance) && p < kMaxSearch);
    return p;
}

void show_cycle(Dyn& d, WorldPoint c, WorldPoint w, int p, const std::string& side_text) {
    kit::Kit& k = d.kit;
    const int y1 = kit::line1_y(k), y2 = kit::line2_y(k);
    do {
        kit::text_at_cell(k, "period: " + std::to_string(p) + "; press any key", 1, y1);
        // Each repeat starts from w again; with p from return_period the last point shown, i = p,
        // is w itself to within the tolerance.
        WorldPoint z = w;
        for (int i = 1; i <= p; ++i) {
            step(z, c);
            kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
            kit::text_at_cell(k, "i = ", 1, y2);
            kit::number_at_cell(k, i, 3, 0, 4, y2);
            kit::text_at_cell(k, "z = (", 8, y2);
            kit::number_at_cell(k, z.x, 8, 5, 13, y2);
            kit::text_at_cell(k, ",", 21, y2);
            kit::number_at_cell(k, z.y, 8, 5, 22, y2);
            kit::text_at_cell(k, ")", 30, y2);
            blink_mark(d, z, 12, 15);
            // blink_mark returns with the key still waiting; reading it here keeps the last one
            // from being queued when the repeat question is asked.
            plat::read_key();
        }
        kit::clear_bottom_strip(k);
        if (!side_text.empty()) kit::text_at_cell(k, side_text, 50, y2);
        kit::text_at_cell(k, "repeat display of periodic points (y/n) ?", 1, y2);
    } while (kit::read_y_or_n());
    kit::clear_bottom_strip(k);
}

}  // namespace dyn
