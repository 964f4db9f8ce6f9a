// The counts of the last raster, kept so that the same raster asked for again
// (a colour toggle) costs no computation.
#include <atomic>
#include <cstring>
#include <vector>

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

constexpr int64_t kept_pixels_max = 640 * 480;

struct Kept {
    std::atomic<bool> busy{false};  // taken by the call that uses the kept raster
    bool valid = false;
    EscapeRaster job{};
    std::vector<int32_t> counts;
    std::vector<uint8_t> escaped;
    std::atomic<int64_t> replayed{0};
};

Kept& kept() {
    static Kept k;
    return k;
}

struct Recorder {
    Kept* k;
    int rows;
    ColumnSink sink;
    void* context;
};

void record_column(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    Recorder& r = *static_cast<Recorder*>(context);
    const size_t rows = static_cast<size_t>(r.rows);
    const size_t at = static_cast<size_t>(col - r.k->job.col_first) * rows;
    std::memcpy(r.k->counts.data() + at, counts, rows * sizeof(int32_t));
    std::memcpy(r.k->escaped.data() + at, escaped, rows);
    r.sink(r.context, col, counts, escaped);
}

}  // namespace

void escape_raster_kept(const EscapeRaster& job, ColumnSink sink, void* context) {
    const int64_t cols = static_cast<int64_t>(job.col_last) - job.col_first + 1;
    const int64_t rows = static_cast<int64_t>(job.row_last) - job.row_first + 1;
    Kept& k = kept();
    // A raster from inside a sink, from another thread at the same time, or
    // larger than a frame is just computed.
    bool idle = false;
    if (cols <= 0 || rows <= 0 || cols * rows > kept_pixels_max ||
        !k.busy.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        escape_raster(job, sink, context);
        return;
    }
    struct Release {
        Kept& k;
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
    Recorder r{&k, static_cast<int>(rows), sink, context};
    escape_raster(job, record_column, &r);
    k.valid = true;
}

namespace detail {

int64_t kept_rasters_replayed() { return kept().replayed.load(); }

void forget_kept_raster() {
    Kept& k = kept();
    for (bool idle = false; !k.busy.compare_exchange_weak(idle, true, std::memory_order_acquire); idle = false) {
    }
    k.valid = false;
    k.busy.store(false, std::memory_order_release);
}

}  // namespace detail

}  // namespace dyn
