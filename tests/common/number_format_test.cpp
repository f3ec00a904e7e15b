/*
 * Compares formatted numbers with the exact text expected. Fixed-point, whole-number and
 * scientific forms are checked against tables of literals, and large whole values also against
 * printf. The last test checks how many decimals a tail probability gets for a number of trials.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/number_format.h"

namespace kelm {
namespace {

TEST(FixedPoint, RightAlignsInItsFieldAndOverflowsInFull) {
    // The width is a minimum that pads on the left: 0.5 with 3 decimals is "0.500", five
    // characters, so width 6 adds one blank. Width 0 adds none.
    struct Case { double value; int width; int decimals; const char* text; };
    const Case cases[] = {
        {0.5, 6, 3, " 0.500"},
        {0.12345, 0, 4, "0.1235"},   // rounded, minimum width
        {1.0, 8, 7, "1.0000000"},    // exactly the width
        {123456.75, 6, 2, "123456.75"},  // wider than the field: all of it
        {-2.25, 7, 2, "  -2.25"},
        {7.0, 4, 0, "   7"},
        {0.0, 5, 1, "  0.0"},
        // An exact half rounds away from zero; a value just below a half rounds down.
        {0.25, 0, 1, "0.3"},
        {-0.25, 0, 1, "-0.3"},
        {0.125, 5, 2, " 0.13"},
        {9.5, 0, 0, "10"},
        {0.15, 0, 1, "0.1"},         // stored as 0.14999999...
        {-0.04, 0, 1, "0.0"},        // no sign on a value that rounds to zero
        {std::nan(""), 6, 2, "   nan"},
        {-HUGE_VAL, 0, 4, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixedPoint(c.value, c.width, c.decimals), c.text)
            << c.value << ":" << c.width << ":" << c.decimals;
    }
}

TEST(WholeNumber, UsesMinimumWidthUnlessAWidthIsGiven) {
    EXPECT_EQ(wholeNumber(0), "0");
    EXPECT_EQ(wholeNumber(-15), "-15");
    EXPECT_EQ(wholeNumber(7, 3), "  7");
    EXPECT_EQ(wholeNumber(1234, 3), "1234");
    EXPECT_EQ(wholeNumber(2147483647, 12), "  2147483647");
}

TEST(Scientific, WritesTheMatrixFileAndSplitFileForms) {
    // The forms differ in decimals, 10 or 14, and in exponent digits, at least 2 or 4. The first
    // place holds a minus or a blank, which makes 1+1+1+10+1+1+2 = 17 characters. An exponent of
    // -120 needs a third digit and makes that form 18 long.
    struct Case { double value; const char* form17; const char* form23; };
    const Case cases[] = {
        {0.4, " 4.0000000000E-01", " 4.00000000000000E-0001"},
        {3.0, " 3.0000000000E+00", " 3.00000000000000E+0000"},
        {0.0, " 0.0000000000E+00", " 0.00000000000000E+0000"},
        {-12.5, "-1.2500000000E+01", "-1.25000000000000E+0001"},
        {1e-120, " 1.0000000000E-120", " 1.00000000000000E-0120"},
        {0.99999999999999, " 1.0000000000E+00", " 9.99999999999990E-0001"},  // rounds up
        {1125899906842623.0, " 1.1258999068E+15", " 1.12589990684262E+0015"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scientific17(c.value), c.form17) << c.value;
        EXPECT_EQ(scientific23(c.value), c.form23) << c.value;
    }
    EXPECT_EQ(scientific17(0.4).size(), 17u);
    EXPECT_EQ(scientific23(3.0).size(), 23u);
}

// Whole numbers of a 64-bit significand (split codes) are formed without printf; every digit,
// the rounding of an exact half to even and a carry into a new digit as printf has them.
TEST(Scientific, WholeLongDoublesAsPrintfWritesThem) {
    // With 14 decimals 15 digits stay. 10000000000000050 is an exact half after an even digit and
    // rounds down; 10000000000000150 follows a 1 and rounds up to 2. 9999999999999995 carries
    // through all its nines into a new digit.
    std::vector<long double> values = {0.0L, 1.0L, 3.0L, 999999999999999.0L, 9999999999999995.0L,
                                       10000000000000050.0L, 10000000000000150.0L,
                                       99999999999999950.0L, 0x1p64L, 0x1p64L + 0x1p12L,
                                       0x1p127L, 0x1p100L * 3.0L};
    // A fixed start gives the same values on each run. It must not be zero, as shifts and
    // exclusive-ors would keep it there.
    std::uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Scales by 2^0 to 2^64 to reach values beyond 64 bits; the shift in the next line gives
        // shorter ones.
        values.push_back(std::ldexp(static_cast<long double>(x), static_cast<int>(x % 65)));
        values.push_back(static_cast<long double>(x >> (x % 64)));
    }
    for (const long double value : values) {
        for (const int decimals : {14, 3, 0}) {
            char expected[128];
            std::snprintf(expected, sizeof expected, "%.*LE", decimals, value);
            const std::string text = scientific(value, decimals, 2);
            // Skips the sign place, which printf does not write for these values, none of them
            // negative.
            ASSERT_EQ(text.substr(1), expected) << static_cast<double>(value);
        }
    }
}

// The result is the smallest d with 10^d at least trials + 1, up to the cap: 99 trials give 100
// and 2 decimals, 100 give 101 and 3. 10000000 trials would need 8, so the two caps part there.
TEST(TailProbabilityDecimals, GrowsWithTrialsPlusOneUpToTheCap) {
    struct Case { std::int64_t trials; int cap7; int cap8; };
    const Case cases[] = {
        {1, 1, 1},          {9, 1, 1},          {10, 2, 2},        // trials + 1 = 10 | 11
        {99, 2, 2},         {100, 3, 3},        {999, 3, 3},
        {1000, 4, 4},       {9999, 4, 4},       {10000, 5, 5},
        {99999, 5, 5},      {100000, 6, 6},     {999999, 6, 6},
        {1000000, 7, 7},    {9999999, 7, 7},    {10000000, 7, 8},
        {2147483647, 7, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tailProbabilityDecimals(c.trials, 7), c.cap7) << c.trials;
        EXPECT_EQ(tailProbabilityDecimals(c.trials, 8), c.cap8) << c.trials;
    }
}

}  // namespace
}  // namespace kelm
