// Five programs in one working directory: each declares the files it creates,
// and no store or delete of one program takes, replaces or erases a file of
// another. Saved screens of quorin are locked and cleaned like every store.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "quorin/quorin.h"
#include "tests/support.h"
#include "tests/test_drovane_support.h"
#include "tests/two_instances.h"

namespace selvar { extern const plat::ProgramFiles kFiles; }
namespace quorin { extern const plat::ProgramFiles kFiles; }
namespace drovane { extern const plat::ProgramFiles kFiles; }

namespace {

namespace fs = std::filesystem;
using namespace drovane_test;
using Names = std::vector<std::string>;

TEST(SuiteFiles, EachFileHasTheProgramThatDeclaresIt) {
    struct Case {
        const char* name;
        const char* owner;  // the first program of the suite declaring it, or nullptr
    };
    const Case cases[] = {
        {"apar", "selvar"},          {"apf12dat", "selvar"},       {"apf3newdat", "selvar"},
        {"apf1gonedat", "selvar"},   {"apar.tmp.0badcafe", "selvar"}, {"apar.lock", "selvar"},
        {"apf12newdat.tmp.00000000", "selvar"}, {"selvar-001.png", "selvar"}, {"apfelpar", "selvar"},
        {"bild1", "quorin"},         {"bild4.lock", "quorin"},     {"oldjulia", "quorin"},
        {"screen1", "quorin"},       {"tamblet-017.png", "tamblet"}, {"oldints", "plinsk"},
        {"newsegs.tmp.abcdef01", "plinsk"}, {"x.pol", "drovane"}, {"collages.lock", "drovane"},
        // The level-file pairs' locks.
        {"oldjulia.lock", "quorin"},  {"screen0.lock", "quorin"},   {"oldints.lock", "plinsk"},
        // Near misses belong to nobody.
        {"apf", nullptr},            {"apfdat", nullptr},          {"apf1x2dat", nullptr},
        {"bild5", nullptr},          {"bild", nullptr},            {".pol", nullptr},
        {"apar.tmp.0badcafg", nullptr}, {"apar.tmp.0badcaf", nullptr}, {"apar.tmp.0BADCAFE", nullptr},
        {"selvar-.png", nullptr},    {"blossom", nullptr},         {".lock", nullptr},
    };
    for (const Case& c : cases) {
        const char* owner = plat::suite_file_owner(c.name);
        EXPECT_EQ(owner ? std::string(owner) : "-", c.owner ? std::string(c.owner) : "-") << c.name;
    }
    // A program can ask for the others only.
    EXPECT_EQ(plat::suite_file_owner("x.pol", &drovane::kFiles), nullptr);
    EXPECT_STREQ(plat::suite_file_owner("screen0", &drovane::kFiles), "quorin");
}

// Every program's files, each with bytes of its own, planted in one
// directory beside the shipped data, and files of the user's.
const char* const kPlanted[] = {
    "apar.tmp.0badcafe", "apf3newdat", "apf1gonedat", "apf12dat", "newpar", "copyscreen", "copymand", "rand",
    "apar.lock", "selvar-001.png", "apf12newdat.tmp.12345678",
    "bild1", "bild2", "bild3", "bild4", "bild2.tmp.12345678", "oldjulia", "newjulia", "oldjulia.tmp.0badcafe",
    "bild4.lock", "quorin-002.png",
    "screen0", "screen1", "screen0.tmp.00000000", "tamblet-003.png",
    "oldnodes", "newnodes", "oldsegs", "newsegs", "oldints", "newints", "newints.tmp.abcdef01", "plinsk-004.png",
    "polygons.tmp.0badcafe", "triangle.pol.tmp.12345678", "drovane-005.png",
    // The user's own files shaped like temporaries: no program declares them,
    // so no clean-up may take them.
    "report.tmp.deadbeef", "notes.tmp.0123abcd", "my thesis.tmp.cafebabe", "backup.tmp.20241224",
};

std::map<std::string, std::vector<uint8_t>> plant() {
    std::map<std::string, std::vector<uint8_t>> planted;
    uint8_t b = 1;
    for (const char* name : kPlanted) {
        planted[name] = {b, static_cast<uint8_t>(b + 1), 7, 7};
        test::write_file(name, planted[name]);
        ++b;
    }
    return planted;
}

// Each store and delete of each program, and the files of that program (which
// it may change or clean up).
struct Change {
    const char* program;
    const plat::ProgramFiles* own;
    std::string keys;
};

std::vector<Change> every_store_and_delete() {
    const std::string maps = "nc2{enter}" + cartesian(0.5, 0, 0, 0.5, 0, 0) + cartesian(0.5, 0, 0, 0.5, 0.5, 0) + "y";
    const std::string square = real(0) + real(0) + "yy" + real(1) + real(0) + "yy" + real(1) + real(1) + "yny";
    return {
        {"selvar", &selvar::kFiles, " m{enter}{enter} xsy"},
        {"selvar", &selvar::kFiles, " r ffd yy"},
        {"quorin", &quorin::kFiles, " bg7{enter}ynt2{enter}50{enter}yns1{enter}yr1{enter}y"},
        // The workshop: each typed name that is another program's file is
        // refused, then a name of its own taken.
        {"drovane", &drovane::kFiles, " " + maps + "bild1{enter}apar.tmp.0badcafe{enter}sv{enter}oldjulia{enter}sv{enter}n"},
        {"drovane", &drovane::kFiles, " pc" + square + "yapf12newdat{enter}sq{enter} e"},
        {"drovane", &drovane::kFiles, " psnewints{enter}bild2{enter}blossom{enter}e"},
        {"drovane", &drovane::kFiles, " d0{enter}yme"},
        {"drovane", &drovane::kFiles, " pl0{enter}e"},
    };
}

TEST(SuiteFiles, StoresAndDeletesOfEveryProgramLeaveOtherProgramsFilesAlone) {
    for (const Change& c : every_store_and_delete()) {
        SCOPED_TRACE(std::string(c.program) + c.keys);
        test::ScratchDir dir;
        test::copy_shipped_data();
        const auto planted = plant();
        const std::vector<uint8_t> collages = test::read_file("collages"), polygons = test::read_file("polygons"),
                                   apar = test::read_file("apar");
        EXPECT_NE(test::run(c.program, c.keys), 1);  // no file error
        int changed = 0;
        for (const auto& [name, bytes] : planted) {
            if (plat::declares_file(*c.own, name)) continue;
            EXPECT_TRUE(test::exists(name) && test::read_file(name) == bytes) << name;
            ++changed;
        }
        EXPECT_GT(changed, 20);
        // The change did take place.
        const bool stores_changed = test::read_file("collages") != collages || test::read_file("polygons") != polygons ||
                                    test::read_file("apar") != apar || test::read_file("bild1") != planted.at("bild1");
        EXPECT_TRUE(stores_changed);
    }
}

// Inventory records that name other programs' files, or files of the user
// that are no collage or polygon: deleting a record removes only the record,
// says so on one line, and erases nothing.
TEST(SuiteFiles, InventoryRecordsNamingOtherFilesLoseOnlyTheirRecord) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    const auto planted = plant();
    test::write_file("notes", {'m', 'i', 'n', 'e'});
    test::write_file("notes.pol", {'m', 'i', 'n', 'e'});
    write_names("collages", {"apar", "notes", "blossom"});
    write_names("polygons", {"bild3", "oldnodes", "notes", "triangle"});
    const std::vector<uint8_t> apar = test::read_file("apar");
    // Reading such a record is the one-line file error: the inventory is damaged.
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::run("drovane", " s0{enter}"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "drovane: collages: record 0: apar: the name of a file of the program selvar\n");
    EXPECT_EQ(test::run("drovane", " d0{enter}y{shot apar}"), 2);
    EXPECT_TRUE(console_has(" apar kept: the name of a file of the program selvar"));
    EXPECT_TRUE(console_has(" Only the record was removed; press any key"));
    EXPECT_EQ(test::run("drovane", " d0{enter}y{shot notes}"), 2);
    EXPECT_TRUE(console_has(" notes kept: no collage file"));
    EXPECT_EQ(read_names("collages"), Names{"blossom"});
    for (const char* keys : {" pl0{enter} e", " pl0{enter} e"}) EXPECT_EQ(test::run("drovane", keys), 0);
    EXPECT_EQ(test::run("drovane", " pl0{enter}{shot pol}"), 2);
    EXPECT_TRUE(console_has(" notes.pol kept: no polygon file"));
    EXPECT_EQ(read_names("polygons"), Names{"triangle"});
    EXPECT_EQ(test::read_file("apar"), apar);
    EXPECT_EQ(test::read_file("notes"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(test::read_file("notes.pol"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    for (const auto& [name, bytes] : planted) {
        if (plat::declares_file(drovane::kFiles, name)) continue;
        EXPECT_EQ(test::read_file(name), bytes) << name;
    }
}

// --- quorin's saved screens -------------------------------------------------------

// The preimage picture of c = 0: no escape-time workers, which a forked child would lack.
const std::string kSaveOne = " bc0{enter}0{enter}yp1{enter}ynns1{enter}y";

TEST(QuorinScreens, ABusyScreenIsSaidSoAndNothingIsWritten) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    test::write_file("bild1", std::vector<uint8_t>(614400, 3));
    plat::file_lock_wait_cap(0);
    {
        const plat::FileLock other = plat::file_lock("bild1", 0);  // another instance saving it
        ASSERT_GE(other.fd, 0);
        EXPECT_EQ(test::run("quorin", kSaveOne + "{shot busy}"), 2);
        EXPECT_TRUE(test::shows_text("screen nr. 1 is in use by another program; press any key", 1, 463, 7));
        EXPECT_EQ(test::read_file("bild1"), std::vector<uint8_t>(614400, 3));
    }
    plat::file_lock_wait_cap(-1);
    EXPECT_EQ(test::run("quorin", kSaveOne), 2);
    EXPECT_NE(test::read_file("bild1"), std::vector<uint8_t>(614400, 3));
}

// A save killed, or failing with EIO or ENOSPC, at each of its file
// operations; then a whole save: the screen is whole after each, and no
// temporary stays once the next save has run.
TEST(QuorinScreens, AnInterruptedSaveLeavesNothingOnceTheNextSaveRan) {
    for (const auto& [kill, err] : {std::pair{true, 0}, {false, EIO}, {false, ENOSPC}}) {
        int n = 1;
        for (; n < 100; ++n) {
            SCOPED_TRACE(testing::Message() << (kill ? "killed" : "failed") << " at operation " << n << " errno " << err);
            test::ScratchDir dir;
            test::copy_shipped_data();
            plat::headless::set_keys(kSaveOne);
            const int status = test::interrupted_at(static_cast<uint64_t>(n), kill, err, [] {
                                   return plat::run_program("quorin", quorin::program);
                               }).status;
            if (test::exists("bild1")) {
                EXPECT_EQ(test::read_file("bild1").size(), 614400u);
            }
            EXPECT_EQ(test::run("quorin", kSaveOne), 2);
            EXPECT_EQ(test::read_file("bild1").size(), 614400u);
            for (const auto& e : fs::directory_iterator("."))
                EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
            if (status == 2) break;  // the run went to its end: every operation was tried
        }
        EXPECT_GT(n, 5);
        EXPECT_LT(n, 100);
    }
}

// Two instances saving screen 1, one stopped before each of its file
// operations while the other saves: neither removes what the other writes,
// both end well, and the screen is whole.
TEST(QuorinScreens, TwoSavesAtEveryStepBothEndWell) {
    uint64_t n = 1;
    for (; n < 100; ++n) {
        SCOPED_TRACE(testing::Message() << "A stopped before operation " << n);
        test::ScratchDir dir;
        test::copy_shipped_data();
        const bool stopped = test::two_instances_at(n, "quorin", quorin::program, kSaveOne, kSaveOne);
        EXPECT_EQ(test::read_file("bild1").size(), 614400u);
        if (!stopped) break;
    }
    EXPECT_GT(n, 5u);
}

}  // namespace
