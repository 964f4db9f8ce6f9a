// Escape-time speed: the plain per-pixel loop against the engine on one thread
// and on every core, in escape-time iterations (steps of z <- z^2 - c) per
// second. Run by hand on a Release build; it also checks that the engine's
// counts equal the plain loop's.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "dynamics/escape_time.h"

namespace {

struct Picture {
    const char* name;
    dyn::EscapeRaster job;
};

struct Collected {
    const dyn::EscapeRaster* job = nullptr;
    std::vector<int32_t> counts;
    std::vector<uint8_t> escaped;
    int64_t steps = 0;
};

int raster_rows(const dyn::EscapeRaster& job) { return job.row_last - job.row_first + 1; }
int raster_cols(const dyn::EscapeRaster& job) { return job.col_last - job.col_first + 1; }

void collect(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    Collected& c = *static_cast<Collected*>(context);
    const int rows = raster_rows(*c.job);
    const size_t at = static_cast<size_t>(col - c.job->col_first) * rows;
    std::memcpy(c.counts.data() + at, counts, rows * sizeof(int32_t));
    std::memcpy(c.escaped.data() + at, escaped, rows);
    // The selvar loop steps once more than it counts: its count starts at -1.
    const int64_t extra = c.job->counting == dyn::Counting::test_before_step ? 1 : 0;
    for (int i = 0; i < rows; ++i) c.steps += counts[i] + extra;
}

struct Timing {
    double seconds = 0;
    Collected result;
};

// threads < 0: the plain loop.
Timing run(const dyn::EscapeRaster& job, int threads, int repeats) {
    Timing best;
    for (int k = 0; k < repeats; ++k) {
        Collected c;
        c.job = &job;
        const size_t pixels = static_cast<size_t>(raster_cols(job)) * raster_rows(job);
        c.counts.assign(pixels, -1);
        c.escaped.assign(pixels, 0);
        auto t0 = std::chrono::steady_clock::now();
        if (threads < 0)
            dyn::escape_raster_reference(job, collect, &c);
        else
            dyn::escape_raster(job, collect, &c, threads);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (k == 0 || s < best.seconds) {
            best.seconds = s;
            best.result = std::move(c);
        }
    }
    return best;
}

bool same(const Collected& a, const Collected& b) { return a.counts == b.counts && a.escaped == b.escaped; }

dyn::EscapeRaster mandelbrot(double x_min, double x_max, double y_min, double y_max, int col_first, int col_last,
                             int row_first, int row_last, int numits) {
    dyn::EscapeRaster job{};
    job.map = {x_min, x_max, y_min, y_max, 639, 479};
    job.col_first = col_first, job.col_last = col_last;
    job.row_first = row_first, job.row_last = row_last;
    job.parameter_plane = true;
    job.r = 2.0;
    job.numits = numits;
    job.counting = dyn::Counting::test_before_step;
    return job;
}

}  // namespace

int main(int argc, char** argv) {
    // The cores the engine uses with threads = 0: those this process may run on.
    cpu_set_t set;
    const int cores =
        sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set))
                                                     : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Optional argument: how often each engine run is repeated (the best time counts).
    // Best of 20: the first rasters of a process run before the kernel has
    // spread the pool over the cores, and single runs of short jobs vary.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    const Picture pictures[] = {
        // The upper half of the start picture, as the Mandelbrot display computes it.
        {"start picture, numits 100", mandelbrot(-1.5, 2.5, -1.5, 1.5, 16, 623, 16, 240, 100)},
        // Around the valley between the main cardioid and the period-2 disc.
        {"boundary zoom, numits 1000", mandelbrot(0.70, 0.80, -0.05, 0.15, 32, 607, 32, 447, 1000)},
        // Inside the main cardioid: every pixel runs to the bound.
        {"inside the set, numits 10000", mandelbrot(-0.2, 0.2, -0.15, 0.15, 0, 639, 0, 479, 10000)},
    };

    std::printf("AVX2 on this CPU: %s; %d cores; engine runs: best of %d\n",
                __builtin_cpu_supports("avx2") ? "yes" : "no", cores, repeats);
    std::printf("%-30s %12s %10s %10s %8s %10s %8s %10s\n", "picture", "iterations", "plain G/s", "1 thread",
                "x plain", "all cores", "x 1 thr", "per core");
    bool all_same = true;
    for (const Picture& p : pictures) {
        Timing ref = run(p.job, -1, 1);
        Timing one = run(p.job, 1, repeats);
        Timing all = run(p.job, 0, repeats);
        const double iters = static_cast<double>(ref.result.steps);
        const double g_ref = iters / ref.seconds * 1e-9;
        const double g_one = iters / one.seconds * 1e-9;
        const double g_all = iters / all.seconds * 1e-9;
        std::printf("%-30s %12lld %10.3f %10.3f %8.2f %10.3f %8.2f %10.2f\n", p.name,
                    static_cast<long long>(ref.result.steps), g_ref, g_one, g_one / g_ref, g_all, g_all / g_one,
                    g_all / g_one / cores);
        if (!same(ref.result, one.result) || !same(ref.result, all.result)) {
            std::printf("  MISMATCH: the engine's counts differ from the plain loop's\n");
            all_same = false;
        }
    }
    std::printf("%s\n", all_same ? "engine counts identical to the plain loop on every picture"
                                 : "engine counts DIFFER from the plain loop");
    return all_same ? 0 : 1;
}
