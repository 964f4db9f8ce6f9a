// Deep zoom by perturbation. One reference orbit Z at a point C of the raster
// is computed in MPFR; a pixel at c = C + dc follows z = Z + dz with
//   dz' = (2 Z + dz) dz - dc,
// which is z' = z^2 - c minus Z' = Z^2 - C exactly, in hardware floats: dz
// keeps its relative precision however small it is. Where the pixel's z comes
// closer to 0 than dz (its orbit passes nearer the critical point than the
// reference's), or the reference ends (it escaped, or the kept orbit ran
// out), the pixel rebases: dz = z and it follows the reference from Z0 = 0
// again, which is the same identity with Z = 0.
#include "dynamics/deep_zoom.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dynamics/deep_internal.h"
#include "dynamics/deep_kernel.h"
#include "dynamics/raster_columns.h"

namespace dyn {

namespace {

// ---------------------------------------------------------------------------
// MPFR values with a scope.

struct Mp {
    mpfr_t v;
    explicit Mp(mpfr_prec_t bits) { mpfr_init2(v, bits); }
    ~Mp() { mpfr_clear(v); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
};

// A decimal number, whole: digits, an optional sign, point and exponent; no
// spaces, no infinities or NaN.
void parse_decimal(const std::string& text, mpfr_t out) {
    if (text.empty() || text.size() > 100000) throw std::invalid_argument("deep zoom: bad number \"" + text + "\"");
    for (char ch : text) {
        if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '-' || ch == '+' || ch == '.' || ch == 'e' ||
              ch == 'E'))
            throw std::invalid_argument("deep zoom: bad number \"" + text + "\"");
    }
    char* end = nullptr;
    mpfr_strtofr(out, text.c_str(), &end, 10, MPFR_RNDN);
    if (end != text.c_str() + text.size() || !mpfr_number_p(out))
        throw std::invalid_argument("deep zoom: bad number \"" + text + "\"");
}

// The corners, parsed at `bits`.
struct Corners {
    Mp x_min, x_max, y_min, y_max;
    explicit Corners(mpfr_prec_t bits) : x_min(bits), x_max(bits), y_min(bits), y_max(bits) {}
    void parse(const ExactWindow& w) {
        parse_decimal(w.x_min, x_min.v);
        parse_decimal(w.x_max, x_max.v);
        parse_decimal(w.y_min, y_min.v);
        parse_decimal(w.y_max, y_max.v);
    }
};

// Bits enough to hold every digit typed: a decimal digit is log2(10) < 3.33
// bits, and the exponent of a short text like 1e-1000 shifts nothing.
mpfr_prec_t text_bits(const ExactWindow& w) {
    size_t n = std::max({w.x_min.size(), w.x_max.size(), w.y_min.size(), w.y_max.size()});
    return static_cast<mpfr_prec_t>(n * 10 / 3 + 128);
}

// The exponent (power of 2) of the pixel spacing and of the largest corner.
struct Scales {
    int64_t pixel_exp;   // exponent of the smaller nonzero spacing; INT64_MAX when both are 0
    int64_t corner_exp;  // of the largest |corner|, at least 1 (of the value 1)
};

Scales window_scales(const Corners& k, int max_x, int max_y, mpfr_prec_t bits) {
    Mp d(bits);
    Scales s{INT64_MAX, 1};
    mpfr_sub(d.v, k.x_max.v, k.x_min.v, MPFR_RNDN);
    if (!mpfr_zero_p(d.v)) s.pixel_exp = std::min<int64_t>(s.pixel_exp, mpfr_get_exp(d.v) - std::bit_width(unsigned(max_x)) + 1);
    mpfr_sub(d.v, k.y_max.v, k.y_min.v, MPFR_RNDN);
    if (!mpfr_zero_p(d.v)) s.pixel_exp = std::min<int64_t>(s.pixel_exp, mpfr_get_exp(d.v) - std::bit_width(unsigned(max_y)) + 1);
    for (const Mp* c : {&k.x_min, &k.x_max, &k.y_min, &k.y_max})
        if (!mpfr_zero_p(c->v)) s.corner_exp = std::max<int64_t>(s.corner_exp, mpfr_get_exp(c->v));
    return s;
}

void check_screen(int max_x, int max_y) {
    if (max_x <= 0 || max_y <= 0) throw std::invalid_argument("deep zoom: the screen needs max_x, max_y > 0");
}

// The orbit's points are O(1) and its differences across a pixel are about
// the spacing: the spacing relative to the largest of them, and 64 bits more
// for the rounding the iteration adds up.
mpfr_prec_t precision_of(const ExactWindow& w, int max_x, int max_y) {
    check_screen(max_x, max_y);
    const mpfr_prec_t tb = text_bits(w);
    Corners k(tb);
    k.parse(w);
    Scales s = window_scales(k, max_x, max_y, tb);
    int64_t bits = tb;
    if (s.pixel_exp != INT64_MAX) bits = std::max<int64_t>(bits, s.corner_exp - s.pixel_exp + 64);
    return static_cast<mpfr_prec_t>(std::min<int64_t>(bits, MPFR_PREC_MAX / 2));
}

// x = col * (x_max - x_min) / max_x + x_min, rounded once per operation at
// `bits` (the window's precision and more: as good as exact for the counts).
void pixel_point_x(mpfr_t out, const Corners& k, int max_x, int64_t col, mpfr_t tmp) {
    mpfr_sub(tmp, k.x_max.v, k.x_min.v, MPFR_RNDN);
    mpfr_mul_si(tmp, tmp, static_cast<long>(col), MPFR_RNDN);
    mpfr_div_si(tmp, tmp, max_x, MPFR_RNDN);
    mpfr_add(out, tmp, k.x_min.v, MPFR_RNDN);
}

void pixel_point_y(mpfr_t out, const Corners& k, int max_y, int64_t row, mpfr_t tmp) {
    mpfr_sub(tmp, k.y_max.v, k.y_min.v, MPFR_RNDN);
    mpfr_mul_si(tmp, tmp, static_cast<long>(static_cast<int64_t>(max_y) - row), MPFR_RNDN);
    mpfr_div_si(tmp, tmp, max_y, MPFR_RNDN);
    mpfr_add(out, tmp, k.y_min.v, MPFR_RNDN);
}

bool raster_empty(const DeepRaster& job) { return job.col_first > job.col_last || job.row_first > job.row_last; }

void check_job(const DeepRaster& job) {
    check_screen(job.max_x, job.max_y);
    if (job.numits < 0 || job.numits > kDeepNumitsMax) throw std::invalid_argument("deep zoom: numits out of range");
}

// ---------------------------------------------------------------------------
// Choices and statistics.

std::mutex choices_mutex;
detail::DeepChoices choices;
detail::DeepStats stats;

detail::DeepChoices current_choices() {
    std::lock_guard<std::mutex> lock(choices_mutex);
    return choices;
}

// The kept orbit is at most this long: a pixel that outlasts it rebases to
// its start, which costs nothing in accuracy (only skips past the end). A
// point takes up to about 300 bytes in the copies kept (hi and lo in the
// kernel's type and in the second pass's, the packed rows of the vector
// kernels, the skips): 2^20 points are about 300 MB, the most a picture
// should take.
constexpr int64_t reference_max = int64_t{1} << 20;

template <typename T>
void keep_value(const mpfr_t v, std::vector<T>& hi, std::vector<T>& lo, mpfr_t tmp) {
    const T h = from_mpfr<T>(v);
    hi.push_back(h);
    to_mpfr(tmp, h);
    mpfr_sub(tmp, v, tmp, MPFR_RNDN);
    lo.push_back(from_mpfr<T>(tmp));
}

// Z0 = 0, Z(n+1) = Zn^2 - C, until |Zn|^2 > r^2 (that point kept) or the
// kept orbit holds limit + 1 points; in o, and in o2 when there is one.
// Without rebasing (a single reference, for the tests) the orbit goes on past
// its escape, until its modulus leaves a double's range, as it must for the
// pixels that outlast it.
template <typename T, typename U>
void reference_orbit(Orbit<T>& o, Orbit<U>* o2, Orbit<double>* o3, int64_t limit, const mpfr_t cx, const mpfr_t cy,
                     double r, mpfr_prec_t bits, bool rebase) {
    Mp x(bits), y(bits), x2(bits), y2(bits), m(bits), r2(bits);
    mpfr_set_d(r2.v, rebase ? r : 1e150, MPFR_RNDN);
    mpfr_sqr(r2.v, r2.v, MPFR_RNDN);
    mpfr_set_zero(x.v, 1);
    mpfr_set_zero(y.v, 1);
    const int64_t most = std::min<int64_t>(limit + 1, reference_max);
    for (int64_t n = 0; n < most; ++n) {
        keep_value(x.v, o.zx, o.zx_lo, m.v);
        keep_value(y.v, o.zy, o.zy_lo, m.v);
        if (o2) {
            keep_value(x.v, o2->zx, o2->zx_lo, m.v);
            keep_value(y.v, o2->zy, o2->zy_lo, m.v);
        }
        if (o3) {
            keep_value(x.v, o3->zx, o3->zx_lo, m.v);
            keep_value(y.v, o3->zy, o3->zy_lo, m.v);
        }
        mpfr_sqr(x2.v, x.v, MPFR_RNDN);
        mpfr_sqr(y2.v, y.v, MPFR_RNDN);
        mpfr_add(m.v, x2.v, y2.v, MPFR_RNDN);
        if (mpfr_cmp(m.v, r2.v) > 0) break;
        mpfr_mul(y.v, y.v, x.v, MPFR_RNDN);
        mpfr_mul_2ui(y.v, y.v, 1, MPFR_RNDN);
        mpfr_sub(y.v, y.v, cy, MPFR_RNDN);
        mpfr_sub(x.v, x2.v, y2.v, MPFR_RNDN);
        mpfr_sub(x.v, x.v, cx, MPFR_RNDN);
    }
}

template <typename T>
void pixel_deltas(Orbit<T>& o, const DeepRaster& job, const Corners& k, const mpfr_t cx, const mpfr_t cy,
                  mpfr_prec_t bits, int64_t pixel_exp) {
    const int cols = static_cast<int>(static_cast<int64_t>(job.col_last) - job.col_first + 1);
    const int rows = static_cast<int>(static_cast<int64_t>(job.row_last) - job.row_first + 1);
    Mp p(bits), tmp(bits);
    o.dcx.resize(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        pixel_point_x(p.v, k, job.max_x, job.col_first + c, tmp.v);
        mpfr_sub(p.v, p.v, cx, MPFR_RNDN);
        o.dcx[static_cast<size_t>(c)] = from_mpfr<T>(p.v);
        if (pixel_exp != INT64_MAX) {
            mpfr_mul_2si(p.v, p.v, static_cast<long>(-pixel_exp), MPFR_RNDN);
            o.col_off.push_back(mpfr_get_d(p.v, MPFR_RNDN));
        }
    }
    o.dcy.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        pixel_point_y(p.v, k, job.max_y, job.row_first + r, tmp.v);
        mpfr_sub(p.v, p.v, cy, MPFR_RNDN);
        o.dcy[static_cast<size_t>(r)] = from_mpfr<T>(p.v);
        if (pixel_exp != INT64_MAX) {
            mpfr_mul_2si(p.v, p.v, static_cast<long>(-pixel_exp), MPFR_RNDN);
            o.row_off.push_back(mpfr_get_d(p.v, MPFR_RNDN));
        }
    }
}

// Whether the processor runs the AVX-512 (512) or AVX2 (2) kernel (both with
// FMA), and it was compiled for it.
bool cpu_has(int unit) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool fma = __builtin_cpu_supports("fma");
    static const bool avx512 = detail::deep_avx512_compiled() && __builtin_cpu_supports("avx512f") && fma;
    static const bool avx2 = detail::deep_avx2_compiled() && __builtin_cpu_supports("avx2") && fma;
    return unit == 512 ? avx512 : avx2;
#else
    (void)unit;
    return false;
#endif
}

template <typename T>
void run_deep(const DeepRaster& job, const Corners& k, const Scales& s, mpfr_prec_t bits, ColumnSink sink,
              void* context, int threads, const detail::DeepChoices& ch, detail::DeepStats& st) {
    const int cols = static_cast<int>(static_cast<int64_t>(job.col_last) - job.col_first + 1);
    const int rows = static_cast<int>(static_cast<int64_t>(job.row_last) - job.row_first + 1);
    DeepData d;
    d.r2 = job.r * job.r;
    d.limit = job.numits + 1;
    d.rebase = ch.rebase;
    Orbit<T> o;
    d.orbit = &o;
    // Double deltas are checked, and the unsure pixels computed again.
    std::unique_ptr<Orbit<Wider<T>>> exact;
    if (s.pixel_exp != INT64_MAX && ch.recheck) {
        exact = std::make_unique<Orbit<Wider<T>>>();
        d.exact = exact.get();
        d.pixel_exp = s.pixel_exp;
    }

    // The reference at the raster's middle pixel.
    const int64_t ref_col = job.col_first + (cols - 1) / 2;
    const int64_t ref_row = job.row_first + (rows - 1) / 2;
    Mp cx(bits), cy(bits), tmp(bits);
    pixel_point_x(cx.v, k, job.max_x, ref_col, tmp.v);
    pixel_point_y(cy.v, k, job.max_y, ref_row, tmp.v);
    // Extended deltas move on to doubles once they are within their range.
    std::unique_ptr<Orbit<double>> doubles;
    if (std::is_same_v<T, FloatExp> && ch.double_deltas) {
        doubles = std::make_unique<Orbit<double>>();
        d.extended = true;
        d.orbit_double = doubles.get();
    }
    reference_orbit(o, exact.get(), doubles.get(), d.limit, cx.v, cy.v, std::max(job.r, 2.0), bits, ch.rebase);
    pixel_deltas(o, job, k, cx.v, cy.v, bits, s.pixel_exp);
    if (exact) pixel_deltas(*exact, job, k, cx.v, cy.v, bits, s.pixel_exp);
    if constexpr (std::is_same_v<T, double>) {
        if (exact) {  // for the vector second pass: Zx, its rest, Zy, its rest for each m
            exact->packed.resize(4 * exact->zx.size());
            for (size_t m = 0; m < exact->zx.size(); ++m) {
                exact->packed[4 * m] = exact->zx[m].hi, exact->packed[4 * m + 1] = exact->zx[m].lo;
                exact->packed[4 * m + 2] = exact->zy[m].hi, exact->packed[4 * m + 3] = exact->zy[m].lo;
            }
        }
    }
    if (doubles) pixel_deltas(*doubles, job, k, cx.v, cy.v, bits, s.pixel_exp);
    d.skip = ch.skip && ch.rebase;
    // The interior check needs the state's error, which the derivative gives;
    // extended deltas handed to doubles drop dc below a double's range, which
    // its bound on the rounding would miss.
    d.interior = ch.interior && exact && !doubles;
    d.r = std::sqrt(d.r2) * (1 - 0x1p-40);
    if (d.skip) build_skips(o, d.r2);
    if (d.skip && doubles) build_skips(*doubles, d.r2);
    if constexpr (std::is_same_v<T, double>) {
        if (!d.skip || o.step_r2.size() != o.zx.size()) o.step_r2.assign(o.zx.size(), 0.0);
        o.packed.resize(4 * o.zx.size());
        for (size_t m = 0; m < o.zx.size(); ++m) {
            o.packed[4 * m] = o.zx[m], o.packed[4 * m + 1] = o.zy[m];
            o.packed[4 * m + 2] = o.step_r2[m], o.packed[4 * m + 3] = 0.0;
        }
    }

    detail::ColumnRaster cr;
    cr.col_first = job.col_first;
    cr.cols = cols;
    cr.row_first = job.row_first;
    cr.rows = rows;
    cr.long_orbits = true;
    detail::KernelJob kj{};
    kj.limit = d.limit;
    kj.kernel = deep_kernel<T>;
    if (doubles) kj.kernel = deep_kernel_extended;
    if constexpr (std::is_same_v<T, double>) {
        if (ch.vector && cpu_has(512))
            kj.kernel = detail::deep_kernel_avx512;
        else if (ch.vector && cpu_has(2))
            kj.kernel = detail::deep_kernel_avx2;
    }
    kj.data = &d;
    detail::run_column_raster(cr, kj, sink, context, threads);

    st.reference_length = static_cast<int64_t>(o.zx.size());
    st.iterations = d.iterations.load();
    st.rebases = d.rebases.load();
    st.redone = d.redone.load();
    st.skipped = d.skipped.load();
    st.interior = d.interiors.load();
}

// Below this pixel spacing the deltas (and the reference's points near 0,
// which are about as small) leave the range where a double keeps all its bits.
constexpr int64_t double_pixel_exp_min = -900;

}  // namespace

// ---------------------------------------------------------------------------

namespace detail {

void choose_deep(const DeepChoices& c) {
    std::lock_guard<std::mutex> lock(choices_mutex);
    choices = c;
}

DeepChoices deep_choices() { return current_choices(); }

DeepStats last_deep_stats() {
    std::lock_guard<std::mutex> lock(choices_mutex);
    return stats;
}

int64_t deep_precision(const ExactWindow& w, int max_x, int max_y) { return precision_of(w, max_x, max_y); }

}  // namespace detail

namespace detail {

ExactWindow window_around(const char* cx, const char* cy, const char* width) {
    mpfr_t x, y, w, h, t;
    mpfr_inits2(8000, x, y, w, h, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_str(x, cx, 10, MPFR_RNDN);
    mpfr_set_str(y, cy, 10, MPFR_RNDN);
    mpfr_set_str(w, width, 10, MPFR_RNDN);
    mpfr_div_ui(w, w, 2, MPFR_RNDN);
    const int digits = static_cast<int>(-static_cast<double>(mpfr_get_exp(w)) * 0.30103) + 25;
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
    ExactWindow win{text(x, w, false), text(x, w, true), text(y, h, false), text(y, h, true)};
    mpfr_clears(x, y, w, h, t, static_cast<mpfr_ptr>(nullptr));
    return win;
}

int64_t deep_switch_bits(const ExactWindow& w, int max_x, int max_y) {
    check_screen(max_x, max_y);
    const mpfr_prec_t tb = text_bits(w);
    Corners k(tb);
    k.parse(w);
    Scales s = window_scales(k, max_x, max_y, tb);
    if (s.pixel_exp == INT64_MAX) return 0;
    return s.corner_exp - s.pixel_exp;
}

}  // namespace detail

// Measured with bench/deep_zoom switch (128 x 96 frames, numits 2000, in the
// seahorse valley and beside the period-998 minibrot): down to a spacing of
// 2^-27 of the largest corner the double engine differs from the exact counts
// on 0.2 to 1 % of the pixels, as at width 1e-2 (orbits rounded near the
// boundary); from 2^-30 on it is 2 %, then 4 % and 11 %. The switch is
// between the two: a spacing below 2^-29 (about width 1e-6 at 640 pixels).
// Wider windows keep the double engine's pictures bit for bit.
bool needs_deep(const ExactWindow& w, int max_x, int max_y) { return detail::deep_switch_bits(w, max_x, max_y) >= 30; }

bool deep_engine_present() { return true; }

void deep_escape_raster(const DeepRaster& job, ColumnSink sink, void* context, int threads) {
    check_job(job);
    if (raster_empty(job)) return;
    const mpfr_prec_t bits = precision_of(job.window, job.max_x, job.max_y);
    Corners k(bits);
    k.parse(job.window);
    const Scales s = window_scales(k, job.max_x, job.max_y, bits);
    const detail::DeepChoices ch = current_choices();
    detail::DeepStats st;
    st.precision_bits = bits;
    st.extended = !ch.double_deltas || (s.pixel_exp != INT64_MAX && s.pixel_exp < double_pixel_exp_min);
    if (st.extended)
        run_deep<FloatExp>(job, k, s, bits, sink, context, threads, ch, st);
    else
        run_deep<double>(job, k, s, bits, sink, context, threads, ch, st);
    std::lock_guard<std::mutex> lock(choices_mutex);
    stats = st;
}

// ---------------------------------------------------------------------------
// The plain loop in MPFR at every pixel's point, 64 bits past the engine's
// precision; columns on every core, handed to the sink in order at the end.

void deep_escape_raster_reference(const DeepRaster& job, ColumnSink sink, void* context) {
    check_job(job);
    if (raster_empty(job)) return;
    const mpfr_prec_t bits = precision_of(job.window, job.max_x, job.max_y) + 64;
    const int cols = static_cast<int>(static_cast<int64_t>(job.col_last) - job.col_first + 1);
    const int rows = static_cast<int>(static_cast<int64_t>(job.row_last) - job.row_first + 1);
    std::vector<int32_t> counts(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    std::vector<uint8_t> escaped(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    std::atomic<int> next{0};
    auto work = [&] {
        Corners k(bits);
        k.parse(job.window);
        Mp cx(bits), cy(bits), tmp(bits), x(bits), y(bits), x2(bits), y2(bits), m(bits), r2(bits);
        mpfr_set_d(r2.v, job.r, MPFR_RNDN);
        mpfr_sqr(r2.v, r2.v, MPFR_RNDN);
        for (int c; (c = next.fetch_add(1)) < cols;) {
            pixel_point_x(cx.v, k, job.max_x, job.col_first + c, tmp.v);
            for (int r = 0; r < rows; ++r) {
                pixel_point_y(cy.v, k, job.max_y, job.row_first + r, tmp.v);
                mpfr_set_zero(x.v, 1);
                mpfr_set_zero(y.v, 1);
                int64_t count = -1;
                for (;;) {
                    ++count;
                    mpfr_sqr(x2.v, x.v, MPFR_RNDN);
                    mpfr_sqr(y2.v, y.v, MPFR_RNDN);
                    mpfr_add(m.v, x2.v, y2.v, MPFR_RNDN);
                    if (mpfr_cmp(m.v, r2.v) > 0 || count > job.numits) break;
                    mpfr_mul(y.v, y.v, x.v, MPFR_RNDN);
                    mpfr_mul_2ui(y.v, y.v, 1, MPFR_RNDN);
                    mpfr_sub(y.v, y.v, cy.v, MPFR_RNDN);
                    mpfr_sub(x.v, x2.v, y2.v, MPFR_RNDN);
                    mpfr_sub(x.v, x.v, cx.v, MPFR_RNDN);
                }
                counts[static_cast<size_t>(c) * static_cast<size_t>(rows) + static_cast<size_t>(r)] = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
                escaped[static_cast<size_t>(c) * static_cast<size_t>(rows) + static_cast<size_t>(r)] = count <= job.numits;
            }
        }
    };
    const int n = std::clamp<int>(static_cast<int>(std::thread::hardware_concurrency()), 1, cols);
    std::vector<std::thread> pool;
    for (int i = 1; i < n; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (int c = 0; c < cols; ++c) {
        const size_t at = static_cast<size_t>(c) * static_cast<size_t>(rows);
        sink(context, job.col_first + c, counts.data() + at, escaped.data() + at);
    }
}

}  // namespace dyn
