// The streamed record files: reader, crash-safe writer and level step, the
// fault seam under them, and the suite's file-name check.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/record_stream.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

// Runs small program bodies that write, read or step files of fixed-size records, then compares
// exit status, error line, file bytes and directory listing with what a commit, an abandoned write
// or a failure must leave. Bodies go through run_body, which turns a program's end into a value
// the test can check. They are plain function pointers, so settings reach them through g_records.
// File names are relative, so a test that touches files builds its ScratchDir first. The listing
// is sorted because directory iteration has no fixed order, and comparing it whole reveals a stray
// temporary.
std::vector<std::string> directory() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    int status;
    std::string err;
};

// Runs body as a program; its exit status and what it wrote to standard error.
Outcome run_body(void (*body)()) {
    plat::headless::set_keys("");
    // Capture must surround the whole run. Google Test allows one capture of standard error at a
    // time, so the text is collected here before another run_body can start.
    testing::internal::CaptureStderr();
    const int status = plat::run_program("t", body);
    return {status, testing::internal::GetCapturedStderr()};
}

// Number of records write_records produces; set it before passing that function to run_body, which
// takes no arguments for it.
uint64_t g_records = 0;

// The six bytes are overlapping windows that together cover bits 0 to 32 of the product. The
// multiplier is odd, so indices below 2^33 give different records, and a lost, repeated or swapped
// record shows on reading. Record 1 starts B1 CD, record 0 is all zeros.
void record_of(uint64_t i, uint8_t* r) {
    for (int b = 0; b < 6; ++b) r[b] = static_cast<uint8_t>((i * 2654435761u) >> (b * 5));
}

void write_records() {
    plat::RecordWriter w = plat::writer_begin("recs", 6);
    uint8_t r[6];
    for (uint64_t i = 0; i < g_records; ++i) {
        record_of(i, r);
        plat::writer_put(w, r);
    }
    // Reached only if no put ended the program, and checked before the commit gives up the writer.
    EXPECT_EQ(plat::writer_count(w), g_records);
    plat::writer_commit(w);
}

// Compares contents only; the caller must compare the returned count, since a file cut at a record
// boundary would otherwise look right.
uint64_t read_records() {
    plat::RecordReader rd = plat::reader_open("recs", 6);
    uint8_t r[6], want[6];
    uint64_t n = 0;
    while (plat::reader_next(rd, r)) {
        record_of(n++, want);
        if (std::memcmp(r, want, 6) != 0) ADD_FAILURE() << "record " << n - 1;
    }
    plat::reader_close(rd);
    return n;
}

void read_to_end() {
    plat::RecordReader rd = plat::reader_open("recs", 6);
    uint8_t r[6];
    while (plat::reader_next(rd, r)) {
    }
}

TEST(RecordStream, WritesAndReadsBackEveryRecordAcrossBuffers) {
    test::ScratchDir dir;
    // No records, one record, 65538 bytes (just over 64 KiB) and 1200006 bytes.
    for (const uint64_t n : {0ull, 1ull, 10923ull, 200001ull}) {
        g_records = n;
        EXPECT_EQ(run_body(write_records).status, 0);
        EXPECT_EQ(fs::file_size("recs"), 6 * n);
        EXPECT_EQ(read_records(), n);
        EXPECT_EQ(directory(), std::vector<std::string>{"recs"});  // no temporary left
    }
    // A partial last record is damage, not the end.
    test::write_file("recs", std::vector<uint8_t>(6 * 3 + 4, 1));
    // The file has 22 bytes: three whole records and 4 bytes of a fourth.
    const Outcome r = run_body(read_to_end);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t: recs: file ends inside a record\n");
    // A missing file is the file error.
    fs::remove("recs");
    EXPECT_EQ(run_body(read_to_end).err, "t: recs: No such file or directory\n");
}

void write_then_end() {
    plat::RecordWriter w = plat::writer_begin("keep", 6);
    uint8_t r[6] = {7, 7, 7, 7, 7, 7};
    // 300000 bytes, more than the writer buffers, so part of the new version has already been
    // written when the program ends without a commit.
    for (int i = 0; i < 50000; ++i) plat::writer_put(w, r);
    plat::end_program(0);  // as a window closed in the middle of a level would
}

TEST(RecordStream, UncommittedWriterLeavesTheOldFileAndNoTemporary) {
    test::ScratchDir dir;
    test::write_file("keep", {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(run_body(write_then_end).status, 0);
    EXPECT_EQ(test::read_file("keep"), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(directory(), std::vector<std::string>{"keep"});
}

// A pair of files just past the size that is committed live is committed with the window served meanwhile; the
// window closes at the n-th tick (the tick throws, as a close does), for
// every n the commit has. Both files hold the same version afterwards, old or
// new, and no temporary stays.
int g_ticks = 0, g_close_at = 0;
bool g_closed = false;

void close_at_tick() {
    if (++g_ticks == g_close_at) {
        g_closed = true;
        throw plat::ProgramEnd{0, "", false};
    }
}

void commit_large_pair() {
    plat::RecordWriter w = plat::writer_begin("pair1", 6);
    const uint8_t record[6] = {2, 2, 2, 2, 2, 2};
    for (int i = 0; i < (1 << 20) / 6 + 1; ++i) plat::writer_put(w, record);
    plat::writer_commit_also(w, "pair2");
    plat::end_program(0);
}

TEST(RecordStream, AWindowClosedWhileAPairIsCommittedLeavesBothAtOneVersion) {
    const std::vector<uint8_t> old_version(6 * ((1 << 20) / 6 + 1), 1);
    for (g_close_at = 1;; ++g_close_at) {
        SCOPED_TRACE(g_close_at);
        test::ScratchDir dir;
        test::write_file("pair1", old_version);
        test::write_file("pair2", old_version);
        g_ticks = 0;
        g_closed = false;
        plat::headless::set_tick_hook(close_at_tick);
        EXPECT_EQ(run_body(commit_large_pair).status, 0);
        plat::headless::set_tick_hook(nullptr);
        EXPECT_EQ(test::read_file("pair1"), test::read_file("pair2"));
        EXPECT_EQ(directory(), (std::vector<std::string>{"pair1", "pair2"}));
        if (!g_closed) break;  // past the commit's last tick
        ASSERT_LT(g_close_at, 100000);
    }
}

TEST(RecordStream, NewVersionKeepsPermissionBitsAndReplacesASymlinkWithoutFollowingIt) {
    test::ScratchDir dir;
    // The mask is fixed so that the mode of a newly created file can be predicted: 0666 without
    // 022 is 0644. It belongs to the whole process, so the test puts it back at the end.
    const mode_t old_mask = umask(022);
    g_records = 5;
    test::write_file("recs", {1});
    chmod("recs", 0600);
    EXPECT_EQ(run_body(write_records).status, 0);
    EXPECT_EQ(fs::status("recs").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // With the old file gone there are no permission bits to carry over, so the mask decides.
    fs::remove("recs");
    EXPECT_EQ(run_body(write_records).status, 0);
    EXPECT_EQ(static_cast<int>(fs::status("recs").permissions()), 0644);

    // A symlink planted at the name is replaced; what it pointed at is untouched.
    fs::remove("recs");
    test::write_file("elsewhere", {9, 9});
    fs::create_symlink("elsewhere", "recs");
    EXPECT_EQ(run_body(write_records).status, 0);
    EXPECT_FALSE(fs::is_symlink("recs"));
    EXPECT_EQ(test::read_file("elsewhere"), (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(read_records(), 5u);
    umask(old_mask);
}

// Every operation of a commit that fails leaves the old file whole, no
// temporary, and one line naming the file.
TEST(RecordStream, AFailureAtAnyOperationKeepsTheOldFile) {
    test::ScratchDir dir;
    g_records = 30000;  // several buffers
    const std::vector<uint8_t> old{4, 4, 4, 4, 4, 4};
    // Run n makes the nth operation fail. Declared outside the loop because the value it stops at
    // is the operation count plus one; the bound of 100 only stops a runaway.
    uint64_t n = 1;
    for (; n < 100; ++n) {
        SCOPED_TRACE(n);
        test::write_file("recs", old);
        plat::fault_set(plat::FaultAction::fail, n, ENOSPC);
        const Outcome r = run_body(write_records);
        const std::string op = plat::fault_last_operation();
        // Disarmed before the checks and the break, so no later writer meets the fault.
        plat::fault_clear();
        // No operation name means the run finished before its nth operation. With ten operations
        // this happens at n = 11.
        if (op.empty()) {
            EXPECT_EQ(r.status, 0);
            break;
        }
        SCOPED_TRACE(op);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "t: recs: No space left on device\n");
        // Once renamed the new file is there and only the directory sync failed.
        const bool renamed = op == "open directory" || op == "fsync directory";
        // 180000 bytes if the rename took place, otherwise the 6 old ones.
        EXPECT_EQ(test::read_file("recs").size(), renamed ? 6 * g_records : old.size());
        if (!renamed) {
            EXPECT_EQ(test::read_file("recs"), old);
        }
        EXPECT_EQ(directory(), std::vector<std::string>{"recs"});
    }
    // examine, create, 3 buffer writes, fsync, close, rename, open and fsync directory
    EXPECT_EQ(n, 11u);
}

struct Doubling {
    uint64_t seen = 0;
};

// Each record becomes itself and its successor: a level twice as long.
void doubling_step(void* context, const void* record, plat::RecordWriter& out) {
    auto& d = *static_cast<Doubling*>(context);
    ++d.seen;
    uint8_t r[6];
    std::memcpy(r, record, 6);
    // The unchanged copy goes first, so record i lands at 2i and its successor at 2i + 1. Each
    // level therefore appends one binary digit to the index: 10 becomes 10 11, then 10 11 11 12.
    plat::writer_put(out, r);
    r[0] = static_cast<uint8_t>(r[0] + 1);
    plat::writer_put(out, r);
}

TEST(RecordStream, LevelStepInPlaceAndToAnotherFile) {
    test::ScratchDir dir;
    test::write_file("level", {10, 0, 0, 0, 0, 0});
    Doubling d;
    for (int level = 0; level < 12; ++level) plat::level_step("level", "level", 6, doubling_step, &d);
    const std::vector<uint8_t> data = test::read_file("level");
    ASSERT_EQ(data.size(), 6u << 12);
    // Record i of the last level starts with 10 + the number of ones in i.
    for (std::size_t i = 0; i < (1u << 12); ++i) ASSERT_EQ(data[6 * i], 10 + __builtin_popcountll(i)) << i;
    EXPECT_EQ(d.seen, (1u << 12) - 1);

    plat::level_step("level", "next", 6, doubling_step, &d);
    EXPECT_EQ(fs::file_size("next"), 2 * data.size());
    EXPECT_EQ(test::read_file("level"), data);
    EXPECT_EQ(directory(), (std::vector<std::string>{"level", "next"}));
}

// Doubles "level" until the disk refuses a level; what the refused step left
// behind, checked in the child that ran it, as one line ("ok ..." when sound).
std::string fill_the_disk() {
    plat::headless::set_keys("");
    const std::vector<uint8_t> first{10, 0, 0, 0, 0, 0};
    test::write_file("level", first);
    Doubling d;
    // Counts completed steps only: it is not advanced when level_step throws, so the surviving
    // file must hold 2^level records.
    int level = 0;
    std::string message;
    try {
        for (; level < 40; ++level) plat::level_step("level", "level", 6, doubling_step, &d);
        return "the disk never filled";
    } catch (const plat::ProgramEnd& e) {
        message = e.message;
    }
    // Results are returned as text instead of using EXPECT, since a failure recorded in a child
    // process would not reach the parent's test report.
    const std::vector<uint8_t> data = test::read_file("level");
    if (data.size() != (6u << level)) return "level " + std::to_string(level) + " damaged: " + std::to_string(data.size());
    for (std::size_t i = 0; i < data.size() / 6; ++i)
        if (data[6 * i] != 10 + __builtin_popcount(static_cast<unsigned>(i))) return "record " + std::to_string(i);
    if (directory() != std::vector<std::string>{"level"}) return "a temporary was left";
    // Cuts the message after its first colon and space, so "t: level: File too large" would leave
    // "level: File too large".
    return "ok " + message.substr(message.find(':') + 2);
}

TEST(RecordStream, ALevelThatDoesNotFitLeavesThePreviousLevelIntact) {
    test::ScratchDir dir;
    EXPECT_EQ(test::in_child_with_small_disk(test::SmallDisk::file_size_limit, fill_the_disk), "ok level: File too large");
    const std::string full = test::in_child_with_small_disk(test::SmallDisk::tmpfs, fill_the_disk);
    // Comes after the file size check, so that half still counts where no tmpfs can be mounted.
    if (full == "skip") GTEST_SKIP() << "no tmpfs mount here (needs root or a user namespace)";
    EXPECT_EQ(full, "ok level: No space left on device");
}

void read_fifo() { plat::reader_open("fifo", 6); }

TEST(RecordStream, ReadsOnlyRegularFilesAndNeverWaitsOnAFifo) {
    test::ScratchDir dir;
    // Nothing ever opens the other end. A plain blocking open for reading would wait here forever,
    // so a regression shows as a hang.
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    const Outcome r = run_body(read_fifo);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t: fifo: not a regular file\n");
}

void remove_leftovers() { plat::writer_remove_leftovers("apar"); }

TEST(RecordStream, LeftoversOfInterruptedWritersAreRemovedAndNothingElse) {
    test::ScratchDir dir;
    // Only the second name is a leftover of "apar": eight hexadecimal digits after ".tmp.". The
    // others have seven digits, a letter g, or a different base name.
    for (const char* name : {"apar", "apar.tmp.0123abcd", "apar.tmp.0123abc", "apar.tmp.0123abcg", "apar2.tmp.00000000",
                             "xapar.tmp.00000000"})
        test::write_file(name, {1});
    // The name fits the pattern, but it is a directory and must stay.
    fs::create_directory("apar.tmp.ffffffff");
    EXPECT_EQ(run_body(remove_leftovers).status, 0);
    EXPECT_EQ(directory(), (std::vector<std::string>{"apar", "apar.tmp.0123abc", "apar.tmp.0123abcg",
                                                     "apar.tmp.ffffffff", "apar2.tmp.00000000",
                                                     "xapar.tmp.00000000"}));
}

const std::string kLongPol = std::string(251, 'a') + ".pol";  // its temporaries cut the name to fit
void remove_leftovers_of_three() { plat::writer_remove_leftovers_of({"collages", "x.pol", kLongPol}); }

TEST(RecordStream, LeftoversOfSeveralNamesAreTheirTemporariesOnly) {
    test::ScratchDir dir;
    const std::string long_temp = kLongPol.substr(0, 242) + ".tmp.0123abcd";
    for (const std::string& name : {std::string("collages.tmp.00000000"), std::string("x.pol.tmp.abcdef01"), long_temp,
                                    std::string("x.tmp.00000000"), std::string("report.tmp.deadbeef")})
        test::write_file(name, {1});
    EXPECT_EQ(run_body(remove_leftovers_of_three).status, 0);
    EXPECT_EQ(directory(), (std::vector<std::string>{"report.tmp.deadbeef", "x.tmp.00000000"}));
}

TEST(FileNames, PlainNamesPassAndEverythingElseIsRefused) {
    // 252 characters plus a suffix of 3 make 255, which passes; a suffix of 4 makes 256, which is
    // refused.
    const std::string long_name(252, 'a');
    struct Case {
        std::string name;
        std::size_t suffix;
        bool ok;
    } cases[] = {{"apf0", 3, true},           {"My_file-2.pol", 0, true}, {long_name, 3, true},
                 {long_name, 4, false},       {"", 0, false},             {".", 0, false},
                 {"..", 0, false},            {"../x/y.", 0, false},      {"/abs/path", 0, false},
                 {"a\\b", 0, false},          {"a\nb", 0, false},         {std::string("a\0b", 3), 0, false},
                 {"a b", 0, true},            {" ab", 0, false},          {"ab ", 0, false},
                 {" ", 0, false},             {"a*", 0, false},           {"\x81name", 0, false},
                 {"a\x7f", 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(plat::file_name_problem(c.name, c.suffix) == nullptr, c.ok) << plat::printable_name(c.name);
}

void create_with_odd_name() {
    // The literal is split because a hexadecimal escape takes every hex digit that follows;
    // joined, \x01b would be the single character 0x1B.
    plat::RecordWriter w = plat::writer_begin("a\x01" "b", 1);
    plat::writer_commit(w);
}

TEST(FileNames, AFileIsCreatedOnlyUnderAPlainName) {
    test::ScratchDir dir;
    const Outcome r = run_body(create_with_odd_name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t: a\\x01b: control character in file name\n");
    // The refusal leaves neither the file nor a temporary.
    EXPECT_EQ(directory(), std::vector<std::string>{});
}

// Holds a newline, an escape sequence that clears a terminal, a backslash and a byte outside
// ASCII.
void error_with_odd_name() { plat::file_error("bad\nname\x1b[2J\\\xff", ENOENT); }

TEST(FileNames, ErrorsPrintNamesOnOneLine) {
    test::ScratchDir dir;
    const Outcome r = run_body(error_with_odd_name);
    // The backslash itself is doubled, so a printed \x0A cannot be confused with a name that
    // contains those four characters.
    EXPECT_EQ(r.err, "t: bad\\x0Aname\\x1B[2J\\\\\\xFF: No such file or directory\n");
}

}  // namespace
