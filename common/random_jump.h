#pragma once
// Draws of later trials made ahead, on all cores, from the states the random source will be in.
//
// The generator's step is linear over GF(2) on its 256 state bits, so any number of steps is a
// polynomial of degree below 256 in the step (its characteristic polynomial, of degree 256, being
// zero on it): RandomJump moves a source on by that many calls of next() at once.
// A trial whose draws take a known number of calls (every draw one call unless Lemire's method
// rejects it, about once in 10^17 draws of the suite's bounds) can then start from the state a
// jump gives; its user checks each trial's start against the end of the one before and draws
// again in order after one that took another number of calls (trial_engine.h, chained_trials.h).

#include <array>
#include <cstdint>

#include "common/random.h"

namespace kelm {

class RandomJump {
public:
    explicit RandomJump(std::uint64_t steps);
    // Moves the source on as `steps` calls of next() would.
    void apply(RandomSource& random) const;

private:
    // A polynomial over GF(2) of degree below 256, bit i the coefficient of x^i.
    using Polynomial = std::array<std::uint64_t, 4>;
    // The step's characteristic polynomial without its x^256 term, found once.
    static const Polynomial& stepPolynomial();
    static Polynomial characteristicPolynomial();

    // x^steps modulo the step's characteristic polynomial: moving on by `steps` calls is this
    // polynomial of the step, 256 single steps at most.
    Polynomial power_;
};

}  // namespace kelm
