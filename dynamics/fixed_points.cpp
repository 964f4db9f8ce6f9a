// The two fixed points and the period-2 orbit of z^2 - c in closed form, with
// their multipliers, drawn before a Julia picture and listed on request.
#include <cmath>
#include <string>

#include "dynamics/dynamics.h"
#include "kit/numbers.h"
#include "platform/screen.h"

namespace dyn {

double complex_modulus(WorldPoint z) {
    const double m2 = z.x * z.x + z.y * z.y;
    return m2 == 0 ? 0.0 : std::sqrt(m2);
}

// Principal square root by the half-angle formulas: with m = |u| the parts are sqrt((m + x) / 2)
// and sqrt((m - x) / 2), and y takes the sign of u.y. For u = (-3, 4), m is 5, a is 2 and b is 8,
// which gives (1, 2).
WorldPoint complex_sqrt(WorldPoint u) {
    const double m = std::sqrt(u.x * u.x + u.y * u.y);
    const double a = m + u.x;
    const double b = m - u.x;
    // Rounding or underflow in m can leave a or b below zero; the tests then give 0 where sqrt
    // would give NaN.
    WorldPoint root{a > 0 ? std::sqrt(a / 2) : 0.0, b > 0 ? std::sqrt(b / 2) : 0.0};
    if (u.y < 0) root.y = -root.y;
    return root;
}

// Points of period 2 solve f(f(z)) = z, which factors into (z^2 - z - c)(z^2 + z + 1 - c) = 0, so
// each quadratic is solved on its own. At c = (1, 0) the second gives t = (1, 0), z3 = (0, 0) and
// z4 = (-1, 0), which map to each other.
FixedPointData fixed_points(WorldPoint c) {
    FixedPointData f;
    // z^2 - z - c = 0
    const WorldPoint s = complex_sqrt({4 * c.x + 1, 4 * c.y});
    f.z1 = {(1 + s.x) / 2, s.y / 2};
    f.z2 = {(1 - s.x) / 2, -s.y / 2};
    // z^2 + z + 1 - c = 0
    const WorldPoint t = complex_sqrt({4 * c.x - 3, 4 * c.y});
    f.z3 = {(-1 + t.x) / 2, t.y / 2};
    f.z4 = {(-1 - t.x) / 2, -t.y / 2};
    return f;
}

namespace {

std::string pair(WorldPoint z) {
    std::string s = "(";
    s += kit::format_real(z.x, 7, 4);
    s += ",";
    s += kit::format_real(z.y, 7, 4);
    s += ")";
    return s;
}

}  // namespace

void fixed_point_picture(Dyn& d, WorldPoint c, const FixedPointData& data) {
    kit::Kit& k = d.kit;
    const int cw = k.m.char_w;
    draw_axes(d, 7);
    draw_fixed_point_marks(d, c, data);
    kit::clear_bottom_strip(k);
    // The legend's crosses sit on the fixed row 467, in the middle of the
    // prompt line's cells.
    constexpr int kLegendRow = 467;
    const int y = kit::line2_y(k);
    kit::draw_cross(k, 3 * cw, kLegendRow, 7);
    kit::text_at_cell(k, "parameter c", 5, y, 7);
    kit::draw_cross(k, 22 * cw, kLegendRow, 4);
    kit::text_at_cell(k, "fixed points", 24, y, 7);
    kit::draw_cross(k, 42 * cw, kLegendRow, 2);
    kit::text_at_cell(k, "period 2 points", 44, y, 7);
    kit::text_at_cell(k, "press any key", 65, y, 7);
}

// The colours match the legend of fixed_point_picture and the text of fixed_point_lines; keep them
// in step.
void draw_fixed_point_marks(Dyn& d, WorldPoint c, const FixedPointData& f) {
    draw_point_mark(d, c, 7);
    draw_point_mark(d, f.z1, 4);
    draw_point_mark(d, f.z2, 4);
    draw_point_mark(d, f.z3, 2);
    draw_point_mark(d, f.z4, 2);
}

Attractivity fixed_point_lines(Dyn& d, WorldPoint c, const FixedPointData& data) {
    kit::Kit& k = d.kit;
    const double m1 = 2 * complex_modulus(data.z1);
    const double m2 = 2 * complex_modulus(data.z2);
    // By the chain rule the derivative of f(f(z)) is f'(z3) f'(z4) = 2 z3 * 2 z4 at both points,
    // so one number serves for the orbit.
    const double m34 = 4 * complex_modulus(data.z3) * complex_modulus(data.z4);
    const std::string f1 = kit::format_real(m1, 6, 4), f2 = kit::format_real(m2, 6, 4);
    const std::string f34 = kit::format_real(m34, 6, 4);

    auto at = [&](const std::string& s, int cell, int row, int colour) {
        kit::text_at_cell(k, s, cell, row * k.m.char_h, colour);
    };
    kit::clear_box(k, 0, 0, k.m.max_x, 8 * k.m.char_h);
    at("c=" + pair(c) + ";", 10, 1, 7);
    at("fixed points:", 10, 2, 4);
    at("z1=" + pair(data.z1) + "; |f'(z1)|=" + f1, 10, 3, 4);
    if (m1 < 1) at(" attractive", 55, 3, 4);
    at("z2=" + pair(data.z2) + "; |f'(z2)|=" + f2, 10, 4, 4);
    if (m2 < 1) at("attractive", 55, 4, 4);
    at("orbit with period 2:", 10, 5, 2);
    at("z3=" + pair(data.z3) + "; |f\xFD'(z3)|=|f\xFD'(z4)|=" + f34, 10, 6, 2);
    at("z4=" + pair(data.z4), 10, 7, 2);
    if (m34 < 1) at("attractive", 45, 7, 2);
    // The flags use the unrounded values and a strict test: a multiplier of 0.99999 prints as
    // 1.0000 yet counts as attractive, while exactly 1 does not.
    return {m1 < 1, m2 < 1, m34 < 1};
}

void fixed_point_info(Dyn& d, WorldPoint c, double r, int numits, FixedPointData& data) {
    kit::Kit& k = d.kit;
    data = fixed_points(c);
    draw_fixed_point_marks(d, c, data);
    draw_axes(d, 7);
    // Must precede the r and n texts: it clears the top text rows, and those two go on row 1.
    fixed_point_lines(d, c, data);
    kit::text_at_cell(k, "r=" + kit::format_real(r, 3, 1) + ";", 40, k.m.char_h, 7);
    kit::text_at_cell(k, "n=" + std::to_string(numits), 50, k.m.char_h, 7);
}

}  // namespace dyn
