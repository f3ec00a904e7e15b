#include "common/random_jump.h"

namespace kelm {

RandomJump::State RandomJump::image(const Map& map, const State& state) {
    State result{};
    for (std::size_t bit = 0; bit < 256; ++bit) {
        if ((state[bit / 64] >> (bit % 64)) & 1u) {
            for (std::size_t w = 0; w < 4; ++w) result[w] ^= map[bit][w];
        }
    }
    return result;
}

RandomJump::Map RandomJump::compose(const Map& outer, const Map& inner) {
    Map result;
    for (std::size_t bit = 0; bit < 256; ++bit) result[bit] = image(outer, inner[bit]);
    return result;
}

RandomJump::RandomJump(std::uint64_t steps) {
    Map step, identity;
    for (std::size_t bit = 0; bit < 256; ++bit) {
        RandomSource source;
        for (std::size_t w = 0; w < 4; ++w) source.state_[w] = w == bit / 64 ? std::uint64_t{1} << (bit % 64) : 0;
        identity[bit] = {source.state_[0], source.state_[1], source.state_[2], source.state_[3]};
        source.next();
        step[bit] = {source.state_[0], source.state_[1], source.state_[2], source.state_[3]};
    }
    map_ = identity;
    for (; steps > 0; steps >>= 1) {
        if (steps & 1u) map_ = compose(step, map_);
        if (steps > 1) step = compose(step, step);
    }
}

void RandomJump::apply(RandomSource& random) const {
    const State state{random.state_[0], random.state_[1], random.state_[2], random.state_[3]};
    const State moved = image(map_, state);
    for (std::size_t w = 0; w < 4; ++w) random.state_[w] = moved[w];
}

}  // namespace kelm
