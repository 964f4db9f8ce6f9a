// The 6-byte real of every data file: byte 0 the exponent with bias 129 (0 means
// the value 0), bytes 1..5 the mantissa least significant byte first with an
// implied leading 1, bit 7 of byte 5 the sign.
//
// Conversions work on the bit pattern of the IEEE double with integer
// arithmetic only, so no rounding mode or overflow of the machine's floating
// point can change the bytes, and no table or library call sits in the loops
// of the level files, which convert millions of values a second.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/compat.h"

namespace kit {

using Real48 = std::array<uint8_t, 6>;

namespace real48_detail {

constexpr int kBias = 129;
constexpr int kMantissaBits = 39;  // stored, after the implied 1
constexpr uint64_t kMantissaMask = (uint64_t{1} << kMantissaBits) - 1;
constexpr uint64_t kLargest = 0x7FFFFFFFFFFFull;  // exponent 255, mantissa all ones, sign clear

}  // namespace real48_detail

// The 6 bytes as a 48-bit integer, byte i at bits 8i..8i+7. Nearest value,
// halves to even. Magnitudes below the smallest form become 0, magnitudes
// above the largest saturate to the largest; NaN becomes 0.
inline uint64_t real48_bits(double x) {
    using namespace real48_detail;
    const uint64_t bits = plat::bit_cast<uint64_t>(x);
    const uint64_t sign = bits >> 63;
    const uint64_t biased = (bits >> 52) & 0x7FF;
    // Zero and the subnormal doubles lie far below the smallest form (2^-128).
    if (biased == 0) return 0;
    if (biased == 0x7FF) return (bits & ((uint64_t{1} << 52) - 1)) != 0 ? 0 : kLargest | sign << 47;
    // Exponent and significand side by side: rounding the 13 dropped bits
    // carries into the exponent when the significand rounds up to the next
    // power of two.
    constexpr int kDrop = 52 - kMantissaBits;
    uint64_t mag = bits & ~(uint64_t{1} << 63);
    mag += ((uint64_t{1} << (kDrop - 1)) - 1) + ((mag >> kDrop) & 1);
    mag >>= kDrop;
    const int64_t e = static_cast<int64_t>(mag >> kMantissaBits) - 1023 + kBias;
    if (e < 1) return 0;
    if (e > 255) return kLargest | sign << 47;
    return static_cast<uint64_t>(e) | (mag & kMantissaMask) << 8 | sign << 47;
}

inline double real48_value(uint64_t v) {
    using namespace real48_detail;
    const uint64_t e = v & 0xFF;
    if (e == 0) return 0.0;
    // 40 significant bits and exponents -128..126 are exact in a double.
    const uint64_t bits = ((v >> 47) & 1) << 63 | (e - kBias + 1023) << 52 | ((v >> 8) & kMantissaMask) << 13;
    return plat::bit_cast<double>(bits);
}

inline void real48_put(uint8_t* bytes, double x) {
    const uint64_t v = real48_bits(x);
    if constexpr (std::endian::native == std::endian::little) {
        const auto lo = static_cast<uint32_t>(v);
        const auto hi = static_cast<uint16_t>(v >> 32);
        std::memcpy(bytes, &lo, 4);
        std::memcpy(bytes + 4, &hi, 2);
    } else {
        for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline double real48_get(const uint8_t* bytes) {
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t lo;
        uint16_t hi;
        std::memcpy(&lo, bytes, 4);
        std::memcpy(&hi, bytes + 4, 2);
        v = lo | uint64_t{hi} << 32;
    } else {
        for (int i = 0; i < 6; ++i) v |= uint64_t{bytes[i]} << (8 * i);
    }
    return real48_value(v);
}

inline Real48 real48_encode(double x) {
    Real48 r;
    real48_put(r.data(), x);
    return r;
}

inline double real48_decode(const Real48& r) { return real48_get(r.data()); }

}  // namespace kit
