// The colour toggle: a picture computed, then the same picture in the other
// colour mode (from the kept counts), timed through the programs' own picture
// functions on the headless backend. Run by hand on a Release build, in a
// scratch directory: it writes "copyscreen" there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "dynamics/dynamics.h"
#include "dynamics/escape_internal.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "quorin/quorin.h"
#include "selvar/selvar.h"

namespace {

double ms_of(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    plat::headless::set_keys("");
    selvar::State s;
    quorin::State q;
    kit::open_graphics(s.d.kit);
    kit::enter_graphics(s.d.kit, 1);
    std::printf("%-44s %14s %14s %10s\n", "picture", "computed ms", "toggle ms", "replayed");
    for (int numits : {100, 1000, 10000, 32767}) {
        struct Case {
            std::string name;
            std::function<void(bool chart)> draw;
        };
        const Case cases[] = {
            {"selvar interior zoom", [&](bool chart) {
                 plat::headless::set_keys("x");
                 selvar::escape_time_picture(s, {-0.2, 0.2, -0.15, 0.15}, 2, static_cast<int16_t>(numits),
                                             {-0.2, 0.15}, {0.2, -0.15}, false, chart, false);
             }},
            {"selvar start picture", [&](bool chart) {
                 plat::headless::set_keys("x");
                 dyn::window_preset(s.d, dyn::Preset::mandelbrot);
                 selvar::escape_time_picture(s, s.d.kit.view.w, 2, static_cast<int16_t>(numits), {-1.5, 1.5}, {2.5, 0},
                                             true, chart, false);
             }},
            {"quorin Julia, rabbit", [&](bool chart) { dyn::julia_picture(q.d, 2, numits, {0.12, -0.74}, chart); }},
            {"selvar Julia, c = 0.3", [&](bool chart) { dyn::julia_picture(s.d, 2, numits, {0.3, 0}, chart); }},
            // The whole t of selvar's Julia display: the picture and its copy
            // "copyscreen", which `r` restores (written in the current directory).
            {"selvar Julia display t, c = 0.3", [&](bool chart) {
                 plat::clear_device();
                 dyn::julia_picture(s.d, 2, numits, {0.3, 0}, chart);
                 dyn::save_pixel_rectangle(s.d, s.d.kit.m.max_x, s.d.kit.m.max_y, "copyscreen");
             }},
        };
        for (const Case& c : cases) {
            double computed = 1e300, toggle = 1e300;
            int64_t replayed = 0;
            for (int r = 0; r < rounds; ++r) {
                dyn::detail::forget_kept_raster();
                computed = std::min(computed, ms_of([&] { c.draw(false); }));
                const int64_t before = dyn::detail::kept_rasters_replayed();
                toggle = std::min(toggle, ms_of([&] { c.draw(true); }));
                replayed += dyn::detail::kept_rasters_replayed() - before;
            }
            const std::string name = c.name + ", numits " + std::to_string(numits);
            std::printf("%-44s %14.3f %14.3f %7lld/%d\n", name.c_str(), computed, toggle,
                        static_cast<long long>(replayed), rounds);
        }
    }
    return 0;
}
