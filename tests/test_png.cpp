// The suite's own PNG writer and text reader: pictures that the independent
// decoder of tests/png_check.py (Python's zlib) reads back pixel for pixel,
// texts that come back as written, and damaged files refused with one line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tests/support.h"

namespace {

struct Picture {
    const char* name;
    int width, height;
    int (*index)(int x, int y, std::mt19937& random);
    std::vector<plat::PngText> texts;
};

// Pictures at the edges of the format and of the compressor: the smallest,
// an odd width (a half-filled last byte), noise (no matches, every code
// used), long runs, and rows that repeat just inside and just beyond the
// 32 KB window.
const Picture kPictures[] = {
    {"one_pixel", 1, 1, [](int, int, std::mt19937&) { return 5; }, {}},
    {"odd_width", 3, 5, [](int x, int y, std::mt19937&) { return (x * 7 + y * 3) % 16; }, {{"k", ""}}},
    {"noise", 640, 480, [](int, int, std::mt19937& r) { return static_cast<int>(r() % 16); }, {}},
    {"blank", 640, 480, [](int, int, std::mt19937&) { return 0; }, {}},
    {"rows_repeat_in_window", 640, 480,
     [](int x, int y, std::mt19937&) { return static_cast<int>(static_cast<unsigned>(y % 101) * 2654435761u >> (x % 29)) & 15; }, {}},
    {"rows_repeat_past_window", 640, 480,
     [](int x, int y, std::mt19937&) { return static_cast<int>(static_cast<unsigned>(y % 103) * 2246822519u >> (x % 31)) & 15; }, {}},
    {"texts", 64, 48, [](int x, int y, std::mt19937&) { return (x / 8 + y / 8) % 16; },
     {{"program", "selvar"}, {"keys", " m{enter}\xb2\xb1"}, {std::string(79, 'k'), std::string(3000, 'x')}}},
};

void write_texts(const std::string& name, const std::vector<plat::PngText>& texts) {
    std::vector<uint8_t> bytes;
    for (const plat::PngText& t : texts) {
        bytes.insert(bytes.end(), t.keyword.begin(), t.keyword.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), t.text.begin(), t.text.end());
        bytes.push_back(0);
    }
    test::write_file(name, bytes);
}

TEST(Png, AnIndependentDecoderReadsBackEveryPixelAndText) {
    test::ScratchDir dir;
    std::mt19937 random(3);
    auto img = std::make_unique<plat::ViewImage>();
    for (int i = 0; i < 16; ++i) img->palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(16 * i), 7};
    for (const Picture& p : kPictures) {
        img->width = p.width;
        img->height = p.height;
        std::vector<uint8_t> idx = {static_cast<uint8_t>(p.width), static_cast<uint8_t>(p.width >> 8),
                                    static_cast<uint8_t>(p.height), static_cast<uint8_t>(p.height >> 8)};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                img->index[y][x] = static_cast<uint8_t>(p.index(x, y, random));
                idx.push_back(img->index[y][x]);
            }
        std::string error;
        ASSERT_TRUE(plat::write_png(std::string(p.name) + ".png", *img, error, p.texts)) << error;
        test::write_file(std::string(p.name) + ".idx", idx);
        write_texts(std::string(p.name) + ".texts", p.texts);
        std::vector<plat::PngText> read;
        ASSERT_TRUE(plat::read_png_texts(std::string(p.name) + ".png", read, error)) << error;
        ASSERT_EQ(read.size(), p.texts.size()) << p.name;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].keyword, p.texts[i].keyword);
            EXPECT_EQ(read[i].text, p.texts[i].text);
        }
    }
    // Noise does not compress; a blank screen is a few hundred bytes.
    EXPECT_LT(std::filesystem::file_size("blank.png"), 400u);
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "png_check.py").string();
    EXPECT_EQ(std::system(("python3 " + script + " . >&2").c_str()), 0);
}

TEST(Png, DamagedFilesAreRefusedWithOneLine) {
    test::ScratchDir dir;
    auto img = std::make_unique<plat::ViewImage>();
    img->width = img->height = 8;
    std::string error;
    ASSERT_TRUE(plat::write_png("good.png", *img, error, {{"program", "quorin"}, {"keys", "abc"}}));
    const std::vector<uint8_t> good = test::read_file("good.png");
    // The first text chunk starts after the signature, the header (25 bytes)
    // and the palette (60 bytes).
    const std::size_t text = 8 + 25 + 60;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    std::vector<uint8_t> bad_crc = good, bad_signature = good;
    bad_crc[text + 8 + 2] ^= 1;  // "program" becomes another word
    bad_signature[1] = 'J';
    const Case cases[] = {
        {"crc.png", bad_crc, "tEXt chunk is damaged"},
        {"signature.png", bad_signature, "not a PNG file"},
        {"cut_in_text.png", std::vector<uint8_t>(good.begin(), good.begin() + text + 12), "ends inside its tEXt"},
        {"cut_before_image.png", std::vector<uint8_t>(good.begin(), good.begin() + text), "ends before its image"},
        {"empty.png", {}, "not a PNG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(c.name, c.bytes);
        std::vector<plat::PngText> texts;
        EXPECT_FALSE(plat::read_png_texts(c.name, texts, error));
        EXPECT_EQ(error.rfind(std::string(c.name) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A keyword a text chunk cannot hold is refused, and nothing is written.
    EXPECT_FALSE(plat::write_png("keyword.png", *img, error, {{"", "x"}}));
    EXPECT_FALSE(plat::write_png("keyword.png", *img, error, {{std::string(80, 'k'), "x"}}));
    EXPECT_FALSE(test::exists("keyword.png"));
}

}  // namespace
