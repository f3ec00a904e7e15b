#pragma once
// A jump of the random source made often: held as tables of the images of the state's four-bit
// groups, it moves a state on with 64 table entries (about 100 ns), where RandomJump
// (random_jump.h) takes 256 steps. Making the tables takes 256 of those jumps, so they pay for
// a distance met many times.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/random.h"
#include "common/random_jump.h"

namespace kelm {

class JumpTable {
public:
    explicit JumpTable(const RandomJump& jump);
    // Moves the source on as the jump the table was made from does.
    void apply(RandomSource& random) const;

private:
    using State = std::array<std::uint64_t, 4>;

    // table_[g][m]: the image of the state whose only set bits are those of m in its g-th group
    // of four bits; a state's image is the XOR of one entry for each of its 64 groups.
    std::array<std::array<State, 16>, 64> table_;
};

// Jumps by numbers of calls that recur, kept: a distance met for the first time costs a
// polynomial jump (tens of microseconds to make), later uses its tables once it has been met a
// few times. Keeps a few distances, the least recently used making room. Not thread-safe.
class JumpCache {
public:
    void apply(RandomSource& random, std::uint64_t steps);

private:
    // A run with few chunks never waits for tables; a long one makes them once the drawing
    // thread is ahead of the workers.
    static constexpr int usesBeforeTables = 64;
    static constexpr std::size_t distancesKept = 8;

    struct Distance {
        std::uint64_t steps;
        RandomJump jump;
        std::unique_ptr<JumpTable> table;
        int uses = 0;
        std::uint64_t lastUse = 0;
    };
    Distance& find(std::uint64_t steps);

    std::vector<Distance> distances_;
    std::uint64_t clock_ = 0;
};

}  // namespace kelm
