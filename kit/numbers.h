// Number text as the programs write and read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// x rounded to d decimals (halves away from zero), fixed-point, a leading minus
// sign when negative, right-aligned in w characters and wider when needed.
std::string format_real(double x, int w, int d);
// n right-aligned in w characters; just its digits when w < 1.
std::string format_int(long n, int w);

// Leading blanks skipped; optional sign, digits, optional '.' and digits,
// optional exponent (E or e, optional sign, digits). Anything after the number,
// or nothing at all, fails. A failed parse sets x to 0.
bool parse_real(std::string_view text, double& x);
// Optional sign and decimal digits, or optional sign, '$' and hexadecimal
// digits; the value must lie in -32768..32767. A failed parse sets n to 0.
bool parse_int16(std::string_view text, int16_t& n);
// The same for -2147483648..2147483647.
bool parse_int32(std::string_view text, int32_t& n);

}  // namespace kit
