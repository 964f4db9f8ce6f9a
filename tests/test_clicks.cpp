// A left click in the picture at a prompt for a world coordinate types that
// coordinate, rounded to the field's decimals, then Enter: a run with clicks
// must leave the very screen a run with the typed numbers leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "platform/headless.h"
#include "platform/level_files.h"
#include "platform/pointer.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "drovane/style.h"
#include "dynamics/escape_time.h"
#include "kit/pixel_files.h"
#include "plinsk/style.h"
#include "quorin/style.h"
#include "selvar/style.h"
#include "tamblet/style.h"
#include "tests/support.h"

namespace {

struct Outcome {
    int status;
    std::vector<uint8_t> pixels;
    std::string console;
};

Outcome run_in_fresh_dir(const std::string& program, const std::string& keys) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    Outcome r{test::run(program, keys), {}, test::console_text()};
    const auto& px = plat::screen().pixels;
    r.pixels.assign(&px[0][0], &px[0][0] + sizeof px);
    return r;
}

// The typed values are the worked world coordinates of the clicked pixels by
// the rule of the program's pictures: in selvar and quorin that of the
// escape-time pictures, x = col (x_max - x_min) / 639 + x_min,
// y = (479 - row) (y_max - y_min) / 479 + y_min; in drovane that of its
// initial sets and levels, measured from the pixel (213, 411) of world 0:
// x = (col - 213) 1.8 / 639, y = (411 - row) 1.4 / 479.
struct Case {
    const char* what;
    const char* program;
    const char* before;
    const char* clicked;
    const char* typed;
    const char* after;
};
const Case kCases[] = {
    // Window -1.5..2.5 x -1.5..1.5; 5 decimals; one click answers x and y, the
    // lower right corner of a new window asks x only.
    {"selvar new window", "selvar", " m{enter}{enter}  w", "{click 200 100}y{click 400 300}",
     "-0.24804{enter}0.87370{enter}y1.00391{enter}", "yy2{enter}60{enter} "},
    {"selvar detail corners", "selvar", " m{enter}{enter}  d", "{click 200 100}y{click 400 300}",
     "-0.24804{enter}0.87370{enter}y1.00391{enter}-0.37891{enter}", "yy3{enter}40{enter} "},
    // c on the grid: 6 decimals.
    {"selvar c on the grid", "selvar", " m{enter}{enter}  c", "{click 330 200}", "0.565728{enter}0.247390{enter}",
     "y"},
    // The start point of an orbit over a Julia picture (-2.4..2.4 x -1.8..1.8): 2 decimals.
    {"quorin orbit start", "quorin", " bc-0.1{enter}0.65{enter}yt2{enter}60{enter}yyy", "{click 400 100}",
     "0.60{enter}1.05{enter}", "y5{enter}o"},
    // A click at the second coordinate answers only that one.
    {"quorin c[2] alone", "quorin", " bc-0.1{enter}", "{click 330 200}", "0.247390{enter}", "y"},
    // Three points of a mapping in the workshop window (-0.6..1.2 x -0.2..1.2): 2 decimals.
    {"drovane three points", "drovane", " ng2{enter}", "{click 320 240}{click 100 400}{click 500 50}",
     "0.30{enter}0.50{enter}-0.32{enter}0.03{enter}0.81{enter}1.06{enter}", "y"},
    // The pixel of world 0 is the point 0 (the window's own corner rule gives y = -0.001 there).
    // Its shown coordinates are cleared once the corner is accepted: the run
    // stops at the question.
    {"drovane polygon corner at 0", "drovane", " pc", "{click 213 411}", "0.000{enter}0.000{enter}", ""},
    {"drovane corner of the points' polygon at 0", "drovane", " fiy1{enter}", "{click 213 411}",
     "0.000{enter}0.000{enter}", ""},
    {"drovane image triangle corner", "drovane", " ni0{enter}0{enter}yy1{enter}0{enter}yy0{enter}1{enter}yny1{enter}2{enter}3{enter} ",
     "{click 213 68}", "0.000{enter}1.003{enter}", "y"},
};

TEST(Clicks, TypeTheWorldCoordinateOfThePixel) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Outcome clicked = run_in_fresh_dir(c.program, std::string(c.before) + c.clicked + c.after);
        const Outcome typed = run_in_fresh_dir(c.program, std::string(c.before) + c.typed + c.after);
        EXPECT_EQ(clicked.status, typed.status);
        EXPECT_EQ(clicked.console, typed.console);
        EXPECT_TRUE(clicked.pixels == typed.pixels);
        // The run reached the picture the prompts lead to, not a menu.
        EXPECT_NE(plat::current_view(), plat::View::console);
    }
}

// Where no coordinate is asked (an option line, a yes/no question, the
// console), a click types nothing.
// Each program's click types the point its pictures give the pixel, bit for
// bit: selvar and quorin that of the escape-time engine, drovane the point its
// level step maps for a lit pixel. And the mark of a clicked point lands on the
// clicked pixel, in every window the programs click in.
struct SeenPoint {
    kit::WorldPoint p{};
    int calls = 0;
};
kit::WorldPoint note_point(void* context, int, kit::WorldPoint p) {
    SeenPoint& seen = *static_cast<SeenPoint*>(context);
    seen.p = p;
    ++seen.calls;
    return p;
}

// The point the workshop's level step maps for the lit pixel (col, row).
kit::WorldPoint level_step_point(kit::Kit& k, int col, int row) {
    plat::clear_device();
    plat::put_pixel(col, row, 1);
    plat::LevelFiles files;
    EXPECT_TRUE(kit::take_pixel_files(k, files));
    SeenPoint seen;
    const int colours[1] = {1};
    kit::pixel_level_step(k, files, drovane::kStyle.level, {1, colours, note_point, &seen});
    EXPECT_EQ(seen.calls, 1);
    return seen.p;
}

kit::WorldPoint escape_time_point(kit::Kit& k, int col, int row) {
    const dyn::PixelMapping map{k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max, k.m.max_x, k.m.max_y};
    return {dyn::pixel_x(map, col), dyn::pixel_y(map, row)};
}

TEST(Clicks, EachProgramTypesThePointItsPicturesGiveThePixel) {
    test::ScratchDir dir;
    plat::headless::set_keys("");
    struct ProgramCase {
        const char* program;
        const kit::KitStyle& style;
        std::vector<kit::WorldWindow> windows;
        kit::WorldPoint (*picture_point)(kit::Kit& k, int col, int row);
        int pixel_step;  // the level step is checked at every pixel_step-th pixel
    };
    const ProgramCase cases[] = {
        {"selvar",
         selvar::kStyle.kit,
         {{-1.5, 2.5, -1.5, 1.5}, {-0.7, 1.7, -0.9, 0.9}, {0.26, 0.26 + 1e-9, 0.0015, 0.0015 + 0.75e-9}},
         escape_time_point,
         1},
        {"quorin", quorin::kStyle.kit, {{-2.4, 4.8, -2.7, 2.7}, {-2.4, 2.4, -1.8, 1.8}}, escape_time_point, 1},
        {"drovane", drovane::kStyle.kit, {{-0.6, 1.2, -0.2, 1.2}}, level_step_point, 37},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.program);
        kit::Kit k{c.style};
        kit::open_graphics(k);
        kit::enter_graphics(k, 1);
        ASSERT_NE(c.style.point_of_pixel, nullptr);
        for (const kit::WorldWindow& w : c.windows) {
            k.view.w = w;
            kit::recompute_axis_pixels(k);
            for (int col = 0; col <= k.m.max_x; col += c.pixel_step) {
                const kit::WorldPoint p = c.style.point_of_pixel(k, col, 0);
                ASSERT_EQ(kit::column_in_window(k, p.x), col) << w.x_min;
                ASSERT_EQ(p.x, c.picture_point(k, col, 0).x) << col;
            }
            // The workshop's level step scans the rows above its bottom 10.
            for (int row = 0; row <= k.m.max_y - 10; row += c.pixel_step) {
                const kit::WorldPoint p = c.style.point_of_pixel(k, 0, row);
                // From the rounded pixel of world 0, drovane's row 0 stands for
                // a point 0.4 pixel above the window's top: it lands on row -1.
                if (p.y <= w.y_max) {
                    ASSERT_EQ(kit::row_in_window(k, p.y), row) << w.y_min;
                }
                ASSERT_EQ(p.y, c.picture_point(k, 0, row).y) << row;
            }
        }
    }
    for (const kit::KitStyle* none : {&tamblet::kStyle.kit, &plinsk::kStyle.kit}) EXPECT_EQ(none->point_of_pixel, nullptr);
}

TEST(Clicks, TypeNothingWhereNoCoordinateIsAsked) {
    const char* keys[][2] = {
        {" m{enter}{enter} {click 100 100} w", " m{enter}{enter}  w"},
        {"{click 5 5} m{enter}{enter}  c0.3{enter}0.5{enter}{click 5 5}y", " m{enter}{enter}  c0.3{enter}0.5{enter}y"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k[0]);
        const Outcome clicked = run_in_fresh_dir("selvar", k[0]);
        const Outcome plain = run_in_fresh_dir("selvar", k[1]);
        EXPECT_EQ(clicked.console, plain.console);
        EXPECT_TRUE(clicked.pixels == plain.pixels);
    }
}

TEST(Clicks, ScriptRefusesClicksOffThePicture) {
    for (const char* bad : {"{click 640 0}", "{click 0 480}", "{click -1 5}", "{click 5}", "{click a b}",
                            "{click 1 2 3}", "{click}"}) {
        std::string error;
        EXPECT_FALSE(plat::headless::set_script(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    std::string error;
    EXPECT_TRUE(plat::headless::set_script("{click 639 479}", error)) << error;
    plat::headless::set_keys("");
}

std::string fake_keys(const void*, int col, int row) { return std::to_string(col) + "," + std::to_string(row); }
std::string fake_text(const void*, int col, int row) { return "at " + std::to_string(col) + " " + std::to_string(row); }

// The title names the point under the pointer only while a prompt is open and
// the pointer is on the picture shown.
TEST(Clicks, PointerShowsInTheTitleWhileAPromptIsOpen) {
    plat::title_reset();
    plat::graphics_reset();
    plat::show_view(plat::View::graphics);
    const std::string bare = plat::title_text(0);
    plat::pointer_at(10, 20);
    EXPECT_EQ(plat::title_text(0), bare);
    EXPECT_EQ(plat::click_keys(10, 20), "");

    plat::open_point_prompt({fake_keys, fake_text, nullptr});
    EXPECT_EQ(plat::title_text(0), bare + " - at 10 20");  // where the pointer already stands
    plat::pointer_at(639, 479);
    EXPECT_EQ(plat::title_text(0), bare + " - at 639 479");
    EXPECT_EQ(plat::click_keys(639, 479), "639,479");
    plat::pointer_at(-1, -1);  // left the window
    EXPECT_EQ(plat::title_text(0), bare);
    EXPECT_EQ(plat::click_keys(640, 10), "");
    plat::pointer_at(5, 5);
    plat::show_view(plat::View::console);
    EXPECT_EQ(plat::click_keys(5, 5), "");
    plat::show_view(plat::View::graphics);

    plat::close_point_prompt();
    EXPECT_EQ(plat::title_text(0), bare);
    EXPECT_EQ(plat::click_keys(5, 5), "");
    plat::pointer_at(-1, -1);
}

}  // namespace
