// The kit against the headless screen: mapping, marks, labels, the yes/no
// question and the typed entries, checked through pixels and console cells.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <chrono>
#include <thread>

#include "kit/kit.h"
#include "kit/store_lock.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "tests/layer_style.h"
#include "tests/support.h"

namespace {


// Writes straight into the pixel array, so the viewport, clipping, drawing colour and position
// play no part. Both corners are inclusive and there is no bounds check, so the caller must keep
// the rectangle on the screen.
void fill(int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(c);
}

// Both corners are inclusive: rows 455 to 479 over the full width give 640 * 25 pixels. Expected
// counts in the tests are built on that.
int count(int x1, int y1, int x2, int y2, int c) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += test::pixel(x, y) == c;
    return n;
}

int count_all(int c) { return count(0, 0, plat::kWidth - 1, plat::kHeight - 1, c); }

// The console cells of a row from col, as characters.
std::string cells(int row, int col, int n) {
    // Console columns start at 1 and string positions at 0. A col of 0 would turn into a huge
    // offset and make substr throw.
    return plat::console_row_text(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(n));
}

// An opaque glyph cell: the label colour where the bitmap is set, 0 elsewhere.
void expect_glyph(int x0, int y0, int code, int colour) {
    // ASSERT_EQ returns from this helper and not from the calling test, so a wrong cell reports
    // its first bad pixel and the test goes on.
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            // The table begins at kGlyphFirst, so a smaller code would index before it. The top
            // bit of a row is the leftmost pixel: i = 0 tests 0x80, i = 7 tests 0x01.
            const bool set = kit::kGlyphBitmaps[code - kit::kGlyphFirst][j] & (0x80 >> i);
            ASSERT_EQ(test::pixel(x0 + i, y0 + j), set ? colour : 0)
                << "code " << code << " at (" << x0 << ", " << y0 << ") row " << j << " col " << i;
        }
}

// A letter of the surface font: its own pixels in the colour, the rest as it was.
void expect_letter(int x0, int y0, unsigned char ch, int colour, int under) {
    // Checking the unset pixels against under is what tells a transparent letter from an opaque
    // cell, so callers fill the background with a colour other than 0 or the letter's own when
    // they want to prove transparency.
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const bool set = plat::kFont8x8[ch][j] & (0x80 >> i);
            ASSERT_EQ(test::pixel(x0 + i, y0 + j), set ? colour : under) << "letter " << ch << " row " << j << " col " << i;
        }
}

// An echoed console character on the graphics surface: an opaque 8 x 16 cell.
void expect_echo(int col, int row, unsigned char ch) {
    // The low four bits of the text attribute are the foreground colour, read at the time of the
    // check. The attribute must therefore not change between the echo and this call.
    const int fg = plat::screen().text_attr & 15;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 8; ++i) {
            const bool set = plat::kFont8x16[ch][j] & (0x80 >> i);
            // Console cells count from 1 and pixels from 0: column 3, row 1 covers x 16 to 23 and
            // y 0 to 15.
            ASSERT_EQ(test::pixel(8 * (col - 1) + i, 16 * (row - 1) + j), set ? fg : 0) << "echo " << ch;
        }
}

// Shows that a wait loop is still waiting: reading past the scripted keys ends the program with
// ProgramEnd, which is caught here instead of hanging the test. The result is false when f returns
// normally or the program ended for another reason; other exceptions pass through.
template <typename F>
bool keys_ran_out(F f) {
    try {
        f();
    } catch (const plat::ProgramEnd& e) {
        return e.keys_ran_out;
    }
    return false;
}

// The kit's forms by what they do: the tests' two records, and records that
// change just the fields of the other forms.
constexpr kit::KitStyle with_bold_cross() {
    // Starting from a copy of the common record keeps the rest of the style equal, so a difference
    // in a test comes from the changed field.
    kit::KitStyle st = test::kKitStyle;
    st.bold_cross = true;
    return st;
}
// graphics_colour is the drawing colour enter_graphics sets. With -1 it sets none, and the colour
// left by the graphics reset stays.
constexpr kit::KitStyle with_labels_on_white(int graphics_colour) {
    kit::KitStyle st = test::kKitStyle;
    st.labels_on_white = true;
    // Without this, '|' would still be drawn as the glyph of code 64 instead of as a font letter.
    st.bar_label_glyph = false;
    st.graphics_colour = graphics_colour;
    return st;
}
const kit::KitStyle kBoldCross = with_bold_cross();
const kit::KitStyle kLabelsOnWhiteGrey = with_labels_on_white(7);
const kit::KitStyle kLabelsOnWhiteNoColour = with_labels_on_white(-1);

// Gives each test a kit in graphics view over a known window. The tests change the kit's behaviour
// by assigning to style after k is built, which works because k goes on looking at that same
// object. style must stay declared before k, since members are built in that order.
struct KitTest : testing::Test {
    kit::KitStyle style = test::kKitStyle;
    kit::Kit k{style};
    // The key script is emptied first so that keys left by an earlier test cannot answer a
    // question in this one. Entering graphics then gives a blank surface, which the whole-screen
    // counts depend on.
    void SetUp() override {
        plat::headless::set_keys("");
        plat::console_clear();
        kit::open_graphics(k);
        kit::enter_graphics(k);
        // The order is x low, x high, y low, y high. One unit is 639 / 4 = 159.75 columns but 479
        // / 2 = 239.5 rows, so the scales differ between the axes.
        k.view.w = {-2, 2, -1, 1};
    }
    // Switches the form in the middle of a test. It neither redraws nor re-enters graphics, so
    // anything set on entry needs another enter_graphics.
    void use(const kit::KitStyle& st) { style = st; }
};

TEST(KitMapping, ColumnsAndRowsRoundHalvesAwayFromZero) {
    const kit::Kit k{test::kKitStyle};
    const double nan = std::nan("");
    struct Case {
        double lo, hi, v;
        int expected;
    };
    const Case columns[] = {
        {-2, 2, -2, 0},   {-2, 2, 2, 639},  {-2, 2, 0, 320},  {-2, 2, -2.5, -80}, {-2, 2, 1, 479},
        {0, 1278, 1, 1},  {0, 1278, -1, -1}, {0, 1278, -3, -2},  // exact halves both sides
        {-2, 2, 1e9, 32767}, {-2, 2, -1e9, -32768}, {-2, 2, INFINITY, 32767},
        {-2, 2, nan, -32768},                                    // NaN lands off screen
        {1, 1, 1, 0},     {1, 1, 2, 32767}, {1, 1, 0, -32768},   // empty window
        {0, 639, 2.5, 3}, {0, 639, -2.5, -3}, {0, 639, 0.4999999999999999, 0}, {0, 639, -0.4999999999999999, 0},
        {0, 639, 32766.5, 32767}, {0, 639, -32767.5, -32768}, {0, 639, 32767.4, 32767},  // the 16-bit ends
    };
    for (const Case& c : columns)
        EXPECT_EQ(kit::column_of(k, c.lo, c.hi, c.v), c.expected) << c.lo << ".." << c.hi << " x=" << c.v;
    const Case rows[] = {
        {-1, 1, 1, 0},    {-1, 1, -1, 479}, {-1, 1, 0, 240},    {-1, 1, 1.5, -1}, {-1, 1, -1.5, 480},
        {-1, 1, std::nextafter(1.0, 2.0), -1}, {-1, 1, std::nextafter(-1.0, -2.0), 480},
        {-1, 1, -1e300, 480}, {-1, 1, nan, -1},
        {3, 3, 3, 0},     {3, 3, 4, -1},    {3, 3, 2, 480},
    };
    for (const Case& c : rows)
        EXPECT_EQ(kit::row_of(k, c.lo, c.hi, c.v), c.expected) << c.lo << ".." << c.hi << " y=" << c.v;
}

TEST_F(KitTest, PointsOffScreenUnitPixelsAndPlotting) {
    // One column step in world units. Sideways the test follows rounding: 0.4 of a step past the
    // right edge is 639.4 and still column 639, while 0.6 is 639.6 and becomes 640, off the
    // screen. Upwards and downwards there is no such margin.
    const double pixel_w = 4.0 / 639;
    struct Case {
        kit::WorldPoint z;
        bool off;
    };
    const Case cases[] = {
        {{-2, -1}, false}, {{2, 1}, false}, {{0, 0}, false},
        {{0, std::nextafter(1.0, 2.0)}, true}, {{0, std::nextafter(-1.0, -2.0)}, true},
        {{2 + 0.4 * pixel_w, 0}, false}, {{2 + 0.6 * pixel_w, 0}, true},
        {{-2 - 0.4 * pixel_w, 0}, false}, {{-2 - 0.6 * pixel_w, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::point_off_screen(k, c.z), c.off) << c.z.x << ", " << c.z.y;

    // SetUp writes the window directly, so the stored axis pixels have to be recomputed before
    // they are read. x = 1 falls at 3 * 159.75 = 479.25, column 479, and y = 1 is the top edge,
    // row 0.
    kit::recompute_axis_pixels(k);
    EXPECT_EQ(k.view.origin_col, 320);
    EXPECT_EQ(k.view.origin_row, 240);
    EXPECT_EQ(k.view.unit_col, 479);
    EXPECT_EQ(k.view.unit_row, 0);

    kit::plot_point(k, {0, 0}, 4);
    kit::plot_point(k, {100, 0}, 4);  // off the screen: nothing
    kit::plot_point(k, {0, 5}, 4);
    EXPECT_EQ(test::pixel(320, 240), 4);
    // Counting the whole screen proves that the two outside points were dropped and not clamped to
    // an edge or wrapped elsewhere.
    EXPECT_EQ(count_all(4), 1);
}

TEST_F(KitTest, TicksAreNinePixelsAndLeaveThePositionAtTheEnd) {
    plat::set_colour(4);
    // A tick reaches 4 pixels to both sides of its centre, 96 to 104, in the current drawing
    // colour, since it takes no colour of its own.
    kit::horizontal_tick(100, 50);
    EXPECT_EQ(count(96, 50, 104, 50, 4), 9);
    EXPECT_EQ(count_all(4), 9);
    // The position ends at the right end of this tick and at the lower end of the vertical one, so
    // drawing relative to the current position continues from there and not from the centre.
    EXPECT_EQ(plat::get_x(), 104);
    EXPECT_EQ(plat::get_y(), 50);
    kit::vertical_tick(300, 200);
    EXPECT_EQ(count(300, 196, 300, 204, 4), 9);
    EXPECT_EQ(count_all(4), 18);
    EXPECT_EQ(plat::get_x(), 300);
    EXPECT_EQ(plat::get_y(), 204);
}

TEST_F(KitTest, CrossesKeepTheColour) {
    // Differs from the colours of the crosses, so the checks of get_colour can tell a restored
    // colour from one left behind.
    plat::set_colour(2);
    kit::draw_cross(k, 200, 200, 4);
    EXPECT_EQ(count(197, 200, 203, 200, 4), 7);
    EXPECT_EQ(count(200, 197, 200, 203, 4), 7);
    // Two arms of 7 pixels share the centre: 7 + 7 - 1 = 13.
    EXPECT_EQ(count_all(4), 13);
    EXPECT_EQ(plat::get_colour(), 2);

    kit::draw_cross_dot(k, 100, 100, 5, 14);
    EXPECT_EQ(test::pixel(100, 100), 14);
    // The dot replaces the shared centre pixel, which leaves 12 of the 13 in the cross colour.
    EXPECT_EQ(count_all(5), 12);
    EXPECT_EQ(plat::get_colour(), 2);

    // The curve workshop's cross: arms of 7, three pixels thick, thin lines after.
    use(kBoldCross);
    kit::draw_cross(k, 300, 300, 6);
    EXPECT_EQ(count(293, 300, 307, 300, 6), 15);
    EXPECT_EQ(count(300, 293, 300, 307, 6), 15);
    EXPECT_EQ(test::pixel(292, 300), 0);
    EXPECT_EQ(test::pixel(308, 300), 0);
    EXPECT_EQ(test::pixel(300, 308), 0);
    // With three pixels of thickness the horizontal arm covers rows 299 to 301 and the vertical
    // one columns 299 to 301.
    EXPECT_EQ(test::pixel(305, 299), 6);
    EXPECT_EQ(test::pixel(305, 301), 6);
    EXPECT_EQ(test::pixel(299, 305), 6);
    EXPECT_EQ(test::pixel(301, 305), 6);
    EXPECT_EQ(plat::get_colour(), 2);
    // Thickness belongs to the screen and not to the kit. If the cross left 3 behind, later ticks
    // and lines would come out thick.
    EXPECT_EQ(plat::screen().thickness, 1);
    EXPECT_EQ(plat::screen().line_style, plat::LineStyle::solid);
}

TEST_F(KitTest, ClearedCrossClearsItsSquareOnly) {
    fill(290, 390, 310, 410, 9);
    kit::draw_cleared_cross(k, 300, 400, 4);
    // The square reaches 5 pixels from the centre, 295 to 305, two more than the arms, so the
    // cross stands in a blank margin. The neighbours at 294, 306 and 406 keep the fill.
    EXPECT_EQ(count(295, 395, 305, 405, 9), 0);
    EXPECT_EQ(count_all(4), 13);
    EXPECT_EQ(test::pixel(294, 400), 9);
    EXPECT_EQ(test::pixel(306, 400), 9);
    EXPECT_EQ(test::pixel(300, 394), 9);
    EXPECT_EQ(test::pixel(300, 406), 9);

    // At the corner of the screen the square is cut, the cross clipped.
    fill(0, 0, 10, 10, 9);
    // Around (1, 1) the square would be -4 to 6 and is cut to 0 to 6. The arms would be -2 to 4,
    // so (4, 1) is the right tip that must survive the clipping.
    kit::draw_cleared_cross(k, 1, 1, 4);
    EXPECT_EQ(count(0, 0, 6, 6, 9), 0);
    EXPECT_EQ(test::pixel(7, 7), 9);
    EXPECT_EQ(test::pixel(4, 1), 4);
}

TEST_F(KitTest, ClearBoxClearsThePromptStripAndRestoresTheScreen) {
    // The three prompt lines start 24, 16 and 8 pixels above the last row, 479. The strip runs
    // from the first of them to row 479 inclusive, hence 25 rows and not 24.
    EXPECT_EQ(kit::line1_y(k), 455);
    EXPECT_EQ(kit::line2_y(k), 463);
    EXPECT_EQ(kit::line3_y(k), 471);
    fill(0, 440, 639, 479, 5);
    // Puts the position away from the origin, so that finding it at (0, 0) afterwards shows the
    // clearing moved it. A caller must not expect its drawing position to survive.
    plat::move_to(30, 30);
    kit::clear_bottom_strip(k);
    EXPECT_EQ(count(0, 455, 639, 479, 0), 640 * 25);
    EXPECT_EQ(count(0, 440, 639, 454, 5), 640 * 15);
    const plat::Screen& s = plat::screen();
    EXPECT_EQ(s.vp_x1, 0);
    EXPECT_EQ(s.vp_y1, 0);
    EXPECT_EQ(s.vp_x2, 639);
    EXPECT_EQ(s.vp_y2, 479);
    EXPECT_TRUE(s.clip);
    EXPECT_EQ(plat::get_x(), 0);
    EXPECT_EQ(plat::get_y(), 0);

    fill(0, 0, 10, 10, 5);
    kit::clear_box(k, -5, -5, 3, 3);   // partly off the screen
    // The box from -5 to 3 is cut to 0 to 3 in both directions, 4 * 4 = 16 pixels.
    EXPECT_EQ(count(0, 0, 3, 3, 0), 16);
    EXPECT_EQ(test::pixel(4, 0), 5);
    EXPECT_EQ(test::pixel(0, 4), 5);
    kit::clear_box(k, 700, 0, 800, 10);  // wholly off it
    // Columns 4 to 10 of the block were outside the first box, so they must all still be there
    // after a box that lies off the screen.
    EXPECT_EQ(count(4, 0, 10, 10, 5), 7 * 11);
    plat::put_pixel(0, 0, 3);  // drawing is relative to the full screen again
    EXPECT_EQ(test::pixel(0, 0), 3);
}

TEST_F(KitTest, GraphicsCycle) {
    kit::Kit fresh{test::kKitStyle};
    // Zeroed so that the measures checked below can come from nowhere but open_graphics.
    fresh.m = {0, 0, 0, 0};
    kit::open_graphics(fresh);
    EXPECT_EQ(fresh.m.max_x, 639);
    EXPECT_EQ(fresh.m.max_y, 479);
    EXPECT_EQ(fresh.m.char_w, 8);
    EXPECT_EQ(fresh.m.char_h, 8);
    // Opening prepares the kit but leaves the console showing; enter_graphics is what switches the
    // view.
    EXPECT_EQ(plat::current_view(), plat::View::console);

    // A stray pixel, a thick dashed line style and a small viewport are left behind on purpose.
    // Entering graphics has to undo all three, or the next picture would inherit them.
    plat::put_pixel(5, 5, 9);
    plat::set_line_style(plat::LineStyle::dashed, 3);
    plat::set_viewport(10, 10, 20, 20, false);
    kit::enter_graphics(k);
    EXPECT_EQ(plat::current_view(), plat::View::graphics);
    EXPECT_EQ(count_all(0), 640 * 480);
    EXPECT_EQ(plat::get_background(), 15);
    EXPECT_EQ(plat::get_colour(), 1);
    EXPECT_EQ(plat::screen().thickness, 1);
    EXPECT_EQ(plat::screen().vp_x2, 639);

    use(kLabelsOnWhiteGrey);
    kit::enter_graphics(k);
    EXPECT_EQ(plat::get_colour(), 7);
    // The IFS workshop sets the background only; the colour is the reset's.
    use(kLabelsOnWhiteNoColour);
    plat::set_colour(6);
    // The 6 set just before does not carry over: the reset on entry puts the colour at 15, and a
    // graphics_colour of -1 leaves it so.
    kit::enter_graphics(k);
    EXPECT_EQ(plat::get_background(), 15);
    EXPECT_EQ(plat::get_colour(), 15);
    // A colour passed in the call takes the place of the style's, here even of a style that sets
    // none.
    kit::enter_graphics(k, 12);
    EXPECT_EQ(plat::get_colour(), 12);

    kit::leave_graphics(k);
    EXPECT_EQ(plat::current_view(), plat::View::console);
}

TEST(GlyphTable, FilledForOneColourFromTheBitmaps) {
    kit::GlyphTable t{};
    // The table is indexed by code - 32, then row, then column, and holds the colour itself in set
    // pixels and 0 in the others.
    kit::fill_glyph_table(9, t);
    using Row = std::array<uint16_t, 8>;
    EXPECT_EQ(t['0' - 32][1], (Row{9, 9, 0, 0, 0, 0, 9, 9}));
    EXPECT_EQ(t['0' - 32][6], (Row{9, 9, 9, 9, 9, 9, 0, 0}));  // two short of the right side
    EXPECT_EQ(t['6' - 32][5], (Row{9, 0, 0, 0, 9, 9, 0, 0}));  // single pixel on the left
    EXPECT_EQ(t[64 - 32][3], (Row{0, 0, 0, 9, 9, 0, 0, 0}));
    EXPECT_EQ(t[64 - 32][7], (Row{}));
    EXPECT_EQ(t['*' - 32][3], (Row{9, 9, 9, 9, 9, 9, 9, 9}));
    // Entry 0 is the space. Its cell is entirely 0, which is what lets padding blanks erase an
    // older label.
    for (const auto& row : t[0]) EXPECT_EQ(row, Row{});
    kit::fill_glyph_table(3, t);  // nothing of the earlier colour survives
    int nines = 0, threes = 0;
    for (const auto& cell : t)
        for (const auto& row : cell)
            for (uint16_t v : row) nines += v == 9, threes += v == 3;
    EXPECT_EQ(nines, 0);
    EXPECT_GT(threes, 0);
}

TEST_F(KitTest, NumberLabelsAreOpaqueCells) {
    plat::set_colour(2);
    fill(0, 100, 200, 120, 9);
    // Width 8 with 5 decimals turns 0.5 into " 0.50000". The leading blank is a painted cell as
    // well, so the label covers x 16 to 79 and y 100 to 107, and the fill survives just outside.
    kit::draw_number_label(k, 0.5, 8, 5, 16, 100, 4);
    const std::string text = " 0.50000";
    for (int i = 0; i < 8; ++i) expect_glyph(16 + 8 * i, 100, text[static_cast<size_t>(i)], 4);
    EXPECT_EQ(test::pixel(15, 100), 9);
    EXPECT_EQ(test::pixel(80, 100), 9);
    EXPECT_EQ(test::pixel(16, 108), 9);
    EXPECT_EQ(plat::get_colour(), 2);

    fill(0, 200, 200, 210, 9);
    kit::draw_number_label(k, -1, 1, 0, 16, 200, 4);  // wider than w: two cells
    expect_glyph(16, 200, '-', 4);
    expect_glyph(24, 200, '1', 4);
    EXPECT_EQ(test::pixel(32, 200), 9);

    // A shorter number over a longer one with the same width leaves no trace.
    kit::draw_number_label(k, -123.5, 6, 1, 16, 300, 4);
    // "-123.5" fills all six cells. "7.0" is padded with three blanks, whose opaque cells wipe out
    // the "-12" of the old number; the rest is overwritten by the new characters.
    kit::draw_number_label(k, 7, 6, 1, 16, 300, 5);
    const std::string now = "   7.0";
    for (int i = 0; i < 6; ++i) expect_glyph(16 + 8 * i, 300, now[static_cast<size_t>(i)], 5);
}

TEST_F(KitTest, TextLabelsMixGlyphCellsAndTransparentLetters) {
    plat::set_colour(2);
    fill(0, 200, 100, 210, 9);
    // The fill of 9 tells the two ways of drawing apart: it shows through around the letter 'a'
    // but not inside the glyph cells.
    kit::draw_text_label(k, "a1|@", 8, 200, 4);
    expect_letter(8, 200, 'a', 4, 9);
    expect_glyph(16, 200, '1', 4);
    expect_glyph(24, 200, 64, 4);  // '|' is the glyph of code 64
    expect_glyph(32, 200, 64, 4);
    EXPECT_EQ(test::pixel(40, 200), 9);
    EXPECT_EQ(plat::get_colour(), 2);

    // The IFS programs: white background first, glyphs up to code 63 only.
    use(kLabelsOnWhiteGrey);
    // Any background but 15 would do; it makes the change to white visible as the work of
    // draw_text_label.
    plat::set_background(3);
    fill(0, 300, 100, 310, 9);
    kit::draw_text_label(k, "a1|@?", 8, 300, 4);
    EXPECT_EQ(plat::get_background(), 15);
    expect_letter(8, 300, 'a', 4, 9);
    expect_glyph(16, 300, '1', 4);
    expect_letter(24, 300, '|', 4, 9);
    expect_letter(32, 300, '@', 4, 9);
    expect_glyph(40, 300, '?', 4);
    EXPECT_EQ(plat::get_colour(), 2);
}

TEST_F(KitTest, YesNoQuestionWaitsForLowerCaseYOrN) {
    plat::set_colour(2);
    fill(0, 455, 639, 479, 9);
    // The capitals, Enter, Esc and x are read and ignored, and the final y answers. An empty key
    // queue afterwards shows that nothing was left unread.
    plat::headless::set_keys("YN{enter}{esc}xy");
    bool answer = false;
    kit::ask_yes_no(k, "ok", answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(plat::headless::keys_left(), 0u);
    // "ok (y/n) ?" from column 70: it ends at the right edge.
    expect_letter(560, 463, 'o', 2, 0);
    // The ten characters take 80 pixels, 560 to 639. '(' is the fourth, at 560 + 3 * 8 = 584, and
    // '?' the last, at 632.
    expect_glyph(584, 463, '(', 2);
    expect_glyph(632, 463, '?', 2);
    EXPECT_EQ(test::pixel(559, 463), 9);
    EXPECT_EQ(test::pixel(600, 462), 9);
    // The cleared box goes on below the text to the last screen row, 471 to 479, and starts no
    // higher than 463, where the text does.
    EXPECT_EQ(count(560, 471, 639, 479, 0), 80 * 9);

    // At the cursor style: one column further left, light grey, gone after the answer.
    use(test::kKitStyleAtCursor);
    fill(0, 455, 639, 479, 9);
    plat::headless::set_keys("Y");
    // A capital Y is no answer, so the question is still waiting when the keys run out. Its text
    // therefore stays on the screen and can be checked.
    EXPECT_TRUE(keys_ran_out([&] { kit::ask_yes_no(k, "ok", answer); }));
    expect_glyph(552 + 24, 463, '(', 7);
    EXPECT_EQ(test::pixel(551, 463), 9);
    plat::headless::set_keys("{enter}n");
    // Set to the opposite of the expected answer, so that false must have been written by the
    // call.
    answer = true;
    kit::ask_yes_no(k, "ok", answer);
    EXPECT_FALSE(answer);
    // Starting at 552, the wiped box is 88 columns wide and 17 rows high, 463 to 479.
    EXPECT_EQ(count(552, 463, 639, 479, 0), 88 * 17);
    EXPECT_EQ(test::pixel(551, 463), 9);
    EXPECT_EQ(plat::get_colour(), 2);
}

TEST_F(KitTest, SingleKeyAnswers) {
    plat::headless::set_keys("YN{enter}{esc}");
    EXPECT_TRUE(keys_ran_out([] { kit::read_y_or_n(); }));
    plat::headless::set_keys("Xq{enter}cb");
    // Keys outside the given set, Enter included, are skipped until one of its characters comes; c
    // is skipped and b returned.
    EXPECT_EQ(kit::read_choice("ab"), 'b');
    EXPECT_EQ(plat::headless::keys_left(), 0u);
}

// A menu takes only its entries' keys, shows its lines and puts the chosen
// entry's activity in the title; an empty one leaves the title as it was.
TEST_F(KitTest, MenuTakesItsKeysAndNamesTheChoice) {
    static constexpr kit::MenuEntry menu[] = {{'a', " first .... a", "first thing"}, {'b', " second ... b", ""}};
    static_assert(kit::menu_well_formed(menu));
    static constexpr kit::MenuEntry twice[] = {{'a', "x:a", ""}, {'a', "y:a", ""}};
    static_assert(!kit::menu_well_formed(twice));
    static constexpr kit::MenuEntry unshown[] = {{'a', "x:b", ""}};
    static_assert(!kit::menu_well_formed(unshown));

    kit::leave_graphics(k);
    plat::console_clear();
    kit::write_menu(menu);
    EXPECT_EQ(test::console_line(1), " first .... a");
    EXPECT_EQ(test::console_line(2), " second ... b");
    EXPECT_EQ(kit::menu_line(menu, ";"), " first .... a; second ... b");

    plat::headless::set_keys("Ac{enter}b");
    EXPECT_EQ(kit::read_menu_choice(menu), 'b');
    EXPECT_EQ(plat::headless::keys_left(), 0u);

    plat::title_activity("before");
    kit::title_menu_activity(menu, 'b');
    EXPECT_EQ(plat::title_activity(), "before");
    kit::title_menu_activity(menu, 'a');
    EXPECT_EQ(plat::title_activity(), "first thing");
    plat::title_reset();
}

TEST_F(KitTest, RealFieldKeepsReplacesOrAsksAgain) {
    kit::leave_graphics(k);
    double x = 2;
    plat::headless::set_keys("{enter}");
    // The field takes column before row, while cells takes row before column: both mean row 5,
    // column 10.
    kit::edit_real_field(k, 10, 5, 3, 1, x);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(cells(5, 10, 3), "2.0");

    plat::headless::set_keys("3.5{enter}");
    kit::edit_real_field(k, 10, 5, 3, 1, x);
    EXPECT_EQ(x, 3.5);
    EXPECT_EQ(cells(5, 10, 3), "3.5");

    // The whole shown text is blanked before the reply, and the reply after.
    x = 123.25;
    plat::headless::set_keys("7{enter}");
    // The old value needs five cells although the width is 3, and all of them have to go. The
    // reply is then shown in the field's own format, "7.0" and not the typed "7", with blanks on
    // both sides.
    kit::edit_real_field(k, 10, 6, 3, 1, x);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(cells(6, 9, 7), " 7.0   ");

    // An invalid reply shows 0 and waits for a key again; Enter accepts 0.
    x = 2;
    plat::headless::set_keys("a{enter}");
    // A refused reply overwrites the caller's value with 0 at once; the old 2 is not brought back,
    // even when the input ends there.
    EXPECT_TRUE(keys_ran_out([&] { kit::edit_real_field(k, 10, 7, 3, 1, x); }));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(cells(7, 10, 3), "0.0");
    x = 2;
    plat::headless::set_keys("a{enter}{enter}");
    kit::edit_real_field(k, 10, 7, 3, 1, x);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(cells(7, 10, 3), "0.0");

    x = 2;
    // The comma makes the first reply invalid, and typing then replaces the 0.0 on show. The value
    // keeps its full 4.25 while the field shows 4.3, so the display rounds the half away from zero
    // and does not feed back into the number.
    plat::headless::set_keys("0,5{enter}4.25{enter}");
    kit::edit_real_field(k, 10, 8, 3, 1, x);
    EXPECT_EQ(x, 4.25);
    EXPECT_EQ(cells(8, 10, 5), "4.3  ");
}

TEST_F(KitTest, IntFieldKeepsReplacesOrAsksAgain) {
    kit::leave_graphics(k);
    int16_t n = 123;
    plat::headless::set_keys("{enter}");
    kit::edit_int_field(k, 10, 5, 0, n);
    EXPECT_EQ(n, 123);
    EXPECT_EQ(cells(5, 10, 3), "123");

    // Four blanks go first, then the number right-aligned in w.
    plat::console_goto(10, 6);
    plat::console_write("XXXXXX");
    n = 5;
    plat::headless::set_keys("{enter}");
    kit::edit_int_field(k, 10, 6, 2, n);
    // The blanks cover columns 10 to 13 and the last two X's stay. A number wider than four cells
    // would need more than this fixed blanking.
    EXPECT_EQ(cells(6, 10, 6), " 5  XX");

    plat::headless::set_keys("12{enter}");
    kit::edit_int_field(k, 10, 6, 2, n);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(cells(6, 10, 2), "12");

    // 40000 is above the 16-bit limit of 32767 and x is no number, so both are refused. $1f is
    // read as hexadecimal, 16 + 15 = 31, and shown again in decimal.
    plat::headless::set_keys("40000{enter}x{enter}$1f{enter}");
    kit::edit_int_field(k, 10, 7, 2, n);
    EXPECT_EQ(n, 31);
    EXPECT_EQ(cells(7, 10, 2), "31");

    plat::headless::set_keys("x{enter}{enter}");
    kit::edit_int_field(k, 10, 8, 2, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(cells(8, 10, 2), " 0");
}

// The first key may edit what the field shows instead of starting anew.
TEST_F(KitTest, FieldsEditTheShownTextWithAFirstBackspaceOrEsc) {
    kit::leave_graphics(k);
    struct RealCase {
        const char* keys;
        double value;
        const char* shown;  // the field afterwards, 5 cells
    };
    // A backspace first edits the shown "2.0": it becomes "2.", and 3 makes "2.3". Esc empties the
    // text, and backspaces beyond its start do nothing. An ordinary character first discards the
    // old text, so "3", backspace, "4.5" gives 4.5.
    for (const RealCase& c : {RealCase{"{bs}3{enter}", 2.3, "2.3  "}, RealCase{"{esc}3{enter}", 3, "3.0  "},
                              RealCase{"{bs}{bs}{bs}{bs}75{enter}", 75, "75.0 "},
                              RealCase{"{bs}{bs}{bs}{esc}-1.25{enter}", -1.25, "-1.3 "},
                              RealCase{"3{bs}4.5{enter}", 4.5, "4.5  "}, RealCase{"{enter}", 2, "2.0  "},
                              // a refused long reply leaves nothing beside the value shown again
                              RealCase{"abcdefghij{enter}{enter}", 0, "0.0  "}}) {
        SCOPED_TRACE(c.keys);
        double x = 2;
        // Five cells are compared although the field is narrower, so leftovers of the previous
        // case would spoil the blanks at the end.
        plat::console_clear();
        plat::headless::set_keys(c.keys);
        kit::edit_real_field(k, 10, 5, 3, 1, x);
        EXPECT_EQ(x, c.value);
        EXPECT_EQ(cells(5, 10, 5), c.shown);
        EXPECT_EQ(plat::headless::keys_left(), 0u);
    }
    struct IntCase {
        int16_t start;
        const char* keys;
        int16_t value;
        const char* shown;  // 5 cells
    };
    // The same editing on whole numbers: 123 less two characters is 1, and 9 makes 19. Leading
    // zeros are accepted in a reply but not shown again, so 0007 becomes " 7".
    for (const IntCase& c : {IntCase{5, "{bs}7{enter}", 7, " 7   "}, IntCase{12, "{bs}{enter}", 1, " 1   "},
                             IntCase{12, "{bs}0{enter}", 10, "10   "}, IntCase{12, "{esc}42{enter}", 42, "42   "},
                             IntCase{123, "{bs}{bs}9{enter}", 19, "19   "}, IntCase{5, "0007{enter}", 7, " 7   "},
                             IntCase{5, "abcdefgh{enter}3{enter}", 3, " 3   "}}) {
        SCOPED_TRACE(c.keys);
        int16_t n = c.start;
        plat::console_clear();
        plat::headless::set_keys(c.keys);
        kit::edit_int_field(k, 10, 6, 2, n);
        EXPECT_EQ(n, c.value);
        EXPECT_EQ(cells(6, 10, 5), c.shown);
        EXPECT_EQ(plat::headless::keys_left(), 0u);
    }
}

TEST_F(KitTest, TextFieldKeepsOnEnterAndBlanksTheOldTail) {
    kit::leave_graphics(k);
    std::string s = "abc";
    plat::headless::set_keys("{enter}");
    kit::edit_text_field(k, 5, 3, s);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(cells(3, 5, 3), "abc");

    plat::headless::set_keys("xy{enter}");
    kit::edit_text_field(k, 5, 3, s);
    EXPECT_EQ(s, "xy");
    // The new text is shorter than "abc", so the old c has to be blanked or the field would read
    // "xyc".
    EXPECT_EQ(cells(3, 5, 4), "xy  ");

    plat::headless::set_keys("longer{enter}");
    kit::edit_text_field(k, 5, 3, s);
    // The length of the old text sets no limit on the new one.
    EXPECT_EQ(s, "longer");
    EXPECT_EQ(cells(3, 5, 7), "longer ");
}

// A long reply is read whole up to its limit and no further, whatever is
// typed after it; its echo scrolls within the style's cells (9 here); a reply
// the caller does not take is blanked and asked again in its place.
TEST_F(KitTest, LongReplyAtTopKeepsItsLimitAndScrollsItsEcho) {
    fill(0, 0, 639, 40, 9);
    plat::console_goto(1, 10);
    const std::string typed(150000, '7');
    plat::headless::set_keys("12a{enter}" + typed + "{enter}");
    int asked = 0;
    const std::string reply = kit::read_long_reply_at_top(k, 100001, [&](const std::string& line) {
        ++asked;
        return line.find('a') == std::string::npos;
    });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(reply, std::string(100001, '7'));
    for (int col = 1; col <= 9; ++col) expect_echo(col, 1, '7');  // the last 9 characters
    EXPECT_EQ(count(72, 0, 639, 15, 9), 568 * 16);                 // and nothing right of them
}

TEST_F(KitTest, RealAtTopClearsTheCornerAndRetriesInPlace) {
    fill(0, 0, 100, 40, 9);
    // Row 10 is deliberately not where the reply appears: the entry keeps the cursor's column, 3,
    // and moves to row 1.
    plat::console_goto(3, 10);
    plat::headless::set_keys("0,5{enter}1e-3{enter}");
    double x = 7;
    kit::read_real_at_top(k, x);
    EXPECT_EQ(x, 0.001);
    // "1e-3" takes columns 3 to 6, pixels 16 to 47, so the blank areas checked below lie on either
    // side of it.
    expect_echo(3, 1, '1');
    expect_echo(6, 1, '3');
    EXPECT_EQ(count(0, 0, 15, 16, 0), 16 * 17);  // cleared, nothing echoed there
    EXPECT_EQ(count(48, 0, 64, 16, 0), 17 * 17);
    EXPECT_EQ(test::pixel(65, 16), 9);
    EXPECT_EQ(test::pixel(64, 17), 9);
    EXPECT_EQ(count(16, 17, 63, 31, 9), 48 * 15);  // the retry did not move down a row
    // Enter leaves the cursor at the start of the second row, whatever row it was on before the
    // entry.
    EXPECT_EQ(plat::console_row(), 2);
    EXPECT_EQ(plat::console_col(), 1);

    // At the cursor style: no clearing, the same place.
    use(test::kKitStyleAtCursor);
    fill(0, 0, 100, 40, 9);
    plat::console_goto(5, 12);
    plat::headless::set_keys("2{enter}");
    kit::read_real_at_top(k, x);
    EXPECT_EQ(x, 2);
    expect_echo(5, 1, '2');
    // The echoed 2 ends at pixel 39, so the fill at 60 shows that this style did not clear the
    // corner.
    EXPECT_EQ(test::pixel(60, 8), 9);

    // On the picture as the plain one; in a form at the cursor.
    use(kLabelsOnWhiteNoColour);
    fill(0, 0, 100, 40, 9);
    plat::console_goto(10, 5);
    plat::headless::set_keys("-4{enter}");
    kit::read_real_at_top(k, x);
    EXPECT_EQ(x, -4);
    EXPECT_EQ(test::pixel(0, 0), 0);
    expect_echo(10, 1, '-');
    // The same style now reads in the console form: the echo appears at row 7, column 20, and the
    // corner of the picture keeps its fill.
    kit::leave_graphics(k);
    fill(0, 0, 100, 40, 9);
    plat::console_goto(20, 7);
    plat::headless::set_keys("1.5{enter}");
    kit::read_real_at_cursor(k, x);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(cells(7, 20, 3), "1.5");
    EXPECT_EQ(test::pixel(0, 0), 9);
}

// A reply longer than the echo's cells scrolls inside them: the picture beside
// the corner is never written, and editing works on the whole reply.
TEST_F(KitTest, LongReplyAtTopScrollsInsideItsCells) {
    // The expected strings are nine characters long and the picture is checked from pixel 9 * 8 =
    // 72, so another echo width would make the cases below meaningless.
    ASSERT_EQ(style.top_entry_echo_cells, 9);
    struct Case {
        const char* keys;
        double value;
        const char* shown;  // the 9 cells after the reply
    };
    // The first reply has 16 characters, of which the last nine are shown, while the value comes
    // from all of them. After two backspaces the window slides back over the reply, bringing the
    // earlier 3 and 4 into view again.
    for (const Case& c : {Case{"-0.1234567890123{enter}", -0.1234567890123, "567890123"},
                          Case{"-0.1234567890123{bs}{bs}{enter}", -0.12345678901, "345678901"},
                          Case{"-0.1234567890123{esc}25{enter}", 25, "25       "},
                          Case{"123456789{bs}0{enter}", 123456780, "123456780"}}) {
        SCOPED_TRACE(c.keys);
        fill(0, 0, 300, 40, 9);
        plat::console_goto(1, 10);
        plat::headless::set_keys(c.keys);
        double x = 7;
        kit::read_real_at_top(k, x);
        EXPECT_EQ(x, c.value);
        for (int i = 0; i < 9; ++i) expect_echo(i + 1, 1, static_cast<unsigned char>(c.shown[i]));
        EXPECT_EQ(count(72, 0, 300, 15, 9), (300 - 72 + 1) * 16);
    }
    fill(0, 0, 300, 40, 9);
    // Out of range, so asked again in the same cells.
    plat::headless::set_keys("1234567890123{enter}00000000000042{enter}");
    int16_t n = 0;
    kit::read_int_at_top(k, n);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(count(72, 0, 300, 15, 9), (300 - 72 + 1) * 16);
}

TEST_F(KitTest, IntAtTop) {
    fill(0, 0, 100, 40, 9);
    plat::console_goto(6, 4);
    plat::headless::set_keys("x{enter}-7{enter}");
    int16_t n = 3;
    kit::read_int_at_top(k, n);
    EXPECT_EQ(n, -7);
    // For an integer the cleared corner is narrower, x 0 to 24 and y 0 to 16, so its edge pixel is
    // 0 while the ones just beyond keep the fill.
    EXPECT_EQ(test::pixel(24, 16), 0);
    EXPECT_EQ(test::pixel(25, 16), 9);
    EXPECT_EQ(test::pixel(24, 17), 9);
    expect_echo(6, 1, '-');
    EXPECT_EQ(plat::console_row(), 2);

    // The cursor style reads where the cursor is; a rejected reply is blanked
    // and the next one read in its place.
    use(test::kKitStyleAtCursor);
    kit::leave_graphics(k);
    plat::console_goto(5, 9);
    plat::headless::set_keys("xyz{enter}$10{enter}");
    kit::read_int_at_top(k, n);
    EXPECT_EQ(n, 16);
    // Here the reply stays as typed and is not rewritten in decimal. Row 10 is blank, so the
    // second attempt was read on row 9, and the final Enter moved the cursor down one row.
    EXPECT_EQ(cells(9, 5, 3), "$10");
    EXPECT_EQ(cells(10, 1, 3), "   ");
    EXPECT_EQ(plat::console_row(), 10);
}

}  // namespace

namespace {

// A store another program holds: the store's own words on the prompt line
// (in the colour asked for, else the drawing colour) or on a console line of
// its own, and a key awaited; a short hold is waited out and says nothing.
TEST_F(KitTest, StoreLockWaitsOutAShortHoldAndSaysALongOneInTheStoresWords) {
    test::ScratchDir dir;
    plat::set_colour(2);
    {
        plat::FileLock other = plat::file_lock("bild2", 0);
        ASSERT_FALSE(other.busy);
        std::thread release([held = std::move(other)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const plat::FileLock gone = std::move(held);
        });
        const plat::FileLock lock = kit::take_store_lock(k, "bild2", {"screen nr. 2"}, 7);
        release.join();
        EXPECT_FALSE(lock.busy);
        EXPECT_GE(lock.fd, 0);
    }
    EXPECT_EQ(count(0, 455, 639, 479, 0), 640 * 25);  // nothing was said

    const plat::FileLock other = plat::file_lock("bild2", 0);
    plat::file_lock_wait_cap(0);
    for (const int colour : {7, -1}) {
        plat::headless::set_keys("");
        fill(0, 455, 639, 479, 9);
        EXPECT_TRUE(keys_ran_out([&] { kit::take_store_lock(k, "bild2", {"screen nr. 2"}, colour); }));
        EXPECT_TRUE(test::shows_text("screen nr. 2 is in use by another program; press any key", 1, 463,
                                     colour < 0 ? 2 : colour));
        EXPECT_EQ(count(0, 455, 639, 462, 9), 0);  // the strip was cleared first
    }
    plat::headless::set_keys("x");
    EXPECT_TRUE(kit::take_store_lock(k, "bild2", {"screen nr. 2"}).busy);
    EXPECT_EQ(plat::headless::keys_left(), 0u);
    EXPECT_EQ(count(0, 455, 639, 479, 0), 640 * 25);  // and after the key

    kit::leave_graphics(k);
    plat::console_clear();
    plat::console_write(" delete the polygon with number k = 1");
    plat::headless::set_keys("x");
    EXPECT_TRUE(kit::take_store_lock(k, "bild2", {"The stores", true}).busy);
    EXPECT_EQ(plat::console_row_text(1).substr(0, 37), " delete the polygon with number k = 1");
    EXPECT_EQ(plat::console_row_text(2).substr(0, 56), " The stores are in use by another program; press any key");
    EXPECT_EQ(plat::headless::keys_left(), 0u);
    plat::file_lock_wait_cap(-1);
}

}  // namespace
