// At the option line of the Mandelbrot display a drag zooms to the 4 : 3
// rectangle it spans and the wheel zooms by 2 about the pointer, with the
// display's r and numits; both come in key scripts as the user makes them,
// and a picture's recorded keys draw it again, at any depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/picture_info.h"
#include "platform/screen.h"
#include "tests/support.h"

namespace {

struct Outcome {
    int status;
    std::vector<uint8_t> pixels;
    std::string console, window, keys;
};

Outcome run_in_fresh_dir(const std::string& keys) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    Outcome r{test::run("selvar", keys), test::screen_pixels(), test::console_text(), "", ""};
    for (const plat::PngText& t : plat::picture_texts(plat::View::graphics)) {
        if (t.keyword == "window") r.window = t.text;
        if (t.keyword == "keys") r.keys = t.text;
    }
    return r;
}

const std::string kStart = " m{enter}{enter}  ";

TEST(Gestures, DragZoomsAsTheWindowDialogueWithItsCorners) {
    // Rows 100..200 ask for more width than columns 200..300: 100 rows of
    // 3/479 make 0.83507 across, 4 : 3.
    const Outcome dragged = run_in_fresh_dir(kStart + "{drag 300 200 200 100}");
    const Outcome typed =
        run_in_fresh_dir(kStart + "w-0.24804{enter}0.87370{enter}y0.58703{enter}yy2{enter}100{enter} ");
    EXPECT_EQ(dragged.status, 2);
    EXPECT_EQ(dragged.window, "-0.24804 0.58703 0.2473975 0.8737");
    EXPECT_EQ(dragged.window, typed.window);
    EXPECT_TRUE(dragged.pixels == typed.pixels);
    EXPECT_EQ(dragged.keys, kStart + "{drag 300 200 200 100}");
}

TEST(Gestures, WheelZoomsByTwoAboutThePointer) {
    const Outcome in = run_in_fresh_dir(kStart + "{wheel up 320 240}");
    // x_min + 320 pixels of the old window less 320 of the new, to a hundredth of a new pixel.
    EXPECT_EQ(in.window, "-0.49844 1.50156 -0.75157 0.74843");
    const Outcome back = run_in_fresh_dir(kStart + "{wheel up 320 240} {wheel down 320 240}");
    EXPECT_EQ(back.window, "-1.5 2.5 -1.5 1.5");
}

// A drag or a turn of the wheel where no picture can be zoomed (a prompt of
// the zoom dialogue, the console menu) does nothing; a drag over no pixel and
// a zoom past any window's precision leave the picture as it is.
TEST(Gestures, DoNothingWhereTheyAreNotOffered) {
    const char* runs[][2] = {
        {"{wheel up 5 5} m{enter}{enter}  w{drag 1 1 50 50}-0.5{enter}{wheel up 3 3}0.5{enter}y0.5{enter}yy2{enter}"
         "100{enter} ",
         " m{enter}{enter}  w-0.5{enter}0.5{enter}y0.5{enter}yy2{enter}100{enter} "},
        {" m{enter}{enter}  {drag 7 7 7 7}d", " m{enter}{enter}  d"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r[0]);
        const Outcome with = run_in_fresh_dir(r[0]);
        const Outcome without = run_in_fresh_dir(r[1]);
        EXPECT_EQ(with.console, without.console);
        EXPECT_TRUE(with.pixels == without.pixels);
    }
}

TEST(Gestures, ScriptRefusesGesturesOffThePicture) {
    for (const char* bad : {"{drag 0 0 640 0}", "{drag 0 0 0}", "{drag 1 2 3 4 5}", "{drag}", "{wheel up 640 0}",
                            "{wheel 5 5}", "{wheel sideways 5 5}", "{wheel down -1 3}", "{work 3}{drag 1 1 2 2}"}) {
        std::string error;
        EXPECT_FALSE(plat::headless::set_script(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    std::string error;
    EXPECT_TRUE(plat::headless::set_script("{drag 639 479 0 0}{wheel down 639 479}", error)) << error;
    plat::headless::set_keys("");
}

// A window typed 1e-30 wide at the Misiurewicz point 0 + 1i, then a drag and
// a turn of the wheel there: drawn deep, and the keys its picture records
// (gestures and long typed corners alike) draw it again pixel for pixel, as
// replay --from-png does.
TEST(Gestures, DeepPicturesAreDrawnAgainFromTheirKeys) {
    const std::string tiny = "0." + std::string(30, '0') + "5";
    const std::string keys = kStart + "w-" + tiny + "{enter}1." + std::string(30, '0') + "375{enter}y" + tiny +
                             "{enter}yy2{enter}200{enter}  t {drag 100 100 420 340} {wheel up 300 200}";
    const Outcome deep = run_in_fresh_dir(keys);
    EXPECT_EQ(deep.keys, keys);
    const Outcome again = run_in_fresh_dir(deep.keys);
    EXPECT_TRUE(again.pixels == deep.pixels);
    EXPECT_EQ(again.window, deep.window);
    // Still within 1e-30 of the point, and a picture of many escape times.
    EXPECT_EQ(deep.window.substr(0, deep.window.find(' ')), "-2.25895e-31");
    std::vector<int> seen(16, 0);
    for (int y = 32; y <= 447; ++y)
        for (int x = 32; x <= 607; ++x) seen[deep.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]] = 1;
    int colours = 0;
    for (int c : seen) colours += c;
    EXPECT_GE(colours, 8);
}

}  // namespace
