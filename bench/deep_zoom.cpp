// Deep-zoom accuracy and speed, run by hand on a Release build.
// - switch: for frames at widths from 1e-2 down, the share of pixels where
//   the double engine (corners rounded to doubles) differs from the plain loop
//   in MPFR at each pixel's exact point, beside what needs_deep says; the
//   bits are log2(corner / pixel spacing), which needs_deep tests.
// - speed: deep frames, the deep engine's time per counted iteration (the
//   sum of the counts) against the double engine's on a boundary frame (the
//   periodicity shortcut off), both on every core; and the deep engine's
//   counts against the brute force on a 16 x 12 sample of each window.
// - interior: frames over and beside minibrots at bounds of 10^6 and more,
//   with the interior check and without.
// - frame CX CY WIDTH NUMITS COLS [check]: one frame, its counts and time
//   (DEEP_THREADS=n threads, DEEP_NORECHECK / DEEP_NOSKIP / DEEP_NOINTERIOR
//   set: without the second pass / the skips / the interior check).
// - pixel CX CY WIDTH NUMITS COLS COL ROW: one pixel of that frame by the
//   brute force.
// Usage: deep_zoom [switch|speed|interior|frame ...|pixel ...]
#include <mpfr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dynamics/deep_internal.h"
#include "dynamics/deep_zoom.h"
#include "dynamics/escape_internal.h"
#include "dynamics/escape_time.h"

namespace {

struct Picture {
    int first_col = 0, rows = 0;
    std::vector<int32_t> counts;
    std::vector<uint8_t> escaped;
};

void collect(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    Picture& p = *static_cast<Picture*>(context);
    (void)col;
    p.counts.insert(p.counts.end(), counts, counts + p.rows);
    p.escaped.insert(p.escaped.end(), escaped, escaped + p.rows);
}

dyn::ExactWindow around(const char* cx, const char* cy, const std::string& width) {
    return dyn::detail::window_around(cx, cy, width.c_str());
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

dyn::EscapeRaster double_job(const dyn::DeepRaster& d) {
    dyn::EscapeRaster e{};
    e.map = {std::strtod(d.window.x_min.c_str(), nullptr), std::strtod(d.window.x_max.c_str(), nullptr),
             std::strtod(d.window.y_min.c_str(), nullptr), std::strtod(d.window.y_max.c_str(), nullptr), d.max_x,
             d.max_y};
    e.col_first = d.col_first, e.col_last = d.col_last, e.row_first = d.row_first, e.row_last = d.row_last;
    e.parameter_plane = true;
    e.r = d.r;
    e.numits = static_cast<int>(d.numits);
    e.counting = dyn::Counting::test_before_step;
    return e;
}

int64_t differing(const Picture& a, const Picture& b) {
    int64_t n = 0;
    for (size_t i = 0; i < a.counts.size(); ++i) n += a.counts[i] != b.counts[i] || a.escaped[i] != b.escaped[i];
    return n;
}

struct Place {
    const char* name;
    const char* cx;
    const char* cy;
};

void switch_table() {
    const Place places[] = {
        {"seahorse valley", "0.743643887037151", "0.131825904205330"},
        {"elephant valley", "-0.2925", "0.0149"},
        {"period-998 minibrot", "0.74364388703715887077806454349364", "0.13182590420531229282109735487477"},
    };
    std::printf("switch: 128 x 96 pixels, numits 2000; the double engine against MPFR at the exact points\n");
    std::printf("%-22s %8s %6s %11s %10s\n", "place", "width", "bits", "differ", "needs_deep");
    for (const Place& p : places) {
        for (int e = 2; e <= 13; ++e) {
            const std::string width = "1e-" + std::to_string(e);
            dyn::DeepRaster job{around(p.cx, p.cy, width), 127, 95, 0, 127, 0, 95, 2.0, 2000};
            Picture exact, dbl;
            exact.rows = dbl.rows = 96;
            dyn::deep_escape_raster_reference(job, collect, &exact);
            dyn::escape_raster(double_job(job), collect, &dbl);
            const int64_t bits = dyn::detail::deep_switch_bits(job.window, job.max_x, job.max_y);
            std::printf("%-22s %8s %6lld %10.3f%% %10s\n", p.name, width.c_str(), static_cast<long long>(bits),
                        100.0 * static_cast<double>(differing(dbl, exact)) / static_cast<double>(exact.counts.size()),
                        dyn::needs_deep(job.window, job.max_x, job.max_y) ? "yes" : "no");
            std::fflush(stdout);
        }
    }
}

struct Frame {
    const char* name;
    const char* cx;
    const char* cy;
    const char* width;
    int64_t numits;
    int cols;
};

// The double engine's time per iteration, every core, the shortcut off: a
// boundary frame of the seahorse valley where every count is in the
// thousands (the engine's rate is about the same from numits 1000 on).
double double_ns_per_iteration() {
    dyn::EscapeRaster e{};
    e.map = {0.7436438, 0.7436440, 0.1318258, 0.13182595, 639, 479};
    e.col_first = 0, e.col_last = 639, e.row_first = 0, e.row_last = 479;
    e.parameter_plane = true;
    e.r = 2.0;
    e.numits = 10000;
    e.counting = dyn::Counting::test_before_step;
    Picture p;
    p.rows = 480;
    dyn::detail::choose_periodic(dyn::detail::PeriodicChoice::never);
    const auto t0 = std::chrono::steady_clock::now();
    dyn::escape_raster(e, collect, &p);
    const double t = seconds_since(t0);
    dyn::detail::choose_periodic(dyn::detail::PeriodicChoice::automatic);
    double counted = 0;
    for (int32_t c : p.counts) counted += c;
    return t / counted * 1e9;
}

// The sample: 16 x 12 pixels of the frame's window against the brute force.
std::string sample_check(const dyn::DeepRaster& job) {
    dyn::DeepRaster s = job;
    s.max_x = 15, s.max_y = 11, s.col_last = 15, s.row_last = 11;
    Picture a, b;
    a.rows = b.rows = 12;
    dyn::deep_escape_raster(s, collect, &a);
    dyn::deep_escape_raster_reference(s, collect, &b);
    return std::to_string(differing(a, b)) + "/192";
}

void speed_table() {
    // The period-77844 minibrot beside the period-998 one (nucleus by Newton:
    // 0.743643887037159105838936759039701954275908088543305 +
    // 0.131825904205312703046988437327797489224205480994140 i, size 6.9e-22),
    // the window's centre 1.5e-21 to its right; a Misiurewicz point of the
    // period-998 minibrot (its image of c = -i); c = -i itself.
    const char* m998x =
        "0.7436438870371583902688570453176209474341881600829525272874580741305743575687108477677602595541559230213949"
        "8432381951922566683";
    const char* m998y =
        "0.1318259042053126940940138374989549947242994723639312346041964823822852251150498543460411146181448710503234"
        "8885673749053205043";
    const Frame frames[] = {
        {"beside minibrot p77844", "0.743643887037159105840436759039701954275908088543305",
         "0.131825904205312703046988437327797489224205480994140", "5e-21", 400000, 160},
        {"p998 Misiurewicz, 1e-100", m998x, m998y, "1e-100", 400000, 160},
        {"c = -i, 1e-100", "0.3e-100", "-1", "1e-100", 10000, 640},
        {"c = -i, 1e-1000", "0.3e-1000", "-1", "1e-1000", 10000, 640},
    };
    std::printf("speed: every core; ns per counted iteration (the sum of the counts), the double engine's on a\n"
                "seahorse boundary frame at numits 10000 measured just before\n");
    std::printf("%-26s %8s %8s %10s %9s %9s %7s %8s %8s\n", "frame", "pixels", "numits", "mean count", "deep",
                "double", "ratio", "skipped", "sample");
    for (const Frame& f : frames) {
        const int rows = f.cols * 3 / 4;
        dyn::DeepRaster job{around(f.cx, f.cy, f.width), f.cols - 1, rows - 1, 0, f.cols - 1, 0, rows - 1, 2.0,
                            f.numits};
        const double ns_dbl = double_ns_per_iteration();
        Picture deep;
        deep.rows = rows;
        auto t0 = std::chrono::steady_clock::now();
        dyn::deep_escape_raster(job, collect, &deep);
        const double t_deep = seconds_since(t0);
        const dyn::detail::DeepStats st = dyn::detail::last_deep_stats();
        double counted = 0;
        for (int32_t c : deep.counts) counted += c;
        const double ns_deep = t_deep / counted * 1e9;
        const double skipped = static_cast<double>(st.skipped) / static_cast<double>(st.skipped + st.iterations);
        std::printf("%-26s %8d %8lld %10.0f %9.4f %9.4f %7.2f %7.1f%% %8s\n", f.name, f.cols * rows,
                    static_cast<long long>(f.numits), counted / static_cast<double>(deep.counts.size()), ns_deep,
                    ns_dbl, ns_deep / ns_dbl, 100.0 * skipped, sample_check(job).c_str());
        std::printf("    %.2f s; %lld bits, reference %lld points, %s deltas, %lld steps, %lld redone, %lld rebases, "
                    "%lld ended as interior\n",
                    t_deep, static_cast<long long>(st.precision_bits), static_cast<long long>(st.reference_length),
                    st.extended ? "extended" : "double", static_cast<long long>(st.iterations),
                    static_cast<long long>(st.redone), static_cast<long long>(st.rebases),
                    static_cast<long long>(st.interior));
        std::fflush(stdout);
    }
}

// One frame of cols x rows pixels: its counts, time and steps, and against
// the brute force when `check` is set.
void one_frame(const char* cx, const char* cy, const char* width, int64_t numits, int cols, bool check) {
    const int rows = cols * 3 / 4;
    dyn::DeepRaster job{around(cx, cy, width), cols - 1, rows - 1, 0, cols - 1, 0, rows - 1, 2.0, numits};
    Picture p;
    p.rows = rows;
    dyn::detail::DeepChoices choices;
    choices.recheck = !getenv("DEEP_NORECHECK");
    choices.skip = !getenv("DEEP_NOSKIP");
    choices.interior = !getenv("DEEP_NOINTERIOR");
    dyn::detail::choose_deep(choices);
    const auto t0 = std::chrono::steady_clock::now();
    dyn::deep_escape_raster(job, collect, &p, getenv("DEEP_THREADS") ? atoi(getenv("DEEP_THREADS")) : 0);
    const double t = seconds_since(t0);
    const dyn::detail::DeepStats st = dyn::detail::last_deep_stats();
    dyn::detail::choose_deep({});
    double sum = 0;
    int32_t lo = INT32_MAX, hi = 0;
    int64_t inside = 0;
    for (size_t i = 0; i < p.counts.size(); ++i) {
        sum += p.counts[i];
        lo = std::min(lo, p.counts[i]), hi = std::max(hi, p.counts[i]);
        inside += !p.escaped[i];
    }
    std::printf("%.3f s, mean count %.0f, min %d, max %d, %lld inside (%lld ended by the interior check); %lld "
                "steps, %lld skipped, %lld redone, reference %lld\n",
                t, sum / static_cast<double>(p.counts.size()), lo, hi, static_cast<long long>(inside),
                static_cast<long long>(st.interior), static_cast<long long>(st.iterations),
                static_cast<long long>(st.skipped), static_cast<long long>(st.redone),
                static_cast<long long>(st.reference_length));
    if (const char* dump = getenv("DEEP_DUMP")) {  // col row count escaped, one pixel a line
        if (FILE* f = std::fopen(dump, "w")) {
            for (size_t i = 0; i < p.counts.size(); ++i)
                std::fprintf(f, "%zu %zu %d %d\n", i / static_cast<size_t>(rows), i % static_cast<size_t>(rows), p.counts[i],
                             p.escaped[i]);
            std::fclose(f);
        }
    }
    if (check) {
        Picture b;
        b.rows = rows;
        dyn::deep_escape_raster_reference(job, collect, &b);
        std::printf("%lld of %zu pixels differ from the brute force\n", static_cast<long long>(differing(p, b)),
                    p.counts.size());
    }
}

// Frames with pixels inside minibrots at large bounds, with the interior
// check and without: time, steps, pixels it ended, counts that differ.
void interior_table() {
    const Frame frames[] = {
        {"beside minibrot p77844", "0.743643887037159105840436759039701954275908088543305",
         "0.131825904205312703046988437327797489224205480994140", "5e-21", 1000000, 64},
        {"over minibrot p77844", "0.743643887037159105838936759039701954275908088543305",
         "0.131825904205312703046988437327797489224205480994140", "2e-21", 1000000, 64},
        {"over minibrot p77844", "0.743643887037159105838936759039701954275908088543305",
         "0.131825904205312703046988437327797489224205480994140", "2e-21", 4000000, 32},
        {"over minibrot p998", "0.74364388703715887077806454349364257504760996232126",
         "0.13182590420531229282109735487476726526298859967904", "1.5e-15", 1000000, 64},
    };
    std::printf("interior: every core; the interior check off and on\n");
    std::printf("%-24s %7s %8s %6s %9s %9s %8s %8s %7s %7s %7s\n", "frame", "pixels", "numits", "inside", "s off",
                "s on", "G st off", "G st on", "ended", "gain", "differ");
    for (const Frame& f : frames) {
        const int rows = f.cols * 3 / 4;
        dyn::DeepRaster job{around(f.cx, f.cy, f.width), f.cols - 1, rows - 1, 0, f.cols - 1, 0, rows - 1, 2.0,
                            f.numits};
        Picture pic[2];
        double t[2];
        dyn::detail::DeepStats st[2];
        for (int on = 0; on < 2; ++on) {
            dyn::detail::DeepChoices c;
            c.interior = on == 1;
            dyn::detail::choose_deep(c);
            pic[on].rows = rows;
            const auto t0 = std::chrono::steady_clock::now();
            dyn::deep_escape_raster(job, collect, &pic[on]);
            t[on] = seconds_since(t0);
            st[on] = dyn::detail::last_deep_stats();
        }
        dyn::detail::choose_deep({});
        int64_t inside = 0;
        for (uint8_t e : pic[1].escaped) inside += !e;
        std::printf("%-24s %7d %8lld %6lld %9.2f %9.2f %8.2f %8.2f %7lld %6.2fx %7lld\n", f.name, f.cols * rows,
                    static_cast<long long>(f.numits), static_cast<long long>(inside), t[0], t[1],
                    static_cast<double>(st[0].iterations) * 1e-9, static_cast<double>(st[1].iterations) * 1e-9,
                    static_cast<long long>(st[1].interior), t[0] / t[1], static_cast<long long>(differing(pic[0], pic[1])));
        std::fflush(stdout);
    }
}

// One pixel of a frame by the brute force.
void one_pixel(const char* cx, const char* cy, const char* width, int64_t numits, int cols, int col, int row) {
    const int rows = cols * 3 / 4;
    dyn::DeepRaster job{around(cx, cy, width), cols - 1, rows - 1, col, col, row, row, 2.0, numits};
    Picture b;
    b.rows = 1;
    dyn::deep_escape_raster_reference(job, collect, &b);
    std::printf("pixel %d %d: count %d, %s\n", col, row, b.counts[0], b.escaped[0] ? "escaped" : "not escaped");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "speed";
    if (what == "switch") switch_table();
    if (what == "speed") speed_table();
    if (what == "interior") interior_table();
    if (what == "frame" && argc >= 7)
        one_frame(argv[2], argv[3], argv[4], std::atoll(argv[5]), std::atoi(argv[6]), argc > 7);
    if (what == "pixel" && argc >= 9)
        one_pixel(argv[2], argv[3], argv[4], std::atoll(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]),
                  std::atoi(argv[8]));
    return 0;
}
