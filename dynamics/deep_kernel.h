// The arithmetic and the kernels of the deep-zoom engine, shared by its
// portable and AVX-512 translation units. Everything is in an anonymous
// namespace, so each unit has its own copy compiled with its own flags: the
// linker can never pick the AVX-512 copy for the portable path.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "dynamics/escape_internal.h"

namespace dyn {

namespace {

using detail::kBound;

// Steps of an orbit and positions of pixels are signed counts; the tables
// take them as sizes.
template <typename I>
constexpr std::size_t ix(I i) {
    return static_cast<std::size_t>(i);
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

// a * b = p + e exactly: a fused multiply-add where the unit is compiled for
// it, else Dekker's split, which the compiler inlines (a call of std::fma
// costs more); past 2^995 the split would overflow. Both give the same e.
inline double product_error(double a, double b, double p) {
#if defined(__FMA__)
    return std::fma(a, b, -p);  // one instruction where the unit is built for it
#endif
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

// A scratch value at v's precision for the conversions below: the reference
// orbit converts each of its points several times, and an allocation each
// time cost more than the conversions.
struct Scratch {
    mpfr_t v;
    Scratch() { mpfr_init2(v, MPFR_PREC_MIN); }
    ~Scratch() { mpfr_clear(v); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};
inline mpfr_ptr scratch_for(const mpfr_t v) {
    thread_local Scratch s;
    if (mpfr_get_prec(s.v) != mpfr_get_prec(v)) mpfr_set_prec(s.v, mpfr_get_prec(v));
    return s.v;
}

// A double-double with an exponent of its own, for the extended deltas'
// second pass: (hi + lo) * 2^e with 0.5 <= |hi| < 1.
struct FloatExp2 {
    Double2 m;
    int64_t e;
};

inline FloatExp2 fe2_norm(Double2 v, int64_t e) {
    if (v.hi == 0.0) return {{0.0, 0.0}, zero_exp};
    const int be = static_cast<int>((std::bit_cast<uint64_t>(v.hi) >> 52) & 0x7ff);
    int k;
    if (be > 1 && be < 2045) {  // the scale 2^-k is a normal double
        k = be - 1022;
    } else {
        std::frexp(v.hi, &k);
        const double s = std::ldexp(1.0, -k);
        return {{v.hi * s, v.lo * s}, e + k};
    }
    const double s = std::bit_cast<double>(static_cast<uint64_t>(1023 - k) << 52);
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
inline FloatExp2 from_mpfr<FloatExp2>(const mpfr_t v) {
    if (mpfr_zero_p(v)) return {{0.0, 0.0}, zero_exp};
    long e;
    const double hi = mpfr_get_d_2exp(&e, v, MPFR_RNDN);
    mpfr_ptr rest = scratch_for(v);
    mpfr_set_d(rest, hi, MPFR_RNDN);
    if (e >= 0)
        mpfr_mul_2ui(rest, rest, static_cast<unsigned long>(e), MPFR_RNDN);
    else
        mpfr_div_2ui(rest, rest, static_cast<unsigned long>(-e), MPFR_RNDN);
    mpfr_sub(rest, v, rest, MPFR_RNDN);
    long e2;
    double lo = mpfr_get_d_2exp(&e2, rest, MPFR_RNDN);
    if (!mpfr_zero_p(rest)) lo = std::ldexp(lo, static_cast<int>(std::max<long>(e2 - e, -1100)));
    return fe2_norm({hi, lo}, e);
}

template <>
inline Double2 from_mpfr<Double2>(const mpfr_t v) {
    const double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_ptr rest = scratch_for(v);
    mpfr_sub_d(rest, v, hi, MPFR_RNDN);
    return {hi, mpfr_get_d(rest, MPFR_RNDN)};
}

template <>
inline double from_mpfr<double>(const mpfr_t v) {
    return mpfr_get_d(v, MPFR_RNDN);
}

template <>
inline FloatExp from_mpfr<FloatExp>(const mpfr_t v) {
    if (mpfr_zero_p(v)) return {0.0, zero_exp};
    long e;
    double m = mpfr_get_d_2exp(&e, v, MPFR_RNDN);
    return fe_norm(m, e);
}

inline void to_mpfr(mpfr_t out, double d) { mpfr_set_d(out, d, MPFR_RNDN); }

inline void to_mpfr(mpfr_t out, FloatExp2 a) {
    mpfr_set_d(out, a.m.hi, MPFR_RNDN);
    mpfr_add_d(out, out, a.m.lo, MPFR_RNDN);
    if (a.m.hi != 0.0) {
        if (a.e >= 0)
            mpfr_mul_2ui(out, out, static_cast<unsigned long>(a.e), MPFR_RNDN);
        else
            mpfr_div_2ui(out, out, static_cast<unsigned long>(-a.e), MPFR_RNDN);
    }
}

inline void to_mpfr(mpfr_t out, Double2 d) {
    mpfr_set_d(out, d.hi, MPFR_RNDN);
    mpfr_add_d(out, out, d.lo, MPFR_RNDN);
}

inline void to_mpfr(mpfr_t out, FloatExp a) {
    mpfr_set_d(out, a.m, MPFR_RNDN);
    if (a.m != 0.0) {
        if (a.e >= 0)
            mpfr_mul_2ui(out, out, static_cast<unsigned long>(a.e), MPFR_RNDN);
        else
            mpfr_div_2ui(out, out, static_cast<unsigned long>(-a.e), MPFR_RNDN);
    }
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
    std::vector<double> col_off, row_off;  // the same in pixel spacings
    // The bilinear skips: level j, entry k takes a pixel from m = 1 + k 2^j
    // to m + 2^j at once: dz(m + 2^j) = A dz(m) + B dc, where |dz(m)|^2 < r2.
    struct Skip {
        T ax, ay, bx, by, r2;
    };
    std::vector<std::vector<Skip>> skips;
    // For the vector kernel: the r2 of the shortest skip taken from each m (0
    // where none starts there); and Z and that r2 side by side, four doubles
    // for each m, where four loads cost less than three gathers.
    std::vector<double> step_r2;
    std::vector<double> packed;
};

struct DeepData {
    double r2 = 0;
    int64_t limit = 0;  // numits + 1: the tests that can decide a pixel
    bool rebase = true;
    double pixel = 0;         // the smaller pixel spacing, 2^pixel_exp
    int64_t pixel_exp = 0;
    const void* orbit = nullptr;  // Orbit<T> of the kernel's type
    const void* exact = nullptr;  // Orbit<Wider<T>> for the pixels T cannot decide
    // Extended deltas: the orbit in doubles, which a pixel moves on to once
    // its delta is in a double's range (and a rebase back out of it is lost).
    bool extended = false;
    const void* orbit_double = nullptr;
    bool skip = false;
    // The interior check (only where the derivative is tracked: it needs the
    // state's error).
    bool interior = false;
    double r = 0;  // the escape radius, sqrt(r2) rounded down
    std::atomic<int64_t> iterations{0}, rebases{0}, redone{0}, skipped{0}, interiors{0};
    // The period the interior check last proved: the pixels beside it most
    // likely have it too, and their searches go that far.
    mutable std::atomic<int64_t> period{0};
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
// The shortest skip taken: 2^2 steps. A shorter one saves less than the
// search costs, and in the vector kernels each skip is a turn out of the
// vectors; where dz is near the radius, single-step skips would come every
// other step.
constexpr int skip_level_min = 2;
constexpr int64_t skip_points_max = int64_t{1} << 20;  // the table's memory: about 2 x 2^20 entries

// The first index where a pixel's orbit is checked for an attracting cycle.
constexpr int64_t probe_first = 1024;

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
        const T ax = twice(o.zx[ix(m)]), ay = twice(o.zy[ix(m)]);
        const T a = sqrt_nonneg(ax * ax + ay * ay);
        const T r = eps * a;
        level.push_back(Skip{ax, ay, number(T{}, -1.0), zero, r * r});
    }
    o.skips.push_back(std::move(level));
    for (int j = 0; j + 1 < skip_levels_max; ++j) {
        const std::vector<Skip>& lo = o.skips[ix(j)];
        if (lo.size() < 2) break;
        const int64_t span = int64_t{1} << j;
        std::vector<Skip> up;
        for (size_t k = 0; k + 1 < lo.size(); k += 2) {
            const Skip& x = lo[k];
            const Skip& y = lo[k + 1];
            const int64_t mid = 1 + static_cast<int64_t>(k + 1) * span;  // the inner point between them
            const T zz = o.zx[ix(mid)] * o.zx[ix(mid)] + o.zy[ix(mid)] * o.zy[ix(mid)];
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
    if constexpr (std::is_same_v<T, double>) {
        o.step_r2.assign(o.zx.size(), 0.0);
        if (static_cast<int>(o.skips.size()) > skip_level_min) {
            const auto& first = o.skips[skip_level_min];
            for (size_t k = 0; k < first.size(); ++k) o.step_r2[1 + (k << skip_level_min)] = first[k].r2;
        }
    }
}

// Each step rounds dz to 53 bits, an error of about 2^-53 |dz| that is, in
// pixels, 2^-53 times the pixel's distance from the reference (dz grows
// like dc times the orbit's derivative). Those errors add up along the
// orbit, and the derivative spreads them: a pixel whose orbit's derivative
// (times the spacing) has grown so far that the error reaches this part of
// the orbit's size may have another count, and is computed again in
// double-double. Measured on seahorse and minibrot frames at 1e-10 to 1e-14:
// 0.3 to 0.5 % of the pixels had another count without this. The bound is
// pessimistic (the errors add up as if all had the same sign): over about
// 25 000 pixels of three frames (seahorse 1e-10, beside the period-998 and
// the period-77844 minibrots, counts 1000 to 400 000) whose bound was above
// 1e-12, computing them again changed a count only where it was 10 or more.
// Below 1e-2, a thousandth of that, a pixel keeps its double count.
constexpr double state_error_max = 1e-2;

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
    double offset;  // distance from the reference in pixel spacings, plus 1
    bool lost;      // the delta left the type's range: the count is not known
    // The interior check: the index of the next one, whether it runs (no
    // skips then: it follows every step), whether it decided the pixel.
    int64_t probe_at, saved;  // saved: the steps an interior pixel did not run
    // The largest |der|^2 so far (with TRACK), and what it was at the last
    // check: an orbit caught by a cycle has a derivative that stops growing.
    double spread_max, spread_then;
    bool probing, interior;
    T jump_x, jump_y;  // with TRACK: the last skip's dz(after) / dz(before)
};

template <typename T>
void lane_start(Lane<T>& l, const Orbit<T>& o, int c, int r) {
    const T zero = number(T{}, 0.0);
    l.dzx = l.dzy = l.derx = l.dery = zero;
    l.dcx = o.dcx[ix(c)], l.dcy = o.dcy[ix(r)];
    l.m = l.n = l.skipped = 0;
    l.c = c, l.r = r;
    l.offset = o.col_off.empty() ? 1.0 : std::sqrt(o.col_off[ix(c)] * o.col_off[ix(c)] + o.row_off[ix(r)] * o.row_off[ix(r)]) + 1.0;
    l.lost = false;
    l.probe_at = probe_first;
    l.saved = 0;
    l.spread_max = 0.0, l.spread_then = HUGE_VAL;
    l.jump_x = l.jump_y = zero;
    l.probing = l.interior = false;
}

// One turn of the loop: the test of z(n), then a rebase, a skip or a step.
// True when the pixel is finished: its index is n (the first n with
// |z(n)|^2 > r^2, or limit when there is none below it).
template <typename T, bool TRACK>
bool probe_interior(const DeepData& d, const Orbit<T>& o, Lane<T>& l, const T& pixel, int64_t& rebases);

template <typename T, bool TRACK>
inline bool lane_turn(const DeepData& d, const Orbit<T>& o, Lane<T>& l, const T& pixel, int64_t& rebases) {
    if (l.n >= d.limit) return true;
    if constexpr (TRACK) {
        if (l.n >= l.probe_at && d.interior) return probe_interior<T, TRACK>(d, o, l, pixel, rebases);
    }
    const int64_t length = static_cast<int64_t>(o.zx.size());
    const int64_t m = l.m;
    const T zx = o.zx[ix(m)] + l.dzx;
    const T zy = o.zy[ix(m)] + l.dzy;
    const T zz = zx * zx + zy * zy;
    if (to_double(zz) > d.r2) return true;
    const T dd = l.dzx * l.dzx + l.dzy * l.dzy;
    const int levels = static_cast<int>(o.skips.size());
    if (m + 1 >= length || (d.rebase && less_nonneg(zz, dd))) {
        l.dzx = zx + o.zx_lo[ix(m)];
        l.dzy = zy + o.zy_lo[ix(m)];
        l.m = 0;
        ++rebases;
        if constexpr (std::is_same_v<T, double>) {
            if (d.extended && std::fabs(l.dzx) + std::fabs(l.dzy) < 0x1p-850) {
                l.lost = true;
                return true;
            }
        }
    } else if (d.skip && m >= 1 && levels > 0 && !l.probing) {
        // The longest skip from m that holds for this dz and ends by the
        // limit. A level's radius is at most the one below it (a skip holds
        // only where its first half does): the search goes up from the single
        // step, which most steps that cannot skip fail at once.
        const int64_t k = m - 1;
        const int top = k == 0 ? levels - 1 : std::min(levels - 1, std::countr_zero(static_cast<uint64_t>(k)));
        int j = -1;
        while (j < top) {
            const size_t at = static_cast<size_t>(k >> (j + 1));
            if (at >= o.skips[ix(j + 1)].size() || l.n + (int64_t{1} << (j + 1)) > d.limit ||
                !less_nonneg(dd, o.skips[ix(j + 1)][at].r2))
                break;
            ++j;
        }
        if (j >= skip_level_min) {
            const auto& sk = o.skips[ix(j)][static_cast<size_t>(k >> j)];
            if constexpr (TRACK) {
                l.jump_x = sk.ax, l.jump_y = sk.ay;
                const T nx = (sk.ax * l.derx - sk.ay * l.dery) + sk.bx * pixel;
                l.dery = (sk.ax * l.dery + sk.ay * l.derx) + sk.by * pixel;
                l.derx = nx;
                l.spread_max = std::max(l.spread_max, to_double(l.derx * l.derx + l.dery * l.dery));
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
        l.spread_max = std::max(l.spread_max, to_double(l.derx * l.derx + l.dery * l.dery));
    }
    const T ax = twice(o.zx[ix(l.m)]) + l.dzx;
    const T ay = twice(o.zy[ix(l.m)]) + l.dzy;
    const T nx = (ax * l.dzx - ay * l.dzy) - l.dcx;
    l.dzy = (ax * l.dzy + ay * l.dzx) - l.dcy;
    l.dzx = nx;
    ++l.m;
    ++l.n;
    return false;
}

// ---------------------------------------------------------------------------
// The interior check. A pixel whose orbit is caught by an attracting cycle
// never escapes; without a check it runs the whole bound. The check proves
// it: a disc B of radius rho about the pixel's state, which holds the exact
// state, is taken by p steps of the map into itself, and never leaves the
// escape disc on the way; then no point of B ever escapes, and the count is
// limit. The discs are carried by the exact rule |w^2 - z^2| <= |w - z| (2|z|
// + |w - z|): a disc of radius R about z goes into one of radius R (2|z| + R)
// about z^2 - c, plus what the step's rounding moves the computed centre
// (bounded generously below, and everything rounded up). Only the proof
// decides; the search before it (a period and a radius from the orbit's
// derivative) only picks what to try. The exact state lies in B where rho
// is 1000 times the state's error bound of lane_unsure (the rule the engine
// trusts a count by), so it runs only where the derivative is tracked.
// It runs in the portable code at n = 1024 and then where the last one ended
// times 3 (times 2 where it did not search): a search over n / 4 steps (or
// twice the period last proved, the pixels beside it most likely share it),
// with skips, then step by step to the cycle's point k and the proof's p
// steps. The search runs only where the largest |dz/dc| so far grew by at
// most 2 since the last check: on orbits that have not settled on a cycle
// it would cost a sixth to a third of their steps in the slower portable
// code (measured: beside the period-77844 minibrot that cost more than the
// check saved).

// dz(a) - dz(b) between two states of a pixel (at reference indices ma, mb),
// with a bound on its rounding added: an upper bound on |z(a) - z(b)|.
template <typename T>
double state_distance(const Orbit<T>& o, int64_t ma, const T& ax, const T& ay, int64_t mb, const T& bx, const T& by) {
    const T zx = o.zx[ix(ma)] - o.zx[ix(mb)], zy = o.zy[ix(ma)] - o.zy[ix(mb)];
    const T lx = o.zx_lo[ix(ma)] - o.zx_lo[ix(mb)], ly = o.zy_lo[ix(ma)] - o.zy_lo[ix(mb)];
    const double dx = to_double((zx + lx) + (ax - bx)), dy = to_double((zy + ly) + (ay - by));
    const double size = std::fabs(to_double(zx)) + std::fabs(to_double(zy)) + std::fabs(to_double(ax)) +
                        std::fabs(to_double(ay)) + std::fabs(to_double(bx)) + std::fabs(to_double(by)) +
                        std::fabs(to_double(o.zx_lo[ix(ma)])) + std::fabs(to_double(o.zy_lo[ix(ma)])) +
                        std::fabs(to_double(o.zx_lo[ix(mb)])) + std::fabs(to_double(o.zy_lo[ix(mb)]));
    const double whole = std::fabs(to_double(o.zx[ix(ma)])) + std::fabs(to_double(o.zy[ix(ma)])) +
                         std::fabs(to_double(o.zx[ix(mb)])) + std::fabs(to_double(o.zy[ix(mb)]));
    return std::sqrt(dx * dx + dy * dy) * (1 + 0x1p-40) + 0x1p-48 * size + 0x1p-100 * whole;
}

// The steps of a probe: a turn of lane_turn, and where it stepped (not
// rebased) dz(after) / dz(before), the step's derivative (a skip's A).
template <typename T, bool TRACK>
struct ProbeWalk {
    const DeepData& d;
    const Orbit<T>& o;
    Lane<T>& l;
    const T& pixel;
    int64_t& rebases;
    double zx = 0, zy = 0;  // the point before the turn
    bool done = false;

    void point(double& x, double& y) const {
        x = to_double(o.zx[ix(l.m)] + l.dzx), y = to_double(o.zy[ix(l.m)] + l.dzy);
    }
    // False where the pixel is finished or the turn rebased; fx, fy the derivative.
    bool step(double& fx, double& fy) {
        const int64_t n = l.n;
        point(zx, zy);
        if (lane_turn<T, TRACK>(d, o, l, pixel, rebases)) {
            done = true;
            return false;
        }
        if (l.n == n) return false;
        fx = l.n == n + 1 ? 2.0 * zx : to_double(l.jump_x);
        fy = l.n == n + 1 ? 2.0 * zy : to_double(l.jump_y);
        return true;
    }
};

// A complex number kept as (x + i y) 2^e with |x| + |y| in [2^-400, 2^400].
struct ScaledComplex {
    double x = 1.0, y = 0.0;
    int64_t e = 0;
    bool times(double fx, double fy) {  // false where it left every range
        const double nx = fx * x - fy * y;
        y = fx * y + fy * x;
        x = nx;
        const double m = std::fabs(x) + std::fabs(y);
        if (m < 0x1p400 && m > 0x1p-400) return true;
        if (!(m > 0.0) || !std::isfinite(m)) return false;
        const int64_t shift = m >= 0x1p400 ? 400 : -400;
        x *= pow2(-shift), y *= pow2(-shift);
        e += shift;
        return true;
    }
    FloatExp modulus2() const { return fe_norm(x * x + y * y, 2 * e); }
};

template <typename T, bool TRACK>
bool probe_interior(const DeepData& d, const Orbit<T>& o, Lane<T>& l, const T& pixel, int64_t& rebases) {
    // Where the derivative's largest modulus still grows (by more than 2
    // since the last check), the orbit has not settled on a cycle, and the
    // search would be in vain.
    const double spread = l.spread_max;
    const bool settled = spread <= 4.0 * l.spread_then && spread < HUGE_VAL;
    l.spread_then = spread;
    if (!settled) {
        l.probe_at = l.n > INT64_MAX / 4 ? INT64_MAX : 2 * l.n;
        return false;
    }
    const int64_t from = l.n;
    const int64_t hint = d.period.load(std::memory_order_relaxed);
    const int64_t window = std::min(std::max(l.n / 4, hint < l.n ? 2 * hint + 1 : 0), d.limit - l.n);
    l.probe_at = INT64_MAX;
    ProbeWalk<T, TRACK> walk{d, o, l, pixel, rebases};
    // The search: the first p with z(from + p) near z(from) and the
    // derivative of p steps D(p) = dz(from + p) / dz(from) below 1 by a
    // margin. The disc is then taken about the point k of the cycle after
    // which the steps are nearest linear on it, where |D(k)| is largest (just
    // before the orbit passes nearest 0): a disc of radius rho there has
    // images of radius about rho |D(i) / D(k)|, which must stay well within
    // |z(i)|. Its radius: rho (1 - lambda) well above the distance z(k + p)
    // - z(k), so that rho lambda plus that distance leave room.
    const int64_t m0 = l.m;
    const T x0 = l.dzx, y0 = l.dzy;
    double zx, zy;
    walk.point(zx, zy);
    const double az0 = std::sqrt(zx * zx + zy * zy);
    const double az_ref = std::fabs(to_double(o.zx[ix(m0)])) + std::fabs(to_double(o.zy[ix(m0)]));
    ScaledComplex D;
    // min |z(i)|^2 / |D(i)|^2 and max |D(i)|^2, in the units of D's present
    // scale (4^-e and 4^e): doubles in the loop, carried over where it changes.
    double near = az0 * az0, top = 1.0;
    int64_t k_top = 0, m_top = m0;
    T x_top = x0, y_top = y0;
    int64_t period = 0;
    double lambda = 1.0;
    bool broken = false;
    while (!walk.done && l.n - from < window) {
        double fx, fy;
        if (!walk.step(fx, fy)) continue;
        const int64_t e = D.e;
        if (!D.times(fx, fy)) {
            broken = true;
            break;
        }
        if (D.e != e) {
            const int64_t shift = 2 * (D.e - e);
            near = to_double(fe_norm(near, shift));
            top = to_double(fe_norm(top, -shift));
        }
        const double dd = D.x * D.x + D.y * D.y;
        const double cx = to_double((o.zx[ix(l.m)] - o.zx[ix(m0)]) + (l.dzx - x0));
        const double cy = to_double((o.zy[ix(l.m)] - o.zy[ix(m0)]) + (l.dzy - y0));
        // A return: near linear on a disc that holds it, or down at the
        // rounding's level here (the disc about k may still be large enough).
        if (64.0 * (cx * cx + cy * cy) < az0 * az0 && D.e <= 0) {
            const double lam = std::sqrt(to_double(D.modulus2()));
            const double delta = state_distance(o, l.m, l.dzx, l.dzy, m0, x0, y0);
            const double reach = to_double(sqrt_nonneg(fe_norm(near, -2 * D.e)));
            if (lam < 0.9 && (6.0 * delta <= (1.0 - lam) * reach || delta < 0x1p-40 * (az0 + az_ref))) {
                period = l.n - from;
                lambda = lam;
                break;
            }
        }
        walk.point(zx, zy);
        near = std::min(near, (zx * zx + zy * zy) / dd);
        if (dd > top) top = dd, k_top = l.n - from, m_top = l.m, x_top = l.dzx, y_top = l.dzy;
    }
    bool done = walk.done;
    l.probing = true;  // from here on every step, no skips
    double rho = 0.0;
    if (!done && !broken && period > 0) {
        // To the point k of the next cycle, step by step.
        while (!walk.done && l.n < from + period + k_top) {
            double fx, fy;
            walk.step(fx, fy);
        }
        done = walk.done;
        if (!done && l.n == from + period + k_top) {
            const double delta = state_distance(o, l.m, l.dzx, l.dzy, m_top, x_top, y_top);
            const double mu = std::sqrt(near * top);  // the scales cancel
            rho = 3.0 * delta / (1.0 - lambda);
            // The disc must hold the state's error too (see lane_unsure).
            const double error = static_cast<double>(l.n + 1) * 0x1p-53 * l.offset *
                                 to_double(sqrt_nonneg(l.derx * l.derx + l.dery * l.dery));
            rho = std::max(rho, 1e3 * error);
            if (!(rho > 0.0 && 2.0 * rho <= mu)) period = 0;
        } else {
            period = 0;
        }
    }
    // The proof, over the next p steps.
    if (!done && period > 0) {
        const int64_t mb = l.m;
        const T bx = l.dzx, by = l.dzy;
        const double dc = std::sqrt(to_double(l.dcx * l.dcx + l.dcy * l.dcy)) * (1 + 0x1p-40);
        double radius = rho;
        bool inside = true;
        for (int64_t k = 0; k < period;) {
            const int64_t n = l.n;
            walk.point(zx, zy);
            const double az = std::sqrt(zx * zx + zy * zy) * (1 + 0x1p-40);
            if (!(az + radius < d.r)) {
                inside = false;
                break;
            }
            const double aZ = std::fabs(to_double(o.zx[ix(l.m)])) + std::fabs(to_double(o.zy[ix(l.m)]));
            const double adz = std::fabs(to_double(l.dzx)) + std::fabs(to_double(l.dzy));
            if (lane_turn<T, TRACK>(d, o, l, pixel, rebases)) {
                done = true;
                break;
            }
            if (l.n == n) {  // a rebase: dz = (Z + dz) + Z's rest, two roundings
                radius = (radius + 0x1p-48 * (az + adz) + 0x1p-100 * aZ) * (1 + 0x1p-40);
                continue;
            }
            radius = (radius * (2.0 * az + radius) + 0x1p-48 * ((2.0 * aZ + adz) * adz + dc) + 0x1p-100 * aZ * adz) *
                     (1 + 0x1p-40);
            ++k;
        }
        if (!done && inside && state_distance(o, l.m, l.dzx, l.dzy, mb, bx, by) + radius <= rho) {
            l.saved = d.limit - l.n;
            l.n = d.limit;
            l.interior = true;
            done = true;
            d.period.store(period, std::memory_order_relaxed);
        }
    }
    l.probing = false;
    l.probe_at = l.n > INT64_MAX / 4 ? INT64_MAX : 3 * l.n;
    return done;
}

// Whether a finished pixel's count may hang on the rounding (see
// state_error_max); also where the derivative overflowed.
template <typename T>
bool lane_unsure(const Lane<T>& l) {
    const double error = static_cast<double>(l.n + 1) * 0x1p-53 * l.offset;  // in pixels
    const double spread = to_double(sqrt_nonneg(l.derx * l.derx + l.dery * l.dery));
    return l.lost || !(error * spread < state_error_max);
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

// A worker's pixels, column by column, for kernels that run several at once
// and refill each as it finishes; and the storing of finished pixels, with
// the second pass for the unsure ones.
template <typename T>
struct LaneFeed {
    const detail::KernelJob& kj;
    const DeepData& d;
    const Orbit<T>& o;
    T pixel;
    int64_t steps = 0, skips = 0, rebases = 0, redone = 0, interiors = 0;
    struct Open {
        int col, pending;
    };
    std::vector<Open> open;  // columns with pixels not yet stored
    int col = -1, row = 0;
    bool exhausted = false;

    LaneFeed(const detail::KernelJob& job, const DeepData& data)
        : kj(job), d(data), o(*static_cast<const Orbit<T>*>(data.orbit)), pixel(power_of_two(T{}, data.pixel_exp)) {
        row = kj.rows;
    }

    // Starts the next pixel in l; false when there is none.
    bool next(Lane<T>& l) {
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
        lane_start(l, o, col, row++);
        return true;
    }

    // Pixels for the second pass, computed in lanes of their own eight at a
    // time: a double-double step is a long chain of dependent operations.
    struct Unsure {
        int c, r;
    };
    static constexpr int wide_lanes = 8;
    std::vector<Unsure> unsure;
    // A vector kernel's second pass for the started lanes, run to their end
    // (null: the portable one below).
    void (*vector_pass)(LaneFeed& feed, Lane<Wider<T>>* lanes, int n) = nullptr;

    template <typename L>
    void finish(const L& l) {
        steps += l.n - l.skipped - l.saved;
        skips += l.skipped;
        interiors += l.interior;
        // The proof of an interior pixel allows for its state's error.
        if (d.exact && !l.interior && lane_unsure(l)) {
            unsure.push_back({l.c, l.r});
            ++redone;
            if (static_cast<int>(unsure.size()) >= wide_lanes) second_pass();
            return;
        }
        store(l.c, l.r, l.n);
    }

    // Before the kernel returns: the pixels still waiting for the second pass.
    void drain() {
        if (!unsure.empty()) second_pass();
    }

    void second_pass() {
        using U = Wider<T>;
        const Orbit<U>& w = *static_cast<const Orbit<U>*>(d.exact);
        const U wide_pixel = power_of_two(U{}, d.pixel_exp);
        Lane<U> lane[wide_lanes];
        bool live[wide_lanes];
        const int n = static_cast<int>(unsure.size());
        for (int i = 0; i < n; ++i) lane_start(lane[ix(i)], w, unsure[ix(i)].c, unsure[ix(i)].r), live[ix(i)] = true;
        unsure.clear();
        if (vector_pass) {
            vector_pass(*this, lane, n);
            return;
        }
        for (int running = n; running > 0;) {
            for (int i = 0; i < n; ++i) {
                if (!live[i] || !lane_turn<U, false>(d, w, lane[i], wide_pixel, rebases)) continue;
                live[i] = false;
                --running;
                finish_wide(lane[i]);
            }
        }
    }

    void finish_wide(const Lane<Wider<T>>& l) {
        steps += l.n - l.skipped;
        skips += l.skipped;
        store(l.c, l.r, l.n);
    }

    void store(int c, int r, int64_t index) {
        const int64_t at = c * kj.index_stride + r;
        if (kj.index16)
            kj.index16[at] = static_cast<uint16_t>(index);
        else
            kj.index32[at] = static_cast<uint32_t>(index);
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i].col != c) continue;
            if (--open[i].pending == 0) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                kj.column_done(kj.ctx, c);
            }
            break;
        }
    }

    ~LaneFeed() {
        auto& dd = const_cast<DeepData&>(d);
        dd.iterations.fetch_add(steps, std::memory_order_relaxed);
        dd.rebases.fetch_add(rebases, std::memory_order_relaxed);
        dd.redone.fetch_add(redone, std::memory_order_relaxed);
        dd.interiors.fetch_add(interiors, std::memory_order_relaxed);
        dd.skipped.fetch_add(skips, std::memory_order_relaxed);
    }
};

// The portable kernel: the pixels of a worker's columns in four lanes.
template <typename T>
void deep_kernel(const detail::KernelJob& kj) {
    constexpr int lanes = 4;
    LaneFeed<T> feed(kj, *static_cast<const DeepData*>(kj.data));
    Lane<T> lane[lanes];
    bool live[lanes];
    int running = 0;
    for (int i = 0; i < lanes; ++i) running += live[i] = feed.next(lane[i]);
    const bool track = feed.d.exact != nullptr;
    while (running > 0) {
        for (int i = 0; i < lanes; ++i) {
            if (!live[i]) continue;
            const bool done = track ? lane_turn<T, true>(feed.d, feed.o, lane[i], feed.pixel, feed.rebases)
                                    : lane_turn<T, false>(feed.d, feed.o, lane[i], feed.pixel, feed.rebases);
            if (!done) continue;
            feed.finish(lane[i]);
            if (!feed.next(lane[i])) {
                live[i] = false;
                --running;
            }
        }
    }
    feed.drain();
}

// The kernel for extended deltas. A pixel's delta starts below a double's
// range and grows along the orbit; once it is within the range it moves on to
// double arithmetic and the orbit in doubles (the dc it drops is then below
// 2^-700 of the delta's change per step), in lanes of its own.
inline Lane<double> to_double_lane(const Lane<FloatExp>& f) {
    Lane<double> l;
    l.dzx = to_double(f.dzx), l.dzy = to_double(f.dzy);
    l.derx = to_double(f.derx), l.dery = to_double(f.dery);
    l.dcx = to_double(f.dcx), l.dcy = to_double(f.dcy);
    l.m = f.m, l.n = f.n, l.skipped = f.skipped;
    l.c = f.c, l.r = f.r;
    l.offset = f.offset;
    l.lost = f.lost;
    l.probe_at = f.probe_at, l.saved = f.saved, l.spread_then = f.spread_then;
    l.spread_max = f.spread_max;
    l.probing = f.probing, l.interior = f.interior;
    l.jump_x = l.jump_y = 0.0;
    return l;
}

template <bool TRACK>
void run_double_lanes(LaneFeed<FloatExp>& feed, std::vector<Lane<double>>& lanes) {
    const Orbit<double>& od = *static_cast<const Orbit<double>*>(feed.d.orbit_double);
    const double pixel = 0.0;  // below a double: the derivative is far above it
    size_t running = lanes.size();
    std::vector<uint8_t> live(lanes.size(), 1);
    while (running > 0) {
        for (size_t i = 0; i < lanes.size(); ++i) {
            if (!live[i] || !lane_turn<double, TRACK>(feed.d, od, lanes[i], pixel, feed.rebases)) continue;
            live[i] = 0;
            --running;
            feed.finish(lanes[i]);
        }
    }
    lanes.clear();
}

template <bool TRACK>
void extended_run(const detail::KernelJob& kj) {
    constexpr int lanes = 4;
    constexpr int hand_over = 32;  // double lanes gathered before they run
    LaneFeed<FloatExp> feed(kj, *static_cast<const DeepData*>(kj.data));
    std::vector<Lane<double>> handed;
    Lane<FloatExp> lane[lanes];
    bool live[lanes];
    int running = 0;
    for (int i = 0; i < lanes; ++i) running += live[i] = feed.next(lane[i]);
    while (running > 0) {
        for (int i = 0; i < lanes; ++i) {
            if (!live[i]) continue;
            Lane<FloatExp>& l = lane[i];
            if (lane_turn<FloatExp, TRACK>(feed.d, feed.o, l, feed.pixel, feed.rebases)) {
                feed.finish(l);
            } else if (l.dzx.e > -800 || l.dzy.e > -800) {
                handed.push_back(to_double_lane(l));
                if (static_cast<int>(handed.size()) >= hand_over) run_double_lanes<TRACK>(feed, handed);
            } else {
                continue;
            }
            if (!feed.next(l)) {
                live[i] = false;
                --running;
            }
        }
    }
    run_double_lanes<TRACK>(feed, handed);
    feed.drain();
}

inline void deep_kernel_extended(const detail::KernelJob& kj) {
    if (static_cast<const DeepData*>(kj.data)->exact)
        extended_run<true>(kj);
    else
        extended_run<false>(kj);
}

// Whether a lane's next turn leaves the vector kernel's plain step: the
// vector kernel's test, for one lane.
inline bool lane_event(const DeepData& d, const Orbit<double>& o, const Lane<double>& l) {
    if (l.n >= d.limit) return true;
    const int64_t m = l.m;
    const double zx = o.zx[ix(m)] + l.dzx, zy = o.zy[ix(m)] + l.dzy;
    const double zz = zx * zx + zy * zy;
    const double dd = l.dzx * l.dzx + l.dzy * l.dzy;
    return zz > d.r2 || m + 1 >= static_cast<int64_t>(o.zx.size()) || (d.rebase && zz < dd) || dd < o.step_r2[ix(m)];
}

// The vector kernel for double deltas, for a vector type P (P::W lanes,
// masks as bits): 2 P::W pixels in flight, each lane at its own point of the
// reference (gathered). A lane that escapes, reaches the limit, rebases or may
// skip leaves the vectors for one turn of the portable code (lane_turn),
// which decides it exactly as the portable kernel does; the plain steps are
// the same operations in the same order, so the counts do not depend on the
// kernel.
// The second pass in vectors: double-double deltas, the same operations in
// the same order as Double2's (a fused multiply-add for the product's error,
// as the unit's scalar code has), W lanes a vector. No skips and no
// derivative; rebases, escapes and the limit take a turn in the portable code.
// The mask of a vector's live lanes.
template <int W>
unsigned live_bits(const bool* live) {
    unsigned bits = 0;
    for (int k = 0; k < W; ++k) bits |= live[k] ? 1u << k : 0u;
    return bits;
}

template <typename P>
struct WideV {
    typename P::V hi, lo;
};

template <typename P>
WideV<P> wide_two_sum(typename P::V a, typename P::V b) {
    const auto s = P::add(a, b);
    const auto bb = P::sub(s, a);
    return {s, P::add(P::sub(a, P::sub(s, bb)), P::sub(b, bb))};
}

template <typename P>
WideV<P> wide_quick_two_sum(typename P::V a, typename P::V b) {
    const auto s = P::add(a, b);
    return {s, P::sub(b, P::sub(s, a))};
}

template <typename P>
WideV<P> wide_add(WideV<P> a, WideV<P> b) {
    WideV<P> s = wide_two_sum<P>(a.hi, b.hi);
    const WideV<P> t = wide_two_sum<P>(a.lo, b.lo);
    s.lo = P::add(s.lo, t.hi);
    s = wide_quick_two_sum<P>(s.hi, s.lo);
    s.lo = P::add(s.lo, t.lo);
    return wide_quick_two_sum<P>(s.hi, s.lo);
}

template <typename P>
WideV<P> wide_neg(WideV<P> a) {
    const auto z = P::set1(0.0);
    return {P::sub(z, a.hi), P::sub(z, a.lo)};
}

template <typename P>
WideV<P> wide_mul(WideV<P> a, WideV<P> b) {
    const auto p = P::mul(a.hi, b.hi);
    auto e = P::fma(a.hi, b.hi, P::sub(P::set1(0.0), p));
    e = P::add(e, P::add(P::mul(a.hi, b.lo), P::mul(a.lo, b.hi)));
    return wide_quick_two_sum<P>(p, e);
}

template <typename P>
WideV<P> wide_twice(WideV<P> a) {
    const auto two = P::set1(2.0);
    return {P::mul(two, a.hi), P::mul(two, a.lo)};
}

template <typename P>
void wide_vector_pass(LaneFeed<double>& feed, Lane<Double2>* lane, int n) {
    using V = typename P::V;
    using I = typename P::I;
    constexpr int W = P::W;
    constexpr int NV = LaneFeed<double>::wide_lanes / W;
    constexpr int N = NV * W;
    const DeepData& d = feed.d;
    const Orbit<Double2>& o = *static_cast<const Orbit<Double2>*>(d.exact);
    const Double2 wide_pixel = power_of_two(Double2{}, d.pixel_exp);
    const int64_t length = static_cast<int64_t>(o.zx.size());
    bool live[kBound<N>];
    for (int i = 0; i < N; ++i) {
        live[i] = i < n;
        if (!live[i]) lane_start(lane[i], o, lane[0].c, lane[0].r);  // a still lane
    }
    alignas(64) double xh[kBound<N>], xl[kBound<N>], yh[kBound<N>], yl[kBound<N>], cxh[kBound<N>], cxl[kBound<N>], cyh[kBound<N>], cyl[kBound<N>];
    alignas(64) int64_t mm[kBound<N>], nn[kBound<N>];
    auto to_arrays = [&](int i) {
        xh[i] = lane[i].dzx.hi, xl[i] = lane[i].dzx.lo, yh[i] = lane[i].dzy.hi, yl[i] = lane[i].dzy.lo;
        cxh[i] = lane[i].dcx.hi, cxl[i] = lane[i].dcx.lo, cyh[i] = lane[i].dcy.hi, cyl[i] = lane[i].dcy.lo;
        mm[i] = lane[i].m, nn[i] = lane[i].n;
    };
    for (int i = 0; i < N; ++i) to_arrays(i);
    const V r2 = P::set1(d.r2);
    const I last = P::seti1(length - 1);
    const I limit = P::seti1(d.limit);
    int running = n;
    while (running > 0) {
        WideV<P> dzx[kBound<NV>], dzy[kBound<NV>], dcx[kBound<NV>], dcy[kBound<NV>];
        I vm[kBound<NV>], vn[kBound<NV>];
        unsigned vlive[kBound<NV>];
        for (int v = 0; v < NV; ++v) {
            dzx[v] = {P::load(xh + v * W), P::load(xl + v * W)};
            dzy[v] = {P::load(yh + v * W), P::load(yl + v * W)};
            dcx[v] = {P::load(cxh + v * W), P::load(cxl + v * W)};
            dcy[v] = {P::load(cyh + v * W), P::load(cyl + v * W)};
            vm[v] = P::loadi(mm + v * W), vn[v] = P::loadi(nn + v * W);
            vlive[v] = live_bits<W>(live + v * W);
        }
        unsigned event[kBound<NV>];
        bool any = false;
        while (!any) {
            for (int v = 0; v < NV; ++v) {
                WideV<P> zx0, zy0;
                P::points4(o.packed.data(), vm[v], zx0.hi, zx0.lo, zy0.hi, zy0.lo);
                const WideV<P> zx = wide_add<P>(zx0, dzx[v]);
                const WideV<P> zy = wide_add<P>(zy0, dzy[v]);
                const WideV<P> zz = wide_add<P>(wide_mul<P>(zx, zx), wide_mul<P>(zy, zy));
                const WideV<P> dd = wide_add<P>(wide_mul<P>(dzx[v], dzx[v]), wide_mul<P>(dzy[v], dzy[v]));
                unsigned e = P::gt(P::add(zz.hi, zz.lo), r2);
                e |= P::ige(vm[v], last);
                if (d.rebase) e |= P::lt(zz.hi, dd.hi) | (P::eq(zz.hi, dd.hi) & P::lt(zz.lo, dd.lo));
                e |= P::ige(vn[v], limit);
                e &= vlive[v];
                event[v] = e;
                any |= e != 0;
                const unsigned go = vlive[v] & ~e;
                const WideV<P> ax = wide_add<P>(wide_twice<P>(zx0), dzx[v]);
                const WideV<P> ay = wide_add<P>(wide_twice<P>(zy0), dzy[v]);
                const WideV<P> nx =
                    wide_add<P>(wide_add<P>(wide_mul<P>(ax, dzx[v]), wide_neg<P>(wide_mul<P>(ay, dzy[v]))),
                                wide_neg<P>(dcx[v]));
                const WideV<P> ny = wide_add<P>(wide_add<P>(wide_mul<P>(ax, dzy[v]), wide_mul<P>(ay, dzx[v])),
                                                wide_neg<P>(dcy[v]));
                dzx[v] = {P::blend(dzx[v].hi, go, nx.hi), P::blend(dzx[v].lo, go, nx.lo)};
                dzy[v] = {P::blend(dzy[v].hi, go, ny.hi), P::blend(dzy[v].lo, go, ny.lo)};
                vm[v] = P::inc(vm[v], go);
                vn[v] = P::inc(vn[v], go);
            }
        }
        for (int v = 0; v < NV; ++v) {
            P::store(xh + v * W, dzx[v].hi), P::store(xl + v * W, dzx[v].lo);
            P::store(yh + v * W, dzy[v].hi), P::store(yl + v * W, dzy[v].lo);
            P::storei(mm + v * W, vm[v]), P::storei(nn + v * W, vn[v]);
        }
        for (int v = 0; v < NV; ++v) {
            for (unsigned bits = event[v]; bits; bits &= bits - 1) {
                const int i = v * W + __builtin_ctz(bits);
                Lane<Double2>& l = lane[i];
                l.dzx = {xh[i], xl[i]}, l.dzy = {yh[i], yl[i]}, l.m = mm[i], l.n = nn[i];
                if (lane_turn<Double2, false>(d, o, l, wide_pixel, feed.rebases)) {
                    live[i] = false;
                    --running;
                    feed.finish_wide(l);
                }
                to_arrays(i);
            }
        }
    }
}

template <typename P, bool TRACK>
void deep_vector_run(const detail::KernelJob& kj) {
    using V = typename P::V;
    using I = typename P::I;
    constexpr int W = P::W;
    constexpr int NV = 2;  // vectors in flight
    constexpr int N = NV * W;
    LaneFeed<double> feed(kj, *static_cast<const DeepData*>(kj.data));
    feed.vector_pass = wide_vector_pass<P>;
    const DeepData& d = feed.d;
    const Orbit<double>& o = feed.o;
    const int64_t length = static_cast<int64_t>(o.zx.size());
    const double* zx_ref = o.zx.data();
    const double* zy_ref = o.zy.data();
    const double* step_r2 = o.step_r2.data();

    Lane<double> lane[kBound<N>];
    bool live[kBound<N>];
    int running = 0;
    for (int i = 0; i < N; ++i) running += live[i] = feed.next(lane[i]);

    alignas(64) double dzx[kBound<N>], dzy[kBound<N>], derx[kBound<N>], dery[kBound<N>], dcx[kBound<N>], dcy[kBound<N>];
    alignas(64) int64_t mm[kBound<N>], nn[kBound<N>], stop[kBound<N>];
    alignas(64) double smax[kBound<N>];
    // A lane leaves the vectors at the limit, or for its interior check.
    const bool probes = TRACK && d.interior;
    auto to_arrays = [&](int i) {
        dzx[i] = lane[i].dzx, dzy[i] = lane[i].dzy, derx[i] = lane[i].derx, dery[i] = lane[i].dery;
        dcx[i] = lane[i].dcx, dcy[i] = lane[i].dcy, mm[i] = lane[i].m, nn[i] = lane[i].n;
        stop[i] = probes ? std::min(d.limit, lane[i].probe_at) : d.limit;
        smax[i] = lane[i].spread_max;
    };
    auto from_arrays = [&](int i) {
        lane[i].dzx = dzx[i], lane[i].dzy = dzy[i], lane[i].derx = derx[i], lane[i].dery = dery[i];
        lane[i].m = mm[i], lane[i].n = nn[i];
        lane[i].spread_max = smax[i];
    };
    for (int i = 0; i < N; ++i) {
        if (!live[i]) lane_start(lane[i], o, 0, 0), lane[i].dcx = lane[i].dcy = 0.0;  // a still lane at Z0
        to_arrays(i);
    }

    const V r2 = P::set1(d.r2);
    const V two = P::set1(2.0);
    const V pixel = P::set1(feed.pixel);
    const I last = P::seti1(length - 1);
    while (running > 0) {
        V vdzx[NV], vdzy[NV], vderx[NV], vdery[NV], vdcx[NV], vdcy[NV], vsmax[NV];
        I vm[NV], vn[NV], vstop[NV];
        unsigned vlive[NV];
        for (int v = 0; v < NV; ++v) {
            vdzx[v] = P::load(dzx + v * W), vdzy[v] = P::load(dzy + v * W);
            vderx[v] = P::load(derx + v * W), vdery[v] = P::load(dery + v * W);
            vsmax[v] = P::load(smax + v * W);
            vdcx[v] = P::load(dcx + v * W), vdcy[v] = P::load(dcy + v * W);
            vm[v] = P::loadi(mm + v * W), vn[v] = P::loadi(nn + v * W), vstop[v] = P::loadi(stop + v * W);
            vlive[v] = live_bits<W>(live + v * W);
        }
        unsigned event[NV];
        bool any = false;
        while (!any) {
            for (int v = 0; v < NV; ++v) {
                V zx0, zy0, sr2;
                P::points(zx_ref, zy_ref, step_r2, o.packed.data(), vm[v], zx0, zy0, sr2);
                const V zx = P::add(zx0, vdzx[v]);
                const V zy = P::add(zy0, vdzy[v]);
                const V zz = P::add(P::mul(zx, zx), P::mul(zy, zy));
                const V dd = P::add(P::mul(vdzx[v], vdzx[v]), P::mul(vdzy[v], vdzy[v]));
                unsigned e = P::gt(zz, r2);
                e |= P::ige(vm[v], last);
                if (d.rebase) e |= P::lt(zz, dd);
                e |= P::lt(dd, sr2);
                e |= P::ige(vn[v], vstop[v]);
                e &= vlive[v];
                event[v] = e;
                any |= e != 0;
                const unsigned go = vlive[v] & ~e;
                if constexpr (TRACK) {
                    const V nx = P::sub(
                        P::mul(two, P::sub(P::mul(zx, vderx[v]), P::mul(zy, vdery[v]))),
                        pixel);
                    const V ny =
                        P::mul(two, P::add(P::mul(zx, vdery[v]), P::mul(zy, vderx[v])));
                    vderx[v] = P::blend(vderx[v], go, nx);
                    vdery[v] = P::blend(vdery[v], go, ny);
                    if (probes) {
                        const V sp = P::add(P::mul(vderx[v], vderx[v]), P::mul(vdery[v], vdery[v]));
                        vsmax[v] = P::blend(vsmax[v], P::gt(sp, vsmax[v]), sp);
                    }
                }
                const V ax = P::add(P::mul(two, zx0), vdzx[v]);
                const V ay = P::add(P::mul(two, zy0), vdzy[v]);
                const V nx =
                    P::sub(P::sub(P::mul(ax, vdzx[v]), P::mul(ay, vdzy[v])), vdcx[v]);
                const V ny =
                    P::sub(P::add(P::mul(ax, vdzy[v]), P::mul(ay, vdzx[v])), vdcy[v]);
                vdzx[v] = P::blend(vdzx[v], go, nx);
                vdzy[v] = P::blend(vdzy[v], go, ny);
                vm[v] = P::inc(vm[v], go);
                vn[v] = P::inc(vn[v], go);
            }
        }
        for (int v = 0; v < NV; ++v) {
            P::store(dzx + v * W, vdzx[v]), P::store(dzy + v * W, vdzy[v]);
            P::store(derx + v * W, vderx[v]), P::store(dery + v * W, vdery[v]);
            P::store(smax + v * W, vsmax[v]);
            P::storei(mm + v * W, vm[v]), P::storei(nn + v * W, vn[v]);
        }
        for (int v = 0; v < NV; ++v) {
            for (unsigned bits = event[v]; bits; bits &= bits - 1) {
                const int i = v * W + __builtin_ctz(bits);
                from_arrays(i);
                // The turns that follow one another out of the vectors (a run
                // of skips) stay here.
                bool done;
                int turns = 0;
                do {
                    done = lane_turn<double, TRACK>(d, o, lane[i], feed.pixel, feed.rebases);
                } while (!done && ++turns < 64 && lane_event(d, o, lane[i]));
                if (done) {
                    feed.finish(lane[i]);
                    if (!feed.next(lane[i])) {
                        live[i] = false;
                        --running;
                        lane_start(lane[i], o, 0, 0);
                        lane[i].dcx = lane[i].dcy = 0.0;
                    }
                }
                to_arrays(i);
            }
        }
    }
    feed.drain();
}

template <typename P>
void deep_vector_kernel(const detail::KernelJob& kj) {
    if (static_cast<const DeepData*>(kj.data)->exact)
        deep_vector_run<P, true>(kj);
    else
        deep_vector_run<P, false>(kj);
}

}  // namespace

namespace detail {
// The double-delta kernel with AVX-512 or AVX2 vectors, where the processor
// has them (compiled: false when the unit was built without them).
bool deep_avx512_compiled();
void deep_kernel_avx512(const KernelJob& job);
bool deep_avx2_compiled();
void deep_kernel_avx2(const KernelJob& job);
}  // namespace detail

}  // namespace dyn
