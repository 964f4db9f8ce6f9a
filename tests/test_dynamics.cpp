// The quadratic-map dynamics core: the choice of c (cardioid, zycloid, grid,
// gallery), fixed points with their multipliers, orbits and their cycles, and
// the escape-time Julia pictures with their display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dynamics/dynamics.h"
#include "dynamics/escape_time.h"
#include "kit/numbers.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "quorin/style.h"
#include "selvar/selvar.h"
#include "tests/support.h"

namespace {

using kit::WorldPoint;


int pattern(int x, int y) { return (x * 7 + y * 3) % 16; }

void fill_pattern() {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(pattern(x, y));
}

// Runs f until the program ends (the keys ran out or an error) or f returns.
plat::ProgramEnd run_until_end(const std::function<void()>& f) {
    try {
        f();
    } catch (const plat::ProgramEnd& e) {
        return e;
    }
    return {0, "", false};
}

using test::shows;

struct DynamicsTest : testing::Test {
    test::ScratchDir dir;
    selvar::State s;
    dyn::Dyn& d = s.d;
    void SetUp() override {
        plat::headless::set_keys("");
        kit::open_graphics(d.kit);
        kit::enter_graphics(d.kit, 1);
        dyn::window_preset(d, dyn::Preset::bounds);  // as at start-up: the axis pixels are set
        dyn::fill_gallery(d);
    }
    bool text_at(const std::string& text, int cell, int y, int colour) {
        return shows(8 * cell, y, 8 * static_cast<int>(text.size()),
                     [&] { kit::draw_text_label(d.kit, text, 8 * cell, y, colour); });
    }
    bool number_at(double x, int w, int dec, int cell, int y, int colour) {
        return shows(8 * cell, y, 8 * static_cast<int>(kit::format_real(x, w, dec).size()),
                     [&] { kit::draw_number_label(d.kit, x, w, dec, 8 * cell, y, colour); });
    }
    // The plain loop's colour of a Julia pixel in preset j.
    int julia_colour(int col, int row, WorldPoint c, bool chart, int background, dyn::Counting counting) {
        const dyn::PixelMapping m{-2.4, 2.4, -1.8, 1.8, 639, 479};
        const dyn::EscapeResult e =
            dyn::escape_time_of_point(2, 100, dyn::pixel_x(m, col), dyn::pixel_y(m, row), c.x, c.y, counting);
        if (!e.escaped) return 1;
        return chart ? e.count % 16 : background;
    }
};

constexpr int kLine1 = 455, kLine2 = 463;

TEST(CardioidPoint, RationalAngles) {
    const double pi = std::acos(-1.0);
    struct Case {
        int l, k;
        double x, y;
    } cases[] = {
        {0, 5, -0.25, 0},        // the cusp
        {1, 2, 0.75, 0},         // where the period-2 disc touches
        {1, 3, 0.125, -0.649519},
        {4, 3, 0.125, -0.649519},  // only the angle modulo 2 pi matters
    };
    for (const auto& c : cases) {
        const WorldPoint p = dyn::cardioid_point(c.l * 2 * pi / c.k);
        EXPECT_NEAR(p.x, c.x, 5e-7) << c.l << "/" << c.k;
        EXPECT_NEAR(p.y, c.y, 5e-7) << c.l << "/" << c.k;
    }
}

TEST(FixedPoints, ClosedFormsAndMultipliers) {
    const double r3 = std::sqrt(3.0), r5 = std::sqrt(5.0);
    struct Case {
        double c;
        WorldPoint z1, z2, z3, z4;
        double m1, m2, m34;
    } cases[] = {
        {0, {1, 0}, {0, 0}, {-0.5, r3 / 2}, {-0.5, -r3 / 2}, 2, 0, 4},
        // The neutral points come out exactly 1, so they are not attractive.
        {0.75, {1.5, 0}, {-0.5, 0}, {-0.5, 0}, {-0.5, 0}, 3, 1, 1},
        {1, {(1 + r5) / 2, 0}, {(1 - r5) / 2, 0}, {0, 0}, {-1, 0}, 1 + r5, r5 - 1, 0},
        {-0.25, {0.5, 0}, {0.5, 0}, {-0.5, 1}, {-0.5, -1}, 1, 1, 5},
    };
    for (const auto& c : cases) {
        const dyn::FixedPointData f = dyn::fixed_points({c.c, 0});
        const WorldPoint got[4] = {f.z1, f.z2, f.z3, f.z4}, want[4] = {c.z1, c.z2, c.z3, c.z4};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-15) << "c = " << c.c << ", z" << i + 1;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-15) << "c = " << c.c << ", z" << i + 1;
        }
        EXPECT_NEAR(2 * dyn::complex_modulus(f.z1), c.m1, 1e-15);
        EXPECT_NEAR(2 * dyn::complex_modulus(f.z2), c.m2, 1e-15);
        EXPECT_NEAR(4 * dyn::complex_modulus(f.z3) * dyn::complex_modulus(f.z4), c.m34, 1e-15);
    }
    // The principal root: y takes the sign of the argument's y, +i for y = 0.
    const WorldPoint a = dyn::complex_sqrt({-4, 0}), b = dyn::complex_sqrt({0, -2});
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 2);
    EXPECT_NEAR(b.x, 1, 1e-15);
    EXPECT_NEAR(b.y, -1, 1e-15);
    EXPECT_EQ(dyn::complex_modulus({0, 0}), 0);
}

TEST_F(DynamicsTest, InfoLinesSayAttractiveOnlyBelowOne) {
    struct Case {
        double c;
        bool z1, z2, period2;
    } cases[] = {{0, false, true, false}, {0.75, false, false, false}, {1, false, false, true}, {-0.25, false, false, false}};
    for (const auto& c : cases) {
        dyn::window_preset(d, dyn::Preset::julia);
        plat::clear_device();
        dyn::FixedPointData data;
        dyn::fixed_point_info(d, {c.c, 0}, 2, 100, data);
        SCOPED_TRACE(c.c);
        EXPECT_TRUE(text_at("c=(" + kit::format_real(c.c, 7, 4) + ", 0.0000);", 10, 8, 7));
        EXPECT_TRUE(text_at("r=2.0;", 40, 8, 7));
        EXPECT_TRUE(text_at("n=100", 50, 8, 7));
        EXPECT_TRUE(text_at("fixed points:", 10, 16, 4));
        EXPECT_TRUE(text_at("orbit with period 2:", 10, 40, 2));
        EXPECT_EQ(text_at(" attractive", 55, 24, 4), c.z1);
        EXPECT_EQ(text_at("attractive", 55, 32, 4), c.z2);
        EXPECT_EQ(text_at("attractive", 45, 56, 2), c.period2);
        // Nothing at all where a word is missing.
        if (!c.z1) {
            EXPECT_EQ(test::count_colour(440, 24, 639, 31, 0), 200 * 8);
        }
    }
    // c = 0: z2 = 0 has multiplier 0; the period-2 line carries the superscript two.
    dyn::window_preset(d, dyn::Preset::julia);
    plat::clear_device();
    dyn::FixedPointData data;
    dyn::fixed_point_info(d, {0, 0}, 2, 100, data);
    EXPECT_TRUE(text_at("z2=( 0.0000, 0.0000); |f'(z2)|=0.0000", 10, 32, 4));
    EXPECT_TRUE(text_at("z3=(-0.5000, 0.8660); |f\xFD'(z3)|=|f\xFD'(z4)|=4.0000", 10, 48, 2));
    EXPECT_TRUE(text_at("z4=(-0.5000,-0.8660)", 10, 56, 2));
}

TEST_F(DynamicsTest, OrbitPeriodsOneAndTwo) {
    dyn::window_preset(d, dyn::Preset::julia);
    struct Case {
        double c;
        int period;
        double first_x;  // the first point of the cycle shown
    } cases[] = {{0, 1, 0}, {1, 2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        plat::clear_device();
        // One visible step, the orbit as a whole, yes to the periodic points;
        // the keys run out while the first cycle point blinks.
        plat::headless::set_keys("1{enter}oy");
        EXPECT_TRUE(run_until_end([&] { selvar::orbit_display(d, {c.c, 0}, {0, 0}, selvar::ask_visible_steps(d)); }).keys_ran_out);
        EXPECT_TRUE(text_at("period: " + std::to_string(c.period) + "; press any key", 1, kLine1, 7));
        EXPECT_TRUE(text_at("i = ", 1, kLine2, 7));
        EXPECT_TRUE(number_at(1, 3, 0, 4, kLine2, 7));
        EXPECT_TRUE(number_at(c.first_x, 8, 5, 13, kLine2, 7));
    }
    // c = 1 without the cycle display: the tail of the orbit is drawn as marks
    // at 0 and -1, cyan crosses with a white centre.
    plat::clear_device();
    plat::headless::set_keys("1{enter}on");
    EXPECT_FALSE(run_until_end([&] { selvar::orbit_display(d, {1, 0}, {0, 0}, selvar::ask_visible_steps(d)); }).keys_ran_out);
    for (const double x : {0.0, -1.0}) {
        int16_t col, row;
        kit::pixel_of_point(d.kit, {x, 0}, col, row);
        EXPECT_EQ(test::pixel(col, row), 15) << x;
        EXPECT_EQ(test::pixel(col - 3, row), 3) << x;
        EXPECT_EQ(test::pixel(col, row + 3), 3) << x;
    }
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 3), 2 * 12);

    // Answering no to the repetition clears the strip and returns.
    plat::headless::set_keys("1{enter}oy  n");
    EXPECT_FALSE(run_until_end([&] { selvar::orbit_display(d, {1, 0}, {0, 0}, selvar::ask_visible_steps(d)); }).keys_ran_out);
    EXPECT_EQ(test::count_colour(0, kLine1, 639, 479, 0), 640 * 25);
}

TEST_F(DynamicsTest, OrbitLeavingTheScreenAndOneThatDoesNotSettle) {
    dyn::window_preset(d, dyn::Preset::mandelbrot);
    // 0, 1, 2, 5: the third point lies right of x_max = 2.5.
    plat::headless::set_keys("1{enter}o");
    EXPECT_TRUE(run_until_end([&] { selvar::orbit_display(d, {-1, 0}, {0, 0}, selvar::ask_visible_steps(d)); }).keys_ran_out);
    EXPECT_TRUE(text_at("n=3; out of bounds", 1, kLine2, 7));
    EXPECT_TRUE(text_at("c = -1.0000 + i.0.0000", 50, kLine2, 7));

    // The real orbit of 0 for c = 1.9 is chaotic: it never comes back close.
    dyn::window_preset(d, dyn::Preset::julia);
    plat::headless::set_keys("1{enter}oy");
    EXPECT_TRUE(run_until_end([&] { selvar::orbit_display(d, {1.9, 0}, {0, 0}, selvar::ask_visible_steps(d)); }).keys_ran_out);
    EXPECT_TRUE(text_at("insufficient convergence - press any key", 1, kLine1, 7));
    EXPECT_TRUE(text_at("c = 1.9000 + i.0.0000", 50, kLine2, 7));
}

TEST_F(DynamicsTest, JuliaRasterCoversExactlyItsColumnsAndRows) {
    for (const bool chart : {false, true}) {
        for (const dyn::DynStyle* style : {&selvar::kStyle.dyn, &quorin::kStyle.dyn}) {
            const bool clears = style->julia_clears_echo_strip;
            SCOPED_TRACE(testing::Message() << "chart " << chart << ", clears the echo strip " << clears);
            dyn::Dyn dd{d.kit, *style};
            fill_pattern();
            const WorldPoint c{0.12, 0.74};
            dyn::julia_picture(dd, 2, 100, c, chart);
            const auto counting = style->escape_counting;
            int wrong = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    int want = pattern(x, y);
                    // The strip where typed numbers echo, cleared first.
                    if (clears && x <= 48 && y <= 455) want = 0;
                    if (x >= 53 && x <= 586 && y >= 40 && y <= 439) want = julia_colour(x, y, c, chart, want, counting);
                    wrong += test::pixel(x, y) != want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
    // c = 0: the closed unit disc; the origin is blue, |z| = 1.1 escapes.
    plat::clear_device();
    dyn::julia_picture(d, 2, 100, {0, 0}, false);
    EXPECT_EQ(test::pixel(kit::column_of(d.kit, -2.4, 2.4, 0), kit::row_of(d.kit, -1.8, 1.8, 0)), 1);
    EXPECT_EQ(test::pixel(kit::column_of(d.kit, -2.4, 2.4, 1.1), kit::row_of(d.kit, -1.8, 1.8, 0)), 0);
}

TEST_F(DynamicsTest, JuliaDisplayRestoresItsPictureAfterInfo) {
    // Fixed-point picture, key; info; restore; back.
    plat::headless::set_keys(" irb");
    EXPECT_FALSE(run_until_end([&] { selvar::julia_display(d, 2, 100, {1, 0}, false); }).keys_ran_out);
    const std::vector<uint8_t> dump = test::read_file("copyscreen");
    ASSERT_EQ(dump.size(), 614400u);
    int wrong = 0;
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 455; ++y) wrong += test::pixel(x, y) != dump[static_cast<std::size_t>(2 * (x * 480 + y))];
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(text_at("info:i,toggle escape colour:t,display orbit:o,restore Julia set:r,back:b", 1, kLine2, 7));
}

TEST_F(DynamicsTest, GridChoiceRedoesAnUnconfirmedPoint) {
    dyn::window_preset(d, dyn::Preset::mandelbrot);
    WorldPoint c;
    plat::headless::set_keys("0.5{enter}0.25{enter}n1{enter}-0.5{enter}y");
    plat::set_colour(7);
    selvar::choose_c_on_grid(d, c);
    EXPECT_EQ(c.x, 1);
    EXPECT_EQ(c.y, -0.5);
    const int col_first = kit::column_of(d.kit, -1.5, 2.5, 0.5), col = kit::column_of(d.kit, -1.5, 2.5, 1);
    const int row_first = kit::row_of(d.kit, -1.5, 1.5, 0.25), row = kit::row_of(d.kit, -1.5, 1.5, -0.5);
    EXPECT_EQ(test::count_colour(col, 2, col, 15, 4), 14);  // red ticks at the edges
    EXPECT_EQ(test::count_colour(624, row, 637, row, 4), 14);
    EXPECT_EQ(test::count_colour(col_first, 2, col_first, 15, 15), 14);  // the refused ones in white
    EXPECT_EQ(test::count_colour(624, row_first, 637, row_first, 15), 14);
    EXPECT_TRUE(number_at(1, 8, 6, 8, kLine2, 7));
    EXPECT_TRUE(number_at(-0.5, 8, 6, 26, kLine2, 7));
    EXPECT_EQ(test::count_colour(0, 0, 72, 184, 0), 73 * 185);  // the echo is gone
}

TEST_F(DynamicsTest, ZycloidAsksForANonZeroDenominator) {
    test::copy_shipped_data();
    WorldPoint c;
    plat::headless::set_keys("z1{enter}0{enter}3{enter}y");
    selvar::zycloid_choice(d, c);
    EXPECT_NEAR(c.x, 0.125, 1e-15);
    EXPECT_NEAR(c.y, -0.649519, 5e-7);
    EXPECT_TRUE(text_at("ok (y/n) ?", 65, kLine2, 1));
    EXPECT_TRUE(number_at(0.125, 8, 6, 5, kLine2, 1));
    // The overview's window is in force, with the axis pixels recomputed.
    EXPECT_EQ(d.kit.view.w.x_max, 2.5);
    EXPECT_EQ(d.kit.view.origin_col, 240);
}

TEST_F(DynamicsTest, GalleryRefusesZeroAndSeventeenAndPlacesLabels) {
    test::copy_shipped_data();
    plat::headless::set_keys("0{enter}17{enter}7{enter}y");
    EXPECT_EQ(selvar::choose_gallery_number(d), 7);
    EXPECT_TRUE(number_at(7, 2, 0, 28, kLine2, 1));
    int16_t col, row;
    kit::pixel_of_point(d.kit, d.gallery_parameters[7], col, row);  // on the axis: label below
    EXPECT_TRUE(shows(col - 8, row + 12, 16, [&] { kit::draw_number_label(d.kit, 7, 2, 0, col - 8, row + 12, 3); }));
    kit::pixel_of_point(d.kit, d.gallery_parameters[12], col, row);  // just above it: label above
    EXPECT_TRUE(shows(col - 8, row - 12, 16, [&] { kit::draw_number_label(d.kit, 12, 2, 0, col - 8, row - 12, 3); }));
}

TEST(DynamicsFlows, GalleryShowsTheJuliaSetAndOffersANewChoice) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    // Menu g, help page, number 7, yes; fixed-point picture, back; no new choice.
    EXPECT_EQ(test::run("selvar", " g 7{enter}y bn"), 2);
    EXPECT_NE(test::console_text().find(" Options:"), std::string::npos);
    EXPECT_TRUE(test::exists("copyscreen"));
}

TEST(DynamicsFlows, OrbitOfTheOriginLeavesTheOverview) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    EXPECT_EQ(test::run("selvar", " o -1{enter}0{enter}y1{enter}o"), 2);
    selvar::State s;
    EXPECT_TRUE(shows(8, kLine2, 8 * 18, [&] { kit::draw_text_label(s.d.kit, "n=3; out of bounds", 8, kLine2, 7); }));
}

}  // namespace
