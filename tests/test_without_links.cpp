// A file system without hard links and without the exclusive rename (a file
// system in memory, as in a browser): every change of the catalogue and every
// run of levels must end with the same files as on a disk that has both, and
// the shims for what some libraries lack must give the native results.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/compat.h"
#include "platform/fault.h"
#include "platform/files.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::vector<uint8_t>>;

Files files_here() {
    Files files;
    for (const auto& e : fs::directory_iterator("."))
        if (e.is_regular_file()) files[e.path().filename().string()] = test::read_file(e.path().filename().string());
    return files;
}

struct Change {
    const char* name;
    const char* program;
    const char* keys;
};

// Catalogue changes that rename pictures onto free names (the deletion
// renumbers eight of them) and runs of levels of both kinds of pair.
const Change kChanges[] = {
    {"catalogue append", "selvar", " m{enter}{enter}xxsy"},
    {"catalogue overwrite", "selvar", " m{enter}{enter}xxsn3{enter}y"},
    {"catalogue deletion", "selvar", " r ffd yy"},
    {"preimages", "quorin", " bc-1{enter}0{enter}yp1{enter}yyy"},
    {"gallery", "tamblet", " 14{enter}i10{enter}  yy"},
    {"curve by nodes", "plinsk", " g{enter}{enter}nyy"},
    {"Cantor set", "plinsk", " c2{enter}{enter}{enter}{enter}{enter}yyy"},
};

struct Result {
    Files files;
    std::vector<std::string> links;  // the link operations tried
};

Result run_change(const Change& c, bool links) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    plat::fault_clear();
    plat::fault_no_links(!links);
    plat::fault_trace(true);
    EXPECT_EQ(test::run(c.program, c.keys), 2) << c.name;
    Result r;
    for (const std::string& op : plat::fault_traced())
        if (op.rfind("link ", 0) == 0) r.links.push_back(op);
    plat::fault_trace(false);
    plat::fault_clear();
    r.files = files_here();
    return r;
}

TEST(WithoutLinks, EveryChangeEndsWithTheSameFiles) {
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        const Result with = run_change(c, true), without = run_change(c, false);
        // The change does try links (or, in the catalogue, falls back to
        // them): the path without them is the one taken below.
        EXPECT_FALSE(without.links.empty());
        ASSERT_EQ(with.files.size(), without.files.size());
        for (const auto& [name, bytes] : with.files) {
            const auto other = without.files.find(name);
            ASSERT_NE(other, without.files.end()) << name;
            EXPECT_TRUE(other->second == bytes) << name;
        }
    }
}

// The exclusive rename still never overwrites, and a rename onto a free
// name still takes place.
TEST(WithoutLinks, TheExclusiveRenameRefusesAnExistingName) {
    test::ScratchDir dir;
    test::write_file("a", {1});
    test::write_file("b", {2});
    plat::fault_no_links(true);
    EXPECT_FALSE(plat::file_rename_new("a", "b"));
    EXPECT_TRUE(plat::file_rename_new("a", "c"));
    plat::fault_clear();
    EXPECT_EQ(test::read_file("b"), std::vector<uint8_t>{2});
    EXPECT_EQ(test::read_file("c"), std::vector<uint8_t>{1});
    EXPECT_FALSE(test::exists("a"));
}

// The stand-in for floating std::to_chars gives its text for every kind of
// double: integers wider than their shortest digits, powers of two (where
// the nearest decimal of a precision can miss), subnormals, random bits.
TEST(Compat, ShortestTextIsTheTextOfToChars) {
    std::vector<double> values = {0.0, -0.0, 1.0, -2.5, 0.1, 1e22, 1e23, 5e-324, 1.7976931348623157e308,
                                  123456789012345680.0, 0.000123, 1e-7, 100.0, 1e16, 9007199254740993.0};
    for (int e = -1074; e < 1024; ++e) values.push_back(std::ldexp(1.0, e));
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(static_cast<double>(bits % 100000) / 1000.0);
    }
    int wrong = 0;
    for (const double v : values) {
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        const std::string want(buf, res.ptr);
        if (plat::shortest_text_portable(v) != want && ++wrong < 5)
            ADD_FAILURE() << want << " written as " << plat::shortest_text_portable(v);
        EXPECT_EQ(plat::shortest_text(v), want);
    }
    EXPECT_EQ(wrong, 0);
}

// The error texts every build shows are the native C library's.
TEST(Compat, ErrorTextsAreTheNativeOnes) {
    for (int err = 1; err < 134; ++err) {
        const std::string text = plat::error_text(err);
        EXPECT_EQ(text, std::strerror(err)) << err;
    }
}

}  // namespace
