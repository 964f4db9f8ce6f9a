// The level-file pairs of every program: one run of levels at a time in a
// directory, leftovers of killed runs removed, every interruption of a level
// leaving whole levels, the real file-size limit, and the 6-byte real of the
// level records against its plain arithmetic definition.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/real48.h"
#include "platform/fault.h"
#include "platform/files.h"
#include "platform/level_files.h"
#include "platform/program.h"
#include "platform/title.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

// A run of levels of one program: keys up to the level loop (level 0, or
// level 1 where the loop builds it at once), then one key per further level.
struct Scenario {
    const char* name;
    const char* program;
    const char* start;
    const char* first;   // the file that holds the last whole level
    const char* second;  // its partner
    bool side_by_side;   // the second file is written beside the first, not from it
};

const Scenario kScenarios[] = {
    {"preimages", "quorin", " bc-1{enter}0{enter}yp1{enter}y", "oldjulia", "newjulia", false},
    {"inverse iteration", "quorin", " bc-1{enter}0{enter}yi0.3{enter}0.1{enter}1y", "screen0", "screen1", false},
    {"gallery", "tamblet", " 14{enter}i10{enter}  ", "screen0", "screen1", true},
    {"workshop", "drovane", " s{enter}a9{enter} ", "screen0", "screen1", false},
    {"curve by nodes", "plinsk", " g{enter}{enter}n", "oldnodes", "newnodes", false},
    {"curve by segments", "plinsk", " g15{enter}{enter}n", "oldsegs", "newsegs", false},
    {"Cantor set", "plinsk", " c2{enter}{enter}{enter}{enter}{enter}y", "oldints", "newints", false},
    {"staircase", "plinsk", " sp", "oldints", "newints", false},
};

constexpr int kFurtherLevels = 2;

std::string keys_to(const Scenario& sc, int further) { return sc.start + std::string(static_cast<std::size_t>(further), 'y'); }

std::vector<std::string> temporaries() {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("."))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) found.push_back(e.path().filename());
    return found;
}

std::vector<uint8_t> read_or_empty(const char* name) { return test::exists(name) ? test::read_file(name) : std::vector<uint8_t>{}; }

// The contents the first (and second) file has after each level of a clean
// run, level 0 included: that one is what the first file holds when the run
// fails at the first file creation after the first file's first commit.
struct Levels {
    std::vector<std::vector<uint8_t>> first, second;
    std::vector<uint8_t> level0;
};

bool among(const std::vector<std::vector<uint8_t>>& levels, const std::vector<uint8_t>& file) {
    return std::find(levels.begin(), levels.end(), file) != levels.end();
}

Levels clean_levels(const Scenario& sc) {
    Levels l;
    for (int further = 0; further <= kFurtherLevels; ++further) {
        test::ScratchDir dir;
        test::copy_shipped_data();
        EXPECT_EQ(test::run(sc.program, keys_to(sc, further)), 2) << sc.name;
        l.first.push_back(read_or_empty(sc.first));
        l.second.push_back(read_or_empty(sc.second));
    }
    test::ScratchDir dir;
    test::copy_shipped_data();
    plat::fault_trace(true);
    EXPECT_EQ(test::run(sc.program, keys_to(sc, 0)), 2);
    const std::vector<std::string> trace = plat::fault_traced();
    plat::fault_trace(false);
    std::size_t n = 0;
    while (n < trace.size() && trace[n] != "rename " + std::string(sc.first)) ++n;
    while (n < trace.size() && trace[n].rfind("create ", 0) != 0) ++n;
    EXPECT_LT(n, trace.size());
    plat::fault_set(plat::FaultAction::fail, n + 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::run(sc.program, keys_to(sc, 0)), 1);
    testing::internal::GetCapturedStderr();
    plat::fault_clear();
    l.level0 = read_or_empty(sc.first);
    EXPECT_FALSE(l.level0.empty());
    l.first.push_back(l.level0);
    return l;
}

// Runs the keys with the fault seam acting at operation n: killed in a child
// process, or failing with err in this one. False when the run had fewer
// operations.
bool interrupted_at(const Scenario& sc, const std::string& keys, uint64_t n, bool kill, int err) {
    const test::Interrupted r = test::interrupted_at(n, kill, err, [&] { return test::run(sc.program, keys); });
    if (r.acted && !kill) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    return r.acted;
}

// Killed, or failing with EIO or ENOSPC, at every file operation of a run of
// levels: the first file holds a whole level (or none yet); a failure leaves
// no temporary, and the next clean run removes what a kill left. Side-by-side
// files hold the same level after a failure.
// One case per scenario, so that the runner spreads them over its workers.
class EveryInterruption : public testing::TestWithParam<Scenario> {};

TEST_P(EveryInterruption, LeavesWholeLevels) {
    const Scenario& sc = GetParam();
    const Levels levels = clean_levels(sc);
    const std::string keys = keys_to(sc, kFurtherLevels);
    test::ScratchDir dir;
    test::copy_shipped_data();
    plat::fault_set(plat::FaultAction::none, 0);
    ASSERT_EQ(test::run(sc.program, keys), 2);
    const uint64_t operations = plat::fault_operations();
    plat::fault_clear();
    struct Mode {
        bool kill;
        int err;
    };
    for (const Mode mode : {Mode{false, EIO}, Mode{false, ENOSPC}, Mode{true, 0}}) {
        int interruptions = 0;
        for (uint64_t n = 1; n <= operations; ++n) {
            SCOPED_TRACE(testing::Message() << (mode.kill ? "killed" : std::strerror(mode.err)) << " at " << n);
            if (!interrupted_at(sc, keys, n, mode.kill, mode.err)) continue;
            ++interruptions;
            EXPECT_TRUE(among(levels.first, read_or_empty(sc.first))) << sc.first;
            if (sc.side_by_side) {
                EXPECT_TRUE(among(levels.second, read_or_empty(sc.second))) << sc.second;
                // Level 0 is written to the first file alone; from level 1
                // on both hold the same level.
                if (!mode.kill && read_or_empty(sc.first) != levels.level0) {
                    EXPECT_EQ(read_or_empty(sc.first).size(), read_or_empty(sc.second).size());
                }
            }
            if (!mode.kill) {
                EXPECT_EQ(temporaries(), std::vector<std::string>{});
            }
        }
        EXPECT_GT(interruptions, 10);
        EXPECT_EQ(test::run(sc.program, keys), 2);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        EXPECT_TRUE(among(levels.first, read_or_empty(sc.first)));
    }
}

// The file operations of a clean run of the keys.
uint64_t operations_of(const Scenario& sc, const std::string& keys) {
    plat::fault_set(plat::FaultAction::none, 0);
    EXPECT_EQ(test::run(sc.program, keys), 2);
    const uint64_t operations = plat::fault_operations();
    plat::fault_clear();
    return operations;
}

// The blue copy of a level of sparse pixel records: every colour 1.
std::vector<uint8_t> blue_copy(std::vector<uint8_t> level) {
    for (std::size_t i = 0; i + 6 <= level.size(); i += 6) {
        level[i + 4] = 1;
        level[i + 5] = 0;
    }
    return level;
}

// The pair as the next run of levels finds it, once its take has settled what
// a kill left: both files hold the same level (the second a blue copy, for
// side-by-side files), or neither holds one yet. Only the initial set of
// side-by-side files goes to the first file alone.
void expect_one_level(const Scenario& sc, const Levels& levels) {
    {
        plat::LevelFiles f;
        ASSERT_TRUE(plat::level_files_take(f, sc.first, sc.second, 1));
    }
    const std::vector<uint8_t> first = read_or_empty(sc.first), second = read_or_empty(sc.second);
    EXPECT_TRUE(among(levels.first, first) || (first.empty() && second.empty())) << sc.first;
    if (sc.side_by_side && first == levels.level0) return;
    EXPECT_EQ(second, sc.side_by_side ? blue_copy(first) : first)
        << sc.first << " " << first.size() << " bytes, " << sc.second << " " << second.size() << " bytes";
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Killed, or failing with EIO or ENOSPC, at every file operation of a run of
// levels of every pair whose two files are written, then a clean run: both
// files hold one level (a kill's half-done change set right by the next
// take), and no temporary stays.
TEST_P(EveryInterruption, LeavesBothFilesOfAPairAtOneLevel) {
    const Scenario& sc = GetParam();
    if (!sc.side_by_side && std::string(sc.first) == "screen0") GTEST_SKIP() << "only screen0 is written";
    const Levels levels = clean_levels(sc);
    const std::string keys = keys_to(sc, kFurtherLevels);
    test::ScratchDir dir;
    test::copy_shipped_data();
    const uint64_t operations = operations_of(sc, keys);
    for (const int err : {EIO, ENOSPC, 0}) {
        for (uint64_t n = 1; n <= operations; ++n) {
            SCOPED_TRACE(testing::Message() << (err == 0 ? "killed" : std::strerror(err)) << " at " << n);
            for (const char* name : {sc.first, sc.second}) fs::remove(name);
            if (!interrupted_at(sc, keys, n, err == 0, err)) continue;
            expect_one_level(sc, levels);
        }
    }
    EXPECT_EQ(test::run(sc.program, keys), 2);
    expect_one_level(sc, levels);
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, EveryInterruption, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& param_info) {
                             std::string name =
                                 std::string(param_info.param.program) + "_" + param_info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// While another process holds a program's level files, a run of levels is
// refused and touches nothing: neither the other run's level nor its
// temporaries. Once the files are free, the leftovers are removed.
TEST(LevelFiles, ASecondInstanceIsRefusedAndRemovesNothing) {
    for (const Scenario& sc : kScenarios) {
        SCOPED_TRACE(sc.name);
        test::ScratchDir dir;
        test::copy_shipped_data();
        const std::vector<uint8_t> level(240, 7);  // whole records of every size
        const std::string temp1 = std::string(sc.first) + ".tmp.0badcafe";
        const std::string temp2 = std::string(sc.second) + ".tmp.0badcafe";
        for (const std::string& name : {std::string(sc.first), std::string(sc.second), temp1, temp2})
            test::write_file(name, level);
        {
            // The first instance, as another process holds it: a lock of its own open file.
            const plat::FileLock other = plat::file_lock(sc.first, 0);
            ASSERT_FALSE(other.busy);
            EXPECT_EQ(test::run(sc.program, keys_to(sc, kFurtherLevels)), 2);
            for (const std::string& name : {std::string(sc.first), std::string(sc.second), temp1, temp2})
                EXPECT_EQ(read_or_empty(name.c_str()), level) << name;
        }
        EXPECT_EQ(test::run(sc.program, keys_to(sc, kFurtherLevels)), 2);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        EXPECT_NE(read_or_empty(sc.first), level);
    }
}

// The refusal is one line on the console where the run starts there.
TEST(LevelFiles, TheRefusalSaysTheFilesAreInUse) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    const plat::FileLock other = plat::file_lock("screen0", 0);
    EXPECT_EQ(test::run("drovane", " s{enter}a9{enter}"), 2);
    EXPECT_NE(test::console_text().find("the level files are in use by another program; press any key"),
              std::string::npos)
        << test::console_text();
}

std::vector<uint8_t> records(int n, uint8_t salt) {
    std::vector<uint8_t> v(static_cast<std::size_t>(n) * 12);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 31 + salt);
    return v;
}

struct Doubling {
    int thrown_at;  // throws at this record (counted from 1), never when 0
    int seen = 0;
    std::string title;  // the window title at the last record
};

// Each record twice; throws where told, as a cut level unwinds out of a tick.
void doubling_step(void* context, const void* record, plat::RecordWriter& out) {
    Doubling& d = *static_cast<Doubling*>(context);
    if (++d.seen == d.thrown_at) throw std::runtime_error("cut");
    d.title = plat::title_text(0);
    plat::writer_put(out, record);
    plat::writer_put(out, record);
}

// A pair of 12-byte level files "old" and "new", taken, in a scratch directory.
struct LevelPair : testing::Test {
    test::ScratchDir dir;
    plat::LevelFiles f;
    void SetUp() override { ASSERT_TRUE(plat::level_files_take(f, "old", "new", 12)); }
};

// An exception out of a level step leaves the previous level whole in both
// files and no temporary; the next step starts from that level.
TEST_F(LevelPair, AnExceptionOutOfAStepLeavesThePreviousLevel) {
    // Large enough that its sync and renames run beside the ticks.
    const std::vector<uint8_t> level = records(100000, 3);
    test::write_file("old", level);
    for (const int at : {1, 50000, 100000}) {
        Doubling d{at, 0, ""};
        EXPECT_THROW(plat::level_files_step(f, doubling_step, &d), std::runtime_error);
        EXPECT_EQ(test::read_file("old"), level);
        EXPECT_FALSE(test::exists("new"));
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
    plat::title_reset();
    EXPECT_EQ(plat::title_text(0).find("files"), std::string::npos);
    Doubling d{0, 0, ""};
    f.level = 3;
    plat::level_files_step(f, doubling_step, &d);
    // The title told the level and its size while it was built, and no more.
    EXPECT_NE(d.title.find("level 3, files 2 x "), std::string::npos) << d.title;
    EXPECT_NE(d.title.find(" MB"), std::string::npos) << d.title;
    EXPECT_EQ(plat::title_text(0).find("files"), std::string::npos) << plat::title_text(0);
    EXPECT_EQ(test::read_file("old").size(), 2 * level.size());
    EXPECT_EQ(test::read_file("new"), test::read_file("old"));
    // Both names may share the new version; the next level must not write through it.
    plat::level_files_step(f, doubling_step, &d);
    EXPECT_EQ(test::read_file("old").size(), 4 * level.size());
    EXPECT_EQ(test::read_file("new"), test::read_file("old"));
}

// Where the file system has no hard links the pair copies the new level:
// both files the same, two files, and still no temporary.
TEST_F(LevelPair, WithoutHardLinksThePairCopies) {
    const std::vector<uint8_t> level = records(1000, 5);
    test::write_file("old", level);
    plat::fault_trace(true);
    Doubling d{0, 0, ""};
    plat::level_files_step(f, doubling_step, &d);
    const std::vector<std::string> trace = plat::fault_traced();
    plat::fault_trace(false);
    const auto link = std::find(trace.begin(), trace.end(), "link old");
    ASSERT_NE(link, trace.end());
    EXPECT_EQ(fs::hard_link_count("old"), 2u);

    test::write_file("old", level);
    fs::remove("new");
    plat::fault_set(plat::FaultAction::fail, static_cast<uint64_t>(link - trace.begin()) + 1, EPERM);
    plat::level_files_step(f, doubling_step, &d);
    EXPECT_STREQ(plat::fault_last_operation(), "link");
    plat::fault_clear();
    EXPECT_EQ(test::read_file("old").size(), 2 * level.size());
    EXPECT_EQ(test::read_file("new"), test::read_file("old"));
    EXPECT_EQ(fs::hard_link_count("old"), 1u);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// What a kill leaves at each step of a pair's commit, "new" the second file
// and "old" the first, as the next take finds it: the change is undone while
// the first file's new version still waits (both back at the old level, or
// the second missing again where it had none), and finished once it is in
// place. The moved-aside states are those of a file
// system without hard links.
TEST(LevelFiles, TheTakeSettlesWhatAKilledCommitLeft) {
    const std::vector<uint8_t> before = records(2, 1), after = records(4, 2);
    struct Case {
        const char* step;
        bool aside;
        char mark;         // the mark's last digit: a, the second had an old version; c, none; 0: no mark
        bool first_waits;  // the first file's new version not renamed yet
        const std::vector<uint8_t>* first;
        const std::vector<uint8_t>* second;  // nullptr: missing
        const std::vector<uint8_t>* level;   // what both hold after the take
        bool second_had_none;                // undone, the second file is missing again
    };
    const Case cases[] = {
        {"old second linked aside", true, 0, true, &before, &before, &before, false},
        {"old second moved aside", true, 0, true, &before, nullptr, &before, false},
        {"marked", true, 'a', true, &before, &before, &before, false},
        {"marked, it had none", false, 'c', true, &before, nullptr, &before, true},
        {"second replaced", true, 'a', true, &before, &after, &before, false},
        {"second replaced, it had none", false, 'c', true, &before, &after, &before, true},
        {"second put back, the mark left", false, 'a', true, &before, &before, &before, false},
        {"first replaced", true, 'a', false, &after, &after, &after, false},
        {"first replaced, it had none", false, 'c', false, &after, &after, &after, false},
        {"first replaced, old second dropped", false, 'a', false, &after, &after, &after, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        test::ScratchDir dir;
        test::write_file("old", *c.first);
        if (c.second) test::write_file("new", *c.second);
        if (c.aside) test::write_file("new.tmp.0000000b", before);
        if (c.mark) test::write_file(std::string("new.tmp.0000000") + c.mark, {});
        if (c.first_waits) test::write_file("old.tmp.12345678", after);
        {
            plat::LevelFiles f;
            ASSERT_TRUE(plat::level_files_take(f, "old", "new", 12));
        }
        EXPECT_EQ(test::read_file("old"), *c.level);
        EXPECT_EQ(read_or_empty("new"), c.second_had_none ? std::vector<uint8_t>{} : *c.level);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
}

struct Marks {
    std::vector<int> seen;
    std::size_t throw_at;  // a piece holding this item throws
};

void mark_part(void* context, std::size_t begin, std::size_t end) {
    Marks& m = *static_cast<Marks*>(context);
    for (std::size_t i = begin; i < end; ++i) {
        if (i == m.throw_at) throw std::runtime_error("piece");
        ++m.seen[i];
    }
}

// The pieces of a batch cover every item once, whatever the count; an
// exception in any piece reaches the caller after all pieces ended.
TEST(LevelFiles, ParallelPartsCoverEveryItemOnce) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{100003}}) {
        Marks m{std::vector<int>(count), SIZE_MAX};
        plat::parallel_parts(count, 1000, mark_part, &m);
        EXPECT_EQ(std::count(m.seen.begin(), m.seen.end(), 1), static_cast<std::ptrdiff_t>(count)) << count;
    }
    for (const std::size_t at : {std::size_t{0}, std::size_t{50000}, std::size_t{100002}}) {
        Marks m{std::vector<int>(100003), at};
        EXPECT_THROW(plat::parallel_parts(100003, 1000, mark_part, &m), std::runtime_error) << at;
    }
}

// A file-size limit with SIGXFSZ at its default in the parent: the write
// fails, the one-line "File too large" ends the program, no temporary stays
// and the level before is whole.
TEST(LevelFiles, AFileSizeLimitEndsWithTheOneLineError) {
    struct Case {
        const char* program;
        std::string keys;
        const char* message;
    };
    const Case cases[] = {
        {"quorin", " bc0{enter}0{enter}yp1{enter}" + std::string(14, 'y'), "quorin: newjulia: File too large\n"},
        {"tamblet", " 6{enter}i2{enter} yy", "tamblet: screen0: File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        test::ScratchDir dir;
        test::copy_shipped_data();
        const std::string cmd = "bash -c \"trap - XFSZ; ulimit -f 200; exec " + std::string(REPLAY_BIN) + " " +
                                c.program + " '" + c.keys + "'\" 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        const int status = pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << out;
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
}

// The 6-byte real as plain arithmetic: the significand rounded to 40 bits,
// halves to even, by frexp and ldexp.
uint64_t reference_bits(double x) {
    if (std::isnan(x)) return 0;
    const bool negative = std::signbit(x);
    if (std::isinf(x)) return 0x7FFFFFFFFFFFull | uint64_t{negative} << 47;
    if (x == 0) return 0;
    int exp = 0;
    const double frac = std::frexp(std::fabs(x), &exp);  // [0.5, 1)
    double sig = std::ldexp(frac, 40);                    // [2^39, 2^40), exact
    const double lower = std::floor(sig), rest = sig - lower;
    sig = rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2) != 0) ? lower + 1 : lower;
    if (sig == std::ldexp(1.0, 40)) {
        sig /= 2;
        ++exp;
    }
    const int e = exp - 1 + 129;
    if (e < 1) return 0;
    if (e > 255) return 0x7FFFFFFFFFFFull | uint64_t{negative} << 47;
    const auto m = static_cast<uint64_t>(sig) & ((uint64_t{1} << 39) - 1);
    return static_cast<uint64_t>(e) | m << 8 | uint64_t{negative} << 47;
}

TEST(LevelFiles, TheRealCodecIsThePlainArithmetic) {
    std::mt19937_64 random(20261224);
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1.0 / 3, -2.0 / 3, 1e-300, 5e-324, 1e300,
                                  std::ldexp(1.0, -128), std::ldexp(1.0, -129), std::ldexp(1.0, -129) * 1.5,
                                  std::ldexp(1.0, 127), std::ldexp(1.0, 126) * (2 - std::ldexp(1.0, -40)),
                                  std::ldexp(1.0, 126) * (2 - std::ldexp(1.0, -41)), INFINITY, -INFINITY, NAN};
    for (int i = 0; i < 200000; ++i) {
        // Random bit patterns over every exponent, and values near ties.
        values.push_back(std::bit_cast<double>(random()));
        const double near = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 100);
        values.push_back(near);
        values.push_back(std::bit_cast<double>((std::bit_cast<uint64_t>(near) & ~uint64_t{0x1FFF}) | 0x1000));
    }
    for (const double x : values) {
        ASSERT_EQ(kit::real48_bits(x), reference_bits(x)) << x;
        const uint64_t v = kit::real48_bits(x);
        if ((v & 0xFF) != 0 && std::fabs(x) < std::ldexp(1.0, 126)) {
            const double back = kit::real48_value(v);
            ASSERT_EQ(kit::real48_bits(back), v) << x;
            ASSERT_LE(std::fabs(back - x), std::ldexp(std::fabs(x), -40)) << x;
        }
    }
}

}  // namespace
