// selvar from start-up to its end: banner, menu, help pages, fields, the
// final extra key; and the replay executable's contract.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support.h"

namespace {


TEST(SelvarFrame, BannerThenMenu) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("selvar", ""), 2);
    EXPECT_EQ(test::console_line(3), " Program version selvar");
    EXPECT_EQ(test::console_line(4), " producing fractals appearing chapter 3 of the book");
    EXPECT_EQ(test::console_line(7), " press any key");

    EXPECT_EQ(test::run("selvar", "x"), 2);
    EXPECT_EQ(test::console_line(3), " mappings f(z) = z\xFD-c corresponding to chosen complex constants c");
    EXPECT_EQ(test::console_line(12), " End of program .................... e");
}

TEST(SelvarFrame, MenuIgnoresOtherKeysUpperCaseIncluded) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("selvar", " BMEqz1{enter}{esc}"), 2);
    std::string text = test::console_text();
    EXPECT_TRUE(test::has(text, " Options:"));
    EXPECT_FALSE(test::has(text, "Press any key"));
}

TEST(SelvarFrame, EndWaitsForPressAnyKeyAndOneMoreKey) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("selvar", " e"), 2);
    std::string text = test::console_text();
    // b and e print nothing but an empty line and the press-any-key line.
    EXPECT_TRUE(test::has(text, "End of program .................... e\n\n\n Press any key\n"));
    EXPECT_EQ(test::run("selvar", " e "), 2);  // the extra key is still awaited
    EXPECT_EQ(test::run("selvar", " e  "), 0);
}

TEST(SelvarFrame, MandelbrotFieldsKeepOrReplaceValues) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("selvar", " m"), 2);
    EXPECT_EQ(test::console_line(14), " escape radius: r = 2.0");
    EXPECT_EQ(test::run("selvar", " m{enter}"), 2);
    EXPECT_EQ(test::console_line(15), " escape time bound: numits = 100");
    EXPECT_EQ(test::run("selvar", " m{enter}{enter}"), 2);
    std::string help = test::console_text();
    EXPECT_TRUE(test::has(help, " In the last line of the grafic screen the following information"));
    EXPECT_TRUE(test::has(help, " Numerical input will first appear at the upper left corner of the screen."));

    // A typed radius replaces 2.0; an invalid one shows 0.0 and waits again.
    EXPECT_EQ(test::run("selvar", " m3.5{enter}"), 2);
    EXPECT_EQ(test::console_line(14), " escape radius: r = 3.5");
    EXPECT_EQ(test::run("selvar", " mq{enter}"), 2);
    EXPECT_EQ(test::console_line(14), " escape radius: r = 0.0");
}

// The bound takes 0 .. 2147483647; outside that range it is refused as a
// number that does not parse (0 shown, asked again). The status line keeps
// its fields: the long number runs into the next one.
TEST(SelvarFrame, BoundUpToTheLargest32BitInteger) {
    test::ScratchDir dir;
    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const Case& c : {Case{"2147483648", " 0"}, Case{"-1", " 0"}, Case{"99999999999999999999", " 0"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(test::run("selvar", std::string(" m{enter}") + c.typed + "{enter}"), 2);
        EXPECT_EQ(test::console_line(15), std::string(" escape time bound: numits = ") + c.shown);
    }
    for (const char* largest : {"2147483647", "$7FFFFFFF"}) {
        EXPECT_EQ(test::run("selvar", std::string(" m{enter}") + largest + "{enter}"), 2);
        EXPECT_TRUE(test::has(test::console_text(), " Enhance the details of a screen window")) << largest;
    }
    test::copy_shipped_data();
    EXPECT_EQ(test::run("selvar", " m{enter}123456{enter} "), 2);
    EXPECT_TRUE(test::shows_text("123456", 58, 463, 7));
}

// The help page of the picture names the key that really leads back from the
// picture to the main menu.
TEST(SelvarFrame, HelpNamesTheKeyBackToTheMainMenu) {
    test::ScratchDir dir;
    ASSERT_EQ(test::run("selvar", " m{enter}{enter}"), 2);
    const std::string help = test::console_text();
    const std::size_t line = help.find(" Back to the main menu ....");
    ASSERT_NE(line, std::string::npos);
    const char key = help[help.find('\n', line) - 1];
    // The first key shows the option line, the named one leaves the picture.
    EXPECT_EQ(test::run("selvar", std::string(" m{enter}{enter} x") + key), 2);
    EXPECT_EQ(test::console_line(12), " End of program .................... e");
}

TEST(SelvarFrame, HelpPagesOfTheOtherChoices) {
    test::ScratchDir dir;
    struct Case {
        const char* keys;
        const char* line;
    } cases[] = {
        {" j{enter}{enter}", " Choose c on the zycloid ........................... 'z'"},
        {" g", " Entering a number between 1 and 16 will cause the display of the"},
        {" o", " Optionally the zero-orbit may be displayed step by step or as a whole."},
        {" r", " the displayed picture is somewhat smaller due to a white margin."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::run("selvar", c.keys), 2) << c.keys;
        EXPECT_TRUE(test::has(test::console_text(), c.line)) << c.keys;
        EXPECT_TRUE(test::has(test::console_text(), " Press any key")) << c.keys;
    }
    // r goes to the catalogue without the note on numerical input.
    EXPECT_FALSE(test::has(test::console_text(), "Numerical input"));
}

int replay_status(const std::string& args) {
    std::string cmd = std::string(REPLAY_BIN) + " " + args + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(ReplayTool, ExitStatusAndShots) {
    test::ScratchDir dir;
    EXPECT_EQ(replay_status("selvar ' e  '"), 0);
    EXPECT_EQ(replay_status("selvar ' e'"), 2);
    EXPECT_EQ(replay_status("selvar '{nokey}'"), 1);
    EXPECT_EQ(replay_status("nosuch ' '"), 1);
    EXPECT_EQ(replay_status("selvar"), 1);

    EXPECT_EQ(replay_status("selvar ' {shot menu}e' --end-shot last"), 2);
    EXPECT_EQ(test::read_file("menu.pix").size(), 307200u);
    auto png = test::read_file("menu.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    std::string txt;
    for (uint8_t b : test::read_file("menu.txt")) txt.push_back(static_cast<char>(b));
    EXPECT_TRUE(test::has(txt, " mappings f(z) = z²-c corresponding"));  // UTF-8
    EXPECT_TRUE(test::exists("last.txt"));

    test::write_file("keys", {' ', '\n', 'e', '\n', ' ', ' '});
    EXPECT_EQ(replay_status("selvar -f keys"), 0);
}

}  // namespace
