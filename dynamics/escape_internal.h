// The escape-time kernels shared by the portable and the AVX2 translation
// unit. Each unit instantiates the templates below with its own vector type,
// declared in an anonymous namespace, so every instantiation has internal
// linkage: the linker can never pick the AVX2 copy for the portable path.
// For the same reason nothing here may be a non-template inline function and
// nothing here uses the standard library.
#pragma once

#include <cstdint>

namespace dyn::detail {

// One raster as the kernels see it. Pixel results go to counts/escaped at
// column * rows + row (both relative to the raster's first column and row).
struct KernelJob {
    const double* col_x;  // world x of each raster column
    const double* row_y;  // world y of each raster row, padded to a multiple of 4 rows
    int rows;
    bool parameter_plane;  // z0 = 0, c = pixel; else z0 = pixel, c = (cx, cy)
    bool quorin;           // test >= after each step; else > before each step
    double cx, cy;
    double r2;
    // Number of modulus tests that can decide a pixel (>= 1). A pixel's index
    // is the first test that escapes, or limit when none does; its count is
    // index + count_offset and it escaped when index < limit.
    int64_t limit;
    int32_t count_offset;
    int32_t* counts;
    uint8_t* escaped;
    int32_t* pending;  // per column: pixels (or groups) not yet finished; owned by the column's worker
    // Hands out the next column to compute, or -1 when there is none left (or the
    // job was cancelled). column_done is called once the last pixel of a column
    // is stored; it may throw, which unwinds out of the kernel.
    int (*next_column)(void* ctx);
    void (*column_done)(void* ctx, int column);
    void* ctx;
    int strategy;  // 0: refill single lanes, 1: refill whole vectors
};

// Entry points of the two units.
void run_portable(const KernelJob& job);
void run_avx2(const KernelJob& job);
bool avx2_compiled();  // false when the unit was built without AVX2 support

// A kernel never calls column_done for a column it has not finished, and
// returns once next_column has returned -1 and every lane has drained.

constexpr int64_t kernel_never = INT64_MAX / 4;

// The pixels of one worker, column by column.
template <typename P>
struct PixelSource {
    const KernelJob* job;
    int col = -1;
    int row = 0;
    bool exhausted = false;
};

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
        s.col = c;
        s.row = 0;
        s.job->pending[c] = (s.job->rows + step - 1) / step;
    }
    return true;
}

template <typename P>
void retire_pixel(const KernelJob& job, int col, int row, int64_t index) {
    int32_t* counts = job.counts + static_cast<int64_t>(col) * job.rows;
    uint8_t* escaped = job.escaped + static_cast<int64_t>(col) * job.rows;
    counts[row] = static_cast<int32_t>(index) + job.count_offset;
    escaped[row] = index < job.limit ? 1 : 0;
}

template <typename P>
void finish_unit(const KernelJob& job, int col) {
    if (--job.pending[col] == 0) job.column_done(job.ctx, col);
}

// ---------------------------------------------------------------------------
// Strategy 0: NV vectors of P::W lanes; a lane that finishes is refilled with
// the next pixel at once. No per-lane counter runs in the loop: a lane's test
// index is the global iteration minus the iteration it was loaded at, and the
// loop leaves whenever any lane escapes or the oldest lane reaches the limit.
template <typename P, int NV>
struct LaneState {
    static constexpr int N = NV * P::W;
    alignas(64) double x[N], y[N], cx[N], cy[N];
    alignas(64) double esc[N];  // escape mask of the last iteration, as stored by P::store_mask
    int64_t start[N];
    int col[N], row[N];
};

template <typename P, int NV>
bool lane_load(LaneState<P, NV>& s, int l, PixelSource<P>& src, int64_t it) {
    const KernelJob& job = *src.job;
    if (!source_advance(src, 1)) {
        s.x[l] = s.y[l] = __builtin_nan("");  // a NaN modulus never escapes
        s.cx[l] = s.cy[l] = 0.0;
        s.start[l] = kernel_never;
        s.col[l] = -1;
        return false;
    }
    int c = src.col, r = src.row++;
    double px = job.col_x[c], py = job.row_y[r];
    double x, y, cx, cy;
    if (job.parameter_plane) {
        x = 0.0, y = 0.0, cx = px, cy = py;
    } else {
        x = px, y = py, cx = job.cx, cy = job.cy;
    }
    if (job.quorin) P::step(x, y, cx, cy);  // the starting point is never tested
    s.x[l] = x, s.y[l] = y, s.cx[l] = cx, s.cy[l] = cy;
    s.start[l] = it;
    s.col[l] = c, s.row[l] = r;
    return true;
}

template <typename P, int NV, bool GE>
void run_lanes(const KernelJob& job) {
    using V = typename P::V;
    using M = typename P::M;
    constexpr int W = P::W;
    constexpr int N = NV * W;
    LaneState<P, NV> s;
    PixelSource<P> src{&job};
    int64_t it = 0;
    int live = 0;
    for (int l = 0; l < N; ++l) live += lane_load(s, l, src, it);
    const V r2 = P::set1(job.r2);
    while (live > 0) {
        int64_t oldest = kernel_never;
        for (int l = 0; l < N; ++l) oldest = s.start[l] < oldest ? s.start[l] : oldest;
        const int64_t n = oldest + job.limit - it;  // iterations before the oldest lane is done
        V x[NV], y[NV], cx[NV], cy[NV];
        M e[NV];
        for (int v = 0; v < NV; ++v) {
            x[v] = P::load(s.x + v * W), y[v] = P::load(s.y + v * W);
            cx[v] = P::load(s.cx + v * W), cy[v] = P::load(s.cy + v * W);
        }
        int64_t i = 0;
        bool any = false;
        while (i < n) {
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
            for (int v = 1; v < NV; ++v) a = P::or_(a, e[v]);
            if (P::any(a)) {
                any = true;
                break;
            }
        }
        it += i;
        for (int v = 0; v < NV; ++v) P::store(s.x + v * W, x[v]), P::store(s.y + v * W, y[v]);
        if (any) {
            for (int v = 0; v < NV; ++v) {
                unsigned bits = P::bits(e[v]);
                while (bits) {
                    int l = v * W + __builtin_ctz(bits);
                    bits &= bits - 1;
                    retire_pixel<P>(job, s.col[l], s.row[l], it - 1 - s.start[l]);
                    int c = s.col[l];
                    live -= !lane_load(s, l, src, it);
                    finish_unit<P>(job, c);
                }
            }
        }
        for (int l = 0; l < N; ++l) {
            if (s.start[l] + job.limit == it) {
                retire_pixel<P>(job, s.col[l], s.row[l], job.limit);
                int c = s.col[l];
                live -= !lane_load(s, l, src, it);
                finish_unit<P>(job, c);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Strategy 1: NV vectors of P::W pixels of one column each; a lane that escapes
// stops counting, and a vector is refilled with the next P::W rows once all of
// its lanes are done. Cheaper bookkeeping, some idle lanes.
template <typename P, int NV, bool GE>
void run_vectors(const KernelJob& job) {
    using V = typename P::V;
    using M = typename P::M;
    using I = typename P::I;
    constexpr int W = P::W;
    constexpr int U = 2;  // iterations between checks for finished vectors
    PixelSource<P> src{&job};
    V x[NV], y[NV], cx[NV], cy[NV];
    M act[NV];
    I cnt[NV];
    int64_t start[NV];
    int col[NV], row[NV];
    int live = 0;
    int64_t it = 0;
    const V r2 = P::set1(job.r2);
    auto load = [&](int v) {
        if (!source_advance(src, W)) {
            x[v] = y[v] = P::set1(__builtin_nan(""));
            cx[v] = cy[v] = P::set1(0.0);
            act[v] = P::lanes_below(W);  // never finishes by itself
            cnt[v] = P::zero_count();
            start[v] = kernel_never;
            col[v] = -1;
            return false;
        }
        int c = src.col, r = src.row;
        src.row += W;
        V px = P::set1(job.col_x[c]), py = P::load(job.row_y + r);
        if (job.parameter_plane) {
            x[v] = P::set1(0.0), y[v] = P::set1(0.0), cx[v] = px, cy[v] = py;
        } else {
            x[v] = px, y[v] = py, cx[v] = P::set1(job.cx), cy[v] = P::set1(job.cy);
        }
        if (job.quorin) {
            V x2 = P::mul(x[v], x[v]);
            V y2 = P::mul(y[v], y[v]);
            V nx = P::sub(P::sub(x2, y2), cx[v]);
            y[v] = P::sub(P::mul(P::add(x[v], x[v]), y[v]), cy[v]);
            x[v] = nx;
        }
        int valid = job.rows - r < W ? job.rows - r : W;
        act[v] = P::lanes_below(valid);
        cnt[v] = P::zero_count();
        start[v] = it;
        col[v] = c, row[v] = r;
        return true;
    };
    auto retire = [&](int v) {
        int64_t idx[W];
        P::store_count(idx, cnt[v]);
        int valid = job.rows - row[v] < W ? job.rows - row[v] : W;
        for (int l = 0; l < valid; ++l) retire_pixel<P>(job, col[v], row[v] + l, idx[l]);
        int c = col[v];
        live -= !load(v);
        finish_unit<P>(job, c);
    };
    for (int v = 0; v < NV; ++v) live += load(v);
    while (live > 0) {
        int64_t oldest = kernel_never;
        for (int v = 0; v < NV; ++v) oldest = start[v] < oldest ? start[v] : oldest;
        const int64_t n = oldest + job.limit - it;
        int64_t i = 0;
        while (i < n) {
            int u = n - i >= U ? U : 1;
            for (int k = 0; k < u; ++k) {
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
            for (int v = 0; v < NV; ++v) done |= !P::any(act[v]);
            if (done) break;
        }
        it += i;
        for (int v = 0; v < NV; ++v) {
            if (!P::any(act[v]) || start[v] + job.limit == it) retire(v);
        }
    }
}

template <typename P, int NV>
void run_kernel(const KernelJob& job) {
    if (job.strategy == 0) {
        if (job.quorin)
            run_lanes<P, NV, true>(job);
        else
            run_lanes<P, NV, false>(job);
    } else {
        if (job.quorin)
            run_vectors<P, NV, true>(job);
        else
            run_vectors<P, NV, false>(job);
    }
}

}  // namespace dyn::detail
