#pragma once
// Le Quesne probabilities of binary characters, exact and approximate.
//
// For a character c with `ones` and `zeros` known states among the taxa, every arrangement of
// those states over the known positions is scored by x, the number of characters of another
// code that it is incompatible with. When the number of distinct arrangements R = C(ones +
// zeros, ones) is at most the trial count T, all R are enumerated (exact); otherwise T random
// permutations are drawn (approximate), the data as observed counting as one more. The Le Quesne
// probability is the share of arrangements with x not above the observed count.
//
// Entries other than "0" and "1" ("?" and foreign symbols) stay at their taxa in both modes.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/binary_compatibility.h"
#include "common/binary_matrix.h"
#include "common/packed_pair_tests.h"
#include "common/random.h"

namespace kelm::tarven {

__extension__ typedef unsigned __int128 Count128;

// C(n, k) exactly, n <= 128.
Count128 binomial(int n, int k);

// Exact enumeration when R <= T, compared exactly.
inline bool useExactMode(Count128 arrangements, std::int64_t trials) {
    return arrangements <= static_cast<Count128>(trials);
}

struct LeQuesneResult {
    int observed = 0;          // O
    bool exact = false;
    double expected = 0;       // mean incompatibilities over the arrangements evaluated
    double probability = 0;    // Le Quesne probability: tail / denominator
    double minimumProbability = 0;
    int minimum = 0;
    std::int64_t denominator = 0;  // R (exact) or T + 1 (approximate)
    int decimals = 1;
};

// The matrix prepared for TARVEN (ancestor apart, letters converted) and what every character's
// computation shares: the state sets and the informative flags.
class LeQuesneData {
public:
    explicit LeQuesneData(const BinaryMatrix& matrix);

    const BinaryMatrix& matrix() const { return matrix_; }
    const BinaryStateSets& sets() const { return sets_; }
    const std::vector<bool>& informative() const { return informative_; }
    // The informative characters' sets, packed for the tests of one character against many.
    const PackedBinarySets& packed() const { return packed_; }

    LeQuesneData(const LeQuesneData&) = delete;
    LeQuesneData& operator=(const LeQuesneData&) = delete;

private:
    const BinaryMatrix& matrix_;
    BinaryStateSets sets_;
    std::vector<bool> informative_;
    PackedBinarySets packed_;
};

// What the analysis of several characters reports as it goes, on the calling thread and in
// character order: a character's trials begin, a character's results are complete. The index
// is the character's place in the list analysed.
struct CharacterEvents {
    std::function<void(std::size_t index)> started;
    std::function<void(std::size_t index, const LeQuesneResult&)> finished;
};

// The Le Quesne results of informative characters, in the order given. Exact characters draw
// nothing; an approximate one draws one permutation of the taxa per trial (the draws of
// drawPermutation(taxa)), character after character. Trials are counted on all cores and
// summed in their order.
void leQuesneCharacters(const LeQuesneData& data, std::span<const int> characters,
                        std::int32_t trials, RandomSource& random, const CharacterEvents& events);

// The results of one informative character.
LeQuesneResult leQuesne(const LeQuesneData& data, int character, std::int32_t trials,
                        RandomSource& random);

}  // namespace kelm::tarven
