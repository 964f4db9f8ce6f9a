// What `replay --from-png` reads of a picture is bounded by what a picture of
// the suite can hold: a file that is not a regular file, or a chunk longer than
// the longest keys a session records, is refused at once with one line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture_info.h"
#include "platform/png.h"
#include "platform/screen.h"
#include "tests/support.h"

namespace {

int replay(const std::string& args, std::string& err) {
    // timeout: a refusal that waits on its file fails instead of hanging the suite.
    const std::string cmd = std::string("timeout 20 ") + REPLAY_BIN + " " + args + " >/dev/null 2>err.txt";
    const int status = std::system(cmd.c_str());
    const std::vector<uint8_t> bytes = test::read_file("err.txt");
    err.assign(bytes.begin(), bytes.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool write_picture(const std::string& name, const std::string& keys) {
    auto img = std::make_unique<plat::ViewImage>();
    img->width = img->height = 4;
    std::string error;
    return plat::write_png(name, *img, error, {{"program", "selvar"}, {"keys", keys}});
}

TEST(PictureReading, NonRegularFilesAndOverlongChunksAreRefusedWithOneLine) {
    test::ScratchDir dir;
    ASSERT_EQ(mkfifo("fifo.png", 0600), 0);
    ASSERT_EQ(mkdir("folder.png", 0700), 0);
    ASSERT_TRUE(write_picture("long.png", std::string(plat::kPictureTextChunkMax, ' ')));
    struct Case {
        const char* file;
        const char* says;
    };
    for (const Case& c : {Case{"fifo.png", "not a regular file"}, Case{"folder.png", "not a regular file"},
                          Case{"/dev/zero", "not a regular file"},
                          Case{"long.png", "larger than any picture of the suite holds"}}) {
        SCOPED_TRACE(c.file);
        std::string err;
        EXPECT_EQ(replay(std::string("--from-png ") + c.file, err), 1);
        EXPECT_EQ(err.find(c.file), 8u) << err;  // after "replay: "
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
}

// A session records keys up to the limit and none past it, so every picture
// it writes is one the reader takes.
TEST(PictureReading, TheLongestKeysASessionRecordsAreRead) {
    test::ScratchDir dir;
    plat::picture_info_reset();
    for (std::size_t i = 0; i + 7 <= plat::kPictureKeysMax; i += 7) plat::picture_key_read(plat::kKeyEnter);
    while (true) {
        std::string keys;
        ASSERT_TRUE(plat::picture_keys(keys));
        if (keys.size() == plat::kPictureKeysMax) break;
        plat::picture_key_read('x');
    }
    auto texts = plat::picture_texts(plat::View::console);
    auto img = std::make_unique<plat::ViewImage>();
    img->width = img->height = 4;
    std::string error;
    ASSERT_TRUE(plat::write_png("longest.png", *img, error, texts)) << error;
    std::vector<plat::PngText> read;
    ASSERT_TRUE(plat::read_png_texts("longest.png", read, error)) << error;
    ASSERT_EQ(read.back().keyword, "keys");
    EXPECT_EQ(read.back().text.size(), plat::kPictureKeysMax);

    plat::picture_key_read('x');
    std::string keys;
    EXPECT_FALSE(plat::picture_keys(keys));
    texts = plat::picture_texts(plat::View::console);
    EXPECT_NE(texts.back().keyword, "keys");
    plat::picture_info_reset();
}

}  // namespace
