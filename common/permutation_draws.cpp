#include "common/permutation_draws.h"

#include <cstring>


namespace kelm {

void drawPositions(RandomSource& random, std::span<DrawnPosition> positions) {
    auto left = static_cast<std::uint32_t>(positions.size());
    for (auto& position : positions) {
        position = static_cast<DrawnPosition>(random.randomPosition(left) - 1);
        --left;
    }
}

void buildPermutation(std::span<const DrawnPosition> positions, std::span<int> perm,
                      std::span<int> pool) {
    const std::size_t n = positions.size();
    for (std::size_t k = 0; k < n; ++k) pool[k] = static_cast<int>(k);
    std::size_t left = n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t r = positions[k];
        perm[k] = pool[r];
        std::memmove(&pool[r], &pool[r + 1], (left - r - 1) * sizeof(int));
        --left;
    }
}


}  // namespace kelm
