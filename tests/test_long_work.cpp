// Long work that never traps the user: Esc abandons any level construction
// and leaves the level before whole, keys typed while a level is built never
// answer the question after it, and every wait says what it waits for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/program.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/work.h"
#include "quorin/quorin.h"
#include "tests/support.h"

namespace {

struct LongWork : testing::Test {
    test::ScratchDir dir;
    void SetUp() override { test::copy_shipped_data(); }
};

std::vector<std::string> temporaries() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

// Work of `polls` polls; how many it finished before it was cut.
int polls_done = 0;
bool work_of(int polls) {
    polls_done = 0;
    return plat::run_cuttable([&] {
        for (int i = 0; i < polls; ++i) {
            plat::compute_tick();
            ++polls_done;
        }
    });
}

TEST(WorkKeys, ScriptSyntax) {
    struct Case {
        const char* script;
        bool ok;
        std::size_t keys;
    };
    const Case cases[] = {
        {"{work 3}{esc}", true, 1},   {"a{work 1}x{enter}", true, 3}, {"{work 12}{{", true, 1},
        {"{work 0}x", false, 0},       {"{work}x", false, 0},           {"{work 2x}y", false, 0},
        {"{work 2}", false, 0},        {"{work 2}{shot a}x", false, 0}, {"{work 2}{work 3}x", false, 0},
        {"{work 1234567890}x", false, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(plat::headless::set_script(c.script, error), c.ok) << c.script;
        EXPECT_EQ(error.empty(), c.ok) << c.script << ": " << error;
        if (c.ok) {
            EXPECT_EQ(plat::headless::keys_left(), c.keys) << c.script;
        }
    }
    plat::headless::set_keys("");
}

TEST(WorkKeys, EscAtAPollCutsTheWorkThere) {
    plat::headless::set_keys("{work 3}{esc}");
    EXPECT_FALSE(work_of(10));
    EXPECT_EQ(polls_done, 2);  // cut inside the third poll
    EXPECT_EQ(plat::headless::keys_left(), 0u);
}

TEST(WorkKeys, AnotherKeyDuringTheWorkIsTakenByIt) {
    plat::headless::set_keys("{work 2}xy");
    bool seen_before = true, seen_after = false;
    EXPECT_TRUE(plat::run_cuttable([&] {
        plat::compute_tick();
        seen_before = plat::work_key_typed();
        for (int i = 0; i < 5; ++i) plat::compute_tick();
        seen_after = plat::work_key_typed();
    }));
    EXPECT_FALSE(seen_before);
    EXPECT_TRUE(seen_after);
    // x went to the work: the next read gets y.
    EXPECT_EQ(plat::headless::keys_left(), 1u);
    EXPECT_EQ(plat::read_key(), 'y');
}

TEST(WorkKeys, AKeyTheWorkDidNotReachIsTypedAsUsual) {
    // The work ends before its fifth poll; a read during the work gets it too.
    plat::headless::set_keys("{work 5}{esc}{work 9}z");
    EXPECT_TRUE(work_of(4));
    EXPECT_EQ(plat::read_key(), plat::kKeyEsc);
    int read = 0;
    EXPECT_TRUE(plat::run_cuttable([&] { read = plat::read_key(); }));
    EXPECT_EQ(read, 'z');
    // Polls outside cuttable work take nothing.
    plat::headless::set_keys("{work 1}{esc}");
    plat::compute_tick();
    EXPECT_EQ(plat::headless::keys_left(), 1u);
    plat::headless::set_keys("");
}

TEST(WorkKeys, EscAfterTheResultStandsCutsNothing) {
    plat::headless::set_keys("{work 2}{esc}");
    EXPECT_TRUE(plat::run_cuttable([] {
        plat::compute_tick();
        plat::work_committed();
        plat::compute_tick();
        plat::compute_tick();
    }));
    EXPECT_EQ(plat::headless::keys_left(), 0u);
}

TEST_F(LongWork, ACutWriterLeavesTheOldFileAndNoTemporary) {
    const uint8_t old_record[4] = {1, 2, 3, 4};
    {
        plat::RecordWriter w = plat::writer_begin("level", 4);
        plat::writer_put(w, old_record);
        plat::writer_commit(w);
    }
    plat::headless::set_keys("{work 1}{esc}");
    EXPECT_FALSE(plat::run_cuttable([] {
        plat::RecordWriter w = plat::writer_begin("level", 4);
        const uint8_t r[4] = {9, 9, 9, 9};
        for (int i = 0; i < 100000; ++i) plat::writer_put(w, r);
        plat::writer_commit(w);
    }));
    EXPECT_EQ(test::read_file("level"), std::vector<uint8_t>(old_record, old_record + 4));
    EXPECT_TRUE(temporaries().empty());
}

// Esc while a level is built, in every program: the level files keep the
// level before whole, nothing is left behind, and the program goes on as
// after the answer n (the end keys then close it).
TEST_F(LongWork, EscAbandonsEveryLevelConstruction) {
    struct Case {
        const char* what;
        const char* program;
        std::string before;  // up to the question (or key) that starts the level
        std::string cut;     // the start of the level and the Esc during it
        const char* end;     // what follows the answer n, to the program's end
        std::vector<const char*> files;
    };
    const std::string twelve(12, 'y');
    const std::vector<Case> cases = {
        {"quorin preimages, level 14", "quorin", " bc0{enter}0{enter}yp1{enter}y" + twelve, "y{work 3}{esc}",
         "nme ", {"oldjulia", "newjulia"}},
        {"quorin inverse iteration, level 1", "quorin", " bc0{enter}0{enter}yi2{enter}0.5{enter}2{enter}y",
         "y{work 100}{esc}", " nme ", {"screen0"}},
        {"tamblet carpet, level 1", "tamblet", " 6{enter}i2{enter} ", " {work 300}{esc}", "b0{enter}",
         {"screen0", "screen1"}},
        {"drovane blossom, level 1", "drovane", " s{enter}a1{enter}", " {work 300}{esc}", "me",
         {"screen0", "screen1"}},
        {"plinsk curve, level 8", "plinsk", " g{enter}{enter}nyyyyyy", "y{work 5}{esc}", "e",
         {"oldnodes", "newnodes", "oldsegs", "newsegs"}},
        {"plinsk Cantor set, level 12", "plinsk", " c{enter}{enter}{enter}{enter}{enter}y" + std::string(10, 'y'),
         "y{work 1}{esc}", "e", {"oldints", "newints"}},
        {"plinsk staircase lifting, level 1", "plinsk", " ss", " {work 2}{esc}", "e", {"oldints", "newints"}},
        {"plinsk staircase lifting, its first wait", "plinsk", " ss", "{esc}", "e", {"oldints", "newints"}},
        {"plinsk staircase approximation, level 13", "plinsk", " sp" + twelve, "y{work 1}{esc}", "e",
         {"oldints", "newints"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : c.files) std::filesystem::remove(f);
        ASSERT_EQ(test::run(c.program, c.before), 2);
        std::map<std::string, std::vector<uint8_t>> level;
        for (const char* f : c.files)
            if (test::exists(f)) level[f] = test::read_file(f);
        ASSERT_FALSE(level.empty());
        EXPECT_EQ(test::run(c.program, c.before + c.cut + c.end), 0);
        for (const char* f : c.files) {
            EXPECT_EQ(test::exists(f), level.count(f) == 1) << f;
            if (level.count(f)) {
                EXPECT_TRUE(test::read_file(f) == level[f]) << f;
            }
        }
        EXPECT_TRUE(temporaries().empty());
    }
}

// c = -4 and r = 3: level 1 of the annulus has 386 566 images off the screen,
// and the step holds for a key at each.
const std::string kOffScreen = " bc-4{enter}0{enter}yi3{enter}y";
const char* const kOffScreenWait = "; press any key (Esc: no more waits)";

TEST_F(LongWork, OffScreenWaitsSayWhatTheyWaitForAndEscGoesOnWithoutThem) {
    // The second wait: the prompt line still says "please wait", the note
    // line what the program waits for and how many images left so far.
    EXPECT_EQ(test::run("quorin", kOffScreen + "a"), 2);
    EXPECT_TRUE(test::shows_text("please wait", 1, 463, 7));
    EXPECT_TRUE(test::shows_text(std::string("images off the screen: 2") + kOffScreenWait, 1, 471, 7));
    // Esc at the first wait: the level runs to its end, the next key answers
    // "next level", and the option ends as usual.
    EXPECT_EQ(test::run("quorin", kOffScreen + "{esc}n nme "), 0);
    EXPECT_GT(test::read_file("screen0").size(), 0u);
    // Only that level: the next one holds at its first image off the screen again.
    EXPECT_EQ(test::run("quorin", kOffScreen + "{esc}y"), 2);
    EXPECT_TRUE(test::shows_text(std::string("images off the screen: 1") + kOffScreenWait, 1, 471, 7));
}

// Loads a shot's raw pixels into the screen model, to look at it there.
void load_shot_pixels(const std::string& name) {
    const std::vector<uint8_t> pix = test::read_file(name + ".pix");
    ASSERT_EQ(pix.size(), sizeof plat::screen().pixels);
    std::memcpy(plat::screen().pixels, pix.data(), pix.size());
}

const char* const kLiftNote = "one row a second: any key lifts the rest at once, Esc stops";

TEST_F(LongWork, TheStaircaseLiftSaysWhatItWaitsForAndAKeyFinishesItAtOnce) {
    // Level 1 first waits for a key, and says so.
    EXPECT_EQ(test::run("plinsk", " ss"), 2);
    EXPECT_TRUE(test::shows_text("press any key (Esc: stop)", 1, 471, 7));

    // The lift of level 1 at its pace: one row a second.
    EXPECT_EQ(test::run("plinsk", " ss "), 2);
    const uint64_t slow_ms = plat::headless::virtual_ms();
    const std::vector<uint8_t> slow(&plat::screen().pixels[0][0], &plat::screen().pixels[0][0] + 640 * 480);
    EXPECT_GT(slow_ms, 100000u);
    // A key during the lift finishes it at once: the same picture, and the
    // key does not answer "next level" (the run waits there).
    EXPECT_EQ(test::run("plinsk", " ss {work 2}y"), 2);
    EXPECT_EQ(plat::headless::virtual_ms(), 2000u);
    EXPECT_TRUE(std::equal(slow.begin(), slow.end(), &plat::screen().pixels[0][0]));
    EXPECT_TRUE(test::shows_text("next level (y/n) ?", 60, 463, 7));

    // Level 2 while it lifts: the note, and not the question of level 1.
    EXPECT_EQ(test::run("plinsk", " ss {work 1}xy{shot lift}{work 3}x"), 2);
    load_shot_pixels("lift");
    EXPECT_TRUE(test::shows_text(kLiftNote, 1, 471, 7));
    EXPECT_EQ(test::count_colour(0, 455, 639, 470, 0), 640 * 16);
}

// Keys typed while a level is built do not answer the question after it.
TEST_F(LongWork, KeysTypedDuringALevelDoNotAnswerTheQuestionAfterIt) {
    const std::string level12 = " bc0{enter}0{enter}yp1{enter}y" + std::string(11, 'y');
    EXPECT_EQ(test::run("quorin", level12 + "{work 1}y{work 1}y"), 2);
    EXPECT_EQ(test::read_file("oldjulia").size(), 12u << 13);
    EXPECT_TRUE(test::shows_text("next level (y/n) ?", 60, 463, 7));
}

// On a 1 MiB disk: a next preimage level is marked "(not advisable)" exactly
// when answering y ends the program with a full disk.
std::string marks_on_a_small_disk() {
    for (const char* f : {"apfeldat", "apfelpar"})
        std::filesystem::copy_file(std::string(SUITE_DATA_DIR) + "/" + f, f);
    std::string keys = " bc0{enter}0{enter}yp1{enter}y", out;
    int marked = 0;
    for (int level = 1; level <= 14; ++level, keys += "y") {
        if (test::run("quorin", keys) != 2) return out + "level " + std::to_string(level) + " not reached";
        const bool mark = test::shows_text("(not advisable)", 60, 455, 7);
        const bool full = test::run("quorin", keys + "y") == 1;
        if (mark != full) return out + "level " + std::to_string(level) + (mark ? " marked" : " not marked");
        marked += mark;
        if (full) break;
    }
    if (marked != 1) return "never marked";
    // The disc of the inverse iteration (c = 0, r0 = 0): level 0 of radius
    // 0.95 (about 50 000 pixels, 300 kB) fits, its next level does not; one
    // of radius 0.2 fits with its next level.
    std::filesystem::remove("oldjulia");
    std::filesystem::remove("newjulia");
    for (const char* r : {"0.2", "0.95"}) {
        const std::string annulus = " bc0{enter}0{enter}yi" + std::string(r) + "{enter}0{enter}2{enter}y";
        if (test::run("quorin", annulus) != 2) return std::string("annulus ") + r + " not reached";
        const bool mark = test::shows_text("(not advisable)", 40, 471, 7);
        const bool full = test::run("quorin", annulus + "y") == 1;
        if (mark != full || mark != (std::string(r) == "0.95")) return std::string("annulus ") + r + (mark ? " marked" : " not marked");
    }
    return "ok";
}

TEST_F(LongWork, ANextPreimageLevelThatWouldNotFitIsMarked) {
    const std::string r = test::in_child_with_small_disk(test::SmallDisk::tmpfs, marks_on_a_small_disk);
    if (r == "skip") GTEST_SKIP() << "no tmpfs mount here (needs root or a user namespace)";
    EXPECT_EQ(r, "ok");
    // On this disk the first levels are not marked.
    EXPECT_TRUE(quorin::preimage_level_fits(1));
    EXPECT_FALSE(quorin::preimage_level_fits(60));
}

}  // namespace
