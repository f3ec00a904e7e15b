#pragma once
// Jumps of the random source made often and fast: a jump held as tables of the images of the
// state's four-bit groups moves a state on with 64 table entries (a few tens of nanoseconds),
// where RandomJump (random_jump.h) takes up to 256 steps. The tables of the jumps by powers of
// two are made once per process, each from the one before, when first needed; jumpAhead moves
// a source on by any number of calls with one table for each bit set in it.

#include <array>
#include <cstdint>

#include "common/random.h"

namespace kelm {

class JumpTable {
public:
    // The jump by 2^power calls of next() (power below 64). Safe to call from several threads.
    static const JumpTable& byPowerOfTwo(int power);
    void apply(RandomSource& random) const;

private:
    using State = std::array<std::uint64_t, 4>;
    using Rows = std::array<State, 256>;  // the image of each state bit

    JumpTable() = default;
    static JumpTable oneStep();
    void setRows(const Rows& rows);
    State row(std::size_t bit) const { return table_[bit / 4][std::size_t{1} << (bit % 4)]; }
    State image(const State& state) const;
    JumpTable squared() const;

    // table_[g][m]: the image of the state whose only set bits are those of m in its g-th group
    // of four bits; a state's image is the XOR of one entry for each of its 64 groups.
    std::array<std::array<State, 16>, 64> table_;
};

// Moves the source on as `steps` calls of next() would. Safe to call from several threads.
void jumpAhead(RandomSource& random, std::uint64_t steps);

}  // namespace kelm
