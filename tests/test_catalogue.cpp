// The stored-screen catalogue: the 301-byte records of "apar" and the picture
// files, storing, browsing with the red rectangle of the next entry, deleting
// with renumbering, and that no interrupted store or delete loses a picture.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dynamics/exact_window.h"
#include "kit/real48.h"
#include "platform/fault.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/picture_info.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "selvar/catalogue_store.h"
#include "selvar/selvar.h"
#include "tests/support.h"

namespace {

using kit::WorldWindow;

constexpr int kLine1 = 455, kLine2 = 463;
// Brown: readable on the white of monochrome pictures and the black of the colour chart.
constexpr int kPrompt = 6;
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


int screen_differs_from(int id, int last_row = 479) {
    int wrong = 0;
    for (int y = 0; y <= last_row; ++y)
        for (int x = 0; x < 640; ++x) wrong += test::pixel(x, y) != colour(x, y, id);
    return wrong;
}

bool text_at(const std::string& text, int cell, int y, int colour) { return test::shows_text(text, cell, y, colour); }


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
    static int file_differs_from_screen(const std::string& file) {
        const std::vector<uint8_t> dat = test::read_file(file);
        if (dat.size() != 614400u) return 640 * 480;
        int wrong = 0;
        for (int x = 0; x < 640; ++x)
            for (int y = 0; y < 480; ++y)
                wrong += dat[static_cast<std::size_t>(2 * (x * 480 + y))] != test::pixel(x, y) ||
                         dat[static_cast<std::size_t>(2 * (x * 480 + y) + 1)] != 0;
        return wrong;
    }
    void expect_picture_of_screen(const std::string& file) {
        EXPECT_EQ(file_differs_from_screen(file), 0);
        int changed = 0;
        for (int y = 0; y < kLine1; ++y)
            for (int x = 0; x < 640; ++x) changed += test::pixel(x, y) != colour(x, y, 9);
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
    EXPECT_TRUE(text_at("screen number 2", 1, kLine1, kPrompt));
    // On a cleared line: nothing of the option line stays around it.
    const std::vector<uint8_t> shown(&plat::screen().pixels[kLine2][0], &plat::screen().pixels[kLine2 + 8][0]);
    kit::Kit k{selvar::kStyle.kit};
    kit::clear_box(k, 0, kLine2, 639, kLine2 + 7);
    kit::draw_text_label(k, " there is no screen with number 3; press any key", 160, kLine2, kPrompt);
    EXPECT_EQ(shown, std::vector<uint8_t>(&plat::screen().pixels[kLine2][0], &plat::screen().pixels[kLine2 + 8][0]));
    // The same window: no rectangle and no wait, the picture comes again.
    EXPECT_EQ(test::run("selvar", " r ffs f "), 2);
    EXPECT_EQ(screen_differs_from(2), 0);
    EXPECT_EQ(plat::screen().background, 15);  // entry 2 is monochrome
}

TEST(Catalogue, PromptsAreReadableOnTheColourChart) {
    test::ScratchDir dir;
    make_catalogue(3);  // entry 1 is a colour chart: black background
    EXPECT_EQ(test::run("selvar", " r fs "), 2);
    EXPECT_EQ(plat::screen().background, 0);
    EXPECT_TRUE(text_at("screen number 1", 1, kLine1, kPrompt));
    EXPECT_TRUE(text_at("following:f, previous:p, new screen:n, detail:d, Julia set:j, menu:m", 4, kLine2, kPrompt));
    EXPECT_EQ(test::run("selvar", " r fs n"), 2);
    EXPECT_TRUE(text_at("screen number n = ", 3, kLine2, kPrompt));
    EXPECT_EQ(test::run("selvar", " r fd "), 2);
    EXPECT_TRUE(text_at("delete (y/n) ?", 60, kLine2, kPrompt));
    EXPECT_EQ(test::run("selvar", " r s p"), 2);
    EXPECT_TRUE(text_at(" there is no screen with number -1; press any key", 20, kLine2, kPrompt));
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
    EXPECT_EQ(test::pixel(240, 260), colour(240, 260, 0));
    EXPECT_TRUE(text_at("red rectangle indicates screen nr. 1", 1, kLine2, 4));

    // Not inside: on the overview, in the overview's window, on white.
    EXPECT_EQ(test::run("selvar", " r s f  f"), 2);
    EXPECT_TRUE(red_frame(399, 279, 559, 399));
    const std::vector<uint8_t> apfel = test::read_file("apfeldat");
    EXPECT_EQ(test::pixel(100, 100), apfel[2 * (100 * 480 + 100)]);
    EXPECT_EQ(plat::screen().background, 15);

    // Equal: neither rectangle nor wait; the next picture follows at once.
    EXPECT_EQ(test::run("selvar", " r s f  f  f"), 2);
    EXPECT_EQ(screen_differs_from(3), 0);
}

TEST(Catalogue, EmptyOrMissingCatalogue) {
    test::ScratchDir dir;
    test::write_file("apar", {});
    EXPECT_EQ(test::run("selvar", " r "), 2);
    EXPECT_TRUE(test::has(test::console_text(), " there is no stored screen to show."));
    EXPECT_EQ(test::run("selvar", " r  "), 2);  // back at the menu
    EXPECT_TRUE(test::has(test::console_text(), " Recall a stored screen ............ r"));

    std::remove("apar");
    EXPECT_EQ(test::run("selvar", " r "), 1);
    EXPECT_TRUE(test::has(test::console_text(), "apar"));
}

TEST(Catalogue, DeletingEntryTwoOfFiveRenumbersTheRest) {
    test::ScratchDir dir;
    make_catalogue(5);
    EXPECT_EQ(test::run("selvar", " r ffd "), 2);
    EXPECT_TRUE(text_at("delete (y/n) ?", 60, kLine2, kPrompt));
    EXPECT_EQ(test::run("selvar", " r ffd y"), 2);
    const std::string text = test::console_text();
    EXPECT_TRUE(test::has(text, " The file 'apar' contains 5 entries (numbered from 0 to 4)."));
    EXPECT_TRUE(test::has(text, " Delete screen entry number: n = 2"));
    EXPECT_TRUE(test::has(text, " The file apf2dat will now be deleted .... ok (y/n) ?"));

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

void delete_entry_two_of_two() {
    selvar::State s;
    kit::open_graphics(s.d.kit);
    selvar::delete_screen_entry(s, 1);
}

void append_entry() {
    selvar::State s;
    kit::open_graphics(s.d.kit);
    kit::enter_graphics(s.d.kit, 1);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(colour(x, y, 8));
    selvar::store_screen(s, kSame, 2, 108, false);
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
    plat::headless::set_keys(keys);
    const test::Interrupted r = test::interrupted_at(static_cast<uint64_t>(n), kill, EIO,
                                                     [body] { return plat::run_program("selvar", body); });
    if (kill) {
        EXPECT_TRUE(r.status == -SIGKILL || r.status == 0) << "status " << r.status;
    } else {
        EXPECT_TRUE(r.status == 1 || r.status == 0) << "status " << r.status;
        // One line naming the file and the injected error.
        if (r.status == 1) {
            EXPECT_TRUE(r.err.find(": Input/output error\n") != std::string::npos &&
                        std::count(r.err.begin(), r.err.end(), '\n') == 1)
                << r.err;
        }
    }
    return r.status != 0;
}

// The changes a full run of body makes to files, in order: each "create"
// starts a new version of a file (the commit's "rename" puts it in place),
// "rename" and "remove" act on a picture.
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
        for (const char* kind : {"create ", "rename ", "remove "})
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

// Runs body on a catalogue (setup's: five entries unless given) interrupted at each of its file
// operations in turn, killed and failed; after each, check sees the catalogue
// (which the next opening repairs) with stopped false for the run that ended
// by itself. Then every operation was tried once, and a full run made these
// changes.
void make_five() { make_catalogue(5); }

void interrupt_at_every_operation(void (*body)(), const std::string& keys, void (*check)(bool stopped),
                                  const std::vector<std::string>& changes, void (*setup)() = make_five) {
    int tried[2] = {0, 0};
    for (const bool kill : {true, false}) {
        int n = 1;
        for (; n < 200; ++n) {
            SCOPED_TRACE(testing::Message() << (kill ? "killed" : "failed") << " at step " << n);
            test::ScratchDir dir;
            setup();
            const bool stopped = interrupted_at(n, kill, body, keys);
            check(stopped);
            if (!stopped) break;
        }
        tried[kill] = n;
    }
    test::ScratchDir dir;
    setup();
    const FullRun full = full_run(body, keys);
    std::printf("%llu file operations, each failed with EIO and killed in turn\n",
                static_cast<unsigned long long>(full.operations));
    EXPECT_EQ(static_cast<uint64_t>(tried[0]), full.operations + 1) << "failed";
    EXPECT_EQ(static_cast<uint64_t>(tried[1]), full.operations + 1) << "killed";
    EXPECT_EQ(full.changes, changes);
}

std::vector<int> ids_in_catalogue() {
    std::vector<int> ids;
    for (const Stored& r : read_apar()) ids.push_back(r.numits - 100);
    return ids;
}

// --- Sidecars of deep pictures -------------------------------------------------------

// The sidecar of picture id as the format lays it out, built here
// independently: its window rounds to kSame's 6-byte reals, the digits past
// them tell the entries apart.
std::string sidecar_of(int id) {
    return "selvar catalogue exact window 1\n"
           "x_min -1.50000000000000000000000000" + std::to_string(id) + "\n"
           "x_max 2.5\ny_min -1.5\ny_max 1.5\n"
           "numits " + std::to_string(id == 9 ? 999 : 100 + id) + "\n";
}

selvar::ExactView exact_of(int id) {
    return {{"-1.50000000000000000000000000" + std::to_string(id), "2.5", "-1.5", "1.5"}, id == 9 ? 999 : 100 + id};
}

void write_text(const std::string& name, const std::string& text) {
    test::write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Five entries, of which 1, 2 and 3 are deep.
void make_deep_five() {
    make_catalogue(5);
    for (int id : {1, 2, 3}) write_text("apf" + std::to_string(id) + "deep", sidecar_of(id));
}

// After the repair, entry i has the sidecar of the picture it shows when that
// picture is one of deep_ids, else none; and no other sidecar is left.
void expect_sidecars(const std::vector<int>& ids, const std::vector<int>& deep_ids) {
    std::vector<std::string> want, found;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string name = "apf" + std::to_string(i) + "deep";
        if (std::find(deep_ids.begin(), deep_ids.end(), ids[i]) == deep_ids.end()) continue;
        want.push_back(name);
        const std::vector<uint8_t> got = test::read_file(name);
        EXPECT_EQ(std::string(got.begin(), got.end()), sidecar_of(ids[i])) << name;
    }
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "deep") == 0) found.push_back(name);
    }
    std::sort(want.begin(), want.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, want);
}

// Before the new catalogue is committed nothing has changed; afterwards
// entry 2 is gone and every other one is kept in order, with its sidecar.
void expect_two_deleted_or_not(const std::vector<int>& deep_ids) {
    const std::vector<int> ids = ids_in_catalogue(), all{0, 1, 2, 3, 4}, rest{0, 1, 3, 4};
    EXPECT_TRUE(ids == all || ids == rest);
    expect_entries_reachable(ids);
    expect_sidecars(ids, deep_ids);
}

TEST(CatalogueInterrupted, DeletionLosesNothingButTheDeletedEntry) {
    // The scratch copy, the deleted picture set aside, the commit, the erase,
    // and a rename and a commit for each of the two later entries.
    interrupt_at_every_operation(
        delete_entry_two, "y", [](bool) { expect_two_deleted_or_not({}); },
        {"create newpar", "rename newpar", "rename apf2dat", "create apar", "rename apar", "remove apf2gonedat",
         "rename apf3dat", "create apar", "rename apar", "rename apf4dat", "create apar", "rename apar"});
}

TEST(CatalogueInterrupted, OverwritingStoreKeepsTheOldOrTheNewEntry) {
    // The picture, the old one set aside, the commit, the erase, the new
    // picture's rename and the commit after it.
    interrupt_at_every_operation(
        overwrite_entry_three, "n3{enter}y",
        [](bool stopped) {
            const std::vector<Stored> recs = read_apar();
            ASSERT_EQ(recs.size(), 5u);
            // Entry 3 is the old one with its picture, or the new one with its.
            const bool replaced = recs[3].numits == 999;
            expect_entries_reachable({0, 1, 2, replaced ? 9 : 3, 4});
            if (!stopped) {
                EXPECT_TRUE(replaced);
            }
        },
        {"create apf3newdat", "rename apf3newdat", "rename apf3dat", "create apar", "rename apar",
         "remove apf3gonedat", "rename apf3newdat", "create apar", "rename apar"});
}

TEST(CatalogueInterrupted, AppendingStoreKeepsTheCatalogueOrAddsTheEntry) {
    interrupt_at_every_operation(
        append_entry, "y",
        [](bool stopped) {
            const std::vector<int> ids = ids_in_catalogue(), old{0, 1, 2, 3, 4}, added{0, 1, 2, 3, 4, 8};
            EXPECT_TRUE(ids == old || ids == added);
            expect_entries_reachable(ids);
            if (!stopped) {
                EXPECT_EQ(ids, added);
            }
        },
        {"create apf5newdat", "rename apf5newdat", "create apar", "rename apar", "rename apf5newdat", "create apar",
         "rename apar"});
}


// A store through the catalogue's own module, as the display's deep store
// makes it: picture id's colours, exact_of(id) or the plain window.
template <int Id, int Number, bool Deep>
void store_through_module() {
    selvar::State s;
    kit::open_graphics(s.d.kit);
    kit::enter_graphics(s.d.kit, 1);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(colour(x, y, Id));
    const selvar::CatalogueLock lock = selvar::lock_catalogue();
    std::vector<selvar::CatalogueEntry> entries = selvar::repair_catalogue();
    selvar::CatalogueEntry e;
    e.w = kSame;
    e.numits = static_cast<int16_t>(Id == 9 ? 999 : 100 + Id);
    const selvar::ExactView exact = exact_of(Id);
    selvar::replace_entry(entries, Number < 0 ? static_cast<int>(entries.size()) : Number, e, s.d,
                          Deep ? &exact : nullptr);
}

TEST(CatalogueInterrupted, DeletionTakesTheSidecarsAlongWithThePictures) {
    interrupt_at_every_operation(
        delete_entry_two, "y", [](bool) { expect_two_deleted_or_not({1, 2, 3}); },
        {"create newpar", "rename newpar", "rename apf2dat", "rename apf2deep", "create apar", "rename apar",
         "remove apf2gonedat", "remove apf2gonedeep", "rename apf3dat", "rename apf3deep", "create apar",
         "rename apar", "rename apf4dat", "create apar", "rename apar"},
        make_deep_five);
}

// Entry 3 is deep: replaced by a deep entry, or by a plain one, whose change
// takes the old sidecar away. Entry 3 is the old one with its picture and
// sidecar, or the new one with its own.
void expect_three_old_or_new(bool stopped, const std::vector<int>& deep_ids) {
    const std::vector<Stored> recs = read_apar();
    ASSERT_EQ(recs.size(), 5u);
    const bool replaced = recs[3].numits == 999;
    const std::vector<int> ids{0, 1, 2, replaced ? 9 : 3, 4};
    expect_entries_reachable(ids);
    expect_sidecars(ids, deep_ids);
    if (!stopped) {
        EXPECT_TRUE(replaced);
    }
}

TEST(CatalogueInterrupted, DeepStoreKeepsTheOldOrTheNewEntryEachWithItsSidecar) {
    interrupt_at_every_operation(
        store_through_module<9, 3, true>, "", [](bool stopped) { expect_three_old_or_new(stopped, {1, 2, 3, 9}); },
        {"create apf3newdat", "rename apf3newdat", "create apf3newdeep", "rename apf3newdeep", "rename apf3dat",
         "rename apf3deep", "create apar", "rename apar", "remove apf3gonedat", "remove apf3gonedeep",
         "rename apf3newdat", "rename apf3newdeep", "create apar", "rename apar"},
        make_deep_five);
}

TEST(CatalogueInterrupted, PlainStoreOverADeepEntryTakesItsSidecarAway) {
    interrupt_at_every_operation(
        store_through_module<9, 3, false>, "", [](bool stopped) { expect_three_old_or_new(stopped, {1, 2, 3}); },
        {"create apf3newdat", "rename apf3newdat", "rename apf3dat", "rename apf3deep", "create apar", "rename apar",
         "remove apf3gonedat", "remove apf3gonedeep", "rename apf3newdat", "create apar", "rename apar"},
        make_deep_five);
}

TEST(CatalogueInterrupted, DeepAppendKeepsTheCatalogueOrAddsTheEntryWithItsSidecar) {
    interrupt_at_every_operation(
        store_through_module<8, -1, true>, "",
        [](bool stopped) {
            const std::vector<int> ids = ids_in_catalogue(), old{0, 1, 2, 3, 4}, added{0, 1, 2, 3, 4, 8};
            EXPECT_TRUE(ids == old || ids == added);
            expect_entries_reachable(ids);
            expect_sidecars(ids, {1, 2, 3, 8});
            if (!stopped) {
                EXPECT_EQ(ids, added);
            }
        },
        {"create apf5newdat", "rename apf5newdat", "create apf5newdeep", "rename apf5newdeep", "create apar",
         "rename apar", "rename apf5newdat", "rename apf5newdeep", "create apar", "rename apar"},
        make_deep_five);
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
    EXPECT_TRUE(failed.output.rfind("selvar: ", 0) == 0 && test::has(failed.output, ": No space left on device\n") &&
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

// --- Damaged, hostile and shared catalogues ----------------------------------------

namespace {

// Runs the program on keys and returns its status and standard error.
struct Ended {
    int status;
    std::string err;
};

Ended run_selvar(const std::string& keys) {
    testing::internal::CaptureStderr();
    const int status = test::run("selvar", keys);
    return {status, testing::internal::GetCapturedStderr()};
}

void write_copies(int n, const Rec& r) {
    const std::vector<uint8_t> one = record_bytes(r);
    std::vector<uint8_t> data;
    data.reserve(one.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) data.insert(data.end(), one.begin(), one.end());
    test::write_file("apar", data);
}

TEST(CatalogueBounds, ACatalogueTheProgramCannotNumberIsRefused) {
    test::ScratchDir dir;
    test::write_file("apf0dat", picture(0));
    write_copies(32768, {"apf0", 'e', kSame, 2, 100});
    const std::vector<uint8_t> before = test::read_file("apar");
    for (const char* keys : {" r ", " r pppp", " r n{enter}"}) {
        const Ended e = run_selvar(keys);
        EXPECT_EQ(e.status, 1) << keys;
        EXPECT_EQ(e.err, "selvar: apar: more than 32767 entries\n") << keys;
    }
    EXPECT_EQ(test::read_file("apar"), before);
}

TEST_F(StoreTest, AFullCatalogueOffersOnlyItsOwnNumbers) {
    write_copies(32767, {"apf0", 'e', kSame, 2, 100});
    for (int i = 1; i < 7; ++i) std::remove(("apf" + std::to_string(i) + "dat").c_str());
    // No append: the number is asked for at once, 32767 is not offered.
    store("32767{enter}5{enter}y");
    const std::vector<Stored> recs = read_apar();
    ASSERT_EQ(recs.size(), 32767u);
    EXPECT_EQ(recs[5].name, "apf5");
    EXPECT_EQ(recs[5].numits, 250);
    EXPECT_EQ(file_differs_from_screen("apf5dat"), 0);
}

// The directory as names and contents, to show that nothing changed (the
// empty lock file comes with the first use).
std::vector<std::pair<std::string, std::vector<uint8_t>>> snapshot() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name == "apar.lock") continue;
        files.push_back({name, e.is_symlink() ? std::vector<uint8_t>{'@'} : test::read_file(name)});
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The numbers (from 1) of the file operations of a run whose trace entry
// starts with prefix.
std::vector<uint64_t> operations_named(const std::string& keys, const std::string& prefix) {
    plat::fault_clear();
    plat::fault_trace(true);
    test::run("selvar", keys);
    std::vector<uint64_t> found;
    for (std::size_t i = 0; i < plat::fault_traced().size(); ++i)
        if (plat::fault_traced()[i].rfind(prefix, 0) == 0) found.push_back(i + 1);
    plat::fault_trace(false);
    return found;
}

void store_into_new_catalogue() {
    selvar::State st;
    kit::open_graphics(st.d.kit);
    kit::enter_graphics(st.d.kit, 1);
    selvar::store_screen(st, kSame, 2, 250, true);
}

TEST_F(StoreTest, ACatalogueThatCannotBeExaminedIsNotANewOne) {
    // A symlink loop cannot be opened; an injected EIO at its examination.
    std::remove("apar");
    std::filesystem::create_symlink("apar", "apar");
    const auto before = snapshot();
    plat::headless::set_keys("y");
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::run_program("selvar", store_into_new_catalogue), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "selvar: apar: Too many levels of symbolic links\n");
    EXPECT_EQ(snapshot(), before);
}

TEST(CatalogueExamination, AnErrorOtherThanNoSuchFileWritesNothing) {
    test::ScratchDir dir;
    make_catalogue(2);
    std::remove("apar");  // no catalogue: a store starts one...
    plat::fault_clear();
    plat::fault_trace(true);
    plat::headless::set_keys("y");
    EXPECT_EQ(plat::run_program("selvar", store_into_new_catalogue), 0);
    std::vector<uint64_t> examine;
    for (std::size_t i = 0; i < plat::fault_traced().size(); ++i)
        if (plat::fault_traced()[i] == "examine apar") examine.push_back(i + 1);
    plat::fault_trace(false);
    EXPECT_EQ(read_apar().size(), 1u);
    ASSERT_FALSE(examine.empty());

    // ...but when "apar" cannot be examined, nothing is written.
    std::remove("apar");
    std::remove("apf0dat");
    const auto before = snapshot();
    plat::fault_set(plat::FaultAction::fail, examine[0], EIO);
    plat::headless::set_keys("y");
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::run_program("selvar", store_into_new_catalogue), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "selvar: apar: Input/output error\n");
    plat::fault_clear();
    EXPECT_EQ(snapshot(), before);
}

// A store killed after renaming its picture and before the commit: the
// repair adopts apf1dat as entry 1. A failed check must adopt nothing.
TEST(CatalogueExamination, AFailedCheckInTheRepairAdoptsAndRenamesNothing) {
    test::ScratchDir dir;
    make_catalogue(2);
    write_apar({{"apf0", 'e', kSame, 2, 100}, {"apf1new", 'f', kSame, 2, 101}});
    const auto before = snapshot();
    const std::vector<uint64_t> checks = operations_named(" r ", "examine ");
    EXPECT_EQ(read_apar()[1].name, "apf1");  // the repair adopted it
    ASSERT_FALSE(checks.empty());
    for (const uint64_t n : checks) {
        SCOPED_TRACE(n);
        write_apar({{"apf0", 'e', kSame, 2, 100}, {"apf1new", 'f', kSame, 2, 101}});
        plat::fault_set(plat::FaultAction::fail, n, EIO);
        const Ended e = run_selvar(" r ");
        plat::fault_clear();
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(e.err.find(": Input/output error\n"), std::string::npos) << e.err;
        EXPECT_EQ(snapshot(), before);
    }
}

// A side file that stat cannot examine (a symlink loop) is not a missing one:
// the repair adopts nothing for it.
TEST(CatalogueExamination, ASideFileThatCannotBeFollowedIsNotTakenForMissing) {
    test::ScratchDir dir;
    make_catalogue(2);
    write_apar({{"apf0", 'e', kSame, 2, 100}, {"apf1new", 'f', kSame, 2, 101}});
    std::filesystem::create_symlink("apf1newdat", "apf1newdat");
    const auto before = snapshot();
    EXPECT_EQ(test::run("selvar", " r "), 2);
    EXPECT_EQ(snapshot(), before);
}

// Opening the catalogue repairs only what the program's own interrupted steps
// leave, and never renames onto a file that exists.
TEST(CatalogueRepair, NamesOffTheNumberingAndOccupiedNamesAreLeftAsTheyAre) {
    const std::vector<std::vector<Rec>> cases = {
        {{"apf0", 'e', kSame, 2, 100}, {"apf5", 'f', kSame, 2, 105}},  // not the numbering
        {{"apf0", 'e', kSame, 2, 100}, {"apf2", 'f', kSame, 2, 102}},  // a deletion's number, place taken
        {{"apf0", 'e', kSame, 2, 100}, {"apf1new", 'f', kSame, 2, 101}},  // a store's side file, place taken
    };
    for (const auto& recs : cases) {
        SCOPED_TRACE(recs[1].name);
        test::ScratchDir dir;
        write_apar(recs);
        test::write_file("apf0dat", picture(0));
        test::write_file(recs[1].name + "dat", picture(recs[1].numits - 100));
        test::write_file("apf1dat", {'m', 'i', 'n', 'e'});  // no record names it
        const auto before = snapshot();
        EXPECT_EQ(test::run("selvar", " r f"), 2);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(test::console_line(7), " file " + recs[1].name + "dat");
    }
}

TEST_F(StoreTest, AStoreNeverRenamesOntoAFileNoRecordNames) {
    test::write_file("apf7dat", {'m', 'i', 'n', 'e'});
    store("y");
    EXPECT_EQ(test::read_file("apf7dat"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    const std::vector<Stored> recs = read_apar();
    ASSERT_EQ(recs.size(), 8u);
    EXPECT_EQ(recs[7].name, "apf7new");
    EXPECT_EQ(file_differs_from_screen("apf7newdat"), 0);
}

// Names read from records are plain names in the working directory, checked
// before any file is opened, shown or erased.
TEST(CatalogueNames, ANameReachingOutsideIsTheFileErrorOnOneLine) {
    struct Case {
        std::string name, printed;
    } cases[] = {{"../x/y.", "../x/y."}, {"/abs/path", "/abs/path"}, {"a\x1b[2Jb\n", "a\\x1B[2Jb\\x0A"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        test::ScratchDir dir;
        std::filesystem::create_directories("x");
        test::write_file("x/y.dat", picture(3));
        std::filesystem::create_directories("work");
        std::filesystem::current_path("work");
        test::write_file("/tmp/suite-abs-picture-dat", picture(3));
        write_apar({{c.name, 'e', kSame, 2, 100}, {"apf1", 'e', kSame, 2, 101}});
        test::write_file("apf1dat", picture(1));
        // The page shows the name escaped; showing and deleting refuse it.
        EXPECT_EQ(test::run("selvar", " r "), 2);
        EXPECT_EQ(test::console_line(7), " file " + c.printed + "dat");
        for (const char* keys : {" r s", " r d", " r d yy"}) {
            const Ended e = run_selvar(keys);
            EXPECT_EQ(e.status, 1) << keys;
            EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
            EXPECT_EQ(e.err.rfind("selvar: " + c.printed + ": ", 0), 0u) << e.err;
        }
        EXPECT_EQ(test::read_file("../x/y.dat"), picture(3));
        EXPECT_EQ(read_apar().size(), 2u);
        std::filesystem::current_path("..");
    }
}

TEST_F(StoreTest, OverwritingAnEntryWithABadNameWritesNothing) {
    write_apar({{"../apf0", 'e', kSame, 2, 100}});
    const auto before = snapshot();
    try {
        store("n0{enter}y");
        ADD_FAILURE() << "stored";
    } catch (const plat::ProgramEnd& e) {
        EXPECT_EQ(e.message.substr(e.message.find(':')), ": ../apf0: a file name has no directory part");
    }
    EXPECT_EQ(snapshot(), before);
}

// Files of the wrong size or kind are refused with one line before anything
// is drawn: no huge allocation, no wait on a FIFO.
TEST(CatalogueFiles, WrongSizesAndSpecialFilesAreRefused) {
    enum Kind { size, sparse, fifo, directory };
    struct Case {
        const char* file;
        Kind kind;
        long long bytes;
        std::string error;
    } cases[] = {
        {"apf0dat", size, 614401, "apf0dat: 614401 bytes, expected 614400"},
        {"apf0dat", size, 614399, "apf0dat: 614399 bytes, expected 614400"},
        {"apf0dat", sparse, 200'000'000'000, "apf0dat: 200000000000 bytes, expected 614400"},
        {"apf0dat", fifo, 0, "apf0dat: not a regular file"},
        {"apf0dat", directory, 0, "apf0dat: not a regular file"},
        {"apar", size, 302, "apar: file ends inside a record"},
        {"apar", sparse, 200'000'000'000, "apar: more than 32767 entries"},
        {"apar", fifo, 0, "apar: not a regular file"},
        {"apfeldat", sparse, 200'000'000'000, "apfeldat: 200000000000 bytes, expected 614400"},
        {"apfelpar", size, 25, "apfelpar: 25 bytes, expected 24"},
        {"apfelpar", fifo, 0, "apfelpar: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        test::ScratchDir dir;
        // Entry 1's window is not inside entry 0's: f shows it on the overview.
        make_catalogue(2, {{0, 1, 0, 0.75}, {1, 2, -1, -0.25}});
        test::write_file("apfeldat", picture(5));
        std::vector<uint8_t> par(24);
        const double corners[4] = {-2, 2, -1.5, 1.5};
        for (int i = 0; i < 4; ++i) kit::real48_put(&par[static_cast<std::size_t>(6 * i)], corners[i]);
        test::write_file("apfelpar", par);
        if (c.kind == size || c.kind == sparse) {
            if (c.kind == size) test::write_file(c.file, std::vector<uint8_t>(static_cast<std::size_t>(c.bytes), 0));
            ASSERT_EQ(truncate(c.file, c.bytes), 0);
        } else {
            std::remove(c.file);
            ASSERT_EQ(c.kind == fifo ? mkfifo(c.file, 0644) : mkdir(c.file, 0755), 0);
        }
        const Ended e = run_selvar(" r s f");
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err, "selvar: " + c.error + "\n");
    }
}

// --- Saves: temporaries, symlinks, permissions, leftovers, locks -----------------

TEST_F(StoreTest, SavesNeverWriteThroughPlantedSymlinks) {
    test::write_file("/tmp/suite-planted-target", {'k', 'e', 'e', 'p'});
    for (const char* name : {"apar.tmp", "apf7newdat.tmp", "apf7newdat", "newpar", "newpar.tmp"})
        std::filesystem::create_symlink("/tmp/suite-planted-target", name);
    store("y");
    EXPECT_EQ(read_apar().size(), 8u);
    EXPECT_EQ(file_differs_from_screen("apf7dat"), 0);
    EXPECT_EQ(test::run("selvar", " r d yy"), 2);  // entry 0 deleted: newpar written
    EXPECT_EQ(read_apar().size(), 7u);
    EXPECT_EQ(test::read_file("newpar").size(), 7 * kRecord);
    EXPECT_FALSE(std::filesystem::is_symlink("newpar"));
    EXPECT_EQ(test::read_file("/tmp/suite-planted-target"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    std::remove("/tmp/suite-planted-target");
}

TEST_F(StoreTest, TheCatalogueKeepsItsPermissionBits) {
    chmod("apar", 0640);
    store("y");
    EXPECT_EQ(std::filesystem::status("apar").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// Only temporaries of the files the catalogue writes (the catalogue, its
// scratch copy, a store's side file) are its own: a name of the same shape as
// one of them, for a file it only ever renames, may be anyone's.
TEST(CatalogueLeftovers, TemporariesOfInterruptedSavesGoOnTheNextRun) {
    test::ScratchDir dir;
    make_catalogue(4);
    const char* const gone[] = {"apar.tmp.0123abcd", "apf3newdat.tmp.deadbeef", "newpar.tmp.00000000",
                                "apf3newdat", "apf1gonedat"};
    const char* const kept[] = {"mine.tmp.12345678", "apfeldat.tmp.00000000", "apf2dat.tmp.00000000",
                                "apf1gonedat.tmp.12345678", "apf3new.tmp.0000abcd", "apar.tmp.0123abcde",
                                "apar.tmp.0123ABCD"};
    for (const char* name : gone) test::write_file(name, {1});
    for (const char* name : kept) test::write_file(name, {1});
    // Directories of those names are nobody's leftovers.
    std::filesystem::create_directory("apf2gonedat");
    std::filesystem::create_directory("apar.tmp.ffffffff");
    EXPECT_EQ(test::run("selvar", " r "), 2);
    for (const char* name : gone) EXPECT_FALSE(test::exists(name)) << name;
    for (const char* name : kept) EXPECT_TRUE(test::exists(name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory("apf2gonedat"));
    EXPECT_TRUE(std::filesystem::is_directory("apar.tmp.ffffffff"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(test::read_file("apf" + std::to_string(i) + "dat"), picture(i));
}

// The catalogue's 3-second wait for another instance, cut short.
struct ShortLockWait {
    ShortLockWait() { plat::file_lock_wait_cap(20); }
    ~ShortLockWait() { plat::file_lock_wait_cap(-1); }
};

TEST_F(StoreTest, ABusyCatalogueIsSaidSoAndNothingIsWritten) {
    const ShortLockWait short_wait;
    const auto before = snapshot();
    {
        const plat::FileLock other = plat::file_lock("apar", 0);  // another instance in a change
        ASSERT_GE(other.fd, 0);
        try {
            store("");
        } catch (const plat::ProgramEnd& e) {
            EXPECT_TRUE(e.keys_ran_out);
        }
        EXPECT_TRUE(text_at("the catalogue is in use by another program; press any key", 1, kLine2, 1));
        store(" ");
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(test::run("selvar", " r "), 2);
        EXPECT_TRUE(test::has(test::console_text(), " The file 'apar' is in use by another program; press any key"));
        EXPECT_EQ(test::run("selvar", " r  "), 2);
        EXPECT_TRUE(test::has(test::console_text(), " Recall a stored screen ............ r"));  // back at the menu
    }
    store("y");
    EXPECT_EQ(read_apar().size(), 8u);
}

// The option line after s: a store that wrote nothing, left by Esc or refused
// because another program has the catalogue, puts back the line the picture
// had; after a store that took place the line offers m, as after f.
TEST(CatalogueStoreOptions, AStoreThatWroteNothingKeepsTheOptionLine) {
    const ShortLockWait short_wait;
    const std::string start = "detail d, window w, colour t, Feigenbaum f, store s, Julia c, menu e";
    const std::string after = "detail d, window w, colour t, store s, Mandelbrot m, Julia c, menu e";
    const struct Case {
        const char* keys;
        bool busy;
        const std::string& line;
    } cases[] = {{"s ", true, start}, {"sn{esc}", false, start}, {"sy", false, after}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        test::ScratchDir dir;
        make_catalogue(2);
        plat::FileLock other;
        if (c.busy) other = plat::file_lock("apar", 0);
        EXPECT_EQ(test::run("selvar", std::string(" m{enter}{enter} x") + c.keys), 2);
        EXPECT_TRUE(text_at(c.line, 3, kLine2, 7));
        EXPECT_EQ(read_apar().size(), c.line == after ? 3u : 2u);
    }
}

// Several instances storing and deleting in one directory at the same time:
// every store and every deletion takes effect, and each entry keeps its picture.
TEST(CatalogueInstances, StoresAndDeletionsInOneDirectoryAllTakeEffect) {
    test::ScratchDir dir;
    make_catalogue(6);
    constexpr int kStores = 4, kDeletes = 2;
    std::vector<pid_t> children;
    for (int c = 0; c < kStores + kDeletes; ++c) {
        const pid_t pid = fork();
        if (pid == 0) {
            static int id = 0;
            id = c;
            plat::headless::set_keys("y");
            testing::internal::CaptureStderr();
            _exit(plat::run_program("selvar", [] {
                selvar::State st;
                kit::open_graphics(st.d.kit);
                kit::enter_graphics(st.d.kit, 1);
                if (id >= kStores) return selvar::delete_screen_entry(st, 0);
                for (int y = 0; y < 480; ++y)
                    for (int x = 0; x < 640; ++x) plat::screen().pixels[y][x] = static_cast<uint8_t>(colour(x, y, 20 + id));
                selvar::store_screen(st, kSame, 2, static_cast<int16_t>(120 + id), false);
            }));
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
    }
    const std::vector<Stored> recs = read_apar();
    std::vector<int> ids;
    for (const Stored& r : recs) ids.push_back(r.numits - 100);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 4, 5, 20, 21, 22, 23}));
    for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].name, "apf" + std::to_string(i));
        std::vector<uint8_t> want = picture(recs[i].numits - 100);
        const std::vector<uint8_t> got = test::read_file(recs[i].name + "dat");
        ASSERT_EQ(got.size(), want.size());
        // The status line drawn before the store is on the stored pictures.
        int wrong = 0;
        for (int x = 0; x < 640; ++x)
            for (int y = 0; y < kLine1; ++y)
                wrong += got[static_cast<std::size_t>(2 * (x * 480 + y))] != want[static_cast<std::size_t>(2 * (x * 480 + y))];
        EXPECT_EQ(wrong, 0) << i;
    }
}

// --- A full disk ------------------------------------------------------------------

std::string store_on_a_full_disk() {
    make_catalogue(1);
    const std::vector<uint8_t> before = test::read_file("apar");
    plat::headless::set_keys("y");
    testing::internal::CaptureStderr();
    const int status = plat::run_program("selvar", store_into_new_catalogue);
    const std::string err = testing::internal::GetCapturedStderr();
    if (status != 1) return "status " + std::to_string(status);
    if (test::read_file("apar") != before || test::read_file("apf0dat") != picture(0)) return "catalogue changed";
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename() != "apar" && e.path().filename() != "apf0dat" && e.path().filename() != "apar.lock")
            return "left " + e.path().filename().string();
    return "ok " + err.substr(0, err.size() - 1);
}

// A deletion with hardly a byte free: the scratch copy or the new catalogue
// does not fit.
std::string delete_on_a_full_disk() {
    make_catalogue(1);
    test::write_file("apf1dat", std::vector<uint8_t>(100, 1));
    write_apar({{"apf0", 'e', kSame, 2, 100}, {"apf1", 'e', kSame, 2, 101}});
    std::vector<uint8_t> filler(4096, 7);
    for (int i = 0;; ++i) {
        std::FILE* f = std::fopen(("filler" + std::to_string(i)).c_str(), "wb");
        const bool full = !f || std::fwrite(filler.data(), 1, filler.size(), f) != filler.size() || std::fclose(f) != 0;
        if (full) break;
    }
    const auto before = snapshot();
    plat::headless::set_keys("y");
    testing::internal::CaptureStderr();
    const int status = plat::run_program("selvar", delete_entry_two_of_two);
    const std::string err = testing::internal::GetCapturedStderr();
    if (status != 1) return "status " + std::to_string(status);
    if (snapshot() != before) return "files changed";
    return "ok " + err.substr(0, err.size() - 1);
}

// Shipped data on a read-only disk: browsing needs no lock file there.
std::string browse_read_only() {
    make_catalogue(1);
    const std::string cwd = std::filesystem::current_path().string();
    if (mount(nullptr, cwd.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "no remount";
    const int status = test::run("selvar", " r s");
    if (status != 2) return "status " + std::to_string(status);
    return screen_differs_from(0) == 0 ? "ok" : "picture not shown";
}

TEST(CatalogueDisks, AFullDiskChangesNothingAndAReadOnlyOneStillBrowses) {
    test::ScratchDir dir;
    const std::string store = test::in_child_with_small_disk(test::SmallDisk::tmpfs, store_on_a_full_disk);
    if (store == "skip") GTEST_SKIP() << "no tmpfs mount here (needs root or a user namespace)";
    EXPECT_EQ(store, "ok selvar: apf1newdat: No space left on device");
    const std::string del = test::in_child_with_small_disk(test::SmallDisk::tmpfs, delete_on_a_full_disk);
    EXPECT_TRUE(del == "ok selvar: newpar: No space left on device" || del == "ok selvar: apar: No space left on device")
        << del;
    EXPECT_EQ(test::in_child_with_small_disk(test::SmallDisk::tmpfs, browse_read_only), "ok");
}

// --- Deep pictures: what the sidecar holds -----------------------------------------

// A sidecar under a number that no record names is nobody's entry's: a store
// under that number takes it away, and the repair never renames a record
// onto the number while it lies there.
TEST(CatalogueSidecars, ASidecarNoRecordNamesIsNeverAdopted) {
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep);
        test::ScratchDir dir;
        make_catalogue(5);
        write_text("apf5deep", sidecar_of(8));
        plat::headless::set_keys("");
        ASSERT_EQ(plat::run_program("selvar", deep ? store_through_module<6, -1, true> : store_through_module<6, -1, false>), 0);
        expect_entries_reachable({0, 1, 2, 3, 4, 6});
        expect_sidecars({0, 1, 2, 3, 4, 6}, deep ? std::vector<int>{6} : std::vector<int>{});
    }
    test::ScratchDir dir;
    make_catalogue(2);
    write_apar({{"apf0", 'e', kSame, 2, 100}, {"apf2", 'f', kSame, 2, 101}});  // a deletion's former number
    std::rename("apf1dat", "apf2dat");
    write_text("apf1deep", sidecar_of(1));
    const auto before = snapshot();
    EXPECT_EQ(test::run("selvar", " r "), 2);
    EXPECT_EQ(snapshot(), before);
}

const selvar::ExactView* stored_exact = nullptr;

void store_exact_as_entry_zero() {
    selvar::State st;
    kit::open_graphics(st.d.kit);
    const selvar::CatalogueLock lock = selvar::lock_catalogue();
    std::vector<selvar::CatalogueEntry> entries = selvar::repair_catalogue();
    selvar::replace_entry(entries, 0, selvar::CatalogueEntry{}, st.d, stored_exact);
}

// What a store writes: the record holds the nearest 6-byte reals and numits
// up to 32767, and a sidecar only when that is not the whole view; reading it
// back gives the view with every digit.
TEST(CatalogueSidecars, TheRecordRoundsAndTheSidecarKeepsEveryDigit) {
    // 1 + 2^-40 lies halfway between the 6-byte reals 1 and 1 + 2^-39.
    const std::string half = "1.0000000000009094947017729282379150390625";
    const double up = 1 + std::ldexp(1.0, -39);
    const struct Case {
        std::string x_min;
        int64_t numits;
        double record_x;
        int16_t record_numits;
        bool sidecar;
    } cases[] = {
        {"-1.5", 250, -1.5, 250, false},
        {"-1.50", 32767, -1.5, 32767, false},
        {"-1.5e0", 32768, -1.5, 32767, true},
        {"-15e-1", 2147483647, -1.5, 32767, true},
        {"0.1", 250, kit::real48_value(kit::real48_bits(0.1)), 250, true},
        {half, 250, 1, 250, true},                   // halves to even
        {half + "000000000000001", 250, up, 250, true},  // just above halfway
        {"-" + half + "1", 250, -up, 250, true},
        {half.substr(0, half.size() - 1) + "49999", 250, 1, 250, true},  // just below
        {"0.00000000000000000000000000000000000000000000001", 0, 0, 0, true},  // below the smallest real
        {"-1.5" + std::string(99995, '0') + "1", 7, -1.5, 7, true},  // as deep as a window can be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x_min + " " + std::to_string(c.numits));
        test::ScratchDir dir;
        make_catalogue(1);
        const selvar::ExactView exact{{c.x_min, "2.5", "-1.5", "1.5"}, c.numits};
        plat::headless::set_keys("");
        stored_exact = &exact;
        ASSERT_EQ(plat::run_program("selvar", store_exact_as_entry_zero), 0);
        const std::vector<uint8_t> apar = test::read_file("apar");
        ASSERT_EQ(apar.size(), kRecord);
        EXPECT_EQ(kit::real48_get(&apar[257]), c.record_x);
        EXPECT_EQ(static_cast<int16_t>(apar[287] | apar[288] << 8), c.record_numits);
        EXPECT_EQ(test::exists("apf0deep"), c.sidecar);
        selvar::CatalogueEntry e{"apf0", 'e', {c.record_x, 2.5, -1.5, 1.5}, 2, c.record_numits};
        selvar::ExactView read;
        EXPECT_EQ(selvar::read_sidecar(e, read), c.sidecar);
        if (c.sidecar) {
            EXPECT_EQ(read.w.x_min, c.x_min);
            EXPECT_EQ(read.w.y_max, "1.5");
            EXPECT_EQ(read.numits, c.numits);
        }
    }
}

// A sidecar is read only as its writer writes it, and only for the record
// it rounds to; anything else is ignored and the record's values stand.
TEST(CatalogueSidecars, ADamagedOrForeignSidecarIsIgnored) {
    const std::string good = sidecar_of(3);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::string cases[] = {
        replaced("window 1", "window 2"),                       // another version
        good.substr(0, good.size() - 1),                         // no last line end
        good + "\n",                                             // an empty line more
        replaced("\n", "\r\n"),                                  // other line ends
        replaced("x_min ", "x_min  "),
        replaced("x_min", "x_max"),                              // lines out of order
        replaced("2.5", "2.5."),
        replaced("2.5", ".5"),
        replaced("2.5", "+2.5"),
        replaced("2.5", "2.5e"),
        replaced("2.5", "25e-1000000"),                          // an exponent too long
        replaced("2.5", "1e999"),                                // not finite
        replaced("2.5", "0x2.8p0"),
        replaced("numits 103", "numits 0103"),
        replaced("numits 103", "numits 2147483648"),
        replaced("numits 103", "numits -1"),
        replaced("numits 103", "numits 104"),                    // not this record's numits
        replaced("x_max 2.5", "x_max 2.50000001"),               // not this record's window
        replaced("2.5", "2.5" + std::string(530000, '0')),      // larger than a sidecar can be
    };
    test::ScratchDir dir;
    const selvar::CatalogueEntry e{"apf3", 'e', kSame, 2, 103};
    selvar::ExactView read;
    write_text("apf3deep", good);
    ASSERT_TRUE(selvar::read_sidecar(e, read));
    EXPECT_EQ(read.w.x_min, "-1.500000000000000000000000003");
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 120));
        write_text("apf3deep", text);
        EXPECT_FALSE(selvar::read_sidecar(e, read));
    }
    std::remove("apf3deep");
    std::filesystem::create_directory("apf3deep");
    EXPECT_FALSE(selvar::read_sidecar(e, read));
}

}  // namespace

// A deep picture stored from the display and recalled: the console page
// shows its record (the largest bound a record holds), and the detail option
// works on its exact window (the detail picture records every digit of it).
TEST(CatalogueSidecars, ADeepPictureIsRecalledWithItsExactWindow) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    const std::size_t count = test::read_file("apar").size() / 301;
    const std::string tiny = "0." + std::string(30, '0') + "5";
    const std::string top = "1." + std::string(30, '0') + "375";
    const std::string zoom = " m{enter}{enter}  w-" + tiny + "{enter}" + top + "{enter}y" + tiny +
                             "{enter}yy2{enter}40000{enter}  t sy";
    // The keys end on the detail picture: a key more would show the stored
    // screen again, and the chunks with it.
    const std::string recall = "e r n" + std::to_string(count) + "{enter}s {shot shown}d{click 100 100}y" +
                               "{click 500 400}yy2{enter}40000{enter} ";
    EXPECT_EQ(test::run("selvar", zoom + recall), 2);
    EXPECT_TRUE(test::exists("apf" + std::to_string(count) + "deep"));
    EXPECT_TRUE(test::has(test::console_text(), " escape time bound = 32767"));
    std::string window, numits, picture;
    for (const plat::PngText& t : plat::picture_texts(plat::View::graphics)) {
        if (t.keyword == "window") window = t.text;
        if (t.keyword == "numits") numits = t.text;
        if (t.keyword == "picture") picture = t.text;
    }
    EXPECT_EQ(picture, "Mandelbrot set, detail");
    EXPECT_EQ(window, "-5e-31 5e-31 " + dyn::lower_edge_for_shape(top, "-5e-31", "5e-31") + " " + top);
    EXPECT_EQ(numits, "40000");
    // The detail rectangle was computed at its exact points: many escape times.
    int colours = 0;
    for (int c = 0; c < 16; ++c) colours += test::count_colour(101, 101, 499, 399, c) > 0;
    EXPECT_GE(colours, 8);
}

// The next entry's red rectangle at depth: a deep entry zoomed from another
// lies inside it, and its rectangle is drawn on that picture where the drag
// that made it was.
TEST(CatalogueSidecars, TheRedRectangleOfADeepEntryLiesOnThePictureItWasZoomedFrom) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    const std::size_t count = test::read_file("apar").size() / 301;
    const std::string tiny = "0." + std::string(30, '0') + "5";
    const std::string keys = " m{enter}{enter}  w-" + tiny + "{enter}1." + std::string(30, '0') + "375{enter}y" +
                             tiny + "{enter}yy2{enter}200{enter}  sy{drag 100 100 420 340} sye r n" +
                             std::to_string(count) + "{enter}s f";
    EXPECT_EQ(test::run("selvar", keys), 2);
    EXPECT_TRUE(text_at("red rectangle indicates screen nr. " + std::to_string(count + 1), 1, 463, 4));
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 200}, {420, 200}, {250, 100}, {250, 340}})
        EXPECT_EQ(test::pixel(x, y), 4) << x << " " << y;
}
