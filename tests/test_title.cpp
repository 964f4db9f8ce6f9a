// The window title tells what the program does and waits for at every point
// of a run, also where the screen shows no prompt; and a note stays a few
// seconds.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/title.h"
#include "tests/support.h"

namespace {

struct Case {
    const char* program;
    const char* keys;
    const char* title;  // when the program waits for the key after them
};
const Case kCases[] = {
    {"selvar", "", "selvar - press any key"},  // the banner
    {"selvar", " ", "selvar - main menu - choose an option"},
    {"selvar", " m", "selvar - main menu - type, then Enter"},
    {"selvar", " m{enter}{enter}  w", "selvar - Mandelbrot set: new window - type, then Enter"},
    {"selvar", " m{enter}{enter}  f", "selvar - Feigenbaum diagram - choose an option"},
    // The picture's centre and width, as many digits as tell its corners apart.
    {"selvar", " m{enter}{enter} ", "selvar - Mandelbrot set, centre x = 5e-1, y = 0, width 4.00e0 - press any key"},
    {"selvar", " m{enter}{enter}  w0.74364388703{enter}0.13182590421{enter}y0.74364388705{enter}yy2{enter}100{enter} ",
     "selvar - Mandelbrot set, centre x = 7.43643887040e-1, y = 1.31825904203e-1, width 2.00e-11 - press any key"},
    {"selvar", " e ", "selvar - end - press any key"},  // the last wait shows no prompt
    {"quorin", " bc-0.1{enter}0.65{enter}yt", "quorin - Julia set by escape time - type, then Enter"},
    {"quorin", " bc-0.1{enter}0.65{enter}yt2{enter}60{enter}", "quorin - Julia set by escape time - y or n"},
    {"tamblet", " 3{enter}d", "tamblet - attractor 3: dimension - press any key"},
    {"tamblet", " 3{enter}i1{enter} ", "tamblet - attractor 3: initial set - press any key"},
    {"tamblet", " 3{enter}i1{enter}  ", "tamblet - attractor 3: level 1 - choose an option"},
    {"drovane", " fd", "drovane - data of the mappings - type, then Enter"},
    {"drovane", " fd{enter}", "drovane - data of the mappings - press any key"},  // the data page
    {"plinsk", " d", "plinsk - self-similarity dimension - press any key"},
};

TEST(Title, TellsWhatTheProgramDoesAndWaitsFor) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.keys);
        test::ScratchDir dir;
        test::copy_shipped_data();
        EXPECT_EQ(test::run(c.program, c.keys), 2);
        EXPECT_EQ(plat::headless::title_at_last_key(), c.title);
    }
}

TEST(Title, NoteStaysForItsSeconds) {
    plat::title_reset();
    const std::string bare = plat::title_text(0);
    plat::title_note("picture saved as selvar-001.png", 1000, 4);
    EXPECT_EQ(plat::title_text(1000), bare + " - picture saved as selvar-001.png");
    EXPECT_EQ(plat::title_text(4999), bare + " - picture saved as selvar-001.png");
    EXPECT_EQ(plat::title_text(5000), bare);
    plat::title_reset();
}

}  // namespace
