// Windows kept as exact decimals: the corners the user typed, with every
// digit, and the corners that clicks, drags and the wheel make from them.
// Every operation is exact (decimal numbers are integers times a power of
// ten; a division by the screen size is rounded once, to a stated number of
// decimals), so a window survives any number of zooms without drifting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dynamics/deep_zoom.h"

namespace dyn {

// A point with exact decimal coordinates.
struct ExactPoint {
    std::string x, y;
};

// The longest reply a corner may be typed with, and the most decimals a
// window's pixels may need: beyond them the reference orbit of the engine
// would cost more than any picture is worth.
constexpr std::size_t kMaxExactReply = 100000;
constexpr long kMaxExactDecimals = 100000;

// A typed real (the syntax of kit::parse_real) in its exact canonical form:
// plain digits with a point while that is short, else "<d>.<ddd>e<exp>".
// False for text that does not parse or whose exponent no window could use.
bool parse_exact(std::string_view text, std::string& exact);
// The shortest decimal that reads back as v (v finite).
std::string exact_of_double(double v);
// The double nearest to an exact decimal (correctly rounded).
double nearest_double(const std::string& exact);
ExactWindow exact_window_of(double x_min, double x_max, double y_min, double y_max);

// a - b, a + b; exact.
std::string exact_difference(const std::string& a, const std::string& b);
bool exact_less(const std::string& a, const std::string& b);
bool exact_equal(const std::string& a, const std::string& b);
// The lower edge of a window with the screen's 4 : 3 shape: top - (right - left) * 3 / 4.
std::string lower_edge_for_shape(const std::string& top, const std::string& left, const std::string& right);

// The pixel rules of the pictures, exact: column_of has no range check (the
// result saturates at the 16-bit bounds); row_of gives -1 above the window and
// max_y + 1 below it.
int exact_column_of(const ExactWindow& w, int max_x, const std::string& x);
int exact_row_of(const ExactWindow& w, int max_y, const std::string& y);

// The fewest decimals (at least 0) that resolve a hundredth of a pixel of a
// span cut into `pixels` steps: 10^-d <= span / pixels / 100.
long decimals_for_pixel(const std::string& span, int pixels);
// An exact value that has at most `decimals` decimals, written in plain digits
// with exactly that many: what a user reading them off the screen would type.
std::string typed_digits(const std::string& exact, long decimals);

// The world point of pixel (col, row), as pixel_to_point gives it, rounded to
// the decimals that resolve a hundredth of a pixel of w (halves away from zero).
ExactPoint exact_point_of_pixel(const ExactWindow& w, int max_x, int max_y, int col, int row);

// True when w's nearest doubles map its pixels as well as its exact corners
// do (a pixel spans 2^16 units in the last place of every corner or more), so
// that marks and grids may be placed in doubles.
bool doubles_map_pixels(const ExactWindow& w, int max_x, int max_y);

// Why w cannot be drawn (nullptr when it can): corners equal or reversed, or
// more decimals needed for its pixels than a window may have.
const char* exact_window_problem(const ExactWindow& w, int max_x, int max_y);

// The corners of the 4 : 3 rectangle that a drag from pixel (c0, r0) to
// (c1, r1) spans: its upper left corner at the upper left of the two pixels,
// as wide as the drag is wide, or as its height asks for if that is more.
// False for a drag that spans no pixel either way.
bool drag_corners(const ExactWindow& w, int max_x, int max_y, int c0, int r0, int c1, int r1,
                  ExactPoint& upper_left, std::string& right);
// The window half (zoom in) or twice (out) as wide and high, with the point
// under pixel (col, row) at the same pixel (to a hundredth of a pixel).
ExactWindow zoom_about_pixel(const ExactWindow& w, int max_x, int max_y, int col, int row, bool zoom_in);

// The lines of the coordinate grid of a window other than the start
// picture's, placed exactly: the step d = 10^-j that first makes the height
// more than 10 steps (d at most 1/10), m = nearest(height / d) div 10 steps
// between lines, lines at (nearest(edge / d) + k m) d for k = 1, 2, ... The
// horizontal lines end after the first whose row is less than twice the
// lines' row spacing, the vertical ones after the first whose column is
// beyond max_x less twice their column spacing, or after max_lines.
struct GridLine {
    int pixel;     // row or column, as exact_row_of or exact_column_of gives it
    double value;  // the line's coordinate, for its label
};
struct ExactGrid {
    std::vector<GridLine> rows, columns;
};
ExactGrid exact_window_grid(const ExactWindow& w, int max_x, int max_y, int max_lines);

// "centre x = <x>, y = <y>, width <w>": the centre in scientific notation
// with digits down to a tenth of the window's width, the width to 3 digits.
std::string centre_and_width(const ExactWindow& w);

}  // namespace dyn
