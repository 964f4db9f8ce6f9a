// The IFS workshop's flows through the replay tool: the five ways of
// defining a collage and saving it, the count entry, the data pages with the
// dimension, the points tables, and the shipped blossom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "drovane/drovane.h"
#include "tests/support.h"
#include "tests/test_drovane_support.h"

namespace {

using namespace drovane_test;
using ifs::Collage;
using ifs::CollageMapping;

// The workshop's stores as shipped.
struct Workshop {
    test::ScratchDir dir;
    Workshop() { make_store({"blossom"}, {"blossom"}); }
};

TEST(DrovaneDefinition, PolarAnglesGiveTheMatrixAndSavingRewritesTheInventory) {
    Workshop w;
    // r1 = r2 = 0.5, phi1 = 0, phi2 = 90, for both mappings; inventory rewritten.
    const std::string polar = real(0.5) + real(0) + real(0.5) + real(90) + real(0) + real(0.25) + "  y";
    EXPECT_EQ(test::run("drovane", " np2{enter}" + polar + polar + "ypolar{enter}polar{enter}yme"), 0);
    EXPECT_EQ(read_names("collages"), std::vector<std::string>{"polar"});
    EXPECT_EQ(read_names("polygons"), (std::vector<std::string>{"blossom", "polar"}));
    const std::vector<MappingRecord> recs = read_collage("polar");
    ASSERT_EQ(recs.size(), 2u);
    for (const MappingRecord& r : recs) {
        EXPECT_EQ(r.a[0], 0.5);
        EXPECT_NEAR(r.a[1], 0, 1e-12);  // 0.5 cos 90 degrees is not exactly 0
        EXPECT_EQ(r.a[2], 0);
        EXPECT_NEAR(r.a[3], 0.5, 1e-12);
        EXPECT_EQ(r.a[5], 0.25);
    }
    // The polygon saved with it is the empty one of a numerical definition.
    EXPECT_EQ(test::read_file("polar.pol"), polygon_bytes(0, {}));
}

TEST(DrovaneDefinition, ThreeMappingsMakeA120ByteFileNumberedOneToThree) {
    Workshop w;
    const std::vector<std::string> maps{cartesian(0.5, 0, 0, 0.5, 0, 0), cartesian(0.5, 0, 0, 0.5, 0.5, 0),
                                        cartesian(0.5, 0.1, -0.2, 0.5, 0.25, 0.5)};
    std::string keys = " ";  // appended: g++ 12 warns (-Wrestrict) on " " + a temporary string
    keys += saved_collage(maps, "three") + "me";
    EXPECT_EQ(test::run("drovane", keys), 0);
    EXPECT_EQ(read_names("collages"), (std::vector<std::string>{"blossom", "three"}));
    EXPECT_EQ(test::read_file("three").size(), 120u);
    const std::vector<MappingRecord> recs = read_collage("three");
    ASSERT_EQ(recs.size(), 3u);
    for (int h = 0; h < 3; ++h) {
        EXPECT_EQ(recs[static_cast<std::size_t>(h)].n, 3);
        EXPECT_EQ(recs[static_cast<std::size_t>(h)].h, h + 1);
    }
    // Entered a11, a21, a12, a22; stored row by row.
    EXPECT_NEAR(recs[2].a[1], 0.1, 1e-11);
    EXPECT_NEAR(recs[2].a[2], -0.2, 1e-11);
    // Read back, the collage is the one defined.
    EXPECT_EQ(test::run("drovane", " s1{enter}d3{enter}{shot page}"), 2);
    EXPECT_TRUE(console_has(" Collage mapping number h = 3"));
    EXPECT_TRUE(console_has("     \xDA 0.50    0.10 \xBF           \xDA 0.25 \xBF"));
}

TEST(DrovaneDefinition, CountEntryTakesTwoToFive) {
    Workshop w;
    EXPECT_EQ(test::run("drovane", " nc1{enter}6{enter}"), 2);
    EXPECT_TRUE(console_has(" Enter the number n of collage mappings f to be defined: n = 6"));
    for (const char* n : {"2", "5"}) {
        EXPECT_EQ(test::run("drovane", std::string(" nc1{enter}6{enter}") + n + "{enter}"), 2);
        EXPECT_TRUE(console_has(" The affine collage mapping f1 is given by f(x)=Ax+b, where")) << n;
    }
}

TEST(DrovaneDefinition, ComplexFormRecordsFactorsForTheDimension) {
    Workshop w;
    const std::string z = real(0.5) + real(0.5) + real(0) + real(0);
    EXPECT_EQ(test::run("drovane", " nz2{enter}" + z + "{shot page}"), 2);
    EXPECT_TRUE(console_has("     \xDA 0.50   -0.50 \xBF           \xDA 0.00 \xBF"));
    EXPECT_TRUE(console_has(" contraction factor c = 0.71"));
    // Two mappings of factor 1/sqrt 2: dimension 2.
    const std::string define = " nz2{enter}" + z + "  y" + z + "  yn";
    EXPECT_EQ(test::run("drovane", define + "d{enter}  n{shot dim}"), 2);
    EXPECT_TRUE(console_has(" the dimension of the fractal A is dim(A) = 2.00"));
}

// The dimension page belongs to the collage defined in complex form: the pages
// of the fern, or of the blossom read since, end without that collage's
// dimension (three maps of factor 0.5 give 1.58), back at the collage menu.
TEST(DrovaneDefinition, NoStaleDimensionOnTheDataPagesOfAnotherCollage) {
    Workshop w;
    const std::string z = real(0.5) + real(0) + real(0) + real(0) + "  y";
    const std::string define = " nz3{enter}" + z + z + z + "n";
    EXPECT_EQ(test::run("drovane", define + "d{enter}  n"), 2);
    EXPECT_TRUE(console_has(" the dimension of the fractal A is dim(A) = 1.58"));
    for (const char* other : {"mfd4{enter}  n", "ms0{enter}d{enter}  n"}) {
        EXPECT_EQ(test::run("drovane", define + other), 2) << other;
        EXPECT_FALSE(console_has("dim(A)")) << other;
        EXPECT_TRUE(console_has(" What should be done with the collage ?")) << other;
    }
}

// Contraction factors are the spectral norm for entries of any size, and one
// that is not finite stays so in the collage's factor instead of being passed over.
TEST(DrovaneFactors, HugeTinyAndNonFiniteEntries) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        CollageMapping f;
        double factor;
    } cases[] = {
        {{1e300, 0, 0, -1e300, 0, 0}, 1e300}, {{1e-300, 0, 0, 1e-300, 0, 0}, 1e-300},
        {{3e200, 4e200, 0, 0, 0, 0}, 5e200},  {{1e308, 1e308, 1e308, 1e308, 0, 0}, inf},
        {{inf, 0, 0, 0.5, 0, 0}, inf},        {{0.5, 0, 0, 0.5, 0, 0}, 0.5},
    };
    for (const Case& c : cases) {
        const double got = ifs::contraction_factor(c.f);
        if (std::isinf(c.factor))
            EXPECT_EQ(got, c.factor) << c.f.a11;
        else
            EXPECT_NEAR(got / c.factor, 1, 1e-15) << c.f.a11 << " " << c.f.a12;
    }
    EXPECT_TRUE(std::isnan(ifs::contraction_factor({0.5, nan, 0, 0.5, 0, 0})));

    Collage collage{};
    collage.n = 3;
    const CollageMapping half{0.5, 0, 0, 0.5, 0, 0};
    for (const CollageMapping& odd : {CollageMapping{nan, 0, 0, 1, 0, 0}, CollageMapping{0, 0, 0, inf, 0, 0}}) {
        collage.maps[1] = half, collage.maps[2] = odd, collage.maps[3] = {0.9, 0, 0, 0.9, 0, 0};
        const double c = ifs::collage_contraction_factor(ifs::collage_source(collage));
        EXPECT_FALSE(std::isfinite(c)) << c;
        EXPECT_EQ(std::isnan(c), std::isnan(odd.a11));
    }

    // On the data page: A = diag(1e300, -1e300) beside 0.5 I.
    Workshop w;
    const std::string huge = "1e300{enter}0{enter}0{enter}-1e300{enter}0{enter}0{enter}  y";
    EXPECT_EQ(test::run("drovane", " nc2{enter}" + huge + cartesian(0.5, 0, 0, 0.5, 0, 0) + "nd"), 2);
    EXPECT_EQ(test::console_line(2), " contraction factor of the collage: c \xF3 1000000000000000052504760255204420248704");
}

// Whether a mapping has its one fixed point is decided without an overflow or
// underflow of det(I - A) deciding it: only an A with the eigenvalue 1 has none.
TEST(DrovaneFactors, TheFixedPointOfEntriesOfAnySize) {
    struct Case {
        const char* keys;  // the definition up to its data page
        const char* line;
    } cases[] = {
        // c = 1e200 + 1e200 i: det(I - A) = 2e400 overflows.
        {"nz2{enter}1e200{enter}1e200{enter}0{enter}0{enter}", " fixed point zf = [0.000,0.000]"},
        // a11 = a22 = 1, a12 = a21 = 1e-200: det(I - A) = -1e-400 underflows.
        {"nc2{enter}1{enter}1e-200{enter}1e-200{enter}1{enter}0{enter}0{enter}", " fixed point zf = [0.000,0.000]"},
        {"nz2{enter}0.5{enter}0.5{enter}0.5{enter}0{enter}", " fixed point zf = [0.500,0.500]"},
        // The identity and a map fixing the x axis's direction have none.
        {"nz2{enter}1{enter}0{enter}0.2{enter}0{enter}", " fixed point zf = none (A has the eigenvalue 1)"},
        {"nc2{enter}1{enter}0{enter}0{enter}0.5{enter}0{enter}0.3{enter}",
         " fixed point zf = none (A has the eigenvalue 1)"},
        // One that lies beyond the largest double: z1 = 1e300 / 2^-52.
        {"nc2{enter}0.9999999999999998{enter}0{enter}0{enter}0.5{enter}1e300{enter}0{enter}",
         " fixed point zf = not computable in the range of the reals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Workshop w;
        EXPECT_EQ(test::run("drovane", std::string(" ") + c.keys + "{shot page}"), 2);
        EXPECT_TRUE(console_has(c.line)) << test::console_text();
    }
}

TEST(DrovaneDefinition, FernPagesAskOneToFourAndShowNoDimension) {
    Workshop w;
    EXPECT_EQ(test::run("drovane", " fd{shot ask}5{enter}0{enter}1{enter}{shot data}"), 2);
    EXPECT_TRUE(console_has(" Collage mapping number h = 1"));
    EXPECT_TRUE(console_has(" det(A) = 0.00"));
    EXPECT_TRUE(console_has(" contraction factor c = 0.16"));
    EXPECT_TRUE(console_has(" fixed point zf = [0.500,0.000]"));
    EXPECT_EQ(test::run("drovane", " fd"), 2);
    EXPECT_TRUE(console_has(" contraction factor of the collage: c \xF3 0.85"));
    EXPECT_TRUE(console_has(" number of collage mappings h = 4"));
    // No complex definition yet: after the last page the collage menu comes back.
    EXPECT_EQ(test::run("drovane", " fd4{enter}  n"), 2);
    EXPECT_TRUE(console_has(" What should be done with the collage ?"));
}

TEST(DrovaneDefinition, ThreePointsAndTheirImagesFixTheMapping) {
    const drovane::WorldPoint p[3] = {{0, 0}, {1, 0}, {0, 1}}, q[3] = {{0, 0}, {0.5, 0}, {0, 0.5}};
    const ifs::CollageMapping f = drovane::mapping_from_three_points(p, q);
    EXPECT_EQ(f.a11, 0.5);
    EXPECT_EQ(f.a12, 0);
    EXPECT_EQ(f.a21, 0);
    EXPECT_EQ(f.a22, 0.5);
    EXPECT_EQ(f.b1, 0);
    EXPECT_EQ(f.b2, 0);
    // Any three points in general position, mapped by a known map, give it back.
    const ifs::CollageMapping g{0.3, -0.7, 0.2, 0.9, 0.1, -0.4};
    const drovane::WorldPoint r[3] = {{0.2, 0.1}, {0.9, 0.3}, {0.4, 0.8}};
    drovane::WorldPoint s[3];
    for (int k = 0; k < 3; ++k) s[k] = ifs::apply_mapping(g, r[k]);
    const ifs::CollageMapping h = drovane::mapping_from_three_points(r, s);
    for (const auto& [got, want] : {std::pair{h.a11, g.a11}, {h.a12, g.a12}, {h.a21, g.a21}, {h.a22, g.a22},
                                    {h.b1, g.b1}, {h.b2, g.b2}})
        EXPECT_NEAR(got, want, 1e-12);
    // Collinear points fix no map: the constant map onto the first image.
    const drovane::WorldPoint line[3] = {{0, 0}, {1, 1}, {2, 2}};
    const ifs::CollageMapping c = drovane::mapping_from_three_points(line, q);
    EXPECT_EQ(ifs::determinant(c), 0);
    EXPECT_TRUE(std::isfinite(c.b1) && std::isfinite(c.a11));
}

TEST(DrovaneDefinition, GraphicalInputMapsThreePointsToTheirImages) {
    Workshop w;
    const std::string three = real(0) + real(0) + real(1) + real(0) + real(0) + real(1) + "y";
    const std::string images = real(0) + real(0) + real(0.5) + real(0) + real(0) + real(0.5) + "y";
    EXPECT_EQ(test::run("drovane", " ng2{enter}" + three + images + "{shot data}"), 2);
    EXPECT_TRUE(console_has("     \xDA 0.50    0.00 \xBF           \xDA 0.00 \xBF"));
    EXPECT_TRUE(console_has(" fixed point zf = [0.000,0.000]"));
}

TEST(DrovaneDefinition, TheFirstReplyOnAPictureEchoesInTheClearedTopLeftCorner) {
    // After a count field on the console: the graphical definition and the
    // polygon typed for the point pages. The echo of a reply typed in any
    // other column of the top row would stay on the picture.
    for (const char* keys : {" ng2{enter}0.25{enter}{shot echo}", " fiy1{enter}0.25{enter}{shot echo}"}) {
        SCOPED_TRACE(keys);
        Workshop w;
        EXPECT_EQ(test::run("drovane", keys), 2);
        // No pixel lit right of the three points' heading (cells 10..41).
        EXPECT_EQ(test::count_colour(344, 0, 639, 15, 0), 296 * 16);
    }
}

// The polygon (0,0), (1,0), (0,1), its triangle 1 2 3, and k image triangles.
std::string polygon_way(int k) {
    std::string keys = " ni" + real(0) + real(0) + "yy" + real(1) + real(0) + "yy" + real(0) + real(1) + "yny" +
                       "1{enter}2{enter}3{enter} ";
    for (int i = 1; i <= k; ++i) {
        const double x = 0.1 * i;
        keys += real(x) + real(0) + "y" + real(x + 0.3) + real(0) + "y" + real(x) + real(0.3) + "y" + "y" + "y";
        if (i < k) keys += "y";
    }
    return keys;
}

TEST(DrovaneDefinition, PolygonWayStopsAfterTheFifthMapping) {
    Workshop w;
    // After the fifth mapping no question is shown; one key ends the method.
    EXPECT_EQ(test::run("drovane", polygon_way(5) + "{shot last}y{shot data}"), 2);
    EXPECT_TRUE(console_has(" Collage mapping number h = 1"));
    // Its five mappings and the polygon are saved with the collage.
    EXPECT_EQ(test::run("drovane", polygon_way(5) + "y" + std::string(10, ' ') + "yfive{enter}five{enter}nme"), 0);
    const std::vector<MappingRecord> recs = read_collage("five");
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_NEAR(recs[4].a[0], 0.3, 1e-11);
    EXPECT_NEAR(recs[4].a[4], 0.5, 1e-11);
    EXPECT_EQ(test::read_file("five.pol"), polygon_bytes(3, {{0, 0}, {1, 0}, {0, 1}}));
    // Two mappings and n: the collage has two.
    EXPECT_EQ(test::run("drovane", polygon_way(2) + "n    yduo{enter}duo{enter}nme"), 0);
    EXPECT_EQ(read_collage("duo").size(), 2u);
}

// A user collage of two: A = 0.5 I with b = (0.5, 0), and a singular one.
const std::string kPointCollage =
    " nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0.5, 0) + cartesian(0, 0, 0, 0.5, 0, 0) + "n";

std::string typed_polygon(const std::vector<Corner>& corners) {
    std::string keys = std::to_string(corners.size()) + "{enter}";
    for (const Corner& c : corners) keys += real(c.x) + real(c.y) + "y";
    return keys + " ";
}

TEST(DrovanePoints, PreimagesAreListedWidenedAndMarkedOffTheScreen) {
    Workshop w;
    const std::string tri = typed_polygon({{0, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(test::run("drovane", kPointCollage + "pny" + tri + "{enter}{shot table}"), 2);
    EXPECT_TRUE(console_has(" preimages       images"));
    EXPECT_TRUE(console_has(" (-1.00,0.00) --> (0.00,0.00)     (outside of the screen)"));
    EXPECT_TRUE(console_has(" (1.00,0.00) --> (1.00,0.00)"));
    // The singular mapping has no preimages.
    EXPECT_EQ(test::run("drovane", kPointCollage + "pny" + tri + "{enter}  y2{enter}{shot singular}"), 2);
    EXPECT_TRUE(console_has(" The mapping is singular; press any key"));
    // Images of the same points.
    EXPECT_EQ(test::run("drovane", kPointCollage + "iny" + tri + "{enter}{shot table}"), 2);
    EXPECT_TRUE(console_has(" (0.00,0.00) --> (0.50,0.00)"));
    EXPECT_TRUE(console_has(" (1.00,1.00) --> (1.00,0.50)"));
}

TEST(DrovanePoints, TheCollageFactorIsThatOfTheCollageInUseAfterADeletion) {
    Workshop w;
    // The first choice of the run: the delete page (answered n), then the
    // images of points with the fern.
    EXPECT_EQ(test::run("drovane", " d0{enter}niy0{enter} {shot ask}"), 2);
    EXPECT_TRUE(console_has(" contraction factor of the collage: sc \xF3 0.85"));
}

TEST(DrovanePoints, NoCornersGiveATableOfItsHeadingOnly) {
    Workshop w;
    EXPECT_EQ(test::run("drovane", kPointCollage + "pny0{enter} {enter}{shot table}"), 2);
    int heading = 0;
    for (int r = 1; r <= 25; ++r)
        if (test::console_line(r) == " preimages       images") heading = r;
    ASSERT_GT(heading, 0);
    EXPECT_EQ(test::console_line(heading + 1), "");
    EXPECT_EQ(test::console_line(heading + 2), " press any key");
}

TEST(DrovanePoints, ImagesOfTheCollagePolygonDrawItInBlueAndTheImageInRed) {
    Workshop w;
    // The shipped collage's polygon is the triangle (0,0), (1,0), (0,1).
    EXPECT_EQ(test::run("drovane", " s0{enter}iny{enter}  {shot blue}"), 2);
    EXPECT_TRUE(console_has(" (1.00,0.00) --> (0.50,0.00)"));
    EXPECT_TRUE(console_has(" The preimage is displayed in blue, then image in red"));
    EXPECT_EQ(test::run("drovane", " s0{enter}iny{enter}  {shot both}"), 2);
    // On the diagonal edge: near (0.5, 0.5) the polygon's blue, near
    // (0.25, 0.25) its image's red.
    kit::Kit k{drovane::kStyle.kit};
    const auto near = [&](double x, double y, int colour) {
        const int c = kit::column_of(k, -0.6, 1.2, x), r = kit::row_of(k, -0.2, 1.2, y);
        return test::count_colour(c - 1, r - 1, c + 1, r + 1, colour);
    };
    EXPECT_GT(near(0.5, 0.5, 1), 0);
    EXPECT_GT(near(0.25, 0.25, 4), 0);
    EXPECT_EQ(near(0.25, 0.25, 1), 0);
}

TEST(DrovaneBlossom, ShippedCollageGrowsAFivePetalledBlossom) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    EXPECT_EQ(test::run("drovane", " s0{enter}a2{enter} yyyyyyyy{shot level}"), 2);
    // Every petal, one per mapping, has about the same number of pixels.
    int counts[6] = {};
    for (int c = 1; c <= 5; ++c) counts[c] = test::count_colour(0, 0, 639, 469, c);
    for (int c = 1; c <= 5; ++c) {
        EXPECT_GT(counts[c], 3000) << c;
        EXPECT_NEAR(counts[c], counts[1], counts[1] * 0.1) << c;
    }
    // The polygon of the blossom outlines it: every lit pixel lies within the
    // disc of radius 0.45 about (0.5, 0.55).
    int outside = 0;
    for (int y = 0; y < 470; ++y)
        for (int x = 0; x < 640; ++x) {
            const double wx = -0.6 + x * 1.8 / 639, wy = 1.2 - y * 1.4 / 479;
            if (test::pixel(x, y) >= 1 && test::pixel(x, y) <= 5 && std::hypot(wx - 0.5, wy - 0.55) > 0.45) ++outside;
        }
    EXPECT_EQ(outside, 0);
}

}  // namespace

namespace {

// A refused reply longer than its row stays in its row: the retry blanks it
// whole, and the next field's label and value stand alone on theirs.
TEST(DrovaneDefinition, AnOverLongRefusedReplyLeavesNoTailOnTheNextRow) {
    for (const char* form : {"c", "p", "z"}) {
        SCOPED_TRACE(form);
        Workshop w;
        EXPECT_EQ(test::run("drovane", std::string(" n") + form + "2{enter}" + std::string(100, '9') +
                                           "x{enter}1{enter}2{enter}"),
                  2);
        const std::string text = test::console_text();
        EXPECT_EQ(text.find("99x"), std::string::npos) << text;
        EXPECT_EQ(text.find("9a"), std::string::npos) << text;
    }
}

}  // namespace
