// plinsk around its curves: banner and menu, the screen formats and their
// dialog, the dimension dialog, the Cantor set and the Cantor staircase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/real48.h"
#include "platform/headless.h"
#include "plinsk/plinsk.h"
#include "tests/support.h"

namespace {


struct Interval {
    double a, b;
};

std::vector<Interval> intervals() {
    const std::vector<uint8_t> data = test::read_file("oldints");
    std::vector<Interval> out;
    for (std::size_t i = 0; i + 12 <= data.size(); i += 12)
        out.push_back({kit::real48_get(&data[i]), kit::real48_get(&data[i + 6])});
    return out;
}

int column(const kit::WorldWindow& w, double x) {
    kit::Kit k{plinsk::kStyle.kit};
    return kit::column_of(k, w.x_min, w.x_max, x);
}

int row(const kit::WorldWindow& w, double y) {
    kit::Kit k{plinsk::kStyle.kit};
    return kit::row_of(k, w.y_min, w.y_max, y);
}

const kit::WorldWindow kFormat1{-1.2, 1.2, -0.6, 1.2};
const kit::WorldWindow kFormat17{-0.7, 1.7, -0.4, 1.4};
const int kPromptY = 463, kWarningY = 455;

const std::string kDefaultCantor = " c{enter}{enter}{enter}{enter}{enter}y";

TEST(PlinskFrame, BannerMenuAndEnd) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", ""), 2);
    EXPECT_EQ(test::console_line(3), " Program version plinsk");
    EXPECT_EQ(test::console_line(4), " producing fractals appearing in chapter 1 of the book");
    EXPECT_EQ(test::console_line(6), " press any key");
    // Only the offered lower-case keys choose.
    EXPECT_EQ(test::run("plinsk", " GExq{enter}"), 2);
    EXPECT_EQ(test::console_line(2), " The program allows to display and construct various fractal curves");
    EXPECT_EQ(test::console_line(10), " Close the program ...................... e");
    EXPECT_EQ(test::run("plinsk", " e"), 0);  // no further key
}

// Right after start-up 'c' draws in format 1: -1 lies at column 53.
TEST(PlinskCantor, DefaultSetFromStartUp) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", kDefaultCantor), 2);
    std::vector<Interval> v = intervals();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0].a, -1, 1e-9);
    EXPECT_NEAR(v[0].b, -1.0 / 3, 1e-9);
    EXPECT_NEAR(v[1].a, 1.0 / 3, 1e-9);
    EXPECT_NEAR(v[1].b, 1, 1e-9);
    EXPECT_EQ(test::pixel(53, 200), 1);
    EXPECT_EQ(test::pixel(50, 200), 0);
    // The gap: red on its level's row (200 + 180) and on row 100, white on 200.
    const int gap = column(kFormat1, 0);
    EXPECT_EQ(test::pixel(gap, 380), 4);
    EXPECT_EQ(test::pixel(gap, 100), 4);
    EXPECT_EQ(test::pixel(gap, 200), 15);
    EXPECT_TRUE(test::shows_text("level", 1, kPromptY, 7));
    EXPECT_TRUE(test::shows_text(" 1", 8, kPromptY, 7));
    EXPECT_TRUE(test::shows_text("next level (y/n)?", 60, kPromptY, 7));

    EXPECT_EQ(test::run("plinsk", kDefaultCantor + "y"), 2);
    v = intervals();
    ASSERT_EQ(v.size(), 4u);
    for (const Interval& i : v) EXPECT_NEAR(i.b - i.a, 2.0 / 9, 1e-9);
    EXPECT_EQ(test::pixel(column(kFormat1, -2.0 / 3), 290), 4);  // level 2's gaps on row 290
    EXPECT_EQ(test::pixel(gap, 380), 4);                          // level 1's stay
    EXPECT_EQ(test::pixel(column(kFormat1, -2.0 / 3), 200), 15);

    EXPECT_EQ(test::run("plinsk", kDefaultCantor + "yyy"), 2);
    EXPECT_FALSE(test::shows_text("(not advisable)", 60, kWarningY, 7));
    EXPECT_EQ(test::run("plinsk", kDefaultCantor + "yyyy"), 2);
    EXPECT_TRUE(test::shows_text("(not advisable)", 60, kWarningY, 7));
}

TEST(PlinskCantor, OneWholeSegmentNeverChanges) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " c1{enter}0{enter}1{enter}{shot form}yyy"), 2);
    const std::vector<Interval> v = intervals();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].a, -1);
    EXPECT_EQ(v[0].b, 1);
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 4), 0);
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 15), 0);
}

TEST(PlinskCantor, SegmentDialog) {
    test::ScratchDir dir;
    // 0 is refused; the pairs beyond the default two show what the
    // corner points held.
    EXPECT_EQ(test::run("plinsk", " c0{enter}3{enter}"), 2);
    const std::string text = test::console_text();
    EXPECT_TRUE(test::has(text, " Number of disjoint segments: n = 3\n\n\n Coordinates of the endpoints of the segments:\n"
                          " seg[1,1] = 0.00\n"));
    // Refused at 'ok': the dialog asks again, the typed values kept.
    EXPECT_EQ(test::run("plinsk", " c1{enter}0.2{enter}0.6{enter}n{enter}"), 2);
    EXPECT_TRUE(test::has(test::console_text(), " ok (y/n)?\n Number of disjoint segments: n = 1\n"));
    EXPECT_EQ(test::run("plinsk", " c1{enter}0.2{enter}0.6{enter}n{enter}{enter}{enter}y"), 2);
    const std::vector<Interval> v = intervals();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0].a, -0.6, 1e-9);
    EXPECT_NEAR(v[0].b, 0.2, 1e-9);
}

TEST(PlinskStaircase, ApproximationLevelsOneAndTwo) {
    test::ScratchDir dir;
    auto blue_at = [](double x, double y) {
        const int c = column(kFormat17, x), r = row(kFormat17, y);
        return test::pixel(c, r) == 1 || test::pixel(c, r - 1) == 1 || test::pixel(c, r + 1) == 1;
    };
    EXPECT_EQ(test::run("plinsk", " sxp"), 2);
    EXPECT_TRUE(test::has(test::console_text(), " segment lifting (s) or piecewise linear approximation (p) ?"));
    EXPECT_TRUE(blue_at(1.0 / 6, 0.25));  // (0, 0) to (1/3, 1/2)
    EXPECT_TRUE(blue_at(0.5, 0.5));       // the plateau
    EXPECT_TRUE(blue_at(5.0 / 6, 0.75));  // (2/3, 1/2) to (1, 1)
    EXPECT_EQ(test::pixel(column(kFormat17, 0.5), row(kFormat17, 0)), 15);
    EXPECT_TRUE(test::shows_text(" 1", 7, kPromptY, 7));
    EXPECT_TRUE(test::shows_text("next level (y/n) ?", 60, kPromptY, 7));

    EXPECT_EQ(test::run("plinsk", " spy"), 2);
    EXPECT_TRUE(blue_at(1.5 / 9, 0.25));
    EXPECT_TRUE(blue_at(0.5, 0.5));
    EXPECT_TRUE(blue_at(7.5 / 9, 0.75));
    EXPECT_TRUE(blue_at(1.0 / 18, 1.0 / 8));    // a diagonal piece
    EXPECT_FALSE(blue_at(0.1, 0.15));           // level 1 is gone
    const std::vector<Interval> v = intervals();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[3].a, 8.0 / 9, 1e-9);

    EXPECT_EQ(test::run("plinsk", " spyyyyy"), 2);
    EXPECT_TRUE(test::shows_text("(not advisable)", 60, kWarningY, 7));
    EXPECT_EQ(test::run("plinsk", " spyyyy"), 2);
    EXPECT_FALSE(test::shows_text("(not advisable)", 60, kWarningY, 7));
}

// Lifting: level 1 waits for a key, then the plateau rises row by row, a
// second per row; level 2 lifts two plateaus, to 1/4 and 3/4.
TEST(PlinskStaircase, LiftingLevelsOneAndTwo) {
    test::ScratchDir dir;
    const int zero = row(kFormat17, 0);
    const int mid = column(kFormat17, 0.5);
    EXPECT_EQ(test::run("plinsk", " ss"), 2);
    EXPECT_EQ(test::pixel(mid, zero), 1);
    EXPECT_EQ(test::pixel(mid, row(kFormat17, 0.5)), 0);
    EXPECT_EQ(plat::headless::virtual_ms(), 0u);

    EXPECT_EQ(test::run("plinsk", " ss "), 2);
    EXPECT_EQ(test::pixel(mid, row(kFormat17, 0.5)), 1);
    EXPECT_EQ(test::pixel(mid, row(kFormat17, 0.5) + 1), 15);
    EXPECT_EQ(test::pixel(mid, zero), 15);
    EXPECT_EQ(plat::headless::virtual_ms(), 1000u * static_cast<uint64_t>(zero - row(kFormat17, 0.5)));

    EXPECT_EQ(test::run("plinsk", " ss y"), 2);
    EXPECT_EQ(test::pixel(column(kFormat17, 1.5 / 9), row(kFormat17, 0.25)), 1);
    EXPECT_EQ(test::pixel(column(kFormat17, 7.5 / 9), row(kFormat17, 0.75)), 1);
    EXPECT_EQ(test::pixel(mid, row(kFormat17, 0.5)), 1);
    const uint64_t rows = static_cast<uint64_t>(3 * zero - row(kFormat17, 0.5) - row(kFormat17, 0.25) -
                                                row(kFormat17, 0.75));
    EXPECT_EQ(plat::headless::virtual_ms(), 1000u * rows);
}

// A window typed with 'f' serves the next picture, then the table again.
TEST(PlinskFormats, TypedWindowServesTheNextPicture) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " f"), 2);
    EXPECT_EQ(test::console_line(3), " left:      -0.7 ... l");
    EXPECT_EQ(test::console_line(6), " above:      0.9 ... a");
    EXPECT_EQ(test::console_line(8), " What should be changed (l,r,b,a) or nothing (n)?");

    EXPECT_EQ(test::run("plinsk", " fl-2{enter}"), 2);
    EXPECT_EQ(test::console_line(9), " left =  -2.0");
    EXPECT_EQ(test::console_line(10), " What should be changed (l,r,b,a) or nothing (n)?");

    const int typed = column({-2, 1.7, -0.9, 0.9}, -1);
    EXPECT_EQ(test::run("plinsk", " fl-2{enter}n" + kDefaultCantor), 2);
    EXPECT_EQ(test::pixel(typed, 200), 1);
    EXPECT_EQ(test::pixel(typed - 3, 200), 0);
    EXPECT_EQ(test::run("plinsk", " fl-2{enter}n" + kDefaultCantor + "n" + kDefaultCantor), 2);
    EXPECT_EQ(test::pixel(53, 200), 1);
    EXPECT_EQ(test::pixel(50, 200), 0);
}

// Enter on every shown value changes no window: the dragon that follows is
// drawn in its own format, exactly as without the dialog.
TEST(PlinskFormats, UnchangedWindowLeavesTheNextPictureItsFormat) {
    test::ScratchDir dir;
    const std::string dragon = "g13{enter}{enter}n";
    ASSERT_EQ(test::run("plinsk", " " + dragon), 2);
    const std::vector<uint8_t> own = test::screen_pixels();
    for (const char* kept : {"fl{enter}r{enter}b{enter}a{enter}n", "fl-0.7{enter}a0.9{enter}n"}) {
        ASSERT_EQ(test::run("plinsk", std::string(" ") + kept + dragon), 2) << kept;
        EXPECT_TRUE(test::screen_pixels() == own) << kept;
    }
}

// An edge that turns its axis over asks for the other edge at once, and the
// axis is checked with both: a move from (-0.7, 1.7) to (2, 5) goes through.
// Both still wrong put both back as they were, asked again in their rows.
TEST(PlinskFormats, AnAxisIsCheckedOnceBothEdgesAreEntered) {
    test::ScratchDir dir;
    struct Case {
        const char* keys;
        std::vector<std::string> rows;  // from row 9
    } cases[] = {
        {" fl2{enter}", {" left =  2.0", " right = 1.7"}},
        {" fl2{enter}5{enter}", {" left =  2.0", " right = 5.0", " What should be changed (l,r,b,a) or nothing (n)?"}},
        {" fl2{enter}{enter}", {" left =  -0.7", ""}},
        {" fl1e10{enter}1{enter}", {" left =  -0.7", ""}},
        {" fl2{enter}{enter}{enter}", {" left =  -0.7", " What should be changed (l,r,b,a) or nothing (n)?"}},
        {" fr-2{enter}-3{enter}", {" right = -2.0", " left =  -3.0", " What should be changed (l,r,b,a) or nothing (n)?"}},
        {" fa-1{enter}-2{enter}", {" above = -1.0", " below = -2.0", " What should be changed (l,r,b,a) or nothing (n)?"}},
        {" fb1{enter}", {" below = 1.0", " above = 0.9"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::run("plinsk", c.keys), 2) << c.keys;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(test::console_line(9 + static_cast<int>(i)), c.rows[i]) << c.keys << " row " << 9 + i;
    }
    // The window moved is the one kept.
    EXPECT_EQ(test::run("plinsk", " fl2{enter}5{enter}nf"), 2);
    EXPECT_EQ(test::console_line(3), " left:       2.0 ... l");
    EXPECT_EQ(test::console_line(4), " right:      5.0 ... r");
}

TEST(PlinskDimension, Dialog) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " d"), 2);
    EXPECT_EQ(test::console_line(5), " open-set condition is satisfied.");
    EXPECT_EQ(test::console_line(7), " Press any key");
    struct Case {
        const char* keys;
        const char* dim;
    } cases[] = {
        {" d 2{enter}{enter}{enter}y", " Dimension of the corresponding fractal: dim = 0.63"},
        {" d 4{enter}{enter}{enter}{enter}{enter}y", " Dimension of the corresponding fractal: dim = 1.26"},
        {" d 2{enter}0.5{enter}0.5{enter}y", " Dimension of the corresponding fractal: dim = 1.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::run("plinsk", c.keys), 2) << c.keys;
        EXPECT_TRUE(test::has(test::console_text(), c.dim)) << c.keys;
    }
    // Nine constants do not fit; a constant of 1 or 0 has no dimension.
    EXPECT_EQ(test::run("plinsk", " d 9{enter}"), 2);
    EXPECT_FALSE(test::has(test::console_text(), "Input of similarity constants"));
    EXPECT_EQ(test::run("plinsk", " d 1{enter}1{enter}0{enter}"), 2);
    EXPECT_TRUE(test::has(test::console_text(), " Input of similarity constants  s[i]:\n\n s[1] = 0.00"));
    EXPECT_FALSE(test::has(test::console_text(), "ok (y/n) ?)"));
    // After the result one key returns to the menu.
    EXPECT_EQ(test::run("plinsk", " d 2{enter}{enter}{enter}y e"), 0);
}

// Tiny constants, where the solver's first step from d = 1 overshoots far below
// 0: a true value all the same, not an invented one.
TEST(PlinskDimension, TinyConstants) {
    test::ScratchDir dir;
    struct Case {
        const char* keys;
        const char* line;
    };
    for (const Case& c : {Case{" d 2{enter}1e-5{enter}1e-5{enter}y", " Dimension of the corresponding fractal: dim = 0.06"},
                          Case{" d 1{enter}0.001{enter}y", " Dimension of the corresponding fractal: dim = 0.00"}}) {
        EXPECT_EQ(test::run("plinsk", c.keys), 2) << c.keys;
        EXPECT_TRUE(test::has(test::console_text(), c.line)) << c.keys;
    }
}

}  // namespace
