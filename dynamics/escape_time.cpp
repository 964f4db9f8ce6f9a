// The plain escape-time loops and the engine around the kernels: pixel
// coordinates, the choice of kernel, the worker pool and the in-order delivery
// of finished columns to the caller's sink.
#include "dynamics/escape_time.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dynamics/escape_internal.h"

namespace dyn {

namespace {

EscapeResult selvar_count(double r, int numits, double x, double y, double cx, double cy) {
    const double r2 = r * r;
    int64_t count = -1;  // 64 bits: no overflow whatever numits is
    for (;;) {
        ++count;
        double x2 = x * x;
        double y2 = y * y;
        double m = x2 + y2;
        quadratic_step(x, y, cx, cy);
        if (m > r2 || count > numits) break;
    }
    return {static_cast<int32_t>(count), count <= numits};
}

EscapeResult quorin_count(double r, int numits, double x, double y, double cx, double cy) {
    const double r2 = r * r;
    int64_t count = 0;
    for (;;) {
        ++count;
        quadratic_step(x, y, cx, cy);
        double x2 = x * x;
        double y2 = y * y;
        double m = x2 + y2;
        if (m >= r2 || count >= numits) break;
    }
    return {static_cast<int32_t>(count), count < numits};
}

}  // namespace

EscapeResult escape_time_of_parameter(double r, int numits, double cx, double cy) {
    return selvar_count(r, numits, 0.0, 0.0, cx, cy);
}

EscapeResult escape_time_of_point(double r, int numits, double zx, double zy, double cx, double cy,
                                  Counting counting) {
    if (counting == Counting::selvar) return selvar_count(r, numits, zx, zy, cx, cy);
    return quorin_count(r, numits, zx, zy, cx, cy);
}

double pixel_x(const PixelMapping& m, int col) {
    return static_cast<double>(col) * (m.x_max - m.x_min) / static_cast<double>(m.max_x) + m.x_min;
}

double pixel_y(const PixelMapping& m, int row) {
    double steps = static_cast<double>(static_cast<int64_t>(m.max_y) - row);
    return steps * (m.y_max - m.y_min) / static_cast<double>(m.max_y) + m.y_min;
}

namespace {

bool raster_empty(const EscapeRaster& job) {
    return job.col_first > job.col_last || job.row_first > job.row_last;
}

EscapeResult reference_pixel(const EscapeRaster& job, double px, double py) {
    if (job.parameter_plane) {
        if (job.counting == Counting::selvar) return escape_time_of_parameter(job.r, job.numits, px, py);
        return escape_time_of_point(job.r, job.numits, 0.0, 0.0, px, py, job.counting);
    }
    return escape_time_of_point(job.r, job.numits, px, py, job.cx, job.cy, job.counting);
}

}  // namespace

void escape_raster_reference(const EscapeRaster& job, ColumnSink sink, void* context) {
    if (raster_empty(job)) return;
    const int64_t rows = static_cast<int64_t>(job.row_last) - job.row_first + 1;
    std::vector<int32_t> counts(rows);
    std::vector<uint8_t> escaped(rows);
    for (int64_t col = job.col_first; col <= job.col_last; ++col) {
        double px = pixel_x(job.map, static_cast<int>(col));
        for (int64_t i = 0; i < rows; ++i) {
            double py = pixel_y(job.map, static_cast<int>(job.row_first + i));
            EscapeResult e = reference_pixel(job, px, py);
            counts[i] = e.count;
            escaped[i] = e.escaped ? 1 : 0;
        }
        sink(context, static_cast<int>(col), counts.data(), escaped.data());
    }
}

// ---------------------------------------------------------------------------

namespace {

using detail::KernelJob;

// From about this many modulus tests per pixel on, refilling single lanes pays
// for its bookkeeping (measured with the escape-time benchmark).
constexpr int64_t lane_refill_from = 500;

bool use_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool yes = detail::avx2_compiled() && __builtin_cpu_supports("avx2");
    return yes;
#else
    return false;
#endif
}

void run_kernel(const KernelJob& kj) {
    if (use_avx2())
        detail::run_avx2(kj);
    else
        detail::run_portable(kj);
}

// State of one call of escape_raster, shared by the calling thread and the workers.
struct RasterRun {
    KernelJob kj{};
    int cols = 0;
    int col_first = 0;
    ColumnSink sink = nullptr;
    void* context = nullptr;
    std::vector<double> col_x, row_y;
    std::vector<int32_t> counts, pending;
    std::vector<uint8_t> escaped;
    // Worker mode.
    std::atomic<int> next_col{0};
    std::atomic<bool> cancel{false};
    std::unique_ptr<std::atomic<uint8_t>[]> done;
    std::atomic<uint32_t> progress{0};
    // Calling-thread mode: columns finished so far and the next one to deliver.
    std::vector<uint8_t> finished;
    int delivered = 0;

    void deliver(int c) {
        const int64_t at = static_cast<int64_t>(c) * kj.rows;
        sink(context, col_first + c, counts.data() + at, escaped.data() + at);
    }
};

int next_column_shared(void* ctx) {
    RasterRun& run = *static_cast<RasterRun*>(ctx);
    if (run.cancel.load(std::memory_order_relaxed)) return -1;
    int c = run.next_col.fetch_add(1, std::memory_order_relaxed);
    return c < run.cols ? c : -1;
}

void column_done_shared(void* ctx, int c) {
    RasterRun& run = *static_cast<RasterRun*>(ctx);
    run.done[c].store(1, std::memory_order_release);
    run.progress.fetch_add(1, std::memory_order_release);
    run.progress.notify_one();
}

int next_column_local(void* ctx) {
    RasterRun& run = *static_cast<RasterRun*>(ctx);
    int c = run.next_col.load(std::memory_order_relaxed);
    if (c >= run.cols) return -1;
    run.next_col.store(c + 1, std::memory_order_relaxed);
    return c;
}

// A lane can finish a later column before an earlier one: deliver in order.
void column_done_local(void* ctx, int c) {
    RasterRun& run = *static_cast<RasterRun*>(ctx);
    run.finished[c] = 1;
    while (run.delivered < run.cols && run.finished[run.delivered]) {
        int d = run.delivered++;
        run.deliver(d);
    }
}

// Worker threads that outlive single calls: detail rectangles are small, and
// starting threads per call would cost more than computing them.
struct Pool {
    std::mutex busy;  // one raster at a time; held by the calling thread
    std::mutex m;
    std::condition_variable wake, idle;
    std::vector<std::thread> threads;
    uint64_t generation = 0;
    int wanted = 0;   // workers 0 .. wanted-1 take part in the current raster
    int running = 0;  // of those, still working
    RasterRun* run = nullptr;
    bool stop = false;

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

void worker_main(Pool* pool, int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(pool->m);
    for (;;) {
        pool->wake.wait(lock, [&] { return pool->stop || (pool->generation != seen && index < pool->wanted); });
        if (pool->stop) return;
        seen = pool->generation;
        RasterRun* run = pool->run;
        lock.unlock();
        run_kernel(run->kj);
        lock.lock();
        if (--pool->running == 0) pool->idle.notify_all();
    }
}

Pool& pool() {
    static Pool p;
    return p;
}

// Starts workers until there are n; returns how many there are.
int ensure_workers(Pool& p, int n) {
    std::lock_guard<std::mutex> lock(p.m);
    try {
        while (static_cast<int>(p.threads.size()) < n) {
            int index = static_cast<int>(p.threads.size());
            p.threads.emplace_back(worker_main, &p, index);
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for still compute the picture.
    }
    return static_cast<int>(p.threads.size());
}

void run_on_caller(RasterRun& run) {
    run.kj.next_column = next_column_local;
    run.kj.column_done = column_done_local;
    run.finished.assign(run.cols, 0);
    run_kernel(run.kj);
}

void run_on_pool(Pool& p, RasterRun& run, int workers) {
    run.kj.next_column = next_column_shared;
    run.kj.column_done = column_done_shared;
    run.done = std::make_unique<std::atomic<uint8_t>[]>(run.cols);
    for (int c = 0; c < run.cols; ++c) run.done[c].store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.run = &run;
        p.wanted = workers;
        p.running = workers;
        ++p.generation;
    }
    p.wake.notify_all();
    auto wait_for_workers = [&] {
        std::unique_lock<std::mutex> lock(p.m);
        p.idle.wait(lock, [&] { return p.running == 0; });
        p.run = nullptr;
        p.wanted = 0;
    };
    try {
        int next = 0;
        while (next < run.cols) {
            uint32_t seen = run.progress.load(std::memory_order_acquire);
            while (next < run.cols && run.done[next].load(std::memory_order_acquire)) run.deliver(next++);
            if (next < run.cols) run.progress.wait(seen, std::memory_order_acquire);
        }
    } catch (...) {
        run.cancel.store(true, std::memory_order_relaxed);
        wait_for_workers();
        throw;
    }
    wait_for_workers();
}

}  // namespace

void escape_raster(const EscapeRaster& job, ColumnSink sink, void* context, int threads) {
    if (raster_empty(job)) return;
    const int64_t cols64 = static_cast<int64_t>(job.col_last) - job.col_first + 1;
    const int64_t rows64 = static_cast<int64_t>(job.row_last) - job.row_first + 1;
    RasterRun run;
    run.cols = static_cast<int>(cols64);
    run.col_first = job.col_first;
    run.sink = sink;
    run.context = context;
    const int rows = static_cast<int>(rows64);

    const bool quorin = job.counting == Counting::quorin;
    // Tests that can still change a pixel's result: the selvar loop tests the
    // moduli of z0 .. z(numits); the quorin loop ends at step numits whatever
    // the modulus, so only the steps 1 .. numits-1 are tested.
    const int64_t limit = std::max<int64_t>(0, quorin ? int64_t{job.numits} - 1 : int64_t{job.numits} + 1);
    const int32_t offset = quorin ? 1 : 0;

    run.counts.resize(cols64 * rows64);
    run.escaped.resize(cols64 * rows64);
    if (limit == 0) {
        // The loop ends after its first step whatever the orbit does.
        std::fill(run.counts.begin(), run.counts.end(), offset);
        for (int c = 0; c < run.cols; ++c) run.deliver(c);
        return;
    }

    run.col_x.resize(cols64);
    for (int c = 0; c < run.cols; ++c) run.col_x[c] = pixel_x(job.map, job.col_first + c);
    run.row_y.assign((rows64 + 3) / 4 * 4, 0.0);
    for (int r = 0; r < rows; ++r) run.row_y[r] = pixel_y(job.map, job.row_first + r);
    run.pending.assign(cols64, 0);

    KernelJob& kj = run.kj;
    kj.col_x = run.col_x.data();
    kj.row_y = run.row_y.data();
    kj.rows = rows;
    kj.parameter_plane = job.parameter_plane;
    kj.quorin = quorin;
    kj.cx = job.cx;
    kj.cy = job.cy;
    kj.r2 = job.r * job.r;
    kj.limit = limit;
    kj.count_offset = offset;
    kj.counts = run.counts.data();
    kj.escaped = run.escaped.data();
    kj.pending = run.pending.data();
    kj.ctx = &run;
    kj.strategy = limit >= lane_refill_from ? 0 : 1;

    int n = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
    n = std::min<int64_t>(n, cols64);
    if (n > 1) {
        Pool& p = pool();
        std::unique_lock<std::mutex> busy(p.busy, std::try_to_lock);
        // A raster started from a sink, or from another thread while the
        // pool is at work, is computed on its calling thread.
        if (busy.owns_lock()) {
            n = std::min(n, ensure_workers(p, n));
            if (n > 1) {
                run_on_pool(p, run, n);
                return;
            }
        }
    }
    run_on_caller(run);
}

// ---------------------------------------------------------------------------
// The portable kernel: scalar lanes, several pixels interleaved so that their
// dependency chains overlap.

namespace detail {
namespace {

struct Scalar {
    static constexpr int W = 1;
    using V = double;
    using M = bool;
    using I = int64_t;
    static V set1(double a) { return a; }
    static V load(const double* p) { return *p; }
    static void store(double* p, V a) { *p = a; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    template <bool GE>
    static M escapes(V m, V r2) {
        return GE ? m >= r2 : m > r2;
    }
    static M or_(M a, M b) { return a | b; }
    static M andnot(M a, M b) { return b && !a; }
    static bool any(M a) { return a; }
    static unsigned bits(M a) { return a ? 1u : 0u; }
    static M lanes_below(int n) { return n > 0; }
    static I zero_count() { return 0; }
    static I count(I c, M act) { return c + (act ? 1 : 0); }
    static void store_count(int64_t* p, I c) { *p = c; }
    static void step(double& x, double& y, double cx, double cy) { quadratic_step(x, y, cx, cy); }
};

}  // namespace

void run_portable(const KernelJob& job) { run_kernel<Scalar, 4>(job); }

}  // namespace detail

}  // namespace dyn
