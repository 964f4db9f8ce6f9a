// The 6-byte real of the data files, converted to and from double with integer
// arithmetic on the bit patterns, so that no rounding mode or overflow of the
// machine's floating point can change the bytes written.
#include "kit/real48.h"

#include <bit>
#include <cmath>

namespace kit {

namespace {

constexpr int kBias = 129;
constexpr int kMantissaBits = 39;                        // stored, after the implied 1
constexpr uint64_t kMantissaMask = (uint64_t{1} << kMantissaBits) - 1;

Real48 largest(bool negative) {
    Real48 r{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    if (negative) r[5] |= 0x80;
    return r;
}

}  // namespace

Real48 real48_encode(double x) {
    Real48 r{};
    if (std::isnan(x)) return r;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF) return largest(negative);  // infinity
    // Zero and the subnormal doubles lie far below the smallest form (2^-128).
    if (biased == 0) return r;

    // 53-bit significand with its leading 1, cut to 40 bits: 13 bits go.
    uint64_t sig = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    constexpr int kDrop = 52 - kMantissaBits;
    const uint64_t dropped = sig & ((uint64_t{1} << kDrop) - 1);
    const uint64_t half = uint64_t{1} << (kDrop - 1);
    sig >>= kDrop;
    if (dropped > half || (dropped == half && (sig & 1) != 0)) ++sig;
    int exponent = biased - 1023;
    if (sig >> (kMantissaBits + 1)) {  // rounded up to the next power of two
        sig >>= 1;
        ++exponent;
    }
    const int e = exponent + kBias;
    // After rounding: a magnitude still below 2^-128 has no form and becomes 0;
    // one above the largest form is held at the largest, keeping its sign.
    if (e < 1) return r;
    if (e > 255) return largest(negative);

    const uint64_t m = sig & kMantissaMask;
    r[0] = static_cast<uint8_t>(e);
    for (int i = 0; i < 5; ++i) r[1 + i] = static_cast<uint8_t>(m >> (8 * i));
    if (negative) r[5] |= 0x80;
    return r;
}

double real48_decode(const Real48& r) {
    if (r[0] == 0) return 0.0;
    uint64_t m = 0;
    for (int i = 0; i < 5; ++i) m |= uint64_t{r[1 + i]} << (8 * i);
    const bool negative = (m >> kMantissaBits) != 0;
    m &= kMantissaMask;
    // 40 significant bits and exponents -128..126 are exact in a double.
    const double v = std::ldexp(static_cast<double>(m | (uint64_t{1} << kMantissaBits)),
                                r[0] - kBias - kMantissaBits);
    return negative ? -v : v;
}

void real48_put(uint8_t* bytes, double x) {
    const Real48 r = real48_encode(x);
    for (int i = 0; i < 6; ++i) bytes[i] = r[static_cast<size_t>(i)];
}

double real48_get(const uint8_t* bytes) {
    Real48 r;
    for (int i = 0; i < 6; ++i) r[static_cast<size_t>(i)] = bytes[i];
    return real48_decode(r);
}

}  // namespace kit
