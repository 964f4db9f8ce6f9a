// The workshop's stores: the polygon and collage inventories with their
// files, typed and stored names that must be plain file names, empty and
// missing inventories, damaged files, and that no interrupted or failed save
// or delete loses or damages anything.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drovane/drovane.h"
#include "drovane/inventory.h"
#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "tests/support.h"
#include "tests/test_drovane_support.h"
#include "tests/two_instances.h"

namespace {

namespace fs = std::filesystem;
using namespace drovane_test;
using Names = std::vector<std::string>;

std::set<std::string> files_here() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(".")) out.insert(e.path().filename().string());
    return out;
}

// Runs the program on keys and returns its status and what it wrote to stderr.
int run_capturing(const std::string& keys, std::string& err) {
    testing::internal::CaptureStderr();
    const int status = test::run("drovane", keys);
    err = testing::internal::GetCapturedStderr();
    return status;
}

bool one_line(const std::string& s) { return std::count(s.begin(), s.end(), '\n') == 1 && s.back() == '\n'; }

// --- Polygon store -------------------------------------------------------------

const std::string kSquareCorners =
    real(0) + real(0) + "yy" + real(1) + real(0) + "yy" + real(1) + real(1) + "yny";

TEST(DrovanePolygons, ConstructedAndNotStoredIsShownAndChangesNoFile) {
    test::ScratchDir dir;
    make_store({"blossom"}, {"blossom", "tri"});
    const std::vector<uint8_t> inventory = test::read_file("polygons");
    const std::set<std::string> before = files_here();
    EXPECT_EQ(test::run("drovane", " pc" + kSquareCorners + "n{shot shown} e"), 0);
    EXPECT_EQ(test::read_file("polygons"), inventory);
    std::set<std::string> after = files_here();
    for (const char* shot : {"shown.png", "shown.pix", "shown.txt"}) after.erase(shot);
    EXPECT_EQ(after, before);
    // The polygon is shown in red: its edge from (1, 0) to (1, 1).
    kit::Kit k{drovane::kStyle.kit};
    const int c = kit::column_of(k, -0.6, 1.2, 1), r = kit::row_of(k, -0.2, 1.2, 0.5);
    EXPECT_EQ(test::pixel(c, r), 4);
}

TEST(DrovanePolygons, ThreeCornersAreStoredInTenSlotsAndReadBack) {
    test::ScratchDir dir;
    make_store({"blossom"}, {"blossom"});
    const std::string corners = real(0) + real(0) + "yy" + real(1) + real(0) + "yy" + real(0.5) + real(0.75) + "yny";
    // Enter keeps the proposed name.
    EXPECT_EQ(test::run("drovane", " pc" + corners + "y{enter} e"), 0);
    EXPECT_EQ(read_names("polygons"), (Names{"blossom", "new polygon"}));
    EXPECT_EQ(test::read_file("new polygon.pol"), polygon_bytes(3, {{0, 0}, {1, 0}, {0.5, 0.75}}));
    EXPECT_EQ(test::run("drovane", " pr{enter}{shot read}"), 2);
    EXPECT_TRUE(console_has("  p[1] = (0.00,0.00)"));
    EXPECT_TRUE(console_has("  p[3] = (0.50,0.75)"));
    EXPECT_FALSE(console_has("  p[4] = (0.00,0.00)"));
}

TEST(DrovanePolygons, DeletingRecordZeroOfThreeRenumbersAndRemovesItsFile) {
    test::ScratchDir dir;
    make_store({}, {"p", "q", "r"});
    EXPECT_EQ(test::run("drovane", " pl0{enter}pr{shot list}"), 2);
    EXPECT_EQ(read_names("polygons"), (Names{"q", "r"}));
    EXPECT_TRUE(console_has("     q ... 0"));
    EXPECT_TRUE(console_has("     r ... 1"));
    EXPECT_FALSE(test::exists("p.pol"));
    EXPECT_TRUE(test::exists("q.pol") && test::exists("r.pol"));
}

TEST(DrovanePolygons, ARegisteredNameServesAsInitiatorTen) {
    test::ScratchDir dir;
    make_store({"blossom"}, {});
    // The collage's polygon, registered under its name, then read for initiator 10.
    EXPECT_EQ(test::run("drovane", " psblossom{enter}fa10{enter}0{enter} {shot level0}"), 2);
    EXPECT_EQ(read_names("polygons"), Names{"blossom"});
    kit::Kit k{drovane::kStyle.kit};
    const int c = kit::column_of(k, -0.6, 1.2, 0.5), r = kit::row_of(k, -0.2, 1.2, 0.5);
    EXPECT_GT(test::count_colour(c - 1, r - 1, c + 1, r + 1, 1), 0);  // on the edge (1,0)-(0,1)
}

// --- Collage store -------------------------------------------------------------

TEST(DrovaneCollages, DeletingCollageOneOfThreeAsksWithItsNumber) {
    test::ScratchDir dir;
    make_store({"a", "b", "c"}, {});
    EXPECT_EQ(test::run("drovane", " d1{enter}"), 2);
    EXPECT_TRUE(console_has(" do you indeed want to delete collage number 1 (y/n) ?"));
    EXPECT_EQ(test::run("drovane", " d1{enter}nme"), 0);
    EXPECT_EQ(read_names("collages"), (Names{"a", "b", "c"}));
    EXPECT_TRUE(test::exists("b") && test::exists("b.pol"));
    EXPECT_EQ(test::run("drovane", " d1{enter}yme"), 0);
    EXPECT_EQ(read_names("collages"), (Names{"a", "c"}));
    EXPECT_FALSE(test::exists("b") || test::exists("b.pol"));
    EXPECT_TRUE(test::exists("a") && test::exists("c.pol"));
}

TEST(DrovaneCollages, APolygonFileGoesOnlyWhenNoInventoryNamesIt) {
    test::ScratchDir dir;
    make_store({"blossom"}, {"blossom"});
    EXPECT_EQ(test::run("drovane", " d0{enter}yme"), 0);
    EXPECT_FALSE(test::exists("blossom"));
    EXPECT_TRUE(test::exists("blossom.pol"));  // still the polygon "blossom"
    EXPECT_EQ(test::run("drovane", " pl0{enter}e"), 0);
    EXPECT_FALSE(test::exists("blossom.pol"));
}

TEST(DrovaneCollages, ReadingKeepsSlotsBeyondTheStoredCount) {
    test::ScratchDir dir;
    make_store({"one"}, {});
    // Define two, then read the one-mapping collage: mapping 1 is replaced.
    const std::string two = "nc2{enter}" + cartesian(0.1, 0, 0, 0.1, 0, 0) + cartesian(0.2, 0, 0, 0.2, 0, 0) + "nm";
    EXPECT_EQ(test::run("drovane", " " + two + "s0{enter}d{shot ask}"), 2);
    EXPECT_TRUE(console_has(" number of collage mappings h = 1"));
    EXPECT_TRUE(console_has(" contraction factor of the collage: c \xF3 0.50"));
}

TEST(DrovaneCollages, EmptyInventoriesSaySoAndReturnToTheMenu) {
    test::ScratchDir dir;
    make_store({}, {});
    for (const char* keys : {" s", " d", " pr", " pl"}) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(test::run("drovane", std::string(keys) + "{shot empty} {shot menu}e"), 0);
        EXPECT_TRUE(console_has(" Choose an option:"));
    }
    EXPECT_EQ(test::run("drovane", " s"), 2);
    EXPECT_TRUE(console_has(" The file 'collages' holds no names; press any key"));
    EXPECT_EQ(test::run("drovane", " pr"), 2);
    EXPECT_TRUE(console_has(" The file 'polygons' holds no names; press any key"));
}

TEST(DrovaneCollages, MissingInventoriesEndWithTheFileError) {
    struct Case {
        const char* missing;
        const char* keys;
    };
    for (const Case& c : {Case{"collages", " s"}, Case{"collages", " d"}, Case{"polygons", " pr"},
                          Case{"polygons", " pl"}, Case{"polygons", " psb{enter}"}}) {
        SCOPED_TRACE(c.keys);
        test::ScratchDir dir;
        make_store({"a"}, {"b"});
        fs::remove(c.missing);
        std::string err;
        EXPECT_EQ(run_capturing(c.keys, err), 1);
        EXPECT_EQ(err, std::string("drovane: ") + c.missing + ": No such file or directory\n");
        EXPECT_FALSE(test::exists(c.missing));  // never silently started anew
    }
    // Saving a collage appends to an inventory that must be there too.
    test::ScratchDir dir;
    make_store({"a"}, {"b"});
    fs::remove("collages");
    std::string err;
    // Appended, not prefixed: g++ 12 warns (-Wrestrict) about a memcpy it
    // cannot prove apart in operator+(const char*, string&&).
    std::string keys = " ";
    keys += saved_collage({cartesian(0.5, 0, 0, 0.5, 0, 0), cartesian(0.5, 0, 0, 0.5, 0, 0)}, "c");
    EXPECT_EQ(run_capturing(keys, err), 1);
    EXPECT_EQ(err, "drovane: collages: No such file or directory\n");
}

TEST(DrovaneCollages, DamagedFilesEndWithOneLine) {
    struct Case {
        const char* keys;
        std::vector<uint8_t> collage, polygon;
    };
    const std::vector<uint8_t> good_map = collage_bytes({{1, 1, {0.5, 0, 0, 0.5, 0, 0}}});
    const std::vector<uint8_t> good_pol = polygon_bytes(1, {{0, 0}});
    const Case cases[] = {
        {" s0{enter}", collage_bytes({{1, 7, {}}}), good_pol},  // mapping number 7
        {" s0{enter}", collage_bytes({{6, 1, {}}}), good_pol},  // count 6
        {" s0{enter}", {}, good_pol},                           // no mapping at all
        {" s0{enter}", {good_map.begin(), good_map.begin() + 30}, good_pol},  // cut short
        {" s0{enter}", good_map, polygon_bytes(11, {})},        // eleven corners
        {" pr0{enter}", good_map, polygon_bytes(-1, {})},
        {" pr0{enter}", good_map, {}},                          // empty polygon file
        // The count must agree with the records: mappings 2..5 would be
        // whatever the slots held before.
        {" s0{enter}", collage_bytes({{5, 1, {}}, {5, 2, {}}}), good_pol},
        {" s0{enter}", collage_bytes({{2, 1, {}}, {2, 1, {}}}), good_pol},      // mapping 2 missing
        {" s0{enter}", collage_bytes({{2, 1, {}}, {1, 2, {}}}), good_pol},      // two counts
        {" s0{enter}", collage_bytes({{1, 1, {}}, {1, 1, {}}}), good_pol},      // more records than the count
        {" s0{enter}", collage_bytes({{2, 1, {}}, {2, 3, {}}, {2, 2, {}}}), good_pol},
        {" s0{enter}", std::vector<uint8_t>(240, 0), good_pol},                 // six records
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        test::ScratchDir dir;
        write_names("collages", {"x"});
        write_names("polygons", {"x"});
        test::write_file("x", c.collage);
        test::write_file("x.pol", c.polygon);
        std::string err;
        EXPECT_EQ(run_capturing(c.keys, err), 1);
        EXPECT_TRUE(one_line(err) && err.rfind("drovane: x", 0) == 0) << err;
    }
}

// A journal of a change is written whole or not at all: one that does not
// parse ends the program with one line before anything is written, and never
// writes outside the directory.
// A journal entry built byte by byte: operation, name, and for a write its data.
std::string journal_entry(char op, const std::string& name, const std::string* data = nullptr) {
    std::string e{op, static_cast<char>(name.size() & 0xFF), static_cast<char>(name.size() >> 8)};
    e += name;
    if (data) {
        for (int i = 0; i < 4; ++i) e += static_cast<char>((data->size() >> (8 * i)) & 0xFF);
        e += *data;
    }
    return e;
}

TEST(DrovaneCollages, ADamagedJournalEndsWithOneLineAndWritesNothing) {
    const std::string mark = "dvstore1", z = "z";
    const std::string write_x = journal_entry('w', "x", &z);
    const std::string outside = "../drovane-journal-escape";
    const std::string cases[] = {
        "", "dvstore",                                  // no mark
        mark, mark + write_x,                           // no end
        mark + journal_entry('q', "x") + ".",           // unknown entry
        mark + write_x.substr(0, write_x.size() - 1),   // data cut short
        mark + write_x + ".x",                          // data after the end
        mark + journal_entry('w', outside, &z) + ".",   // a path
        // Files that are not the stores': another program's, a name the
        // stores may not hold, and its polygon file.
        mark + journal_entry('w', "apar", &z) + ".", mark + journal_entry('c', "apar") + ".",
        mark + journal_entry('w', "x.tmp.0123abcd", &z) + ".", mark + journal_entry('w', "apar.pol", &z) + ".",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(plat::printable_name(c));
        test::ScratchDir dir;
        make_store({"blossom"}, {"blossom"});
        test::write_file("apar", {'m', 'i', 'n', 'e'});
        test::write_file("stores.journal", std::vector<uint8_t>(c.begin(), c.end()));
        const std::set<std::string> names = files_here();
        std::string err;
        EXPECT_EQ(run_capturing(" s{bs}{esc}e", err), 1);
        EXPECT_TRUE(one_line(err) && err.rfind("drovane: ", 0) == 0) << err;
        std::set<std::string> now = files_here();
        now.erase("collages.lock");
        EXPECT_EQ(now, names);
        EXPECT_FALSE(test::exists(outside));
        EXPECT_EQ(test::read_file("apar"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    }
}

// --- Names ---------------------------------------------------------------------

TEST(DrovaneNames, TypedNamesThatAreNoPlainFileNamesAreAskedAgain) {
    struct Case {
        const char* typed;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty file name"},
        {".", "not a file name"},
        {"..", "not a file name"},
        {"a/b", "a file name has no directory part"},
        {"/tmp/x", "a file name has no directory part"},
        {"..\\x", "a file name has no directory part"},
        {" lead", "blank at the start or end of a file name"},
        {"trail ", "blank at the start or end of a file name"},
        {"x*y", "character not allowed in a file name"},
        {"\x82t\x82", "character not allowed in a file name"},
        {"collages", "the name of one of the workshop's own files"},
        {"polygons", "the name of one of the workshop's own files"},
        {"screen0", "the name of one of the workshop's own files"},
        {"cancel", "the name of one of the workshop's own files"},
        {"blossom.pol", "a name ending in .pol is that of a polygon's file"},
        {"collages.lock", "the name of one of the workshop's own files"},
        {"drovane-007.png", "the name of one of the workshop's own files"},
        // Other programs' files, absent here: their next run would replace
        // the collage, their clean-up erase it.
        {"apar", "the name of a file of the program selvar"},
        {"apf12newdat", "the name of a file of the program selvar"},
        {"apar.tmp.0badcafe", "the name of a file of the program selvar"},
        {"bild1", "the name of a file of the program quorin"},
        {"oldjulia.tmp.12345678", "the name of a file of the program quorin"},
        {"oldints", "the name of a file of the program plinsk"},
        {"tamblet-001.png", "the name of a file of the program tamblet"},
        {"x.tmp.0badcafe", "the form of a temporary or lock file"},
        {"x.lock", "the form of a temporary or lock file"},
    };
    const std::string maps = "nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0, 0) + cartesian(0.5, 0, 0, 0.5, 0.5, 0) + "y";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::ScratchDir dir;
        make_store({"blossom"}, {"blossom"});
        const std::vector<uint8_t> collages = test::read_file("collages"), polygons = test::read_file("polygons");
        // The hostile name as the collage's, then as the polygon's name.
        std::string keys = " " + maps + c.typed + "{enter}{shot refused}";
        EXPECT_EQ(test::run("drovane", keys), 2);
        EXPECT_TRUE(console_has(std::string(" ") + c.reason + "; please choose another name"));
        keys += "ok{enter}" + std::string(c.typed) + "{enter}ok{enter}nme";
        EXPECT_EQ(test::run("drovane", keys), 0);
        EXPECT_EQ(read_names("collages"), (Names{"blossom", "ok"}));
        EXPECT_EQ(read_names("polygons"), (Names{"blossom", "ok"}));
        std::set<std::string> files = files_here();
        for (const char* extra : {"refused.png", "refused.pix", "refused.txt"}) files.erase(extra);
        EXPECT_EQ(files, (std::set<std::string>{"blossom", "blossom.pol", "collages", "collages.lock", "polygons", "ok",
                                                "ok.pol"}));
        // The stores were not written under the refused name.
        EXPECT_NE(test::read_file("collages"), collages);
        EXPECT_NE(test::read_file("polygons"), polygons);
    }
    // The polygon editor's name is checked the same way.
    test::ScratchDir dir;
    make_store({}, {"p"});
    EXPECT_EQ(test::run("drovane", " pc" + kSquareCorners + "y../up{enter}sq{enter} e"), 0);
    EXPECT_EQ(read_names("polygons"), (Names{"p", "sq"}));
    EXPECT_TRUE(test::exists("sq.pol"));
    EXPECT_FALSE(fs::exists(fs::path("..") / "up.pol"));
}

TEST(DrovaneNames, ATypedNameNeverOverwritesAFileTheStoresDoNotOwn) {
    struct Case {
        const char* typed;
        const char* foreign;  // a file there before, or ""
        const char* reason;   // nullptr: the name is taken
    };
    const char* const not_a_collage = " a file of that name is no stored collage; please choose another name";
    const char* const not_a_polygon = " that name's .pol file is no stored polygon; please choose another name";
    const Case cases[] = {
        {"notes", "notes", not_a_collage},     // a file of the user
        {"x", "x.pol", not_a_polygon},         // a ".pol" no inventory names
        {"blossom", "", nullptr},              // a stored collage, stored again
        // One namespace: the collage's polygon would replace the stored polygon.
        {"tri", "", " a stored polygon has that name; please choose another name"},
    };
    const std::vector<uint8_t> foreign_bytes = {'k', 'e', 'e', 'p'};
    const std::string maps = "nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0, 0) + cartesian(0.5, 0, 0, 0.5, 0.5, 0) + "y";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::ScratchDir dir;
        make_store({"blossom"}, {"blossom", "tri"});
        if (*c.foreign) test::write_file(c.foreign, foreign_bytes);
        const std::string typed = std::string(c.typed) + "{enter}";
        if (c.reason) {
            EXPECT_EQ(test::run("drovane", " " + maps + typed + "{shot asked}"), 2);
            EXPECT_TRUE(console_has(c.reason));
            EXPECT_EQ(test::run("drovane", " " + maps + typed + "ok{enter}ok{enter}nme"), 0);
            if (*c.foreign) {
                EXPECT_EQ(test::read_file(c.foreign), foreign_bytes);
            } else {
                EXPECT_EQ(test::read_file("tri.pol"), polygon_bytes(2, {{0, 0}, {1, 1}}));
            }
            EXPECT_EQ(read_names("collages"), (Names{"blossom", "ok"}));
            EXPECT_EQ(test::read_file("ok").size(), 80u);
        } else {
            EXPECT_EQ(test::run("drovane", " " + maps + typed + typed + "nme"), 0);
            EXPECT_FALSE(console_has(not_a_collage) || console_has(not_a_polygon));
            EXPECT_EQ(test::read_file(c.typed).size(), 80u);
            EXPECT_EQ(test::read_file(std::string(c.typed) + ".pol").size(), 122u);
        }
    }
    // The polygon editor refuses a foreign "<name>.pol" and a stored collage's
    // name, and stores a stored polygon again.
    test::ScratchDir dir;
    make_store({"blossom"}, {"tri"});
    const std::vector<uint8_t> star = test::read_file("blossom.pol");
    EXPECT_EQ(test::run("drovane", " pc" + kSquareCorners + "yblossom{enter}{shot asked}"), 2);
    EXPECT_TRUE(console_has(" a stored collage has that name; please choose another name"));
    test::write_file("y.pol", foreign_bytes);
    EXPECT_EQ(test::run("drovane", " pc" + kSquareCorners + "yy{enter}{shot asked}"), 2);
    EXPECT_TRUE(console_has(not_a_polygon));
    EXPECT_EQ(test::run("drovane", " pc" + kSquareCorners + "yy{enter}tri{enter} e"), 0);
    EXPECT_EQ(test::read_file("y.pol"), foreign_bytes);
    EXPECT_EQ(test::read_file("blossom.pol"), star);
    EXPECT_EQ(test::read_file("tri.pol"), polygon_bytes(3, {{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(read_names("polygons"), (Names{"tri", "tri"}));
}

TEST(DrovaneNames, StoredNamesAreCheckedBeforeAFileIsOpenedAndCanBeDeleted) {
    const std::string long_name(252, 'x');  // 256 bytes with ".pol"
    for (const std::string& bad : {std::string("../victim"), std::string("a\x01" "b"), std::string(""),
                                   std::string(".."), long_name, std::string("collages")}) {
        SCOPED_TRACE(plat::printable_name(bad));
        test::ScratchDir dir;
        // One level down, so that "../victim.pol" lies inside the scratch directory.
        fs::create_directory("work");
        fs::current_path("work");
        test::write_file("../victim", {1, 2, 3});
        test::write_file("../victim.pol", polygon_bytes(1, {{0, 0}}));
        write_names("polygons", {bad, "ok"});
        write_names("collages", {bad, "ok"});
        make_store({}, {});
        write_names("polygons", {bad, "ok"});
        write_names("collages", {bad, "ok"});
        std::string err;
        for (const char* keys : {" pr0{enter}", " s0{enter}"}) {
            EXPECT_EQ(run_capturing(keys, err), 1) << keys;
            EXPECT_TRUE(one_line(err) && err.find(": record 0: ") != std::string::npos) << err;
        }
        // The listing shows control characters escaped.
        EXPECT_EQ(test::run("drovane", " pr"), 2);
        if (bad == "a\x01" "b") {
            EXPECT_TRUE(console_has("     a\\x01b ... 0"));
        }
        // Deleting the record removes only the record, and says so.
        EXPECT_EQ(test::run("drovane", " pl0{enter}{shot note} d0{enter}y me"), 0);
        EXPECT_EQ(read_names("polygons"), Names{"ok"});
        EXPECT_EQ(read_names("collages"), Names{"ok"});
        EXPECT_TRUE(test::exists("../victim") && test::exists("../victim.pol"));
        fs::current_path("..");
    }
}

TEST(DrovaneNames, StoredNameCheckTable) {
    for (const std::string& ok : {std::string("blossom"), std::string("a.polygon"), std::string("my fern"),
                                  std::string(251, 'x'), std::string("apf"), std::string("bild5"),
                                  std::string("apf1x"), std::string("x.tmp.0badcafg")})
        EXPECT_EQ(drovane::stored_name_problem(ok), "") << ok;
    for (const std::string& bad :
         {std::string(252, 'x'), std::string("polygons"), std::string("collages"), std::string("newf"),
          std::string("cancel"), std::string("screen0"), std::string("screen1"), std::string("newpar"),
          std::string("apf0dat"), std::string("apfeldat"), std::string("copymand"), std::string("bild4"),
          std::string("newjulia"), std::string("newsegs"), std::string("oldnodes.lock"), std::string("apar.lock"),
          std::string("selvar-123.png")})
        EXPECT_NE(drovane::stored_name_problem(bad), "") << bad;
}

// Files of an interrupted save or deletion that no inventory names, and that
// parse as what they are, do not block their name: the next save replaces them.
TEST(DrovaneNames, LeftFilesOfTheStoresDoNotBlockTheirName) {
    test::ScratchDir dir;
    make_store({"a"}, {"q"});
    test::write_file("p.pol", polygon_bytes(2, {{0, 0}, {1, 1}}));
    test::write_file("c", collage_bytes({{1, 1, {0.5, 0, 0, 0.5, 0, 0}}}));
    test::write_file("c.pol", polygon_bytes(2, {{0, 0}, {1, 1}}));
    EXPECT_EQ(test::run("drovane", " pc" + kSquareCorners + "yp{enter} e"), 0);
    EXPECT_EQ(read_names("polygons"), (Names{"q", "p"}));
    EXPECT_EQ(test::read_file("p.pol"), polygon_bytes(3, {{0, 0}, {1, 0}, {1, 1}}));
    std::string keys = " ";  // appended: see MissingInventoriesEndWithTheFileError
    keys += saved_collage({cartesian(0.5, 0, 0, 0.5, 0, 0), cartesian(0.5, 0, 0, 0.5, 0.5, 0)}, "c") + "me";
    EXPECT_EQ(test::run("drovane", keys), 0);
    EXPECT_EQ(read_names("collages"), (Names{"a", "c"}));
    EXPECT_EQ(read_collage("c").size(), 2u);
}

TEST(DrovaneNames, NamesWithInnerBlanksAreStoredAndReadBack) {
    test::ScratchDir dir;
    make_store({"blossom"}, {"blossom"});
    std::string keys = " ";  // appended: see MissingInventoriesEndWithTheFileError
    keys += saved_collage({cartesian(0.5, 0, 0, 0.5, 0, 0), cartesian(0.5, 0, 0, 0.5, 0.5, 0)}, "my fern") + "me";
    EXPECT_EQ(test::run("drovane", keys), 0);
    EXPECT_EQ(read_names("collages"), (Names{"blossom", "my fern"}));
    EXPECT_EQ(read_names("polygons"), (Names{"blossom", "my fern"}));
    EXPECT_EQ(read_collage("my fern").size(), 2u);
    EXPECT_EQ(test::read_file("my fern.pol").size(), 122u);
    EXPECT_EQ(test::run("drovane", " s1{enter}d{shot data}"), 2);
    EXPECT_TRUE(console_has(" number of collage mappings h = 2"));
}

// A refused name is blanked and asked for again in its place, its reason on
// the row under it: twenty refusals leave the page as one does, at every name
// prompt of the stores.
TEST(DrovaneNames, RefusedNamesAreAskedAgainInPlace) {
    const std::string maps = "nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0, 0) + cartesian(0.5, 0, 0, 0.5, 0.5, 0) + "y";
    struct Case {
        std::string to_name;  // keys up to the name prompt
        const char* prompt;
        int row;  // of the prompt, and of the reply but for the editor's name
    };
    const Case cases[] = {
        {" " + maps, " Choose a name for the new collage:", 1},
        {" " + maps + "c{enter}", " Name des Polygons:", 2},
        {" pc" + kSquareCorners + "y", " under which name should this polygon be stored ?", 3},
        {" ps", " Name des Polygons:", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        test::ScratchDir dir;
        make_store({"blossom"}, {"blossom"});
        std::string once = c.to_name, many = c.to_name;
        // For the editor's name the proposed one is cleared first.
        const std::string refused = (c.row == 3 ? "{esc}" : "") + std::string("a/b{enter}");
        once += refused;
        for (int i = 0; i < 20; ++i) many += refused;
        EXPECT_EQ(test::run("drovane", once + "{shot once}"), 2);
        const std::string page = test::console_text();
        EXPECT_EQ(test::console_line(c.row).rfind(c.prompt, 0), 0u) << page;
        const int reply_row = c.row == 3 ? 4 : c.row;
        EXPECT_EQ(test::console_line(reply_row + 1), " a file name has no directory part; please choose another name");
        EXPECT_EQ(test::console_line(reply_row).find("a/b"), std::string::npos);  // blanked
        EXPECT_EQ(test::run("drovane", many + "{shot many}"), 2);
        EXPECT_EQ(test::console_text(), page);
        // Taken, the name's reason goes too.
        EXPECT_EQ(test::run("drovane", once + "blossom{enter}{shot taken}"), 2);
        EXPECT_FALSE(console_has(" a file name has no directory part; please choose another name"));
    }
}

// A first Esc clears the proposed name and the name typed next is stored; a
// first Backspace edits it; Esc on the empty name leaves the store, saying so.
TEST(DrovaneNames, AFirstEscClearsTheProposedNameASecondLeavesTheStore) {
    struct Case {
        const char* reply;
        Names polygons;  // afterwards
    };
    const Case cases[] = {
        {"{esc}tri{enter} e", {"blossom", "tri"}},
        {"{bs}n2{enter} e", {"blossom", "new polygon2"}},
        {"{esc}{esc}{shot left}", {"blossom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        test::ScratchDir dir;
        make_store({"blossom"}, {"blossom"});
        const bool left = std::string(c.reply).find("left") != std::string::npos;
        EXPECT_EQ(test::run("drovane", " pc" + kSquareCorners + "y" + c.reply), left ? 2 : 0);
        EXPECT_EQ(read_names("polygons"), c.polygons);
        for (const std::string& name : c.polygons) EXPECT_TRUE(test::exists(name + ".pol")) << name;
        if (left) {
            EXPECT_TRUE(console_has(" Nothing was stored; press any key"));
            EXPECT_FALSE(test::exists("new polygon.pol"));
        }
    }
}

// A name registered for a polygon is that of a polygon file that is there and
// holds a polygon; else it is refused on one line and asked again. A save's
// own name is taken for the polygon file it writes.
TEST(DrovaneNames, ARegisteredNameNeedsItsPolygonFile) {
    const std::string maps = "nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0, 0) + cartesian(0.5, 0, 0, 0.5, 0.5, 0) + "y";
    struct Case {
        std::string to_name;
        const char* typed;
        const char* line;  // the refusal
        std::string taken;
        Names polygons;  // afterwards
    };
    const Case cases[] = {
        {" ps", "tri", " there is no polygon file tri.pol; please choose another name", "sq{enter}e",
         {"blossom", "sq"}},
        {" ps", "bad", " bad.pol holds no polygon; please choose another name", "sq{enter}e", {"blossom", "sq"}},
        {" " + maps + "c{enter}", "tri", " there is no polygon file tri.pol; please choose another name",
         "c{enter}nme", {"blossom", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to_name + c.typed);
        test::ScratchDir dir;
        make_store({"blossom"}, {"blossom"});
        test::write_file("sq.pol", polygon_bytes(2, {{0, 0}, {1, 1}}));
        test::write_file("bad.pol", {1, 2, 3});
        const std::string refused = c.to_name + c.typed + "{enter}";
        EXPECT_EQ(test::run("drovane", refused + "{shot refused}"), 2);
        EXPECT_TRUE(console_has(c.line));
        EXPECT_EQ(test::run("drovane", refused + c.taken), 0);
        EXPECT_EQ(read_names("polygons"), c.polygons);
    }
}

// Before the answer to the rewrite of "collages", the next line says how many
// stored collages the answer y makes the list forget; n keeps them.
TEST(DrovaneCollages, TheRewriteQuestionSaysHowManyCollagesTheListForgets) {
    struct Case {
        Names stored;
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {{}, "c", " y: the list forgets no collage; it names no other"},
        {{"blossom"}, "c", " y: the list forgets its 1 other collage (its file stays); n keeps it"},
        {{"a", "b", "a"}, "c", " y: the list forgets its 2 other collages (their files stay); n keeps them"},
        {{"a", "b"}, "a", " y: the list forgets its 1 other collage (its file stays); n keeps it"},
    };
    const std::vector<std::string> maps{cartesian(0.5, 0, 0, 0.5, 0, 0), cartesian(0.5, 0, 0, 0.5, 0.5, 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const bool rewrite : {false, true}) {
            test::ScratchDir dir;
            make_store(c.stored, {"blossom"});
            std::string keys = " ";  // appended: see MissingInventoriesEndWithTheFileError
            keys += saved_collage(maps, c.name);
            keys.pop_back();  // the answer
            EXPECT_EQ(test::run("drovane", keys + "{shot asked}"), 2);
            EXPECT_EQ(test::console_line(3), " Should the inventary file 'collages' be completely rewritten (y/n)?");
            EXPECT_EQ(test::console_line(4), c.line);
            EXPECT_EQ(test::run("drovane", keys + (rewrite ? "yme" : "nme")), 0);
            Names after = rewrite ? Names{} : c.stored;
            after.push_back(c.name);
            EXPECT_EQ(read_names("collages"), after);
            for (const std::string& n : c.stored) EXPECT_TRUE(test::exists(n)) << n;
        }
    }
}

// A name registered for a polygon file that is not there, or a stored collage
// whose file went: the choice is refused on one line and the program goes on.
TEST(DrovaneStores, AChoiceNamingAMissingFileIsRefusedOnOneLine) {
    struct Case {
        const char* keys;
        const char* missing;
        const char* line;
        const char* back;  // keys from the menu the refusal went back to, to the end
    };
    const Case cases[] = {
        {" pr1{enter}", "ghost.pol", " ghost.pol: no such file; press any key", "e"},
        {" s1{enter}", "ghost", " ghost: no such file; press any key", "e"},
        {" s1{enter}", "ghost.pol", " ghost.pol: no such file; press any key", "e"},
        // Initiator 10 of the level display: back to the collage menu.
        {" fa10{enter}1{enter}", "ghost.pol", " ghost.pol: no such file; press any key", "me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        test::ScratchDir dir;
        make_store({"blossom", "ghost"}, {"blossom", "ghost"});
        std::filesystem::remove(c.missing);
        EXPECT_EQ(test::run("drovane", std::string(c.keys) + "{shot refused}"), 2);
        EXPECT_TRUE(console_has(c.line));
        // A key, and the program goes on to its menu, and to its end.
        EXPECT_EQ(test::run("drovane", std::string(c.keys) + " " + c.back), 0);
    }
}

// The store lock held by another instance: every change and read of the
// stores says so on one line, and nothing is written.
TEST(DrovaneLocks, ABusyStoreIsSaidSoAndNothingIsWritten) {
    const std::string maps = "nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0, 0) + cartesian(0.5, 0, 0, 0.5, 0.5, 0) + "y";
    const char* const busy = " The stores are in use by another program; press any key";
    for (const std::string& keys : {" " + maps, " pc" + kSquareCorners + "y", std::string(" ps"),
                                    std::string(" d0{enter}y"), std::string(" pl0{enter}"), std::string(" s0{enter}"),
                                    std::string(" pr0{enter}")}) {
        SCOPED_TRACE(keys);
        test::ScratchDir dir;
        make_store({"a", "b"}, {"a", "p"});
        const std::set<std::string> names = files_here();
        std::map<std::string, std::vector<uint8_t>> before;
        for (const std::string& f : names) before[f] = test::read_file(f);
        plat::file_lock_wait_cap(0);
        {
            const plat::FileLock other = plat::file_lock(drovane::kCollageInventory, 0);
            ASSERT_GE(other.fd, 0);
            EXPECT_EQ(test::run("drovane", keys + "{shot busy}"), 2);
            EXPECT_TRUE(console_has(busy));
        }
        plat::file_lock_wait_cap(-1);
        for (const auto& [f, bytes] : before) EXPECT_EQ(test::read_file(f), bytes) << f;
        std::set<std::string> now = files_here();
        for (const char* extra : {"busy.png", "busy.pix", "busy.txt", "collages.lock"}) now.erase(extra);
        EXPECT_EQ(now, names);
    }
}

// Temporaries go when the lock is next taken only when they are provably the
// stores': of an inventory or of the journal (those of the files an
// unfinished change writes go as it is finished: DrovaneEveryFault). The
// user's own files shaped like temporaries stay, even under a stored name, and
// so do other programs'.
TEST(DrovaneLocks, TakingTheLockRemovesOnlyTheTemporariesOfFilesTheStoresHold) {
    test::ScratchDir dir;
    make_store({"blossom"}, {"blossom", "tri"});
    struct Case {
        const char* file;
        bool removed;
    };
    const Case cases[] = {
        {"collages.tmp.0badcafe", true},  {"polygons.tmp.00000000", true}, {"stores.journal.tmp.00c0ffee", true},
        // The user's files.
        {"report.tmp.deadbeef", false},   {"notes.tmp.0123abcd", false},   {"my thesis.tmp.cafebabe", false},
        {"backup.tmp.20241224", false},
        // Of stored names, and of names the stores do not hold.
        {"blossom.tmp.12345678", false},  {"blossom.pol.tmp.12345678", false}, {"tri.pol.tmp.abcdef01", false},
        {"tri.tmp.abcdef01", false},      {"sv.tmp.abcdef01", false},      {"my fern.pol.tmp.00000001", false},
        // Other programs' temporaries, and files that only look alike.
        {"apar.tmp.0badcafe", false},     {"bild1.tmp.12345678", false},   {"screen0.tmp.00000000", false},
        {"oldints.tmp.abcdef01", false},  {"notes.tmp.0badcafg", false},   {"notes.tmp.0BADCAFE", false},
    };
    for (const Case& c : cases) test::write_file(c.file, {1});
    EXPECT_EQ(test::run("drovane", " psblossom{enter}e"), 0);
    for (const Case& c : cases) EXPECT_EQ(test::exists(c.file), !c.removed) << c.file;
}

// --- Interruptions -------------------------------------------------------------

// Runs keys with the file layer's fault seam stopping the program at file
// operation n: killed in a child process, or failing with err in this one.
// False when the run had fewer than n operations and went to its end.
bool interrupted_at(int n, bool kill, int err, const std::string& keys) {
    plat::headless::set_keys(keys);
    const test::Interrupted r = test::interrupted_at(static_cast<uint64_t>(n), kill, err,
                                                     [] { return plat::run_program("drovane", drovane::program); });
    if (kill) {
        EXPECT_TRUE(r.status == -SIGKILL || r.status == 0) << "status " << r.status;
    } else {
        EXPECT_TRUE(r.status == 1 || r.status == 0) << "status " << r.status;
        if (r.status == 1) {
            EXPECT_TRUE(one_line(r.err)) << r.err;
        }
    }
    return r.status != 0;
}

// Every name of the inventories has its files, each whole and of its kind
// (the stores' own files parse as what they are), and no temporary is left.
void expect_stores_consistent() {
    for (const std::string& c : read_names("collages")) {
        const std::vector<MappingRecord> recs = read_collage(c);
        EXPECT_TRUE(!recs.empty() && static_cast<int>(recs.size()) == recs[0].n) << c;
        EXPECT_EQ(test::read_file(c + ".pol").size(), 122u) << c;
    }
    for (const std::string& p : read_names("polygons")) EXPECT_EQ(test::read_file(p + ".pol").size(), 122u) << p;
    for (const std::string& f : files_here()) EXPECT_EQ(f.find(".tmp."), std::string::npos) << f;
}

const char* const kBusy = " The stores are in use by another program; press any key";
const char* const kChanged = " 'collages' was changed by another program; nothing was done; press any key";

// Every way of stopping at every file operation in turn, until a run goes to
// its end; check sees the files after each. Then the same keys run again to
// their end: the same name can be saved again, and the stores are consistent
// with their files and hold no temporary.
void at_every_operation(const std::function<void()>& setup, const std::string& keys,
                        const std::function<void(bool finished)>& check) {
    for (const auto& [kill, err] : {std::pair{true, 0}, {false, EIO}, {false, ENOSPC}}) {
        int n = 1;
        for (; n < 100; ++n) {
            SCOPED_TRACE(testing::Message() << (kill ? "killed" : "failed") << " at operation " << n << " errno " << err);
            test::ScratchDir dir;
            setup();
            const bool stopped = interrupted_at(n, kill, err, keys);
            check(!stopped);
            EXPECT_EQ(test::run("drovane", keys), 0);
            expect_stores_consistent();
            if (!stopped) break;
        }
        EXPECT_GT(n, 5);
        EXPECT_LT(n, 100);
    }
}

void expect_collage_whole(const std::string& name) {
    EXPECT_EQ(test::read_file(name), collage_bytes({{1, 1, {0.5, 0, 0, 0.5, 0, 0}}})) << name;
    EXPECT_EQ(test::read_file(name + ".pol"), polygon_bytes(3, {{0, 0}, {1, 0}, {0, 1}})) << name;
}

TEST(DrovaneInterrupted, SavingACollageLosesNothing) {
    std::string keys = " ";  // appended: see MissingInventoriesEndWithTheFileError
    keys += saved_collage({cartesian(0.5, 0, 0, 0.5, 0, 0), cartesian(0.5, 0, 0, 0.5, 0.5, 0)}, "c") + "me";
    at_every_operation([] { make_store({"a", "b"}, {"a"}); }, keys, [](bool finished) {
        const Names collages = read_names("collages"), polygons = read_names("polygons");
        EXPECT_TRUE(collages == (Names{"a", "b"}) || collages == (Names{"a", "b", "c"}));
        EXPECT_TRUE(polygons == Names{"a"} || polygons == (Names{"a", "c"}));
        EXPECT_EQ(test::read_file("collages").size() % 256, 0u);
        expect_collage_whole("a");
        expect_collage_whole("b");
        // A named collage has its files whole.
        if (collages.size() == 3) {
            EXPECT_EQ(test::read_file("c").size(), 80u);
            EXPECT_EQ(test::read_file("c.pol").size(), 122u);
        }
        if (finished) {
            EXPECT_EQ(collages.size(), 3u);
        }
    });
}

TEST(DrovaneInterrupted, DeletingACollageLosesNothingElse) {
    at_every_operation([] { make_store({"a", "b", "c"}, {"a"}); }, " d1{enter}yme", [](bool finished) {
        const Names collages = read_names("collages");
        EXPECT_TRUE(collages == (Names{"a", "b", "c"}) || collages == (Names{"a", "c"}));
        // Files go only once the inventory no longer names them.
        if (collages.size() == 3) expect_collage_whole("b");
        expect_collage_whole("a");
        expect_collage_whole("c");
        if (finished) {
            EXPECT_FALSE(test::exists("b") || test::exists("b.pol"));
        }
    });
}

TEST(DrovaneInterrupted, DeletingAPolygonLosesNothingElse) {
    at_every_operation([] { make_store({}, {"p", "q", "r"}); }, " pl0{enter}e", [](bool finished) {
        const Names polygons = read_names("polygons");
        EXPECT_TRUE(polygons == (Names{"p", "q", "r"}) || polygons == (Names{"q", "r"}));
        if (polygons.size() == 3) {
            EXPECT_TRUE(test::exists("p.pol"));
        }
        EXPECT_TRUE(test::exists("q.pol") && test::exists("r.pol"));
        if (finished) {
            EXPECT_FALSE(test::exists("p.pol"));
        }
    });
}

TEST(DrovaneInterrupted, StoringAConstructedPolygonNeverLeavesANameWithoutItsFile) {
    at_every_operation([] { make_store({"a"}, {"p"}); }, " pc" + kSquareCorners + "ysq{enter} e", [](bool finished) {
        const Names polygons = read_names("polygons");
        EXPECT_TRUE(polygons == Names{"p"} || polygons == (Names{"p", "sq"}));
        for (const std::string& p : polygons) EXPECT_EQ(test::read_file(p + ".pol").size(), 122u) << p;
        if (polygons.size() == 2) {
            EXPECT_EQ(test::read_file("sq.pol"), polygon_bytes(3, {{0, 0}, {1, 0}, {1, 1}}));
        }
        if (finished) {
            EXPECT_EQ(polygons.size(), 2u);
        }
    });
}

// --- Every change of the stores, stopped at each of its file operations ---------

// Every file of the directory with its bytes, but the locks.
using Files = std::map<std::string, std::vector<uint8_t>>;
Files files_now() {
    Files out;
    for (const std::string& f : files_here())
        if (f.size() < 5 || f.compare(f.size() - 5, 5, ".lock") != 0) out[f] = test::read_file(f);
    return out;
}

// The stores opened once, as any save, read or deletion opens them first.
void open_stores() {
    EXPECT_EQ(plat::run_program("drovane", [] { const drovane::StoreLock lock = drovane::lock_stores(); }), 0);
}

struct StoreScenario {
    const char* name;
    std::string keys;
};

std::string save_keys_of(const std::string& name, bool new_inventory) {
    std::string keys = " ";
    keys += saved_collage({cartesian(0.5, 0, 0, 0.5, 0, 0), cartesian(0.5, 0, 0, 0.5, 0.5, 0)}, name, new_inventory);
    return keys + "me";
}

const StoreScenario kStoreScenarios[] = {
    {"SaveCollage", save_keys_of("foo", false)},
    {"SaveCollageNewInventory", save_keys_of("foo", true)},
    // The user's report.tmp.deadbeef has the form of a temporary of "report".
    {"SaveCollageUnderTheNameOfAUserTemporary", save_keys_of("report", false)},
    {"StorePolygon", " pc" + kSquareCorners + "ysq{enter} e"},
    {"RegisterName", " psblossom{enter}e"},
    {"DeletePolygon", " pl0{enter}e"},
    {"DeleteCollage", " d0{enter}yme"},
};

struct FaultKind {
    const char* name;
    bool kill;
    int err;
};
const FaultKind kFaultKinds[] = {{"Killed", true, 0}, {"Eio", false, EIO}, {"Enospc", false, ENOSPC}};

// A store beside the user's own files, some shaped like temporaries.
void store_with_user_files() {
    // Record 0 of each inventory has files that only it names.
    make_store({"b", "blossom"}, {"p", "blossom"});
    for (const char* f : {"report.tmp.deadbeef", "notes.tmp.0123abcd", "my thesis.tmp.cafebabe", "notes"})
        test::write_file(f, {'m', 'i', 'n', 'e'});
}

// Whatever stops a change at any of its file operations, once the stores are
// next opened they are as before the change or as after it, and nothing else
// (no torn change, no leftover, no file of the user touched); the same keys
// again then end as they end after a clean run from there.
struct DrovaneEveryFault : testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(DrovaneEveryFault, EndsAsACleanRunFromBeforeOrAfterTheChange) {
    const StoreScenario& sc = kStoreScenarios[std::get<0>(GetParam())];
    const FaultKind& fk = kFaultKinds[std::get<1>(GetParam())];
    Files before, once, twice;
    {
        test::ScratchDir dir;
        store_with_user_files();
        before = files_now();
        ASSERT_EQ(test::run("drovane", sc.keys), 0);
        once = files_now();
        ASSERT_EQ(test::run("drovane", sc.keys), 0);
        twice = files_now();
    }
    ASSERT_NE(once, before);
    int n = 1;
    for (; n < 200; ++n) {
        SCOPED_TRACE(testing::Message() << fk.name << " at operation " << n);
        test::ScratchDir dir;
        store_with_user_files();
        const bool stopped = interrupted_at(n, fk.kill, fk.err, sc.keys);
        open_stores();
        const Files opened = files_now();
        const bool done = opened == once;
        EXPECT_TRUE(done || opened == before);
        EXPECT_EQ(test::run("drovane", sc.keys), 0);
        EXPECT_TRUE(files_now() == (done ? twice : once));
        if (!stopped) break;
    }
    EXPECT_GT(n, 5);
    EXPECT_LT(n, 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, DrovaneEveryFault,
                         testing::Combine(testing::Range(std::size_t{0}, std::size(kStoreScenarios)),
                                          testing::Range(std::size_t{0}, std::size(kFaultKinds))),
                         [](const testing::TestParamInfo<DrovaneEveryFault::ParamType>& param_info) {
                             return std::string(kStoreScenarios[std::get<0>(param_info.param)].name) +
                                    kFaultKinds[std::get<1>(param_info.param)].name;
                         });

// --- Two instances ----------------------------------------------------------------

// What an instance's shots show: whether it did its change (it did not say
// it was refused at its lock) and the name it listed as record 0.
struct Outcome {
    bool done = false;
    std::string listed;
};

Outcome outcome_of(const std::string& who) {
    Outcome o;
    const std::vector<uint8_t> after = test::read_file(who + "-after.txt");
    const std::string text(after.begin(), after.end());
    o.done = text.find(kBusy) == std::string::npos && text.find(kChanged) == std::string::npos &&
             text.find(" 'polygons' was changed by another program") == std::string::npos;
    if (test::exists(who + "-listed.txt")) {
        const std::vector<uint8_t> l = test::read_file(who + "-listed.txt");
        const std::string listing(l.begin(), l.end());
        const auto at = listing.find(" ... 0\n");
        const auto start = at == std::string::npos ? at : listing.rfind("\n     ", at);
        if (start != std::string::npos) o.listed = listing.substr(start + 6, at - start - 6);
    }
    return o;
}

// Instance A runs keys(A) and stops itself right before its file operation n;
// instance B runs keys(B) to its end meanwhile; then A goes on to its end.
// False when A had fewer than n operations. keys(who) takes the shot
// who-after where the change is refused or done (and who-listed at its
// listing).
bool interleaved_at(uint64_t n, std::string (*keys)(const std::string& who), Outcome& a, Outcome& b) {
    static Outcome* b_out = nullptr;
    b_out = &b;
    const bool stopped =
        test::two_instances_at(n, "drovane", drovane::program, keys("A"), keys("B"), [] { *b_out = outcome_of("B"); });
    a = outcome_of("A");
    return stopped;
}

std::string save_keys(const std::string& who) {
    const std::string maps = "nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0, 0) + cartesian(0.5, 0, 0, 0.5, 0.5, 0) + "y";
    const std::string name = who == "A" ? "sa" : "sb";
    return " " + maps + "{shot " + who + "-after}" + name + "{enter}" + name + "{enter}n";
}

std::string delete_keys(const std::string& who) { return " d0{enter}{shot " + who + "-listed}y{shot " + who + "-after}"; }

// Two saves at once: each that did not say it was refused is in both
// inventories, with its files whole; nothing else is lost.
TEST(DrovaneInstances, TwoSavesAtEveryStepBothTakeEffectOrOneIsRefused) {
    uint64_t n = 1;
    for (; n < 200; ++n) {
        SCOPED_TRACE(testing::Message() << "A stopped before operation " << n);
        test::ScratchDir dir;
        make_store({"a", "b"}, {"a"});
        Outcome a{}, b{};
        const bool stopped = interleaved_at(n, save_keys, a, b);
        std::multiset<std::string> collages{"a", "b"}, polygons{"a"};
        for (const auto& [o, name] : {std::pair{a, "sa"}, {b, "sb"}})
            if (o.done) collages.insert(name), polygons.insert(name);
        const Names c = read_names("collages"), p = read_names("polygons");
        EXPECT_EQ(std::multiset<std::string>(c.begin(), c.end()), collages);
        EXPECT_EQ(std::multiset<std::string>(p.begin(), p.end()), polygons);
        EXPECT_TRUE(a.done);  // A goes on once B is over
        expect_stores_consistent();
        if (!stopped) break;
    }
    EXPECT_GT(n, 20u);
}

// Two deletions of record 0 at once: each deletes the name it listed, or
// says that it was refused; a stale listing never deletes another collage.
TEST(DrovaneInstances, TwoDeletionsAtEveryStepEachDeleteTheCollageChosen) {
    uint64_t n = 1;
    for (; n < 200; ++n) {
        SCOPED_TRACE(testing::Message() << "A stopped before operation " << n);
        test::ScratchDir dir;
        make_store({"a", "b", "c"}, {});
        Outcome a{}, b{};
        const bool stopped = interleaved_at(n, delete_keys, a, b);
        std::set<std::string> left{"a", "b", "c"};
        for (const Outcome& o : {a, b})
            if (o.done && stopped) {
                EXPECT_EQ(left.erase(o.listed), 1u) << o.listed;
            }
        const Names c = read_names("collages");
        if (stopped) {
            EXPECT_EQ(std::set<std::string>(c.begin(), c.end()), left);
            EXPECT_TRUE(a.done || b.done);
        }
        for (const std::string gone : {"a", "b", "c"})
            if (!left.count(gone)) {
                EXPECT_FALSE(test::exists(gone) || test::exists(gone + ".pol")) << gone;
            }
        expect_stores_consistent();
        if (!stopped) break;
    }
    EXPECT_GT(n, 10u);
}

std::string polygon_keys(const std::string& who) {
    if (who == "A") return " pc" + kSquareCorners + "y{shot A-after}pa{enter} e";
    return " pl0{enter}{shot B-after}";
}

// A polygon stored while another instance deletes one: each change not
// refused takes effect, and every name keeps its file.
TEST(DrovaneInstances, AStoreAndADeletionOfPolygonsAtEveryStep) {
    uint64_t n = 1;
    for (; n < 200; ++n) {
        SCOPED_TRACE(testing::Message() << "A stopped before operation " << n);
        test::ScratchDir dir;
        make_store({}, {"p", "q"});
        Outcome a{}, b{};
        const bool stopped = interleaved_at(n, polygon_keys, a, b);
        Names want;
        if (!(b.done && stopped)) want.push_back("p");
        want.push_back("q");
        if (a.done) want.push_back("pa");
        EXPECT_EQ(read_names("polygons"), want);
        EXPECT_EQ(test::exists("p.pol"), !(b.done && stopped));
        expect_stores_consistent();
        if (!stopped) break;
    }
    EXPECT_GT(n, 10u);
}

TEST(DrovaneInterrupted, ALevelThatDoesNotFitKeepsThePreviousOne) {
    test::ScratchDir dir;
    make_store({"blossom"}, {"blossom"});
    // The complete unit square at level 0, then level 1 of the collage.
    const std::string level0 = " s0{enter}a2{enter}";
    plat::fault_set(plat::FaultAction::none, 0);
    plat::headless::set_keys(level0);
    EXPECT_EQ(plat::run_program("drovane", drovane::program), 2);
    const uint64_t before = plat::fault_operations();
    const std::vector<uint8_t> square = test::read_file("screen0");
    ASSERT_GT(square.size(), 100000u * 6);
    // The operation that puts level 1 in place: failing it and everything
    // before it must leave level 0.
    plat::fault_set(plat::FaultAction::none, 0);
    plat::fault_trace(true);
    plat::headless::set_keys(level0 + " ");
    EXPECT_EQ(plat::run_program("drovane", drovane::program), 2);
    uint64_t commit = 0;
    for (std::size_t i = 0; i < plat::fault_traced().size(); ++i)
        if (plat::fault_traced()[i] == "rename screen0") commit = i + 1;
    plat::fault_trace(false);
    ASSERT_GT(commit, before + 1);
    for (const uint64_t n : {before + 1, (before + commit) / 2, commit}) {
        SCOPED_TRACE(n);
        test::write_file("screen0", {});
        EXPECT_TRUE(interrupted_at(static_cast<int>(n), false, ENOSPC, level0 + " "));
        // The level-0 file of this run is whole, and nothing of level 1 replaced it.
        EXPECT_EQ(test::read_file("screen0"), square);
    }
}

}  // namespace
