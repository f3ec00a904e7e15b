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

std::string fixedPoint(double value, int width, int decimals) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    // A negative value that rounds to zero prints without its sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return padLeft(std::move(text), width);
}

std::string wholeNumber(std::int64_t value, int width) {
    return padLeft(std::to_string(value), width);
}

std::string scientific(double value, int mantissaDecimals, int exponentDigits) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*E", mantissaDecimals, std::fabs(value));
    std::string text(buffer);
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
    return std::string(std::signbit(value) && value != 0.0 ? "-" : " ") + mantissa + 'E' +
           exponentSign + exponent;
}

int tailProbabilityDecimals(std::int64_t trials, int cap) {
    const std::int64_t outcomes = trials + 1;
    int decimals = 1;
    for (std::int64_t bound = 10; decimals < cap && outcomes > bound; bound *= 10) ++decimals;
    return decimals;
}

}  // namespace kelm
