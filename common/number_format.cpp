#include "common/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelm {

namespace {
std::string padLeft(std::string text, int width) {
    if (width > 0 && static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}
}  // namespace

// Fixed point rounds an exact half away from zero (0.25 at one decimal is 0.3), as a reader of
// the reports expects; printf alone would round such a tie to even.
std::string fixedPoint(double value, int width, int decimals) {
    // Not a number or infinite: written as printf writes it, never a crash in the middle of a report.
    if (!std::isfinite(value)) return padLeft(std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf", width);
    const double magnitude = std::fabs(value);
    // 40 digits past the last printed one show whether the value lies exactly half-way.
    const int probe = decimals + 40;
    std::string exact(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", probe, magnitude)), '\0');
    std::snprintf(exact.data(), exact.size() + 1, "%.*f", probe, magnitude);
    const std::size_t point = exact.find('.');
    const std::string beyond = exact.substr(point + 1 + static_cast<std::size_t>(decimals));
    std::string text;
    if (beyond.front() == '5' && beyond.find_first_not_of('0', 1) == std::string::npos) {
        text = exact.substr(0, decimals > 0 ? point + 1 + static_cast<std::size_t>(decimals) : point);
        // Add one unit in the last place, carrying to the left.
        std::size_t i = text.size();
        while (i > 0) {
            --i;
            if (text[i] == '.') continue;
            if (text[i] == '9') {
                text[i] = '0';
            } else {
                ++text[i];
                break;
            }
            if (i == 0) text.insert(0, 1, '1');
        }
    } else {
        text.resize(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, magnitude)));
        std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, magnitude);
    }
    // A negative value that rounds to zero prints without its sign.
    if (std::signbit(value) && text.find_first_not_of("0.") != std::string::npos) text.insert(0, 1, '-');
    return padLeft(std::move(text), width);
}

std::string wholeNumber(std::int64_t value, int width) {
    return padLeft(std::to_string(value), width);
}

namespace {
// printf's digits of |value| ("3.00000000000000E+00") laid out with a sign place and a fixed
// number of exponent digits.
std::string scientificLayout(const char* printed, bool negative, int exponentDigits) {
    std::string text(printed);
    const std::size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    const char exponentSign = text[e + 1];
    std::string exponent = text.substr(e + 2);
    while (static_cast<int>(exponent.size()) > exponentDigits && exponent.front() == '0') {
        exponent.erase(0, 1);
    }
    exponent = std::string(static_cast<std::size_t>(
                               std::max(0, exponentDigits - static_cast<int>(exponent.size()))),
                           '0') +
               exponent;
    return std::string(negative ? "-" : " ") + mantissa + 'E' + exponentSign + exponent;
}
}  // namespace

std::string scientific(double value, int mantissaDecimals, int exponentDigits) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*E", mantissaDecimals, std::fabs(value));
    return scientificLayout(buffer, std::signbit(value) && value != 0.0, exponentDigits);
}

namespace {
// printf's "%.*LE" of a whole number below 2^128, worked out in integers: the digits rounded to
// mantissaDecimals + 1 significant ones, an exact half to even, as printf rounds. Split codes are
// such numbers, and printf's own conversion of a long double costs more than finding the split.
__extension__ typedef unsigned __int128 Whole128;

void integerScientific(Whole128 value, int mantissaDecimals, char* buffer) {
    // The digits, lowest first: 19 at a time while the value needs more than 64 bits.
    char digits[48];
    int count = 0;
    constexpr std::uint64_t chunk = 10000000000000000000ULL;
    while (value > ~std::uint64_t{0}) {
        auto low = static_cast<std::uint64_t>(value % chunk);
        value /= chunk;
        for (int i = 0; i < 19; ++i, low /= 10) digits[count++] = static_cast<char>('0' + low % 10);
    }
    auto rest = static_cast<std::uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    std::reverse(digits, digits + count);
    const int kept = mantissaDecimals + 1;
    int exponent = count - 1;
    if (count > kept) {
        const char first = digits[kept];
        const bool beyondHalf = std::any_of(digits + kept + 1, digits + count, [](char d) { return d != '0'; });
        const bool lastOdd = (digits[kept - 1] - '0') % 2 == 1;
        if (first > '5' || (first == '5' && (beyondHalf || lastOdd))) {
            int i = kept - 1;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1';  // 99...9 rounded up to 10...0
                ++exponent;
            }
        }
    }
    char* out = buffer;
    for (int i = 0; i < kept; ++i) {
        *out++ = i < count ? digits[i] : '0';
        if (i == 0 && kept > 1) *out++ = '.';
    }
    *out++ = 'E';
    *out++ = '+';
    if (exponent < 10) *out++ = '0';
    const std::string exponentText = std::to_string(exponent);
    out = std::copy(exponentText.begin(), exponentText.end(), out);
    *out = '\0';
}
}  // namespace

std::string scientific(long double value, int mantissaDecimals, int exponentDigits) {
    char buffer[128];
    const long double magnitude = std::fabs(value);
    if (magnitude < 0x1p128L && magnitude == std::floor(magnitude) && mantissaDecimals < 38) {
        integerScientific(static_cast<Whole128>(magnitude), mantissaDecimals, buffer);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.*LE", mantissaDecimals, magnitude);
    }
    return scientificLayout(buffer, std::signbit(value) && value != 0.0L, exponentDigits);
}

int tailProbabilityDecimals(std::int64_t trials, int cap) {
    const std::int64_t outcomes = trials + 1;
    int decimals = 1;
    for (std::int64_t bound = 10; decimals < cap && outcomes > bound; bound *= 10) ++decimals;
    return decimals;
}

}  // namespace kelm
