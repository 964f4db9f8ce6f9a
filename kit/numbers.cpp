// Number text as the programs write it on screen and read it from typed lines.
#include "kit/numbers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/compat.h"

namespace kit {

namespace {

// A double has at most 1074 decimals after the point when written exactly, so
// this many digits always hold the exact binary value plus the rounding digit.
constexpr int kExactDecimals = 1075;

std::string pad_left(std::string s, int w) {
    if (w > 0 && static_cast<int>(s.size()) < w) s.insert(0, static_cast<size_t>(w) - s.size(), ' ');
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

size_t skip_blanks(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    return i;
}

}  // namespace

std::string format_real(double x, int w, int d) {
    if (d < 0) d = 0;
    if (!std::isfinite(x)) {
        // Nothing in the programs should produce these, but a label must still
        // show that something went wrong rather than a plausible number.
        return pad_left(std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf"), w);
    }
    const bool negative = std::signbit(x);
    const double a = std::fabs(x);

    // The exact decimal expansion of the binary value: the rounding below then
    // sees true halves only where the value really is a half (0.125 to 2
    // decimals rounds up, while 0.145 is a little below its half and rounds down).
    const std::string digits = plat::fixed_text(a, kExactDecimals);  // "<int>.<1075 decimals>"
    const size_t point = digits.find('.');
    std::string int_part = digits.substr(0, point);
    std::string frac = digits.substr(point + 1);

    std::string kept_frac;
    bool round_up = false;
    if (d < static_cast<int>(frac.size())) {
        kept_frac = frac.substr(0, static_cast<size_t>(d));
        round_up = frac[static_cast<size_t>(d)] >= '5';  // at least a half: away from zero
    } else {
        kept_frac = frac + std::string(static_cast<size_t>(d) - frac.size(), '0');
    }
    std::string all = int_part + kept_frac;
    if (round_up) {
        int i = static_cast<int>(all.size()) - 1;
        while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
        if (i >= 0)
            ++all[static_cast<size_t>(i)];
        else
            all.insert(all.begin(), '1');
    }
    const size_t int_len = all.size() - static_cast<size_t>(d);
    std::string out = all.substr(0, int_len);
    if (d > 0) {
        out.push_back('.');
        out.append(all, int_len);
    }

    // A value that rounds to zero prints without a sign: "-0.00" would claim a
    // negative number the label cannot show.
    const bool all_zero = std::all_of(all.begin(), all.end(), [](char c) { return c == '0'; });
    if (negative && !all_zero) out.insert(out.begin(), '-');
    return pad_left(out, w);
}

std::string format_int(long n, int w) { return pad_left(std::to_string(n), w); }

bool parse_real(std::string_view text, double& x) {
    x = 0;
    size_t i = skip_blanks(text);
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t int_digits = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == int_digits) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const size_t frac_digits = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == frac_digits) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t exp_digits = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == exp_digits) return false;
    }
    if (i != text.size()) return false;

    // The text is known to be a plain decimal number, so strtod sees nothing it
    // could read differently (no hex, no "inf", no locale-specific separators
    // beyond the C locale's point, which the programs never change).
    const std::string number(text.substr(start, i - start));
    errno = 0;
    const double v = std::strtod(number.c_str(), nullptr);
    // Overflow to infinity is rejected: no caller can work with it, and asking
    // again is what an out-of-range reply gets everywhere else. Underflow keeps
    // strtod's nearest value (0 or a tiny one), which is what the user meant.
    if (std::isinf(v)) return false;
    x = v;
    return true;
}

namespace {

// An integer in lo..hi; a reply that does not fit is asked for again rather
// than wrapped: a wrapped value would silently be a different number from the
// one typed. In 64 bits: a long has 32 in the web build, where -INT32_MIN
// would overflow.
bool parse_int_within(std::string_view text, int64_t lo, int64_t hi, int64_t& n) {
    n = 0;
    size_t i = skip_blanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    size_t first = i;
    const bool hex = i < text.size() && text[i] == '$';
    if (hex) first = ++i;
    const int64_t limit = std::max(-lo, hi) + 1;
    for (; i < text.size(); ++i) {
        const int digit = hex ? hex_value(text[i]) : (is_digit(text[i]) ? text[i] - '0' : -1);
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + digit;
        if (value > limit) value = limit + 1;  // stays out of range without overflowing
    }
    if (i == first) return false;
    if (negative) value = -value;
    if (value < lo || value > hi) return false;
    n = value;
    return true;
}

}  // namespace

bool parse_int16(std::string_view text, int16_t& n) {
    int64_t v = 0;
    const bool ok = parse_int_within(text, -32768, 32767, v);
    n = static_cast<int16_t>(v);
    return ok;
}

bool parse_int32(std::string_view text, int32_t& n) {
    int64_t v = 0;
    const bool ok = parse_int_within(text, INT32_MIN, INT32_MAX, v);
    n = static_cast<int32_t>(v);
    return ok;
}

}  // namespace kit
