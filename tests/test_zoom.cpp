// The zoom dialogue with its corner marks and questions, the coordinate grids,
// the blinking marks, and the pixel-dump files the dialogue and the displays
// keep screens in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dynamics/exact_window.h"
#include "kit/real48.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "quorin/style.h"
#include "selvar/selvar.h"
#include "tests/support.h"

namespace {

using kit::WorldPoint;
using kit::WorldWindow;


// A pattern of all 16 colours, background included, that no drawing produces.
int pattern(int x, int y) { return (x * 7 + y * 3) % 16; }

void fill_pattern(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(pattern(x, y));
}

plat::ProgramEnd ended(const std::function<void()>& f) {
    try {
        f();
    } catch (const plat::ProgramEnd& e) {
        return e;
    }
    ADD_FAILURE() << "the program did not end";
    return {};
}

struct ZoomTest : testing::Test {
    test::ScratchDir dir;
    selvar::State s;
    selvar::ZoomCorners c;
    WorldPoint& ul = c.upper_left;
    WorldPoint& lr = c.lower_right;
    double r = 2;
    int32_t numits = 100;
    void SetUp() override {
        plat::headless::set_keys("");
        kit::open_graphics(s.d.kit);
        kit::enter_graphics(s.d.kit, 1);
        dyn::window_preset(s.d, dyn::Preset::mandelbrot);
    }
    void zoom(selvar::ZoomMode mode, const std::string& keys) {
        plat::headless::set_keys(keys);
        selvar::zoom_dialogue(s, mode, c, r, numits);
        EXPECT_EQ(plat::headless::keys_left(), 0u);
    }
};

// The upper edge 0.3 and the right edge 0.4 on the start picture's window.
const std::string kCorners = "0{enter}0.3{enter}y0.4{enter}y";
const std::string kValues = "2{enter}50{enter}x";

TEST_F(ZoomTest, WindowModeDerivesTheLowerEdgeAndRestoresTheEchoStrip) {
    fill_pattern(0, 0, 80, 455);
    zoom(selvar::ZoomMode::window, kCorners + "y" + kValues);
    EXPECT_EQ(ul.x, 0);
    EXPECT_EQ(ul.y, 0.3);
    EXPECT_EQ(lr.x, 0.4);
    EXPECT_NEAR(lr.y, 0, 1e-15);  // 0.3 - 0.4 * 3 / 4
    EXPECT_EQ(r, 2);
    EXPECT_EQ(numits, 50);

    // The strip under the typed numbers is back exactly, background included.
    int wrong = 0;
    for (int x = 0; x <= 80; ++x)
        for (int y = 0; y <= 455; ++y) wrong += test::pixel(x, y) != pattern(x, y);
    EXPECT_EQ(wrong, 0);
    const std::vector<uint8_t> rand = test::read_file("rand");
    ASSERT_EQ(rand.size(), 73872u);
    EXPECT_EQ(rand[0], pattern(0, 0));
    EXPECT_EQ(rand[1], 0);
    EXPECT_EQ(rand[2 * 456], pattern(1, 0));  // column by column
    EXPECT_EQ(rand[2 * (456 * 81 - 1)], pattern(80, 455));

    // What the user saw: red ticks at the edges, the corner crosses as the blinking
    // left them, the red rectangle (240, 192) .. (304, 240).
    EXPECT_EQ(test::pixel(240, 2), 4);
    EXPECT_EQ(test::pixel(240, 15), 4);
    EXPECT_EQ(test::pixel(240, 16), 0);
    EXPECT_EQ(test::pixel(639 - 15, 192), 4);
    EXPECT_EQ(test::pixel(304, 8), 4);
    EXPECT_EQ(test::pixel(639 - 2, 240), 4);
    EXPECT_EQ(test::pixel(270, 192), 4);
    EXPECT_EQ(test::pixel(304, 220), 4);
    EXPECT_EQ(test::pixel(240, 189), 12);  // the upper left cross ends light red,
    EXPECT_EQ(test::pixel(304, 243), 15);  // the lower right one white
}

TEST_F(ZoomTest, DetailModeAsksForTheLowerEdge) {
    zoom(selvar::ZoomMode::detail, "0{enter}0.3{enter}y0.4{enter}0.1{enter}yy3{enter}200{enter}x");
    EXPECT_EQ(ul.x, 0);
    EXPECT_EQ(ul.y, 0.3);
    EXPECT_EQ(lr.x, 0.4);
    EXPECT_EQ(lr.y, 0.1);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(numits, 200);
}

TEST_F(ZoomTest, LongRepliesLeaveNothingBesideTheEchoStrip) {
    fill_pattern(0, 0, 639, 454);
    zoom(selvar::ZoomMode::detail, "0.000000000000000{enter}0.300000000000000{enter}y0.400000000000000{enter}"
              "0.100000000000000{enter}yy2.0000000000000{enter}000000000000050{enter}x");
    EXPECT_EQ(lr.y, 0.1);
    EXPECT_EQ(numits, 50);
    // Row 1 of the console, right of the strip and left of the tick at 240.
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 230; ++x) wrong += test::pixel(x, y) != pattern(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ZoomTest, AnythingButYesRepeatsTheCornerAndNoToTheWindowRepeatsBoth) {
    zoom(selvar::ZoomMode::window,
         "0.1{enter}0.2{enter}Y"      // upper-case Y is no: ticks at column 256, row 208 erased
         "0.2{enter}0.4{enter}y"      // corner (272, 176)
         "0.6{enter}n"                // ticks at column 335, row 224 erased
         "0.5{enter}y"                // corner (320, 212)
         "n" +                        // the rectangle (272, 176) .. (320, 212) erased
             kCorners + "y" + kValues);
    EXPECT_EQ(ul.x, 0);
    EXPECT_EQ(ul.y, 0.3);
    EXPECT_EQ(lr.x, 0.4);
    // Erasing draws white (15), which shows even on the black of the colour chart.
    EXPECT_EQ(test::pixel(256, 8), 15);
    EXPECT_EQ(test::pixel(630, 208), 15);
    EXPECT_EQ(test::pixel(335, 8), 15);
    EXPECT_EQ(test::pixel(630, 224), 15);
    EXPECT_EQ(test::pixel(256, 208), 15);  // the cross's centre too
    EXPECT_EQ(test::pixel(310, 176), 15);
    EXPECT_EQ(test::pixel(320, 200), 15);
    EXPECT_EQ(test::pixel(280, 192), 4);  // the confirmed rectangle is red
}

TEST_F(ZoomTest, WindowThatCannotBeDrawnIsRefused) {
    struct Case {
        const char* left;
        std::vector<std::string> refused;  // right edges asked for again, in turn
        const char* right;
        double right_value;
    };
    const Case cases[] = {
        {"0", {"0", "-0.4", "0.000"}, "0.4", 0.4},               // no width; reversed; no width at the typed precision
        {"-1e300", {"1e308", "-2e300"}, "1e30", 1e30},           // beyond the doubles; reversed
        {"0", {"1e-100000"}, "1e-99990", 0},                     // too many decimals for its pixels
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.left);
        std::string keys = std::string(t.left) + "{enter}0.3{enter}y";
        for (const std::string& right : t.refused) keys += right + "{enter}";
        zoom(selvar::ZoomMode::window, keys + t.right + "{enter}yy" + kValues);
        EXPECT_EQ(lr.x, t.right_value);
        EXPECT_EQ(c.exact_lower_right.x, t.right);
    }
    // The refusal is one line under the prompt, and the next edge is asked for.
    struct Note {
        const char* left;
        const char* right;
        const char* note;
    };
    for (const Note& n : {Note{"0", "0", "empty window: choose another right edge"},
                          Note{"0", "-0.4", "right edge left of the left edge: choose another one"},
                          Note{"0", "1e-100001", "window too deep: its pixels need more than 100000 decimals"}}) {
        SCOPED_TRACE(n.right);
        kit::enter_graphics(s.d.kit, 1);
        plat::headless::set_keys(std::string(n.left) + "{enter}0.3{enter}y" + n.right + "{enter}");
        EXPECT_EQ(ended([&] { selvar::zoom_dialogue(s, selvar::ZoomMode::window, c, r, numits); }).status, 2);
        EXPECT_TRUE(test::shows_text(n.note, 1, 471, 4));
        EXPECT_TRUE(test::shows_text("right = ", 1, 463, 4));
        // The refused edge took nothing from the left edge's tick (the
        // dialogue hands back no corner before its end).
        EXPECT_EQ(test::pixel(kit::column_in_window(s.d.kit, std::stod(n.left)), 8), 4);
        // A good edge after it answers the note: it goes, and only the
        // blinking mark's question stands below the prompt.
        plat::headless::set_keys(std::string(n.left) + "{enter}0.3{enter}y" + n.right + "{enter}" +
                                 std::to_string(std::stod(n.left) + 0.2) + "{enter}");
        EXPECT_EQ(ended([&] { selvar::zoom_dialogue(s, selvar::ZoomMode::window, c, r, numits); }).status, 2);
        EXPECT_EQ(test::count_colour(0, 471, 639, 479, 4), 0);
    }
}

// Corners typed with any number of digits stay whole, and the lower edge
// follows from them exactly; a reply longer than any window can use is refused
// with a note and asked for again in its place.
TEST_F(ZoomTest, DeepCornersAreKeptWhole) {
    const std::string left = "-0.75" + std::string(997, '0') + "4" + std::string(7, '0') + "1";  // 1 010 digits
    const std::string right = "-0.75" + std::string(997, '0') + "1";
    const std::string too_long(dyn::kMaxExactReply + 1, '1');
    zoom(selvar::ZoomMode::window,
         left + "{enter}0.1{enter}y" + too_long + "{enter}" + right + "{enter}yy2{enter}2147483647{enter}x");
    EXPECT_EQ(c.exact_upper_left.x, left);
    EXPECT_EQ(c.exact_lower_right.x, right);
    EXPECT_EQ(dyn::exact_difference(c.exact_lower_right.x, c.exact_upper_left.x),
              "3.00000001e-1000");
    EXPECT_EQ(c.exact_lower_right.y, dyn::lower_edge_for_shape("0.1", left, right));
    EXPECT_EQ(numits, 2147483647);

    // The refusal note, and the echo of the next reply within its 10 cells.
    kit::enter_graphics(s.d.kit, 1);
    plat::headless::set_keys("0{enter}0.3{enter}y" + too_long + "{enter}");
    EXPECT_EQ(ended([&] { selvar::zoom_dialogue(s, selvar::ZoomMode::window, c, r, numits); }).status, 2);
    EXPECT_TRUE(test::shows_text("reply too long: at most 100000 characters", 1, 471, 4));

    // Bounds outside 0 .. 2147483647 are asked for again.
    zoom(selvar::ZoomMode::detail,
         "0{enter}0.3{enter}y0.4{enter}0.1{enter}yy2{enter}-1{enter}2147483648{enter}7{enter}x");
    EXPECT_EQ(numits, 7);
}

TEST_F(ZoomTest, WindowGridForHeightPointThree) {
    s.d.kit.view.w = {0, 0.4, 0, 0.3};
    plat::clear_device();
    dyn::window_grid(s.d);
    EXPECT_EQ(plat::get_colour(), 1);
    // d = 0.01, m = 3: lines 0.03 apart, that is 47.9 rows; the last one is the
    // first above row 2 * 48.
    std::vector<int> rows;
    for (int y = 20; y < 480; ++y)
        if (test::pixel(100, y) == 7) rows.push_back(y);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.front(), 48);
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_NEAR(rows[i] - rows[i - 1], 47.9, 1);
    // Across: 0.03 is 47.9 columns; the last line is the first right of 639 - 2 * 48.
    std::vector<int> cols;
    for (int x = 0; x < 640; ++x)
        if (test::pixel(x, 300) == 7) cols.push_back(x);
    ASSERT_EQ(cols.size(), 12u);
    EXPECT_EQ(cols.front(), 48);
    EXPECT_EQ(cols.back(), 575);
    EXPECT_EQ(test::pixel(575, 16), 7);
    EXPECT_EQ(test::pixel(575, 455), 7);
    EXPECT_EQ(test::pixel(575, 456), 0);
}

TEST_F(ZoomTest, WindowGridEndsOnAnyWindow) {
    const double big = 1e15;  // the coordinates' precision is 1/8 there
    const WorldWindow windows[] = {
        {0, 0.4, 0.3, 0.3},          {0, 0.4, 0.3, 0},      {0, 0, 0, 0.3},
        {NAN, 0.4, 0, NAN},          {-1e300, 1e300, -1e300, 1e300},
        {big, big + 0.5, big, big + 0.25}, {0, 1e6, 0, 0.3},  {0, 0.4, 0, 1e-310},
    };
    for (const WorldWindow& w : windows) {
        s.d.kit.view.w = w;
        dyn::window_grid(s.d);
        EXPECT_EQ(plat::get_colour(), 1);
    }
}

TEST_F(ZoomTest, WholePictureGrid) {
    // The lines are cyan in both programs; the Julia explorer's labels are light grey.
    for (const auto& [style, label] : {std::pair{&selvar::kStyle.dyn, 3}, std::pair{&quorin::kStyle.dyn, 7}}) {
        SCOPED_TRACE(label);
        dyn::Dyn d{s.d.kit, *style};  // the same kit, view and all
        plat::clear_device();
        dyn::whole_picture_grid(d);
        EXPECT_EQ(plat::get_colour(), 1);
        EXPECT_EQ(test::pixel(320, 160), 3);  // x = 0.5 from the real axis up to y = 1
        EXPECT_EQ(test::pixel(320, 80), 3);
        EXPECT_EQ(test::pixel(320, 241), 0);
        EXPECT_EQ(test::pixel(500, 160), 3);  // y = 0.5 from x = -1 to x = 2
        EXPECT_EQ(test::pixel(60, 160), 0);
        // "0.5" above the line x = 0.5, and right of the line y = 0.5.
        for (const auto& [x, y] : {std::pair{308, 64}, std::pair{567, 160}}) {
            EXPECT_GT(test::count_colour(x, y, x + 23, y + 7, label), 0) << x;
            EXPECT_EQ(test::count_colour(x, y, x + 23, y + 7, 10 - label), 0) << x;  // 3 <-> 7
        }
    }
}

TEST_F(ZoomTest, BlinkingMarks) {
    const WorldPoint p{0, 0};  // pixel (240, 240)
    for (const char* key : {"y", "n", "Y", " "}) {
        plat::headless::set_keys(key);
        EXPECT_EQ(dyn::blink_mark_with_ok(s.d, p, 15, 12), key[0] == 'y') << key;
    }
    EXPECT_EQ(test::pixel(243, 240), 12);  // a cross of arms 3 in the second colour
    EXPECT_EQ(test::pixel(244, 240), 0);
    EXPECT_GT(test::count_colour(560, 463, 639, 470, 7), 0);  // "ok (y/n) ?" at cell 70
    plat::headless::set_keys("k");
    dyn::blink_mark(s.d, p, 12, 14);
    EXPECT_EQ(plat::headless::keys_left(), 1u);  // the key is left for the caller
    EXPECT_EQ(test::pixel(240, 237), 14);
    EXPECT_GE(plat::headless::virtual_ms(), 400u);
    dyn::draw_point_mark(s.d, {0.5, 0}, 2);
    EXPECT_EQ(test::pixel(320, 243), 2);
}

// --- Pixel dumps ---------------------------------------------------------------

TEST_F(ZoomTest, ShortDumpEndsTheProgram) {
    test::write_file("rand", std::vector<uint8_t>(73871, 1));
    fill_pattern(0, 0, 80, 455);
    const plat::ProgramEnd e = ended([] { dyn::restore_pixel_rectangle(80, 455, "rand"); });
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.message.find("rand"), std::string::npos);
    EXPECT_EQ(ended([] { dyn::restore_pixel_rectangle(80, 455, "missing"); }).status, 1);
}

TEST_F(ZoomTest, StoredScreenLoadsPictureAndWindow) {
    std::vector<uint8_t> dat(614400);
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 480; ++y) dat[static_cast<size_t>(2 * (x * 480 + y))] = static_cast<uint8_t>(pattern(x, y));
    std::vector<uint8_t> par(24);
    const double bounds[4] = {-1.3, 2.7, -1.5, 1.5};
    for (int i = 0; i < 4; ++i) kit::real48_put(&par[static_cast<size_t>(6 * i)], bounds[i]);
    test::write_file("tdat", dat);
    test::write_file("tpar", par);
    dyn::load_stored_screen(s.d, "t");
    int wrong = 0;
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 480; ++y) wrong += test::pixel(x, y) != pattern(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(s.d.kit.view.w.x_min, -1.3, 1e-11);
    EXPECT_NEAR(s.d.kit.view.w.y_max, 1.5, 1e-11);

    // A damaged pair ends the program before anything is drawn.
    plat::clear_device();
    dat.pop_back();
    test::write_file("udat", dat);
    test::write_file("upar", par);
    EXPECT_EQ(ended([&] { dyn::load_stored_screen(s.d, "u"); }).status, 1);
    test::write_file("vdat", std::vector<uint8_t>(614400));
    test::write_file("vpar", std::vector<uint8_t>(23));
    EXPECT_EQ(ended([&] { dyn::load_stored_screen(s.d, "v"); }).status, 1);
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 0), 640 * 480);
}

TEST_F(ZoomTest, QuorinSavesWithoutEchoAndStatusLines) {
    dyn::Dyn d{s.d.kit, quorin::kStyle.dyn};
    fill_pattern(0, 0, 639, 479);
    dyn::save_pixel_rectangle(d, 639, 479, "bild1");
    const std::vector<uint8_t> f = test::read_file("bild1");
    ASSERT_EQ(f.size(), 614400u);
    auto word = [&](int x, int y) { return f[static_cast<size_t>(2 * (x * 480 + y))]; };
    EXPECT_EQ(word(48, 100), 0);  // (0, 0) .. (6 char_w, max_y) cleared
    EXPECT_EQ(word(49, 100), pattern(49, 100));
    EXPECT_EQ(word(300, 455), 0);  // the bottom strip cleared
    EXPECT_EQ(word(300, 454), pattern(300, 454));
    EXPECT_EQ(test::pixel(300, 455), 0);  // on the screen too
}

}  // namespace
