// The Julia-set explorer through its key scripts: menus and help, the ends of
// a graphics visit, saved screens, preimage levels in "oldjulia", and the
// inverse iteration of the annulus.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/real48.h"
#include "platform/fault.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "quorin/quorin.h"
#include "tests/support.h"

namespace {

using kit::WorldPoint;


// The Julia window [-2.4, 2.4] x [-1.8, 1.8] on the 640 x 480 screen.
int col_of(double x) { return static_cast<int>(std::lround(639 * (x + 2.4) / 4.8)); }
int row_of(double y) { return static_cast<int>(std::lround(479 * (1.8 - y) / 3.6)); }
WorldPoint point_of(int col, int row) { return {col * 4.8 / 639 - 2.4, (479 - row) * 3.6 / 479 - 1.8}; }

std::vector<WorldPoint> level_points(const std::string& name) {
    const std::vector<uint8_t> bytes = test::read_file(name);
    EXPECT_EQ(bytes.size() % 12, 0u) << name;
    std::vector<WorldPoint> out;
    for (std::size_t i = 0; i + 12 <= bytes.size(); i += 12)
        out.push_back({kit::real48_get(&bytes[i]), kit::real48_get(&bytes[i + 6])});
    return out;
}

// Runs a shell command; its output (stdout and stderr, as the command
// redirects them) and its exit status.
std::string shell_output(const std::string& cmd, int* status) {
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    *status = WEXITSTATUS(pclose(p));
    return out;
}

// Banner key, b, then c chosen on the overview's grid and confirmed.
std::string with_c(const std::string& x, const std::string& y) { return " bc" + x + "{enter}" + y + "{enter}y"; }
// Banner key, b, gallery number 7 (c = 1.25) confirmed, no new choice.
const std::string kGallery7 = " bg7{enter}yn";

struct QuorinRun : testing::Test {
    test::ScratchDir dir;
    void SetUp() override { test::copy_shipped_data(); }
};

TEST_F(QuorinRun, MenusHelpPagesAndTheEndOfTheProgram) {
    EXPECT_EQ(test::run("quorin", ""), 2);
    EXPECT_EQ(test::console_line(3), " Program version quorin");
    EXPECT_EQ(test::console_line(4), " producing Julia sets appearing chapter 3 of the book");

    // Other keys, upper case included, are ignored; e ends after " Press any key" and one key.
    EXPECT_EQ(test::run("quorin", " ABEqx"), 2);
    EXPECT_TRUE(test::has(test::console_text(), " Information on the available options ........ a"));
    EXPECT_EQ(test::run("quorin", " e"), 2);
    EXPECT_TRUE(test::has(test::console_text(), " Press any key"));
    EXPECT_EQ(plat::current_view(), plat::View::console);
    EXPECT_EQ(test::run("quorin", " e "), 0);

    // Three help pages, then the a/b/e lines again without the introduction.
    EXPECT_EQ(test::run("quorin", " a  "), 2);
    EXPECT_TRUE(test::has(test::console_text(), " the difference set A\\B under the iterated inverse mappings g(z)=\xF1\xFB(z+c)"));
    EXPECT_EQ(test::run("quorin", " a   "), 2);
    const std::string after_help = test::console_text();
    EXPECT_TRUE(test::has(after_help, " Back to main menu .............. m\n\n Press any key\n\n Information on"));
    EXPECT_FALSE(test::has(after_help, " The program allows"));
}

TEST_F(QuorinRun, NewLeadsToTheCgeQuestionMenuToTheIntroduction) {
    // The first key on the graphics screen can end the visit at once.
    EXPECT_EQ(test::run("quorin", kGallery7 + "n"), 2);
    EXPECT_EQ(test::console_line(2), " Choice of the parameter c........ c");
    EXPECT_FALSE(test::has(test::console_text(), "Information on the available options"));
    EXPECT_EQ(test::run("quorin", kGallery7 + "t2{enter}100{enter}ynm"), 2);
    EXPECT_EQ(test::console_line(2), " The program allows to display the Julia set for the mapping f(z) = z\xFD-c");
    EXPECT_EQ(test::console_line(5), " Information on the available options ........ a");
}

TEST_F(QuorinRun, SaveTwoThenRecallTwoRestoresThePicture) {
    // Picture t, no orbit; save: 0 and 5 are refused, 2 is taken; a colour
    // chart over it; recall 2.
    const std::string keys = kGallery7 + "t2{enter}100{enter}yns0{enter}5{enter}2{enter}yc2{enter}50{enter}ynr2{enter}y";
    EXPECT_EQ(test::run("quorin", keys), 2);
    const std::vector<uint8_t> saved = test::read_file("bild2");
    ASSERT_EQ(saved.size(), 614400u);
    EXPECT_FALSE(test::exists("bild0") || test::exists("bild5") || test::exists("bild1"));
    int wrong = 0, blue = 0;
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 455; ++y) {
            const int word = saved[static_cast<std::size_t>(2 * (x * 480 + y))];
            wrong += test::pixel(x, y) != word;
            blue += word == 1;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(blue, 10000);  // the blue picture, not the chart drawn after it
    EXPECT_TRUE(test::shows_text("esc.time:t;color:c;preimages:p;inv.iteration:i;new:n;save:s;recall:r;menu:m", 1,
                                 463, 7));

    // A screen never saved is a slip: one line on the prompt line, then the
    // option line again, where a saved one is recalled.
    EXPECT_EQ(test::run("quorin", kGallery7 + "t2{enter}100{enter}ynr3{enter}y{shot never}"), 2);
    EXPECT_TRUE(test::shows_text("screen nr. 3 was never saved; press any key", 1, 463, 7));
    EXPECT_EQ(test::run("quorin", kGallery7 + "t2{enter}100{enter}ynr3{enter}y r2{enter}y{shot again}"), 2);
    EXPECT_TRUE(test::shows_text("esc.time:t;color:c;preimages:p;inv.iteration:i;new:n;save:s;recall:r;menu:m", 1,
                                 463, 7));
    EXPECT_FALSE(test::exists("bild3"));
    // A damaged one still ends the program with the one-line file error.
    test::write_file("bild3", {1, 2, 3});
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::run("quorin", kGallery7 + "t2{enter}100{enter}ynr3{enter}y"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorin: bild3: 3 bytes, expected 614400\n");
}

// A saved screen is the picture as it stood before the save dialogue, the
// echo strip at the left and the prompt lines cleared: no echo of a long or
// refused reply, wherever it landed, is part of it.
TEST_F(QuorinRun, ASavedScreenHoldsNoEchoOfItsDialogue) {
    const std::string picture = kGallery7 + "t2{enter}100{enter}yn";
    ASSERT_EQ(test::run("quorin", picture), 2);
    const std::vector<uint8_t> before = test::screen_pixels();
    for (const char* save : {"s123456789{enter}1{enter}y", "s0{enter}99999999999{enter}5{enter}1{enter}y"}) {
        ASSERT_EQ(test::run("quorin", picture + save), 2) << save;
        const std::vector<uint8_t> saved = test::read_file("bild1");
        ASSERT_EQ(saved.size(), 614400u) << save;
        int wrong = 0;
        for (int x = 0; x < 640; ++x)
            for (int y = 0; y < 480; ++y) {
                const bool cleared = x <= 48 || y >= 455;
                const int want = cleared ? 0 : before[static_cast<std::size_t>(640 * y + x)];
                wrong += saved[static_cast<std::size_t>(2 * (x * 480 + y))] != want;
            }
        EXPECT_EQ(wrong, 0) << save;
    }
}

// A long reply to a prompt over the fixed-point lines, refused, takes none of
// their text away: the echo stays left of it and goes whole.
TEST_F(QuorinRun, ALongRefusedReplyLeavesThePicturesTextWhole) {
    const std::string point = " bc0{enter}0{enter}yp";
    for (const std::string& reply : {std::string(40, '9') + "x", std::string(25, '1') + "e"}) {
        ASSERT_EQ(test::run("quorin", point), 2);
        const std::vector<uint8_t> before = test::screen_pixels();
        ASSERT_EQ(test::run("quorin", point + reply + "{enter}"), 2) << reply;
        EXPECT_EQ(test::screen_pixels(), before) << reply;
    }
}

TEST(QuorinPreimages, BranchesOfZeroAreZero) {
    for (const WorldPoint c : {WorldPoint{0, 0}, WorldPoint{0.3, -0.7}}) {
        for (const bool plus : {true, false}) {
            const WorldPoint w = quorin::preimage_branch(plus, c, {-c.x, -c.y});
            EXPECT_EQ(w.x, 0);
            EXPECT_EQ(w.y, 0);
            EXPECT_FALSE(std::signbit(w.x) || std::signbit(w.y));
        }
    }
    const WorldPoint w = quorin::preimage_branch(false, {0, 0}, {-1, 0});
    EXPECT_EQ(w.x, 0);  // -i
    EXPECT_EQ(w.y, -1);
}

TEST_F(QuorinRun, PreimagesOfTheFixedPointOneForCZero) {
    const std::string first = with_c("0", "0") + "p1{enter}y";
    // Level 1: the preimages of 1 and of -1, plotted in blue.
    EXPECT_EQ(test::run("quorin", first), 2);
    const std::vector<WorldPoint> level1 = level_points("oldjulia");
    ASSERT_EQ(level1.size(), 4u);
    const WorldPoint want[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(level1[i].x, want[i].x, 1e-11) << i;
        EXPECT_NEAR(level1[i].y, want[i].y, 1e-11) << i;
        EXPECT_EQ(test::pixel(col_of(want[i].x), row_of(want[i].y)), 1) << i;
    }
    EXPECT_TRUE(test::shows_text("next level (y/n) ?", 60, 463, 7));

    // Levels 2 and 3 double and stay on the unit circle.
    EXPECT_EQ(test::run("quorin", first + "yy"), 2);
    EXPECT_EQ(test::read_file("oldjulia").size(), 12u * 16);
    EXPECT_EQ(test::read_file("newjulia"), test::read_file("oldjulia"));
    for (const WorldPoint& p : level_points("oldjulia")) EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-10);
    EXPECT_EQ(test::run("quorin", first + "y"), 2);
    EXPECT_EQ(test::read_file("oldjulia").size(), 96u);

    // n at the first question keeps level 1, and the top line says so.
    EXPECT_EQ(test::run("quorin", first + "n"), 2);
    EXPECT_EQ(test::read_file("oldjulia").size(), 48u);
    EXPECT_TRUE(test::shows_text("; periodic point: z", 40, 8, 7));
    EXPECT_TRUE(test::shows_text("  1", 37, 8, 7));
    EXPECT_TRUE(test::shows_text("display an orbit (y/n) ?", 71 - 16, 463, 7));
}

void expect_no_temporaries() {
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string f = e.path().filename().string();
        EXPECT_FALSE(test::has(f, "julia") && f != "oldjulia" && f != "newjulia" && f != "oldjulia.lock") << f;
    }
}

// Runs the key script with the file layer's fault seam acting at operation n:
// killed in a child process, or failing with ENOSPC (a full disk) in this
// one. The exit status, or minus the signal; false in *acted when the run had
// fewer operations.
int interrupted_at(uint64_t n, bool kill, const std::string& keys, bool* acted, std::string* err) {
    const test::Interrupted r = test::interrupted_at(n, kill, ENOSPC, [&keys] { return test::run("quorin", keys); });
    *acted = r.acted;
    if (!kill) *err = r.err;
    return r.status;
}

// A level that cannot be written (the disk full at any of its file
// operations, or the program killed there) leaves whole levels only; a full
// disk ends with the one-line error and leaves no temporary, and the next
// run removes what a killed one left.
TEST_F(QuorinRun, ALevelInterruptedAtAnyFileOperationLeavesAWholeOne) {
    const std::string keys = with_c("0", "0") + "p1{enter}yyy";
    plat::fault_set(plat::FaultAction::fail, 0);
    EXPECT_EQ(test::run("quorin", keys), 2);
    const uint64_t operations = plat::fault_operations();
    plat::fault_clear();
    ASSERT_GT(operations, 10u);
    for (const bool kill : {false, true}) {
        int interruptions = 0;
        for (uint64_t n = 1; n <= operations; ++n) {
            SCOPED_TRACE(testing::Message() << (kill ? "killed" : "disk full") << " at operation " << n);
            std::filesystem::remove("oldjulia");
            std::filesystem::remove("newjulia");
            bool acted = false;
            std::string err;
            const int status = interrupted_at(n, kill, keys, &acted, &err);
            if (!acted) continue;
            ++interruptions;
            if (!kill) {
                EXPECT_EQ(status, 1);
                EXPECT_TRUE(test::has(err, ": No space left on device\n") &&
                            std::count(err.begin(), err.end(), '\n') == 1)
                    << err;
            }
            for (const char* name : {"oldjulia", "newjulia"}) {
                if (!test::exists(name)) continue;
                const std::vector<WorldPoint> level = level_points(name);
                // 2, 4, 8 or 16 points: a whole level, every point of it on the unit circle.
                const std::size_t size = level.size();
                EXPECT_TRUE(size == 2 || size == 4 || size == 8 || size == 16) << name << " " << size;
                for (const WorldPoint& p : level) EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-10) << name;
            }
            if (!kill) expect_no_temporaries();
        }
        EXPECT_GT(interruptions, 10);
    }
    EXPECT_EQ(test::run("quorin", keys), 2);
    expect_no_temporaries();
}

// A real limit on the file size (SIGXFSZ ignored, so writes fail with EFBIG):
// level 13 of c = 0 (196 608 bytes) fits, level 14 does not.
TEST_F(QuorinRun, ALevelBeyondTheFileSizeLimitEndsWithTheFileError) {
    std::string keys = with_c("0", "0") + "p1{enter}y";
    for (int level = 2; level <= 14; ++level) keys += "y";
    const std::string cmd = "bash -c \"trap '' XFSZ; ulimit -f 200; exec " + std::string(REPLAY_BIN) +
                            " quorin '" + keys + "'\" 2>&1";
    int status = 0;
    const std::string out = shell_output(cmd, &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(out, "quorin: newjulia: File too large\n");
    EXPECT_EQ(test::read_file("oldjulia").size(), 12u << 14);
    for (const WorldPoint& p : level_points("oldjulia")) ASSERT_NEAR(std::hypot(p.x, p.y), 1, 1e-10);
    expect_no_temporaries();
}

// Saving a screen over an older one, interrupted at any file operation:
// "bild2" is the old screen or the new one, whole.
TEST_F(QuorinRun, ASaveInterruptedAtAnyFileOperationKeepsAWholeScreen) {
    const std::string keys = with_c("0", "0") + "p1{enter}ynns2{enter}y";
    const std::vector<uint8_t> old(614400, 3);
    test::write_file("bild2", old);
    plat::fault_set(plat::FaultAction::fail, 0);
    EXPECT_EQ(test::run("quorin", keys), 2);
    const uint64_t operations = plat::fault_operations();
    plat::fault_clear();
    const std::vector<uint8_t> saved = test::read_file("bild2");
    ASSERT_EQ(saved.size(), 614400u);
    ASSERT_NE(saved, old);
    for (const bool kill : {false, true}) {
        int interruptions = 0;
        for (uint64_t n = 1; n <= operations; ++n) {
            SCOPED_TRACE(testing::Message() << (kill ? "killed" : "disk full") << " at operation " << n);
            test::write_file("bild2", old);
            bool acted = false;
            std::string err;
            interrupted_at(n, kill, keys, &acted, &err);
            if (!acted) continue;
            ++interruptions;
            const std::vector<uint8_t> now = test::read_file("bild2");
            EXPECT_TRUE(now == old || now == saved);
        }
        EXPECT_GT(interruptions, 10);
    }
}

TEST_F(QuorinRun, AnnulusForCZeroClosesInOnTheUnitCircle) {
    // r = 2, r0 = 0.5 about z2 = 0; level 0, then four levels.
    const std::string start = with_c("0", "0") + "i2{enter}0.5{enter}2{enter}y";
    EXPECT_EQ(test::run("quorin", start), 2);
    EXPECT_TRUE(test::shows_text("next level", 61, 463, 7));
    EXPECT_EQ(test::pixel(col_of(1.2), row_of(0)), 1);
    EXPECT_EQ(test::pixel(col_of(0.4), row_of(0)), 0);  // inside B
    EXPECT_EQ(test::pixel(col_of(0), row_of(0.55)), 1);

    EXPECT_EQ(test::run("quorin", start + "yyyy"), 2);
    int lit = 0, far = 0, colours[3] = {};
    for (int x = 0; x < 640; ++x)
        for (int y = 8; y <= 455; ++y) {
            const int c = test::pixel(x, y);
            if (c == 0) continue;
            ++lit;
            if (c <= 2) ++colours[c];
            const WorldPoint p = point_of(x, y);
            // Level 4 lies within 0.5^(1/16) .. 2^(1/16) (0.958 .. 1.044), give or
            // take the rounding to pixels at each level.
            const double m = std::hypot(p.x, p.y);
            far += m < 0.94 || m > 1.06;
        }
    EXPECT_EQ(far, 0);
    EXPECT_GT(colours[1], 500);
    EXPECT_GT(colours[2], 500);
    EXPECT_EQ(lit, colours[1] + colours[2]);

    // At the end: the summary with both radii and the centre, then the circles.
    EXPECT_EQ(test::run("quorin", start + "yn"), 2);
    EXPECT_TRUE(test::shows_text(", center z", 45, 463, 7));
    EXPECT_EQ(test::run("quorin", start + "yn "), 2);
    EXPECT_TRUE(test::shows_text("level n=", 58, 8, 7));
    EXPECT_EQ(test::pixel(col_of(0) + 266, row_of(0)), 4);  // the outer circle, radius 2

    // k = 1 names the repelling z1: the disc B stays about the attracting z2 = 0.
    EXPECT_EQ(test::run("quorin", with_c("0", "0") + "i2{enter}0.5{enter}1{enter}yn"), 2);
    EXPECT_TRUE(test::shows_text("2", 55, 463, 7));
    EXPECT_EQ(test::pixel(col_of(0.85), row_of(0.85)), 1);  // |z| = 1.2
    EXPECT_EQ(test::pixel(col_of(0.3), row_of(0.3)), 0);    // |z| = 0.42, in B
}

// The texts of the option lines stand at their fixed cells, overlaps and
// all: the annulus summary's ", center z" and k at cells 45 and 55 (a blank
// after r0), the visible-steps number at cell 32, its leading blank over the
// colon. The axes drawn after the preimages go over them: for c = 2, where
// every preimage lies on the real axis, the points hide under it as in the
// escape-time picture of the same c.
TEST_F(QuorinRun, OptionLinesKeepTheirCellsAndTheAxesGoOverThePicture) {
    ASSERT_EQ(test::run("quorin", with_c("0", "0") + "i2{enter}0.5{enter}1{enter}yn"), 2);
    EXPECT_TRUE(test::shows_text("outer radius r = 2.0, inner radius r0 = 0.5 , center z2", 1, 463, 7));

    ASSERT_EQ(test::run("quorin", with_c("2", "0") + "t2{enter}100{enter}yn"), 2);
    EXPECT_EQ(test::pixel(col_of(1.5), row_of(0)), 7);
    ASSERT_EQ(test::run("quorin", with_c("2", "0") + "p1{enter}yyyyyn"), 2);
    int blue = 0, hidden = 0;
    for (const WorldPoint& p : level_points("oldjulia")) {
        ASSERT_EQ(p.y, 0);
        const int col = col_of(p.x);
        if (col < 8 || col > 631) continue;  // beyond the ends of the axis
        const int c = test::pixel(col, row_of(p.y));
        blue += c == 1;
        hidden += c == 7;
    }
    EXPECT_EQ(blue, 0);
    EXPECT_GT(hidden, 50);

    quorin::State s;
    kit::open_graphics(s.d.kit);
    kit::enter_graphics(s.d.kit, 1);
    plat::headless::set_keys("25{enter}");
    EXPECT_EQ(dyn::read_visible_steps(s.d, 455), 25);
    EXPECT_TRUE(test::shows_text("number of visible initial steps   25", 1, 463, 7));
}

TEST_F(QuorinRun, CTwoAsksNoInnerRadiusAndLevelZeroShowsTheMarks) {
    // No point of c = 2 attracts: after r the level question comes at once.
    EXPECT_EQ(test::run("quorin", with_c("2", "0") + "i2{enter}"), 2);
    EXPECT_TRUE(test::shows_text("next level", 61, 463, 7));
    EXPECT_EQ(test::count_colour(21 * 8, 463, 60 * 8, 470, 7), 0);  // no ", inner radius r0 = "
    EXPECT_EQ(test::run("quorin", with_c("2", "0") + "i2{enter}n"), 2);
    EXPECT_TRUE(test::shows_text("outer radius r = ", 1, 463, 7));
    EXPECT_EQ(test::count_colour(21 * 8, 463, 63 * 8, 470, 7), 0);
    // Marks of z2 = -1 (red) and z3 = (-1 + sqrt 5) / 2 (green) on the axis.
    EXPECT_EQ(test::run("quorin", with_c("2", "0") + "i2{enter}n "), 2);
    EXPECT_EQ(test::pixel(col_of(-1), row_of(0) - 3), 4);
    EXPECT_EQ(test::pixel(col_of((std::sqrt(5.0) - 1) / 2), row_of(0) - 3), 2);
    EXPECT_TRUE(test::shows_text("display an orbit (y/n) ?", 71 - 16, 463, 7));
}

TEST_F(QuorinRun, PreimageOffTheScreenWaitsForAKey) {
    // c = -4: sqrt(z - 4) of the disc |z| <= 2 lies above the window.
    const std::string keys = with_c("-4", "0") + "i2{enter}y";
    EXPECT_EQ(test::run("quorin", keys), 2);
    EXPECT_TRUE(test::shows_text("please wait", 1, 463, 7));
    EXPECT_EQ(test::run("quorin", keys + "     "), 2);  // each key lets one image through
    EXPECT_TRUE(test::shows_text("please wait", 1, 463, 7));
}

// The Julia explorer's own forms of the dynamics dialogues, called directly.
struct QuorinForms : testing::Test {
    test::ScratchDir dir;
    quorin::State s;
    void SetUp() override {
        test::copy_shipped_data();
        plat::headless::set_keys("");
        kit::open_graphics(s.d.kit);
        kit::enter_graphics(s.d.kit, 1);
        dyn::fill_gallery(s.d);
        dyn::window_preset(s.d, dyn::Preset::julia);
    }
};

// Runs f until it returns or the program ends (keys ran out); true if it returned.
template <typename F>
bool returns(F f) {
    try {
        f();
    } catch (const plat::ProgramEnd&) {
        return false;
    }
    return true;
}

TEST_F(QuorinForms, FixedPointInfoSetsTheFlagsAndShowsRAndNOnRequest) {
    struct Case {
        double c;
        bool flags[4];
    } cases[] = {
        {0, {false, true, false, false}},     // z2 = 0 attracts
        {1, {false, false, true, true}},      // the cycle 0, -1 attracts
        {0.75, {false, false, false, false}}, // z2 = -0.5 and the cycle are neutral
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        s.parameter_c = {c.c, 0};
        for (bool& f : s.attractive_flags) f = true;  // cleared by the call
        quorin::fixed_point_info(s, false);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.attractive_flags[i], c.flags[i]) << i;
    }
    EXPECT_EQ(test::count_colour(32 * 8, 8, 50 * 8, 15, 7), 0);
    s.escape_radius = 2.5;
    kit::draw_text_label(s.d.kit, "status", 8, 463, 7);
    quorin::fixed_point_info(s, true);
    EXPECT_TRUE(test::shows_text("r=2.5;", 32, 8, 7));
    EXPECT_TRUE(test::shows_text("n=100", 42, 8, 7));
    EXPECT_EQ(test::count_colour(0, 455, 639, 479, 0), 640 * 25);  // the bottom strip cleared
}

TEST_F(QuorinForms, GridChoiceOnTheOverview) {
    plat::headless::set_keys("0.5{enter}0.25{enter}n1{enter}-0.5{enter}y");
    WorldPoint c;
    quorin::choose_c_on_grid(s, c);
    EXPECT_EQ(c.x, 1);
    EXPECT_EQ(c.y, -0.5);
    EXPECT_EQ(s.d.kit.view.w.x_max, 2.5);  // the overview's window
    EXPECT_EQ(plat::get_colour(), 7);
    // After the refusal: the texts in the colour 7 the white ticks left set,
    // "; c[2] = " in the red of the first tick.
    EXPECT_TRUE(test::shows_text("f(z) = z\xFD-c", 1, 455, 7));
    EXPECT_TRUE(test::shows_text("; c[2] = ", 17, 463, 4));
    const int col_first = kit::column_of(s.d.kit, -1.5, 2.5, 0.5);
    EXPECT_EQ(test::count_colour(col_first, 2, col_first, 15, 15), 14);  // the refused tick in white
    EXPECT_EQ(test::count_colour(0, 0, 72, 176, 0), 73 * 177);           // the echo is gone
}

TEST_F(QuorinForms, OrbitOutOfBoundsWithoutC) {
    // c = -1: 0, 1, 2, 5; the third point lies right of x = 2.4.
    plat::headless::set_keys("1{enter}o");
    EXPECT_FALSE(returns([&] { quorin::orbit_display(s, {-1, 0}, {0, 0}, quorin::ask_visible_steps(s)); }));
    EXPECT_TRUE(test::shows_text("n=3: out of bounds", 1, 463, 7));
    EXPECT_TRUE(test::shows_text("press any key", 60, 463, 7));
    EXPECT_EQ(test::count_colour(19 * 8, 463, 59 * 8, 470, 7), 0);  // no text about c
}

TEST_F(QuorinForms, GalleryHandsBackTheChosenC) {
    plat::headless::set_keys("7{enter}y");
    WorldPoint c;
    EXPECT_FALSE(returns([&] { c = quorin::gallery_choice(s); }));
    EXPECT_TRUE(test::shows_text("c = ( 1.250000, 0.000000)", 1, 463, 1));
    EXPECT_TRUE(test::shows_text("new choice (y/n) ?", 60, 463, 1));
    // The heading line of the other program's gallery is absent.
    EXPECT_EQ(test::count_colour(0, 455, 639, 462, 1), 0);
    plat::headless::set_keys("7{enter}yy3{enter}yn");
    EXPECT_TRUE(returns([&] { c = quorin::gallery_choice(s); }));
    EXPECT_EQ(c.x, s.d.gallery_parameters[3].x);
    EXPECT_EQ(c.y, s.d.gallery_parameters[3].y);
}

}  // namespace
