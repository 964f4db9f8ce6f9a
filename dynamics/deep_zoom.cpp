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
// A double with an exponent of its own: m * 2^e with 0.5 <= |m| < 1, or
// m = 0. Past 1e-308 a double's exponent runs out; this one does not.

constexpr int64_t zero_exp = INT64_MIN / 8;

struct FloatExp {
    double m;
    int64_t e;
};

inline FloatExp fe_norm(double m, int64_t e) {
    if (m == 0.0) return {0.0, zero_exp};
    uint64_t b = std::bit_cast<uint64_t>(m);
    const int be = static_cast<int>((b >> 52) & 0x7ff);
    if (be == 0) {  // subnormal
        int k;
        double f = std::frexp(m, &k);
        return {f, e + k};
    }
    b = (b & ~(uint64_t{0x7ff} << 52)) | (uint64_t{1022} << 52);
    return {std::bit_cast<double>(b), e + be - 1022};
}

inline FloatExp fe_from(double d) { return fe_norm(d, 0); }

inline FloatExp operator*(FloatExp a, FloatExp b) { return fe_norm(a.m * b.m, a.e + b.e); }

inline double pow2(int64_t d) {  // -1022 <= d <= 1023
    return std::bit_cast<double>(static_cast<uint64_t>(1023 + d) << 52);
}

inline FloatExp operator+(FloatExp a, FloatExp b) {
    if (a.e < b.e) std::swap(a, b);
    const int64_t d = b.e - a.e;
    if (d < -110) return a;  // below a's last bit
    return fe_norm(a.m + b.m * pow2(d), a.e);
}

inline FloatExp operator-(FloatExp a) { return {-a.m, a.e}; }
inline FloatExp operator-(FloatExp a, FloatExp b) { return a + (-b); }
inline FloatExp twice(FloatExp a) { return {a.m, a.m == 0.0 ? zero_exp : a.e + 1}; }

inline double to_double(FloatExp a) {
    if (a.e < -1100) return 0.0 * a.m;
    if (a.e > 1100) return a.m > 0 ? HUGE_VAL : -HUGE_VAL;
    return std::ldexp(a.m, static_cast<int>(a.e));
}

// a < b for a, b >= 0.
inline bool less_nonneg(FloatExp a, FloatExp b) {
    if (b.m == 0.0) return false;
    if (a.m == 0.0) return true;
    return a.e != b.e ? a.e < b.e : a.m < b.m;
}

inline FloatExp quotient(FloatExp a, FloatExp b) { return fe_norm(a.m / b.m, a.e - b.e); }

inline FloatExp sqrt_nonneg(FloatExp a) {
    if (a.m == 0.0) return a;
    const int64_t h = a.e >> 1;  // floor
    return fe_norm(std::sqrt(a.e - 2 * h ? 2.0 * a.m : a.m), h);
}

inline FloatExp number(FloatExp, double v) { return fe_from(v); }

inline double twice(double a) { return 2.0 * a; }
inline double quotient(double a, double b) { return a / b; }
inline double sqrt_nonneg(double a) { return std::sqrt(a); }
inline double number(double, double v) { return v; }
inline double to_double(double a) { return a; }
inline bool less_nonneg(double a, double b) { return a < b; }

// ---------------------------------------------------------------------------
// A double-double: hi + lo with |lo| <= ulp(hi) / 2, 106 bits. For the few
// pixels whose counts hang on more than a double's bits of their deltas.

struct Double2 {
    double hi, lo;
};

inline Double2 two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline Double2 quick_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

inline Double2 operator+(Double2 a, Double2 b) {
    Double2 s = two_sum(a.hi, b.hi);
    const Double2 t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = quick_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return quick_two_sum(s.hi, s.lo);
}

inline Double2 operator-(Double2 a) { return {-a.hi, -a.lo}; }
inline Double2 operator-(Double2 a, Double2 b) { return a + (-b); }

// a * b = p + e exactly: Dekker's split, which the compiler inlines (a call
// of std::fma costs more here); past 2^995 the split would overflow.
inline double product_error(double a, double b, double p) {
    if (!(std::fabs(a) < 0x1p995 && std::fabs(b) < 0x1p995)) return std::fma(a, b, -p);
    const double ta = 134217729.0 * a, tb = 134217729.0 * b;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    return (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
}

inline Double2 operator*(Double2 a, Double2 b) {
    const double p = a.hi * b.hi;
    double e = product_error(a.hi, b.hi, p);
    e += a.hi * b.lo + a.lo * b.hi;
    return quick_two_sum(p, e);
}

inline Double2 twice(Double2 a) { return {2.0 * a.hi, 2.0 * a.lo}; }
inline double to_double(Double2 a) { return a.hi + a.lo; }
inline bool less_nonneg(Double2 a, Double2 b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }

template <typename T>
T from_mpfr(const mpfr_t v);

// A double-double with an exponent of its own, for the extended deltas'
// second pass: (hi + lo) * 2^e with 0.5 <= |hi| < 1.
struct FloatExp2 {
    Double2 m;
    int64_t e;
};

inline FloatExp2 fe2_norm(Double2 v, int64_t e) {
    if (v.hi == 0.0) return {{0.0, 0.0}, zero_exp};
    int k;
    std::frexp(v.hi, &k);
    const double s = std::ldexp(1.0, -k);
    return {{v.hi * s, v.lo * s}, e + k};
}

inline FloatExp2 operator*(FloatExp2 a, FloatExp2 b) { return fe2_norm(a.m * b.m, a.e + b.e); }

inline FloatExp2 operator+(FloatExp2 a, FloatExp2 b) {
    if (a.e < b.e) std::swap(a, b);
    const int64_t d = b.e - a.e;
    if (d < -220) return a;  // below a's last bit
    const double s = pow2(d);
    return fe2_norm(a.m + Double2{b.m.hi * s, b.m.lo * s}, a.e);
}

inline FloatExp2 operator-(FloatExp2 a) { return {-a.m, a.e}; }
inline FloatExp2 operator-(FloatExp2 a, FloatExp2 b) { return a + (-b); }
inline FloatExp2 twice(FloatExp2 a) { return {a.m, a.m.hi == 0.0 ? zero_exp : a.e + 1}; }
inline FloatExp2 number(FloatExp2, double v) { return fe2_norm({v, 0.0}, 0); }

inline double to_double(FloatExp2 a) {
    if (a.e < -1100) return 0.0 * a.m.hi;
    if (a.e > 1100) return a.m.hi > 0 ? HUGE_VAL : -HUGE_VAL;
    return std::ldexp(a.m.hi + a.m.lo, static_cast<int>(a.e));
}

inline bool less_nonneg(FloatExp2 a, FloatExp2 b) {
    if (b.m.hi == 0.0) return false;
    if (a.m.hi == 0.0) return true;
    return a.e != b.e ? a.e < b.e : less_nonneg(a.m, b.m);
}

template <>
FloatExp2 from_mpfr<FloatExp2>(const mpfr_t v) {
    if (mpfr_zero_p(v)) return {{0.0, 0.0}, zero_exp};
    long e;
    const double hi = mpfr_get_d_2exp(&e, v, MPFR_RNDN);
    mpfr_t rest;
    mpfr_init2(rest, mpfr_get_prec(v));
    mpfr_set_d(rest, hi, MPFR_RNDN);
    if (e >= 0)
        mpfr_mul_2ui(rest, rest, static_cast<unsigned long>(e), MPFR_RNDN);
    else
        mpfr_div_2ui(rest, rest, static_cast<unsigned long>(-e), MPFR_RNDN);
    mpfr_sub(rest, v, rest, MPFR_RNDN);
    long e2;
    double lo = mpfr_get_d_2exp(&e2, rest, MPFR_RNDN);
    if (!mpfr_zero_p(rest)) lo = std::ldexp(lo, static_cast<int>(std::max<long>(e2 - e, -1100)));
    mpfr_clear(rest);
    return fe2_norm({hi, lo}, e);
}

template <>
Double2 from_mpfr<Double2>(const mpfr_t v) {
    const double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_t rest;
    mpfr_init2(rest, mpfr_get_prec(v));
    mpfr_sub_d(rest, v, hi, MPFR_RNDN);
    const double lo = mpfr_get_d(rest, MPFR_RNDN);
    mpfr_clear(rest);
    return {hi, lo};
}

template <>
double from_mpfr<double>(const mpfr_t v) {
    return mpfr_get_d(v, MPFR_RNDN);
}

template <>
FloatExp from_mpfr<FloatExp>(const mpfr_t v) {
    if (mpfr_zero_p(v)) return {0.0, zero_exp};
    long e;
    double m = mpfr_get_d_2exp(&e, v, MPFR_RNDN);
    return fe_norm(m, e);
}

void to_mpfr(mpfr_t out, double d) { mpfr_set_d(out, d, MPFR_RNDN); }

void to_mpfr(mpfr_t out, FloatExp2 a) {
    mpfr_set_d(out, a.m.hi, MPFR_RNDN);
    mpfr_add_d(out, out, a.m.lo, MPFR_RNDN);
    if (a.m.hi != 0.0) {
        if (a.e >= 0)
            mpfr_mul_2ui(out, out, static_cast<unsigned long>(a.e), MPFR_RNDN);
        else
            mpfr_div_2ui(out, out, static_cast<unsigned long>(-a.e), MPFR_RNDN);
    }
}

void to_mpfr(mpfr_t out, Double2 d) {
    mpfr_set_d(out, d.hi, MPFR_RNDN);
    mpfr_add_d(out, out, d.lo, MPFR_RNDN);
}

void to_mpfr(mpfr_t out, FloatExp a) {
    mpfr_set_d(out, a.m, MPFR_RNDN);
    if (a.m != 0.0) {
        if (a.e >= 0)
            mpfr_mul_2ui(out, out, static_cast<unsigned long>(a.e), MPFR_RNDN);
        else
            mpfr_div_2ui(out, out, static_cast<unsigned long>(-a.e), MPFR_RNDN);
    }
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

// ---------------------------------------------------------------------------
// One raster's data as the kernels see it.

template <typename T>
struct Orbit {
    // The reference orbit Z0 .. Z(L-1), rounded (hi), and what the rounding
    // left (lo). The steps need only hi: it multiplies dz. A rebase needs
    // both: z = Z + dz cancels down to |z| < |dz|, and with hi alone the
    // rounding of Z (relative to Z, not to z) would enter the pixel's orbit.
    std::vector<T> zx, zy, zx_lo, zy_lo;
    std::vector<T> dcx, dcy;  // per raster column and row: the pixel's point minus C
    // The bilinear skips: level j, entry k takes a pixel from m = 1 + k 2^j
    // to m + 2^j at once: dz(m + 2^j) = A dz(m) + B dc, where |dz(m)|^2 < r2.
    struct Skip {
        T ax, ay, bx, by, r2;
    };
    std::vector<std::vector<Skip>> skips;
};

struct DeepData {
    double r2 = 0;
    int64_t limit = 0;  // numits + 1: the tests that can decide a pixel
    bool rebase = true;
    double pixel = 0;         // the smaller pixel spacing, 2^pixel_exp
    int64_t pixel_exp = 0;
    const void* orbit = nullptr;  // Orbit<T> of the kernel's type
    const void* exact = nullptr;  // Orbit<Wider<T>> for the pixels T cannot decide
    bool skip = false;
    std::atomic<int64_t> iterations{0}, rebases{0}, redone{0}, skipped{0};
};

// The skips, built up level by level from single steps. One step from m is
// dz' = 2 Z dz - dc + dz^2: linear where the square is below the step's own
// rounding, |dz| < 2^-53 |2 Z|, so that a skip changes a pixel's orbit no
// more than computing it step by step does. Two skips in a row hold where
// the first holds and takes dz (for every dc of the raster) to where the
// second holds. A skip must not pass over a test that could decide the
// pixel: its inner points lie where |Z| is well inside the escape radius
// (and |dz| << |Z|, so no rebase either), and it never reaches past the
// reference's last point.
constexpr int skip_levels_max = 40;
constexpr int64_t skip_points_max = int64_t{1} << 20;  // the table's memory: about 2 x 2^20 entries

template <typename T>
void build_skips(Orbit<T>& o, double r2) {
    using Skip = typename Orbit<T>::Skip;
    const int64_t length = std::min<int64_t>(static_cast<int64_t>(o.zx.size()), skip_points_max);
    o.skips.clear();
    if (length < 3) return;
    const T zero = number(T{}, 0.0);
    T dc_max = zero;
    T dcx_max = zero, dcy_max = zero;
    for (const T& v : o.dcx)
        if (less_nonneg(dcx_max, v * v)) dcx_max = v * v;
    for (const T& v : o.dcy)
        if (less_nonneg(dcy_max, v * v)) dcy_max = v * v;
    dc_max = sqrt_nonneg(dcx_max + dcy_max);
    const T eps = number(T{}, 0x1p-53);
    const double inside = r2 * (1.0 - 1e-9);  // |z| = |Z| (1 +- 2^-52) cannot escape there
    // Level 0: the steps m -> m + 1 for m = 1 .. length - 2.
    std::vector<Skip> level;
    for (int64_t m = 1; m + 1 <= length - 1; ++m) {
        const T ax = twice(o.zx[m]), ay = twice(o.zy[m]);
        const T a = sqrt_nonneg(ax * ax + ay * ay);
        const T r = eps * a;
        level.push_back(Skip{ax, ay, number(T{}, -1.0), zero, r * r});
    }
    o.skips.push_back(std::move(level));
    for (int j = 0; j + 1 < skip_levels_max; ++j) {
        const std::vector<Skip>& lo = o.skips[j];
        if (lo.size() < 2) break;
        const int64_t span = int64_t{1} << j;
        std::vector<Skip> up;
        for (size_t k = 0; k + 1 < lo.size(); k += 2) {
            const Skip& x = lo[k];
            const Skip& y = lo[k + 1];
            const int64_t mid = 1 + static_cast<int64_t>(k + 1) * span;  // the inner point between them
            const T zz = o.zx[mid] * o.zx[mid] + o.zy[mid] * o.zy[mid];
            Skip c;
            c.ax = y.ax * x.ax - y.ay * x.ay;
            c.ay = y.ax * x.ay + y.ay * x.ax;
            c.bx = (y.ax * x.bx - y.ay * x.by) + y.bx;
            c.by = (y.ax * x.by + y.ay * x.bx) + y.by;
            c.r2 = zero;
            if (to_double(zz) < inside) {
                const T ry = sqrt_nonneg(y.r2);
                const T bx = sqrt_nonneg(x.bx * x.bx + x.by * x.by) * dc_max;
                const T ax = sqrt_nonneg(x.ax * x.ax + x.ay * x.ay);
                if (less_nonneg(bx, ry) && !(to_double(ax) == 0.0)) {
                    const T r = quotient(ry - bx, ax);
                    c.r2 = less_nonneg(r * r, x.r2) ? r * r : x.r2;
                }
            }
            up.push_back(c);
        }
        o.skips.push_back(std::move(up));
    }
}

// Each step rounds dz to 53 bits, an error of about 2^-53 |dz| that is, in
// pixels, 2^-53 times the pixel's distance from the reference (dz grows
// like dc times the orbit's derivative). Those errors add up along the
// orbit, and the derivative spreads them: a pixel whose orbit's derivative
// (times the spacing) has grown so far that the error reaches this part of
// the orbit's size may have another count, and is computed again in
// double-double. Measured on seahorse and minibrot frames at 1e-10 to 1e-14:
// 0.3 to 0.5 % of the pixels had another count without this.
constexpr double state_error_max = 1e-4;

template <typename T>
struct WiderOf {
    using type = Double2;
};
template <>
struct WiderOf<FloatExp> {
    using type = FloatExp2;
};
template <typename T>
using Wider = typename WiderOf<T>::type;

// 2^e as a T.
inline double power_of_two(double, int64_t e) { return std::ldexp(1.0, static_cast<int>(e)); }
inline FloatExp power_of_two(FloatExp, int64_t e) { return {0.5, e + 1}; }
inline Double2 power_of_two(Double2, int64_t e) { return {std::ldexp(1.0, static_cast<int>(e)), 0.0}; }
inline FloatExp2 power_of_two(FloatExp2, int64_t e) { return {{0.5, 0.0}, e + 1}; }
inline Double2 number(Double2, double v) { return {v, 0.0}; }

// One pixel's state: z = Z(m) + dz at its test index n; with TRACK also the
// derivative dz/dc times the pixel spacing.
template <typename T>
struct Lane {
    T dzx, dzy, derx, dery, dcx, dcy;
    int64_t m, n, skipped;
    int c, r;
};

template <typename T>
void lane_start(Lane<T>& l, const Orbit<T>& o, int c, int r) {
    const T zero = number(T{}, 0.0);
    l.dzx = l.dzy = l.derx = l.dery = zero;
    l.dcx = o.dcx[c], l.dcy = o.dcy[r];
    l.m = l.n = l.skipped = 0;
    l.c = c, l.r = r;
}

// One turn of the loop: the test of z(n), then a rebase, a skip or a step.
// True when the pixel is finished: its index is n (the first n with
// |z(n)|^2 > r^2, or limit when there is none below it).
template <typename T, bool TRACK>
inline bool lane_turn(const DeepData& d, const Orbit<T>& o, Lane<T>& l, const T& pixel, int64_t& rebases) {
    if (l.n >= d.limit) return true;
    const int64_t length = static_cast<int64_t>(o.zx.size());
    const int64_t m = l.m;
    const T zx = o.zx[m] + l.dzx;
    const T zy = o.zy[m] + l.dzy;
    const T zz = zx * zx + zy * zy;
    if (to_double(zz) > d.r2) return true;
    const T dd = l.dzx * l.dzx + l.dzy * l.dzy;
    const int levels = static_cast<int>(o.skips.size());
    if (m + 1 >= length || (d.rebase && less_nonneg(zz, dd))) {
        l.dzx = zx + o.zx_lo[m];
        l.dzy = zy + o.zy_lo[m];
        l.m = 0;
        ++rebases;
    } else if (d.skip && m >= 1 && levels > 0) {
        // The longest skip from m that holds for this dz and ends by the
        // limit. A level's radius is at most the one below it (a skip holds
        // only where its first half does): the search goes up from the single
        // step, which most steps that cannot skip fail at once.
        const int64_t k = m - 1;
        const int top = k == 0 ? levels - 1 : std::min(levels - 1, std::countr_zero(static_cast<uint64_t>(k)));
        int j = -1;
        while (j < top) {
            const size_t at = static_cast<size_t>(k >> (j + 1));
            if (at >= o.skips[j + 1].size() || l.n + (int64_t{1} << (j + 1)) > d.limit ||
                !less_nonneg(dd, o.skips[j + 1][at].r2))
                break;
            ++j;
        }
        if (j >= 0) {
            const auto& sk = o.skips[j][static_cast<size_t>(k >> j)];
            if constexpr (TRACK) {
                const T nx = (sk.ax * l.derx - sk.ay * l.dery) + sk.bx * pixel;
                l.dery = (sk.ax * l.dery + sk.ay * l.derx) + sk.by * pixel;
                l.derx = nx;
            }
            const T nx = (sk.ax * l.dzx - sk.ay * l.dzy) + (sk.bx * l.dcx - sk.by * l.dcy);
            l.dzy = (sk.ax * l.dzy + sk.ay * l.dzx) + (sk.bx * l.dcy + sk.by * l.dcx);
            l.dzx = nx;
            l.m += int64_t{1} << j;
            l.n += int64_t{1} << j;
            l.skipped += int64_t{1} << j;
            return false;
        }
    }
    if constexpr (TRACK) {
        const T nx = twice(zx * l.derx - zy * l.dery) - pixel;
        l.dery = twice(zx * l.dery + zy * l.derx);
        l.derx = nx;
    }
    const T ax = twice(o.zx[l.m]) + l.dzx;
    const T ay = twice(o.zy[l.m]) + l.dzy;
    const T nx = (ax * l.dzx - ay * l.dzy) - l.dcx;
    l.dzy = (ax * l.dzy + ay * l.dzx) - l.dcy;
    l.dzx = nx;
    ++l.m;
    ++l.n;
    return false;
}

// Whether a finished pixel's count may hang on the rounding (see
// state_error_max); also where the derivative overflowed.
template <typename T>
bool lane_unsure(const Lane<T>& l, const T& pixel) {
    const double offset = to_double(sqrt_nonneg(quotient(l.dcx * l.dcx + l.dcy * l.dcy, pixel * pixel))) + 1.0;
    const double error = static_cast<double>(l.n + 1) * 0x1p-53 * offset;  // in pixels
    const double spread = to_double(sqrt_nonneg(l.derx * l.derx + l.dery * l.dery));
    return !(error * spread < state_error_max);
}

template <typename T>
int64_t pixel_index(const DeepData& d, const Orbit<T>& o, int c, int r, int64_t& steps, int64_t& skips,
                    int64_t& rebases) {
    Lane<T> l;
    lane_start(l, o, c, r);
    const T pixel = power_of_two(T{}, d.pixel_exp);
    while (!lane_turn<T, false>(d, o, l, pixel, rebases)) {
    }
    steps += l.n - l.skipped;
    skips += l.skipped;
    return l.n;
}

// The pixels of a worker's columns in `lanes` at once, each refilled with
// the next pixel as it finishes: their turns are independent, so the
// processor overlaps them.
template <typename T>
void deep_kernel(const detail::KernelJob& kj) {
    constexpr int lanes = 4;
    const DeepData& d = *static_cast<const DeepData*>(kj.data);
    const Orbit<T>& o = *static_cast<const Orbit<T>*>(d.orbit);
    const T pixel = power_of_two(T{}, d.pixel_exp);
    int64_t steps = 0, skips = 0, rebases = 0, redone = 0;
    struct Open {
        int col, pending;
    };
    std::vector<Open> open;  // columns with pixels not yet stored
    int col = -1, row = kj.rows;
    bool exhausted = false;
    auto next_pixel = [&](int& c, int& r) {
        if (row >= kj.rows) {
            if (exhausted) return false;
            col = kj.next_column(kj.ctx);
            if (col < 0) {
                exhausted = true;
                return false;
            }
            row = 0;
            open.push_back({col, kj.rows});
        }
        c = col, r = row++;
        return true;
    };
    auto finish = [&](const Lane<T>& l) {
        int64_t index = l.n;
        steps += l.n - l.skipped;
        skips += l.skipped;
        if (d.exact && lane_unsure(l, pixel)) {
            index = pixel_index(d, *static_cast<const Orbit<Wider<T>>*>(d.exact), l.c, l.r, steps, skips, rebases);
            ++redone;
        }
        const int64_t at = l.c * kj.index_stride + l.r;
        if (kj.index16)
            kj.index16[at] = static_cast<uint16_t>(index);
        else
            kj.index32[at] = static_cast<uint32_t>(index);
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i].col != l.c) continue;
            if (--open[i].pending == 0) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                kj.column_done(kj.ctx, l.c);
            }
            break;
        }
    };
    Lane<T> lane[lanes];
    bool live[lanes];
    int running = 0;
    for (int i = 0; i < lanes; ++i) {
        int c, r;
        live[i] = next_pixel(c, r);
        if (live[i]) lane_start(lane[i], o, c, r), ++running;
    }
    const bool track = d.exact != nullptr;
    while (running > 0) {
        for (int i = 0; i < lanes; ++i) {
            if (!live[i]) continue;
            const bool done = track ? lane_turn<T, true>(d, o, lane[i], pixel, rebases)
                                    : lane_turn<T, false>(d, o, lane[i], pixel, rebases);
            if (!done) continue;
            finish(lane[i]);
            int c, r;
            if (next_pixel(c, r)) {
                lane_start(lane[i], o, c, r);
            } else {
                live[i] = false;
                --running;
            }
        }
    }
    auto& dd = const_cast<DeepData&>(d);
    dd.iterations.fetch_add(steps, std::memory_order_relaxed);
    dd.rebases.fetch_add(rebases, std::memory_order_relaxed);
    dd.redone.fetch_add(redone, std::memory_order_relaxed);
    dd.skipped.fetch_add(skips, std::memory_order_relaxed);
}

// The kept orbit is at most this long: a pixel that outlasts it rebases to
// its start, which costs nothing in accuracy. 2^24 points are 256 MB as
// FloatExp pairs, the most a picture should take.
constexpr int64_t reference_max = int64_t{1} << 24;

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
void reference_orbit(Orbit<T>& o, Orbit<U>* o2, int64_t limit, const mpfr_t cx, const mpfr_t cy, double r,
                     mpfr_prec_t bits, bool rebase) {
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
                  mpfr_prec_t bits) {
    const int cols = static_cast<int>(static_cast<int64_t>(job.col_last) - job.col_first + 1);
    const int rows = static_cast<int>(static_cast<int64_t>(job.row_last) - job.row_first + 1);
    Mp p(bits), tmp(bits);
    o.dcx.resize(cols);
    for (int c = 0; c < cols; ++c) {
        pixel_point_x(p.v, k, job.max_x, job.col_first + c, tmp.v);
        mpfr_sub(p.v, p.v, cx, MPFR_RNDN);
        o.dcx[c] = from_mpfr<T>(p.v);
    }
    o.dcy.resize(rows);
    for (int r = 0; r < rows; ++r) {
        pixel_point_y(p.v, k, job.max_y, job.row_first + r, tmp.v);
        mpfr_sub(p.v, p.v, cy, MPFR_RNDN);
        o.dcy[r] = from_mpfr<T>(p.v);
    }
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
    reference_orbit(o, exact.get(), d.limit, cx.v, cy.v, std::max(job.r, 2.0), bits, ch.rebase);
    pixel_deltas(o, job, k, cx.v, cy.v, bits);
    if (exact) pixel_deltas(*exact, job, k, cx.v, cy.v, bits);
    d.skip = ch.skip && ch.rebase;
    if (d.skip) build_skips(o, d.r2);

    detail::ColumnRaster cr;
    cr.col_first = job.col_first;
    cr.cols = cols;
    cr.row_first = job.row_first;
    cr.rows = rows;
    cr.long_orbits = true;
    detail::KernelJob kj{};
    kj.limit = d.limit;
    kj.kernel = deep_kernel<T>;
    kj.data = &d;
    detail::run_column_raster(cr, kj, sink, context, threads);

    st.reference_length = static_cast<int64_t>(o.zx.size());
    st.iterations = d.iterations.load();
    st.rebases = d.rebases.load();
    st.redone = d.redone.load();
    st.skipped = d.skipped.load();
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
    std::vector<int32_t> counts(static_cast<size_t>(cols) * rows);
    std::vector<uint8_t> escaped(static_cast<size_t>(cols) * rows);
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
                counts[static_cast<size_t>(c) * rows + r] = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
                escaped[static_cast<size_t>(c) * rows + r] = count <= job.numits;
            }
        }
    };
    const int n = std::clamp<int>(static_cast<int>(std::thread::hardware_concurrency()), 1, cols);
    std::vector<std::thread> pool;
    for (int i = 1; i < n; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (int c = 0; c < cols; ++c) {
        const size_t at = static_cast<size_t>(c) * rows;
        sink(context, job.col_first + c, counts.data() + at, escaped.data() + at);
    }
}

}  // namespace dyn
