// Sparse pixel files: the level step's scan order, band and files, and the
// replay in which the last record of a pixel wins.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kit/pixel_files.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "tests/support.h"
#include "tests/layer_style.h"

namespace {

using kit::PixelRecord;
using kit::WorldPoint;

// The three ways of stepping, by what they do.
const kit::PixelLevelStyle kWorkshop{0, 10, false, false, false};
const kit::PixelLevelStyle kGallery{0, 10, true, true, false};
const kit::PixelLevelStyle kInverse{1, 24, false, false, true};

std::vector<PixelRecord> records(const char* name) {
    const std::vector<uint8_t> bytes = test::read_file(name);
    EXPECT_EQ(bytes.size() % kit::kPixelRecordSize, 0u);
    std::vector<PixelRecord> out;
    for (std::size_t i = 0; i + kit::kPixelRecordSize <= bytes.size(); i += kit::kPixelRecordSize)
        out.push_back(kit::decode_pixel_record(&bytes[i]));
    return out;
}

bool same(const PixelRecord& a, const PixelRecord& b) { return a.col == b.col && a.row == b.row && a.colour == b.colour; }

struct Shift {
    double dx;
};

// Mapping 0 is the identity, mapping 1 moves by dx, mapping 2 halves.
WorldPoint apply(void* context, int h, WorldPoint p) {
    const Shift& s = *static_cast<const Shift*>(context);
    if (h == 0) return p;
    if (h == 1) return {p.x + s.dx, p.y};
    return {p.x / 2, p.y / 2};
}

struct PixelFiles : testing::Test {
    test::ScratchDir dir;
    kit::Kit k{test::kKitStyle};
    Shift shift{0};
    int colours[3] = {4, 5, 6};
    plat::LevelFiles files;
    void SetUp() override {
        plat::headless::set_keys("");
        ASSERT_TRUE(kit::take_pixel_files(k, files));
        kit::open_graphics(k);
        kit::enter_graphics(k, 1);
        k.view.w = {0, 639, 0, 479};  // one world unit per pixel, origin at the bottom left
    }
    kit::PixelMaps maps(int n) { return {n, colours, apply, &shift}; }
};

TEST_F(PixelFiles, RecordsFollowTheScanAndTheLastOneWins) {
    plat::put_pixel(10, 300, 2);
    plat::put_pixel(10, 100, 3);
    plat::put_pixel(5, 400, 9);
    shift.dx = 0;  // mappings 0 and 1 give the same image pixel
    kit::pixel_level_step(k, files, kWorkshop, maps(2));
    const std::vector<PixelRecord> r = records(kit::kScreen0);
    ASSERT_EQ(r.size(), 6u);
    // Column by column from the left, within a column from the top, mapping by mapping.
    const PixelRecord want[] = {{5, 400, 4}, {5, 400, 5}, {10, 100, 4}, {10, 100, 5}, {10, 300, 4}, {10, 300, 5}};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(same(r[i], want[i])) << i;
    // The screen is the replay: the later mapping's colour, nothing else lit.
    EXPECT_EQ(plat::get_pixel(10, 100), 5);
    EXPECT_EQ(plat::get_pixel(5, 400), 5);
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 0), 640 * 480 - 3);
}

TEST_F(PixelFiles, BandLimitsOfEachWayOfStepping) {
    struct Case {
        const kit::PixelLevelStyle* style;
        int first_row, last_row;
    };
    for (const Case& c : {Case{&kWorkshop, 0, 469}, Case{&kInverse, 8, 455}}) {
        plat::clear_device();
        for (int row : {0, 7, 8, 455, 456, 469, 470, 479}) plat::put_pixel(100, row, 2);
        plat::headless::set_keys("");
        kit::pixel_level_step(k, files, *c.style, maps(1));
        std::vector<int> rows;
        for (const PixelRecord& r : records(kit::kScreen0)) rows.push_back(r.row);
        std::vector<int> want;
        for (int row : {0, 7, 8, 455, 456, 469, 470, 479})
            if (row >= c.first_row && row <= c.last_row) want.push_back(row);
        EXPECT_EQ(rows, want) << c.first_row;
    }
}

TEST_F(PixelFiles, BlueCopyMirrorsEveryRecordAndPleaseWaitStaysOut) {
    plat::put_pixel(3, 3, 7);
    plat::put_pixel(600, 200, 12);
    shift.dx = 1000;  // mapping 1 lands off the screen: written all the same
    kit::pixel_level_step(k, files, kGallery, maps(3), true);
    const std::vector<PixelRecord> r0 = records(kit::kScreen0), r1 = records(kit::kScreen1);
    ASSERT_EQ(r0.size(), 6u);
    ASSERT_EQ(r1.size(), r0.size());
    for (std::size_t i = 0; i < r0.size(); ++i) {
        EXPECT_EQ(r1[i].col, r0[i].col);
        EXPECT_EQ(r1[i].row, r0[i].row);
        EXPECT_EQ(r1[i].colour, 1);
    }
    EXPECT_EQ(r0[1].col, 1003);
    // Replayed in blue; "Please wait" stood below the band and is gone.
    EXPECT_EQ(plat::get_pixel(3, 3), 1);
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 0), 640 * 480 - 4);
    // The next level from the replayed screen: the blue pixels map in their mapping colours.
    kit::pixel_level_step(k, files, kGallery, maps(1));
    EXPECT_EQ(plat::get_pixel(3, 3), 4);
}

TEST_F(PixelFiles, ImageOffTheScreenWaitsForAKeyThenIsWritten) {
    plat::put_pixel(100, 100, 2);
    shift.dx = -1000;
    plat::headless::set_keys("x");
    kit::pixel_level_step(k, files, kInverse, maps(2));
    EXPECT_EQ(plat::headless::keys_left(), 0u);
    ASSERT_EQ(records(kit::kScreen0).size(), 2u);
    // Without a key the step waits: the run ends there.
    plat::headless::set_keys("");
    plat::put_pixel(100, 100, 2);
    EXPECT_THROW(kit::pixel_level_step(k, files, kInverse, maps(2)), plat::ProgramEnd);
    EXPECT_EQ(records(kit::kScreen0).size(), 2u);  // the previous level is whole
}

TEST_F(PixelFiles, EmptyLevelReplaysAsAClearedScreen) {
    plat::put_pixel(100, 475, 2);  // below the band: never mapped
    kit::pixel_level_step(k, files, kWorkshop, maps(2));
    EXPECT_TRUE(records(kit::kScreen0).empty());
    EXPECT_EQ(test::count_colour(0, 0, 639, 479, 0), 640 * 480);
}

}  // namespace
