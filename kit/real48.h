// The 6-byte real of every data file: byte 0 the exponent with bias 129 (0 means
// the value 0), bytes 1..5 the mantissa least significant byte first with an
// implied leading 1, bit 7 of byte 5 the sign.
#pragma once

#include <array>
#include <cstdint>

namespace kit {

using Real48 = std::array<uint8_t, 6>;

// Nearest value, halves to even. Magnitudes below the smallest form become 0,
// magnitudes above the largest saturate to the largest; NaN becomes 0.
Real48 real48_encode(double x);
double real48_decode(const Real48& r);
void real48_put(uint8_t* bytes, double x);
double real48_get(const uint8_t* bytes);

}  // namespace kit
