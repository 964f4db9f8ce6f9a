// The escape-time engine against the plain per-pixel loop, and the loop itself
// on the cases where the two ways of counting differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dynamics/dynamics.h"
#include "dynamics/escape_internal.h"
#include "dynamics/escape_time.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "quorin/quorin.h"
#include "selvar/selvar.h"

namespace {

using dyn::Counting;
using dyn::EscapeRaster;
using dyn::EscapeResult;

// ---------------------------------------------------------------------------
// The plain loop.

struct PointCase {
    const char* what;
    double r;
    int numits;
    // The start z0 and the parameter c of the map z*z - c, so a start at 0 gives z1 = -c.
    double zx, zy, cx, cy;
    Counting counting;
    // Steps made when the loop stops. For numits >= 0 a bounded orbit ends at numits + 1 under
    // test_before_step (100 gives 101); under test_after_step it ends at numits, but never below
    // 1, because a step comes before the first test.
    int32_t count;
    // Not simply whether the modulus passed r: under test_after_step an escape found at step
    // numits counts as none. With r = 2, numits = 1 and z0 = 3 the orbit reaches 9, yet the result
    // is false.
    bool escaped;
};

// Pins both loops to hand-worked results, so that the engine tests below can use the plain loop as
// their yardstick. The boundary case shows the difference: with r = 4, c = 0 and z0 = 2, z1 is 4.
// The strict test lets it go on to z2 = 16 and count 2, while the >= test stops at count 1.
TEST(EscapeTimeReference, CountsFollowTheTwoLoops) {
    // With the bound infinite, the strict test cannot succeed even for an infinite modulus, since
    // inf > inf is false. The orbit then runs to numits + 1, here 51.
    const double huge = 1e200;  // r*r overflows to infinity
    // Comparisons with NaN are false, so a NaN radius must end as a bounded orbit and not as an
    // escape.
    const double nan = std::nan("");
    const PointCase cases[] = {
        {"|c| > r escapes at z1 = -c", 2, 100, 0, 0, 2.1, 0, Counting::test_before_step, 1, true},
        {"c = 0 never escapes", 2, 100, 0, 0, 0, 0, Counting::test_before_step, 101, false},
        {"numits 0 never escapes", 2, 0, 0, 0, 3, 0, Counting::test_before_step, 1, false},
        {"a start outside the disc counts 0", 2, 100, 3, 0, 0, 0, Counting::test_before_step, 0, true},
        {"negative numits stops at once", 2, -5, 3, 0, 0, 0, Counting::test_before_step, 0, false},
        {"the bound numits 32767 ends at 32768", 2, 32767, 0, 0, 0, 0, Counting::test_before_step, 32768, false},
        {"selvar tests > : |z1| = r goes on", 4, 100, 2, 0, 0, 0, Counting::test_before_step, 2, true},
        {"quorin tests >= : |z1| = r escapes", 4, 100, 2, 0, 0, 0, Counting::test_after_step, 1, true},
        {"quorin never tests the start", 2, 100, 3, 0, 0, 0, Counting::test_after_step, 1, true},
        {"a bounded orbit runs numits steps", 2, 100, 0, 0, 0.5, 0, Counting::test_after_step, 100, false},
        {"quorin: escape at step numits is none", 2, 1, 3, 0, 0, 0, Counting::test_after_step, 1, false},
        {"quorin: escape before numits", 2, 2, 3, 0, 0, 0, Counting::test_after_step, 1, true},
        {"quorin: numits 0 makes one step", 2, 0, 3, 0, 0, 0, Counting::test_after_step, 1, false},
        {"quorin: negative numits makes one step", 2, -3, 0, 0, 0, 0, Counting::test_after_step, 1, false},
        {"r = 0: any nonzero z escapes", 0, 100, 0, 0, 0.25, 0, Counting::test_before_step, 1, true},
        {"r = 0, quorin: the first step escapes", 0, 100, 0, 0, 0, 0, Counting::test_after_step, 1, true},
        {"negative r acts as |r|", -2, 100, 0, 0, 2.1, 0, Counting::test_before_step, 1, true},
        {"huge r: the orbit overflows, no escape", huge, 50, 0, 0, 3, 0, Counting::test_before_step, 51, false},
        // |z10|^2 overflows to inf, and inf >= inf.
        {"huge r, quorin: an infinite modulus escapes", huge, 50, 0, 0, 3, 0, Counting::test_after_step, 10, true},
        {"NaN r never escapes", nan, 20, 0, 0, 3, 0, Counting::test_before_step, 21, false},
    };
    for (const PointCase& k : cases) {
        EscapeResult e = dyn::escape_time_of_point(k.r, k.numits, k.zx, k.zy, k.cx, k.cy, k.counting);
        EXPECT_EQ(e.count, k.count) << k.what;
        EXPECT_EQ(e.escaped, k.escaped) << k.what;
        // The parameter variant takes neither a start nor a way of counting, so it can be held
        // against the general loop only where z0 is 0 and the test comes first.
        if (k.zx == 0 && k.zy == 0 && k.counting == Counting::test_before_step) {
            EscapeResult p = dyn::escape_time_of_parameter(k.r, k.numits, k.cx, k.cy);
            EXPECT_EQ(p.count, e.count) << k.what;
            EXPECT_EQ(p.escaped, e.escaped) << k.what;
        }
    }
}

// Requires exact doubles, not near ones: a last-bit change in a pixel's coordinate can change its
// count near the boundary. The corners must come out exact as well, e.g. column 639 is 639 * 4 /
// 639 - 1.5 = 2.5. Rows run downwards, so row 0 is y_max and row 479 is y_min.
TEST(EscapeTimeReference, PixelPointsMultiplyBeforeDividing) {
    const dyn::PixelMapping m{-1.5, 2.5, -1.5, 1.5, 639, 479};
    EXPECT_EQ(dyn::pixel_x(m, 0), -1.5);
    EXPECT_EQ(dyn::pixel_x(m, 639), 2.5);
    EXPECT_EQ(dyn::pixel_y(m, 479), -1.5);
    EXPECT_EQ(dyn::pixel_y(m, 0), 1.5);
    // A window whose width does not divide exactly: col * width / max_x and
    // col * (width / max_x) differ in the last bit for some columns.
    const dyn::PixelMapping z{0.1, 0.7, 0.3, 0.9, 639, 479};
    // Counts the columns where dividing first gives another double. If it stayed 0, this window
    // could not show which order the mapping uses.
    int differing = 0;
    // One index serves both axes: i % 480 keeps the row within 0 to 479, so rows 0 to 159 are
    // simply checked twice.
    for (int i = 0; i <= 639; ++i) {
        // Volatile makes the program store and reload the two extents, so they are rounded to
        // double and the expressions below are evaluated in the order written.
        volatile double width = z.x_max - z.x_min, height = z.y_max - z.y_min;
        double x = i * width / 639.0 + z.x_min;
        double y = (479 - (i % 480)) * height / 479.0 + z.y_min;
        EXPECT_EQ(dyn::pixel_x(z, i), x) << i;
        EXPECT_EQ(dyn::pixel_y(z, i % 480), y) << i;
        differing += (i * (width / 639.0) + z.x_min) != x;
    }
    EXPECT_GT(differing, 0);  // the check above can tell the orders apart
}

// ---------------------------------------------------------------------------
// The engine.

struct Collected {
    // Not owned: the raster must outlive this record, because expect_same reads its row range to
    // turn an index back into a pixel.
    const EscapeRaster* job = nullptr;
    // Column after column in the order of delivery, rows ascending within each. With 40 rows,
    // index 85 belongs to the third column delivered, at row_first + 5. The flags in escaped use
    // the same index.
    std::vector<int32_t> counts;
    std::vector<uint8_t> escaped;
    std::vector<int> order;  // the columns in the order the sink got them
    // Taken when the record is built, so it has to be built on the thread that starts the raster.
    std::thread::id caller = std::this_thread::get_id();
    // Sticky: one call from another thread sets it for good.
    bool off_thread = false;
};

// Both bounds are inclusive, so an empty range is written with last = first - 1 and gives 0.
int rows_of(const EscapeRaster& j) { return j.row_last - j.row_first + 1; }
int cols_of(const EscapeRaster& j) { return j.col_last - j.col_first + 1; }

// The sink handed to the raster functions. It copies one column's values into the record passed as
// context, and assumes that counts and escaped hold one entry for each row of the job. It makes no
// assertions itself; it only notes the order and the thread for expect_same to judge.
void collect(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    Collected& c = *static_cast<Collected*>(context);
    const int rows = rows_of(*c.job);
    c.order.push_back(col);
    c.off_thread |= std::this_thread::get_id() != c.caller;
    for (int i = 0; i < rows; ++i) {
        c.counts.push_back(counts[i]);
        c.escaped.push_back(escaped[i]);
    }
}

// The expected result, from the plain loop through the same sink, so that both sides are stored in
// the same layout. The record keeps a pointer to job, so don't pass a temporary if the result is
// used later.
Collected reference(const EscapeRaster& job) {
    Collected c;
    c.job = &job;
    dyn::escape_raster_reference(job, collect, &c);
    return c;
}

Collected engine(const EscapeRaster& job, int threads) {
    Collected c;
    c.job = &job;
    dyn::escape_raster(job, collect, &c, threads);
    return c;
}

// Goes through the entry point that may replay stored counts; kept_rasters_replayed() tells
// whether it did.
Collected kept(const EscapeRaster& job) {
    Collected c;
    c.job = &job;
    dyn::escape_raster_kept(job, collect, &c);
    return c;
}

// Compares count for count; reports the first few differing pixels.
void expect_same(const Collected& want, const Collected& got, const std::string& what) {
    ASSERT_EQ(got.order, want.order) << what << ": columns missing, repeated or out of order";
    EXPECT_FALSE(got.off_thread) << what << ": sink called off the calling thread";
    const size_t rows = static_cast<size_t>(rows_of(*want.job));
    int reported = 0;
    for (size_t i = 0; i < want.counts.size() && reported < 5; ++i) {
        if (got.counts[i] != want.counts[i] || got.escaped[i] != want.escaped[i]) {
            ADD_FAILURE() << what << ": column " << want.order[i / rows] << " row "
                          << want.job->row_first + static_cast<int>(i % rows) << ": count " << got.counts[i] << "/"
                          << int{got.escaped[i]} << ", plain loop " << want.counts[i] << "/" << int{want.escaped[i]};
            ++reported;
        }
    }
}

// Builds a parameter-plane job on the 640 x 480 pixel grid. The numits field is not set here, so a
// caller has to fill it in before running the job.
EscapeRaster raster(double x_min, double x_max, double y_min, double y_max, int c0, int c1, int r0, int r1) {
    EscapeRaster j{};
    j.map = {x_min, x_max, y_min, y_max, 639, 479};
    j.col_first = c0, j.col_last = c1, j.row_first = r0, j.row_last = r1;
    j.parameter_plane = true;
    j.r = 2.0;
    j.counting = Counting::test_before_step;
    return j;
}

// Starts from a parameter-plane job in the fixed Julia window, then switches the plane and sets c.
// Here the pixel is the start point and c is the same for the whole raster.
EscapeRaster julia(double cx, double cy, int c0, int c1, int r0, int r1) {
    EscapeRaster j = raster(-2.4, 2.4, -1.8, 1.8, c0, c1, r0, r1);
    j.parameter_plane = false;
    j.cx = cx, j.cy = cy;
    return j;
}

struct Picture {
    const char* name;
    EscapeRaster whole;  // for numits 0, 1 and 100
    EscapeRaster part;   // a boundary-rich piece of it, for numits 5000
};

// The whole rasters are large, e.g. 608 x 225 pixels for the start picture, while the pieces are
// 32 x 24. That keeps 5000 iterations affordable when repeated for each kernel and thread count.
std::vector<Picture> pictures() {
    return {
        // The upper half of the start picture.
        {"start picture", raster(-1.5, 2.5, -1.5, 1.5, 16, 623, 16, 240), raster(-1.5, 2.5, -1.5, 1.5, 300, 331, 136, 159)},
        // The valley between the main cardioid and the period-2 disc.
        {"zoom", raster(0.70, 0.80, -0.05, 0.15, 200, 359, 150, 269), raster(0.70, 0.80, -0.05, 0.15, 504, 535, 40, 63)},
        // The upper half of the Julia raster of the display, for two parameters.
        {"julia rabbit", julia(0.12, -0.74, 53, 586, 40, 239), julia(0.12, -0.74, 261, 292, 168, 191)},
        {"julia siegel disc", julia(0.390541, 0.586788, 53, 586, 40, 239), julia(0.390541, 0.586788, 289, 320, 212, 235)},
    };
}

using dyn::detail::KernelChoice;
using dyn::detail::PeriodicChoice;

// Every kernel this machine can run (the automatic choice is one of them).
std::vector<KernelChoice> kernels() {
    std::vector<KernelChoice> k;
    // Kernels the processor lacks are left out rather than reported, so on such a machine the
    // tests below cover fewer of them.
    for (KernelChoice c : {KernelChoice::avx512, KernelChoice::avx2, KernelChoice::portable})
        if (dyn::detail::kernel_available(c)) k.push_back(c);
    return k;
}

// The leading space lets the name be appended directly to a failure message.
std::string kernel_name(KernelChoice k) {
    switch (k) {
    case KernelChoice::avx512: return " avx512";
    case KernelChoice::avx2: return " avx2";
    case KernelChoice::portable: return " portable";
    default: return "";
    }
}

struct KernelReset {
    ~KernelReset() {
        dyn::detail::choose_kernel(KernelChoice::automatic);
        dyn::detail::choose_periodic(PeriodicChoice::automatic);
        dyn::detail::choose_interior(true);
    }
};

// Compares the engine with the plain loop over each picture, way of counting, limit, kernel and
// thread count. The expected raster is computed once per job and reused, since neither the kernel
// nor the number of threads may change a count.
TEST(EscapeTimeEngine, MatchesThePlainLoopCountForCount) {
    KernelReset reset;
    for (const Picture& p : pictures()) {
        for (Counting counting : {Counting::test_before_step, Counting::test_after_step}) {
            for (int numits : {0, 1, 100, 5000}) {
                EscapeRaster job = numits >= 1000 ? p.part : p.whole;
                job.counting = counting;
                job.numits = numits;
                const Collected want = reference(job);
                if (numits == 5000) {
                    // The piece mixes slow escapes with points that stay, so lanes
                    // finish at very different times.
                    int slowest = 0;
                    // Together with slowest this guards the test data: if a piece were moved to a
                    // place where the points all escape quickly or all stay, the comparison would
                    // still pass but prove much less.
                    bool stays = false;
                    for (size_t i = 0; i < want.counts.size(); ++i) {
                        // Points that stay carry a count near numits, so they must not enter the
                        // maximum.
                        if (want.escaped[i]) slowest = std::max(slowest, want.counts[i]);
                        stays |= !want.escaped[i];
                    }
                    EXPECT_TRUE(stays) << p.name;
                    EXPECT_GT(slowest, 40) << p.name;
                }
                for (KernelChoice k : kernels()) {
                    dyn::detail::choose_kernel(k);
                    for (int threads : {1, 3, 0}) {
                        const std::string what = std::string(p.name) +
                                                 (counting == Counting::test_before_step ? " selvar" : " quorin") +
                                                 " numits " + std::to_string(numits) + " threads " +
                                                 std::to_string(threads) + kernel_name(k);
                        expect_same(want, engine(job, threads), what);
                    }
                }
            }
        }
    }
}

// Rasters whose orbits do unusual things: radius 0, negative and huge (the
// orbits overflow to inf and NaN), counts beyond 16 bits, odd raster shapes.
TEST(EscapeTimeEngine, MatchesThePlainLoopOnExtremeInput) {
    KernelReset reset;
    struct Case {
        const char* what;
        double r;
        int numits;
        EscapeRaster job;
    };
    // The limits go from negative to 70000, which does not fit in 16 bits, and the shapes from a
    // single pixel to 7 rows, which leaves a remainder of 3 after one group of 4.
    const Case cases[] = {
        {"r 0", 0.0, 50, raster(-1.5, 2.5, -1.5, 1.5, 0, 63, 0, 47)},
        {"r negative", -2.0, 50, raster(-1.5, 2.5, -1.5, 1.5, 0, 63, 0, 47)},
        {"r huge", 1e200, 300, raster(-1.5, 2.5, -1.5, 1.5, 100, 120, 30, 50)},
        {"r NaN", std::nan(""), 30, raster(-1.5, 2.5, -1.5, 1.5, 100, 120, 30, 50)},
        {"numits -7", 2.0, -7, raster(-1.5, 2.5, -1.5, 1.5, 0, 9, 0, 9)},
        {"numits 2", 2.0, 2, raster(-1.5, 2.5, -1.5, 1.5, 0, 63, 0, 47)},
        {"numits 32767", 2.0, 32767, raster(-0.05, 0.05, -0.05, 0.05, 0, 3, 0, 2)},
        {"numits beyond 16 bits", 2.0, 70000, raster(0.7, 0.8, -0.05, 0.15, 300, 302, 180, 181)},
        {"one pixel", 2.0, 100, raster(-1.5, 2.5, -1.5, 1.5, 200, 200, 100, 100)},
        {"one row", 2.0, 100, raster(-1.5, 2.5, -1.5, 1.5, 0, 639, 240, 240)},
        {"rows not a multiple of 4", 2.0, 1000, raster(0.7, 0.8, -0.05, 0.15, 200, 260, 100, 106)},
        {"huge world coordinates", 2.0, 100, raster(-1e300, 1e300, -1e300, 1e300, 0, 31, 0, 23)},
    };
    for (const Case& k : cases) {
        for (Counting counting : {Counting::test_before_step, Counting::test_after_step}) {
            // Each case runs once with c taken from the pixel and once as a Julia raster with the
            // c set below, because the two start their orbits differently.
            for (bool plane : {true, false}) {
                EscapeRaster job = k.job;
                job.r = k.r;
                job.numits = k.numits;
                job.counting = counting;
                job.parameter_plane = plane;
                job.cx = 0.3, job.cy = -0.6;
                const Collected want = reference(job);
                for (KernelChoice kc : kernels()) {
                    dyn::detail::choose_kernel(kc);
                    for (int threads : {1, 4}) {
                        const std::string what = std::string(k.what) + (plane ? " parameter" : " julia") +
                                                 (counting == Counting::test_before_step ? " selvar" : " quorin") +
                                                 " threads " + std::to_string(threads) + kernel_name(kc);
                        expect_same(want, engine(job, threads), what);
                    }
                }
            }
        }
    }
}

// Orbits that settle on a cycle: the periodicity check ends them early, with
// the plain loop's counts. Frames where it fires everywhere, nowhere, and in
// between (so the kernel's gate switches it), with the check always on and
// where it pays, on every kernel.
TEST(EscapeTimeEngine, RepeatingOrbitsEndWithThePlainLoopsCounts) {
    KernelReset reset;
    // A 3 x 3 window on the real axis: the middle row is y = 0 exactly, where
    // y runs through +0 and -0.
    EscapeRaster axis = raster(-0.6, 0.6, -1.0, 1.0, 0, 40, 0, 2);
    axis.map.max_x = 40, axis.map.max_y = 2;
    // Every pixel z0 = 1 under z^2 with r = 0.9: it escapes at its first test,
    // and its next state repeats it, in the same iteration: the escape counts.
    EscapeRaster one = julia(0, 0, 0, 31, 0, 15);
    one.map = {1.0, 1.0, 0.0, 0.0, 1, 1};
    one.r = 0.9;
    struct Case {
        const char* what;
        EscapeRaster job;
        int numits;
        bool fires;  // the check must end some pixels
    };
    const Case cases[] = {
        {"inside the cardioid", raster(-0.2, 0.2, -0.15, 0.15, 300, 331, 200, 231), 3000, true},
        {"period-2 disc", raster(0.8, 1.2, -0.15, 0.15, 300, 323, 200, 223), 3000, true},
        {"the real axis", axis, 3000, true},
        // Cardioid and disc around the valley: interior, boundary and outside.
        {"seahorse valley", raster(0.70, 0.80, -0.05, 0.15, 0, 639, 150, 180), 2000, true},
        // The cardioid's edge: orbits settle slowly, most never repeat in time.
        {"cardioid edge", raster(-0.37425, -0.37415, 0.193362, 0.193437, 200, 263, 200, 231), 4000, false},
        {"julia rabbit", julia(0.12, -0.74, 261, 292, 168, 191), 3000, true},
        {"beyond 16 bits", raster(-0.2, 0.2, -0.15, 0.15, 300, 307, 200, 203), 70000, true},
        {"escape and repeat at once", one, 2000, false},
        // Deep in the seahorse valley: every pixel settles on a cycle of
        // period 89 to 445 (rounding's), too long for the short window.
        {"long rounding cycles", raster(0.740, 0.750, 0.1, 0.1075, 108, 115, 130, 133), 20000, true},
    };
    // The cardioid-and-disc test would decide the interior cases before the check runs.
    dyn::detail::choose_interior(false);
    for (const Case& k : cases) {
        for (Counting counting : {Counting::test_before_step, Counting::test_after_step}) {
            EscapeRaster job = k.job;
            job.numits = k.numits;
            job.counting = counting;
            const Collected want = reference(job);
            for (KernelChoice kc : kernels()) {
                dyn::detail::choose_kernel(kc);
                for (PeriodicChoice pc : {PeriodicChoice::always, PeriodicChoice::automatic}) {
                    dyn::detail::choose_periodic(pc);
                    for (int threads : {1, 0}) {
                        const int64_t before = dyn::detail::repeat_ends();
                        const std::string what = std::string(k.what) +
                                                 (counting == Counting::test_before_step ? " selvar" : " quorin") +
                                                 (pc == PeriodicChoice::always ? " always" : " gated") + " threads " +
                                                 std::to_string(threads) + kernel_name(kc);
                        expect_same(want, engine(job, threads), what);
                        if (k.fires && pc == PeriodicChoice::always) {
                            EXPECT_GT(dyn::detail::repeat_ends(), before) << what << ": the check never fired";
                        }
                    }
                }
            }
        }
    }
}

// The cardioid-and-disc test decides a point only where the plain loop runs
// to the bound, and its margin sits where it is said to: on each boundary,
// parameters with multipliers of modulus just inside and just outside the
// margin, and just inside and outside the boundary itself.
TEST(EscapeTimeEngine, InteriorTestDecidesOnlyPointsThatStayAndKeepsItsMargin) {
    const double rho = dyn::detail::interior_multiplier;
    struct Modulus {
        double m;
        bool decided;
    };
    const Modulus moduli[] = {{0.0, true},       {0.5, true},       {rho * (1 - 1e-9), true},
                              {rho * (1 + 1e-9), false}, {1 - 1e-6, false}, {1 + 1e-6, false}};
    for (int shape = 0; shape < 2; ++shape) {
        for (int k = 0; k < 96; ++k) {
            const double phi = 2 * M_PI * k / 96;
            for (const Modulus& mod : moduli) {
                const double lx = mod.m * std::cos(phi), ly = mod.m * std::sin(phi);
                // c of the fixed point's multiplier lambda: c = lambda^2/4 - lambda/2;
                // of the 2-cycle's: c = 1 - lambda/4.
                const double cx = shape == 0 ? (lx * lx - ly * ly) / 4 - lx / 2 : 1 - lx / 4;
                const double cy = shape == 0 ? (2 * lx * ly) / 4 - ly / 2 : -ly / 4;
                const std::string what = std::string(shape == 0 ? "cardioid" : "disc") + " modulus " +
                                         std::to_string(mod.m) + " angle " + std::to_string(k);
                const bool decided = dyn::detail::surely_interior_point(cx, cy);
                EXPECT_EQ(decided, mod.decided) << what;
                if (decided) {
                    EXPECT_FALSE(dyn::escape_time_of_parameter(2.0, 200000, cx, cy).escaped) << what;
                }
            }
        }
    }
    EXPECT_FALSE(dyn::detail::surely_interior_point(std::nan(""), 0.0));
    EXPECT_FALSE(dyn::detail::surely_interior_point(-INFINITY, 0.0));
}

// The engine with the test gives the plain loop's counts on rasters across
// both boundaries, at short and long orbits (both kinds of kernel), and
// leaves it out where the radius could let interior orbits leave.
TEST(EscapeTimeEngine, InteriorTestKeepsEveryCountAcrossTheBoundaries) {
    KernelReset reset;
    struct Case {
        const char* what;
        EscapeRaster job;
        double r;
    };
    // The whole window on a small raster of its own.
    auto small = [](double x0, double x1, double y0, double y1, int w, int h) {
        EscapeRaster j = raster(x0, x1, y0, y1, 0, w - 1, 0, h - 1);
        j.map.max_x = w - 1, j.map.max_y = h - 1;
        return j;
    };
    const Case cases[] = {
        {"cardioid cusp", small(-0.26, -0.24, -0.01, 0.01, 96, 64), 2.0},
        {"cardioid and disc", small(0.70, 0.80, -0.05, 0.15, 128, 96), 2.0},
        {"disc edge", small(1.2, 1.3, -0.05, 0.05, 64, 48), 2.0},
        {"start picture", small(-1.5, 2.5, -1.5, 1.5, 160, 120), 2.0},
        {"small radius", small(-0.2, 0.2, -0.15, 0.15, 64, 48), 0.3},
    };
    for (const Case& k : cases) {
        for (int numits : {100, 3000}) {
            for (Counting counting : {Counting::test_before_step, Counting::test_after_step}) {
                EscapeRaster job = k.job;
                job.numits = numits;
                job.r = k.r;
                job.counting = counting;
                const Collected want = reference(job);
                for (KernelChoice kc : kernels()) {
                    dyn::detail::choose_kernel(kc);
                    expect_same(want, engine(job, 0), std::string(k.what) + " numits " + std::to_string(numits) +
                                                          kernel_name(kc));
                }
            }
        }
    }
}

// One raster has no columns and the other no rows, and neither may reach the sink, not even with a
// column of length 0. The plain loop has to agree.
TEST(EscapeTimeEngine, EmptyRastersCallNoSink) {
    for (int threads : {1, 0}) {
        EscapeRaster no_cols = raster(-1.5, 2.5, -1.5, 1.5, 10, 9, 0, 100);
        EscapeRaster no_rows = raster(-1.5, 2.5, -1.5, 1.5, 0, 100, 10, 9);
        // The list's elements are const, so numits is set on a copy.
        for (const EscapeRaster& job : {no_cols, no_rows}) {
            EscapeRaster j = job;
            j.numits = 100;
            Collected c = engine(j, threads);
            EXPECT_TRUE(c.order.empty());
            Collected r = reference(j);
            EXPECT_TRUE(r.order.empty());
        }
    }
}

struct Closing {
    int calls = 0;
    // Counted from 1: the call with this number throws. With 0 the sink would never throw, because
    // calls is incremented before the comparison.
    int throw_at;
};

void closing_sink(void* context, int, const int32_t*, const uint8_t*) {
    Closing& c = *static_cast<Closing*>(context);
    if (++c.calls == c.throw_at) throw std::runtime_error("window closed");
}

// An exception from the sink has to reach the caller of escape_raster, with one thread and with
// the pool. Throwing at the first and at the fifth column covers a stop at the very start and one
// in the middle of delivery.
TEST(EscapeTimeEngine, AThrowingSinkStopsTheRasterAndThePoolGoesOn) {
    EscapeRaster job = raster(0.70, 0.80, -0.05, 0.15, 32, 607, 32, 447);
    job.numits = 1000;
    for (int threads : {1, 0}) {
        for (int throw_at : {1, 5}) {
            Closing c{0, throw_at};
            EXPECT_THROW(dyn::escape_raster(job, closing_sink, &c, threads), std::runtime_error);
            // The sink counts the throwing call too, so equality means that it was not called
            // again afterwards.
            EXPECT_EQ(c.calls, throw_at);  // no column after the throw
        }
    }
    // The pool computes the next raster as before.
    EscapeRaster small = raster(0.70, 0.80, -0.05, 0.15, 200, 260, 100, 140);
    small.numits = 1000;
    // Rules out work or state left behind by the abandoned rasters, which would show up as wrong
    // or misplaced columns here.
    expect_same(reference(small), engine(small, 0), "after a throwing sink");
}

// A sink that starts a raster of its own, and two threads starting rasters at
// once: neither may wait for the other.
struct Nested {
    const EscapeRaster* inner;
    // Computed by the plain loop before the outer raster starts, so the sink only has to run the
    // engine and compare.
    Collected want;
    int calls = 0;
};

void nesting_sink(void* context, int, const int32_t*, const uint8_t*) {
    Nested& n = *static_cast<Nested*>(context);
    // Starts an inner raster on calls 0, 50, 100 and so on. For the 608 columns of the outer
    // raster that makes 13 inner ones, enough to provoke a deadlock without making the test slow.
    if (n.calls++ % 50 != 0) return;
    expect_same(n.want, engine(*n.inner, 0), "raster started from a sink");
}

TEST(EscapeTimeEngine, RastersFromSinksAndFromSeveralThreads) {
    EscapeRaster outer = raster(-1.5, 2.5, -1.5, 1.5, 16, 623, 16, 240);
    outer.numits = 100;
    EscapeRaster inner = julia(0.12, -0.74, 300, 339, 200, 239);
    inner.numits = 200;
    Nested n{&inner, reference(inner)};
    dyn::escape_raster(outer, nesting_sink, &n, 0);
    EXPECT_EQ(n.calls, cols_of(outer));

    const Collected want_outer = reference(outer);
    std::vector<Collected> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) threads.emplace_back([&, t] { got[t] = engine(t % 2 ? inner : outer, 0); });
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < 4; ++t) {
        expect_same(t % 2 ? n.want : want_outer, got[t], "concurrent raster " + std::to_string(t));
    }
}

// ---------------------------------------------------------------------------
// Kept counts and the colour toggle.

TEST(EscapeTimeKept, OnlyTheSameRasterComesFromTheKeptCounts) {
    // Kept counts survive from one test to the next; without this the first raster might already
    // be a replay.
    dyn::detail::forget_kept_raster();
    EscapeRaster base = raster(0.70, 0.80, -0.05, 0.15, 200, 263, 150, 189);
    base.numits = 500;
    struct Change {
        const char* what;
        void (*change)(EscapeRaster&);
    };
    // Each entry alters one part of what identifies a raster. The x_min entry moves by a single
    // representable step, so a comparison with a tolerance would wrongly replay the old counts.
    const Change changes[] = {
        {"x_min", [](EscapeRaster& j) { j.map.x_min = std::nextafter(j.map.x_min, 1.0); }},
        {"y_max", [](EscapeRaster& j) { j.map.y_max = 0.16; }},
        {"columns", [](EscapeRaster& j) { j.col_last -= 1; }},
        {"rows", [](EscapeRaster& j) { j.row_first += 1; }},
        {"numits", [](EscapeRaster& j) { j.numits += 1; }},
        {"r", [](EscapeRaster& j) { j.r = 3.0; }},
        {"counting", [](EscapeRaster& j) { j.counting = Counting::test_after_step; }},
        {"plane", [](EscapeRaster& j) { j.parameter_plane = false, j.cx = 0.12, j.cy = -0.74; }},
    };
    for (const Change& k : changes) {
        EscapeRaster other = base;
        k.change(other);
        // Base and other take turns, and base must be computed anew in each round although an
        // earlier round already had it. The test therefore also requires that a new raster
        // replaces the kept one.
        for (const EscapeRaster* job : {&base, &other}) {
            const Collected want = reference(*job);
            const int64_t before = dyn::detail::kept_rasters_replayed();
            expect_same(want, kept(*job), std::string(k.what) + ": computed");
            EXPECT_EQ(dyn::detail::kept_rasters_replayed(), before) << k.what << ": a new raster was replayed";
            expect_same(want, kept(*job), std::string(k.what) + ": kept");
            EXPECT_EQ(dyn::detail::kept_rasters_replayed(), before + 1) << k.what << ": the same raster was computed";
        }
    }
    // A sink that throws while the raster is computed leaves nothing kept.
    EscapeRaster fresh = base;
    // A limit used by none of the rasters above, so the throwing run has to compute and cannot be
    // a replay.
    fresh.numits = 600;
    Closing closing{0, 3};
    EXPECT_THROW(dyn::escape_raster_kept(fresh, closing_sink, &closing), std::runtime_error);
    const int64_t before = dyn::detail::kept_rasters_replayed();
    expect_same(reference(fresh), kept(fresh), "after a throwing sink");
    // No replay was counted, so the columns delivered before the exception were not taken for a
    // complete raster.
    EXPECT_EQ(dyn::detail::kept_rasters_replayed(), before);
}

std::vector<uint8_t> screen_pixels() {
    const auto& p = plat::screen().pixels;
    // p is a reference to the array itself, so sizeof gives the size of the whole screen. It
    // serves as an element count because a pixel is one byte.
    return std::vector<uint8_t>(&p[0][0], &p[0][0] + sizeof p);
}

// A known, uneven background, so that pixels a picture leaves alone are compared as well. Pixel
// (70, 50) gets (10 + 10) % 16 = 4.
void fill_pattern() {
    auto& p = plat::screen().pixels;
    for (int y = 0; y < plat::kHeight; ++y)
        for (int x = 0; x < plat::kWidth; ++x) p[y][x] = static_cast<uint8_t>((x / 7 + y / 5) % 16);
}

// Draws a picture in one colour mode and then in the other, as the toggle
// does; then draws the second again from nothing and compares the screens.
void expect_toggle_recolours(const std::string& what, const std::function<void(bool chart)>& draw) {
    // Runs both directions, since going from chart to blue has to deal with colours the chart left
    // behind.
    for (bool first : {false, true}) {
        const std::string w = what + (first ? ", chart to blue" : ", blue to chart");
        dyn::detail::forget_kept_raster();
        fill_pattern();
        draw(first);
        const int64_t before = dyn::detail::kept_rasters_replayed();
        draw(!first);
        // Exactly one replay: the first drawing had to compute, the second had to use its counts.
        EXPECT_EQ(dyn::detail::kept_rasters_replayed(), before + 1) << w << ": the toggle computed the picture";
        const std::vector<uint8_t> toggled = screen_pixels();
        dyn::detail::forget_kept_raster();
        fill_pattern();
        // The first mode is drawn here too, because the second drawing can leave pixels as it
        // found them: a blue Julia picture keeps the background where points escape. Starting the
        // second from the bare pattern would compare different things.
        draw(first);
        // Without this the second drawing would be a replay again, and the screen would be
        // compared with one made the same way.
        dyn::detail::forget_kept_raster();
        draw(!first);
        EXPECT_EQ(dyn::detail::kept_rasters_replayed(), before + 1) << w;
        EXPECT_TRUE(toggled == screen_pixels()) << w << ": the recoloured picture differs from a computed one";
    }
}

TEST(ColourToggle, RecolouredPicturesEqualComputedOnes) {
    plat::headless::set_keys("");
    selvar::State s;
    kit::open_graphics(s.d.kit);
    kit::enter_graphics(s.d.kit, 1);
    dyn::window_preset(s.d, dyn::Preset::mandelbrot);
    const kit::WorldWindow start = s.d.kit.view.w;
    struct Shown {
        const char* what;
        kit::WorldWindow w;
        kit::WorldPoint ul, lr;
        bool mirrored, detail;
        int16_t numits;
    };
    const Shown pictures[] = {
        {"start picture", start, {-1.5, 1.5}, {2.5, 0}, true, false, 100},
        {"zoom", {0.70, 0.80, -0.05, 0.15}, {0.70, 0.15}, {0.80, -0.05}, false, false, 2000},
        {"detail", start, {-0.5, 0.6}, {0.3, 0.1}, true, true, 1000},
    };
    for (const Shown& p : pictures) {
        expect_toggle_recolours(std::string("Mandelbrot ") + p.what, [&](bool chart) {
            plat::headless::set_keys("x");
            selvar::escape_time_picture(s, p.w, 2, p.numits, p.ul, p.lr, p.mirrored, chart, p.detail);
        });
    }
    // A deep picture, 2e-20 wide at 0 + 1i, which its doubles cannot draw.
    const dyn::ExactWindow deep{"-0.00000000000000000001", "0.00000000000000000001", "0.999999999999999999985", "1"};
    selvar::set_window(s, {-1e-20, 1e-20, 1, 1}, deep);
    const selvar::ZoomCorners corners{{-1e-20, 1}, {1e-20, 1}, {deep.x_min, deep.y_max}, {deep.x_max, deep.y_min}};
    expect_toggle_recolours("deep Mandelbrot", [&](bool chart) {
        plat::headless::set_keys("x");
        selvar::escape_time_picture(s, s.d.kit.view.w, 2, 200, corners, false, chart, false);
    });
    quorin::State q;
    for (dyn::Dyn* d : {&s.d, &q.d}) {
        expect_toggle_recolours(d == &s.d ? "selvar Julia" : "quorin Julia",
                                [&](bool chart) { dyn::julia_picture(*d, 2, 3000, {0.12, -0.74}, chart); });
    }
}

}  // namespace
