#pragma once
// Number forms of the reports and files.

#include <cstdint>
#include <string>

namespace kelm {

// Fixed point with `decimals` decimals, right-aligned in `width`; a value wider than its field
// is written in full.
std::string fixedPoint(double value, int width, int decimals);

// A whole number right-aligned in `width` (0: minimum width).
std::string wholeNumber(std::int64_t value, int width = 0);

// Scientific form: a sign place (blank or '-'), one digit, '.', `mantissaDecimals` digits,
// 'E', the exponent's sign and `exponentDigits` digits.
std::string scientific(double value, int mantissaDecimals, int exponentDigits);

// The same form of a value with a 64-bit significand (split codes above 53 taxa).
std::string scientific(long double value, int mantissaDecimals, int exponentDigits);

// The 17-character form of the matrices file: " 4.0000000000E-01".
inline std::string scientific17(double value) { return scientific(value, 10, 2); }
// The 23-character form of the split files: " 3.00000000000000E+0000".
inline std::string scientific23(double value) { return scientific(value, 14, 4); }
inline std::string scientific23(long double value) { return scientific(value, 14, 4); }

// Decimals with which a tail probability is printed: grows with trials + 1 so that
// 1 / (trials + 1) is visible; capped at 7 or 8 by program.
int tailProbabilityDecimals(std::int64_t trials, int cap);

}  // namespace kelm
