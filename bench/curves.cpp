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

#include "bench/measure.h"
#include "platform/program.h"
#include "plinsk/plinsk.h"

namespace {

using measure::peak_rss_kib;
using measure::seconds_since;

struct Curve {
    const char* name;
    int generator;
    int levels;
};

const Curve kCurves[] = {{"Koch curve", 1, 8}, {"Peano curve", 14, 6}, {"Heighway-Harter dragon", 13, 18}};

void bench() {
    std::printf("start%67s peak RSS %ld KiB\n", "", peak_rss_kib());
    std::printf("%-24s %5s %10s %10s %9s %12s %10s %9s\n", "curve", "level", "segments", "all levels", "seconds",
                "segments/s", "last level", "segs/s");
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
    }
    unlink("oldnodes");
    unlink("newnodes");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return plat::run_program("curves", bench);
}
