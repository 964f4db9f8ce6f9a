// Pictures remember how they were made: the PNG of a shot carries the program,
// what the program said about the picture and the keys read before it, and
// `replay --from-png` draws the same picture again from those alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/png.h"
#include "platform/screen.h"
#include "tests/support.h"
#include "tools/program_table.h"

namespace {

namespace fs = std::filesystem;

struct Scenario {
    const char* before;  // keys up to the shot
    const char* after;   // keys after it, which the picture must not record
    // Chunks the picture must carry besides program and keys.
    std::map<std::string, std::string> texts;
};

// A program without a scenario here is checked at its banner.
const std::map<std::string, Scenario> kScenarios = {
    {"selvar",
     {" m{enter}{enter}x", "x",
      {{"picture", "Mandelbrot set"}, {"window", "-1.5 2.5 -1.5 1.5"}, {"r", "2"}, {"numits", "100"},
       {"colour mode", "off"}}}},
    {"quorin",
     {" bg7{enter}ynt2{enter}100{enter}y", "n",
      {{"picture", "Julia set"}, {"c", "1.25 0"}, {"r", "2"}, {"numits", "100"}}}},
    {"tamblet", {" 3{enter}i2{enter} yy", "y", {{"picture", "IFS levels"}, {"level", "2"}}}},
    {"drovane", {" s{enter}a10{enter}0{enter} y", "y", {{"picture", "IFS levels"}, {"level", "1"}}}},
    {"plinsk", {" g{enter}{enter}ny", "y{bs}", {{"picture", "curve"}, {"level", "2"}}}},
};

int replay_in(const fs::path& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && " + REPLAY_BIN + " " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path fresh_copy_of_data(const std::string& name) {
    fs::create_directory(name);
    fs::current_path(name);
    test::copy_shipped_data();
    fs::current_path("..");
    return fs::absolute(name);
}

// The text chunks of a PNG by keyword; none when it cannot be read.
std::map<std::string, std::string> texts_of(const fs::path& png) {
    std::vector<plat::PngText> texts;
    std::string error;
    EXPECT_TRUE(plat::read_png_texts(png.string(), texts, error)) << error;
    std::map<std::string, std::string> got;
    for (const auto& t : texts) got[t.keyword] = t.text;
    return got;
}

TEST(Pictures, EveryProgramsShotIsRedrawnFromItsPng) {
    test::ScratchDir dir;
    for (int i = 0; i < tools::kProgramCount; ++i) {
        const std::string program = tools::kPrograms[i].name;
        SCOPED_TRACE(program);
        const auto found = kScenarios.find(program);
        const Scenario banner{" ", "x", {}};
        const Scenario& s = found == kScenarios.end() ? banner : found->second;

        const fs::path first = fresh_copy_of_data(program + "-first");
        ASSERT_NE(replay_in(first, program + " '" + s.before + "{shot picture}" + s.after + "'"), 1);
        std::map<std::string, std::string> got = texts_of(first / "picture.png");
        EXPECT_EQ(got["program"], program);
        EXPECT_EQ(got["keys"], s.before);
        for (const auto& [keyword, text] : s.texts) EXPECT_EQ(got[keyword], text) << keyword;

        // From the same files as the first run, elsewhere.
        const fs::path second = fresh_copy_of_data(program + "-second");
        EXPECT_EQ(replay_in(second, "--from-png '" + (first / "picture.png").string() + "' --end-shot again"), 0);
        EXPECT_EQ(test::read_file((second / "again.pix").string()), test::read_file((first / "picture.pix").string()));
        EXPECT_EQ(test::read_file((second / "again.txt").string()), test::read_file((first / "picture.txt").string()));
    }
}

// Esc pressed while a level is built cuts it: the picture records the key with
// the poll it came at, and counts only the levels that were completed.
TEST(Pictures, AKeyPressedDuringWorkIsRecordedAndRedrawn) {
    test::ScratchDir dir;
    const std::string keys = " bc0{enter}0{enter}yi2{enter}0.5{enter}2{enter}yy{work 100}{esc}";
    const fs::path first = fresh_copy_of_data("first");
    ASSERT_EQ(replay_in(first, "quorin '" + keys + "{shot picture}n'"), 2);
    std::map<std::string, std::string> got = texts_of(first / "picture.png");
    EXPECT_EQ(got["keys"], keys);
    EXPECT_EQ(got["picture"], "Julia set, inverse iteration");
    EXPECT_EQ(got["level"], "0");
    const fs::path second = fresh_copy_of_data("second");
    EXPECT_EQ(replay_in(second, "--from-png '" + (first / "picture.png").string() + "' --end-shot again"), 0);
    EXPECT_EQ(test::read_file((second / "again.pix").string()), test::read_file((first / "picture.pix").string()));
}

// The keys a picture records may store and delete: redrawing it changes none
// of the directory's files, and keys that would take shots of their own (a
// file written anywhere) are refused.
TEST(Pictures, RedrawingChangesNoFileAndTakesNoOtherShot) {
    test::ScratchDir dir;
    const fs::path first = fresh_copy_of_data("first");
    ASSERT_EQ(replay_in(first, "drovane ' d0{enter}y fa1{enter} {shot picture}'"), 2);
    ASSERT_FALSE(test::exists((first / "blossom").string()));
    const fs::path second = fresh_copy_of_data("second");
    const std::vector<uint8_t> collages = test::read_file((second / "collages").string());
    EXPECT_EQ(replay_in(second, "--from-png '" + (first / "picture.png").string() + "' --end-shot again"), 0);
    EXPECT_EQ(test::read_file((second / "again.pix").string()), test::read_file((first / "picture.pix").string()));
    EXPECT_TRUE(test::exists((second / "blossom").string()));
    EXPECT_EQ(test::read_file((second / "collages").string()), collages);

    auto img = std::make_unique<plat::ViewImage>();
    img->width = img->height = 4;
    std::string error;
    const std::string evil = (fs::current_path() / "evil").string();
    ASSERT_TRUE(plat::write_png("crafted.png", *img, error, {{"program", "drovane"}, {"keys", " {shot " + evil + "} e"}}))
        << error;
    EXPECT_EQ(replay_in(second, "--from-png '" + (fs::current_path() / "crafted.png").string() + "'"), 1);
    EXPECT_FALSE(test::exists(evil + ".png"));
}

// A shot's PNG is what the window shows, byte for byte what F12 writes of
// the same screen: the console while it is shown (also over a picture left
// behind), else the picture.
TEST(Pictures, AShotIsTheViewTheWindowShows) {
    struct Case {
        const char* program;
        const char* keys;
        plat::View view;
    };
    const Case cases[] = {
        {"selvar", " ", plat::View::console},
        {"selvar", " m{enter}{enter}x", plat::View::graphics},
        {"selvar", " m{enter}{enter}x e", plat::View::console},
        {"plinsk", " g{enter}{enter}ny", plat::View::graphics},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " '" + c.keys + "'");
        test::ScratchDir dir;
        test::copy_shipped_data();
        EXPECT_EQ(test::run(c.program, std::string(c.keys) + "{shot shot}"), 2);
        ASSERT_EQ(plat::screen().view, c.view);
        auto img = std::make_unique<plat::ViewImage>();
        plat::render_view(plat::screen(), plat::screen().view, *img);
        std::string error;
        ASSERT_TRUE(plat::write_png("f12.png", *img, error, plat::picture_texts(plat::screen().view))) << error;
        EXPECT_EQ(test::read_file("shot.png"), test::read_file("f12.png"));
        EXPECT_EQ(texts_of("shot.png")["picture"], c.view == plat::View::console ? "console" : texts_of("f12.png")["picture"]);
    }
}

// Every PNG describes its own picture: a stored screen of the catalogue as
// its entry says; a saved screen of quorin as it was said when this run saved
// it, only what it is when an earlier run did; a picture that says nothing of
// itself (selvar's orbit of the origin) nothing of the picture before it.
TEST(Pictures, EveryPictureIsDescribedAsItself) {
    test::ScratchDir dir;
    test::copy_shipped_data();
    ASSERT_EQ(test::run("selvar", " m{enter}{enter}x eox{shot orbit}"), 2);
    EXPECT_EQ(texts_of("orbit.png").count("picture"), 0u);
    EXPECT_EQ(texts_of("orbit.png").count("window"), 0u);

    ASSERT_EQ(test::run("selvar", " r s{shot stored}"), 2);
    std::map<std::string, std::string> got = texts_of("stored.png");
    EXPECT_EQ(got["picture"], "Mandelbrot set, stored screen");
    EXPECT_EQ(got["window"], "-1.5 2.5 -1.5 1.5");
    EXPECT_EQ(got["r"], "2");
    EXPECT_EQ(got["numits"], "100");
    EXPECT_EQ(got["colour mode"], "on");

    // c = 1.25 from the gallery; a colour chart with another bound after the save.
    const std::string gallery = " bg7{enter}yn", chart = gallery + "c2{enter}50{enter}yn";
    ASSERT_EQ(test::run("quorin", gallery + "t2{enter}100{enter}yns1{enter}yc2{enter}50{enter}ynr1{enter}y{shot recalled}"),
              2);
    got = texts_of("recalled.png");
    EXPECT_EQ(got["picture"], "Julia set");
    EXPECT_EQ(got["c"], "1.25 0");
    EXPECT_EQ(got["numits"], "100");
    EXPECT_EQ(got["colour mode"], "off");

    ASSERT_EQ(test::run("quorin", chart + "r1{enter}y{shot earlier}"), 2);
    got = texts_of("earlier.png");
    EXPECT_EQ(got["picture"], "Julia set, saved screen");
    for (const char* unknown : {"window", "c", "r", "numits", "level", "colour mode"}) EXPECT_EQ(got.count(unknown), 0u) << unknown;
    EXPECT_EQ(got["keys"], chart + "r1{enter}y");
}

TEST(Pictures, APngWithoutItsKeysIsRefused) {
    test::ScratchDir dir;
    auto img = std::make_unique<plat::ViewImage>();
    img->width = 4;
    img->height = 4;
    std::string error;
    ASSERT_TRUE(plat::write_png("bare.png", *img, error, {{"program", "selvar"}})) << error;
    EXPECT_EQ(replay_in(fs::current_path(), "--from-png bare.png"), 1);
    EXPECT_FALSE(test::exists("bare-redrawn.pix"));
    EXPECT_EQ(replay_in(fs::current_path(), "--from-png missing.png"), 1);
}

}  // namespace
