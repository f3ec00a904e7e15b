#include "common/random_jump.h"

#include <bit>
#include <stdexcept>

namespace kelm {

namespace {

using Polynomial = std::array<std::uint64_t, 4>;
constexpr int stateBits = 256;

int bit(const std::uint64_t* words, int i) { return static_cast<int>((words[i / 64] >> (i % 64)) & 1u); }

// Rows of 9 words: 512 terms of a sequence and polynomials up to degree 512.
constexpr std::size_t rowWords = 9;
using BitRow = std::array<std::uint64_t, rowWords>;

void setBit(BitRow& row, int i) { row[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64); }

// Bits from..from + 63 of the row, 0 outside it.
std::uint64_t bitsFrom(const BitRow& row, int from) {
    const auto word = [&](int w) {
        return w >= 0 && w < static_cast<int>(rowWords) ? row[static_cast<std::size_t>(w)] : 0;
    };
    const int w = from >= 0 ? from / 64 : -((63 - from) / 64);
    const int offset = from - 64 * w;
    if (offset == 0) return word(w);
    return (word(w) >> offset) | (word(w + 1) << (64 - offset));
}

}  // namespace

// The generator's period is 2^256 - 1, so the step's characteristic polynomial is primitive and
// is the minimal polynomial of the sequence of any state bit: Berlekamp-Massey over 512 terms of
// one finds it.
RandomJump::Polynomial RandomJump::characteristicPolynomial() {
    constexpr int length = 2 * stateBits;
    // Bit k of `reversed` is term length - 1 - k of the sequence, so that the terms n - 1,
    // n - 2, ... before term n are the bits from length - n on, ascending.
    BitRow reversed{};
    RandomSource source(1);
    for (int n = 0; n < length; ++n) {
        if (source.state_[0] & 1u) setBit(reversed, length - 1 - n);
        source.next();
    }
    // Bit i of a row: the coefficient of x^i of a connection polynomial.
    BitRow connection{}, previous{};
    setBit(connection, 0);
    setBit(previous, 0);
    int degree = 0, shift = 1;
    for (int n = 0; n < length; ++n) {
        // Term n with the terms before it that the connection polynomial weighs (its
        // coefficient of x^0 is 1): zero when the polynomial foretells term n.
        int discrepancy = 0;
        for (std::size_t w = 0; w < rowWords; ++w) {
            discrepancy += std::popcount(connection[w] &
                                         bitsFrom(reversed, length - 1 - n + 64 * static_cast<int>(w)));
        }
        if ((discrepancy & 1) == 0) {
            ++shift;
            continue;
        }
        const BitRow saved = connection;
        for (std::size_t w = 0; w < rowWords; ++w) connection[w] ^= bitsFrom(previous, 64 * static_cast<int>(w) - shift);
        if (2 * degree <= n) {
            degree = n + 1 - degree;
            previous = saved;
            shift = 1;
        } else {
            ++shift;
        }
    }
    if (degree != stateBits) throw std::logic_error("random source step of unexpected order");
    // The characteristic polynomial is the reciprocal of the connection polynomial.
    Polynomial result{};
    for (int i = 0; i < stateBits; ++i) {
        if (bit(connection.data(), stateBits - i)) result[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
    }
    return result;
}

const RandomJump::Polynomial& RandomJump::stepPolynomial() {
    static const Polynomial polynomial = characteristicPolynomial();
    return polynomial;
}

namespace {

// a * x modulo the polynomial x^256 + modulus.
void timesX(Polynomial& a, const Polynomial& modulus) {
    const bool overflow = a[3] >> 63;
    for (std::size_t w = 3; w > 0; --w) a[w] = (a[w] << 1) | (a[w - 1] >> 63);
    a[0] <<= 1;
    if (overflow) {
        for (std::size_t w = 0; w < 4; ++w) a[w] ^= modulus[w];
    }
}

Polynomial square(const Polynomial& a, const Polynomial& modulus) {
    Polynomial result{}, shifted = a;
    for (int i = 0; i < stateBits; ++i) {
        if (bit(a.data(), i)) {
            for (std::size_t w = 0; w < 4; ++w) result[w] ^= shifted[w];
        }
        timesX(shifted, modulus);
    }
    return result;
}

}  // namespace

RandomJump::RandomJump(std::uint64_t steps) : power_{1, 0, 0, 0} {
    const Polynomial& modulus = stepPolynomial();
    for (int i = 63; i >= 0; --i) {
        if (power_ != Polynomial{1, 0, 0, 0}) power_ = square(power_, modulus);
        if ((steps >> i) & 1u) timesX(power_, modulus);
    }
}

void RandomJump::apply(RandomSource& random) const {
    std::uint64_t moved[4] = {};
    RandomSource stepped = random;
    for (int i = 0; i < stateBits; ++i) {
        if (bit(power_.data(), i)) {
            for (std::size_t w = 0; w < 4; ++w) moved[w] ^= stepped.state_[w];
        }
        stepped.next();
    }
    for (std::size_t w = 0; w < 4; ++w) random.state_[w] = moved[w];
}

}  // namespace kelm
