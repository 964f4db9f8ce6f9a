// The IFS core: the arithmetic of collage mappings and their sources, the
// file forms, the initial sets and the level display of the workshop form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drovane/style.h"
#include "ifs/ifs.h"
#include "kit/pixel_files.h"
#include "kit/real48.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "tests/support.h"

namespace {

using ifs::CollageMapping;
using ifs::WorldPoint;

TEST(IfsArithmetic, FernMappingOneAndTheCollageFactor) {
    const ifs::Collage& fern = ifs::fern_collage();
    ASSERT_EQ(fern.n, 4);
    const CollageMapping& f1 = fern.maps[1];
    EXPECT_EQ(ifs::determinant(f1), 0);
    EXPECT_NEAR(ifs::contraction_factor(f1), 0.16, 1e-9);
    const auto z = ifs::fixed_point(f1);
    ASSERT_TRUE(z.has_value());
    EXPECT_NEAR(z->x, 0.5, 1e-9);
    EXPECT_NEAR(z->y, 0.0, 1e-12);
    // Stored values: each the nearest Real48, so 0.8495 is not the double 0.8495.
    EXPECT_EQ(fern.maps[2].a22, kit::real48_decode(kit::real48_encode(0.8495)));
    EXPECT_NE(fern.maps[2].a22, 0.8495);

    const ifs::MappingSource src = ifs::collage_source(fern);
    const double c2 = ifs::contraction_factor(fern.maps[2]);
    EXPECT_NEAR(c2, 0.85, 0.005);
    EXPECT_EQ(ifs::collage_contraction_factor(src), c2);
    EXPECT_EQ(ifs::collage_contraction_factor({src.get, src.context, 0}), 0);
}

TEST(IfsArithmetic, ContractionFactorIsTheSpectralNorm) {
    const double r = 0.7, a = 0.9;
    const CollageMapping rotation{r * std::cos(a), -r * std::sin(a), r * std::sin(a), r * std::cos(a), 0, 0};
    EXPECT_NEAR(ifs::contraction_factor(rotation), r, 1e-12);
    // Neither the largest entry (0.5) nor a row sum (0.9) but the largest singular value.
    const CollageMapping shear{0.5, 0.4, 0, 0.5, 0, 0};
    EXPECT_NEAR(ifs::contraction_factor(shear), (0.4 + std::sqrt(0.16 + 1)) / 2, 1e-12);
    const CollageMapping half{0.5, 0, 0, 0.5, 0.5, 0};
    EXPECT_DOUBLE_EQ(ifs::contraction_factor(half), 0.5);
    const auto z = ifs::fixed_point(half);
    ASSERT_TRUE(z.has_value());
    EXPECT_DOUBLE_EQ(z->x, 1.0);
    EXPECT_DOUBLE_EQ(z->y, 0.0);
}

TEST(IfsArithmetic, PreimageThenImageReturnsThePoint) {
    const double a = 2.1;
    const std::vector<CollageMapping> maps = {
        {std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 0.3, -0.2},  // a rotation
        {2, 0, 0, 1, 0.1, 0.4},                                             // an expansion
        {0.197, -0.226, 0.226, 0.197, 0.4, 0.049},
    };
    const WorldPoint y{0.37, -1.25};
    for (const CollageMapping& f : maps) {
        const auto x = ifs::preimage_of_point(f, y);
        ASSERT_TRUE(x.has_value());
        const WorldPoint back = ifs::apply_mapping(f, *x);
        EXPECT_NEAR(back.x, y.x, 1e-12);
        EXPECT_NEAR(back.y, y.y, 1e-12);
    }
}

TEST(IfsArithmetic, SingularCasesHaveNoPointInsteadOfADivisionByZero) {
    // A singular: the images fill a line, most points have no preimage.
    EXPECT_FALSE(ifs::preimage_of_point(ifs::fern_collage().maps[1], {0.5, 0.1}).has_value());
    EXPECT_FALSE(ifs::invert_matrix({1, 2, 2, 4, 0, 0}).has_value());
    // I - A singular: the identity fixes everything, a translation nothing,
    // and a map with the eigenvalue 1 in one direction a line or nothing.
    const std::vector<CollageMapping> eigenvalue_one = {
        {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0.2, 0}, {1, 0, 0, 0.5, 0, 0.3}, {0.5, 0.5, 0.5, 0.5, 0.1, 0.1}};
    for (const CollageMapping& f : eigenvalue_one) EXPECT_FALSE(ifs::fixed_point(f).has_value()) << f.a11;
    const auto inv = ifs::invert_matrix({2, 1, 1, 1, 7, 7});
    ASSERT_TRUE(inv.has_value());
    EXPECT_DOUBLE_EQ(inv->a11, 1);
    EXPECT_DOUBLE_EQ(inv->a12, -1);
    EXPECT_DOUBLE_EQ(inv->a21, -1);
    EXPECT_DOUBLE_EQ(inv->a22, 2);
    EXPECT_EQ(inv->b1, 0);
}

TEST(IfsFiles, MappingAndPolygonBytes) {
    const CollageMapping f{0.25, -0.5, 0.125, 1, -2, 0.75};
    uint8_t b[ifs::kMappingFileBytes];
    ifs::mapping_to_bytes(f, b);
    const CollageMapping g = ifs::mapping_from_bytes(b);
    EXPECT_EQ(g.a12, -0.5);
    EXPECT_EQ(g.b1, -2);
    EXPECT_EQ(g.b2, 0.75);
    EXPECT_EQ(kit::real48_get(b + 18), 1.0);  // a22 is the fourth real

    ifs::Polygon p;
    p.m = 3;
    p.corners[1] = {0, 0};
    p.corners[2] = {1, 0};
    p.corners[3] = {0.5, 0.75};
    uint8_t pb[ifs::kPolygonFileBytes];
    ifs::polygon_to_bytes(p, pb);
    EXPECT_EQ(pb[0], 3);
    EXPECT_EQ(pb[1], 0);
    ifs::Polygon q;
    ASSERT_TRUE(ifs::polygon_from_bytes(pb, q));
    EXPECT_EQ(q.m, 3);
    EXPECT_EQ(q.corners[3].y, 0.75);
    pb[0] = 11;  // more corners than a polygon holds
    EXPECT_FALSE(ifs::polygon_from_bytes(pb, q));
    pb[0] = 0xFF, pb[1] = 0xFF;  // -1
    EXPECT_FALSE(ifs::polygon_from_bytes(pb, q));
    EXPECT_EQ(q.m, 3);
}

// The workshop's forms of the shared operations, from its own style record.
const kit::KitStyle& kWorkshopKit = drovane::kStyle.kit;
const ifs::IfsStyle& kWorkshopIfs = drovane::kStyle.ifs;
const kit::PixelLevelStyle& kWorkshopLevel = drovane::kStyle.level;

// Runs f until it returns or the keys run out; true when they ran out.
template <typename F>
bool until_keys_run_out(F f) {
    try {
        f();
    } catch (const plat::ProgramEnd& e) {
        return e.keys_ran_out;
    }
    return false;
}

struct Workshop : testing::Test {
    test::ScratchDir dir;
    kit::Kit k{kWorkshopKit};
    ifs::Ifs s{k, kWorkshopIfs};
    void SetUp() override {
        plat::headless::set_keys("");
        plat::console_clear();
        kit::open_graphics(k);
        kit::enter_graphics(k, 1);
        ifs::workshop_window(s);
    }
    int lit_in_column(int col, int row1, int row2) {
        int n = 0;
        for (int r = row1; r <= row2; ++r) n += test::pixel(col, r) != 0;
        return n;
    }
    int lit_in_row(int row, int col1, int col2) {
        int n = 0;
        for (int c = col1; c <= col2; ++c) n += test::pixel(c, row) != 0;
        return n;
    }
};

TEST_F(Workshop, InitialSetsBoundariesAreThreePixelsWide) {
    EXPECT_EQ(s.kit.view.origin_col, 213);
    EXPECT_EQ(s.kit.view.origin_row, 411);
    EXPECT_EQ(s.kit.view.unit_col, 568);
    EXPECT_EQ(s.kit.view.unit_row, 68);
    const int mid_col = kit::column_of(k, -0.6, 1.2, 0.5), mid_row = kit::row_of(k, -0.2, 1.2, 0.5);
    // Workshop set 1 and gallery set 8 (here 7): the unit and the middle square's boundaries.
    ifs::draw_initial_set(s, 1, 0);
    EXPECT_EQ(lit_in_column(mid_col, s.kit.view.origin_row - 10, s.kit.view.origin_row + 10), 3);
    EXPECT_EQ(lit_in_column(mid_col, s.kit.view.unit_row - 10, s.kit.view.unit_row + 10), 3);
    EXPECT_EQ(lit_in_row(mid_row, s.kit.view.origin_col - 10, s.kit.view.origin_col + 10), 3);
    EXPECT_EQ(lit_in_row(mid_row, s.kit.view.unit_col - 10, s.kit.view.unit_col + 10), 3);
    const std::vector<uint8_t> file = test::read_file(kit::kScreen0);
    ASSERT_EQ(file.size() % 6, 0u);
    EXPECT_EQ(static_cast<int>(file.size() / 6), test::count_colour(0, 0, 639, 479, 1));
    for (std::size_t i = 0; i < file.size(); i += 6) ASSERT_EQ(kit::decode_pixel_record(&file[i]).colour, 4);

    // The middle square's edges fall between pixels differently: 3 or 4 wide.
    plat::clear_device();
    ifs::draw_initial_set(s, 7, 0);
    const int quarter_row = kit::row_of(k, -0.2, 1.2, 0.25);
    const int bottom_edge = lit_in_column(mid_col, quarter_row - 10, quarter_row + 10);
    EXPECT_TRUE(bottom_edge == 3 || bottom_edge == 4) << bottom_edge;
}

TEST_F(Workshop, NumberingAndTheRowsDrawn) {
    // Set 5 of the workshop is the right triangle: lit at (0.1, 0.8), not at (0.8, 0.8).
    ifs::draw_initial_set(s, 5, 0);
    int16_t c, r;
    kit::pixel_of_point(k, {0.1, 0.8}, c, r);
    EXPECT_EQ(test::pixel(c, r), 1);
    kit::pixel_of_point(k, {0.8, 0.8}, c, r);
    EXPECT_EQ(test::pixel(c, r), 0);
    // Set 6 is the random set; with density 0 (an empty range) it is empty.
    plat::clear_device();
    ifs::draw_initial_set(s, 6, 0);
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 1), 0);
    EXPECT_TRUE(test::read_file(kit::kScreen0).empty());
    // A set reaching below the prompt line is cut at row max_y - 2 char_h.
    k.view.w = {-0.6, 1.2, 0.5, 1.2};
    kit::recompute_axis_pixels(k);
    ifs::draw_initial_set(s, 2, 0);
    EXPECT_EQ(lit_in_column(320, 460, 479), 4);  // rows 460..463
}

TEST_F(Workshop, DataPageOfAHalvingMapping) {
    const ifs::CollageMapping half{0.5, 0, 0, 0.5, 0.5, 0};
    double factor = 0;
    plat::headless::set_keys("xx");
    kit::leave_graphics(k);
    const auto z = ifs::show_mapping_data(s, half, 3, &factor);
    EXPECT_EQ(factor, 0.5);
    ASSERT_TRUE(z.has_value());
    EXPECT_EQ(test::console_line(2), " Collage mapping number h = 3");
    EXPECT_EQ(test::console_line(4), "     \xDA 0.50    0.00 \xBF           \xDA 0.50 \xBF");
    EXPECT_EQ(test::console_line(5), " A = \xB3              \xB3 ;    b  = \xB3      \xB3");
    EXPECT_EQ(test::console_line(8), " det(A) = 0.25");
    EXPECT_EQ(test::console_line(9), " contraction factor c = 0.50");
    EXPECT_EQ(test::console_line(10), " fixed point zf = [1.000,0.000]");
    // The picture: image corner c at (0.5, 0), the image of A at (1, 0), of B at (0.5, 0.5).
    int16_t cx, cy, bx, by;
    kit::pixel_of_point(k, {0.5, 0}, cx, cy);
    kit::pixel_of_point(k, {0.5, 0.5}, bx, by);
    EXPECT_EQ(test::pixel(cx, (cy + by) / 2), 4);  // the edge c-b of the image, red
    const kit::View& v = s.kit.view;
    EXPECT_EQ(test::pixel(v.origin_col, (v.origin_row + v.unit_row) / 2), 3);  // the edge C-B, cyan
    EXPECT_EQ(test::pixel(s.kit.view.unit_col + 3, s.kit.view.origin_row), 2);  // the fixed point (1, 0), green
    // The image letters are labels in blue, left of their points.
    EXPECT_GT(test::count_colour(cx - 8, cy - 8, cx - 1, cy - 1, 1), 0);
}

TEST_F(Workshop, ChoosingAMappingNumber) {
    const ifs::Collage& fern = ifs::fern_collage();
    ifs::Collage three = fern;
    three.n = 3;
    const ifs::ChooseMappingLabels labels{" contraction factor of the collage: c \xF3 ",
                                          " number of collage mappings h = ",
                                          " here come the data of the collage mapping number h = "};
    ifs::CollageMapping f;
    kit::leave_graphics(k);
    plat::headless::set_keys("0{enter}4{enter}3{enter}");
    EXPECT_EQ(ifs::choose_mapping(s, labels, ifs::collage_source(three), 0.85, 2, f), 3);
    EXPECT_EQ(f.a11, fern.maps[3].a11);
    EXPECT_EQ(plat::headless::keys_left(), 0u);
    EXPECT_EQ(test::console_line(2), " contraction factor of the collage: c \xF3 0.85");
    EXPECT_EQ(test::console_line(3), " number of collage mappings h = 3");
    plat::headless::set_keys("{enter}");
    EXPECT_EQ(ifs::choose_mapping(s, labels, ifs::collage_source(three), 0.85, 2, f), 2);
}

TEST_F(Workshop, LevelDisplayOfTheFernOnTheUnitInterval) {
    const ifs::MappingSource fern = ifs::collage_source(ifs::fern_collage());
    ifs::FixedPoints fixed{};
    for (int h = 1; h <= 4; ++h) fixed[static_cast<std::size_t>(h)] = ifs::fixed_point(ifs::fern_collage().maps[static_cast<std::size_t>(h)]);
    ifs::Polygon none;
    int16_t level = 0;
    // Key for level 0, then keys the display ignores.
    plat::headless::set_keys(" xbq1");
    EXPECT_TRUE(until_keys_run_out([&] { ifs::run_levels(s, kWorkshopLevel, fern, 9, 0, none, fixed, level); }));
    EXPECT_EQ(level, 1);
    // Mapping 1's image, the foot of the stem, in blue on the vertical through x = 0.5.
    const int stem = kit::column_of(k, -0.6, 1.2, 0.5);
    EXPECT_GT(test::count_colour(stem, 0, stem, 470, 1), 0);
    EXPECT_EQ(test::count_colour(0, 0, 639, 470, 1), test::count_colour(stem, 0, stem, 470, 1));
    EXPECT_GT(test::count_colour(0, 0, 639, 470, 2), 100);
    EXPECT_NE(test::count_colour(0, 471, 639, 479, 7), 0);  // the status line
    // After f the crosses are gone and the fixed points' pixels stay erased:
    // the foot of the stem is the fixed point of mapping 1.
    plat::headless::set_keys(" f ");
    EXPECT_TRUE(until_keys_run_out([&] { ifs::run_levels(s, kWorkshopLevel, fern, 9, 0, none, fixed, level); }));
    EXPECT_EQ(test::count_colour(stem, 0, stem, 470, 1), 0);
    EXPECT_EQ(test::count_colour(0, 0, 639, 470, 1), 0);
    int16_t fc, fr;
    kit::pixel_of_point(k, *fixed[1], fc, fr);
    EXPECT_EQ(test::pixel(fc, fr), 0);
    EXPECT_EQ(test::pixel(fc, fr - 3), 0);
    // y: level 2 from that picture; g draws the grid and erases it again.
    plat::headless::set_keys(" y");
    level = 0;
    EXPECT_TRUE(until_keys_run_out([&] { ifs::run_levels(s, kWorkshopLevel, fern, 9, 0, none, fixed, level); }));
    EXPECT_EQ(level, 2);
    plat::headless::set_keys(" gx");
    EXPECT_TRUE(until_keys_run_out([&] { ifs::run_levels(s, kWorkshopLevel, fern, 9, 0, none, fixed, level); }));
    EXPECT_EQ(test::count_colour(0, 0, 639, 470, 7), 0);  // the grid is erased
    plat::headless::set_keys(" n");
    EXPECT_FALSE(until_keys_run_out([&] { ifs::run_levels(s, kWorkshopLevel, fern, 9, 0, none, fixed, level); }));
    EXPECT_EQ(plat::current_view(), plat::View::console);
}

TEST_F(Workshop, PolygonAndCollageConstruction) {
    ifs::Polygon p;
    p.m = 3;
    p.corners[1] = {0, 0};
    p.corners[2] = {1, 0};
    p.corners[3] = {0, 1};
    ifs::Collage half;
    half.n = 1;
    half.maps[1] = {0.5, 0, 0, 0.5, 0.5, 0};
    plat::headless::set_keys("x");
    ifs::show_collage_construction(s, p, ifs::collage_source(half));
    int16_t c, r;
    kit::pixel_of_point(k, {0.75, 0.25}, c, r);  // on the image's hypotenuse
    EXPECT_GT(test::count_colour(c - 1, r - 1, c + 1, r + 1, 4), 0);
    kit::pixel_of_point(k, {0.5, 0.5}, c, r);  // on the polygon's hypotenuse
    EXPECT_GT(test::count_colour(c - 1, r - 1, c + 1, r + 1, 3), 0);
    const kit::View& v = s.kit.view;
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 4),
              test::count_colour(v.origin_col, v.unit_row, v.unit_col, v.origin_row, 4));
    ifs::draw_grid(s, 0);
    EXPECT_EQ(plat::get_colour(), 1);
    // A count above ten from a file draws at most the ten corners.
    p.m = 200;
    ifs::draw_polygon(s, p, 5, plat::LineStyle::solid, 3);
    EXPECT_EQ(plat::screen().thickness, 1);
}

}  // namespace
