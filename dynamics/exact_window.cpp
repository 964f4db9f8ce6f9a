#include "dynamics/exact_window.h"

#include "dynamics/deep_zoom.h"
#include "platform/compat.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace dyn {

namespace {

// Header-only, so the same arithmetic builds where no big-number library is
// installed. Its / truncates toward zero like the built-in integers; the
// roundings below only ever divide magnitudes, or divide exactly, so the
// direction of truncation never shows.
using boost::multiprecision::cpp_int;

// m * 10^e, m without trailing zeros (0 has e = 0).
struct Dec {
    cpp_int m;
    long e = 0;
};

// No window's pixels need more decimals than kMaxExactDecimals, and no corner
// may stand farther than a double reaches; an exponent beyond this bound can
// only make one of the two true, so it is refused before any power is formed.
constexpr long kMaxExponent = 1000000;
// Plain digits while they need at most this many zeros before or after them.
constexpr long kPlainZeros = 20;

cpp_int pow10(long n) { return boost::multiprecision::pow(cpp_int(10), static_cast<unsigned>(n)); }

// The decimal digits of |m|, without sign.
std::string digits_of(const cpp_int& m) { return cpp_int(abs(m)).str(); }

// The number of decimal digits of m (1 for 0). Decimal text costs time
// quadratic in the length here, so the count starts from the bit length:
// 2^b <= |m| < 2^(b+1) puts it at floor(b log10 2) + 1 or one more, and one
// below that estimate is certainly not too high whatever the rounding.
long digit_count(const cpp_int& m) {
    if (m == 0) return 1;
    const cpp_int a = abs(m);
    const double bits = static_cast<double>(msb(a));
    long n = std::max(1L, static_cast<long>(std::floor(bits * 0.30102999566398120)));  // a >= 10^(n-1)
    for (cpp_int p = pow10(n); a >= p; p *= 10) ++n;
    return n;
}

void normalise(Dec& d) {
    if (d.m == 0) {
        d.e = 0;
        return;
    }
    // Strip the trailing zeros, nineteen at a time while they last (the
    // largest power of ten in one limb), then one at a time.
    const cpp_int big = pow10(19);
    cpp_int q, r;
    for (;;) {
        divide_qr(d.m, big, q, r);
        if (r != 0) break;
        d.m.swap(q);
        d.e += 19;
    }
    for (;;) {
        divide_qr(d.m, cpp_int(10), q, r);
        if (r != 0) break;
        d.m.swap(q);
        d.e += 1;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool parse_dec(std::string_view t, Dec& out) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string digits;
    const size_t int_start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    if (i == int_start) return false;
    digits.append(t.substr(int_start, i - int_start));
    long frac = 0;
    if (i < t.size() && t[i] == '.') {
        const size_t frac_start = ++i;
        while (i < t.size() && is_digit(t[i])) ++i;
        if (i == frac_start) return false;
        digits.append(t.substr(frac_start, i - frac_start));
        frac = static_cast<long>(i - frac_start);
    }
    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
        const size_t exp_start = i;
        for (; i < t.size() && is_digit(t[i]); ++i) {
            exponent = exponent * 10 + (t[i] - '0');
            if (exponent > kMaxExponent) return false;
        }
        if (i == exp_start) return false;
        if (exp_negative) exponent = -exponent;
    }
    if (i != t.size()) return false;
    // Leading and trailing zeros carry no value: strip them from the text
    // before it becomes a number.
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        out = Dec{};
        return true;
    }
    const size_t last = digits.find_last_not_of('0');
    const long trailing = static_cast<long>(digits.size() - 1 - last);
    // Never with a leading zero: the string constructor would read it as octal.
    out.m = cpp_int(digits.substr(first, last - first + 1));
    if (negative) out.m = -out.m;
    out.e = exponent - frac + trailing;
    return std::abs(out.e) <= 2 * kMaxExponent;
}

std::string to_text(const Dec& d) {
    if (d.m == 0) return "0";
    const std::string s = digits_of(d.m);
    const long n = static_cast<long>(s.size());
    std::string out = d.m < 0 ? "-" : "";
    const long point = n + d.e;  // digits before the point
    if (d.e >= 0 && d.e <= kPlainZeros) {
        out += s;
        out.append(static_cast<size_t>(d.e), '0');
    } else if (d.e < 0 && point > 0) {
        out += s.substr(0, static_cast<size_t>(point));
        out += '.';
        out += s.substr(static_cast<size_t>(point));
    } else if (d.e < 0 && -point <= kPlainZeros) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += s;
    } else {
        out += s[0];
        if (n > 1) out += "." + s.substr(1);
        out += "e" + std::to_string(d.e + n - 1);
    }
    return out;
}

// Exact canonical texts only come from this module, but a text handed in from
// elsewhere (a file) that does not parse counts as 0 rather than failing.
Dec dec(const std::string& text) {
    Dec d;
    if (!parse_dec(text, d)) return Dec{};
    return d;
}

// a and b as integers over the same power of ten.
void align(const Dec& a, const Dec& b, cpp_int& ia, cpp_int& ib, long& e) {
    e = std::min(a.e, b.e);
    ia = a.m * pow10(a.e - e);
    ib = b.m * pow10(b.e - e);
}

Dec sum(const Dec& a, const Dec& b, int sign_b) {
    cpp_int ia, ib;
    long e;
    align(a, b, ia, ib, e);
    Dec d{sign_b > 0 ? cpp_int(ia + ib) : cpp_int(ia - ib), e};
    normalise(d);
    return d;
}

int compare(const Dec& a, const Dec& b) {
    cpp_int ia, ib;
    long e;
    align(a, b, ia, ib, e);
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// n / d rounded to the nearest integer, halves away from zero (d != 0).
cpp_int round_div(const cpp_int& n, const cpp_int& d) {
    const cpp_int an = abs(n), ad = abs(d);
    cpp_int q = (2 * an + ad) / (2 * ad);
    return n.sign() * d.sign() < 0 ? cpp_int(-q) : q;
}

// base + mult * span / div rounded to `decimals` decimals (halves away from zero).
Dec affine_rounded(const Dec& base, long mult, const Dec& span, long div, long decimals) {
    cpp_int b, s;
    long e;
    align(base, span, b, s, e);
    cpp_int num = b * div + s * mult;
    cpp_int den = div;
    const long shift = e + decimals;
    if (shift >= 0)
        num *= pow10(shift);
    else
        den *= pow10(-shift);
    Dec d{round_div(num, den), -decimals};
    normalise(d);
    return d;
}

Dec half(const Dec& a) {
    Dec d{a.m * 5, a.e - 1};
    normalise(d);
    return d;
}

Dec twice(const Dec& a) {
    Dec d{a.m * 2, a.e};
    normalise(d);
    return d;
}

long decimals_for(const Dec& span, int pixels) {
    if (span.m <= 0 || pixels <= 0) return 0;
    const cpp_int p = 100 * pixels;
    // The smallest k with m * 10^k >= p lies next to the difference of their lengths.
    const long k0 = digit_count(p) - digit_count(span.m);
    long k = k0 - 1;
    for (;; ++k) {
        const bool enough = k >= 0 ? span.m * pow10(k) >= p : span.m >= p * pow10(-k);
        if (enough) break;
    }
    return std::max(0L, k - span.e);
}

int saturated16(const cpp_int& v) {
    if (v < -32768) return -32768;
    if (v > 32767) return 32767;
    return v.convert_to<int>();
}

// floor(log10 |d|) for d != 0.
long magnitude(const Dec& d) { return digit_count(d.m) - 1 + d.e; }

// d rounded to the decimal place 10^place, written as <d>.<ddd>e<exp> with all
// the digits kept there, zeros included: they say how fine the value is.
std::string scientific(const Dec& d, long place) {
    cpp_int num = d.m, den = 1;
    const long shift = d.e - place;
    if (shift >= 0)
        num *= pow10(shift);
    else
        den = pow10(-shift);
    const cpp_int r = round_div(num, den);
    if (r == 0) return "0";
    const std::string s = digits_of(r);
    std::string out = r < 0 ? "-" : "";
    out += s[0];
    if (s.size() > 1) out += "." + s.substr(1);
    return out + "e" + std::to_string(place + static_cast<long>(s.size()) - 1);
}

struct Spans {
    Dec x_min, x_max, y_min, y_max, width, height;
};

Spans spans(const ExactWindow& w) {
    Spans s{dec(w.x_min), dec(w.x_max), dec(w.y_min), dec(w.y_max), {}, {}};
    s.width = sum(s.x_max, s.x_min, -1);
    s.height = sum(s.y_max, s.y_min, -1);
    return s;
}

}  // namespace

bool parse_exact(std::string_view text, std::string& exact) {
    Dec d;
    if (!parse_dec(text, d)) return false;
    exact = to_text(d);
    return true;
}

std::string exact_of_double(double v) {
    const std::string shortest = plat::shortest_text(v);
    std::string exact;
    if (!parse_exact(shortest, exact)) return "0";
    return exact;
}

double nearest_double(const std::string& exact) { return std::strtod(exact.c_str(), nullptr); }

ExactWindow exact_window_of(double x_min, double x_max, double y_min, double y_max) {
    return {exact_of_double(x_min), exact_of_double(x_max), exact_of_double(y_min), exact_of_double(y_max)};
}

std::string exact_difference(const std::string& a, const std::string& b) { return to_text(sum(dec(a), dec(b), -1)); }
bool exact_less(const std::string& a, const std::string& b) { return compare(dec(a), dec(b)) < 0; }
bool exact_equal(const std::string& a, const std::string& b) { return compare(dec(a), dec(b)) == 0; }

std::string lower_edge_for_shape(const std::string& top, const std::string& left, const std::string& right) {
    const Dec width = sum(dec(right), dec(left), -1);
    Dec three_quarters{width.m * 75, width.e - 2};
    normalise(three_quarters);
    return to_text(sum(dec(top), three_quarters, -1));
}

int exact_column_of(const ExactWindow& w, int max_x, const std::string& x) {
    const Spans s = spans(w);
    if (s.width.m == 0) return 0;
    cpp_int a, span;
    long e;
    align(sum(dec(x), s.x_min, -1), s.width, a, span, e);
    return saturated16(round_div(a * max_x, span));
}

int exact_row_of(const ExactWindow& w, int max_y, const std::string& y) {
    const Spans s = spans(w);
    const Dec v = dec(y);
    if (compare(v, s.y_max) > 0) return -1;
    if (compare(v, s.y_min) < 0) return max_y + 1;
    if (s.height.m == 0) return 0;
    cpp_int a, span;
    long e;
    align(sum(s.y_max, v, -1), s.height, a, span, e);
    return saturated16(round_div(a * max_y, span));
}

long decimals_for_pixel(const std::string& span, int pixels) { return decimals_for(dec(span), pixels); }

std::string typed_digits(const std::string& exact, long decimals) {
    const Dec d = dec(exact);
    cpp_int m = d.m;
    // Rounded once more in case the value had more decimals than asked for.
    const long shift = d.e + decimals;
    m = shift >= 0 ? cpp_int(m * pow10(shift)) : round_div(m, pow10(-shift));
    std::string s = digits_of(m);
    if (decimals > 0) {
        if (static_cast<long>(s.size()) <= decimals) s.insert(0, static_cast<size_t>(decimals + 1) - s.size(), '0');
        s.insert(s.size() - static_cast<size_t>(decimals), 1, '.');
    }
    return (m < 0 ? "-" : "") + s;
}

ExactPoint exact_point_of_pixel(const ExactWindow& w, int max_x, int max_y, int col, int row) {
    const Spans s = spans(w);
    return {to_text(affine_rounded(s.x_min, col, s.width, max_x, decimals_for(s.width, max_x))),
            to_text(affine_rounded(s.y_max, -row, s.height, max_y, decimals_for(s.height, max_y)))};
}

bool doubles_map_pixels(const ExactWindow& w, int max_x, int max_y) {
    const auto resolves = [](const std::string& lo, const std::string& hi, int pixels) {
        const double a = nearest_double(lo), b = nearest_double(hi);
        const double pixel = (b - a) / pixels;
        return pixel > 0 && std::isfinite(pixel) && pixel >= std::ldexp(std::max(std::fabs(a), std::fabs(b)), -36);
    };
    return resolves(w.x_min, w.x_max, max_x) && resolves(w.y_min, w.y_max, max_y);
}

const char* exact_window_problem(const ExactWindow& w, int max_x, int max_y) {
    const Spans s = spans(w);
    if (s.width.m == 0 || s.height.m == 0) return "empty window: choose another right edge";
    if (s.width.m < 0 || s.height.m < 0) return "right edge left of the left edge: choose another one";
    // Every corner and both spans must be finite as doubles: the status line,
    // the grid and the stored record show them so.
    for (const Dec* d : {&s.x_min, &s.x_max, &s.y_min, &s.y_max, &s.width, &s.height})
        if (d->m != 0 && magnitude(*d) > 307) return "window too large: choose another right edge";
    // The engine takes corners of at most as many characters as a reply.
    const std::size_t longest = std::max({w.x_min.size(), w.x_max.size(), w.y_min.size(), w.y_max.size()});
    const bool long_corner = longest > kMaxExactReply;
    if (long_corner || decimals_for(s.width, max_x) > kMaxExactDecimals ||
        decimals_for(s.height, max_y) > kMaxExactDecimals)
        return "window too deep: its pixels need more than 100000 decimals";
    if (!deep_engine_present() && needs_deep(w, max_x, max_y)) return "window too deep for this build: choose another one";
    return nullptr;
}

bool drag_corners(const ExactWindow& w, int max_x, int max_y, int c0, int r0, int c1, int r1,
                  ExactPoint& upper_left, std::string& right) {
    const int left = std::min(c0, c1), right_col = std::max(c0, c1);
    const int top = std::min(r0, r1);
    const long dx = right_col - left, dy = std::abs(r1 - r0);
    if (dx == 0 && dy == 0) return false;
    const Spans s = spans(w);
    upper_left = exact_point_of_pixel(w, max_x, max_y, left, top);
    const long decimals = decimals_for(s.width, max_x);
    // Wide as dragged, unless the drag's height makes a wider 4 : 3 rectangle:
    // dx * width / max_x against dy * height / max_y * 4 / 3.
    cpp_int wi, hi;
    long e;
    align(s.width, s.height, wi, hi, e);
    if (wi * dx * 3 * max_y >= hi * dy * 4 * max_x)
        right = to_text(affine_rounded(s.x_min, right_col, s.width, max_x, decimals));
    else
        right = to_text(affine_rounded(dec(upper_left.x), dy * 4, s.height, 3L * max_y, decimals));
    return true;
}

ExactWindow zoom_about_pixel(const ExactWindow& w, int max_x, int max_y, int col, int row, bool zoom_in) {
    const Spans s = spans(w);
    const Dec width = zoom_in ? half(s.width) : twice(s.width);
    const Dec height = zoom_in ? half(s.height) : twice(s.height);
    // The point of (col, row) stays: x_min moves by col pixels of the old
    // window less col pixels of the new one, y_max likewise by rows.
    const Dec x_min = affine_rounded(s.x_min, col, sum(s.width, width, -1), max_x, decimals_for(width, max_x));
    const Dec y_max = affine_rounded(s.y_max, -row, sum(s.height, height, -1), max_y, decimals_for(height, max_y));
    return {to_text(x_min), to_text(sum(x_min, width, 1)), to_text(sum(y_max, height, -1)), to_text(y_max)};
}

ExactGrid exact_window_grid(const ExactWindow& w, int max_x, int max_y, int max_lines) {
    ExactGrid g;
    const Spans s = spans(w);
    if (s.height.m <= 0 || s.width.m <= 0) return g;
    // d = 10^-j: the first j >= 1 with height > 10 d, from the height's magnitude.
    long j = std::max(1L, 1 - magnitude(s.height));
    while (compare(s.height, Dec{10, -j}) <= 0) ++j;
    while (j > 1 && compare(s.height, Dec{10, -(j - 1)}) > 0) --j;
    const Dec d{1, -j};
    // nearest(v / d) for a decimal v: v * 10^j rounded.
    const auto in_steps = [&](const Dec& v) { return affine_rounded(Dec{}, 1, v, 1, j); };
    const Dec steps = in_steps(s.height);  // a whole number of steps
    const cpp_int steps_int = steps.m * pow10(steps.e + j);
    const cpp_int m = steps_int / 10;
    // nearest(m d max / span), as integers over a common power of ten.
    const auto spacing = [&](const Dec& span, int pixels) {
        cpp_int a, b;
        long e;
        align(Dec{m * pixels, -j}, span, a, b, e);
        return round_div(a, b);
    };
    const cpp_int row_step = spacing(s.height, max_y), col_step = spacing(s.width, max_x);
    const auto line = [&](const Dec& edge, long k) {
        const Dec start = in_steps(edge);
        Dec v{(start.m * pow10(start.e + j) + k * m), -j};
        normalise(v);
        return to_text(v);
    };
    for (long k = 1; k <= max_lines; ++k) {
        const std::string y = line(s.y_min, k);
        const int row = exact_row_of(w, max_y, y);
        g.rows.push_back({row, nearest_double(y)});
        if (row < 2 * row_step) break;
    }
    for (long k = 1; k <= max_lines; ++k) {
        const std::string x = line(s.x_min, k);
        const int col = exact_column_of(w, max_x, x);
        g.columns.push_back({col, nearest_double(x)});
        if (col > max_x - 2 * col_step) break;
    }
    return g;
}

std::string centre_and_width(const ExactWindow& w) {
    const Spans s = spans(w);
    const Dec cx = half(sum(s.x_min, s.x_max, 1));
    const Dec cy = half(sum(s.y_min, s.y_max, 1));
    if (s.width.m <= 0) return "centre x = " + to_text(cx) + ", y = " + to_text(cy) + ", width 0";
    const long place = magnitude(s.width) - 1;
    return "centre x = " + scientific(cx, place) + ", y = " + scientific(cy, place) + ", width " +
           scientific(s.width, magnitude(s.width) - 2);
}

}  // namespace dyn
