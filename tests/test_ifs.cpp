// The IFS core: the arithmetic of collage mappings and their sources, the
// file forms, the initial sets and the level display of the workshop form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ifs/ifs.h"
#include "kit/real48.h"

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

}  // namespace
