// Deep-zoom accuracy and speed, run by hand on a Release build.
// - switch: for frames at widths from 1e-2 down, the share of pixels where
//   the double engine (corners rounded to doubles) differs from the plain loop
//   in MPFR at each pixel's exact point, beside what needs_deep says; the
//   bits are log2(corner / pixel spacing), which needs_deep tests.
// - speed: deep frames, the deep engine's time per counted iteration (the
//   sum of the counts) against the double engine's on the same window (its
//   own counts, the periodicity shortcut off), both on every core; and the
//   deep engine's counts against the brute force on a 64 x 48 sample.
// - frame CX CY WIDTH NUMITS COLS [check]: one frame, its counts and time
//   (DEEP_THREADS=n threads, DEEP_NORECHECK / DEEP_NOSKIP set: without the
//   second pass / the skips).
// Usage: deep_zoom [switch|speed|frame ...]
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
    mpfr_t x, y, w, h, t;
    mpfr_inits2(8000, x, y, w, h, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_str(x, cx, 10, MPFR_RNDN);
    mpfr_set_str(y, cy, 10, MPFR_RNDN);
    mpfr_set_str(w, width.c_str(), 10, MPFR_RNDN);
    mpfr_div_ui(w, w, 2, MPFR_RNDN);
    const int digits = static_cast<int>(-mpfr_get_exp(w) * 0.30103) + 25;
    mpfr_mul_ui(h, w, 3, MPFR_RNDN);
    mpfr_div_ui(h, h, 4, MPFR_RNDN);
    auto text = [&](mpfr_t a, mpfr_t b, bool plus) {
        if (plus)
            mpfr_add(t, a, b, MPFR_RNDN);
        else
            mpfr_sub(t, a, b, MPFR_RNDN);
        char* s = nullptr;
        mpfr_asprintf(&s, "%.*Re", digits, t);
        std::string out(s);
        mpfr_free_str(s);
        return out;
    };
    dyn::ExactWindow win{text(x, w, false), text(x, w, true), text(y, h, false), text(y, h, true)};
    mpfr_clears(x, y, w, h, t, static_cast<mpfr_ptr>(nullptr));
    return win;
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
};

void speed_table() {
    const Frame frames[] = {
        {"minibrot p998, 1e-15", "0.74364388703715887077806454349364", "0.13182590420531229282109735487477",
         "1.2e-15", 100000},
        {"misiurewicz, 1e-100", "0.3e-100", "-1", "1e-100", 10000},
        {"misiurewicz, 1e-1000", "0.3e-1000", "-1", "1e-1000", 10000},
    };
    std::printf("speed: 640 x 480 pixels, every core; ns per counted iteration\n");
    std::printf("%-24s %8s %12s %10s %10s %8s %10s %8s\n", "frame", "numits", "mean count", "deep", "double",
                "ratio", "redone", "sample");
    for (const Frame& f : frames) {
        dyn::DeepRaster job{around(f.cx, f.cy, f.width), 639, 479, 0, 639, 0, 479, 2.0, f.numits};
        Picture deep, dbl;
        deep.rows = dbl.rows = 480;
        auto t0 = std::chrono::steady_clock::now();
        dyn::deep_escape_raster(job, collect, &deep);
        const double t_deep = seconds_since(t0);
        const dyn::detail::DeepStats st = dyn::detail::last_deep_stats();
        // The same frame without computing the unsure pixels again.
        dyn::detail::DeepChoices no_recheck;
        no_recheck.recheck = false;
        dyn::detail::choose_deep(no_recheck);
        Picture unchecked;
        unchecked.rows = 480;
        t0 = std::chrono::steady_clock::now();
        dyn::deep_escape_raster(job, collect, &unchecked);
        const double t_unchecked = seconds_since(t0);
        dyn::detail::choose_deep({});
        double counted = 0;
        for (int32_t c : deep.counts) counted += c;
        dyn::detail::choose_periodic(dyn::detail::PeriodicChoice::never);
        dyn::EscapeRaster ej = double_job(job);
        double t_dbl = -1, dbl_counted = 0;
        if (ej.map.x_min < ej.map.x_max && ej.map.y_min < ej.map.y_max) {
            t0 = std::chrono::steady_clock::now();
            dyn::escape_raster(ej, collect, &dbl);
            t_dbl = seconds_since(t0);
            for (int32_t c : dbl.counts) dbl_counted += c;
        } else {
            // The corners round to the same double: the double engine's
            // time per iteration on the minibrot's own window instead.
            ej.map = {0.74364388703715, 0.74364388703717, 0.13182590420530, 0.13182590420532, 639, 479};
            t0 = std::chrono::steady_clock::now();
            dyn::escape_raster(ej, collect, &dbl);
            t_dbl = seconds_since(t0);
            for (int32_t c : dbl.counts) dbl_counted += c;
        }
        dyn::detail::choose_periodic(dyn::detail::PeriodicChoice::automatic);
        // The counts on a 64 x 48 sample of the frame (every tenth pixel).
        dyn::DeepRaster sample_job = job;
        sample_job.max_x = 63, sample_job.max_y = 47, sample_job.col_last = 63, sample_job.row_last = 47;
        Picture a, b;
        a.rows = b.rows = 48;
        dyn::deep_escape_raster(sample_job, collect, &a);
        std::string sample = "skipped";
        if (f.numits <= 20000) {
            dyn::deep_escape_raster_reference(sample_job, collect, &b);
            sample = std::to_string(differing(a, b)) + " off";
        }
        const double ns_deep = t_deep / counted * 1e9;
        const double ns_dbl = t_dbl / dbl_counted * 1e9;
        std::printf("%-24s %8lld %12.0f %10.4f %10.4f %8.1f %10lld %8s\n", f.name, static_cast<long long>(f.numits),
                    counted / static_cast<double>(deep.counts.size()), ns_deep, ns_dbl, ns_deep / ns_dbl,
                    static_cast<long long>(st.redone), sample.c_str());
        std::printf("    %.2f s (%.2f s without the double-double pass); %lld bits, reference %lld points, %s deltas, %lld steps, %lld skipped, %lld rebases\n",
                    t_deep, t_unchecked, static_cast<long long>(st.precision_bits), static_cast<long long>(st.reference_length),
                    st.extended ? "extended" : "double", static_cast<long long>(st.iterations),
                    static_cast<long long>(st.skipped), static_cast<long long>(st.rebases));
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
    std::printf("%.3f s, mean count %.0f, min %d, max %d, %lld inside; %lld steps, %lld skipped, %lld redone, "
                "reference %lld\n",
                t, sum / static_cast<double>(p.counts.size()), lo, hi, static_cast<long long>(inside),
                static_cast<long long>(st.iterations), static_cast<long long>(st.skipped),
                static_cast<long long>(st.redone), static_cast<long long>(st.reference_length));
    if (check) {
        Picture b;
        b.rows = rows;
        dyn::deep_escape_raster_reference(job, collect, &b);
        std::printf("%lld of %zu pixels differ from the brute force\n", static_cast<long long>(differing(p, b)),
                    p.counts.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "speed";
    if (what == "switch") switch_table();
    if (what == "speed") speed_table();
    if (what == "frame" && argc >= 7)
        one_frame(argv[2], argv[3], argv[4], std::atoll(argv[5]), std::atoi(argv[6]), argc > 7);
    return 0;
}
