// The deep-zoom engine count for count against the plain loop in MPFR at
// every pixel's exact point, on small rasters at widths the double loop
// cannot resolve.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "dynamics/deep_internal.h"
#include "dynamics/deep_zoom.h"

namespace {

using dyn::DeepRaster;
using dyn::ExactWindow;

struct Picture {
    const DeepRaster* job = nullptr;
    std::vector<int32_t> counts;
    std::vector<uint8_t> escaped;
    int last_col = -1;
    bool in_order = true;
};

int rows_of(const DeepRaster& j) { return j.row_last - j.row_first + 1; }

void collect(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    Picture& p = *static_cast<Picture*>(context);
    p.in_order &= col == p.last_col + 1 || (p.last_col < 0 && col == p.job->col_first);
    p.last_col = col;
    for (int r = 0; r < rows_of(*p.job); ++r) {
        p.counts.push_back(counts[r]);
        p.escaped.push_back(escaped[r]);
    }
}

Picture deep(const DeepRaster& job, int threads = 0) {
    Picture p;
    p.job = &job;
    dyn::deep_escape_raster(job, collect, &p, threads);
    return p;
}

Picture brute_force(const DeepRaster& job) {
    Picture p;
    p.job = &job;
    dyn::deep_escape_raster_reference(job, collect, &p);
    return p;
}

int64_t differing(const Picture& a, const Picture& b) {
    EXPECT_EQ(a.counts.size(), b.counts.size());
    int64_t n = 0;
    for (size_t i = 0; i < a.counts.size() && i < b.counts.size(); ++i)
        n += a.counts[i] != b.counts[i] || a.escaped[i] != b.escaped[i];
    return n;
}

// The window of the given width around a centre, 4:3, its corners in full.
// Digits: enough for the width and 25 more.
ExactWindow around(const char* cx, const char* cy, const char* width) {
    return dyn::detail::window_around(cx, cy, width);
}

DeepRaster small_raster(const ExactWindow& w, int64_t numits, double r = 2.0) {
    return DeepRaster{w, 63, 47, 0, 63, 0, 47, r, numits};
}

// ---------------------------------------------------------------------------
// Fixtures: the engine against the brute force, 64 x 48.

struct Fixture {
    const char* name;
    const char* cx;
    const char* cy;
    const char* width;
    int64_t numits;
};

// A period-998 minibrot of size 6e-16 in the seahorse valley, its nucleus (by
// Newton) at 0.74364388703715887077806454349364257504760996232126 +
// 0.13182590420531229282109735487476726526298859967904 i. The window beside
// it has its centre 1.5e-15 to the right of the nucleus, outside the
// minibrot: the reference escapes early while the pixels inside run on.

const Fixture fixtures[] = {
    // Where the double loop is visibly wrong.
    {"seahorse_1e10", "0.743643887037151", "0.131825904205330", "1e-10", 3000},
    {"beside_minibrot", "0.74364388703716037077806454349364", "0.13182590420531229282109735487477", "5e-15", 6000},
    // A Misiurewicz point (0 -> -c -> ...: c = -i lands on a 2-cycle), off
    // centre so that the reference is not the point itself.
    {"misiurewicz_1e300", "0.3e-300", "-1", "1e-300", 3000},
    {"misiurewicz_1e1000", "0.3e-1000", "-1", "1e-1000", 4000},
    // Over the period-998 minibrot, most pixels inside it: the interior
    // check ends them, and must get no count wrong at its edge.
    {"inside_minibrot", "0.74364388703715887077806454349364257504760996232126",
     "0.13182590420531229282109735487476726526298859967904", "1.5e-15", 20000},
};

class DeepFixture : public testing::TestWithParam<Fixture> {};

TEST_P(DeepFixture, CountsAgreeWithTheBruteForce) {
    const Fixture& f = GetParam();
    const DeepRaster job = small_raster(around(f.cx, f.cy, f.width), f.numits);
    const Picture exact = brute_force(job);
    const Picture engine = deep(job);
    EXPECT_TRUE(engine.in_order);
    const int64_t off = differing(engine, exact);
    dyn::detail::DeepStats st = dyn::detail::last_deep_stats();
    std::printf("%s: %lld of %zu pixels differ; %lld bits, reference %lld points, %lld rebases, %lld redone\n", f.name,
                static_cast<long long>(off), exact.counts.size(), static_cast<long long>(st.precision_bits),
                static_cast<long long>(st.reference_length), static_cast<long long>(st.rebases), static_cast<long long>(st.redone));
    if (getenv("DEEP_DEBUG")) {
        for (size_t i = 0; i < exact.counts.size(); ++i)
            if (exact.counts[i] != engine.counts[i])
                std::printf("  col %zu row %zu: engine %d, exact %d\n", i / static_cast<size_t>(rows_of(job)), i % static_cast<size_t>(rows_of(job)),
                            engine.counts[i], exact.counts[i]);
    }
    EXPECT_LE(off * 200, static_cast<int64_t>(exact.counts.size())) << "more than 0.5 % of the pixels differ";
    // Every fixture shows structure: counts that vary, not a flat picture.
    int32_t lo = INT32_MAX, hi = 0;
    for (int32_t c : exact.counts) lo = std::min(lo, c), hi = std::max(hi, c);
    EXPECT_GT(hi - lo, 10);
}

INSTANTIATE_TEST_SUITE_P(Windows, DeepFixture, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<Fixture>& i) { return std::string(i.param.name); });

// The fixture beside the minibrot catches a single reference without
// rebasing: the pixels that outlast the reference follow it past its escape,
// their deltas outgrow it, and the counts go wrong.
TEST(DeepZoom, WithoutRebasingTheMinibrotFixtureFails) {
    const Fixture& f = fixtures[1];
    const DeepRaster job = small_raster(around(f.cx, f.cy, f.width), f.numits);
    const Picture exact = brute_force(job);
    struct Restore {
        ~Restore() { dyn::detail::choose_deep({}); }
    } restore;
    // Double-double deltas are too precise to glitch at this depth: the
    // pixels they compute again would hide what rebasing does.
    dyn::detail::DeepChoices choices;
    choices.recheck = false;
    dyn::detail::choose_deep(choices);
    const int64_t with = differing(deep(job), exact);
    choices.rebase = false;
    dyn::detail::choose_deep(choices);
    const int64_t without = differing(deep(job), exact);
    std::printf("rebasing: %lld pixels differ, without: %lld\n", static_cast<long long>(with),
                static_cast<long long>(without));
    EXPECT_GT(without * 200, static_cast<int64_t>(exact.counts.size()));
    EXPECT_LT(with * 10, without);
}

// The vector kernels make the portable kernel's steps in the same order: the
// same counts, pixel for pixel. The extended-exponent deltas, forced where
// doubles would do, round otherwise but must still give the exact counts,
// with their own second pass; and the skips must change no count.
TEST(DeepZoom, KernelsAndDeltaTypesAgree) {
    struct Restore {
        ~Restore() { dyn::detail::choose_deep({}); }
    } restore;
    for (int f : {0, 1}) {
        const DeepRaster job = small_raster(around(fixtures[f].cx, fixtures[f].cy, fixtures[f].width),
                                            fixtures[f].numits);
        dyn::detail::choose_deep({});
        const Picture vector = deep(job);
        EXPECT_FALSE(dyn::detail::last_deep_stats().extended);
        dyn::detail::DeepChoices c;
        c.vector = false;
        dyn::detail::choose_deep(c);
        EXPECT_EQ(differing(deep(job), vector), 0) << fixtures[f].name << ": portable kernel";
        c = {};
        c.double_deltas = false;
        dyn::detail::choose_deep(c);
        const Picture extended = deep(job);
        EXPECT_TRUE(dyn::detail::last_deep_stats().extended);
        const Picture exact = brute_force(job);
        EXPECT_EQ(differing(extended, exact), 0) << fixtures[f].name << ": extended deltas";
        EXPECT_EQ(differing(vector, exact), 0) << fixtures[f].name;
    }
    // Deep enough for the skips to take most of the orbit: counts as without them.
    const DeepRaster deep_job = small_raster(around(fixtures[2].cx, fixtures[2].cy, fixtures[2].width), 3000);
    dyn::detail::choose_deep({});
    const Picture skipping = deep(deep_job);
    const dyn::detail::DeepStats st = dyn::detail::last_deep_stats();
    EXPECT_GT(st.skipped, 4 * st.iterations);
    dyn::detail::DeepChoices c;
    c.skip = false;
    dyn::detail::choose_deep(c);
    EXPECT_EQ(differing(deep(deep_job), skipping), 0);
    EXPECT_EQ(dyn::detail::last_deep_stats().skipped, 0);
}

// Many pixels inside the minibrot are proven interior, in every kernel, and
// the proof changes no count: the counts are those computed without it
// (which run each of them to the bound) and the brute force's.
TEST(DeepZoom, TheInteriorCheckEndsMinibrotPixels) {
    struct Restore {
        ~Restore() { dyn::detail::choose_deep({}); }
    } restore;
    const Fixture& f = fixtures[4];
    const DeepRaster job = small_raster(around(f.cx, f.cy, f.width), f.numits);
    const Picture exact = brute_force(job);
    int64_t inside = 0;
    for (uint8_t e : exact.escaped) inside += !e;
    dyn::detail::DeepChoices c;
    for (bool vector : {true, false}) {
        c.vector = vector;
        c.interior = true;
        dyn::detail::choose_deep(c);
        const Picture with = deep(job);
        const dyn::detail::DeepStats st = dyn::detail::last_deep_stats();
        std::printf("%s: %lld of %lld pixels inside ended by the interior check, %lld steps\n",
                    vector ? "vector" : "portable", static_cast<long long>(st.interior),
                    static_cast<long long>(inside), static_cast<long long>(st.iterations));
        // Measured: 498 of 1183 (those nearest the minibrot's edge settle
        // too slowly for the check's windows at this bound).
        EXPECT_GT(st.interior * 3, inside) << "the check ends a good part of the pixels inside";
        EXPECT_EQ(differing(with, exact), 0);
        c.interior = false;
        dyn::detail::choose_deep(c);
        EXPECT_EQ(differing(deep(job), with), 0);
        EXPECT_EQ(dyn::detail::last_deep_stats().interior, 0);
    }
}

// The orbit lengths where counting is easy to get wrong by one, on a window
// the double loop resolves too: numits 0 (nothing escapes, count 1), r = 0
// (every c but 0 escapes at 1), a radius the whole window lies outside of
// (count 1 everywhere: z0 = 0 never escapes), and a bound past 16 bits.
TEST(DeepZoom, SmallCasesCountLikeThePlainLoop) {
    struct Case {
        const char* what;
        ExactWindow w;
        int64_t numits;
        double r;
    };
    const Case cases[] = {
        {"numits 0", {"-0.5", "1.5", "-0.75", "0.75"}, 0, 2.0},
        {"numits 1", {"-0.5", "1.5", "-0.75", "0.75"}, 1, 2.0},
        {"r = 0", {"-0.5", "1.5", "-0.75", "0.75"}, 50, 0.0},
        {"outside the disc", {"3", "5", "3", "4"}, 50, 2.0},
        {"a bound past 16 bits", {"0.74364388703", "0.74364388704", "0.1318259042", "0.13182590421"}, 70000, 2.0},
    };
    for (const Case& c : cases) {
        const DeepRaster job{c.w, 15, 11, 0, 15, 0, 11, c.r, c.numits};
        const Picture exact = brute_force(job);
        const Picture engine = deep(job, 3);
        EXPECT_TRUE(engine.in_order) << c.what;
        EXPECT_EQ(differing(engine, exact), 0) << c.what;
    }
}

// The switch sits where the double engine's errors grow past the rounding
// noise every boundary frame has (bench/deep_zoom switch): a pixel spacing
// of 2^-29 of the largest corner, about width 1e-6 on the 640-pixel screen.
TEST(DeepZoom, NeedsDeepFollowsThePixelSpacing) {
    struct Case {
        ExactWindow w;
        int max_x, max_y;
        bool deep;
    };
    const Case cases[] = {
        {{"-1.5", "2.5", "-1.5", "1.5"}, 639, 479, false},                   // the start picture
        {{"0.74364", "0.74365", "0.13182", "0.131827"}, 639, 479, false},    // width 1e-5
        {{"0.7436438", "0.7436439", "0.1318259", "0.13182597"}, 639, 479, true},  // width 1e-7
        {around("0.743643887037151", "0.131825904205330", "1e-10"), 639, 479, true},
        {around("1000.5", "0", "1e-4"), 639, 479, true},   // narrow beside a large corner
        {{"0.5", "0.5", "0.25", "0.25"}, 639, 479, false},  // no spacing at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(dyn::needs_deep(c.w, c.max_x, c.max_y), c.deep) << c.w.x_min << " .. " << c.w.x_max;
}

// A sink that throws stops the raster: the exception reaches the caller once
// the workers have stopped, and the next raster is whole.
TEST(DeepZoom, AThrowingSinkStopsTheRaster) {
    const DeepRaster job = small_raster(around(fixtures[0].cx, fixtures[0].cy, fixtures[0].width), 500);
    auto thrower = [](void*, int col, const int32_t*, const uint8_t*) {
        if (col == 3) throw std::runtime_error("sink");
    };
    EXPECT_THROW(dyn::deep_escape_raster(job, thrower, nullptr), std::runtime_error);
    const Picture p = deep(job);
    EXPECT_TRUE(p.in_order);
    EXPECT_EQ(p.counts.size(), 64u * 48u);
}

TEST(DeepZoom, BadWindowsAndBoundsAreRefused) {
    const ExactWindow good{"-0.5", "1.5", "-0.75", "0.75"};
    const ExactWindow bad[] = {
        {"", "1", "0", "1"}, {"0", "1x", "0", "1"}, {"0", "1", "nan", "1"}, {"0", "1", "0", "inf"}, {"0", " 1", "0", "1"},
    };
    auto sink = [](void*, int, const int32_t*, const uint8_t*) {};
    for (const ExactWindow& w : bad) {
        EXPECT_THROW(dyn::needs_deep(w, 63, 47), std::invalid_argument) << w.x_max;
        const DeepRaster job{w, 63, 47, 0, 3, 0, 3, 2.0, 10};
        EXPECT_THROW(dyn::deep_escape_raster(job, sink, nullptr), std::invalid_argument);
    }
    EXPECT_THROW(dyn::deep_escape_raster(DeepRaster{good, 63, 47, 0, 3, 0, 3, 2.0, -1}, sink, nullptr),
                 std::invalid_argument);
    EXPECT_THROW(dyn::deep_escape_raster(DeepRaster{good, 0, 47, 0, 3, 0, 3, 2.0, 10}, sink, nullptr),
                 std::invalid_argument);
    // An empty raster calls no sink.
    int calls = 0;
    dyn::deep_escape_raster(
        DeepRaster{good, 63, 47, 5, 4, 0, 3, 2.0, 10},
        [](void* c, int, const int32_t*, const uint8_t*) { ++*static_cast<int*>(c); }, &calls);
    EXPECT_EQ(calls, 0);
}

}  // namespace
