// Waits inside and around level work that must tell the truth: Esc where a
// level waits for a key stops that level, a blinking mark that waits for y or
// n says so in the title, a refused run of levels leaves the picture as it
// was, and a cut never leaves the two files of a pair at different levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/level_files.h"
#include "platform/record_stream.h"
#include "platform/title.h"
#include "platform/work.h"
#include "tests/support.h"

namespace {

struct LevelWorkWaits : testing::Test {
    test::ScratchDir dir;
    void SetUp() override { test::copy_shipped_data(); }
};

// The marked point of a curve holds level 9 at its segment with "press any
// key" while the note line says Esc stops the level: Esc there does.
TEST_F(LevelWorkWaits, EscAtTheMarkedSegmentStopsTheLevel) {
    const std::string to_level8 = " g{enter}{enter}y0.5{enter}  y y y y y y y ";
    ASSERT_EQ(test::run("plinsk", to_level8), 2);
    const std::vector<uint8_t> level8 = test::read_file("oldnodes");
    ASSERT_EQ(level8.size(), 12u << 16);
    // The program goes on as after n: the menu's e ends it.
    EXPECT_EQ(test::run("plinsk", to_level8 + "y{esc}e"), 0);
    EXPECT_TRUE(test::read_file("oldnodes") == level8);
    EXPECT_TRUE(test::read_file("newnodes") == level8);
    // Any other key there still only goes on drawing the level.
    EXPECT_EQ(test::run("plinsk", to_level8 + "y "), 2);
    EXPECT_TRUE(test::shows_text("next level (y/n) ?", 60, 463, 7));
    EXPECT_EQ(test::read_file("oldnodes").size(), 4 * level8.size());
}

// The whole time the chosen c blinks, "ok (y/n) ?" stands and the title says so.
TEST_F(LevelWorkWaits, TheTitleSaysYOrNWhileTheMarkBlinks) {
    EXPECT_EQ(test::run("quorin", " bc0{enter}0{enter}"), 2);  // the keys run out during the blinking
    EXPECT_EQ(plat::title_text(plat::headless::virtual_ms()), "quorin - choice of c - y or n");
    // The answer clears it.
    EXPECT_EQ(test::run("quorin", " bc0{enter}0{enter}y"), 2);
    EXPECT_EQ(plat::title_text(plat::headless::virtual_ms()).find("y or n"), std::string::npos);
}

// With the preimage files held by another run, option p says so on one line
// and then the picture and its option line are as before the option.
TEST_F(LevelWorkWaits, RefusedPreimagesLeaveTheScreenAsItWas) {
    const std::string before = " bc0{enter}0{enter}y";
    ASSERT_EQ(test::run("quorin", before), 2);
    const std::vector<uint8_t> shown = test::screen_pixels();
    const plat::FileLock other = plat::file_lock("oldjulia", 0);
    ASSERT_FALSE(other.busy);
    EXPECT_EQ(test::run("quorin", before + "p"), 2);
    EXPECT_TRUE(test::shows_text(std::string(plat::level_files_busy_text()) + "; press any key", 1, 463, 7));
    EXPECT_EQ(test::run("quorin", before + "p "), 2);
    EXPECT_TRUE(test::screen_pixels() == shown);
}

std::vector<std::string> temporaries() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

void doubling_step(void*, const void* record, plat::RecordWriter& out) {
    plat::writer_put(out, record);
    plat::writer_put(out, record);
}

// Without hard links the new level is copied back record by record after it
// is committed; Esc at any poll of the level, that copy included, leaves both
// files at one level: the one before when the level was cut, else the new one.
TEST(LevelPairWithoutHardLinks, EscAtEveryPollLeavesOneLevelInBoth) {
    test::ScratchDir dir;
    std::vector<uint8_t> level(20000 * 12);
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = static_cast<uint8_t>(i * 31 + 5);
    plat::LevelFiles f;
    ASSERT_TRUE(plat::level_files_take(f, "old", "new", 12));
    test::write_file("old", level);
    plat::fault_trace(true);
    plat::level_files_step(f, doubling_step, nullptr);
    const std::vector<std::string> trace = plat::fault_traced();
    plat::fault_trace(false);
    const auto link = std::find(trace.begin(), trace.end(), "link old");
    ASSERT_NE(link, trace.end());
    const uint64_t link_at = static_cast<uint64_t>(link - trace.begin()) + 1;

    int cut = 0, whole = 0;
    for (int n = 1; n <= 60; ++n) {
        SCOPED_TRACE(n);
        std::filesystem::remove("new");
        test::write_file("old", level);
        plat::fault_set(plat::FaultAction::fail, link_at, EPERM);
        plat::headless::set_keys("{work " + std::to_string(n) + "}{esc}");
        const bool ran = plat::run_cuttable([&] { plat::level_files_step(f, doubling_step, nullptr); });
        plat::fault_clear();
        plat::headless::set_keys("");
        (ran ? whole : cut) += 1;
        const std::vector<uint8_t> old_now = test::read_file("old");
        EXPECT_EQ(old_now.size(), ran ? 2 * level.size() : level.size());
        if (test::exists("new")) {
            EXPECT_TRUE(test::read_file("new") == old_now);
        } else {
            EXPECT_FALSE(ran);
        }
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
    // The sweep reaches past the level's end.
    EXPECT_GT(cut, 0);
    EXPECT_GT(whole, 0);
}

}  // namespace
