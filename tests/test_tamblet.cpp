// The attractor gallery: its catalogue, menus and level display, run headless
// from key scripts where the flow matters.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kit/pixel_files.h"
#include "platform/fault.h"
#include "platform/screen.h"
#include "tamblet/tamblet.h"
#include "tests/support.h"

namespace {

using ifs::CollageMapping;

CollageMapping map_of(tamblet::Catalogue& c, int g, int k) {
    CollageMapping f;
    tamblet::attractor_map(c, g, k, f);
    return f;
}

TEST(TambletCatalogue, CountsAndDimensionFlags) {
    const int counts[17] = {4, 2, 3, 3, 4, 8, 5, 4, 4, 3, 3, 5, 4, 4, 5, 3, 4};
    const bool offered[17] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0};
    tamblet::Catalogue c;
    for (int g = 1; g <= 17; ++g) {
        c.count = 0;
        map_of(c, g, 1);
        EXPECT_EQ(c.count, counts[g - 1]) << g;
        EXPECT_EQ(tamblet::map_count(g), counts[g - 1]) << g;
        EXPECT_EQ(tamblet::dimension_offered(g), offered[g - 1]) << g;
        // Every attractor lies in the window: the fixed points of its maps do.
        for (int k = 1; k <= counts[g - 1]; ++k) {
            const auto z = ifs::fixed_point(map_of(c, g, k));
            ASSERT_TRUE(z.has_value()) << g << "/" << k;
            EXPECT_TRUE(z->x >= -0.6 && z->x <= 1.2 && z->y >= -0.2 && z->y <= 1.2) << g << "/" << k;
        }
    }
    // A k above the count leaves the mapping as it was.
    CollageMapping f{9, 9, 9, 9, 9, 9};
    tamblet::attractor_map(c, 2, 3, f);
    EXPECT_EQ(f.a11, 9);
    EXPECT_EQ(c.count, 2);
}

TEST(TambletCatalogue, ComputedTranslationsAtTOne) {
    tamblet::Catalogue c;  // t = 1, phi = 0
    struct Case {
        int g, k;
        double b1, b2;
    };
    const Case cases[] = {
        {15, 1, 0.1298080918, 0.0601413212}, {15, 2, 0.5, 0.0601413212}, {15, 3, 0.6143955908, 0.4122147477},
        {15, 4, 0.3149040459, 0.6298080918}, {15, 5, 0.0154125010, 0.4122147477},
        {16, 1, 0.0358983849, 0.5980762114}, {16, 2, 0.5, 0.5980762114},   {16, 3, 0.2679491924, 1},
        {17, 2, 0.2, 0.26},
    };
    for (const Case& e : cases) {
        const CollageMapping f = map_of(c, e.g, e.k);
        EXPECT_NEAR(f.b1, e.b1, 1e-9) << e.g << "/" << e.k;
        EXPECT_NEAR(f.b2, e.b2, 1e-9) << e.g << "/" << e.k;
    }
    EXPECT_NEAR(map_of(c, 15, 3).a11, 0.3701919082, 1e-9);
    const CollageMapping q = map_of(c, 16, 1);
    EXPECT_NEAR(q.a12, 0.4641016151, 1e-9);
    EXPECT_EQ(q.a21, -q.a12);
    EXPECT_EQ(q.a11, 0);
    const CollageMapping m = map_of(c, 17, 2);
    EXPECT_DOUBLE_EQ(m.a21, 0.0324);
    EXPECT_DOUBLE_EQ(m.a22, 0.6984);

    // Koch map 2 carries (1, 0) to (0.5, sqrt 3 / 6) and (0, 0) to (1/3, 0).
    const CollageMapping koch = map_of(c, 1, 2);
    const ifs::WorldPoint a = ifs::apply_mapping(koch, {1, 0}), o = ifs::apply_mapping(koch, {0, 0});
    EXPECT_NEAR(a.x, 0.5, 1e-15);
    EXPECT_NEAR(a.y, std::sqrt(3.0) / 6, 1e-15);
    EXPECT_EQ(o.x, 1.0 / 3);
    EXPECT_EQ(o.y, 0);

    // t and phi change the maps they belong to.
    c.t = 1.244;
    EXPECT_NEAR(map_of(c, 16, 1).a12, 1.244 * 0.4641016151, 1e-9);
    c.phi = std::acos(-1.0) / 4;
    EXPECT_NEAR(map_of(c, 17, 2).a12, -0.6984 * std::sqrt(0.5), 1e-12);
}

struct Tamblet : testing::Test {
    test::ScratchDir dir;
};

TEST_F(Tamblet, ZeroEndsAtOnceAndTheBannerNamesTheProgram) {
    EXPECT_EQ(test::run("tamblet", "{shot banner} 0{enter}"), 0);
    const std::vector<uint8_t> banner = test::read_file("banner.txt");
    EXPECT_NE(std::string(banner.begin(), banner.end()).find(" Program version tamblet\n"), std::string::npos);
}

TEST_F(Tamblet, ParameterLimits) {
    const std::string t15 = " Choose the parameter value t in the interval [1,1.0319]: t = ";
    const std::string t16 = " Choose the parameter value t in the interval [1,1.244]: t = ";
    const std::string phi = " Choose the value of the bending angle phi in the interval [0\xF8,45\xF8]: phi = ";
    struct Case {
        const char* keys;
        std::string shown;  // the line of the entry when the keys run out
        bool accepted;      // on to the option menu; else waiting in the field again
    };
    const Case cases[] = {
        {" 15{enter}1.032{enter}", t15 + "1.0000", false},  {" 15{enter}0.9999{enter}", t15 + "1.0000", false},
        {" 15{enter}1.0319{enter}", t15 + "1.0319", true},  {" 15{enter}{enter}", t15 + "1.0000", true},
        {" 16{enter}1.244{enter}", t16 + "1.244", true},    {" 16{enter}1.245{enter}", t16 + "1.000", false},
        {" 17{enter}46{enter}", phi + " 0", false},          {" 17{enter}-1{enter}", phi + " 0", false},
        {" 17{enter}45{enter}", phi + "45\xF8", true},
        // Refused values wider than the field leave nothing beside the value asked again.
        {" 15{enter}12345678{enter}", t15 + "1.0000", false}, {" 16{enter}-9999.5{enter}", t16 + "1.000", false},
        {" 17{enter}12345{enter}", phi + " 0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::run("tamblet", c.keys), 2) << c.keys;
        EXPECT_EQ(test::console_line(2), c.shown) << c.keys;
        EXPECT_EQ(test::console_text().find(" Iteration ") != std::string::npos, c.accepted) << c.keys;
    }
}

// The attractor menu fills the console; a refused number scrolls it up with
// its line end, so the menu is shown whole again with the field reset to 1.
TEST_F(Tamblet, RefusedAttractorNumberShowsTheMenuAgain) {
    for (const char* keys : {" 18{enter}", " 99{enter}-1{enter}"}) {
        EXPECT_EQ(test::run("tamblet", keys), 2) << keys;
        EXPECT_EQ(test::console_line(1), "") << keys;
        EXPECT_EQ(test::console_line(2), " The program allows to display various fractals generated by iterative")
            << keys;
        EXPECT_EQ(test::console_line(23), " close the program ..................... 0;") << keys;
        EXPECT_EQ(test::console_line(25), " choose a number g =  1") << keys;
    }
    EXPECT_EQ(test::run("tamblet", " 18{enter}{enter}"), 2);
    EXPECT_NE(test::console_text().find(" Iteration ................... i"), std::string::npos);
    // A reply that does not parse is asked for again in the field itself: the
    // bottom row's Enter scrolls nothing away.
    EXPECT_EQ(test::run("tamblet", " abc{enter}xy{enter}"), 2);
    EXPECT_EQ(test::console_line(2), " The program allows to display various fractals generated by iterative");
    EXPECT_EQ(test::console_line(25).substr(0, 21), " choose a number g = ");
    EXPECT_EQ(test::console_line(25).substr(21), " 0");  // the refused replies blanked, the value shown
}

// A reply longer than the rest of its row, in any of the console fields, is
// refused as a short one is: while it is typed and after its Enter the page
// is the one a refused "x" leaves, the attractor menu on the last row too.
TEST_F(Tamblet, OverLongRepliesScrollNoPage) {
    // Replies that do not parse; the longer one passes the longest line.
    const std::string long_reply(62, 'a'), longest = "1" + std::string(129, ',');
    const char* fields[] = {"", " 15{enter}", " 1{enter}i", " 1{enter}i7{enter}"};
    for (const char* field : fields) {
        ASSERT_EQ(test::run("tamblet", std::string(" ") + field + "x{enter}"), 2) << field;
        const std::string refused = test::console_text();
        for (const std::string& reply : {long_reply, longest}) {
            ASSERT_EQ(test::run("tamblet", std::string(" ") + field + reply), 2) << field;
            EXPECT_EQ(test::console_line(2).substr(0, 20), refused.substr(refused.find('\n') + 1, 20)) << field;
            ASSERT_EQ(test::run("tamblet", std::string(" ") + field + reply + "{enter}"), 2) << field;
            EXPECT_EQ(test::console_text(), refused) << field << " " << reply.size();
        }
    }
}

// A refused initial-set number or density is asked for again in its own
// field, which stays behind its prompt however often the reply is refused.
TEST_F(Tamblet, RefusedInitialSetAndDensityStayInTheirField) {
    const std::string nr = " Choose the initial set with number nr = ";
    const std::string n = " Choose the density 1/n of the random set: n = ";
    struct Case {
        const char* keys;
        int row;
        std::string shown;
    };
    const Case cases[] = {
        {" 1{enter}i0{enter}", 13, nr + "0"},
        {" 1{enter}i0{enter}11{enter}", 13, nr + "11"},
        {" 1{enter}i11{enter}x{enter}-2{enter}", 13, nr + "-2"},
        {" 1{enter}i0{enter}7{enter}", 13, nr + "7"},
        {" 1{enter}i7{enter}0{enter}", 15, n + " 0"},
        {" 1{enter}i7{enter}0{enter}-3{enter}", 15, n + "-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::run("tamblet", c.keys), 2) << c.keys;
        EXPECT_EQ(test::console_line(c.row), c.shown) << c.keys;
    }
}

TEST_F(Tamblet, DimensionOnlyWhereOffered) {
    // Attractor 8 ignores d; 9 offers it.
    EXPECT_EQ(test::run("tamblet", " 8{enter}d"), 2);
    EXPECT_EQ(test::console_text().find("Dimension"), std::string::npos);
    EXPECT_EQ(test::console_text().find("open-set condition"), std::string::npos);
    EXPECT_EQ(test::run("tamblet", " 3{enter}d"), 2);
    EXPECT_NE(test::console_text().find(" Dimension ................... d\n"), std::string::npos);
    EXPECT_NE(test::console_text().find(" dim(A) = 1.58\n"), std::string::npos);
}

TEST_F(Tamblet, OptionMenuReturnsWithoutTheAttractorMenu) {
    const char* const after[] = {
        " 1{enter}d ",                // dimension, its key
        " 1{enter}a2{enter}  n",      // data of map 2, its page and picture keys, no more
        " 1{enter}i1{enter}  n",      // iteration: help key, level-0 key, level 1, back
    };
    for (const char* keys : after) {
        EXPECT_EQ(test::run("tamblet", keys), 2) << keys;
        const std::string text = test::console_text();
        EXPECT_EQ(text.find("attractor:"), std::string::npos) << keys;
        EXPECT_NE(text.find(" Iteration ................... i"), std::string::npos) << keys;
    }
    EXPECT_EQ(test::run("tamblet", " 1{enter}b"), 2);
    EXPECT_NE(test::console_text().find(" attractor:"), std::string::npos);
    EXPECT_NE(test::console_text().find(" choose a number g =  1"), std::string::npos);
}

TEST_F(Tamblet, FernMappingOneDataPage) {
    EXPECT_EQ(test::run("tamblet", " 14{enter}a1{enter}"), 2);
    const std::string text = test::console_text();
    EXPECT_NE(text.find(" det(A) =  0.000\n contraction factor c =  0.160\n fixed point z0 = [ 0.500, 0.000]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("     \xDA 0.000    0.000 \xBF           \xDA 0.500 \xBF\n"), std::string::npos) << text;
    EXPECT_EQ(test::run("tamblet", " 14{enter}a1{enter} "), 2);
    // The fixed point (0.5, 0) is a green cross, its image segment red.
    int16_t col = 0, row = 0;
    kit::Kit k{tamblet::kStyle.kit};
    k.view.w = {-0.6, 1.2, -0.2, 1.2};
    kit::pixel_of_point(k, {0.5, 0}, col, row);
    EXPECT_EQ(test::pixel(col + 3, row), 2);
    EXPECT_EQ(test::pixel(col, row - 3), 2);
    EXPECT_GT(test::count_colour(0, 0, 639, 470, 4), 10);
    EXPECT_EQ(test::run("tamblet", " 14{enter}a1{enter}  "), 2);
    EXPECT_NE(test::console_text().find(" Should another collage mapping be displayed ? (y/n) ?"), std::string::npos);
    // The page asking for the number, gallery wording; 9 is refused for 4 maps.
    EXPECT_EQ(test::run("tamblet", " 14{enter}a9{enter}"), 2);
    EXPECT_EQ(test::console_line(2), " contraction constant of the collage: c \xF3 0.85");
    EXPECT_EQ(test::console_line(3), " number of collage-mappings nc = 4");
    EXPECT_EQ(test::console_line(4), " display the mapping with number nr = 9");
}

// A mark (axes or crosses) must not enter the next level: the level after a
// or f is the one without them; c redraws and the next y maps directly.
TEST_F(Tamblet, MarksDoNotEnterTheNextLevel) {
    const std::string start = " 6{enter}i2{enter}  ";
    ASSERT_EQ(test::run("tamblet", start + "y"), 2);
    const std::vector<uint8_t> clean = test::screen_pixels();
    for (const char* marks : {"a", "f", "af", "cc"}) {
        ASSERT_EQ(test::run("tamblet", start + marks + "y"), 2) << marks;
        EXPECT_EQ(test::screen_pixels(), clean) << marks;
    }
    // Blue mode shows the same pixels in colour 1.
    ASSERT_EQ(test::run("tamblet", start + "cy"), 2);
    const std::vector<uint8_t> blue = test::screen_pixels();
    for (std::size_t i = 0; i < 640 * 470; ++i) ASSERT_EQ(blue[i], clean[i] ? 1 : 0) << i;
    // The carpet's help line counts its 8 maps.
    EXPECT_EQ(test::run("tamblet", " 6{enter}i2{enter}"), 2);
    EXPECT_NE(test::console_text().find(" Toggle display in 8 colours or in blue ........... 'c'\n"), std::string::npos);
}

TEST_F(Tamblet, BlueFileMirrorsTheColourFile) {
    ASSERT_EQ(test::run("tamblet", " 3{enter}i5{enter}  y"), 2);
    const std::vector<uint8_t> s0 = test::read_file(kit::kScreen0), s1 = test::read_file(kit::kScreen1);
    ASSERT_EQ(s0.size(), s1.size());
    ASSERT_GT(s0.size(), 6000u);
    std::vector<int> colours_seen(16);
    for (std::size_t i = 0; i < s0.size(); i += 6) {
        const kit::PixelRecord a = kit::decode_pixel_record(&s0[i]), b = kit::decode_pixel_record(&s1[i]);
        ASSERT_EQ(a.col, b.col);
        ASSERT_EQ(a.row, b.row);
        ASSERT_EQ(b.colour, 1);
        ++colours_seen[static_cast<std::size_t>(a.colour)];
    }
    EXPECT_GT(colours_seen[1], 0);
    EXPECT_GT(colours_seen[2], 0);
    EXPECT_GT(colours_seen[3], 0);
    EXPECT_EQ(colours_seen[1] + colours_seen[2] + colours_seen[3], static_cast<int>(s0.size() / 6));
}

TEST_F(Tamblet, RandomSetIsReproducibleUnderTheVirtualClock) {
    ASSERT_EQ(test::run("tamblet", " 6{enter}i7{enter}3{enter} "), 2);
    const std::vector<uint8_t> first = test::read_file(kit::kScreen0);
    ASSERT_EQ(test::run("tamblet", " 6{enter}i7{enter}3{enter} "), 2);
    EXPECT_EQ(test::read_file(kit::kScreen0), first);
    // About a third of the square's pixels (356 by 343 in this window).
    const double share = static_cast<double>(first.size() / 6) / (356.0 * 343.0);
    EXPECT_NEAR(share, 1.0 / 3, 0.02);
}

// Density 1/1 is the whole square: the random set then lights exactly the
// pixels of the complete unit square (initial set 2); 1/2 lights about half.
TEST_F(Tamblet, DensityOneIsTheCompleteSquare) {
    ASSERT_EQ(test::run("tamblet", " 6{enter}i2{enter} "), 2);
    const std::vector<uint8_t> square = test::read_file(kit::kScreen0);
    ASSERT_EQ(square.size() / 6, 356u * 343u);
    ASSERT_EQ(test::run("tamblet", " 6{enter}i7{enter}1{enter} "), 2);
    EXPECT_EQ(test::read_file(kit::kScreen0), square);
    ASSERT_EQ(test::run("tamblet", " 6{enter}i7{enter}2{enter} "), 2);
    EXPECT_NEAR(static_cast<double>(test::read_file(kit::kScreen0).size()) / static_cast<double>(square.size()), 0.5, 0.02);
}

// A level that does not fit, or a run killed while it is written, leaves each
// of the two files one whole level; the full disk ends with one line.
TEST_F(Tamblet, FullDiskOrKillKeepsWholeLevels) {
    const std::string to_level1 = " 2{enter}i9{enter}  ";  // two maps, the small square
    plat::fault_set(plat::FaultAction::none, 0);
    ASSERT_EQ(test::run("tamblet", to_level1 + "y"), 2);
    const uint64_t total = plat::fault_operations();
    const std::vector<uint8_t> level2 = test::read_file(kit::kScreen0), blue2 = test::read_file(kit::kScreen1);
    plat::fault_set(plat::FaultAction::none, 0);
    ASSERT_EQ(test::run("tamblet", to_level1), 2);
    const uint64_t ops = plat::fault_operations();
    const std::vector<uint8_t> level1 = test::read_file(kit::kScreen0), blue1 = test::read_file(kit::kScreen1);
    ASSERT_GT(total, ops + 12);
    // The start of the level, a write in the middle, and every operation of the two commits.
    std::vector<uint64_t> at = {ops + 1, ops + 2, ops + 3, (ops + total) / 2};
    for (uint64_t n = total - 12; n <= total; ++n) at.push_back(n);
    for (const bool kill : {false, true}) {
        for (const uint64_t n : at) {
            SCOPED_TRACE(testing::Message() << (kill ? "killed" : "full") << " at " << n);
            const test::Interrupted r =
                test::interrupted_at(n, kill, ENOSPC, [&] { return test::run("tamblet", to_level1 + "y"); });
            if (kill) {
                EXPECT_EQ(r.status, -SIGKILL);
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(r.err.find(": No space left on device\n") != std::string::npos &&
                            std::count(r.err.begin(), r.err.end(), '\n') == 1)
                    << r.err;
            }
            // Each file is one whole level: the old one until its commit, then the new one.
            const std::vector<uint8_t> now = test::read_file(kit::kScreen0), blue = test::read_file(kit::kScreen1);
            EXPECT_TRUE(now == level1 || now == level2);
            EXPECT_TRUE(blue == blue1 || blue == blue2);
            test::write_file(kit::kScreen0, level1);
            test::write_file(kit::kScreen1, blue1);
        }
    }
}

}  // namespace
