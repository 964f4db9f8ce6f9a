// The curve generators: the sixteen built-in ones, the dialog that picks one,
// and the dialog that constructs a new one point by point.
#include <cmath>
#include <string>

#include "plinsk/plinsk.h"
#include "platform/screen.h"

namespace plinsk {

namespace {

// Row of the built-in table. The origin p0 is not stored, because load_stored_generator fills the
// corners from index 1. Nine points are enough for the longest corner list (9) and for four
// segments given as pairs (8).
struct StoredGenerator {
    const char* menu_line;
    int count;           // corner points p1..pc, or segments for 15 and 16
    WorldPoint pts[9];   // p1..pc; for 15 and 16 the segments' ends in pairs
};

constexpr double kThird = 1.0 / 3;
constexpr double kTwoThirds = 2.0 / 3;

// sqrt(3)/6, sqrt(3)/8, sqrt(3)/4: filled in at run time by the table below.
const double kR6 = std::sqrt(3.0) / 6;
// Height of an equilateral triangle of side 1/4, as the triangular wave needs between x = 0.25 and
// x = 0.5.
const double kR8 = std::sqrt(3.0) / 8;
const double kR4 = std::sqrt(3.0) / 4;

// Generator k sits at index k - 1, so the order of the rows must agree with the numbers in the
// menu lines and with the constants below. The table uses kR6, kR8 and kR4, which are initialised
// in order of definition and so must stay above it.
const StoredGenerator kStored[kStoredGenerators] = {
    {" Koch curve .................. 1", 4, {{kThird, 0}, {0.5, kR6}, {kTwoThirds, 0}, {1, 0}}},
    {" square curve................. 2", 5,
     {{kThird, 0}, {kThird, kThird}, {kTwoThirds, kThird}, {kTwoThirds, 0}, {1, 0}}},
    {" flat curve .................. 3", 5, {{kThird, 0}, {kThird, 0.2}, {kTwoThirds, 0.2}, {kTwoThirds, 0}, {1, 0}}},
    {" high curve .................. 4", 5, {{kThird, 0}, {kThird, 0.5}, {kTwoThirds, 0.5}, {kTwoThirds, 0}, {1, 0}}},
    {" square wave ................. 5", 8,
     {{0.25, 0}, {0.25, 0.25}, {0.5, 0.25}, {0.5, 0}, {0.5, -0.25}, {0.75, -0.25}, {0.75, 0}, {1, 0}}},
    {" triangular wave ............. 6", 6, {{0.25, 0}, {0.375, kR8}, {0.5, 0}, {0.625, -kR8}, {0.75, 0}, {1, 0}}},
    {" stick ....................... 7", 7,
     {{kThird, 0}, {kThird, kThird}, {kThird, 0}, {kTwoThirds, 0}, {kTwoThirds, -kThird}, {kTwoThirds, 0}, {1, 0}}},
    {" wire ........................ 8", 2, {{0.5, kR6}, {1, 0}}},
    {" flower ...................... 9", 4, {{0.5, kR6}, {1, 0}, {0.8, 0}, {1, 0}}},
    {" diamond .................... 10", 3, {{0.25, kR4}, {0.75, kR4}, {1, 0}}},
    {" half square ................ 11", 4, {{0.5, 0}, {0.5, 0.5}, {0.5, 0}, {1, 0}}},
    {" crab ....................... 12", 4, {{0.25, kR4}, {0.5, 0}, {0.75, -kR4}, {1, 0}}},
    {" Heighway-Harter dragon ..... 13", 2, {{0.5, 0.5}, {1, 0}}},
    {" Peano curve .................14", 9,
     {{kThird, 0}, {kThird, kThird}, {kTwoThirds, kThird}, {kTwoThirds, 0}, {kThird, 0}, {kThird, -kThird},
      {kTwoThirds, -kThird}, {kTwoThirds, 0}, {1, 0}}},
    {" Koch island ................ 15", 4,
     {{0, 0}, {kThird, 0}, {kThird, 0}, {0.5, kR6}, {0.5, kR6}, {kTwoThirds, 0}, {kTwoThirds, 0}, {1, 0}}},
    {" short fractal .............. 16", 2, {{0, 0}, {0.5, 0}, {1, 0.5}, {1, 1}}},
};

constexpr int kKochIsland = 15;
constexpr int kShortFractal = 16;
constexpr int kDragon = 13;
constexpr int kPeano = 14;

}  // namespace

// k must lie in 1..16; it is not checked here, and read_count ensures it for the menu. The whole
// generator is reset first, so that no corners, segments or flags of the previous one remain.
void load_stored_generator(CurveGenerator& g, int k) {
    const StoredGenerator& t = kStored[k - 1];
    g = CurveGenerator{};
    g.generator_number = static_cast<int16_t>(k);
    g.point_count = static_cast<int16_t>(t.count);
    if (k == kKochIsland || k == kShortFractal) {
        g.segment_count = static_cast<int16_t>(t.count);
        // Segment i takes points 2i and 2i + 1: for the Koch island, i = 1 gives (1/3, 0) to (0.5,
        // kR6).
        for (int i = 0; i < t.count; ++i) g.segment_list[i] = {t.pts[2 * i], t.pts[2 * i + 1]};
    } else {
        // Shifted by one because index 0 belongs to p0. The Koch curve's four points land in 1..4
        // and, with p0, bound four segments.
        for (int i = 0; i < t.count; ++i) g.corner_points[i + 1] = t.pts[i];
    }
    g.alternate_flip = k == kDragon;
    g.free_end = false;
    g.tessellation = false;
}

bool built_from_segments(const CurveGenerator& g) {
    return g.generator_number == kKochIsland || g.generator_number == kShortFractal;
}

// With a free end the last point is only the reference (1, 0) and ends no segment: three segments
// are stored with point_count 4, and 4 - 1 gives 3 again. The result is also the base of the
// expansion in ask_special_point.
int segments_per_step(const CurveGenerator& g) {
    if (built_from_segments(g)) return g.segment_count;
    return g.free_end ? g.point_count - 1 : g.point_count;
}

// The similarity that takes (0, 0) to a and (1, 0) to b, by scaling, turning and shifting. For a =
// (0, 0), b = (0, 2) and g = (0.5, 0.5), len is 2, cs 0 and sn 1, which gives (-1, 1); flipped, it
// gives (1, 1).
WorldPoint place_on_segment(WorldPoint a, WorldPoint b, WorldPoint g, bool flipped) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A segment of length 0 (a generator may retrace to a point) carries every
    // copy onto its one point; the angle does not matter there.
    const double cs = len > 0 ? dx / len : 1, sn = len > 0 ? dy / len : 0;
    // Mirrored before the turn, so the copy changes sides of the line through a and b whatever its
    // direction.
    const double gy = flipped ? -g.y : g.y;
    return {a.x + len * (cs * g.x - sn * gy), a.y + len * (sn * g.x + cs * gy)};
}

// Returns how many entries of out are filled; the rest stay untouched. The Koch island starts from
// a triangle run clockwise, so the generator's bump, which lies to the left of each segment,
// points outwards.
int initial_segments(const CurveGenerator& g, CurveSegment out[3]) {
    if (g.generator_number == kKochIsland) {
        const WorldPoint bottom{0.5, -std::sqrt(3.0) / 2};
        out[0] = {{0, 0}, {1, 0}};
        out[1] = {{1, 0}, bottom};
        out[2] = {bottom, {0, 0}};
        return 3;
    }
    out[0] = {{0, 0}, {1, 0}};
    return 1;
}

void read_count(State& s, int16_t& n, int lo, int hi) {
    // Kept before the loop so that a rejected number is asked for again in the same place.
    const int col = plat::console_col(), row = plat::console_row();
    do {
        kit::edit_int_field(s.kit, col, row, 1, n);
    } while (n < lo || n > hi);
}

void read_coordinate(State& s, const std::string& prompt, double& v) {
    plat::console_write(prompt);
    kit::edit_real_field(s.kit, plat::console_col(), plat::console_row(), 4, 2, v);
    plat::console_newline();
}

void choose_stored_generator(State& s) {
    for (const auto& t : kStored) plat::console_writeln(t.menu_line);
    plat::console_writeln("");
    plat::console_write(" choose a number: k = ");
    // After a constructed generator this starts as 18, which read_count does not accept, so a
    // number in 1..16 has to be entered.
    int16_t k = s.gen.generator_number;
    read_count(s, k, 1, kStoredGenerators);
    load_stored_generator(s.gen, k);
    // point_count is the number of segments here, since loading clears free_end and stores the
    // segment count in it for 15 and 16 too.
    plat::console_write("; the generator consists of " + std::to_string(s.gen.point_count) + " segments");
    plat::console_newline();
    if (k == kPeano) {
        plat::console_writeln("");
        plat::console_writeln(" Should a tessallation be displayed (y/n)?");
        // Must follow the loading, which clears this flag.
        s.gen.tessellation = kit::read_y_or_n();
    }
}

// Works directly on s.gen; when the user backs out, left_menu_dialogue restores the old generator.
// After a "no", the count and the points entered remain as starting values for the next round.
void construct_generator(State& s) {
    CurveGenerator& g = s.gen;
    g.generator_number = kConstructedGenerator;
    g.alternate_flip = false;
    g.tessellation = false;
    g.segment_count = 0;
    int16_t n = g.point_count;
    for (;;) {
        plat::console_clear();
        plat::console_write_lines(
            {"", " The utmost left point is the origin (0,0).", " The utmost right point is (1,0) (y/n) ?"});
        g.free_end = !kit::read_y_or_n();
        if (g.free_end) plat::console_writeln(" The utmost right point is the endpoint of the last segment");
        plat::console_writeln("");
        plat::console_write(" Number of segments: n = ");
        // The ten points hold p0, n corners and, with a free end, the
        // reference point (1, 0).
        read_count(s, n, 1, g.free_end ? 8 : 9);
        plat::console_newline();
        plat::console_write_lines({"", "", " Coordinates of the corner points (pi[1],pi[2]):"});
        // c is the index of the point (1, 0). For n = 3 with a fixed end, c = 3 and p1, p2 are
        // asked for; with a free end, c = 4 and p1 to p3 are.
        const int c = g.free_end ? n + 1 : n;
        for (int i = 1; i <= c - 1; ++i) {
            const std::string p = " p" + std::to_string(i);
            read_coordinate(s, p + "[1] = ", g.corner_points[i].x);
            read_coordinate(s, p + "[2] = ", g.corner_points[i].y);
        }
        if (!g.free_end) {
            const std::string p = " p" + std::to_string(c);
            plat::console_writeln(p + "[1] = 1.00");
            plat::console_writeln(p + "[2] = 0.00");
        }
        plat::console_writeln("");
        plat::console_writeln(" acceptable (y/n)?");
        if (kit::read_y_or_n()) {
            // Stored only on acceptance, together with the two fixed points that the user never
            // types.
            g.point_count = static_cast<int16_t>(c);
            g.corner_points[0] = {0, 0};
            g.corner_points[c] = {1, 0};
            return;
        }
    }
}

}  // namespace plinsk
