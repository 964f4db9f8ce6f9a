// The plain escape-time loops and the engine around the kernels: pixel
// coordinates, the choice of kernel, the worker pool and the in-order delivery
// of finished columns to the caller's sink.
#include "dynamics/escape_time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "dynamics/escape_internal.h"
#include "dynamics/raster_columns.h"

namespace dyn {

namespace {

EscapeResult count_testing_before_step(double r, int numits, double x, double y, double cx, double cy) {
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

EscapeResult count_testing_after_step(double r, int numits, double x, double y, double cx, double cy) {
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

// The cardioid-and-disc test costs about ten cycles a pixel. A raster where
// none of a coarse grid of its pixels is decided by it (off the cardioid and
// the disc, or on their boundary closer than the margin) runs without it:
// missing a small interior part costs time, never a count.
bool interior_in_sight(const double* col_x, int cols, const double* row_y, int rows) {
    constexpr int grid = 32;
    for (int i = 0; i < grid; ++i) {
        const double x = col_x[static_cast<int64_t>(cols - 1) * i / (grid - 1)];
        for (int j = 0; j < grid; ++j)
            if (detail::surely_interior_point(x, row_y[static_cast<int64_t>(rows - 1) * j / (grid - 1)])) return true;
    }
    return false;
}

}  // namespace

EscapeResult escape_time_of_parameter(double r, int numits, double cx, double cy) {
    return count_testing_before_step(r, numits, 0.0, 0.0, cx, cy);
}

EscapeResult escape_time_of_point(double r, int numits, double zx, double zy, double cx, double cy,
                                  Counting counting) {
    if (counting == Counting::test_before_step) return count_testing_before_step(r, numits, zx, zy, cx, cy);
    return count_testing_after_step(r, numits, zx, zy, cx, cy);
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
        if (job.counting == Counting::test_before_step) return escape_time_of_parameter(job.r, job.numits, px, py);
        return escape_time_of_point(job.r, job.numits, 0.0, 0.0, px, py, job.counting);
    }
    return escape_time_of_point(job.r, job.numits, px, py, job.cx, job.cy, job.counting);
}

}  // namespace

void escape_raster_reference(const EscapeRaster& job, ColumnSink sink, void* context) {
    if (raster_empty(job)) return;
    const int64_t rows = static_cast<int64_t>(job.row_last) - job.row_first + 1;
    std::vector<int32_t> counts(static_cast<std::size_t>(rows));
    std::vector<uint8_t> escaped(static_cast<std::size_t>(rows));
    for (int64_t col = job.col_first; col <= job.col_last; ++col) {
        double px = pixel_x(job.map, static_cast<int>(col));
        for (int64_t i = 0; i < rows; ++i) {
            double py = pixel_y(job.map, static_cast<int>(job.row_first + i));
            EscapeResult e = reference_pixel(job, px, py);
            counts[static_cast<std::size_t>(i)] = e.count;
            escaped[static_cast<std::size_t>(i)] = e.escaped ? 1 : 0;
        }
        sink(context, static_cast<int>(col), counts.data(), escaped.data());
    }
}

// ---------------------------------------------------------------------------

namespace {

using detail::KernelJob;

// From about this many modulus tests per pixel on, refilling single lanes pays
// for its bookkeeping: measured on one core, a boundary zoom breaks even near
// 600 and a Julia set near 2000; below, whole vectors are refilled.
constexpr int64_t lane_refill_from = 1000;

// Whether the processor runs a kernel (and it was compiled for it).
bool cpu_runs(detail::KernelChoice k) {
    using detail::KernelChoice;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = detail::avx2_compiled() && __builtin_cpu_supports("avx2");
    static const bool avx512 = detail::avx512_compiled() && __builtin_cpu_supports("avx512f");
    return k == KernelChoice::avx512 ? avx512 : k == KernelChoice::avx2 ? avx2 : true;
#else
    return k != KernelChoice::avx512 && k != KernelChoice::avx2;
#endif
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

std::atomic<detail::KernelChoice> kernel_choice{detail::KernelChoice::automatic};
std::atomic<detail::PeriodicChoice> periodic_choice{detail::PeriodicChoice::automatic};
std::atomic<bool> interior_choice{true};

// The widest vector unit the processor has, unless a test asked for another.
void compute_columns(const KernelJob& kj) {
    using detail::KernelChoice;
    if (kj.kernel) {
        kj.kernel(kj);
        return;
    }
    KernelChoice k = kernel_choice.load(std::memory_order_relaxed);
    if (k == KernelChoice::automatic)
        k = cpu_runs(KernelChoice::avx512) ? KernelChoice::avx512
            : cpu_runs(KernelChoice::avx2) ? KernelChoice::avx2
                                           : KernelChoice::portable;
    if (k == KernelChoice::avx512 && cpu_runs(k))
        detail::run_avx512(kj);
    else if (k == KernelChoice::avx2 && cpu_runs(k))
        detail::run_avx2(kj);
    else
        detail::run_portable(kj);
}

// How the lane kernel runs the periodicity check (see lanes_phase): gated
// by what it finds in the frame unless a test or the benchmark asks otherwise.
uint8_t periodic_mode() {
    switch (periodic_choice.load(std::memory_order_relaxed)) {
    case detail::PeriodicChoice::always: return 2;
    case detail::PeriodicChoice::never: return 0;
    default: return 1;
    }
}

// Buffers of one raster. They are kept per thread from call to call: fresh
// pages would be faulted in by every worker at once, and the small detail
// rectangles would spend more time there than computing.
template <typename T>
struct LineArray {  // grows, never shrinks; data starts on a 64-byte boundary
    std::vector<T> raw;
    T* data = nullptr;
    void reserve(size_t n) {
        const size_t need = n + 64 / sizeof(T);
        if (raw.size() < need) raw.resize(need);
        const uintptr_t a = reinterpret_cast<uintptr_t>(raw.data());
        data = raw.data() + (64 - a % 64) % 64 / sizeof(T);
    }
};

// Packed, not a line each: the calling thread reads them in order, and when it
// is behind one miss brings it the flags of many finished columns.
struct DoneFlag {
    std::atomic<uint8_t> v{0};
};

struct Buffers {
    std::vector<double> col_x, row_y;
    LineArray<uint16_t> index16;
    LineArray<uint32_t> index32;
    std::unique_ptr<DoneFlag[]> done;
    size_t done_size = 0;
    std::vector<int32_t> counts;  // the column handed to the sink
    std::vector<uint8_t> escaped;
    bool in_use = false;
};

// State of one call of escape_raster, shared by the calling thread and the workers.
struct RasterRun {
    KernelJob kj{};
    int cols = 0;
    int col_first = 0;
    int32_t count_offset = 0;
    ColumnSink sink = nullptr;
    void* context = nullptr;
    Buffers* buf = nullptr;
    std::atomic<uint32_t>* events = nullptr;  // the pool's
    int block = 1;  // columns a worker takes at a time
    // Each on a cache line of its own, away from the read-mostly fields above.
    alignas(64) std::atomic<int> next_col{0};
    alignas(64) std::atomic<bool> cancel{false};
    // Set while the calling thread sleeps on events: only then do the workers
    // bump and notify it after each column, a contended line otherwise.
    alignas(64) std::atomic<bool> caller_sleeping{false};
    alignas(64) int delivered = 0;                  // calling thread only

    // Hands every finished column from the next one on to the sink.
    void deliver_ready() {
        while (delivered < cols && buf->done[static_cast<std::size_t>(delivered)].v.load(std::memory_order_acquire)) {
            int c = delivered++;
            // The results come from other cores' caches: ask for the next
            // column's while this one is converted. (Written out here: GCC
            // drops a call of a function that does nothing but prefetch.)
            if (c + 1 < cols) {
                const char* next = kj.index16 ? reinterpret_cast<const char*>(kj.index16 + (c + 1) * kj.index_stride)
                                              : reinterpret_cast<const char*>(kj.index32 + (c + 1) * kj.index_stride);
                const int64_t bytes = static_cast<int64_t>(kj.rows) * (kj.index16 ? 2 : 4);
                for (int64_t b = 0; b < bytes; b += 64) __builtin_prefetch(next + b);
            }
            if (kj.index16)
                expand(kj.index16 + c * kj.index_stride);
            else
                expand(kj.index32 + c * kj.index_stride);
            sink(context, col_first + c, buf->counts.data(), buf->escaped.data());
        }
    }

    template <typename T>
    void expand(const T* __restrict index) {
        int32_t* __restrict counts = buf->counts.data();
        uint8_t* __restrict escaped = buf->escaped.data();
        const int32_t offset = count_offset;
        const T limit = static_cast<T>(kj.limit);  // the index type holds the limit
        // In blocks of 16, over the padding of the last block too (the index
        // columns and the two buffers are padded for it): blocks of a fixed
        // length are what the compiler vectorises at -O2.
        // An index past INT32_MAX (a bound of INT32_MAX, not reached) saturates.
        constexpr T most = static_cast<T>(sizeof(T) < 4 ? UINT16_MAX : INT32_MAX);
        for (int r = 0; r < kj.rows; r += 16) {
            for (int k = 0; k < 16; ++k)
                counts[r + k] = static_cast<int32_t>(index[r + k] < most ? index[r + k] : most) + offset;
            for (int k = 0; k < 16; ++k) escaped[r + k] = index[r + k] < limit;
        }
    }
};

int next_single_column(RasterRun& run) {
    if (run.cancel.load(std::memory_order_relaxed)) return -1;
    int c = run.next_col.fetch_add(1, std::memory_order_relaxed);
    return c < run.cols ? c : -1;
}

// A worker's share of the column counter: it takes a few neighbouring columns
// at once, which spares a contended atomic per column.
struct WorkerColumns {
    RasterRun* run;
    int next = 0, end = 0;
};

int next_column_worker(void* ctx) {
    WorkerColumns& w = *static_cast<WorkerColumns*>(ctx);
    RasterRun& run = *w.run;
    if (run.cancel.load(std::memory_order_relaxed)) return -1;
    if (w.next < w.end) return w.next++;
    int c = run.next_col.fetch_add(run.block, std::memory_order_relaxed);
    if (c >= run.cols) return -1;
    w.next = c + 1;
    w.end = std::min(c + run.block, run.cols);
    return c;
}

void column_done_worker(void* ctx, int c) {
    RasterRun& run = *static_cast<WorkerColumns*>(ctx)->run;
    // seq_cst store and load, paired with the caller's in wait_for_column:
    // either it sees this flag, or this sees that it sleeps.
    run.buf->done[static_cast<std::size_t>(c)].v.store(1, std::memory_order_seq_cst);
    if (run.caller_sleeping.load(std::memory_order_seq_cst)) {
        run.events->fetch_add(1, std::memory_order_release);
        run.events->notify_one();
    }
}

// The calling thread computes columns too, and passes on what is finished
// (by anyone) whenever its own kernel comes up for air.
int next_column_caller(void* ctx) {
    RasterRun& run = *static_cast<RasterRun*>(ctx);
    run.deliver_ready();
    return next_single_column(run);
}

void column_done_caller(void* ctx, int c) {
    RasterRun& run = *static_cast<RasterRun*>(ctx);
    run.buf->done[static_cast<std::size_t>(c)].v.store(1, std::memory_order_release);
    run.deliver_ready();
}

// Worker threads that outlive single calls: detail rectangles are small, and
// starting threads per call would cost more than computing them.
struct alignas(64) WakeWord {
    std::atomic<uint32_t> v{0};
    std::atomic<bool> sleeping{false};  // the worker is, or is about to be, in a futex wait
};

// How long a worker polls for the next raster before it sleeps: a display
// computes a picture as several rasters in a row, and waking a sleeping worker
// costs tens of microseconds on a virtual machine, as much as a small raster.
constexpr auto worker_spin = std::chrono::milliseconds(2);

struct Pool {
    std::atomic<bool> busy{false};  // one raster at a time, taken by its calling thread
    std::vector<std::thread> threads;
    // One word per worker, bumped once for each raster it takes part in. The
    // calling thread wakes workers 0 and 1, and worker i wakes 2i+2 and 2i+3:
    // a futex wake costs several microseconds on a virtual machine, and one
    // thread waking all the others would keep them (and itself) waiting.
    std::deque<WakeWord> wake;  // a deque: the words must not move
    std::atomic<int> wanted{0};   // workers 0 .. wanted-1 take part
    std::atomic<int> running{0};  // of those, still in the current raster
    std::atomic<bool> stop{false};
    // Bumped after a worker is done with a raster, and after each column it
    // finishes while the calling thread sleeps: what that thread sleeps on.
    alignas(64) std::atomic<uint32_t> events{0};
    // Set before the workers are woken; read only by the workers taking part,
    // which the calling thread waits for before it changes it again.
    RasterRun* run = nullptr;

    ~Pool() {
        stop.store(true, std::memory_order_relaxed);
        for (WakeWord& w : wake) {
            w.v.fetch_add(1, std::memory_order_seq_cst);
            w.v.notify_one();
        }
        for (std::thread& t : threads) t.join();
    }
};

constexpr int max_workers = 0xffff;

void wake_worker(Pool* pool, int index) {
    if (index >= pool->wanted.load(std::memory_order_relaxed)) return;
    WakeWord& w = pool->wake[static_cast<std::size_t>(index)];
    // seq_cst, paired with the worker's in wait_for_raster: either it sees the
    // new word, or this sees that it sleeps. A polling worker costs no system call.
    w.v.fetch_add(1, std::memory_order_seq_cst);
    if (w.sleeping.load(std::memory_order_seq_cst)) w.v.notify_one();
}

// Returns once the wake word differs from seen: polls for worker_spin, then sleeps.
uint32_t wait_for_raster(WakeWord& word, uint32_t seen) {
    const auto until = std::chrono::steady_clock::now() + worker_spin;
    for (int i = 1;; ++i) {
        const uint32_t now = word.v.load(std::memory_order_acquire);
        if (now != seen) return now;
        cpu_relax();
        if (i % 256 == 0) {
            if (std::chrono::steady_clock::now() > until) break;
            // Gives the core away if anything else wants it: on a machine
            // with fewer cores than workers, polling must not slow the rest.
            std::this_thread::yield();
        }
    }
    for (;;) {
        word.sleeping.store(true, std::memory_order_seq_cst);
        const uint32_t now = word.v.load(std::memory_order_seq_cst);
        if (now == seen) word.v.wait(seen, std::memory_order_acquire);
        word.sleeping.store(false, std::memory_order_relaxed);
        const uint32_t after = word.v.load(std::memory_order_acquire);
        if (after != seen) return after;
    }
}

// seen: the wake word when the thread was created.
void worker_main(Pool* pool, int index, uint32_t seen) {
    WakeWord& word = pool->wake[static_cast<std::size_t>(index)];
    for (;;) {
        seen = wait_for_raster(word, seen);
        if (pool->stop.load(std::memory_order_relaxed)) return;
        wake_worker(pool, 2 * index + 2);
        wake_worker(pool, 2 * index + 3);
        KernelJob kj = pool->run->kj;  // a copy: the original shares cache lines with the caller's stack
        WorkerColumns columns{pool->run};
        kj.ctx = &columns;
        compute_columns(kj);
        // The raster may end (and its state go) from here on.
        if (pool->running.fetch_sub(1, std::memory_order_acq_rel) == 1) pool->running.notify_all();
        // Wakes the caller, which finds out whether a column is still missing.
        pool->events.fetch_add(1, std::memory_order_release);
        pool->events.notify_one();
    }
}

Pool& pool() {
    static Pool p;
    return p;
}

// Starts workers until there are n (busy is held); returns how many there are.
int ensure_workers(Pool& p, int n) {
    try {
        while (static_cast<int>(p.threads.size()) < n) {
            int index = static_cast<int>(p.threads.size());
            if (p.wake.size() <= static_cast<size_t>(index)) p.wake.emplace_back();
            p.threads.emplace_back(worker_main, &p, index, p.wake[static_cast<std::size_t>(index)].v.load(std::memory_order_relaxed));
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for still compute the picture.
    }
    return static_cast<int>(p.threads.size());
}

// Waits until a changes from old. The calling thread waits only for the last
// columns of a raster, a few microseconds: spinning first saves a sleep and a
// wake-up that cost tens of microseconds each on a virtual machine.
template <typename T>
void wait_change(const std::atomic<T>& a, T old) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (int i = 0; a.load(std::memory_order_acquire) == old; ++i) {
        if (i % 64 == 63 && std::chrono::steady_clock::now() > until) {
            a.wait(old, std::memory_order_acquire);
            return;
        }
    }
}

// Waits until the next column to deliver is finished or every worker has
// returned. Polls first, for the same reason as wait_change; to sleep, it tells
// the workers to bump events after each column from then on.
void wait_for_column(RasterRun& run, Pool* p) {
    auto ready = [&] {
        return run.buf->done[static_cast<std::size_t>(run.delivered)].v.load(std::memory_order_acquire) != 0 ||
               p->running.load(std::memory_order_acquire) == 0;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (int i = 1; !ready(); ++i) {
        cpu_relax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
            run.caller_sleeping.store(true, std::memory_order_seq_cst);
            const uint32_t seen = p->events.load(std::memory_order_seq_cst);
            if (run.buf->done[static_cast<std::size_t>(run.delivered)].v.load(std::memory_order_seq_cst) == 0 &&
                p->running.load(std::memory_order_seq_cst) != 0)
                p->events.wait(seen, std::memory_order_acquire);
            run.caller_sleeping.store(false, std::memory_order_relaxed);
            return;
        }
    }
}

// Computes the raster with `workers` pool threads, and the calling thread
// too when caller_computes is set.
void run_raster(RasterRun& run, Pool* p, int workers, bool caller_computes) {
    KernelJob caller_kj = run.kj;
    caller_kj.next_column = next_column_caller;
    caller_kj.column_done = column_done_caller;
    run.kj.next_column = next_column_worker;
    run.kj.column_done = column_done_worker;
    if (workers > 0) {
        run.events = &p->events;
        p->run = &run;
        p->running.store(workers, std::memory_order_relaxed);
        p->wanted.store(workers, std::memory_order_relaxed);
        wake_worker(p, 0);  // release: publishes run, running and wanted
        wake_worker(p, 1);
    }
    auto wait_for_workers = [&] {
        if (workers == 0) return;
        for (int r; (r = p->running.load(std::memory_order_acquire)) != 0;) wait_change(p->running, r);
        p->run = nullptr;
    };
    try {
        if (caller_computes || workers == 0) compute_columns(caller_kj);
        while (run.delivered < run.cols) {
            const bool all_returned = workers == 0 || p->running.load(std::memory_order_acquire) == 0;
            run.deliver_ready();
            if (run.delivered == run.cols) break;
            // Every kernel has returned and a column is missing: waiting would never end.
            if (all_returned) throw std::logic_error("escape-time kernel left a column unfinished");
            wait_for_column(run, p);
        }
    } catch (...) {
        // The sink threw: let the workers run dry before the buffers go.
        run.cancel.store(true, std::memory_order_relaxed);
        wait_for_workers();
        throw;
    }
    wait_for_workers();
}

// The cores this process may run on. Asked once: hardware_concurrency reads
// /sys, about 10 us here, a twentieth of a small raster. Under taskset or a
// container's CPU set, more workers than cores only queue behind each other.
int usable_cores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

Buffers& thread_buffers() {
    thread_local Buffers b;
    return b;
}

// Marks a thread's buffers as taken for one call; a raster started from inside
// a sink gets buffers of its own.
struct BufferLease {
    Buffers* buf;
    std::unique_ptr<Buffers> own;
    BufferLease() {
        Buffers& b = thread_buffers();
        if (b.in_use) {
            own = std::make_unique<Buffers>();
            buf = own.get();
        } else {
            buf = &b;
        }
        buf->in_use = true;
    }
    ~BufferLease() { buf->in_use = false; }
    BufferLease(const BufferLease&) = delete;
    BufferLease& operator=(const BufferLease&) = delete;
};

}  // namespace

void escape_raster(const EscapeRaster& job, ColumnSink sink, void* context, int threads) {
    if (raster_empty(job)) return;
    const bool after = job.counting == Counting::test_after_step;
    // Tests that can still change a pixel's result: counting before each step tests the
    // moduli of z0 .. z(numits); counting after each step ends at step numits whatever
    // the modulus, so only the steps 1 .. numits-1 are tested.
    const int64_t limit = std::max<int64_t>(0, after ? int64_t{job.numits} - 1 : int64_t{job.numits} + 1);
    detail::ColumnRaster cr;
    cr.col_first = job.col_first;
    cr.cols = static_cast<int>(static_cast<int64_t>(job.col_last) - job.col_first + 1);
    cr.row_first = job.row_first;
    cr.rows = static_cast<int>(static_cast<int64_t>(job.row_last) - job.row_first + 1);
    cr.map = &job.map;
    cr.count_offset = after ? 1 : 0;
    cr.long_orbits = limit >= lane_refill_from;

    KernelJob kj{};
    kj.limit = limit;
    kj.parameter_plane = job.parameter_plane;
    kj.test_after_step = after;
    kj.cx = job.cx;
    kj.cy = job.cy;
    kj.r2 = job.r * job.r;
    kj.strategy = limit >= lane_refill_from ? 0 : 1;
    kj.periodic = kj.strategy == 0 ? periodic_mode() : 0;
    // Only a radius of at least 2 is sure to hold the orbits of the cardioid
    // and the disc; any smaller one may see them leave. The raster's grid
    // then decides whether the test is worth its cost.
    kj.interior = job.parameter_plane && kj.r2 >= 4.0 && interior_choice.load(std::memory_order_relaxed);
    detail::run_column_raster(cr, kj, sink, context, threads);
}

namespace detail {

void run_column_raster(const ColumnRaster& cr, KernelJob kj, ColumnSink sink, void* context, int threads) {
    const int cols = cr.cols;
    const int rows = cr.rows;
    const int64_t cols64 = cols;
    const int64_t rows64 = rows;
    const int64_t limit = kj.limit;

    BufferLease lease;
    Buffers& buf = *lease.buf;
    RasterRun run;
    run.cols = cols;
    run.col_first = cr.col_first;
    run.sink = sink;
    run.context = context;
    run.buf = &buf;
    if (buf.done_size < static_cast<size_t>(cols)) {
        buf.done = std::make_unique<DoneFlag[]>(static_cast<size_t>(cols));
        buf.done_size = static_cast<size_t>(cols);
    }
    for (size_t c = 0; c < static_cast<size_t>(cols); ++c) buf.done[c].v.store(0, std::memory_order_relaxed);
    const size_t padded_rows = static_cast<size_t>(rows64 + 15) / 16 * 16;
    buf.counts.resize(std::max(buf.counts.size(), padded_rows));
    buf.escaped.resize(std::max(buf.escaped.size(), padded_rows));

    run.count_offset = cr.count_offset;
    if (limit == 0) {
        // The loop ends after its first step whatever the orbit does.
        std::fill_n(buf.counts.begin(), rows, run.count_offset);
        std::fill_n(buf.escaped.begin(), rows, 0);
        for (int c = 0; c < cols; ++c) sink(context, cr.col_first + c, buf.counts.data(), buf.escaped.data());
        return;
    }

    kj.rows = rows;
    kj.index16 = nullptr;
    kj.index32 = nullptr;
    if (limit <= UINT16_MAX) {
        kj.index_stride = (rows64 + 31) / 32 * 32;
        buf.index16.reserve(static_cast<size_t>(cols64 * kj.index_stride));
        kj.index16 = buf.index16.data;
    } else {
        kj.index_stride = (rows64 + 15) / 16 * 16;
        buf.index32.reserve(static_cast<size_t>(cols64 * kj.index_stride));
        kj.index32 = buf.index32.data;
    }

    if (cr.map) {
        buf.col_x.resize(static_cast<size_t>(cols64));
        for (int c = 0; c < cols; ++c) buf.col_x[static_cast<size_t>(c)] = pixel_x(*cr.map, cr.col_first + c);
        buf.row_y.assign(static_cast<size_t>((rows64 + 7) / 8 * 8), 0.0);
        for (int r = 0; r < rows; ++r) buf.row_y[static_cast<size_t>(r)] = pixel_y(*cr.map, cr.row_first + r);
        kj.col_x = buf.col_x.data();
        kj.row_y = buf.row_y.data();
        kj.interior = kj.interior && interior_in_sight(kj.col_x, cols, kj.row_y, rows);
    }
    kj.ctx = &run;
    run.kj = kj;

    static const int cores = usable_cores();
    int n = threads > 0 ? threads : cores;
    n = static_cast<int>(std::min<int64_t>({n, cols64, max_workers + 1}));
    if (n > 1) {
        Pool& p = pool();
        // A raster started from a sink, or from another thread while the
        // pool is at work, is computed on its calling thread alone.
        bool idle = false;
        if (p.busy.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
            struct Release {
                Pool& p;
                ~Release() { p.busy.store(false, std::memory_order_release); }
            } release{p};
            int workers = std::min(n - 1, ensure_workers(p, n - 1));
            // With short orbits, handing the columns to the sink in time is
            // the calling thread's whole job: computing too, it would fall
            // behind and finish the raster last.
            const bool caller_computes = workers < 3 || cr.long_orbits;
            // Short orbits make columns of one to a few microseconds, where
            // taking them one by one cost 10-20 % of the start picture's time;
            // long ones balance better column by column. Eight blocks a worker
            // keep the load even.
            if (!cr.long_orbits) run.block = std::clamp(cols / (8 * workers), 1, 4);
            run_raster(run, &p, workers, caller_computes);
            return;
        }
    }
    run_raster(run, nullptr, 0, true);
}

}  // namespace detail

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
    static V sqrt(V a) { return __builtin_sqrt(a); }
    static V max(V a, V b) { return a > b ? a : b; }
    static M le(V a, V b) { return a <= b; }
    template <bool GE>
    static M escapes(V m, V r2) {
        return GE ? m >= r2 : m > r2;
    }
    static M or_(M a, M b) { return a | b; }
    static M same(V x, V sx, V y, V sy) { return x == sx && y == sy; }
    static M andnot(M a, M b) { return b && !a; }
    static bool any(M a) { return a; }
    static unsigned bits(M a) { return a ? 1u : 0u; }
    static M lanes_below(int n) { return n > 0; }
    static M from_bits(unsigned b) { return (b & 1u) != 0; }
    static I zero_count() { return 0; }
    static I count(I c, M act) { return c + (act ? 1 : 0); }
    static void store_count(int64_t* p, I c) { *p = c; }
    static constexpr bool prefetch = false;
};

}  // namespace

void run_portable(const KernelJob& job) { run_kernel<Scalar, 4>(job); }

bool surely_interior_point(double cx, double cy) { return surely_interior<Scalar>(cx, cy); }

void choose_kernel(KernelChoice choice) { kernel_choice.store(choice, std::memory_order_relaxed); }

bool kernel_available(KernelChoice choice) { return cpu_runs(choice); }

void choose_interior(bool on) { interior_choice.store(on, std::memory_order_relaxed); }

void choose_periodic(PeriodicChoice choice) { periodic_choice.store(choice, std::memory_order_relaxed); }

namespace {
std::atomic<int64_t> repeat_end_count{0};
}

int64_t repeat_ends() { return repeat_end_count.load(std::memory_order_relaxed); }
void add_repeat_ends(int64_t n) { repeat_end_count.fetch_add(n, std::memory_order_relaxed); }

}  // namespace detail

}  // namespace dyn
