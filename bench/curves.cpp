// Level construction of curves: the Koch curve to level 8 (65 536 segments),
// the Peano curve to level 6 (531 441) and the dragon to level 18 (262 144),
// each level drawn on the screen model and streamed from the previous level's
// node file into the next one. Segments per second over all levels and for the
// last level alone, and the peak resident memory, which must not grow with
// the level. Run by hand on a Release build, in a directory on the disk to
// measure: curves [directory].
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/measure.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "plinsk/plinsk.h"

namespace {

using measure::peak_rss_kib;
using measure::seconds_since;

struct Curve {
    const char* name;
    int generator;
    int levels;
};

const Curve kCurves[] = {{"Koch curve", 1, 10}, {"Peano curve", 14, 6}, {"Heighway-Harter dragon", 13, 18}};

// The last level of a node curve (no free end, no marking) in memory: the
// same placement and drawing (each node's pixel computed once), the nodes
// kept in a vector. Seconds.
double last_level_in_memory(plinsk::State& s, int levels) {
    const plinsk::CurveGenerator& g = s.gen;
    std::vector<kit::WorldPoint> nodes{{1, 0}}, next;
    const kit::WorldPoint start{-1, 0};
    double t = 0;
    int64_t group = 1;
    for (int level = 1; level <= levels; ++level) {
        const auto t0 = std::chrono::steady_clock::now();
        plat::clear_device();
        next.clear();
        next.reserve(nodes.size() * static_cast<std::size_t>(g.point_count));
        kit::WorldPoint a = start;
        bool flip = g.alternate_flip && level > 1;
        int64_t pos = 0, colour = 0;
        int16_t c1, r1;
        kit::pixel_of_point(s.kit, a, c1, r1);
        for (const kit::WorldPoint b : nodes) {
            for (int w = 1; w <= g.point_count; ++w) {
                const kit::WorldPoint node = w == g.point_count ? b : plinsk::place_on_segment(a, b, g.corner_points[w], flip);
                if (++pos > group) {
                    pos = 1;
                    if (++colour == s.nc) colour = 0;
                }
                if (level > 1 && plinsk::colour_of_index(colour) >= 0) plat::set_colour(plinsk::colour_of_index(colour));
                int16_t c2, r2;
                kit::pixel_of_point(s.kit, node, c2, r2);
                plat::line(c1, r1, c2, r2);
                next.push_back(node);
                c1 = c2;
                r1 = r2;
            }
            if (g.alternate_flip) flip = !flip;
            a = b;
        }
        nodes.swap(next);
        group *= g.point_count;
        t = seconds_since(t0);
    }
    return t;
}

void bench() {
    std::printf("start%67s peak RSS %ld KiB\n", "", peak_rss_kib());
    std::printf("%-24s %5s %10s %10s %9s %12s %10s %9s\n", "curve", "level", "segments", "all levels", "seconds",
                "segments/s", "last level", "segs/s");
    double koch_seconds = 0, koch_floor = 0;
    for (const Curve& curve : kCurves) {
        plinsk::State s;
        kit::open_graphics(s.kit);
        plinsk::load_stored_generator(s.gen, curve.generator);
        s.nc = static_cast<int16_t>(plinsk::segments_per_step(s.gen));  // the dialog's default
        s.x = 0;
        plinsk::Construction c;
        plat::LevelFiles files;
        if (!plinsk::take_curve_files(s, files)) return;
        const auto t0 = std::chrono::steady_clock::now();
        plinsk::construction_begin(s, c, files);
        uint64_t total = 0, last = 0;
        double last_seconds = 0;
        for (int level = 1; level <= curve.levels; ++level) {
            const auto t1 = std::chrono::steady_clock::now();
            plinsk::construction_next_level(s, c, files);
            plinsk::construction_status(s, c);
            last_seconds = seconds_since(t1);
            last = static_cast<uint64_t>(c.drawn);
            total += last;
        }
        const double seconds = seconds_since(t0);
        std::printf("%-24s %5d %10llu %10llu %9.3f %12.0f %10.3f %9.0f   peak RSS %ld KiB\n", curve.name,
                    curve.levels, static_cast<unsigned long long>(last), static_cast<unsigned long long>(total),
                    seconds, static_cast<double>(total) / seconds, last_seconds,
                    static_cast<double>(last) / last_seconds, peak_rss_kib());
        if (curve.generator == 1) {
            koch_seconds = last_seconds;
            koch_floor = measure::disk_floor(std::filesystem::file_size("oldnodes"));
        }
    }
    unlink("oldnodes");
    unlink("newnodes");

    // The Koch curve's last level in memory, after the memory figures above.
    plinsk::State s;
    kit::open_graphics(s.kit);
    plinsk::load_stored_generator(s.gen, 1);
    s.nc = static_cast<int16_t>(plinsk::segments_per_step(s.gen));
    plinsk::Construction c;
    plat::LevelFiles files;
    if (!plinsk::take_curve_files(s, files)) return;
    plinsk::construction_begin(s, c, files);  // the same window and colours
    const double memory = last_level_in_memory(s, kCurves[0].levels);
    std::printf("Koch curve level %d: files %.3f s, disk floor %.3f s (x %.2f), in memory %.3f s (x %.2f)\n",
                kCurves[0].levels, koch_seconds, koch_floor, koch_seconds / koch_floor, memory, koch_seconds / memory);
    unlink("oldnodes");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return plat::run_program("curves", bench);
}
