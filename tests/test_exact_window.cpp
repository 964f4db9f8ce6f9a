// Windows with exact decimal corners: typed corners kept with every digit,
// the pixel rules evaluated exactly, and the corners that clicks, drags and
// the wheel make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dynamics/exact_window.h"

namespace {

using dyn::ExactWindow;

// "0." and d zeros, then tail.
std::string zeros_then(int d, const std::string& tail) {
    return "0." + std::string(static_cast<size_t>(d), '0') + tail;
}

TEST(ExactWindow, TypedRealsKeepEveryDigit) {
    struct Case {
        const char* typed;
        const char* exact;  // nullptr: refused
    };
    const std::vector<Case> cases = {
        {"0.4", "0.4"},         {"  -1.50", "-1.5"},     {"+2", "2"},          {"1e-3", "0.001"},
        {"0.000", "0"},         {"-0", "0"},             {"12.5E+2", "1250"},  {"1e30", "1e30"},
        {"1.25e-40", "1.25e-40"}, {"0,5", nullptr},      {".5", nullptr},      {"1.", nullptr},
        {"", nullptr},          {"1e", nullptr},         {"1e9999999", nullptr}, {"2 ", nullptr},
    };
    for (const Case& c : cases) {
        std::string exact;
        const bool ok = dyn::parse_exact(c.typed, exact);
        EXPECT_EQ(ok, c.exact != nullptr) << c.typed;
        if (ok && c.exact) {
            EXPECT_EQ(exact, c.exact) << c.typed;
        }
    }
    // A decimal of 1 010 digits stays whole.
    const std::string deep = "-0.7" + std::string(1008, '3') + "1";
    std::string exact;
    ASSERT_TRUE(dyn::parse_exact(deep, exact));
    EXPECT_EQ(exact, deep);
    EXPECT_EQ(dyn::nearest_double(exact), -0.7333333333333333);
}

TEST(ExactWindow, ShapeAndDifferencesAreExact) {
    // In doubles 0.3 - 0.4 * 3 / 4 is -5.55e-17; exactly it is 0.
    EXPECT_EQ(dyn::lower_edge_for_shape("0.3", "0", "0.4"), "0");
    const std::string left = "-0.75" + std::string(997, '0') + "5";
    const std::string right = "-0.75" + std::string(997, '0') + "1";
    EXPECT_EQ(dyn::exact_difference(right, left), "4e-1000");
    EXPECT_TRUE(dyn::exact_less(left, right));
    EXPECT_EQ(dyn::lower_edge_for_shape("0.1", left, right), zeros_then(1, std::string(998, '9') + "7"));
}

// The window 4e-1000 wide at x = -0.75 and its pixels.
ExactWindow deep_window() {
    const std::string x_min = "-0.75" + std::string(997, '0') + "5";
    const std::string x_max = "-0.75" + std::string(997, '0') + "1";
    const std::string y_max = "0.1" + std::string(998, '0') + "3";
    return {x_min, x_max, dyn::lower_edge_for_shape(y_max, x_min, x_max), y_max};
}

TEST(ExactWindow, PixelRulesMatchTheDoubleOnesOnWideWindows) {
    const ExactWindow w = dyn::exact_window_of(-2, 2, -1, 1);
    struct Case {
        const char* v;
        int pixel;
    };
    // The mapping's own table: halves away from zero, no clipping across, -1
    // and max_y + 1 beyond the top and the bottom.
    for (const Case& c : std::vector<Case>{{"-2", 0}, {"2", 639}, {"0", 320}, {"-2.5", -80}, {"1", 479}})
        EXPECT_EQ(dyn::exact_column_of(w, 639, c.v), c.pixel) << c.v;
    for (const Case& c : std::vector<Case>{{"1", 0}, {"-1", 479}, {"0", 240}, {"1.5", -1}, {"-1.5", 480}})
        EXPECT_EQ(dyn::exact_row_of(w, 479, c.v), c.pixel) << c.v;
    EXPECT_EQ(dyn::exact_column_of(w, 639, "1e9"), 32767);  // saturates
    EXPECT_EQ(dyn::exact_column_of(w, 639, "-1e9"), -32768);
}

// A click types the pixel's point with the decimals that resolve a hundredth
// of a pixel: on a screen 50 times finer it lands on the matching fine pixel,
// so it is at most a fiftieth of a pixel off, at every depth.
TEST(ExactWindow, ClickTableAtDepth) {
    struct Case {
        const char* name;
        ExactWindow w;
        long x_decimals, y_decimals;
    };
    const std::vector<Case> cases = {
        {"start picture", dyn::exact_window_of(-1.5, 2.5, -1.5, 1.5), 5, 5},
        {"wide zoom", {"0", "0.01", "0.2925", "0.3"}, 7, 7},
        {"width 1e-20", {"-0.75", "-0.74999999999999999999", "0.1", "0.1000000000000000000075"}, 25, 25},
        {"width 4e-1000", deep_window(), 1005, 1005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dyn::decimals_for_pixel(dyn::exact_difference(c.w.x_max, c.w.x_min), 639), c.x_decimals);
        EXPECT_EQ(dyn::decimals_for_pixel(dyn::exact_difference(c.w.y_max, c.w.y_min), 479), c.y_decimals);
        for (int col : {0, 1, 320, 638, 639})
            for (int row : {0, 1, 240, 478, 479}) {
                const dyn::ExactPoint p = dyn::exact_point_of_pixel(c.w, 639, 479, col, row);
                EXPECT_EQ(dyn::exact_column_of(c.w, 639, p.x), col);
                EXPECT_EQ(dyn::exact_row_of(c.w, 479, p.y), row);
                EXPECT_EQ(dyn::exact_column_of(c.w, 639 * 50, p.x), col * 50) << col;
                // Rows beyond the window's edges would go to -1 or max_y + 1.
                if (row > 0 && row < 479) {
                    EXPECT_EQ(dyn::exact_row_of(c.w, 479 * 50, p.y), row * 50) << row;
                }
            }
    }
    // Today's start picture: the centre column's point to 5 decimals.
    EXPECT_EQ(dyn::exact_point_of_pixel(dyn::exact_window_of(-1.5, 2.5, -1.5, 1.5), 639, 479, 320, 240).x, "0.50313");
}

TEST(ExactWindow, BadWindowsAreNamed) {
    const auto problem = [](ExactWindow w) {
        const char* p = dyn::exact_window_problem(w, 639, 479);
        return std::string(p ? p : "");
    };
    EXPECT_EQ(problem({"0", "0.4", "0", "0.3"}), "");
    EXPECT_EQ(problem(deep_window()), "");
    EXPECT_EQ(problem({"0.1", "0.10", "0", "0.3"}), "empty window: choose another right edge");
    EXPECT_EQ(problem({"0.2", "0.1", "0", "0.3"}), "right edge left of the left edge: choose another one");
    EXPECT_EQ(problem({"-1e308", "1e308", "0", "1"}), "window too large: choose another right edge");
    EXPECT_EQ(problem({"0", "1e-100000", "0", "1"}), "window too deep: its pixels need more than 100000 decimals");
}

TEST(ExactWindow, DragKeepsTheScreenShape) {
    const ExactWindow w{"0", "6.39", "0", "4.79"};  // a hundredth per pixel
    dyn::ExactPoint ul;
    std::string right;
    // Wider than high: the drag's width; the corners in either order.
    ASSERT_TRUE(dyn::drag_corners(w, 639, 479, 300, 100, 100, 150, ul, right));
    EXPECT_EQ(ul.x, "1");
    EXPECT_EQ(ul.y, "3.79");
    EXPECT_EQ(right, "3");
    // Higher than wide: 80 rows make 0.8 * 4 / 3 across.
    ASSERT_TRUE(dyn::drag_corners(w, 639, 479, 100, 100, 110, 180, ul, right));
    EXPECT_EQ(right, "2.0667");
    EXPECT_FALSE(dyn::drag_corners(w, 639, 479, 5, 5, 5, 5, ul, right));
}

TEST(ExactWindow, WheelKeepsThePointUnderThePointer) {
    for (const ExactWindow& w : {dyn::exact_window_of(-1.5, 2.5, -1.5, 1.5), deep_window()}) {
        const ExactWindow in = dyn::zoom_about_pixel(w, 639, 479, 100, 400, true);
        const std::string width = dyn::exact_difference(w.x_max, w.x_min);
        EXPECT_TRUE(dyn::exact_equal(dyn::exact_difference(in.x_max, in.x_min),
                                     dyn::exact_difference(width, dyn::exact_difference(in.x_max, in.x_min))));
        const dyn::ExactPoint before = dyn::exact_point_of_pixel(w, 639, 479, 100, 400);
        EXPECT_EQ(dyn::exact_column_of(in, 639 * 20, before.x), 100 * 20);
        EXPECT_EQ(dyn::exact_row_of(in, 479 * 20, before.y), 400 * 20);
        const ExactWindow out = dyn::zoom_about_pixel(in, 639, 479, 100, 400, false);
        EXPECT_EQ(dyn::exact_column_of(out, 639 * 20, before.x), 100 * 20);
        EXPECT_TRUE(dyn::exact_equal(dyn::exact_difference(out.x_max, out.x_min), width));
    }
}

TEST(ExactWindow, GridLinesArePlacedExactly) {
    // Height 0.3: steps of 0.01, lines 0.03 apart, the last one above twice
    // the row spacing of 48.
    const dyn::ExactGrid g = dyn::exact_window_grid({"0", "0.4", "0", "0.3"}, 639, 479, 100000);
    std::vector<int> rows;
    for (const dyn::GridLine& l : g.rows) rows.push_back(l.pixel);
    EXPECT_EQ(rows, (std::vector<int>{431, 383, 335, 287, 240, 192, 144, 96, 48}));
    EXPECT_EQ(g.rows[1].value, 0.06);
    // A window 4e-1000 wide whose corners lie on its grid's steps has the
    // lines of the window [0, 4] x [0, 3] at the same pixels.
    const std::string x_max = "-0.74" + std::string(997, '9') + "6";
    const std::string y_max = "0.1" + std::string(998, '0') + "3";
    const dyn::ExactGrid deep = dyn::exact_window_grid({"-0.75", x_max, "0.1", y_max}, 639, 479, 100000);
    const dyn::ExactGrid wide = dyn::exact_window_grid({"0", "4", "0", "3"}, 639, 479, 100000);
    ASSERT_EQ(deep.rows.size(), wide.rows.size());
    ASSERT_EQ(deep.columns.size(), wide.columns.size());
    for (size_t i = 0; i < deep.rows.size(); ++i) EXPECT_EQ(deep.rows[i].pixel, wide.rows[i].pixel);
    for (size_t i = 0; i < deep.columns.size(); ++i) EXPECT_EQ(deep.columns[i].pixel, wide.columns[i].pixel);
    EXPECT_GT(wide.columns.size(), 10u);
}

TEST(ExactWindow, TitleTellsTheCornersApart) {
    EXPECT_EQ(dyn::centre_and_width(dyn::exact_window_of(-1.5, 2.5, -1.5, 1.5)),
              "centre x = 5e-1, y = 0, width 4.00e0");
    EXPECT_EQ(dyn::centre_and_width(deep_window()),
              "centre x = -7.5" + std::string(997, '0') + "30e-1, y = 1." + std::string(998, '0') +
                  "15e-1, width 4.00e-1000");
}

// The width's digits are counted from its bit length and checked against a
// power of ten: one digit too many or too few moves the rounding place and
// shows as a fourth digit or a lost one. Widths at the powers of ten, at a
// limb boundary, and with many digits, negative centres included.
TEST(ExactWindow, WidthDigitsAtPowersOfTen) {
    struct Case {
        std::string left, right;
        const char* width;
    };
    const std::string nines(1200, '9');
    const std::vector<Case> cases = {
        {"0", "9", "9.00e0"},
        {"0", "10", "1.00e1"},
        {"-1", "99998", "1.000e5"},
        {"0", "9999999999999999999", "1.000e19"},
        {"0", "10000000000000000000", "1.00e19"},
        {"-1", "10000000000000000000", "1.00e19"},
        {"0", "18446744073709551615", "1.84e19"},
        {"0", "18446744073709551616", "1.84e19"},
        {"-0." + nines, "0", "1.000e0"},
        {"0", "1" + std::string(1200, '0'), "1.00e1200"},
        {"0", "0." + std::string(1199, '0') + "1", "1.00e-1200"},
        {"0", "0." + std::string(1199, '0') + "1" + nines, "2.00e-1200"},
    };
    for (const Case& c : cases) {
        const std::string title = dyn::centre_and_width(ExactWindow{c.left, c.right, "0", "1"});
        const std::string tail = std::string(", width ") + c.width;
        EXPECT_TRUE(title.size() >= tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0)
            << c.left << " .. " << c.right << ": " << title.substr(title.size() > 80 ? title.size() - 80 : 0);
    }
}

}  // namespace
