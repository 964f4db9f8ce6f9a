// The Julia explorer's level files: the preimage levels 10..20 of a repelling
// fixed point (each level read once from "oldjulia", written to "newjulia"
// with every point plotted, and copied back), and one inverse-iteration step
// over a full screen of lit pixels through "screen0". Records per second,
// bytes per record on disk, and the peak resident memory after each level,
// which must not grow with the level. Run by hand on a Release build in a
// directory on the disk to measure: quorin_levels [last level] [directory].
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/measure.h"
#include "bench/preimage_start.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "quorin/quorin.h"

namespace {

int g_last_level = 20;

using measure::peak_rss_kib;
using measure::seconds_since;
using kit::WorldPoint;

long long file_size(const char* name, long long* blocks) {
    struct stat st {};
    stat(name, &st);
    *blocks = static_cast<long long>(st.st_blocks);
    return static_cast<long long>(st.st_size);
}

void bench() {
    quorin::State s;
    kit::Kit& k = s.d.kit;
    plat::LevelFiles files;
    if (!bench_quorin::preimage_start(s, files)) return;
    std::printf("preimage levels, c = (%g, %g), from z1; peak RSS at start %ld KiB\n", s.parameter_c.x,
                s.parameter_c.y, peak_rss_kib());
    std::printf("level   new records   M records/s   s/level   bytes/record (allocated)   peak RSS KiB   "
                "disk floor s   x floor\n");
    double last_seconds = 0, last_floor = 0;
    for (int16_t level = 1; level <= g_last_level; ++level) {
        const auto t0 = std::chrono::steady_clock::now();
        s.julia_level = level;
        quorin::next_preimage_level(s, files);
        const double t = seconds_since(t0);
        if (level < 10) continue;
        long long blocks = 0;
        const long long bytes = file_size("oldjulia", &blocks);
        const double records = static_cast<double>(bytes) / 12;
        const double floor = measure::disk_floor(static_cast<uint64_t>(bytes));
        std::printf("%5d %13.0f %13.2f %9.3f %10.2f (%.2f) %20ld %14.3f %9.2f\n", level, records, records / t / 1e6,
                    t, static_cast<double>(bytes) / records, 512.0 * static_cast<double>(blocks) / records, peak_rss_kib(), floor,
                    t / floor);
        last_seconds = t;
        last_floor = floor;
    }
    unlink("oldjulia");
    unlink("newjulia");

    // A full annulus: c = 0 with r = 3.1 lights every pixel of the window (its
    // corners lie at modulus 3) and no preimage leaves it.
    s.parameter_c = {0, 0};
    s.periodic_points = dyn::fixed_points(s.parameter_c);
    s.escape_radius = 3.1;
    s.inner_radius = 0;
    plat::clear_device();
    quorin::annulus_level0(s, 0);
    int lit = 0;
    for (int x = 0; x <= k.m.max_x; ++x)
        for (int y = k.m.char_h; y <= k.m.max_y - 3 * k.m.char_h; ++y) lit += plat::get_pixel(x, y) != 0;
    const auto t0 = std::chrono::steady_clock::now();
    plat::LevelFiles pixel_files;
    if (!kit::take_pixel_files(k, pixel_files)) return;
    quorin::inverse_level_step(s, pixel_files);
    const double t = seconds_since(t0);
    long long blocks = 0;
    const long long bytes = file_size("screen0", &blocks);
    std::printf("inverse step: %d lit pixels scanned, %lld records (%lld bytes) in %.3f s: %.2f M records/s, "
                "peak RSS %ld KiB\n",
                lit, bytes / 6, bytes, t, static_cast<double>(bytes) / 6 / t / 1e6, peak_rss_kib());
    unlink("screen0");

    // The same levels in memory: the same preimages and plotting, no files.
    // Memory grows with the level here, so it runs after the figures above.
    {
        std::vector<WorldPoint> level{quorin::preimage_branch(true, s.parameter_c, s.periodic_points.z1),
                                      quorin::preimage_branch(false, s.parameter_c, s.periodic_points.z1)};
        std::vector<WorldPoint> next;
        double memory_s = 0;
        for (int n = 1; n <= g_last_level; ++n) {
            const auto level_start = std::chrono::steady_clock::now();
            next.clear();
            next.reserve(2 * level.size());
            for (const WorldPoint p : level)
                for (const bool plus : {true, false}) {
                    const WorldPoint w = quorin::preimage_branch(plus, s.parameter_c, p);
                    kit::plot_point(k, w, 1);
                    next.push_back(w);
                }
            level.swap(next);
            memory_s = seconds_since(level_start);
        }
        std::printf("level %d: files %.3f s, disk floor %.3f s (x %.2f), in memory %.3f s (x %.2f)\n", g_last_level,
                    last_seconds, last_floor, last_seconds / last_floor, memory_s, last_seconds / memory_s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_last_level = std::atoi(argv[1]);
    if (argc > 2 && chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return plat::run_program("quorin_levels", bench);
}
