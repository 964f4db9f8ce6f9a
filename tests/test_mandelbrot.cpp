// The Mandelbrot pictures of selvar: the escape-time raster with its clipping,
// margins, mirroring and colours, detail mode, the display's options, and the
// Feigenbaum diagram; checked pixel by pixel against the plain escape loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/escape_time.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "selvar/selvar.h"
#include "tests/support.h"

namespace {

using kit::WorldPoint;
using kit::WorldWindow;


void fill(int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(c);
}

dyn::EscapeResult reference(const WorldWindow& w, int col, int row, double r, int numits) {
    const dyn::PixelMapping m{w.x_min, w.x_max, w.y_min, w.y_max, 639, 479};
    return dyn::escape_time_of_parameter(r, numits, dyn::pixel_x(m, col), dyn::pixel_y(m, row));
}

// The colour a pixel of an escape-time picture must have; background is what
// escaped points keep in blue mode.
int expected_colour(const WorldWindow& w, int col, int row, double r, int numits, bool chart, int background) {
    const dyn::EscapeResult e = reference(w, col, row, r, numits);
    if (chart) return e.escaped ? e.count % 16 : 0;
    return e.escaped ? background : 1;
}

// Every pixel of the raster, and of its mirror image when there is one.
void expect_raster(const WorldWindow& w, int left, int right, int top, int bottom, double r, int numits, bool chart,
                   int mirror_row = -1) {
    for (int i = left; i <= right; ++i)
        for (int j = top; j <= bottom; ++j) {
            const int want = expected_colour(w, i, j, r, numits, chart, 0);
            ASSERT_EQ(test::pixel(i, j), want) << "pixel (" << i << ", " << j << ")";
            if (mirror_row >= 0 && 2 * mirror_row - j < 455) {  // the status strip covers the rest
                ASSERT_EQ(test::pixel(i, 2 * mirror_row - j), want) << "mirror of (" << i << ", " << j << ")";
            }
        }
}

struct MandelbrotTest : testing::Test {
    selvar::State s;
    void SetUp() override {
        plat::headless::set_keys("");
        kit::open_graphics(s.d.kit);
        kit::enter_graphics(s.d.kit, 1);
        dyn::window_preset(s.d, dyn::Preset::mandelbrot);
    }
    int picture(WorldPoint ul, WorldPoint lr, bool mirrored, bool chart, bool detail, double r = 2,
                int16_t numits = 100) {
        plat::headless::set_keys("x");
        return selvar::escape_time_picture(s, s.d.kit.view.w, r, numits, ul, lr, mirrored, chart, detail);
    }
};

const WorldWindow kPresetA{-1.5, 2.5, -1.5, 1.5};

TEST_F(MandelbrotTest, StartPictureComputesTheUpperHalfAndMirrorsIt) {
    for (bool chart : {true, false}) {
        SCOPED_TRACE(chart ? "colour chart" : "blue");
        fill(0, 0, 639, 479, 9);  // the picture clears the whole screen first
        EXPECT_EQ(picture({-1.5, 1.5}, {2.5, 0}, true, chart, false), chart ? 15 : 7);
        EXPECT_EQ(plat::headless::keys_left(), 0u);  // it waited for its key
        expect_raster(kPresetA, 16, 623, 16, 240, 2, 100, chart, 240);
        // The margin stays background, above the status strip.
        int outside = 0;
        for (int y = 0; y < 455; ++y)
            for (int x = 0; x < 640; ++x)
                if (x < 16 || x > 623 || y < 16) outside += test::pixel(x, y) != 0;
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(MandelbrotTest, ColourChartColours) {
    picture({-1.5, 1.5}, {2.5, 0}, true, true, false);
    ASSERT_EQ(reference(kPresetA, 623, 240, 2, 100).count, 1);
    EXPECT_EQ(test::pixel(623, 240), 1);  // c = 2.4: |c| > r, so z1 = -c is already outside
    EXPECT_EQ(test::pixel(240, 240), 0);  // c = 0 never escapes
    int sixteen = 0;
    for (int i = 16; i <= 623; ++i)
        for (int j = 16; j <= 240; ++j) {
            const dyn::EscapeResult e = reference(kPresetA, i, j, 2, 100);
            if (e.escaped && e.count == 16) {
                ++sixteen;
                ASSERT_EQ(test::pixel(i, j), 0);
            }
        }
    EXPECT_GT(sixteen, 0);
}

TEST_F(MandelbrotTest, ZoomedWindowHasAWhiteMarginAndNumitsZeroNeverEscapes) {
    s.d.kit.view.w = {0, 0.4, 0, 0.3};
    fill(0, 0, 639, 479, 9);
    picture({0, 0.3}, {0.4, 0}, false, false, false, 2, 0);
    EXPECT_EQ(test::count_colour(32, 32, 607, 447, 1), 576 * 416);
    EXPECT_EQ(test::count_colour(0, 0, 639, 454, 1), 576 * 416);
    EXPECT_EQ(test::count_colour(0, 0, 639, 454, 9), 0);
    // A real zoom with numits 100: the counts of the window's own pixels.
    picture({0, 0.3}, {0.4, 0}, false, true, false);
    expect_raster(s.d.kit.view.w, 32, 607, 32, 447, 2, 100, true);
}

TEST_F(MandelbrotTest, DetailModeClearsAndFramesOnlyItsRectangle) {
    fill(0, 0, 639, 479, 5);
    const WorldPoint ul{0, 0.3}, lr{0.4, 0.1};  // pixels (240, 192) .. (304, 224)
    picture(ul, lr, false, true, true);
    expect_raster(kPresetA, 241, 303, 193, 223, 2, 100, true);  // inside the frame
    int changed = 0;
    for (int y = 0; y < 455; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 240 && x <= 304 && y >= 192 && y <= 224;
            const bool frame = inside && (x == 240 || x == 304 || y == 192 || y == 224);
            if (frame)
                ASSERT_EQ(test::pixel(x, y), 15) << x << ", " << y;  // drawn after the key
            else if (!inside)
                changed += test::pixel(x, y) != 5;
        }
    EXPECT_EQ(changed, 0);

    // The frame uses the unclipped corners; the computed part is clipped.
    fill(0, 0, 639, 479, 5);
    picture({-1.5, 1.5}, {0, 0}, false, false, true, 2, 0);
    EXPECT_EQ(test::count_colour(16, 16, 239, 239, 1), 224 * 224);
    EXPECT_EQ(test::count_colour(0, 0, 639, 454, 1), 224 * 224);
    EXPECT_EQ(test::pixel(0, 100), 15);
    EXPECT_EQ(test::pixel(100, 0), 15);
    EXPECT_EQ(test::pixel(8, 100), 5);

    // Corners in the wrong order select nothing: the picture is left alone.
    fill(0, 0, 639, 479, 5);
    picture({0.4, 0.1}, {0, 0.3}, false, true, true);
    EXPECT_EQ(test::count_colour(0, 0, 639, 454, 5), 640 * 455 - 192);
    EXPECT_EQ(test::count_colour(0, 0, 639, 454, 15), 192);
}

TEST_F(MandelbrotTest, FeigenbaumDiagram) {
    plat::clear_device();
    selvar::feigenbaum_diagram(s);
    const int line_row = 160;  // the red line at y = 0.5
    auto red_rows = [&](int col) {
        std::vector<int> rows;
        for (int y = 0; y < 480; ++y)
            if (test::pixel(col, y) == 4 && y != line_row) rows.push_back(y);
        return rows;
    };
    auto row_of = [](double y) { return static_cast<int>(std::lround(479 * (1.5 - y) / 3)); };
    // Columns 200..559: the c from -0.25 to 2; nothing left or right of them.
    EXPECT_TRUE(red_rows(199).empty());
    EXPECT_TRUE(red_rows(560).empty());
    for (int col = 200; col <= 559; ++col) ASSERT_FALSE(red_rows(col).empty()) << col;
    // The attracting fixed point x* = (1 - sqrt(1 + 4c)) / 2, plotted at -x*/2;
    // c = 0 at the origin's column sits on the real axis.
    for (int col : {210, 240, 300, 340}) {
        const double c = col * 4.0 / 639 - 1.5;
        const double x = (1 - std::sqrt(1 + 4 * c)) / 2;
        EXPECT_EQ(red_rows(col), std::vector<int>{row_of(-x / 2)}) << "column " << col;
    }
    EXPECT_EQ(test::pixel(239, 240), 4);  // c = -0.004, left of the red label 0 above it
    // Past c = 3/4 the period-2 orbit (-1 +- sqrt(4c - 3)) / 2.
    const double c = 380 * 4.0 / 639 - 1.5;
    const double root = std::sqrt(4 * c - 3);
    EXPECT_EQ(red_rows(380), (std::vector<int>{row_of((1 + root) / 4), row_of((1 - root) / 4)}));
    // At c near 2 the orbit spreads over the whole range of -x/2, up to -1.
    EXPECT_GT(red_rows(559).size(), 20u);
    // Only the upper half, the real axis included, is cleared.
    fill(0, 0, 639, 479, 9);
    selvar::feigenbaum_diagram(s);
    EXPECT_EQ(test::pixel(100, 100), 0);
    EXPECT_EQ(test::pixel(4, 240), 0);
    EXPECT_EQ(test::pixel(4, 241), 9);
    EXPECT_EQ(test::pixel(400, 470), 9);
}

TEST_F(MandelbrotTest, BoundsPicture) {
    selvar::bounds_picture(s);
    // Preset b: the origin at (213, 240), x = 1 at column 302.
    EXPECT_EQ(test::pixel(124, 0), 7);    // the line x = -1, full height
    EXPECT_EQ(test::pixel(124, 479), 7);
    EXPECT_EQ(test::pixel(213, 62), 7);   // |c| = 2
    EXPECT_EQ(test::pixel(191, 284), 7);  // the cardioid at phi = pi/2, c = -0.25 - 0.5i
    EXPECT_EQ(test::pixel(302, 218), 7);  // |c - 1| = 1/4
    EXPECT_EQ(test::pixel(230, 200), 0);  // inside the cardioid
    EXPECT_GT(test::count_colour(8, 471, 111, 478, 7), 0);  // "Press any key"
}

// The whole program: menu m, the two fields kept, the help page, then the display.
const std::string kMandelbrot = " m{enter}{enter} ";

std::vector<uint8_t> shot(const std::string& name) {
    std::vector<uint8_t> p = test::read_file(name + ".pix");
    EXPECT_EQ(p.size(), 640u * 480u) << name;
    p.resize(640u * 480u);
    return p;
}

TEST(MandelbrotDisplay, FeigenbaumThenMandelbrotRestoresTheStartPicture) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("selvar", kMandelbrot + "x{shot start}f{shot feigenbaum}mx{shot again}e"), 2);
    const auto start = shot("start"), feigenbaum = shot("feigenbaum"), again = shot("again");
    EXPECT_EQ(start, again);
    EXPECT_NE(start, feigenbaum);
    // The diagram replaced the upper half only; below it are its points and the
    // axes with the opaque label 0 at (232, 243).
    int lower_changes = 0;
    for (int y = 241; y < 455; ++y)
        for (int x = 0; x < 640; ++x) {
            const size_t i = static_cast<size_t>(y * 640 + x);
            const bool label = x >= 232 && x <= 239 && y >= 243 && y <= 250;
            lower_changes += !label && start[i] != feigenbaum[i] && feigenbaum[i] != 4 && feigenbaum[i] != 7;
        }
    EXPECT_EQ(lower_changes, 0);
}

TEST(MandelbrotDisplay, WindowZoomRedrawsTheNewWindowAndJuliaReturnsToIt) {
    test::ScratchDir dir;
    // Window from x = 0.7 to 0.9 at the upper edge 0.3; the lower edge follows.
    // Then Julia c = 0.5 + 0.5i (its fixed-point page, back), and the colour toggle.
    EXPECT_EQ(test::run("selvar", kMandelbrot + "xw0.7{enter}0.3{enter}y0.9{enter}yy2{enter}50{enter}x{shot w}x"
                                                "{shot before}c0.5{enter}0.5{enter}yxb{shot after}tx{shot chart}e"),
              2);
    const WorldWindow window{0.7, 0.9, 0.3 - (0.9 - 0.7) * 3 / 4, 0.3};
    for (const char* name : {"w", "chart"}) {
        SCOPED_TRACE(name);
        const auto p = shot(name);
        int wrong = 0, escaped = 0;
        for (int i = 0; i < 640; ++i)
            for (int j = 0; j < 455; ++j) {
                const bool raster = i >= 32 && i <= 607 && j >= 32 && j <= 447;
                const int want = raster ? expected_colour(window, i, j, 2, 50, name[0] == 'c', 0) : 0;
                wrong += p[static_cast<size_t>(j * 640 + i)] != want;
                escaped += raster && reference(window, i, j, 2, 50).escaped;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(escaped, 10000);  // the window holds boundary, not just the set
    }
    EXPECT_EQ(shot("before"), shot("after"));
}

TEST(MandelbrotDisplay, DetailIsKeptForTheColourToggle) {
    test::ScratchDir dir;
    // Detail rectangle (0, 0.3) .. (0.4, 0.1), pixels (240, 192) .. (304, 224);
    // the start picture is mirrored, so rows 256 .. 288 are redrawn too.
    EXPECT_EQ(test::run("selvar", kMandelbrot + "xd0{enter}0.3{enter}y0.4{enter}0.1{enter}yy2{enter}100{enter}x"
                                                "{shot blue}x{shot framed}t{shot chart}xe"),
              2);
    const auto blue = shot("blue"), framed = shot("framed"), chart = shot("chart");
    auto at = [](const std::vector<uint8_t>& p, int x, int y) { return p[static_cast<size_t>(y * 640 + x)]; };
    int framed_ok = 0, outside_changes = 0, inside_wrong = 0;
    for (int y = 0; y < 455; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool cols = x >= 240 && x <= 304;
            const bool inside = cols && y >= 192 && y <= 224;
            const bool mirror = cols && y >= 256 && y <= 288;
            const bool frame = inside && (x == 240 || x == 304 || y == 192 || y == 224);
            if (frame) framed_ok += at(framed, x, y) == 15;
            if (inside) {
                inside_wrong += at(blue, x, y) != expected_colour(kPresetA, x, y, 2, 100, false, 0);
                inside_wrong += at(chart, x, y) != expected_colour(kPresetA, x, y, 2, 100, true, 0);
            }
            if (!inside && !mirror) outside_changes += at(chart, x, y) != at(blue, x, y);
        }
    EXPECT_EQ(framed_ok, 192);
    EXPECT_EQ(inside_wrong, 0);
    EXPECT_EQ(outside_changes, 0);
    // The grid stays where the dialogue left it: the rest was never cleared.
    EXPECT_EQ(at(chart, 200, 208), 3);
}

}  // namespace
