// The point of a curve that belongs to a parameter value x: the level's
// segments follow, in drawing order, the base-q intervals of x.
#include <string>

#include "platform/screen.h"
#include "plinsk/plinsk.h"

namespace plinsk {

void q_adic_expansion(double x, int n, int m, int64_t& t, std::string& text) {
    // t is 64-bit: ten digits in base 9 already pass 32 bits, and a level deep
    // enough to pass 64 bits needs more records than any disk holds.
    t = 0;
    text = "0.";
    for (int i = 0; i < m; ++i) {
        const double y = n * x;
        const int d = static_cast<int>(y);
        x = y - d;
        t = t * n + d;
        text += std::to_string(d);
    }
}

void ask_special_point(State& s) {
    plat::console_write_lines({"", "", " Should a special point on the curve be marked (y/n)?"});
    if (!kit::read_y_or_n()) {
        s.x = 0;
        return;
    }
    plat::console_clear();
    plat::console_write(" For which parameter value x in [0,1]?  x = ");
    const int col = plat::console_col(), row = plat::console_row();
    do {
        kit::edit_real_field(s.kit, col, row, 5, 3, s.x);
    } while (s.x <= 0 || s.x >= 1);
    plat::console_newline();
    const int q = segments_per_step(s.gen);
    int64_t t;
    std::string digits;
    q_adic_expansion(s.x, q, 10, t, digits);
    std::string line(1, ' ');
    line += std::to_string(q) + "-adic expansion: x = " + digits + "...";
    plat::console_writeln(line);
    plat::console_write_lines({"", " The display of the approximating piecewise linear curve will be inter-",
                               " rupted after the segment indicating the part of the fractal which even-",
                               " tually will contain the point corresponding to the parameter value x.",
                               " The approximating point is the initial point of this segment; it is",
                               " marked first by a brown cross, finally by a cyan cross."});
    plat::read_key();
}

}  // namespace plinsk
