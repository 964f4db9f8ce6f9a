// plinsk's curves: the generators, the level construction with its colour
// groups, flips, free ends and warnings, the marked parameter point, and the
// level files under a full disk.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/real48.h"
#include "platform/fault.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "plinsk/plinsk.h"
#include "tests/support.h"

namespace {

using kit::WorldPoint;


// Records of two-point files ("oldnodes": one point, "oldsegs": two).
std::vector<WorldPoint> points_of(const std::string& file) {
    const std::vector<uint8_t> data = test::read_file(file);
    std::vector<WorldPoint> out;
    for (std::size_t i = 0; i + 12 <= data.size(); i += 12)
        out.push_back({kit::real48_get(&data[i]), kit::real48_get(&data[i + 6])});
    return out;
}

struct Pixel {
    int col, row;
};

Pixel pixel_of(const kit::WorldWindow& w, WorldPoint p) {
    kit::Kit k{plinsk::kStyle.kit};
    k.view.w = w;
    int16_t c, r;
    kit::pixel_of_point(k, p, c, r);
    return {c, r};
}

// The colour drawn at the middle of the segment a -> b (0 when nothing is
// drawn within a pixel of it).
int colour_at_middle(const kit::WorldWindow& w, WorldPoint a, WorldPoint b) {
    const Pixel p = pixel_of(w, a), q = pixel_of(w, b);
    const int c = (p.col + q.col) / 2, r = (p.row + q.row) / 2;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if (const int v = test::pixel(c + dc, r + dr)) return v;
    return 0;
}

// Colours of the segments of a node polyline from start, in drawing order.
std::vector<int> segment_colours(const kit::WorldWindow& w, WorldPoint start, const std::vector<WorldPoint>& nodes) {
    std::vector<int> out;
    WorldPoint a = start;
    for (const WorldPoint& b : nodes) {
        out.push_back(colour_at_middle(w, a, b));
        a = b;
    }
    return out;
}

std::vector<int> repeat(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> out;
    for (auto [colour, count] : runs) out.insert(out.end(), static_cast<std::size_t>(count), colour);
    return out;
}

std::string levels(int n) { return std::string(static_cast<std::size_t>(n - 1), 'y'); }

const kit::WorldWindow kFormat1{-1.2, 1.2, -0.6, 1.2};
const kit::WorldWindow kFormat13{-1.4, 1.8, -0.8, 1.6};
const kit::WorldWindow kFormat15{-0.8, 1.6, -1.2, 0.6};
const kit::WorldWindow kFormat18{-0.7, 1.7, -0.9, 0.9};

const int kPromptY = 463, kWarningY = 455;

TEST(PlinskGenerators, StoredTableAndFlags) {
    struct Case {
        int k, q;
        bool flip;
    } cases[] = {{1, 4, false}, {2, 5, false}, {5, 8, false}, {6, 6, false},  {7, 7, false}, {8, 2, false},
                 {9, 4, false}, {10, 3, false}, {12, 4, false}, {13, 2, true}, {14, 9, false}, {15, 4, false},
                 {16, 2, false}};
    for (const Case& c : cases) {
        plinsk::CurveGenerator g;
        g.tessellation = true;
        plinsk::load_stored_generator(g, c.k);
        EXPECT_EQ(plinsk::segments_per_step(g), c.q) << c.k;
        EXPECT_EQ(g.alternate_flip, c.flip) << c.k;
        EXPECT_FALSE(g.free_end || g.tessellation) << c.k;
        if (!plinsk::built_from_segments(g)) {
            EXPECT_EQ(g.corner_points[g.point_count].x, 1) << c.k;
            EXPECT_EQ(g.corner_points[g.point_count].y, 0) << c.k;
        }
    }
    // The flower retraces: its last two segments run back and forth on (0.8, 0)-(1, 0).
    plinsk::CurveGenerator g;
    plinsk::load_stored_generator(g, 9);
    EXPECT_EQ(g.corner_points[2].x, 1);
    EXPECT_EQ(g.corner_points[3].x, 0.8);
    EXPECT_EQ(g.corner_points[4].x, 1);
    EXPECT_NEAR(g.corner_points[1].y, std::sqrt(3.0) / 6, 1e-15);
}

TEST(PlinskGenerators, PlacementTurnsScalesAndFlips) {
    const WorldPoint a{-1, 0}, b{0, 1};
    const WorldPoint up = plinsk::place_on_segment(a, b, {0.5, 0.5}, false);
    const WorldPoint down = plinsk::place_on_segment(a, b, {0.5, 0.5}, true);
    EXPECT_NEAR(up.x, -1, 1e-12);
    EXPECT_NEAR(up.y, 1, 1e-12);
    EXPECT_NEAR(down.x, 0, 1e-12);
    EXPECT_NEAR(down.y, 0, 1e-12);
    const WorldPoint end = plinsk::place_on_segment(a, b, {1, 0}, true);
    EXPECT_NEAR(end.x, 0, 1e-12);
    EXPECT_NEAR(end.y, 1, 1e-12);
}

TEST(PlinskGenerators, StoredDialogAndTessellationQuestion) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " g"), 2);
    EXPECT_EQ(test::console_line(2), " Koch curve .................. 1");
    EXPECT_EQ(test::console_line(15), " Peano curve .................14");
    EXPECT_EQ(test::console_line(19), " choose a number: k = 1");
    // 0 and 17 are asked for again; 14 asks about the tessellation.
    EXPECT_EQ(test::run("plinsk", " g0{enter}17{enter}14{enter}"), 2);
    EXPECT_EQ(test::console_line(19), " choose a number: k = 14; the generator consists of 9 segments");
    EXPECT_EQ(test::console_line(21), " Should a tessallation be displayed (y/n)?");
    EXPECT_EQ(test::run("plinsk", " g8{enter}"), 2);
    EXPECT_FALSE(test::has(test::console_text(), "tessallation"));
}

TEST(PlinskGenerators, ConstructedFixedEndAsksAllButTheLastCorner) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " ny3{enter}0.2{enter}0.3{enter}0.6{enter}-0.3{enter}"), 2);
    const std::string text = test::console_text();
    EXPECT_TRUE(test::has(text, " p2[2] = -0.30\n p3[1] = 1.00\n p3[2] = 0.00\n\n acceptable (y/n)?"));
    EXPECT_FALSE(test::has(text, "endpoint of the last segment"));
    // Accepted: three segments, from (0, 0) over the typed corners to (1, 0).
    EXPECT_EQ(test::run("plinsk", " ny3{enter}0.2{enter}0.3{enter}0.6{enter}-0.3{enter}y{enter}n"), 2);
    const std::vector<WorldPoint> nodes = points_of("oldnodes");
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_NEAR(nodes[1].x, 0.6, 1e-9);
    EXPECT_NEAR(nodes[1].y, -0.3, 1e-9);
    EXPECT_EQ(nodes[2].x, 1);
    EXPECT_EQ(nodes[2].y, 0);
}

TEST(PlinskGenerators, ConstructedFreeEndAsksEveryCornerAndKeepsTheReference) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " nn3{enter}0.2{enter}0.3{enter}0.6{enter}0.3{enter}0.9{enter}0.5{enter}y{enter}n"), 2);
    // Level 1 writes p1, p2, p3 and the reference point p4 = (1, 0).
    const std::vector<WorldPoint> nodes = points_of("oldnodes");
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_NEAR(nodes[2].x, 0.9, 1e-9);
    EXPECT_NEAR(nodes[2].y, 0.5, 1e-9);
    EXPECT_EQ(nodes[3].x, 1);
    EXPECT_EQ(nodes[3].y, 0);
    EXPECT_EQ(test::run("plinsk", " nn3{enter}0.2{enter}0.3{enter}0.6{enter}0.3{enter}0.9{enter}0.5{enter}"), 2);
    EXPECT_TRUE(test::has(test::console_text(), " The utmost right point is the endpoint of the last segment"));
    EXPECT_TRUE(test::has(test::console_text(), " p3[1] = 0.90\n p3[2] = 0.50\n\n acceptable (y/n)?"));
    EXPECT_FALSE(test::has(test::console_text(), " p4["));
}

TEST(PlinskGenerators, SegmentCountRanges) {
    test::ScratchDir dir;
    struct Case {
        const char* keys;
        bool accepted;
    } cases[] = {
        {" ny9{enter}", true},
        {" nn9{enter}", false},
        {" nn8{enter}", true},
        {" ny0{enter}", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::run("plinsk", c.keys), 2) << c.keys;
        EXPECT_EQ(test::has(test::console_text(), "Coordinates of the corner points"), c.accepted) << c.keys;
    }
}

// Level 2 of Koch curve, nc = 2, 4, 5: the groups of G segments in the
// colours of the table, wrapping after nc.
TEST(PlinskLevels, ColourGroupsOfTheKochCurve) {
    test::ScratchDir dir;
    struct Case {
        const char* nc;
        std::vector<int> level2;
    } cases[] = {
        {"2", repeat({{1, 8}, {4, 8}})},
        {"4", repeat({{1, 4}, {4, 4}, {2, 4}, {5, 4}})},
        {"5", repeat({{1, 3}, {4, 3}, {2, 3}, {5, 3}, {3, 3}, {1, 1}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::run("plinsk", std::string(" g1{enter}") + c.nc + "{enter}n"), 2) << c.nc;
        EXPECT_EQ(segment_colours(kFormat1, {-1, 0}, points_of("oldnodes")), repeat({{1, 4}})) << c.nc;
        EXPECT_EQ(test::run("plinsk", std::string(" g1{enter}") + c.nc + "{enter}ny"), 2) << c.nc;
        EXPECT_EQ(segment_colours(kFormat1, {-1, 0}, points_of("oldnodes")), c.level2) << c.nc;
    }
}

// Level 2 of the dragon: the copy on the first segment flipped, the next one
// not; another generator chosen afterwards has no flips.
TEST(PlinskLevels, DragonAlternatesFlipsFromLevelTwo) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " g13{enter}{enter}ny"), 2);
    const std::vector<WorldPoint> want{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<WorldPoint> nodes = points_of("oldnodes");
    ASSERT_EQ(nodes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(nodes[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(nodes[i].y, want[i].y, 1e-9) << i;
    }
    EXPECT_EQ(test::run("plinsk", " g13{enter}{enter}nyng8{enter}{enter}ny"), 2);
    nodes = points_of("oldnodes");
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_GT(nodes[0].y, 0.5);  // the wire's peak above its first segment: unflipped
}

// A free end with n = 2: the phantom segment to the reference point is
// written but never drawn, nor is anything grown from it.
TEST(PlinskLevels, FreeEndDrawsOnlyTheRealCurve) {
    test::ScratchDir dir;
    const std::string keys = " nn2{enter}0.5{enter}0.5{enter}1{enter}0.5{enter}y{enter}n";
    EXPECT_EQ(test::run("plinsk", keys), 2);
    EXPECT_EQ(points_of("oldnodes").size(), 3u);
    EXPECT_EQ(segment_colours(kFormat18, {0, 0}, points_of("oldnodes")), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(test::run("plinsk", keys + "y"), 2);
    const std::vector<WorldPoint> nodes = points_of("oldnodes");
    EXPECT_EQ(nodes.size(), 9u);
    // Copy 1: two drawn, its phantom; copy 2: two drawn, phantom; copy 3 on a phantom: nothing.
    const int c2 = 4;  // red: the second colour group at level 2
    EXPECT_EQ(segment_colours(kFormat18, {0, 0}, nodes), (std::vector<int>{1, 1, 0, c2, c2, 0, 0, 0, 0}));
}

// The subtrees of phantom segments stay undrawn at every level, past the
// fifteenth too: q^L segments drawn of c^L nodes written.
TEST(PlinskLevels, FreeEndDrawsTheRealCurveAtEveryLevel) {
    test::ScratchDir dir;
    plat::headless::set_keys("");
    struct Case {
        int corners, levels;
    } cases[] = {{2, 17}, {3, 9}};
    for (const Case& k : cases) {
        plinsk::State s;
        kit::open_graphics(s.kit);
        s.gen.generator_number = plinsk::kConstructedGenerator;
        s.gen.free_end = true;
        s.gen.point_count = static_cast<int16_t>(k.corners);
        s.gen.corner_points[1] = {0.5, 0.5};
        s.gen.corner_points[2] = {1, 0.5};
        s.gen.corner_points[k.corners] = {1, 0};
        s.nc = 1;
        plinsk::Construction c;
        plat::LevelFiles files;
        ASSERT_TRUE(plinsk::take_curve_files(s, files));
        plinsk::construction_begin(s, c, files);
        int64_t drawn = 1, nodes = 1;
        for (int level = 1; level <= k.levels; ++level) {
            plinsk::construction_next_level(s, c, files);
            drawn *= k.corners - 1;
            nodes *= k.corners;
            EXPECT_EQ(c.drawn, drawn) << k.corners << " " << level;
        }
        EXPECT_EQ(test::read_file("oldnodes").size(), static_cast<std::size_t>(12 * nodes)) << k.corners;
    }
}

// A constructed generator of one segment never fills the disk: its level
// count passes 32 767 and goes on, still "not advisable".
TEST(PlinskLevels, LevelCountPassesThe16BitRange) {
    test::ScratchDir dir;
    plat::headless::set_keys("");
    plinsk::State s;
    kit::open_graphics(s.kit);
    s.gen.generator_number = plinsk::kConstructedGenerator;
    s.gen.point_count = 1;
    s.gen.corner_points[1] = {1, 0};
    s.nc = 1;
    plinsk::Construction c;
    plat::LevelFiles files;
    ASSERT_TRUE(plinsk::take_curve_files(s, files));
    plinsk::construction_begin(s, c, files);
    c.level = 32766;  // as after that many levels of the one segment
    for (const int level : {32767, 32768, 32769}) {
        plinsk::construction_next_level(s, c, files);
        plinsk::construction_status(s, c);
        EXPECT_EQ(c.level, level);
        EXPECT_TRUE(test::shows_text(std::to_string(level), 7, kPromptY, 7)) << level;
        EXPECT_TRUE(test::shows_text("(not advisable)", 60, kWarningY, 7)) << level;
    }
    EXPECT_EQ(points_of("oldnodes").size(), 1u);
}

// Generator 15 at level 2 with nc = 4: colour index s - 1 for the s-th old
// segment, light red kept for the indices above 8.
TEST(PlinskLevels, KochIslandColourIndicesPastTheTable) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " g15{enter}4{enter}ny"), 2);
    const std::vector<WorldPoint> ends = points_of("oldsegs");
    ASSERT_EQ(ends.size(), 2u * 48);
    const int table[9] = {1, 4, 2, 5, 3, 8, 9, 10, 12};
    for (int s = 1; s <= 12; ++s)
        for (int j = 0; j < 4; ++j) {
            const std::size_t i = static_cast<std::size_t>(4 * (s - 1) + j);
            EXPECT_EQ(colour_at_middle(kFormat15, ends[2 * i], ends[2 * i + 1]), table[std::min(s - 1, 8)])
                << s << " " << j;
        }
}

// The status line warns from the level of the table on.
TEST(PlinskLevels, WarningsAtTheTablesLevels) {
    test::ScratchDir dir;
    struct Case {
        const char* start;
        int level;
    } cases[] = {
        {" g1{enter}{enter}n", 8},  {" g13{enter}{enter}n", 18}, {" g15{enter}{enter}n", 6},
        {" g16{enter}{enter}n", 10}, {" ny1{enter}y{enter}n", 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::run("plinsk", c.start + levels(c.level - 1)), 2) << c.start;
        EXPECT_FALSE(test::shows_text("(not advisable)", 60, kWarningY, 7)) << c.start;
        EXPECT_TRUE(test::shows_text("next level (y/n) ?", 60, kPromptY, 7)) << c.start;
        EXPECT_EQ(test::run("plinsk", c.start + levels(c.level)), 2) << c.start;
        EXPECT_TRUE(test::shows_text("(not advisable)", 60, kWarningY, 7)) << c.start;
        EXPECT_TRUE(test::shows_text("level", 1, kPromptY, 7)) << c.start;
    }
}

TEST(PlinskMarking, ExpansionDigits) {
    int64_t t;
    std::string text;
    plinsk::q_adic_expansion(0.5, 4, 10, t, text);
    EXPECT_EQ(text, "0.2000000000");
    EXPECT_EQ(t, 2 * 262144);
    plinsk::q_adic_expansion(0.999, 9, 10, t, text);  // past 32 bits
    EXPECT_EQ(t, static_cast<int64_t>(0.999 * std::pow(9.0, 10)));
    plinsk::q_adic_expansion(0.75, 2, 3, t, text);
    EXPECT_EQ(text, "0.110");
    EXPECT_EQ(t, 6);
}

TEST(PlinskMarking, ParameterMustLieInsideTheInterval) {
    test::ScratchDir dir;
    const std::string to_field = " g1{enter}{enter}y";
    EXPECT_EQ(test::run("plinsk", to_field + "0{enter}1{enter}"), 2);
    EXPECT_EQ(test::console_line(1), " For which parameter value x in [0,1]?  x = 1.000");
    EXPECT_FALSE(test::has(test::console_text(), "-adic expansion"));
    for (const char* x : {"0.001", "0.999"}) {
        EXPECT_EQ(test::run("plinsk", to_field + x + "{enter}"), 2) << x;
        EXPECT_TRUE(test::has(test::console_text(), " 4-adic expansion: x = 0.")) << x;
    }
}

// Koch curve, x = 0.5: level 1 stops after segment 3 at the peak, level 2
// after segment 9; the status line of level 3 shows 0.200.
TEST(PlinskMarking, KochCurveHalfway) {
    test::ScratchDir dir;
    const std::string start = " g1{enter}{enter}y0.5{enter}";
    EXPECT_EQ(test::run("plinsk", start), 2);
    EXPECT_EQ(test::console_line(2), " 4-adic expansion: x = 0.2000000000...");
    EXPECT_EQ(test::console_line(8), " marked first by a brown cross, finally by a cyan cross.");

    const Pixel peak = pixel_of(kFormat1, {0, std::sqrt(3.0) / 3});
    EXPECT_EQ(test::run("plinsk", start + " "), 2);  // waiting after segment 3
    EXPECT_EQ(test::pixel(peak.col + 6, peak.row), 6);
    EXPECT_TRUE(test::shows_text("press any key", 1, kPromptY, 7));
    EXPECT_EQ(colour_at_middle(kFormat1, {1.0 / 3, 0}, {1, 0}), 0);  // segment 4 not yet
    EXPECT_EQ(test::run("plinsk", start + "  "), 2);
    EXPECT_EQ(test::pixel(peak.col + 6, peak.row), 3);
    EXPECT_TRUE(test::shows_text("; x \xF7 0.2", 9, kPromptY, 7));

    EXPECT_EQ(test::run("plinsk", " g1{enter}{enter}ny"), 2);
    const std::vector<WorldPoint> level2 = points_of("oldnodes");
    EXPECT_EQ(test::run("plinsk", start + "  y"), 2);  // waiting after segment 9
    const std::vector<int> colours = segment_colours(kFormat1, {-1, 0}, level2);
    EXPECT_NE(colours[8], 0);
    EXPECT_EQ(colours[9], 0);
    const Pixel mark = pixel_of(kFormat1, level2[7]);  // the start of segment 9
    EXPECT_EQ(test::pixel(mark.col, mark.row - 6), 6);

    EXPECT_EQ(test::run("plinsk", start + "  y y "), 2);
    EXPECT_TRUE(test::shows_text("; x \xF7 0.200", 9, kPromptY, 7));
    EXPECT_TRUE(test::shows_text(" 3", 7, kPromptY, 7));
}

TEST(PlinskMarking, AnswerNoDrawsWithoutStops) {
    test::ScratchDir dir;
    EXPECT_EQ(test::run("plinsk", " g1{enter}{enter}ny"), 2);
    EXPECT_EQ(test::count_colour(0, 0, 639, 454, 6) + test::count_colour(0, 0, 639, 454, 3), 0);
    EXPECT_TRUE(test::shows_text("next level (y/n) ?", 60, kPromptY, 7));
}

// Levels 2 and 3 of the Koch curve, and the file operations up to level 2.
struct KochLevels {
    const std::string to_level2 = " g1{enter}{enter}ny";
    uint64_t operations_to_level2 = 0;
    std::vector<uint8_t> level2, level3;
    KochLevels() {
        plat::fault_set(plat::FaultAction::none, 0);
        EXPECT_EQ(test::run("plinsk", to_level2), 2);
        operations_to_level2 = plat::fault_operations();
        level2 = test::read_file("oldnodes");
        EXPECT_EQ(test::run("plinsk", to_level2 + "y"), 2);
        plat::fault_clear();
        level3 = test::read_file("oldnodes");
        EXPECT_EQ(level3.size(), 64u * 12);
    }
    bool whole(const std::vector<uint8_t>& nodes) const { return nodes == level2 || nodes == level3; }
};

std::size_t files_here() {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) n += e.is_regular_file();
    return n;
}

// A level that does not fit on the disk ends with the one-line file error
// wherever the disk fills, and the previous level stays whole.
TEST(PlinskFiles, FullDiskKeepsThePreviousLevel) {
    test::ScratchDir dir;
    const KochLevels k;
    int failures = 0;
    for (uint64_t n = k.operations_to_level2 + 1;; ++n) {
        SCOPED_TRACE(n);
        plat::fault_set(plat::FaultAction::fail, n, ENOSPC);
        testing::internal::CaptureStderr();
        const int status = test::run("plinsk", k.to_level2 + "y");
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string op = plat::fault_last_operation();
        plat::fault_clear();
        if (op.empty()) break;  // the whole of level 3 went through
        ++failures;
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(err == "plinsk: oldnodes: No space left on device\n" ||
                    err == "plinsk: newnodes: No space left on device\n")
            << err;
        EXPECT_TRUE(k.whole(test::read_file("oldnodes")));
        EXPECT_EQ(files_here(), 3u);  // oldnodes, newnodes and their lock, no temporaries
    }
    EXPECT_GT(failures, 10);
}

// Killed at any file operation of a level, the node file holds one whole level.
TEST(PlinskFiles, KilledAtAnyStepLeavesALevelWhole) {
    test::ScratchDir dir;
    const KochLevels k;
    int kills = 0;
    for (uint64_t n = k.operations_to_level2 + 1;; ++n) {
        SCOPED_TRACE(n);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            plat::fault_set(plat::FaultAction::kill, n);
            _exit(test::run("plinsk", k.to_level2 + "y") == 2 ? 0 : 3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            break;
        }
        ++kills;
        EXPECT_TRUE(k.whole(test::read_file("oldnodes")));
    }
    EXPECT_GT(kills, 10);
}

}  // namespace
