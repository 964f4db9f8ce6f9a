// The dialogues of the five programs as a user meets them: a refused reply
// leaves no trace, Esc on an empty reply leaves a dialogue unchanged, and the
// headings stay readable while they are answered.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/title.h"
#include "tests/support.h"
#include "tests/test_drovane_support.h"

namespace {

bool same_file(const std::string& a, const std::string& b) { return test::read_file(a) == test::read_file(b); }

// The files of the current directory with their bytes, but the shots.
std::map<std::string, std::vector<uint8_t>> stored_files() {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("before.", 0) != 0 && name.rfind("after.", 0) != 0) out[name] = test::read_file(name);
    }
    return out;
}

// Every file of kept stands as it was: a store changes its record file. Files
// that appeared meanwhile are the programs' scratch dumps and lock files.
bool unchanged(const std::map<std::string, std::vector<uint8_t>>& kept) {
    const auto now = stored_files();
    for (const auto& [name, bytes] : kept) {
        const auto it = now.find(name);
        if (it == now.end() || it->second != bytes) return false;
    }
    return true;
}

struct Dialogue : testing::Test {
    test::ScratchDir dir;
    void SetUp() override { test::copy_shipped_data(); }
};

// Shots "asked" while an entry waits for its reply and "again" while it waits
// once more after the refused reply: picture and console must be the same.
struct Refusal {
    const char* program;
    const char* to_entry;  // keys up to the entry
    const char* refused;   // a reply it refuses, with its Enter
};

TEST_F(Dialogue, ARefusedReplyIsBlankedWholeBeforeTheEntryIsAskedAgain) {
    const Refusal cases[] = {
        {"selvar", " g ", "abc{enter}"},                              // gallery number, not a number
        {"selvar", " g ", "1234567{enter}"},                          // too large for an integer
        {"selvar", " g ", "99{enter}"},                               // outside 1..16
        {"selvar", " m{enter}{enter} xd", "0.1y{enter}"},             // zoom corner
        {"selvar", " m{enter}{enter} xd", "123456789012x{enter}"},  // echo scrolled within its cells
        {"quorin", " bg", "1234567{enter}"},                          // gallery number at the cursor
        {"quorin", " bg7{enter}ynp", "9{enter}"},                     // periodic point outside 1..4
        {"quorin", " bg7{enter}yni", "abc{enter}"},                   // outer radius after its label
        {"drovane", " nc2{enter}", "1,5{enter}"},  // console form of a cartesian mapping
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ":" + c.to_entry + c.refused);
        EXPECT_EQ(test::run(c.program, std::string(c.to_entry) + "{shot asked}" + c.refused + "{shot again}"), 2);
        EXPECT_TRUE(same_file("asked.pix", "again.pix"));
        EXPECT_TRUE(same_file("asked.txt", "again.txt"));
    }
}

// Shots "before" at the line a dialogue is chosen on and "after" once Esc on
// an empty reply has left it: the same picture, console, question and window
// title, and no stored file written meanwhile.
struct BackOut {
    const char* program;
    const char* to_line;   // keys up to the option line or menu
    const char* dialogue;  // its key, some replies, and the Esc that leaves it
};

constexpr const char* kMandelbrot = " m{enter}{enter} x";
constexpr const char* kSelvarJulia = " j{enter}{enter} c-1{enter}0{enter}y ";  // selvar's Julia set option line
constexpr const char* kJulia7 = " bg7{enter}ynt2{enter}100{enter}yn";  // quorin's picture option line

TEST_F(Dialogue, EscOnAnEmptyReplyLeavesTheDialogueWithNothingChanged) {
    const BackOut cases[] = {
        {"selvar", kMandelbrot, "d{esc}"},                                       // zoom, first corner
        {"selvar", kMandelbrot, "w0.5{enter}0.5{enter}y{esc}"},                  // window, right edge
        {"selvar", kMandelbrot, "d0{enter}0.3{enter}y0.4{enter}0.1{enter}yn{esc}"},  // after "window ok" n
        {"selvar", kMandelbrot, "d0{enter}0.3{enter}y0.4{enter}0.1{enter}yy2{enter}{esc}"},  // numits
        {"selvar", kMandelbrot, "sn{esc}"},                                      // store: file number
        {"selvar", kMandelbrot, "c0.1{enter}{esc}"},                             // parameter c
        {"selvar", " ", "g 3{enter}n{esc}"},                                     // gallery, to the main menu
        {"selvar", " ", "j5{enter}{esc}{esc}"},                                  // escape values of the menu
        {"selvar", " ", "j{enter}{enter} z1{enter}{esc}"},                       // angle on the cardioid
        {"selvar", " ", "j{enter}{enter} c0.1{enter}{esc}"},                     // c typed for a Julia set
        {"selvar", " r ", "n{esc}{esc}"},                                        // catalogue entry number
        {"selvar", " r s ", "n{esc}"},                                           // catalogue: screen number
        {"selvar", " r s ", "d0.1{enter}0.5{enter}y{esc}"},                      // catalogue: detail
        {"selvar", " ", "o {esc}"},                                              // orbit of the origin: c[1]
        {"selvar", " ", "o 0.1{enter}0.1{enter}y{esc}"},                         // its visible steps
        {"selvar", kSelvarJulia, "o{esc}"},                                      // an orbit's start point
        {"selvar", kSelvarJulia, "o0{enter}0.5{enter}y{esc}"},                   // its visible steps
        {"quorin", " b", "g{esc}"},                                              // gallery, to the menu
        {"quorin", " b", "c0.3{enter}{esc}"},                                    // c on the grid
        {"quorin", " bg7{enter}yn", "p{esc}"},                                   // from the first option line
        {"quorin", kJulia7, "p2{enter}n{esc}"},                                  // periodic point, after n
        {"quorin", kJulia7, "i{esc}"},                                           // outer radius
        {"quorin", " bg1{enter}yn", "i2{enter}0.1{enter}{esc}"},  // centre k of disc B
        {"quorin", kJulia7, "t2{enter}{esc}"},                                   // escape time n
        {"quorin", kJulia7, "s{esc}"},                                           // saved screen number
        {"drovane", " ", "nc{esc}{esc}"},                                        // count: Esc clears, Esc leaves
        {"drovane", " ", "nc2{enter}0.5{enter}{esc}"},                           // cartesian form
        {"drovane", " ", "ng2{enter}0{enter}0{enter}1{enter}0{enter}0{enter}1{enter}y{esc}"},  // image points
        {"drovane", " ", "ni0{enter}0{enter}yy{esc}"},                           // polygon of the image way
        {"drovane", " ", "pc0.1{enter}0.1{enter}yy0.5{enter}{esc}"},             // polygon editor, 2nd corner
        {"drovane", " f", "a{esc}{esc}"},                                        // initiator number
        {"drovane", " f", "d{esc}{esc}"},                                        // mapping number
        {"drovane", " f", "iy2{enter}0.5{enter}{esc}"},                          // a corner of the points' polygon
        {"drovane", " ", "s{esc}{esc}"},                                        // number of a collage to read
        {"drovane", " ", "d{esc}{esc}"},                                        // number of a collage to delete
        {"drovane", " ", "pr{esc}{esc}"},                                       // number of a polygon to read
        {"drovane", " ", "pl{esc}{esc}"},                                       // number of a polygon to delete
        {"drovane", " ", "ps{esc}"},                                            // polygon name to register
        {"drovane", " f", "a10{enter}{esc}{esc}"},                              // the initiator polygon's number
        {"tamblet", " ", "15{enter}{esc}{esc}"},                 // t, back to the attractor menu, g as it was
        {"tamblet", " ", "17{enter}{esc}{esc}"},                 // the bending angle phi
        {"tamblet", " 3{enter}", "i{esc}{esc}"},                 // initial set number, back to the options
        {"tamblet", " 3{enter}", "i7{enter}{esc}{esc}"},         // density of the random set
        {"tamblet", " 3{enter}", "a2{enter}  y{esc}{esc}"},      // the data pages' second mapping number
        {"plinsk", " ", "g3{enter}{esc}{esc}"},                  // colours of a stored generator
        {"plinsk", " ", "g3{enter}2{enter}y{esc}{esc}"},         // its special point
        {"plinsk", " ", "ny2{enter}0.3{enter}{esc}{esc}"},       // a corner of a new generator
        {"plinsk", " ", "nyn{enter}{enter}{enter}n{esc}{esc}"},  // its count, after "acceptable" n
        {"plinsk", " ", "c1{enter}0.1{enter}{esc}{esc}"},        // an end of a Cantor segment
        {"plinsk", " ", "fl-2{enter}r{esc}{esc}"},               // screen format, the other edge
        {"plinsk", " ", "d 2{enter}0.3{enter}{esc}{esc}"},       // a similarity constant
    };
    for (const BackOut& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ":" + c.to_line + c.dialogue);
        // The shipped data alone: no scratch file of an earlier case counts as stored.
        for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
        test::copy_shipped_data();
        EXPECT_EQ(test::run(c.program, std::string(c.to_line) + "{shot before}"), 2);
        const std::string title = plat::title_text(0);
        const auto files = stored_files();
        EXPECT_EQ(test::run(c.program, std::string(c.to_line) + c.dialogue + "{shot after}"), 2);
        EXPECT_TRUE(same_file("before.pix", "after.pix"));
        EXPECT_TRUE(same_file("before.txt", "after.txt"));
        EXPECT_EQ(plat::title_text(0), title);
        EXPECT_TRUE(unchanged(files));
    }
}

// What a left dialogue had taken in is gone: what follows runs as if it had
// never been opened.
TEST_F(Dialogue, ALeftDialogueHandsNothingOn) {
    const std::string zoom = "w0.7{enter}0.3{enter}y0.9{enter}yy2{enter}50{enter}x{shot end}";
    struct Case {
        const char* program;
        std::string with, without;
    };
    const Case cases[] = {
        // Corners, "window ok" and r typed, left at numits; then a whole zoom.
        {"selvar", kMandelbrot + std::string("w0.1{enter}0.2{enter}y0.5{enter}yy3{enter}{esc}") + zoom,
         kMandelbrot + zoom},
        // r typed, then the escape values left: the next form shows r as it was.
        {"selvar", " j5{enter}{esc}{esc}m{shot end}", " m{shot end}"},
        // The count 3 typed, then the form left: the collage in use is the fern's.
        {"drovane", " nc3{enter}{esc}fd3{enter}{shot end}", " fd3{enter}{shot end}"},
        // An orbit's grid drawn and its start half typed, then left: no orbit, no grid.
        {"quorin", " bg7{enter}ynt2{enter}100{enter}yyy0.1{enter}{esc}{shot end}",
         " bg7{enter}ynt2{enter}100{enter}yn{shot end}"},
        // The same with the start point taken and the visible steps left.
        {"quorin", " bg7{enter}ynt2{enter}100{enter}yyy0{enter}0{enter}y{esc}{shot end}",
         " bg7{enter}ynt2{enter}100{enter}yn{shot end}"},
        // selvar: a start point taken, the steps left: the next orbit starts where the first would have.
        {"selvar", kSelvarJulia + std::string("o0{enter}0.5{enter}y{esc}o{enter}{enter}y{enter}{shot end}"),
         kSelvarJulia + std::string("o{enter}{enter}y{enter}{shot end}")},
        // Attractor 15 chosen, its t left: Enter on the menu keeps attractor 1.
        {"tamblet", " 15{enter}{esc}{esc}{enter}{shot end}", " {enter}{shot end}"},
        // The random set chosen, its density left: the initial set is asked with its old number.
        {"tamblet", " 3{enter}i7{enter}{esc}{esc}i{shot end}", " 3{enter}i{shot end}"},
        // An edge typed, the other left: the next curve gets its table's window.
        {"plinsk", " fl-0.5{enter}r{esc}{esc}g1{enter}{enter}n{shot end}", " g1{enter}{enter}n{shot end}"},
        // Generator 3 and its colours typed, left at the special point: the
        // generator offered next and its curve are generator 1's.
        {"plinsk", " g3{enter}2{enter}y{esc}{esc}g{enter}{enter}n{shot end}", " g{enter}{enter}n{shot end}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        EXPECT_EQ(test::run(c.program, c.without), 2);
        std::rename("end.pix", "without.pix");
        std::rename("end.txt", "without.txt");
        EXPECT_EQ(test::run(c.program, c.with), 2);
        EXPECT_TRUE(same_file("end.pix", "without.pix"));
        EXPECT_TRUE(same_file("end.txt", "without.txt"));
    }
}

// A store's name left by Esc on an empty reply (a first Esc clears a proposed
// name): one line says that nothing was stored, and after its key the program
// goes on as after the answer n to the store; no stored file is written, and
// the stores' lock is let go: a polygon name registered next in the same run
// is stored.
TEST_F(Dialogue, AStoreLeftAtItsNameWritesNothingAndLetsTheLockGo) {
    using drovane_test::cartesian;
    const std::string square = "0{enter}0{enter}yy1{enter}0{enter}yy1{enter}1{enter}yny";
    const std::string maps = "nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0, 0) + cartesian(0.5, 0, 0, 0.5, 0.5, 0);
    struct Case {
        std::string to_store;  // keys up to the store's question
        const char* left;      // y and the replies up to the Esc that leaves
        const char* to_menu;   // keys from there back to the main menu
    };
    const Case cases[] = {
        {" pc" + square, "y{esc}{esc}", " "},  // a constructed polygon's name; its picture's key
        {" " + maps, "y{esc}", "m"},      // a new collage's name; then its menu's m
        {" " + maps, "yc{enter}{esc}", "m"},  // its polygon's name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to_store + c.left);
        for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
        test::copy_shipped_data();
        const auto files = stored_files();
        EXPECT_EQ(test::run("drovane", c.to_store + "n{shot after}"), 2);
        std::rename("after.pix", "answered.pix");
        std::rename("after.txt", "answered.txt");
        EXPECT_EQ(test::run("drovane", c.to_store + c.left + "{shot said}"), 2);
        EXPECT_TRUE(drovane_test::console_has(" Nothing was stored; press any key"));
        EXPECT_EQ(test::run("drovane", c.to_store + c.left + " {shot after}"), 2);
        EXPECT_TRUE(same_file("answered.pix", "after.pix"));
        EXPECT_TRUE(same_file("answered.txt", "after.txt"));
        EXPECT_TRUE(unchanged(files));
        std::vector<std::string> polygons = drovane_test::read_names("polygons");
        EXPECT_EQ(test::run("drovane", c.to_store + c.left + " " + c.to_menu + "psblossom{enter}{shot after}"), 2);
        polygons.push_back("blossom");
        EXPECT_EQ(drovane_test::read_names("polygons"), polygons);
    }
}

TEST_F(Dialogue, AStoreLeftAtItsFileNumberWritesNothing) {
    const std::vector<uint8_t> catalogue = test::read_file("apar");
    // Keys that would have stored over entry 3, had the store still asked.
    EXPECT_EQ(test::run("selvar", std::string(kMandelbrot) + "sn{esc}3{enter}y"), 2);
    EXPECT_EQ(test::read_file("apar"), catalogue);
    EXPECT_FALSE(test::exists("apf12dat"));
}

// Each heading stands whole while the reply it heads is awaited: no echo box,
// corner clearing or "ok (y/n) ?" corner takes part of it.
TEST_F(Dialogue, HeadingsStayWholeWhileTheirRepliesAreAwaited) {
    const std::string polygon_way = " ni0{enter}0{enter}yy1{enter}0{enter}yy0{enter}1{enter}yny1{enter}2{enter}3{enter} ";
    struct Case {
        const char* program;
        std::string keys;
        const char* heading;
        int cell, y, colour;
    };
    const Case cases[] = {
        {"drovane", " ng2{enter}0.25{enter}", "Enter three points to be mapped:", 10, 8, 1},
        {"drovane", " ng2{enter}0{enter}0{enter}1{enter}0{enter}0{enter}1{enter}y0.5{enter}",
         "Enter three corresponding image points:", 10, 8, 1},
        {"drovane", " pc0.25{enter}0.5{enter}yy0.75{enter}", "define the polygon:", 32, 8, 3},
        {"drovane", " ni0.25{enter}", "Choose a polygon to be mapped", 32, 8, 3},
        {"drovane", polygon_way + "0.1{enter}0{enter}y0.4{enter}", "collage mapping number 1", 32, 8, 3},
        {"drovane", polygon_way + "0.1{enter}0{enter}y0.4{enter}", "Choose the image triangle", 32, 16, 3},
        {"selvar", " g 7{enter}", "Choose the parameter c in order to display the corresponding Julia set", 1, 447, 1},
        // A long reply, refused, takes nothing of the heading with its echo.
        {"drovane", " ng2{enter}" + std::string(40, '9') + "x{enter}0.25{enter}", "Enter three points to be mapped:", 10, 8,
         1},
        {"drovane", " pc" + std::string(40, '9') + "x{enter}0.25{enter}0.5{enter}yy0.75{enter}", "define the polygon:", 32,
         8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(test::run(c.program, c.keys), 2);
        EXPECT_TRUE(test::shows_text(c.heading, c.cell, c.y, c.colour));
    }
}

}  // namespace
