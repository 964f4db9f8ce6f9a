// Number text and the 6-byte file real.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kit/numbers.h"
#include "kit/real48.h"

namespace {

// The tests compare number conversions with tables of expected results: reals and integers to
// text, text back to both, and doubles to and from the 6-byte real. The parser tests preload the
// result with 99, so an expected 0 proves that the parser wrote it. The 6-byte form is checked
// first against fixed byte patterns, which settle the layout, rounding and limits. Generated
// patterns and sample doubles then go through decode and encode together, which could not reveal a
// mistake shared by both.
TEST(FormatReal, RoundsHalvesAwayFromZeroOnTheExactValue) {
    struct Case {
        double x;
        // w is a least width filled with blanks on the left, and d is the number of decimals. 0.5
        // with d=5 takes 7 characters, so w=8 adds one blank; a text longer than w is kept whole.
        int w, d;
        const char* text;
    };
    const Case cases[] = {
        {0.5, 8, 5, " 0.50000"},
        {-1, 1, 0, "-1"},          // wider than w
        {2, 3, 1, "2.0"},
        {1.5, 2, 3, "1.500"},
        {123.456, 10, 2, "    123.46"},
        {2.5, 0, 0, "3"},
        {-2.5, 0, 0, "-3"},
        {0.125, 0, 2, "0.13"},     // an exact half in binary
        {-0.125, 0, 2, "-0.13"},
        {0.145, 0, 2, "0.14"},     // stored a little below 0.145
        {1.005, 0, 2, "1.00"},     // likewise below its half
        {0.999, 0, 0, "1"},        // carry into a new digit
        {-9.9996, 8, 3, " -10.000"},
        {-0.001, 5, 2, " 0.00"},   // rounds to zero: no sign
        {-0.0, 0, 1, "0.0"},
        {0.1, 0, 20, "0.10000000000000000555"},
        {1e20, 0, 0, "100000000000000000000"},
        {5e-324, 0, 3, "0.000"},
        {7, 0, -2, "7"},           // negative decimals behave as none
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::format_real(c.x, c.w, c.d), c.text) << c.x << " w=" << c.w << " d=" << c.d;
}

TEST(FormatReal, HugeValuesAndNonFinite) {
    const std::string max = kit::format_real(std::numeric_limits<double>::max(), 0, 1);
    // The largest double, about 1.797e308, has 309 digits before the point. The point and one
    // decimal make 311, so the text is neither cut nor put in exponent form.
    EXPECT_EQ(max.size(), 311u);
    EXPECT_EQ(max.substr(0, 6), "179769");
    EXPECT_EQ(max.substr(309), ".0");
    // Non-finite values ignore the decimals but are still padded: three letters in width 5 get two
    // blanks.
    EXPECT_EQ(kit::format_real(std::nan(""), 5, 2), "  nan");
    EXPECT_EQ(kit::format_real(-INFINITY, 0, 2), "-inf");
}

TEST(FormatInt, RightAlignedOrJustTheDigits) {
    EXPECT_EQ(kit::format_int(5, 2), " 5");
    EXPECT_EQ(kit::format_int(5, 0), "5");
    EXPECT_EQ(kit::format_int(12, -1), "12");
    EXPECT_EQ(kit::format_int(-7, 4), "  -7");
    EXPECT_EQ(kit::format_int(-32768, 3), "-32768");
}

TEST(ParseReal, AcceptsTheNumberSyntax) {
    struct Case {
        const char* text;
        double value;
    };
    // Leading blanks, leading zeros and a plus sign are accepted. 1e-400 is too small for a double
    // and still succeeds as 0, whereas the overflowing 1e999 is refused in the next test.
    const Case cases[] = {
        {"1e-3", 0.001}, {"  3.5", 3.5},      {"-2", -2},   {"+4.25E+2", 425},
        {"0", 0},        {"007.50e1", 75},    {"1E5", 1e5}, {"-0.1", -0.1},
        {"1e-400", 0},   {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const Case& c : cases) {
        double x = 99;
        EXPECT_TRUE(kit::parse_real(c.text, x)) << c.text;
        EXPECT_EQ(x, c.value) << c.text;
    }
}

TEST(ParseReal, RejectsEverythingElseAndSetsZero) {
    // Blanks may lead but not trail, and a tab does not count as one. A point needs digits on both
    // sides and an exponent needs at least one. The C library's strtod would take 0x10, inf and
    // nan, so its verdict alone is not enough here.
    const char* bad[] = {"",    "   ", "0,5",  "1.",   ".5",  "1e",  "1e+",   "3.5 ", "abc", "--1",
                         "+-1", "- 1", "1e999", "0x10", "inf", "nan", "1.5x", "1 2",  "1e5.0", "\t1"};
    for (const char* t : bad) {
        double x = 99;
        EXPECT_FALSE(kit::parse_real(t, x)) << t;
        EXPECT_EQ(x, 0) << t;
    }
}

TEST(ParseInt16, DecimalAndHexWithinSixteenBits) {
    struct Case {
        const char* text;
        int16_t value;
    };
    // The sign stands before the $, and the range applies to the signed result: -$8000 is -32768,
    // while $8000 would be 32768 and is refused rather than wrapped. Leading zeros do not count
    // towards the range.
    const Case good[] = {{"5", 5},          {"  -12", -12},       {"+7", 7},     {"32767", 32767},
                         {"-32768", -32768}, {"$1F", 31},          {"-$10", -16}, {"$7fff", 32767},
                         {"-$8000", -32768}, {"0000000000012", 12}};
    for (const Case& c : good) {
        int16_t n = 99;
        EXPECT_TRUE(kit::parse_int16(c.text, n)) << c.text;
        EXPECT_EQ(n, c.value) << c.text;
    }
    // The twenty nines exceed even 64 bits, so an accumulator that wrapped could let them through
    // as a small number.
    const char* bad[] = {"32768", "-32769", "$8000", "",   "$",  "-",   "1.0",
                         "5 ",    "12a",    "99999999999999999999", "- 5", "$G", "1e2"};
    for (const char* t : bad) {
        int16_t n = 99;
        EXPECT_FALSE(kit::parse_int16(t, n)) << t;
        EXPECT_EQ(n, 0) << t;
    }
}

// Takes the bytes in stored order: b0 is the exponent, b1 the lowest mantissa byte, and b5 holds
// the sign in its top bit above the highest seven mantissa bits.
kit::Real48 bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
    return {b0, b1, b2, b3, b4, b5};
}

TEST(Real48, KnownPatterns) {
    // The exponent byte is biased by 129, as 1.0 is stored with 0x81. Byte 1 therefore means
    // 2^-128 and byte 0xFF means 2^126, where 39 one bits of mantissa give the largest value.
    const double smallest = std::ldexp(1.0, -128);
    const double largest = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);
    struct Case {
        double x;
        kit::Real48 r;
    };
    // The leading 1 of the significand is not stored. -0.75 is -1.5 * 2^-1, so the exponent is
    // 0x80 and the last byte is sign 0x80 plus the half bit 0x40, giving 0xC0.
    const Case cases[] = {
        {1.0, bytes(0x81, 0, 0, 0, 0, 0)},
        {0.5, bytes(0x80, 0, 0, 0, 0, 0)},
        {-1.0, bytes(0x81, 0, 0, 0, 0, 0x80)},
        {2.0, bytes(0x82, 0, 0, 0, 0, 0)},
        {-0.75, bytes(0x80, 0, 0, 0, 0, 0xC0)},
        {1.0 / 3.0, bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A)},
        {0.0, bytes(0, 0, 0, 0, 0, 0)},
        {-0.0, bytes(0, 0, 0, 0, 0, 0)},
        {smallest, bytes(0x01, 0, 0, 0, 0, 0)},
        {-largest, bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF)},
        // Nearest value with ties to even in the last of the 39 mantissa bits.
        {1.0 + std::ldexp(1.0, -40), bytes(0x81, 0, 0, 0, 0, 0)},
        {1.0 + 3 * std::ldexp(1.0, -40), bytes(0x81, 2, 0, 0, 0, 0)},
        {1.0 + std::ldexp(1.0, -40) + std::ldexp(1.0, -52), bytes(0x81, 1, 0, 0, 0, 0)},
        // Rounding up carries into the exponent.
        {2.0 - std::ldexp(1.0, -41), bytes(0x82, 0, 0, 0, 0, 0)},
        // Out of range: too small is 0, too large holds at the largest form.
        {0.75 * smallest, bytes(0, 0, 0, 0, 0, 0)},
        {std::numeric_limits<double>::denorm_min(), bytes(0, 0, 0, 0, 0, 0)},
        {std::ldexp(1.0, 127), bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
        {-1e300, bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF)},
        {INFINITY, bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
        {std::nan(""), bytes(0, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::real48_encode(c.x), c.r) << c.x;
    // With its leading 1 put back, the significand is 0xAAAAAAAAAB, forty bits long. Its top bit
    // weighs 2^39, and 2^39 * 2^-41 is the 2^-2 that exponent 0x7F stands for.
    EXPECT_EQ(kit::real48_decode(bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A)),
              std::ldexp(static_cast<double>(0xAAAAAAAAABull), -41));
    EXPECT_EQ(kit::real48_decode(bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)), largest);
    EXPECT_EQ(kit::real48_decode(bytes(0x01, 0, 0, 0, 0, 0x80)), -smallest);
    // An exponent byte of 0 is 0 whatever the other bytes hold.
    EXPECT_EQ(kit::real48_decode(bytes(0, 0x12, 0x34, 0x56, 0x78, 0x9A)), 0.0);
}

TEST(Real48, RoundTrips) {
    // Every pattern with a non-zero exponent is a value that encodes back to it.
    uint64_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        // The fixed seed makes a failing i repeatable, and unsigned overflow wraps by definition.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        kit::Real48 r;
        // Uses bits 16 to 63 of the state, because the lowest bits of such a generator repeat
        // after short periods.
        for (int b = 0; b < 6; ++b) r[static_cast<size_t>(b)] = static_cast<uint8_t>(state >> (8 * b + 16));
        if (r[0] == 0) r[0] = 1;
        // Equality is exact because a 40-bit significand fits in a double without rounding.
        ASSERT_EQ(kit::real48_encode(kit::real48_decode(r)), r) << i;
    }
    // Doubles come back within half a unit of the 40-bit significand.
    for (double x : {0.1, -2.0 / 3.0, 3.14159265358979, 6.02e23, -1.6e-19, 1e-38}) {
        const double back = kit::real48_decode(kit::real48_encode(x));
        // For x between 2^e and 2^(e+1) the rounding error is at most 2^(e-40), which is no more
        // than |x| * 2^-40.
        EXPECT_LE(std::fabs(back - x), std::fabs(x) * std::ldexp(1.0, -40)) << x;
    }
    // The 0xEE bytes on both sides show whether the put writes outside its six bytes. -1.25 needs
    // few mantissa bits, so it must come back exactly.
    uint8_t buf[8] = {0xEE, 0, 0, 0, 0, 0, 0, 0xEE};
    kit::real48_put(buf + 1, -1.25);
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(buf[7], 0xEE);
    EXPECT_EQ(kit::real48_get(buf + 1), -1.25);
}

}  // namespace
