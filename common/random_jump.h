#pragma once
// Draws of later trials made ahead, on all cores, from the states the random source will be in.
//
// The generator's step is linear over GF(2) on its 256 state bits, so any number of steps is a
// polynomial of degree below 256 in the step (its characteristic polynomial, of degree 256, being
// zero on it): RandomJump moves a source on by that many calls of next() at once.
// A trial whose draws take a known number of calls (every draw one call unless Lemire's method
// rejects it, about once in 10^17 draws of the suite's bounds) can then start from the state a
// jump gives. drawAhead checks each trial's end against the next one's start and draws again,
// in order, every trial after one that took another number of calls, so the draws are exactly
// those of one thread drawing trial after trial.

#include <array>
#include <cstdint>
#include <vector>

#include "common/parallel.h"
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

// Makes trial t's draws, for t = 0 .. count - 1, as if drawn one after another from `random`:
// draw(t, source) takes trial t's draws from `source`, which starts where the trials before
// leave it when each of those takes the calls `jump` stands for. `random` ends where the last
// trial leaves it. Draws run on all cores.
template <typename Draw>
void drawAhead(RandomSource& random, const RandomJump& jump, std::size_t count, Draw draw) {
    std::vector<RandomSource> starts(count), ends(count);
    for (std::size_t t = 0; t < count; ++t) {
        starts[t] = t == 0 ? random : starts[t - 1];
        if (t > 0) jump.apply(starts[t]);
    }
    parallelFor(count, [&](std::size_t t, unsigned) {
        RandomSource source = starts[t];
        draw(t, source);
        ends[t] = source;
    });
    RandomSource at = random;
    for (std::size_t t = 0; t < count; ++t) {
        if (!(starts[t] == at)) {
            // A trial before took another number of calls: this one starts elsewhere.
            RandomSource source = at;
            draw(t, source);
            ends[t] = source;
        }
        at = ends[t];
    }
    random = at;
}

}  // namespace kelm
