// The escape-time kernels shared by the portable, the AVX2 and the AVX-512
// translation units. Each unit instantiates the templates below with its own vector type,
// declared in an anonymous namespace, so every instantiation has internal
// linkage: the linker can never pick the AVX2 copy for the portable path.
// For the same reason nothing here may be a non-template inline function and
// nothing here uses the standard library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dyn::detail {

// The bound of an array of n lanes or vectors. GCC takes a bound that depends
// on a template's int parameter for a conversion that may change sign, though
// it is a known constant; a size_t constant in between says it is none.
template <int n>
constexpr std::size_t kBound = n;

// One raster as the kernels see it. Columns and rows are counted from the
// raster's first column and row.
struct KernelJob {
    const double* col_x;  // world x of each raster column
    const double* row_y;  // world y of each raster row, padded to a multiple of 8 rows
    int rows;
    bool parameter_plane;  // z0 = 0, c = pixel; else z0 = pixel, c = (cx, cy)
    bool test_after_step;  // test >= after each step; else > before each step
    double cx, cy;
    double r2;
    // Number of modulus tests that can decide a pixel (>= 1). A pixel's index
    // is the first test that escapes, or limit when none does.
    int64_t limit;
    // The index of each pixel, at column * index_stride + row: in index16 when
    // limit fits 16 bits, else in index32. The count and the escaped flag follow
    // from it, so the workers write 2 bytes per pixel rather than 5: the lines
    // they write have to travel to the calling thread, and for short orbits
    // that traffic costs as much as the iterations. Each column starts on a
    // cache line of its own, so workers on neighbouring columns never share one.
    uint16_t* index16;
    uint32_t* index32;
    int64_t index_stride;
    // Hands out the next column to compute, or -1 when there is none left (or the
    // job was cancelled). column_done is called once the last pixel of a column
    // is stored; it may throw, which unwinds out of the kernel.
    int (*next_column)(void* ctx);
    void (*column_done)(void* ctx, int column);
    void* ctx;
    int strategy;  // 0: refill single lanes, 1: refill whole vectors
    // Strategy 0 only: end a pixel whose state repeats (see lanes_phase).
    // 0: never; 1: where the kernel finds that it pays; 2: always.
    uint8_t periodic;
    // Decide the pixels that surely_interior knows before iterating them
    // (parameter plane, r >= 2 only).
    bool interior;
    // Another engine's kernel run on the same workers and columns (null: the
    // escape-time kernels above), with its own data.
    void (*kernel)(const KernelJob& job);
    const void* data;
};

// Lets the tests and the benchmark run each kernel the machine has.
// automatic: the widest of them.
enum class KernelChoice : uint8_t { automatic, avx512, avx2, portable };
void choose_kernel(KernelChoice choice);
bool kernel_available(KernelChoice choice);
// Lets the tests and the benchmark switch the cardioid-and-disc test off.
void choose_interior(bool on);
// Lets the tests and the benchmark switch the periodicity check: automatic
// (where it pays), always, never.
enum class PeriodicChoice : uint8_t { automatic, always, never };
void choose_periodic(PeriodicChoice choice);
// Pixels ended by the periodicity check since the process started, for the
// tests (kernels add theirs once a call).
int64_t repeat_ends();
void add_repeat_ends(int64_t n);

// Rasters escape_raster_kept handed out from the counts it kept, for the
// tests; and forgetting them, so that the next raster is computed.
int64_t kept_rasters_replayed();
void forget_kept_raster();

// Entry points of the three units.
void run_portable(const KernelJob& job);
void run_avx2(const KernelJob& job);
bool avx2_compiled();  // false when the unit was built without AVX2 support
void run_avx512(const KernelJob& job);
bool avx512_compiled();  // false when the unit was built without AVX-512 support

// A kernel never calls column_done for a column it has not finished, and
// returns once next_column has returned -1 and every lane has drained.

constexpr int64_t kernel_never = INT64_MAX / 4;

// The pixels of one worker, column by column, and the columns it has in
// flight: a slot per column that still has pixels in some lane.
template <typename P>
struct PixelSource {
    static constexpr int slots = 80;  // more than lanes + 1 (run_kernel checks it)
    const KernelJob* job;
    int col = -1;
    int row = 0;
    int slot = -1;
    bool exhausted = false;
    int slot_col[slots] = {};
    int32_t slot_pending[slots] = {};  // pixels (or groups) not yet stored; 0: free
    // Strategy 0: which of the 64 rows from inside_from of the current
    // column the interior test decides.
    int inside_from = -1;
    uint64_t inside = 0;
};

// The parameters c of the main cardioid and of the period-2 disc never
// escape: the orbit of 0 is attracted by a fixed point (multiplier
// 1 - sqrt(1 + 4c)) or by a 2-cycle (multiplier 4(1 - c)), and it stays in
// the filled Julia set, inside |z| <= 1/2 + sqrt(1/4 + |c|) < 1.75, so with
// r >= 2 the plain loop runs to the bound. The margin keeps off the
// boundaries, where the attraction is weak: with a multiplier of modulus at
// most interior_multiplier the rounding of the double loop (about 1e-16 a
// step, damped by the attraction) stays far inside the basin, and no count
// differs from the plain loop's. The test itself errs by about 1e-15, far
// below the margin.
constexpr double interior_multiplier = 0.999;

// The lanes of (cx, cy) that the test decides, in the operations of P (so
// the kernels test a vector of pixels at once).
template <typename P>
typename P::M surely_interior(typename P::V cx, typename P::V cy) {
    using V = typename P::V;
    constexpr double rho2 = interior_multiplier * interior_multiplier;
    const V dx = P::sub(cx, P::set1(1.0));
    const typename P::M disc = P::le(P::add(P::mul(dx, dx), P::mul(cy, cy)), P::set1(rho2 / 16.0));
    // |1 - s|^2 with s = sqrt(w), w = 1 + 4c: 1 + |w| - 2 Re s. A NaN or an
    // infinite c gives NaN or a large value: not decided.
    const V four = P::set1(4.0);
    const V wx = P::add(P::set1(1.0), P::mul(four, cx)), wy = P::mul(four, cy);
    const V aw = P::sqrt(P::add(P::mul(wx, wx), P::mul(wy, wy)));
    const V re_s = P::sqrt(P::max(P::mul(P::add(aw, wx), P::set1(0.5)), P::set1(0.0)));
    const V lambda2 = P::sub(P::add(P::set1(1.0), aw), P::add(re_s, re_s));
    return P::or_(disc, P::le(lambda2, P::set1(rho2)));
}

// The decided rows among the 64 from `from` of column c (fewer at the end).
template <typename P>
uint64_t interior_rows(const KernelJob& job, int c, int from) {
    constexpr int W = P::W;
    const int n = job.rows - from < 64 ? job.rows - from : 64;
    const typename P::V cx = P::set1(job.col_x[c]);
    uint64_t bits = 0;
    for (int k = 0; k < n; k += W)  // row_y is padded to a multiple of 8 rows
        bits |= static_cast<uint64_t>(P::bits(surely_interior<P>(cx, P::load(job.row_y + from + k)))) << k;
    return n == 64 ? bits : bits & ((uint64_t{1} << n) - 1);
}
// The same for one point, through the portable unit (for the tests).
bool surely_interior_point(double cx, double cy);

// z <- z^2 - c on one lane, in the order of the plain loop.
template <typename P>
void scalar_step(double& x, double& y, double cx, double cy) {
    double x2 = x * x;
    double y2 = y * y;
    double nx = (x2 - y2) - cx;
    y = ((2.0 * x) * y) - cy;
    x = nx;
}

// The lines of a column's results were last used by other cores (the caller
// read them, another worker wrote them): ask for them before the stores need
// them. Through asm, because GCC drops a function that does nothing but
// prefetch; only units for x86 with vectors set P::prefetch.
template <typename P>
void prefetch_column(const KernelJob& job, int c) {
    if constexpr (P::prefetch) {
        char* p = job.index16 ? reinterpret_cast<char*>(job.index16 + c * job.index_stride)
                              : reinterpret_cast<char*>(job.index32 + c * job.index_stride);
        const int64_t bytes = job.rows * (job.index16 ? 2 : 4);
        for (int64_t b = 0; b < bytes; b += 64) asm volatile("prefetchw %0" ::"m"(p[b]));
    }
}

// Fetches the next column when the current one is fully handed out.
template <typename P>
bool source_advance(PixelSource<P>& s, int step) {
    if (s.exhausted) return false;
    if (s.col < 0 || s.row >= s.job->rows) {
        int c = s.job->next_column(s.job->ctx);
        if (c < 0) {
            s.exhausted = true;
            return false;
        }
        int k = 0;
        while (s.slot_pending[k] != 0) ++k;
        s.col = c;
        s.row = 0;
        s.slot = k;
        s.slot_col[k] = c;
        s.slot_pending[k] = (s.job->rows + step - 1) / step;
        prefetch_column<P>(*s.job, c);
    }
    return true;
}

template <typename P>
void store_index(const KernelJob& job, int col, int row, int64_t index) {
    const int64_t at = col * job.index_stride + row;
    if (job.index16)
        job.index16[at] = static_cast<uint16_t>(index);
    else
        job.index32[at] = static_cast<uint32_t>(index);
}

template <typename P>
void finish_unit(PixelSource<P>& s, int slot) {
    if (--s.slot_pending[slot] == 0) s.job->column_done(s.job->ctx, s.slot_col[slot]);
}

// ---------------------------------------------------------------------------
// Strategy 0: NV vectors of P::W lanes; a lane that finishes is refilled with
// the next pixel at once. No per-lane counter runs in the loop: a lane's test
// index is the global iteration minus the iteration it was loaded at, and the
// loop leaves whenever any lane escapes or the oldest lane reaches the limit.
template <typename P, int NV>
struct LaneState {
    static constexpr int N = NV * P::W;
    alignas(64) double x[kBound<N>], y[kBound<N>], cx[kBound<N>], cy[kBound<N>];
    alignas(64) double sx[kBound<N>], sy[kBound<N>];  // the saved states of the periodicity check
    alignas(64) double lx[kBound<N>], ly[kBound<N>];
    int64_t start[kBound<N>];
    int col[kBound<N>], row[kBound<N>], slot[kBound<N>];
};

template <typename P, int NV>
bool lane_load(LaneState<P, NV>& s, int l, PixelSource<P>& src, int64_t it) {
    const KernelJob& job = *src.job;
    int c, r;
    double px, py;
    for (;;) {
        if (!source_advance(src, 1)) {
            s.x[l] = s.y[l] = __builtin_nan("");  // a NaN modulus never escapes, nor repeats
            s.sx[l] = s.sy[l] = s.lx[l] = s.ly[l] = __builtin_nan("");
            s.cx[l] = s.cy[l] = 0.0;
            s.start[l] = kernel_never;
            s.col[l] = -1;
            return false;
        }
        c = src.col, r = src.row++;
        px = job.col_x[c], py = job.row_y[r];
        if (!job.interior) break;
        if (r % 64 == 0) src.inside = interior_rows<P>(job, c, r), src.inside_from = r;
        if (!(src.inside >> (r - src.inside_from) & 1u)) break;
        store_index<P>(job, c, r, job.limit);
        finish_unit(src, src.slot);
    }
    double x, y, cx, cy;
    if (job.parameter_plane) {
        x = 0.0, y = 0.0, cx = px, cy = py;
    } else {
        x = px, y = py, cx = job.cx, cy = job.cy;
    }
    if (job.test_after_step) scalar_step<P>(x, y, cx, cy);  // the starting point is never tested
    s.x[l] = x, s.y[l] = y, s.cx[l] = cx, s.cy[l] = cy;
    s.sx[l] = x, s.sy[l] = y;
    s.lx[l] = x, s.ly[l] = y;
    s.start[l] = it;
    s.col[l] = c, s.row[l] = r, s.slot[l] = src.slot;
    return true;
}

// The periodicity check. When a lane's state (x, y) equals a state it held
// before, all the states in between have been tested without escaping, and
// the map is deterministic: the orbit runs through the same states for ever
// and never escapes, so the lane's index is the limit, exactly what running
// the plain loop to the end gives. Equality is the floating-point one: states
// equal as numbers differ at most in the sign of a zero x or y. Squares do not
// see it, so the moduli and the next x are the same bit for bit, and the next
// y differs again at most in the sign of a zero: every later modulus is the
// same. A NaN state never compares equal (and a NaN modulus never escapes).
// The state is compared every check_every global iterations, against the
// state saved at the last multiple of save_every (or at the lane's load).
// That finds a cycle of period p once the orbit is on it and lcm(p,
// check_every) <= save_every: comparing only now and then keeps the cost of
// the check to a few per cent of the loop.
// A second state, saved every long_save_every iterations and read from memory
// at each check, finds the long cycles rounding makes near the boundary
// (periods of hundreds, reached after thousands of steps).
constexpr int64_t check_every = 8;
constexpr int64_t save_every = 256;
constexpr int64_t long_save_every = 8192;

// Whether the check pays, decided by each kernel call as it goes, from what
// it saw: where the orbits do not repeat (boundary frames, slowly settling
// orbits near the edge of the cardioid) it would cost up to a tenth of the
// time. Over each window of finished pixels the check is on, it compares the
// iterations it saved (limit minus age of each repeating pixel: exactly what
// the pixel would have run) with the iterations spent; below one to
// saved_ratio it goes off, and comes back for one window after off_windows
// windows (doubling after each probe that did not pay, up to off_windows_max),
// and only if some pixels of the last window ran to the limit.
constexpr int gate_window = 256;  // finished pixels
constexpr int64_t saved_ratio = 8;
constexpr int off_windows_max = 32;

// A template, as everything here: see the top of the file.
template <typename P>
struct PeriodicGate {
    bool enabled = true;  // false: the check stays off, finish never switches
    bool on = true;
    int finished = 0;
    int64_t spent = 0, saved = 0;
    int at_limit = 0;     // pixels of the window that ran to the limit
    int off_windows = 1;  // windows to stay off after a probe that did not pay
    int off_left = 0;

    // A pixel finished at its test index `age`; repeated: by the check.
    // Returns true when the check is to be switched.
    bool finish(int64_t age, int64_t limit, bool repeated) {
        if (!enabled) return false;
        spent += age;
        if (repeated) saved += limit - age;
        at_limit += !repeated && age == limit;
        if (++finished < gate_window) return false;
        bool flip;
        if (on) {
            flip = saved * saved_ratio < spent;
            if (flip) {
                off_left = off_windows;
                off_windows = off_windows * 2 < off_windows_max ? off_windows * 2 : off_windows_max;
            } else {
                off_windows = 1;
            }
        } else {
            flip = --off_left <= 0 && at_limit > 0;
        }
        finished = 0, spent = 0, saved = 0, at_limit = 0;
        if (flip) on = !on;
        return flip;
    }
};

template <typename P, int NV>
struct LaneRun {
    LaneState<P, NV> s;
    PixelSource<P> src;
    PeriodicGate<P> gate;
    int64_t it = 0;
    int live = 0;
    int64_t repeats = 0;
    // The smallest start of any lane; lanes load with the newest start, so
    // it changes only when the oldest lane finishes.
    int64_t oldest = 0;
    bool oldest_stale = true;
};

// Stores lane l's index and refills it; age: the tests it made.
template <typename P, int NV>
bool lane_finish(LaneRun<P, NV>& run, int l, int64_t index, int64_t age, bool repeated) {
    const KernelJob& job = *run.src.job;
    store_index<P>(job, run.s.col[l], run.s.row[l], index);
    int slot = run.s.slot[l];
    run.oldest_stale |= run.s.start[l] == run.oldest;
    run.live -= !lane_load(run.s, l, run.src, run.it);
    finish_unit(run.src, slot);
    run.repeats += repeated;
    return run.gate.finish(age, job.limit, repeated);
}

// Runs the lanes with the check (PER) or without until every lane has
// drained or the gate switches the check.
template <typename P, int NV, bool GE, bool PER>
void lanes_phase(const KernelJob& job, LaneRun<P, NV>& run) {
    using V = typename P::V;
    using M = typename P::M;
    constexpr int W = P::W;
    constexpr int N = NV * W;
    LaneState<P, NV>& s = run.s;
    const V r2 = P::set1(job.r2);
    bool flip = false;
    while (run.live > 0 && !flip) {
        const int64_t it = run.it;
        if (run.oldest_stale) {
            int64_t oldest = kernel_never;
            for (int l = 0; l < N; ++l) oldest = s.start[l] < oldest ? s.start[l] : oldest;
            run.oldest = oldest;
            run.oldest_stale = false;
        }
        const int64_t n = run.oldest + job.limit - it;  // iterations before the oldest lane is done
        V x[kBound<NV>], y[kBound<NV>], cx[kBound<NV>], cy[kBound<NV>], sx[kBound<NV>], sy[kBound<NV>];
        M e[kBound<NV>], p[kBound<NV>];
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            x[v] = P::load(s.x + v * W), y[v] = P::load(s.y + v * W);
            cx[v] = P::load(s.cx + v * W), cy[v] = P::load(s.cy + v * W);
            if constexpr (PER) sx[v] = P::load(s.sx + v * W), sy[v] = P::load(s.sy + v * W);
        }
        int64_t i = 0;
        bool any = false;
        bool checked = false;  // p holds the check of the last iteration
        while (i < n) {
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) {
                V x2 = P::mul(x[v], x[v]);
                V y2 = P::mul(y[v], y[v]);
                e[v] = P::template escapes<GE>(P::add(x2, y2), r2);
                V nx = P::sub(P::sub(x2, y2), cx[v]);
                y[v] = P::sub(P::mul(P::add(x[v], x[v]), y[v]), cy[v]);
                x[v] = nx;
            }
            ++i;
            M a = e[0];
#pragma GCC unroll 16
            for (int v = 1; v < NV; ++v) a = P::or_(a, e[v]);
            if constexpr (PER) {
                const int64_t g = it + i;
                if (g % check_every == 0) {
#pragma GCC unroll 16
                    for (int v = 0; v < NV; ++v) {
                        p[v] = P::or_(P::same(x[v], sx[v], y[v], sy[v]),
                                      P::same(x[v], P::load(s.lx + v * W), y[v], P::load(s.ly + v * W)));
                        a = P::or_(a, p[v]);
                    }
                    if (g % save_every == 0) {
#pragma GCC unroll 16
                        for (int v = 0; v < NV; ++v) sx[v] = x[v], sy[v] = y[v];
                        if (g % long_save_every == 0) {
#pragma GCC unroll 16
                            for (int v = 0; v < NV; ++v) P::store(s.lx + v * W, x[v]), P::store(s.ly + v * W, y[v]);
                        }
                    }
                    if (P::any(a)) {
                        any = checked = true;
                        break;
                    }
                    continue;
                }
            }
            if (P::any(a)) {
                any = true;
                break;
            }
        }
        run.it += i;
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            P::store(s.x + v * W, x[v]), P::store(s.y + v * W, y[v]);
            if constexpr (PER) P::store(s.sx + v * W, sx[v]), P::store(s.sy + v * W, sy[v]);
        }
        if (any) {
            for (int v = 0; v < NV; ++v) {
                unsigned bits = P::bits(e[v]);
                // An escape in the same iteration comes first: its state was
                // tested before the repeated one was reached.
                unsigned rep = PER && checked ? P::bits(p[v]) & ~bits : 0u;
                while (bits) {
                    int l = v * W + __builtin_ctz(bits);
                    bits &= bits - 1;
                    const int64_t index = run.it - 1 - s.start[l];
                    flip |= lane_finish(run, l, index, index, false);
                }
                while (rep) {
                    int l = v * W + __builtin_ctz(rep);
                    rep &= rep - 1;
                    flip |= lane_finish(run, l, job.limit, run.it - s.start[l], true);
                }
            }
        }
        // Only the loop that ran its n iterations has lanes at the limit: one
        // that stopped early ended before the oldest lane's limit.
        if (i == n) {
            for (int l = 0; l < N; ++l) {
                if (s.start[l] + job.limit == run.it) flip |= lane_finish(run, l, job.limit, job.limit, false);
            }
        }
    }
}

template <typename P, int NV, bool GE>
void run_lanes(const KernelJob& job) {
    constexpr int N = NV * P::W;
    LaneRun<P, NV> run;
    run.src.job = &job;
    run.gate.on = job.periodic != 0;
    run.gate.enabled = job.periodic == 1;
    for (int l = 0; l < N; ++l) run.live += lane_load(run.s, l, run.src, run.it);
    while (run.live > 0) {
        if (run.gate.on) {
            lanes_phase<P, NV, GE, true>(job, run);
        } else {
            lanes_phase<P, NV, GE, false>(job, run);
            // The saved states went stale while the check was off.
            for (int l = 0; l < N; ++l) {
                run.s.sx[l] = run.s.lx[l] = run.s.x[l];
                run.s.sy[l] = run.s.ly[l] = run.s.y[l];
            }
        }
    }
    if (run.repeats) add_repeat_ends(run.repeats);
}

// ---------------------------------------------------------------------------
// Strategy 1: NV vectors of P::W pixels of one column each; a lane that escapes
// stops counting, and a vector is refilled with the next P::W rows once all of
// its lanes are done. Cheaper bookkeeping, some idle lanes.
template <typename P, int NV>
struct VectorState {
    using V = typename P::V;
    using M = typename P::M;
    using I = typename P::I;
    V x[kBound<NV>], y[kBound<NV>], cx[kBound<NV>], cy[kBound<NV>];
    M act[kBound<NV>];
    I cnt[kBound<NV>];
    int64_t start[kBound<NV>];
    int col[kBound<NV>], row[kBound<NV>], slot[kBound<NV>];
    unsigned inside[kBound<NV>];  // lanes decided by surely_interior: never active
};

template <typename P, int NV>
bool vector_load(VectorState<P, NV>& s, int v, PixelSource<P>& src, int64_t it) {
    using V = typename P::V;
    constexpr int W = P::W;
    const KernelJob& job = *src.job;
    int c, r, valid;
    unsigned inside;
    for (;;) {
        if (!source_advance(src, W)) {
            s.x[v] = s.y[v] = P::set1(__builtin_nan(""));
            s.cx[v] = s.cy[v] = P::set1(0.0);
            s.act[v] = P::lanes_below(W);  // never finishes by itself
            s.cnt[v] = P::zero_count();
            s.start[v] = kernel_never;
            s.col[v] = -1;
            s.inside[v] = 0;
            return false;
        }
        c = src.col, r = src.row;
        src.row += W;
        valid = job.rows - r < W ? job.rows - r : W;
        inside = job.interior ? P::bits(surely_interior<P>(P::set1(job.col_x[c]), P::load(job.row_y + r))) &
                                    ((1u << valid) - 1)
                              : 0u;
        if (inside != (1u << valid) - 1) break;
        for (int l = 0; l < valid; ++l) store_index<P>(job, c, r + l, job.limit);
        finish_unit(src, src.slot);
    }
    V px = P::set1(job.col_x[c]), py = P::load(job.row_y + r);
    V x, y, cx, cy;
    if (job.parameter_plane) {
        x = P::set1(0.0), y = P::set1(0.0), cx = px, cy = py;
    } else {
        x = px, y = py, cx = P::set1(job.cx), cy = P::set1(job.cy);
    }
    if (job.test_after_step) {  // the starting point is never tested
        V x2 = P::mul(x, x);
        V y2 = P::mul(y, y);
        V nx = P::sub(P::sub(x2, y2), cx);
        y = P::sub(P::mul(P::add(x, x), y), cy);
        x = nx;
    }
    s.x[v] = x, s.y[v] = y, s.cx[v] = cx, s.cy[v] = cy;
    s.act[v] = P::andnot(P::from_bits(inside), P::lanes_below(valid));
    s.inside[v] = inside;
    s.cnt[v] = P::zero_count();
    s.start[v] = it;
    s.col[v] = c, s.row[v] = r, s.slot[v] = src.slot;
    return true;
}

template <typename P, int NV, bool GE>
void run_vectors(const KernelJob& job) {
    using V = typename P::V;
    using M = typename P::M;
    using I = typename P::I;
    constexpr int W = P::W;
    constexpr int U = 2;  // iterations between checks for finished vectors
    VectorState<P, NV> s;
    PixelSource<P> src{&job};
    int live = 0;
    int64_t it = 0;
    for (int v = 0; v < NV; ++v) live += vector_load(s, v, src, it);
    const V r2 = P::set1(job.r2);
    while (live > 0) {
        int64_t oldest = kernel_never;
        for (int v = 0; v < NV; ++v) oldest = s.start[v] < oldest ? s.start[v] : oldest;
        const int64_t n = oldest + job.limit - it;
        V x[kBound<NV>], y[kBound<NV>], cx[kBound<NV>], cy[kBound<NV>];
        M act[kBound<NV>];
        I cnt[kBound<NV>];
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            x[v] = s.x[v], y[v] = s.y[v], cx[v] = s.cx[v], cy[v] = s.cy[v];
            act[v] = s.act[v], cnt[v] = s.cnt[v];
        }
        int64_t i = 0;
        while (i < n) {
            int u = n - i >= U ? U : 1;
            for (int k = 0; k < u; ++k) {
#pragma GCC unroll 16
                for (int v = 0; v < NV; ++v) {
                    V x2 = P::mul(x[v], x[v]);
                    V y2 = P::mul(y[v], y[v]);
                    act[v] = P::andnot(P::template escapes<GE>(P::add(x2, y2), r2), act[v]);
                    cnt[v] = P::count(cnt[v], act[v]);
                    V nx = P::sub(P::sub(x2, y2), cx[v]);
                    y[v] = P::sub(P::mul(P::add(x[v], x[v]), y[v]), cy[v]);
                    x[v] = nx;
                }
            }
            i += u;
            bool done = false;
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) done |= !P::any(act[v]);
            if (done) break;
        }
        it += i;
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            s.x[v] = x[v], s.y[v] = y[v];
            s.act[v] = act[v], s.cnt[v] = cnt[v];
        }
        for (int v = 0; v < NV; ++v) {
            if (P::any(s.act[v]) && s.start[v] + job.limit != it) continue;
            int64_t idx[kBound<W>];
            P::store_count(idx, s.cnt[v]);
            int valid = job.rows - s.row[v] < W ? job.rows - s.row[v] : W;
            for (int l = 0; l < valid; ++l)
                store_index<P>(job, s.col[v], s.row[v] + l, s.inside[v] >> l & 1u ? job.limit : idx[l]);
            int slot = s.slot[v];
            live -= !vector_load(s, v, src, it);
            finish_unit(src, slot);
        }
    }
}

// LANE_NV vectors in flight for the lane refills, VECTOR_NV for whole-vector
// refills: the best counts differ with the registers a unit has.
template <typename P, int LANE_NV, int VECTOR_NV = LANE_NV>
void run_kernel(const KernelJob& job) {
    static_assert(LANE_NV * P::W + 1 < PixelSource<P>::slots, "a column slot for every lane");
    static_assert(VECTOR_NV + 1 < PixelSource<P>::slots, "a column slot for every vector");
    if (job.strategy == 0) {
        if (job.test_after_step)
            run_lanes<P, LANE_NV, true>(job);
        else
            run_lanes<P, LANE_NV, false>(job);
    } else {
        if (job.test_after_step)
            run_vectors<P, VECTOR_NV, true>(job);
        else
            run_vectors<P, VECTOR_NV, false>(job);
    }
}

}  // namespace dyn::detail
