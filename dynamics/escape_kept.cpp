// The counts of the last raster, kept so that the same raster asked for again
// (a colour toggle) costs no computation.
#include <atomic>
#include <cstring>
#include <vector>

#include "dynamics/deep_zoom.h"
#include "dynamics/escape_internal.h"
#include "dynamics/escape_time.h"

namespace dyn {

namespace {

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Field by field, the doubles bit for bit: the counts depend on nothing else.
bool same_raster(const EscapeRaster& a, const EscapeRaster& b) {
    return same_double(a.map.x_min, b.map.x_min) && same_double(a.map.x_max, b.map.x_max) &&
           same_double(a.map.y_min, b.map.y_min) && same_double(a.map.y_max, b.map.y_max) &&
           a.map.max_x == b.map.max_x && a.map.max_y == b.map.max_y && a.col_first == b.col_first &&
           a.col_last == b.col_last && a.row_first == b.row_first && a.row_last == b.row_last &&
           a.parameter_plane == b.parameter_plane && same_double(a.cx, b.cx) && same_double(a.cy, b.cy) &&
           same_double(a.r, b.r) && a.numits == b.numits && a.counting == b.counting;
}

// A deep raster's counts follow from its exact window, its pixels, r and numits.
bool same_raster(const DeepRaster& a, const DeepRaster& b) {
    return a.window.x_min == b.window.x_min && a.window.x_max == b.window.x_max &&
           a.window.y_min == b.window.y_min && a.window.y_max == b.window.y_max && a.max_x == b.max_x &&
           a.max_y == b.max_y && a.col_first == b.col_first && a.col_last == b.col_last &&
           a.row_first == b.row_first && a.row_last == b.row_last && same_double(a.r, b.r) && a.numits == b.numits;
}

constexpr int64_t kept_pixels_max = 640 * 480;

template <typename Job>
struct Kept {
    std::atomic<bool> busy{false};  // taken by the call that uses the kept raster
    bool valid = false;
    Job job{};
    std::vector<int32_t> counts;
    std::vector<uint8_t> escaped;
    std::atomic<int64_t> replayed{0};
};

template <typename Job>
Kept<Job>& kept() {
    static Kept<Job> k;
    return k;
}

template <typename Job>
struct Recorder {
    Kept<Job>* k;
    int rows;
    ColumnSink sink;
    void* context;
};

template <typename Job>
void record_column(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    Recorder<Job>& r = *static_cast<Recorder<Job>*>(context);
    const size_t rows = static_cast<size_t>(r.rows);
    const size_t at = static_cast<size_t>(col - r.k->job.col_first) * rows;
    std::memcpy(r.k->counts.data() + at, counts, rows * sizeof(int32_t));
    std::memcpy(r.k->escaped.data() + at, escaped, rows);
    r.sink(r.context, col, counts, escaped);
}

// compute(job, sink, context) runs the raster; its counts are kept.
template <typename Job, typename Compute>
void raster_kept(const Job& job, ColumnSink sink, void* context, Compute compute) {
    const int64_t cols = static_cast<int64_t>(job.col_last) - job.col_first + 1;
    const int64_t rows = static_cast<int64_t>(job.row_last) - job.row_first + 1;
    Kept<Job>& k = kept<Job>();
    // A raster from inside a sink, from another thread at the same time, or
    // larger than a frame is just computed.
    bool idle = false;
    if (cols <= 0 || rows <= 0 || cols * rows > kept_pixels_max ||
        !k.busy.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        compute(job, sink, context);
        return;
    }
    struct Release {
        Kept<Job>& k;
        ~Release() { k.busy.store(false, std::memory_order_release); }
    } release{k};
    if (k.valid && same_raster(k.job, job)) {
        ++k.replayed;
        for (int64_t c = 0; c < cols; ++c)
            sink(context, static_cast<int>(job.col_first + c), k.counts.data() + c * rows,
                 k.escaped.data() + c * rows);
        return;
    }
    // Valid only once every column has arrived: a sink that throws (a closed
    // window) leaves no half-kept raster behind.
    k.valid = false;
    k.job = job;
    k.counts.resize(static_cast<size_t>(cols * rows));
    k.escaped.resize(static_cast<size_t>(cols * rows));
    Recorder<Job> r{&k, static_cast<int>(rows), sink, context};
    compute(job, record_column<Job>, &r);
    k.valid = true;
}

}  // namespace

void escape_raster_kept(const EscapeRaster& job, ColumnSink sink, void* context) {
    raster_kept(job, sink, context,
                [](const EscapeRaster& j, ColumnSink s, void* c) { escape_raster(j, s, c); });
}

void deep_escape_raster_kept(const DeepRaster& job, ColumnSink sink, void* context) {
    raster_kept(job, sink, context, [](const DeepRaster& j, ColumnSink s, void* c) { deep_escape_raster(j, s, c); });
}

namespace detail {

int64_t kept_rasters_replayed() { return kept<EscapeRaster>().replayed.load() + kept<DeepRaster>().replayed.load(); }

namespace {

template <typename Job>
void forget(Kept<Job>& k) {
    for (bool idle = false; !k.busy.compare_exchange_weak(idle, true, std::memory_order_acquire); idle = false) {
    }
    k.valid = false;
    k.busy.store(false, std::memory_order_release);
}

}  // namespace

void forget_kept_raster() {
    forget(kept<EscapeRaster>());
    forget(kept<DeepRaster>());
}

}  // namespace detail

}  // namespace dyn
