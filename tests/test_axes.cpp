// Unit axes (both label placements) and the similarity-dimension solver.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/axes_dimension.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "tests/layer_style.h"
#include "tests/support.h"

namespace {


bool cell_is_glyph(int x0, int y0, char ch, int colour) {
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const bool set = kit::kGlyphBitmaps[ch - kit::kGlyphFirst][j] & (0x80 >> i);
            if (test::pixel(x0 + i, y0 + j) != (set ? colour : 0)) return false;
        }
    return true;
}

int lit_pixels() {
    int n = 0;
    for (int y = 0; y < plat::kHeight; ++y)
        for (int x = 0; x < plat::kWidth; ++x) n += test::pixel(x, y) != 0;
    return n;
}

struct AxesTest : testing::Test {
    kit::Kit k{test::kKitStyle};
    void SetUp() override {
        plat::headless::set_keys("");
        kit::open_graphics(k);
        kit::enter_graphics(k, 1);
        k.view.w = {-0.6, 1.2, -0.2, 1.2};
        kit::recompute_axis_pixels(k);
    }
};

// Origin (213, 411), unit pixels (568, 68) in this window.
TEST_F(AxesTest, OriginAndUnitLabelsThenErased) {
    const kit::AxesStyle style{kit::AxesLabels::origin_and_units};
    kit::unit_axes(k, style, 7);
    EXPECT_EQ(plat::get_colour(), 7);
    EXPECT_EQ(test::pixel(8, 411), 7);
    EXPECT_EQ(test::pixel(631, 411), 7);
    EXPECT_EQ(test::pixel(632, 411), 0);
    EXPECT_EQ(test::pixel(213, 8), 7);
    EXPECT_EQ(test::pixel(213, 471), 7);
    EXPECT_EQ(test::pixel(213, 472), 0);
    EXPECT_EQ(test::pixel(211, 68), 7);  // tick at y = 1 (its left end is under the opaque label)
    EXPECT_EQ(test::pixel(217, 68), 7);
    EXPECT_EQ(test::pixel(568, 407), 7);  // tick at x = 1
    EXPECT_EQ(test::pixel(568, 415), 7);
    // The 0 ten pixels left of the vertical axis, one text line below the horizontal one.
    EXPECT_TRUE(cell_is_glyph(203, 419, '0', 7));
    EXPECT_TRUE(cell_is_glyph(568, 419, '1', 7));
    EXPECT_TRUE(cell_is_glyph(203, 68, '1', 7));

    kit::unit_axes(k, style, 0);
    EXPECT_EQ(lit_pixels(), 0);
}

TEST_F(AxesTest, OffsetUnitLabelsWithoutZero) {
    const kit::AxesStyle style{kit::AxesLabels::units_offset};
    kit::unit_axes(k, style, 7);
    EXPECT_TRUE(cell_is_glyph(197, 60, '1', 7));
    EXPECT_TRUE(cell_is_glyph(572, 419, '1', 7));
    EXPECT_FALSE(cell_is_glyph(203, 419, '0', 7));
    EXPECT_EQ(test::pixel(206, 420), 0);  // nothing where the other placement puts its 0
    kit::unit_axes(k, style, 0);
    EXPECT_EQ(lit_pixels(), 0);
}

TEST(SimilarityDimension, MoranEquation) {
    struct Case {
        std::vector<double> s;
        double expected, within;
    };
    const Case cases[] = {
        {{0.5, 0.5}, 1.0, 0},  // the first correction is already 0
        {{1 / 3.0, 1 / 3.0, 1 / 3.0, 1 / 3.0}, std::log(4) / std::log(3), 0.001},
        {{0.5, 0.5, 0.5}, std::log(3) / std::log(2), 0.001},
        {{1 / 3.0, 1 / 3.0}, std::log(2) / std::log(3), 0.001},
        {{0.5}, 0.0, 0.001},
        {{0.5, 0.25, 0.25}, 1.0, 0.001},  // unequal constants
    };
    for (const Case& c : cases) {
        const auto d = kit::similarity_dimension(0.001, c.s.data(), static_cast<int>(c.s.size()));
        ASSERT_TRUE(d.has_value()) << c.s.size();
        EXPECT_NEAR(*d, c.expected, c.within) << c.s.size() << " constants, first " << c.s[0];
    }
    const double four[] = {1 / 3.0, 1 / 3.0, 1 / 3.0, 1 / 3.0};
    EXPECT_NEAR(*kit::similarity_dimension(0.001, four, 4), 1.26, 0.005);
}

TEST(SimilarityDimension, StopsAfterTheFirstSmallCorrection) {
    // With one constant the root 0 is reached only in the limit: the result
    // is the value right after the first correction below the tolerance.
    const double s[] = {0.5};
    double d = 1, delta = 1;
    while (std::fabs(delta) >= 0.001) {
        const double l = std::log(0.5), t = std::exp(d * l);
        delta = (t - 1) / (t * l);
        d -= delta;
    }
    EXPECT_DOUBLE_EQ(*kit::similarity_dimension(0.001, s, 1), d);
}

TEST(SimilarityDimension, SmallConstantsWhoseFirstStepOvershoots) {
    // From d = 1 the first Newton step lands far below 0 for these, where
    // s^d overflows; the root is log n / -log s.
    const double tiny[] = {1e-5, 1e-5};
    ASSERT_TRUE(kit::similarity_dimension(0.001, tiny, 2).has_value());
    EXPECT_NEAR(*kit::similarity_dimension(0.001, tiny, 2), std::log(2.0) / std::log(1e5), 0.001);
    const double one[] = {0.001};
    ASSERT_TRUE(kit::similarity_dimension(0.001, one, 1).has_value());
    EXPECT_NEAR(*kit::similarity_dimension(0.001, one, 1), 0, 0.001);
}

TEST(SimilarityDimension, RefusesConstantsOutsideTheContract) {
    const double nan = std::nan("");
    const std::vector<std::vector<double>> bad = {{0.0, 0.5}, {1.0}, {0.5, 1.5}, {-0.2}, {nan, 0.5}};
    for (const auto& s : bad)
        EXPECT_FALSE(kit::similarity_dimension(0.001, s.data(), static_cast<int>(s.size())).has_value())
            << s[0];
    const double ok[] = {0.5};
    EXPECT_FALSE(kit::similarity_dimension(0.001, ok, 0).has_value());
    EXPECT_FALSE(kit::similarity_dimension(0, ok, 1).has_value());
}

}  // namespace
