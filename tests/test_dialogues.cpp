// The dialogues of the five programs as a user meets them: a refused reply
// leaves no trace, Esc on an empty reply leaves a dialogue unchanged, and the
// headings stay readable while they are answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace {

bool same_file(const std::string& a, const std::string& b) { return test::read_file(a) == test::read_file(b); }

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

}  // namespace
