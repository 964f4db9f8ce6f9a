// Escape-time speed, run by hand on a Release build. Two tables:
// - kernels: the plain per-pixel loop, then each vector kernel the processor
//   has on one thread and on every core, in G escape-time iterations (steps of
//   z <- z^2 - c) per second, with the periodicity shortcut off;
// - shortcut: a table of frames and numits, the engine with the shortcut where
//   it pays against the engine without it (and with it everywhere), each ratio
//   taken in the same run, the configurations alternating;
// - interior: the engine as the programs run it (shortcut where it pays) with
//   the cardioid-and-disc test against the same without it.
// The first two tables leave the cardioid-and-disc test off.
// One-thread figures are the calling thread's CPU time; all-core figures are
// wall time, and only mean something on an otherwise idle machine.
// Every count of every run is compared with the plain loop's (computed on all
// cores, column ranges on separate threads); the exit status is 1 on any
// difference.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dynamics/escape_internal.h"
#include "dynamics/escape_time.h"
#include "platform/compat.h"

namespace {

using dyn::detail::KernelChoice;
using dyn::detail::PeriodicChoice;

struct Collected {
    const dyn::EscapeRaster* job = nullptr;
    std::vector<int32_t> counts;
    std::vector<uint8_t> escaped;
};

int raster_rows(const dyn::EscapeRaster& job) { return job.row_last - job.row_first + 1; }
int raster_cols(const dyn::EscapeRaster& job) { return job.col_last - job.col_first + 1; }

void collect(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    Collected& c = *static_cast<Collected*>(context);
    const size_t rows = static_cast<size_t>(raster_rows(*c.job));
    const size_t at = static_cast<size_t>(col - c.job->col_first) * rows;
    std::memcpy(c.counts.data() + at, counts, rows * sizeof(int32_t));
    std::memcpy(c.escaped.data() + at, escaped, rows);
}

Collected blank(const dyn::EscapeRaster& job) {
    Collected c;
    c.job = &job;
    const size_t pixels = static_cast<size_t>(raster_cols(job)) * static_cast<size_t>(raster_rows(job));
    c.counts.assign(pixels, -1);
    c.escaped.assign(pixels, 0);
    return c;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// On one thread the engine runs on the calling thread alone: its CPU time is
// the time the work took, however busy the machine is with other work.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The plain loop on the calling thread (timed in its CPU time), or on
// `threads` threads at once (each on its own column range, the sink writing
// disjoint parts).
double plain(const dyn::EscapeRaster& job, Collected& out, int threads) {
    if (threads == 1) {
        const double t0 = thread_seconds();
        dyn::escape_raster_reference(job, collect, &out);
        return thread_seconds() - t0;
    }
    auto t0 = std::chrono::steady_clock::now();
    const int cols = raster_cols(job);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        dyn::EscapeRaster part = job;
        part.col_first = job.col_first + cols * t / threads;
        part.col_last = job.col_first + cols * (t + 1) / threads - 1;
        if (part.col_first > part.col_last) continue;
        pool.emplace_back([part, &out] { dyn::escape_raster_reference(part, collect, &out); });
    }
    for (std::thread& t : pool) t.join();
    return seconds_since(t0);
}

int64_t steps_of(const dyn::EscapeRaster& job, const Collected& c) {
    // The selvar loop steps once more than it counts: its count starts at -1.
    const int64_t extra = job.counting == dyn::Counting::test_before_step ? 1 : 0;
    int64_t s = 0;
    for (int32_t n : c.counts) s += n + extra;
    return s;
}

struct Config {
    KernelChoice kernel;
    PeriodicChoice periodic;
    int threads;
    bool interior = false;  // the cardioid-and-disc test (off: the kernels' own speed)
};

double engine_once(const dyn::EscapeRaster& job, const Config& cfg, const Collected& want, bool& same) {
    dyn::detail::choose_kernel(cfg.kernel);
    dyn::detail::choose_periodic(cfg.periodic);
    dyn::detail::choose_interior(cfg.interior);
    Collected c = blank(job);
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_seconds();
    dyn::escape_raster(job, collect, &c, cfg.threads);
    const double s = cfg.threads == 1 ? thread_seconds() - c0 : seconds_since(t0);
    same &= c.counts == want.counts && c.escaped == want.escaped;
    return s;
}

// Best times of configurations run in turn, `rounds` times or until about
// `budget` seconds have passed (at least 3 rounds).
std::vector<double> race(const dyn::EscapeRaster& job, const std::vector<Config>& cfgs, const Collected& want,
                         int rounds, double budget, bool& same) {
    std::vector<double> best(cfgs.size(), 1e300);
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < cfgs.size(); ++i) best[i] = std::min(best[i], engine_once(job, cfgs[i], want, same));
        if (r >= 2 && seconds_since(t0) > budget) break;
    }
    return best;
}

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

struct Frame {
    const char* name;
    dyn::EscapeRaster job;  // numits set per row of the table
};

// The picture is f(z) = z^2 - c, so the set is the mirror image of the usual
// one: the main cardioid opens to the left, the period-2 disc is around c = 1.
const Frame frames[] = {
    // The upper half of the start picture, as the Mandelbrot display computes it.
    {"start picture", mandelbrot(-1.5, 2.5, -1.5, 1.5, 16, 623, 16, 240, 0)},
    // Deep in the valley between the main cardioid and the period-2 disc:
    // mostly slow escapes, a few per cent of interior points.
    {"seahorse boundary", mandelbrot(0.740, 0.750, 0.1, 0.1075, 0, 639, 0, 479, 0)},
    // Inside the main cardioid: every pixel runs to the bound.
    {"interior", mandelbrot(-0.2, 0.2, -0.15, 0.15, 0, 639, 0, 479, 0)},
    // 1e-4 wide on the cardioid's edge at c = (-0.3742, 0.1934): half slow
    // escapes, half interior points whose orbits settle slowly.
    {"deep cardioid zoom", mandelbrot(-0.37425, -0.37415, 0.193362, 0.193437, 0, 639, 0, 479, 0)},
};

// The shallower valley picture of earlier measurements: cardioid, disc and
// the boundary between them.
const Frame valley{"seahorse valley", mandelbrot(0.70, 0.80, -0.05, 0.15, 32, 607, 32, 447, 0)};

const char* kernel_name(KernelChoice k) {
    switch (k) {
    case KernelChoice::avx512: return "AVX-512";
    case KernelChoice::avx2: return "AVX2";
    default: return "portable";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int cores = plat::usable_cores();
    // Optional: the most rounds of each race (the best time counts); "kernels",
    // "shortcut" or "interior" runs one table only; the threads of the shortcut table (1:
    // the steadiest figures on a busy machine; 0: every core).
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string only = argc > 2 ? argv[2] : "";
    const int shortcut_threads = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1;
    bool all_same = true;

    std::printf("processor: AVX2 %s, AVX-512F %s; %d cores\n", plat::cpu_has_avx2() ? "yes" : "no",
                plat::cpu_has_avx512f() ? "yes" : "no", cores);

    if (only.empty() || only == "kernels") {
        std::vector<KernelChoice> kernels;
        for (KernelChoice k : {KernelChoice::avx512, KernelChoice::avx2, KernelChoice::portable})
            if (dyn::detail::kernel_available(k)) kernels.push_back(k);
        std::printf("\nkernels, shortcut off, G iterations/s (best of up to %d rounds)\n", rounds);
        std::printf("%-32s %9s", "frame", "plain");
        for (KernelChoice k : kernels) std::printf(" %9s", kernel_name(k));
        std::printf(" %9s %9s %9s %9s\n", "x AVX2", "all cores", "x 1 thr", "per core");
        struct Row {
            const Frame* f;
            int numits;
        };
        const Row rows[] = {{&frames[0], 100},  {&valley, 1000},    {&frames[1], 1000}, {&frames[1], 10000},
                            {&frames[2], 1000}, {&frames[2], 10000}, {&frames[3], 10000}};
        for (const Row& row : rows) {
            dyn::EscapeRaster job = row.f->job;
            job.numits = row.numits;
            Collected want = blank(job);
            plain(job, want, cores);
            const double iters = static_cast<double>(steps_of(job, want));
            // The plain loop on one thread, timed on a fifth of the columns.
            dyn::EscapeRaster fifth = job;
            fifth.col_last = job.col_first + raster_cols(job) / 5 - 1;
            Collected part = blank(fifth);
            const double plain_s = plain(fifth, part, 1);
            const double plain_g = static_cast<double>(steps_of(fifth, part)) / plain_s * 1e-9;
            std::vector<Config> cfgs;
            for (KernelChoice k : kernels) cfgs.push_back({k, PeriodicChoice::never, 1});
            cfgs.push_back({KernelChoice::automatic, PeriodicChoice::never, 0});
            std::vector<double> t = race(job, cfgs, want, rounds, 3.0, all_same);
            const std::string name = std::string(row.f->name) + ", numits " + std::to_string(row.numits);
            std::printf("%-32s %9.3f", name.c_str(), plain_g);
            for (size_t i = 0; i < kernels.size(); ++i) std::printf(" %9.3f", iters / t[i] * 1e-9);
            const double one = iters / t[0] * 1e-9, all = iters / t.back() * 1e-9;
            const bool has2 = kernels.size() > 1 && kernels[0] == KernelChoice::avx512;
            std::printf(" %9.2f %9.3f %9.2f %9.2f\n", has2 ? t[1] / t[0] : 1.0, all, all / one, all / one / cores);
        }
    }

    if (only.empty() || only == "shortcut") {
        std::printf("\nshortcut, %d thread(s) (0: all cores), widest kernel: ms without, with (where it pays), with "
                    "(always)\n",
                    shortcut_threads);
        std::printf("%-32s %10s %10s %10s %8s %8s %14s\n", "frame", "iterations", "without", "gated", "x gated",
                    "x always", "repeat ends");
        for (const Frame& f : frames) {
            for (int numits : {100, 1000, 2000, 10000, 32767}) {
                dyn::EscapeRaster job = f.job;
                job.numits = numits;
                Collected want = blank(job);
                plain(job, want, cores);
                int64_t stays = 0;
                for (uint8_t e : want.escaped) stays += !e;
                const int th = shortcut_threads;
                const std::vector<Config> cfgs = {{KernelChoice::automatic, PeriodicChoice::never, th},
                                                  {KernelChoice::automatic, PeriodicChoice::automatic, th},
                                                  {KernelChoice::automatic, PeriodicChoice::always, th}};
                std::vector<double> t = race(job, cfgs, want, rounds, 2.0, all_same);
                const std::string name = std::string(f.name) + ", numits " + std::to_string(numits);
                std::printf("%-32s %10.3g %10.3f %10.3f %8.3f %8.3f %13.1f%%\n", name.c_str(),
                            static_cast<double>(steps_of(job, want)), t[0] * 1e3, t[1] * 1e3, t[0] / t[1],
                            t[0] / t[2], 100.0 * static_cast<double>(stays) / static_cast<double>(want.escaped.size()));
            }
        }
    }
    if (only.empty() || only == "interior") {
        std::printf("\ninterior test, %d thread(s) (0: all cores), widest kernel, shortcut where it pays: ms "
                    "without, with\n",
                    shortcut_threads);
        std::printf("%-32s %10s %10s %10s %8s\n", "frame", "iterations", "without", "with", "x");
        for (const Frame& f : frames) {
            for (int numits : {100, 1000, 10000}) {
                dyn::EscapeRaster job = f.job;
                job.numits = numits;
                Collected want = blank(job);
                plain(job, want, cores);
                const int th = shortcut_threads;
                const std::vector<Config> cfgs = {{KernelChoice::automatic, PeriodicChoice::automatic, th, false},
                                                  {KernelChoice::automatic, PeriodicChoice::automatic, th, true}};
                std::vector<double> t = race(job, cfgs, want, rounds, 2.0, all_same);
                const std::string name = std::string(f.name) + ", numits " + std::to_string(numits);
                std::printf("%-32s %10.3g %10.3f %10.3f %8.2f\n", name.c_str(),
                            static_cast<double>(steps_of(job, want)), t[0] * 1e3, t[1] * 1e3, t[0] / t[1]);
            }
        }
    }
    dyn::detail::choose_kernel(KernelChoice::automatic);
    dyn::detail::choose_periodic(PeriodicChoice::automatic);
    dyn::detail::choose_interior(true);
    std::printf("\n%s\n", all_same ? "engine counts identical to the plain loop on every frame and configuration"
                                   : "engine counts DIFFER from the plain loop");
    return all_same ? 0 : 1;
}
