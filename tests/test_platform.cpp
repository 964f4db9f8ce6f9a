// The screen model, line reading, record files and how a program ends.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <cstring>
#include <string>

#include "platform/fault.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "tests/support.h"

namespace {

// These tests draw on the in-memory screen, feed scripted keys and use files in a scratch
// directory. Drawing is judged by counting pixels of a colour, often once in the expected box and
// once over the whole screen, so stray pixels show up. Code that reads lines or must fail runs as
// a plain function under run_program, which returns an exit status; a line read there comes back
// through g_line. The screen, view, keys and injected faults are shared state, so tests set what
// they need before a run.
int count_nonzero() {
    int n = 0;
    for (auto& row : plat::screen().pixels)
        for (uint8_t v : row) n += v != 0;
    return n;
}

TEST(Surface, DrawingClipsToViewportAndNeverLeavesTheBuffer) {
    plat::graphics_reset();
    plat::set_colour(4);
    // Far outside in every direction, including the 16-bit and 32-bit limits.
    plat::line(-40000, -40000, 40000, 40000);
    // The distance between these ends does not fit in an int, so clipping has to come before, or
    // use wider types than, plain int arithmetic.
    plat::line(INT_MIN, 5, INT_MAX, 5);
    plat::put_pixel(INT_MAX, INT_MAX, 4);
    plat::circle(320, 240, 100000);
    // Starting three short of INT_MAX, the four letters would run past the largest int as the
    // position advances.
    plat::out_text_xy(INT_MAX - 3, 10, "OOOO");
    EXPECT_EQ(plat::get_pixel(INT_MIN, 0), 0);
    // The diagonal crosses the screen from (0,0) to (479,479); row 5 is full.
    EXPECT_EQ(test::pixel(0, 0), 4);
    // The line has x equal to y, so it leaves through the bottom row, 479, long before the right
    // edge.
    EXPECT_EQ(test::pixel(479, 479), 4);
    EXPECT_EQ(test::count_colour(0, 5, 639, 5, 4), 640);

    plat::graphics_reset();
    // Both corners belong to the viewport, which makes it 10 pixels wide and 5 high.
    plat::set_viewport(100, 100, 109, 104, true);
    plat::set_colour(2);
    plat::line(-5, 2, 50, 2);  // relative to the viewport
    // The line from -5 to 50 is cut to x 0..9, hence 10 pixels, and its y of 2 lands on screen row
    // 102.
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 2), 10);
    EXPECT_EQ(test::pixel(100, 102), 2);
    plat::clear_viewport();
    EXPECT_EQ(count_nonzero(), 0);
    EXPECT_EQ(plat::get_x(), 0);
    EXPECT_EQ(plat::get_y(), 0);
}

TEST(Surface, ThickAndDashedLines) {
    plat::graphics_reset();
    plat::set_colour(1);
    plat::set_line_style(plat::LineStyle::solid, 3);
    plat::line(10, 10, 20, 10);
    // Both end points are drawn: 11 columns times 3 rows is 33. The same count inside rows 9 to 11
    // shows that the thickness is centred on the line and nothing lies outside.
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 1), 33);
    EXPECT_EQ(test::count_colour(10, 9, 20, 11, 1), 33);
    plat::graphics_reset();
    plat::set_line_style(plat::LineStyle::dashed, 1);
    plat::line(0, 0, 15, 0);
    // The reset has put the drawing colour back to 15, so the earlier colour 1 is gone. Half of
    // the 16 pixels are lit.
    EXPECT_EQ(test::count_colour(0, 0, 15, 0, 15), 8);
}

TEST(Surface, BackgroundColourIsWhatValueZeroShows) {
    plat::graphics_reset();
    plat::set_background(15);
    plat::Rgb white = plat::shown_colour(plat::screen(), 0);
    EXPECT_EQ(white.r, 0xFF);
    EXPECT_EQ(plat::shown_colour(plat::screen(), 1).b, 0xAA);
}

// run_program is given a function without arguments or result, so the line read is handed over
// here.
std::string g_line;
void read_one_line() { g_line = plat::read_line(); }

TEST(LineReading, EditingKeysAndLengthLimit) {
    // Backspace on an empty line does nothing, and Esc drops what was typed but keeps reading, so
    // abc, Esc, 7 gives 7.
    struct Case {
        const char* keys;
        std::string expected;
    } cases[] = {
        {"12{enter}", "12"},
        {"ab{bs}c{enter}", "ac"},
        {"{bs}{bs}x{enter}", "x"},
        {"abc{esc}7{enter}", "7"},
        {"{enter}", ""},
    };
    for (const auto& c : cases) {
        plat::headless::set_keys(c.keys);
        EXPECT_EQ(plat::run_program("t", read_one_line), 0) << c.keys;
        EXPECT_EQ(g_line, c.expected) << c.keys;
    }
    // Digits beyond kMaxLine are dropped, yet Enter still ends the line. The last table case left
    // g_line empty, so an old value cannot pass for the result.
    plat::headless::set_keys(std::string(200, '5') + "{enter}");
    plat::run_program("t", read_one_line);
    EXPECT_EQ(g_line, std::string(plat::kMaxLine, '5'));
}

void echo_on_graphics() {
    plat::graphics_reset();
    plat::show_view(plat::View::graphics);
    // Console cells count from 1 and are 8 by 16 pixels: column 3 starts at x = 2 * 8 = 16 and row
    // 2 at y = 16.
    plat::console_goto(3, 2);
    g_line = plat::read_line();
}

TEST(LineReading, EchoOnGraphicsUsesConsoleCells) {
    plat::headless::set_keys("O{enter}");
    plat::run_program("t", echo_on_graphics);
    // Column 3, row 2 covers x 16..23, y 16..31; nothing is painted elsewhere.
    EXPECT_GT(test::count_colour(16, 16, 23, 31, 7), 10);
    // All lit pixels on the screen are those inside the cell, so neither a cursor nor any other
    // echo is left behind.
    EXPECT_EQ(count_nonzero(), test::count_colour(16, 16, 23, 31, 7));
    EXPECT_EQ(plat::console_row(), 3);
    EXPECT_EQ(plat::console_col(), 1);
    // The view outlives the run, so it is put back for the tests that follow.
    plat::show_view(plat::View::console);
}

void open_missing() { plat::file_read_exact("no-such-file", 6); }

TEST(Files, FailureEndsTheProgramWithNamedMessage) {
    test::ScratchDir dir;
    plat::headless::set_keys("");
    testing::internal::CaptureStderr();
    int status = plat::run_program("sample", open_missing);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "sample: no-such-file: No such file or directory\n");
    // The message must reach the console as well as stderr.
    EXPECT_NE(test::console_text().find("sample: no-such-file: No such file or directory"), std::string::npos);
}

void short_read() {
    plat::RecordReader r = plat::reader_open("short", 6);
    uint8_t rec[6];
    plat::reader_next(r, rec);
}

TEST(Files, ShortReadIsAFailure) {
    test::ScratchDir dir;
    // Three bytes cannot fill one record of six, so the very first record is incomplete.
    test::write_file("short", {1, 2, 3});
    plat::headless::set_keys("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::run_program("sample", short_read), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sample: short: file ends inside a record\n");
}

void replace_in_missing_dir() {
    uint8_t data[3] = {1, 2, 3};
    plat::file_replace("missing-dir/file", data, 3);
}

TEST(Files, ReplaceKeepsOldFileOrReportsFailure) {
    test::ScratchDir dir;
    test::write_file("keep", {9, 9});
    uint8_t data[4] = {1, 2, 3, 4};
    plat::file_replace("keep", data, 4);
    EXPECT_EQ(test::read_file("keep"), (std::vector<uint8_t>{1, 2, 3, 4}));
    // No temporary file may remain beside the replaced one.
    EXPECT_FALSE(test::exists("keep.tmp"));

    plat::headless::set_keys("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::run_program("sample", replace_in_missing_dir), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file or directory"), std::string::npos);
}

void examine_failing() {
    // EACCES stands for a failure other than a missing file, and must end the program instead of
    // being taken as absence.
    plat::fault_set(plat::FaultAction::fail, 1, EACCES);
    plat::file_exists("anything");
}

TEST(Files, OnlyNoSuchFileIsAbsent) {
    test::ScratchDir dir;
    test::write_file("plain", {1});
    std::filesystem::create_directory("dir");
    std::filesystem::create_symlink("plain", "link");
    std::filesystem::create_symlink("nowhere", "dangling");
    EXPECT_EQ(plat::file_kind("plain"), plat::FileKind::regular);
    EXPECT_EQ(plat::file_kind("missing"), plat::FileKind::absent);
    // Links are not followed: one to a regular file is still "other", and a dangling one is not
    // absent because its name is taken.
    for (const char* other : {"dir", "link", "dangling"}) EXPECT_EQ(plat::file_kind(other), plat::FileKind::other) << other;
    // An examination that fails otherwise is the file error, never "absent".
    plat::headless::set_keys("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::run_program("selvar", examine_failing), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "selvar: anything: Permission denied\n");
    // Cleared before the real file calls below, so that none of them meets the injected failure.
    plat::fault_clear();
    EXPECT_TRUE(plat::file_rename_new("plain", "renamed"));
    // The name "dir" is taken, so the rename is refused and "renamed" stays in place to be erased
    // next.
    EXPECT_FALSE(plat::file_rename_new("renamed", "dir"));
    plat::file_erase("renamed");
    EXPECT_FALSE(test::exists("renamed"));
}

}  // namespace
