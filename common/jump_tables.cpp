/*
 * Applies a fixed jump of the random source by table lookup, relying on the jump being linear
 * under XOR: the image of a state is the XOR of the images of its bits. JumpCache picks the method
 * for each distance, starting with the plain jump and building a JumpTable once the distance has
 * recurred often enough.
 */
#include "common/jump_tables.h"

#include <algorithm>

namespace kelm {

JumpTable::JumpTable(const RandomJump& jump) {
    std::array<State, 256> rows;  // the image of each state bit
    for (std::size_t bit = 0; bit < 256; ++bit) {
        RandomSource source;
        // Builds the state with this single bit set: bit 70 becomes 1 << 6 in word 1.
        for (std::size_t w = 0; w < 4; ++w) source.state_[w] = w == bit / 64 ? std::uint64_t{1} << (bit % 64) : 0;
        jump.apply(source);
        rows[bit] = {source.state_[0], source.state_[1], source.state_[2], source.state_[3]};
    }
    for (std::size_t group = 0; group < 64; ++group) {
        auto& entries = table_[group];
        entries[0] = State{};
        // Each entry is an earlier one with one bit more: its lowest.
        for (std::size_t bits = 1; bits < 16; ++bits) {
            // Clearing the lowest bit gives a smaller index, already filled. For 6 (binary 110)
            // this is entry 4, and row group * 4 + 1 is added to it.
            const State& rest = entries[bits & (bits - 1)];
            const auto lowest = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
            const State& added = rows[group * 4 + lowest];
            for (std::size_t w = 0; w < 4; ++w) entries[bits][w] = rest[w] ^ added[w];
        }
    }
}

void JumpTable::apply(RandomSource& random) const {
    State moved{};
    for (std::size_t group = 0; group < 64; ++group) {
        // Sixteen groups fit in a word, so group 17 is bits 4 to 7 of word 1.
        const std::size_t bits = (random.state_[group / 16] >> (4 * (group % 16))) & 15u;
        const State& entry = table_[group][bits];
        for (std::size_t w = 0; w < 4; ++w) moved[w] ^= entry[w];
    }
    for (std::size_t w = 0; w < 4; ++w) random.state_[w] = moved[w];
}

// The reference holds only until the next call, which may grow the vector or reuse the slot.
JumpCache::Distance& JumpCache::find(std::uint64_t steps) {
    ++clock_;
    for (Distance& distance : distances_) {
        if (distance.steps == steps) {
            distance.lastUse = clock_;
            return distance;
        }
    }
    if (distances_.size() < distancesKept) {
        distances_.push_back(Distance{steps, RandomJump(steps), nullptr, 0, clock_});
        return distances_.back();
    }
    Distance& oldest = *std::min_element(distances_.begin(), distances_.end(),
                                         [](const Distance& a, const Distance& b) { return a.lastUse < b.lastUse; });
    oldest = Distance{steps, RandomJump(steps), nullptr, 0, clock_};
    return oldest;
}

void JumpCache::apply(RandomSource& random, std::uint64_t steps) {
    Distance& distance = find(steps);
    if (distance.table) {
        distance.table->apply(random);
        return;
    }
    distance.jump.apply(random);
    // The 64th use still takes the plain jump; the table serves from the 65th on.
    if (++distance.uses == usesBeforeTables) distance.table = std::make_unique<JumpTable>(distance.jump);
}

}  // namespace kelm
