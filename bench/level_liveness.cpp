// How long the window can go without being served while a level is built
// and committed: every call of the backend's tick (where the window backend
// presents and answers) is timed, through the linker's --wrap, and the
// longest time between two calls, from the level's start to its end, is
// printed for quorin's preimage levels and the Koch curve's levels. Run by
// hand on a Release build in a directory on the disk to measure:
// level_liveness [last preimage level] [last Koch level] [directory].
// level_liveness_window does the same in a real window (SDL backend) and
// times the backend's polls of the window's events instead.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/measure.h"
#include "bench/preimage_start.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "plinsk/plinsk.h"
#include "quorin/quorin.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_last;
double g_longest = 0;

void gap_start() {
    g_last = Clock::now();
    g_longest = 0;
}

double gap_end() {
    g_longest = std::max(g_longest, measure::seconds_since(g_last));
    return g_longest;
}

#ifdef LIVENESS_WINDOW
constexpr const char* kServed = "poll of the window's events";
#else
constexpr const char* kServed = "tick";
#endif

int g_preimage_levels = 24, g_koch_levels = 12;

void bench() {
    {
        quorin::State s;
        plat::LevelFiles files;
        if (!bench_quorin::preimage_start(s, files)) return;
        std::printf("preimage level   seconds   longest time without a %s (ms)\n", kServed);
        for (int16_t level = 1; level <= g_preimage_levels; ++level) {
            s.julia_level = level;
            const auto t0 = Clock::now();
            gap_start();
            quorin::next_preimage_level(s, files);
            const double gap = gap_end();
            if (level >= 18) std::printf("%14d %9.3f %10.1f\n", level, measure::seconds_since(t0), gap * 1e3);
        }
        unlink("oldjulia");
        unlink("newjulia");
    }
    {
        plinsk::State s;
        kit::open_graphics(s.kit);
        plinsk::load_stored_generator(s.gen, 1);
        s.nc = static_cast<int16_t>(plinsk::segments_per_step(s.gen));
        s.x = 0;
        plat::LevelFiles files;
        if (!plinsk::take_curve_files(s, files)) return;
        plinsk::Construction c;
        plinsk::construction_begin(s, c, files);
        std::printf("Koch level       seconds   longest time without a %s (ms)\n", kServed);
        for (int level = 1; level <= g_koch_levels; ++level) {
            const auto t0 = Clock::now();
            gap_start();
            plinsk::construction_next_level(s, c, files);
            const double gap = gap_end();
            if (level >= 8) std::printf("%14d %9.3f %10.1f\n", level, measure::seconds_since(t0), gap * 1e3);
        }
        unlink("oldnodes");
        unlink("newnodes");
    }
}

}  // namespace

#ifdef LIVENESS_WINDOW
// In the window build the events are what is timed: the window answers (and
// presents what changed) only where the backend polls them.
union SDL_Event;
extern "C" int __real_SDL_PollEvent(SDL_Event* e);
extern "C" int __wrap_SDL_PollEvent(SDL_Event* e);
extern "C" int __wrap_SDL_PollEvent(SDL_Event* e) {
    const auto now = Clock::now();
    g_longest = std::max(g_longest, std::chrono::duration<double>(now - g_last).count());
    g_last = now;
    return __real_SDL_PollEvent(e);
}
#else
// Every call of the backend's tick (compute_tick's, and the one beside a
// long sync) comes here first.
extern "C" void __real__ZN4plat7backend4tickEv();
extern "C" void __wrap__ZN4plat7backend4tickEv();
extern "C" void __wrap__ZN4plat7backend4tickEv() {
    const auto now = Clock::now();
    g_longest = std::max(g_longest, std::chrono::duration<double>(now - g_last).count());
    g_last = now;
    __real__ZN4plat7backend4tickEv();
}
#endif

int main(int argc, char** argv) {
    if (argc > 1) g_preimage_levels = std::atoi(argv[1]);
    if (argc > 2) g_koch_levels = std::atoi(argv[2]);
    if (argc > 3 && chdir(argv[3]) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return plat::run_program("level_liveness", bench);
}
