// The stored-screen catalogue: the 301-byte records of "apar" and the picture
// files, storing, browsing with the red rectangle of the next entry, deleting
// with renumbering, and that no interrupted store or delete loses a picture.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/real48.h"
#include "platform/fault.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "selvar/selvar.h"
#include "tests/support.h"

namespace {

using kit::WorldWindow;

constexpr int kLine1 = 455, kLine2 = 463;
constexpr std::size_t kRecord = 301;

struct Rec {
    std::string name;
    char type;
    WorldWindow w;
    double r;
    int16_t numits;
};

// The record as the table of the format lays it out, built here independently.
std::vector<uint8_t> record_bytes(const Rec& r) {
    std::vector<uint8_t> b(kRecord, 0);
    b[0] = static_cast<uint8_t>(r.name.size());
    std::memcpy(&b[1], r.name.data(), r.name.size());
    b[256] = static_cast<uint8_t>(r.type);
    const double reals[5] = {r.w.x_min, r.w.x_max, r.w.y_min, r.w.y_max, r.r};
    for (int i = 0; i < 5; ++i) kit::real48_put(&b[static_cast<std::size_t>(257 + 6 * i)], reals[i]);
    b[287] = static_cast<uint8_t>(static_cast<uint16_t>(r.numits) & 0xFF);
    b[288] = static_cast<uint8_t>(static_cast<uint16_t>(r.numits) >> 8);
    return b;
}

void write_apar(const std::vector<Rec>& recs) {
    std::vector<uint8_t> data;
    for (const Rec& r : recs) {
        const std::vector<uint8_t> b = record_bytes(r);
        data.insert(data.end(), b.begin(), b.end());
    }
    test::write_file("apar", data);
}

struct Stored {
    std::string name;
    int16_t numits;
};

std::vector<Stored> read_apar() {
    const std::vector<uint8_t> data = test::read_file("apar");
    EXPECT_EQ(data.size() % kRecord, 0u);
    std::vector<Stored> out;
    for (std::size_t i = 0; i + kRecord <= data.size(); i += kRecord)
        out.push_back({std::string(reinterpret_cast<const char*>(&data[i + 1]), data[i]),
                       static_cast<int16_t>(data[i + 287] | (data[i + 288] << 8))});
    return out;
}

// A picture that tells its entry apart from every other one.
int colour(int x, int y, int id) { return (x / 8 + y / 8 * 3 + id * 5) % 16; }

std::vector<uint8_t> picture(int id) {
    std::vector<uint8_t> dat(614400, 0);
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 480; ++y) dat[static_cast<std::size_t>(2 * (x * 480 + y))] = static_cast<uint8_t>(colour(x, y, id));
    return dat;
}

const WorldWindow kSame{-1.5, 2.5, -1.5, 1.5};

// n entries "apf<i>" whose escape time bound is 100 + i, so that an entry can
// be recognised wherever it moves; all windows equal unless given.
void make_catalogue(int n, const std::vector<WorldWindow>& windows = {}) {
    std::vector<Rec> recs;
    for (int i = 0; i < n; ++i) {
        const WorldWindow w = i < static_cast<int>(windows.size()) ? windows[static_cast<std::size_t>(i)] : kSame;
        recs.push_back({"apf" + std::to_string(i), i % 2 ? 'f' : 'e', w, 2, static_cast<int16_t>(100 + i)});
        test::write_file("apf" + std::to_string(i) + "dat", picture(i));
    }
    write_apar(recs);
}

int px(int x, int y) { return plat::screen().pixels[y][x]; }

int screen_differs_from(int id, int last_row = 479) {
    int wrong = 0;
    for (int y = 0; y <= last_row; ++y)
        for (int x = 0; x < 640; ++x) wrong += px(x, y) != colour(x, y, id);
    return wrong;
}

bool text_at(const std::string& text, int cell, int y, int colour) { return test::shows_text(text, cell, y, colour); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct StoreTest : testing::Test {
    test::ScratchDir dir;
    selvar::State s;
    const WorldWindow w{0.55, 0.95, -0.05, 0.25};
    void SetUp() override {
        plat::headless::set_keys("");
        kit::open_graphics(s.d.kit);
        kit::enter_graphics(s.d.kit, 1);
        make_catalogue(7);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(colour(x, y, 9));
    }
    void store(const std::string& keys) {
        plat::headless::set_keys(keys);
        selvar::store_screen(s, w, 2, 250, true);
        EXPECT_EQ(plat::headless::keys_left(), 0u);
    }
    // The stored picture is the screen as it is now: the picture with the
    // status line in colour 7 on it.
    // Above the status line it is the picture as it was before the prompts:
    // the echo of a typed entry number left no trace on it.
    void expect_picture_of_screen(const std::string& file) {
        const std::vector<uint8_t> dat = test::read_file(file);
        ASSERT_EQ(dat.size(), 614400u);
        int wrong = 0;
        for (int x = 0; x < 640; ++x)
            for (int y = 0; y < 480; ++y)
                wrong += dat[static_cast<std::size_t>(2 * (x * 480 + y))] != px(x, y) ||
                         dat[static_cast<std::size_t>(2 * (x * 480 + y) + 1)] != 0;
        EXPECT_EQ(wrong, 0);
        int changed = 0;
        for (int y = 0; y < kLine1; ++y)
            for (int x = 0; x < 640; ++x) changed += px(x, y) != colour(x, y, 9);
        EXPECT_EQ(changed, 0);
        EXPECT_TRUE(text_at("press any key", 65, kLine2, 7));
    }
};

TEST_F(StoreTest, YesAppendsTheNextNumber) {
    const std::vector<uint8_t> before = test::read_file("apar");
    plat::set_colour(7);
    try {
        store("");
    } catch (const plat::ProgramEnd& e) {
        EXPECT_TRUE(e.keys_ran_out);
    }
    EXPECT_TRUE(text_at("store in file 7 (y/n)?", 1, kLine2, 7));

    store("y");
    const std::vector<uint8_t> after = test::read_file("apar");
    ASSERT_EQ(after.size(), 8 * kRecord);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // Name apf7 with zero filler, f for the colour chart, the reserved point 0.
    const std::vector<uint8_t> want = record_bytes({"apf7", 'f', w, 2, 250});
    EXPECT_TRUE(std::equal(want.begin(), want.end(), after.begin() + 7 * kRecord));
    expect_picture_of_screen("apf7dat");
    EXPECT_FALSE(test::exists("apf7newdat"));
}

TEST_F(StoreTest, NoAndANumberOverwritesThatEntry) {
    const std::vector<uint8_t> before = test::read_file("apar");
    // 8 is past the end (0..7 are offered) and asked again; the first 3 is
    // refused at its ok question; the second is a reply longer than the echo.
    store("n8{enter}3{enter}n0000000000000003{enter}y");
    const std::vector<uint8_t> after = test::read_file("apar");
    ASSERT_EQ(after.size(), 7 * kRecord);
    const std::vector<uint8_t> want = record_bytes({"apf3", 'f', w, 2, 250});
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool in3 = i >= 3 * kRecord && i < 4 * kRecord;
        ASSERT_EQ(after[i], in3 ? want[i - 3 * kRecord] : before[i]) << "byte " << i;
    }
    expect_picture_of_screen("apf3dat");
    for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(test::read_file("apf" + std::to_string(i) + "dat"), picture(i));
}

TEST(Catalogue, ConsolePagesAndEntryNumber) {
    test::ScratchDir dir;
    make_catalogue(5, {{-1.3, 2.7, -1.5, 1.5}});
    EXPECT_EQ(test::run("selvar", " r "), 2);
    EXPECT_EQ(test::console_line(2), " The file 'apar' (data of stored screens) contains 5 entries");
    EXPECT_EQ(test::console_line(3), " numbered from 0 to 4).");
    EXPECT_EQ(test::console_line(5), " Screen nr. 0:");
    EXPECT_EQ(test::console_line(7), " file apf0dat");
    EXPECT_EQ(test::console_line(8), " colour type = monochrome");
    EXPECT_EQ(test::console_line(9), " left  = -1.3000000");
    EXPECT_EQ(test::console_line(10), " right =  2.7000000");
    EXPECT_EQ(test::console_line(13), " escape radius = 2.00");
    EXPECT_EQ(test::console_line(14), " escape time bound = 100");
    EXPECT_EQ(test::console_line(21), " delete screen ............. d");

    // n asks for the number on the page until it names an entry; p on 0 stays.
    EXPECT_EQ(test::run("selvar", " r n5{enter}3{enter}"), 2);
    EXPECT_EQ(test::console_line(5), " Enter entry number: n =  3");
    EXPECT_EQ(test::console_line(6), " Screen nr. 3:");
    EXPECT_EQ(test::console_line(9), " colour type = escape colour chart");
    EXPECT_EQ(test::run("selvar", " r pffff"), 2);
    EXPECT_EQ(test::console_line(5), " Screen nr. 4:");
}

TEST(Catalogue, FollowingOnTheLastEntryShowsItAgain) {
    test::ScratchDir dir;
    make_catalogue(3);
    EXPECT_EQ(test::run("selvar", " r ffs f"), 2);
    EXPECT_TRUE(text_at("screen number 2", 1, kLine1, 1));
    // Written over the option line, as it stands.
    const std::vector<uint8_t> shown(&plat::screen().pixels[kLine2][0], &plat::screen().pixels[kLine2 + 8][0]);
    kit::Kit k{selvar::kStyle.kit};
    kit::clear_box(k, 0, kLine2, 639, kLine2 + 7);
    kit::draw_text_label(k, "following:f, previous:p, new screen:n, detail:d, Julia set:j, menu:m", 32, kLine2, 1);
    kit::draw_text_label(k, " there is no screen with number 3; press any key", 160, kLine2, 1);
    EXPECT_EQ(shown, std::vector<uint8_t>(&plat::screen().pixels[kLine2][0], &plat::screen().pixels[kLine2 + 8][0]));
    // The same window: no rectangle and no wait, the picture comes again.
    EXPECT_EQ(test::run("selvar", " r ffs f "), 2);
    EXPECT_EQ(screen_differs_from(2), 0);
    EXPECT_EQ(plat::screen().background, 15);  // entry 2 is monochrome
}

TEST(Catalogue, RectangleOfTheNextEntry) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    make_catalogue(4, {{0, 1, 0, 0.75}, {0.25, 0.5, 0.25, 0.4375}, {1, 2, -1, -0.25}, {1, 2, -1, -0.25}});
    auto red_frame = [](int left, int top, int right, int bottom) {
        return test::count_colour(left, top, right, top, 4) == right - left + 1 &&
               test::count_colour(left, bottom, right, bottom, 4) == right - left + 1 &&
               test::count_colour(left, top, left, bottom, 4) == bottom - top + 1 &&
               test::count_colour(right, top, right, bottom, 4) == bottom - top + 1;
    };
    // Inside: on the current picture, in its window.
    EXPECT_EQ(test::run("selvar", " r s f"), 2);
    EXPECT_TRUE(red_frame(160, 200, 320, 319));
    EXPECT_EQ(px(240, 260), colour(240, 260, 0));
    EXPECT_TRUE(text_at("red rectangle indicates screen nr. 1", 1, kLine2, 4));

    // Not inside: on the overview, in the overview's window, on white.
    EXPECT_EQ(test::run("selvar", " r s f  f"), 2);
    EXPECT_TRUE(red_frame(399, 279, 559, 399));
    const std::vector<uint8_t> apfel = test::read_file("apfeldat");
    EXPECT_EQ(px(100, 100), apfel[2 * (100 * 480 + 100)]);
    EXPECT_EQ(plat::screen().background, 15);

    // Equal: neither rectangle nor wait; the next picture follows at once.
    EXPECT_EQ(test::run("selvar", " r s f  f  f"), 2);
    EXPECT_EQ(screen_differs_from(3), 0);
}

TEST(Catalogue, EmptyOrMissingCatalogue) {
    test::ScratchDir dir;
    test::write_file("apar", {});
    EXPECT_EQ(test::run("selvar", " r "), 2);
    EXPECT_TRUE(has(test::console_text(), " there is no stored screen to show."));
    EXPECT_EQ(test::run("selvar", " r  "), 2);  // back at the menu
    EXPECT_TRUE(has(test::console_text(), " Recall a stored screen ............ r"));

    std::remove("apar");
    EXPECT_EQ(test::run("selvar", " r "), 1);
    EXPECT_TRUE(has(test::console_text(), "apar"));
}

TEST(Catalogue, DeletingEntryTwoOfFiveRenumbersTheRest) {
    test::ScratchDir dir;
    make_catalogue(5);
    EXPECT_EQ(test::run("selvar", " r ffd "), 2);
    EXPECT_TRUE(text_at("delete (y/n) ?", 60, kLine2, 1));
    EXPECT_EQ(test::run("selvar", " r ffd y"), 2);
    const std::string text = test::console_text();
    EXPECT_TRUE(has(text, " The file 'apar' contains 5 entries (numbered from 0 to 4)."));
    EXPECT_TRUE(has(text, " Delete screen entry number: n = 2"));
    EXPECT_TRUE(has(text, " The file apf2dat will now be deleted .... ok (y/n) ?"));

    EXPECT_EQ(test::run("selvar", " r ffd yy"), 2);
    EXPECT_EQ(test::console_line(2), " The file 'apar' (data of stored screens) contains 4 entries");
    const std::vector<Stored> recs = read_apar();
    ASSERT_EQ(recs.size(), 4u);
    const int ids[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(recs[static_cast<std::size_t>(i)].name, "apf" + std::to_string(i));
        EXPECT_EQ(recs[static_cast<std::size_t>(i)].numits, 100 + ids[i]);
        EXPECT_EQ(test::read_file("apf" + std::to_string(i) + "dat"), picture(ids[i])) << i;
    }
    EXPECT_FALSE(test::exists("apf4dat"));
    EXPECT_EQ(test::read_file("newpar").size(), 4 * kRecord);
}

// --- Interruptions -------------------------------------------------------------

void delete_entry_two() {
    selvar::State s;
    kit::open_graphics(s.d.kit);
    selvar::delete_screen_entry(s, 2);
}

void overwrite_entry_three() {
    selvar::State s;
    kit::open_graphics(s.d.kit);
    kit::enter_graphics(s.d.kit, 1);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(colour(x, y, 9));
    selvar::store_screen(s, kSame, 2, 999, false);
}

// Runs the change in the program with the file layer's fault seam stopping it
// at file operation n: killed in a child process, or failing with EIO in this
// one. False when the change had fewer than n operations and ran to its end.
bool interrupted_at(int n, bool kill, void (*body)(), const std::string& keys) {
    plat::fault_set(kill ? plat::FaultAction::kill : plat::FaultAction::fail, static_cast<uint64_t>(n), EIO);
    plat::headless::set_keys(keys);
    int status = 0;
    if (kill) {
        const pid_t pid = fork();
        if (pid == 0) _exit(plat::run_program("selvar", body));
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        status = WIFSIGNALED(wstatus) ? -WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
        EXPECT_TRUE(status == -SIGKILL || status == 0) << "status " << status;
    } else {
        testing::internal::CaptureStderr();
        status = plat::run_program("selvar", body);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(status == 1 || status == 0) << "status " << status;
        // One line naming the file and the injected error.
        if (status == 1) {
            EXPECT_TRUE(err.find(": Input/output error\n") != std::string::npos &&
                        std::count(err.begin(), err.end(), '\n') == 1)
                << err;
        }
    }
    plat::fault_clear();
    return status != 0;
}

// The changes a full run of body makes to files, in order: each "create"
// starts a new version of a file (the commit's "rename" puts it in place),
// "rename" and "remove" act on a picture, "open" of a file written in place.
struct FullRun {
    uint64_t operations = 0;
    std::vector<std::string> changes;
};

FullRun full_run(void (*body)(), const std::string& keys) {
    FullRun run;
    plat::fault_clear();
    plat::fault_trace(true);
    plat::headless::set_keys(keys);
    EXPECT_EQ(plat::run_program("selvar", body), 0);
    run.operations = plat::fault_operations();
    for (const std::string& op : plat::fault_traced())
        for (const char* kind : {"create ", "rename ", "remove ", "open newpar"})
            if (op.rfind(kind, 0) == 0) run.changes.push_back(op);
    plat::fault_trace(false);
    plat::fault_clear();
    return run;
}

// Opens the catalogue (which repairs it) and shows every entry in turn; each
// must be there under its own number with its own picture.
void expect_entries_reachable(const std::vector<int>& ids) {
    std::string keys = " r s";
    for (std::size_t i = 0; i < ids.size(); ++i) keys += "{shot e" + std::to_string(i) + "} f";
    EXPECT_EQ(test::run("selvar", keys), 2);
    const std::vector<Stored> recs = read_apar();
    ASSERT_EQ(recs.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recs[i].name, "apf" + std::to_string(i));
        std::string shot = "e";
        shot += std::to_string(i);
        shot += ".pix";
        const std::vector<uint8_t> shown = test::read_file(shot);
        ASSERT_EQ(shown.size(), 640u * 480u);
        int wrong = 0;
        for (int y = 0; y < 455; ++y)
            for (int x = 0; x < 640; ++x)
                wrong += shown[static_cast<std::size_t>(y * 640 + x)] != colour(x, y, ids[i]);
        EXPECT_EQ(wrong, 0);
    }
}

// Each way of interrupting stopped at every file operation of a full run in
// turn (the last try ran to the end), and the full run made these changes.
void expect_every_operation_tried(void (*body)(), const std::string& keys, const int tried[2],
                                  const std::vector<std::string>& changes) {
    test::ScratchDir dir;
    make_catalogue(5);
    const FullRun full = full_run(body, keys);
    EXPECT_EQ(static_cast<uint64_t>(tried[0]), full.operations + 1) << "failed";
    EXPECT_EQ(static_cast<uint64_t>(tried[1]), full.operations + 1) << "killed";
    EXPECT_EQ(full.changes, changes);
}

TEST(CatalogueInterrupted, DeletionLosesNothingButTheDeletedEntry) {
    int tried[2] = {0, 0};
    for (const bool kill : {true, false}) {
        int n = 1;
        for (; n < 200; ++n) {
            SCOPED_TRACE(testing::Message() << (kill ? "killed" : "failed") << " at step " << n);
            test::ScratchDir dir;
            make_catalogue(5);
            const bool stopped = interrupted_at(n, kill, delete_entry_two, "y");
            const std::vector<Stored> recs = read_apar();
            std::vector<int> ids;
            for (const Stored& r : recs) ids.push_back(r.numits - 100);
            // Before the new catalogue is committed nothing has changed;
            // afterwards entry 2 is gone and every other one is kept in order.
            const std::vector<int> all{0, 1, 2, 3, 4}, rest{0, 1, 3, 4};
            EXPECT_TRUE(ids == all || ids == rest);
            expect_entries_reachable(ids);
            if (!stopped) break;
        }
        tried[kill] = n;
    }
    // The scratch copy, the commit, the erase, and a rename and a commit for
    // each of the two later entries.
    expect_every_operation_tried(delete_entry_two, "y", tried,
                                 {"open newpar", "create apar", "rename apar", "remove apf2dat", "rename apf3dat",
                                  "create apar", "rename apar", "rename apf4dat", "create apar", "rename apar"});
}

TEST(CatalogueInterrupted, OverwritingStoreKeepsTheOldOrTheNewEntry) {
    int tried[2] = {0, 0};
    for (const bool kill : {true, false}) {
        int n = 1;
        for (; n < 200; ++n) {
            SCOPED_TRACE(testing::Message() << (kill ? "killed" : "failed") << " at step " << n);
            test::ScratchDir dir;
            make_catalogue(5);
            const bool stopped = interrupted_at(n, kill, overwrite_entry_three, "n3{enter}y");
            const std::vector<Stored> recs = read_apar();
            ASSERT_EQ(recs.size(), 5u);
            // Entry 3 is the old one with its picture, or the new one with its.
            const bool replaced = recs[3].numits == 999;
            expect_entries_reachable({0, 1, 2, replaced ? 9 : 3, 4});
            if (!stopped) {
                EXPECT_TRUE(replaced);
                break;
            }
        }
        tried[kill] = n;
    }
    // The picture, the commit, its rename and the commit after it.
    expect_every_operation_tried(overwrite_entry_three, "n3{enter}y", tried,
                                 {"create apf3newdat", "rename apf3newdat", "create apar", "rename apar",
                                  "rename apf3newdat", "create apar", "rename apar"});
}

// The replay tool's --fault option, as shell tests and other programs' tests use it.
struct ToolRun {
    int wstatus;
    std::string output;  // standard error and output
};

ToolRun replay_tool(const std::string& args) {
    ToolRun run{0, ""};
    std::FILE* p = popen((std::string(REPLAY_BIN) + " selvar " + args + " 2>&1").c_str(), "r");
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.output.append(buf, n);
    run.wstatus = pclose(p);
    return run;
}

TEST(CatalogueInterrupted, ReplayToolCountsFailsAndKills) {
    test::ScratchDir dir;
    make_catalogue(5);
    const ToolRun counted = replay_tool("' r ffd yy' --fault count");
    unsigned long operations = 0;
    ASSERT_EQ(std::sscanf(counted.output.c_str(), "replay: %lu file operations", &operations), 1) << counted.output;
    EXPECT_GT(operations, 20u);
    EXPECT_EQ(read_apar().size(), 4u);

    make_catalogue(5);
    const ToolRun failed = replay_tool("' r ffd yy' --fault fail:" + std::to_string(operations - 3) + ":ENOSPC");
    EXPECT_TRUE(WIFEXITED(failed.wstatus) && WEXITSTATUS(failed.wstatus) == 1);
    EXPECT_TRUE(failed.output.rfind("selvar: ", 0) == 0 && has(failed.output, ": No space left on device\n") &&
                std::count(failed.output.begin(), failed.output.end(), '\n') == 1)
        << failed.output;

    make_catalogue(5);
    const ToolRun killed = replay_tool("' r ffd yy' --fault kill:" + std::to_string(operations / 2));
    EXPECT_TRUE(WIFSIGNALED(killed.wstatus) || (WIFEXITED(killed.wstatus) && WEXITSTATUS(killed.wstatus) == 137));
    std::vector<int> ids;
    for (const Stored& r : read_apar()) ids.push_back(r.numits - 100);
    expect_entries_reachable(ids);
    EXPECT_NE(replay_tool("x --fault fail:0").wstatus, 0);
}

}  // namespace
