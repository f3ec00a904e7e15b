#include "programs/tarven/le_quesne.h"

#include <algorithm>
#include <array>
#include <span>

#include "common/number_format.h"
#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "common/program_variant.h"

namespace kelm::tarven {

namespace {

constexpr int maxBinomialN = 128;
constexpr auto batchSize = static_cast<std::int64_t>(scoringBatch);

using BinomialTable = std::array<std::array<Count128, maxBinomialN + 1>, maxBinomialN + 1>;

const BinomialTable& binomials() {
    static const BinomialTable table = [] {
        BinomialTable t{};
        for (int n = 0; n <= maxBinomialN; ++n) {
            t[n][0] = 1;
            for (int k = 1; k <= n; ++k) t[n][k] = t[n - 1][k - 1] + (k < n ? t[n - 1][k] : 0);
        }
        return t;
    }();
    return table;
}

int lowestBit(Count128 x) {
    const auto low = static_cast<std::uint64_t>(x);
    return low != 0 ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<std::uint64_t>(x >> 64));
}

// The next set of the same size in colex order (the next larger number with as many bits).
Count128 nextCombination(Count128 x) {
    const Count128 lowest = x & (~x + 1);
    const Count128 ripple = x + lowest;
    return (((ripple ^ x) >> 2) >> lowestBit(x)) | ripple;
}

// The set of `size` positions with the given colex rank.
Count128 unrankCombination(std::int64_t rank, int size) {
    const auto& c = binomials();
    Count128 left = static_cast<Count128>(rank);
    Count128 set = 0;
    for (int k = size; k >= 1; --k) {
        int position = k - 1;
        while (c[position + 1][k] <= left) ++position;
        set |= Count128{1} << position;
        left -= c[position][k];
    }
    return set;
}

// Scores `size` items on all cores; a handful are scored in line.
template <typename Body>
void scoreAll(std::size_t size, Body&& body) {
    if (size < 64) {
        for (std::size_t i = 0; i < size; ++i) body(i, 0u);
    } else {
        parallelFor(size, body);
    }
}

// The running sums of the rules, fed one score at a time in arrangement or trial order.
struct Accumulator {
    double count;
    int observed;
    int minimum;
    double expected = 0;
    double tail = 0;
    double minimumFrequency = 0;

    void add(int x) {
        expected += x / count;
        if (x < minimum) {
            minimum = x;
            minimumFrequency = 0;
        }
        if (x == minimum) minimumFrequency += 1;
        if (x <= observed) tail += 1;
    }
};

// What the trials of one character share: its entries as read, where its known states are, and
// the ancestor's bit that every arrangement carries.
struct CharacterLayout {
    std::vector<char> saved;
    std::vector<int> known;  // taxa holding "0" or "1"
    std::vector<int> fixed;  // taxa holding anything else; they keep their entries
    int ones = 0;
    std::vector<StateWord> baseZeros, baseOnes;
    std::vector<StateWord> knownBits;
};

CharacterLayout layoutOf(const BinaryMatrix& matrix, int character, int words) {
    CharacterLayout layout;
    const auto column = matrix.column(character);
    layout.saved.assign(column.begin(), column.end());
    layout.baseZeros.assign(static_cast<std::size_t>(words), 0);
    layout.baseOnes.assign(static_cast<std::size_t>(words), 0);
    layout.knownBits.assign(static_cast<std::size_t>(words), 0);
    for (int t = 0; t < matrix.taxonCount; ++t) {
        const char state = layout.saved[static_cast<std::size_t>(t)];
        if (isBinaryState(state)) {
            layout.known.push_back(t);
            addMember(layout.knownBits.data(), t);
            layout.ones += state == stateOne ? 1 : 0;
        } else {
            layout.fixed.push_back(t);
        }
    }
    if (matrix.ancestorApart) {
        const char ancestor = matrix.ancestorState(character);
        if (ancestor == stateZero) addMember(layout.baseZeros.data(), matrix.taxonCount);
        if (ancestor == stateOne) addMember(layout.baseOnes.data(), matrix.taxonCount);
    }
    return layout;
}

// The scoring context of one character's arrangements.
struct Scorer {
    const BinaryStateSets& sets;
    std::vector<int> against;

    int score(const StateWord* zeros, const StateWord* ones) const {
        return countIncompatible(sets, zeros, ones, against);
    }
};

// Sets of the arrangement that puts "1" on the known positions chosen by `chosen` (bit b: the
// b-th known position) and "0" on the others.
void arrangementSets(const CharacterLayout& layout, Count128 chosen, StateWord* zeros,
                     StateWord* ones, int words) {
    std::copy(layout.baseOnes.begin(), layout.baseOnes.end(), ones);
    if (layout.fixed.empty()) {
        ones[0] |= static_cast<StateWord>(chosen);
        if (words > 1) ones[1] |= static_cast<StateWord>(chosen >> 64);
    } else {
        for (Count128 left = chosen; left != 0; left &= left - 1) {
            addMember(ones, layout.known[static_cast<std::size_t>(lowestBit(left))]);
        }
    }
    for (int w = 0; w < words; ++w) {
        const auto at = static_cast<std::size_t>(w);
        zeros[w] = layout.baseZeros[at] | (layout.knownBits[at] & ~ones[w]);
    }
}

void enumerate(const Scorer& scorer, const CharacterLayout& layout, std::int64_t arrangements,
               Accumulator& sums) {
    const int words = scorer.sets.wordCount();
    const unsigned workers = workerThreadCount();
    struct Worker {
        std::int64_t nextRank = -1;
        Count128 chosen = 0;
        std::vector<StateWord> zeros, ones;
    };
    std::vector<Worker> scratch(workers);
    for (auto& w : scratch) {
        w.zeros.resize(static_cast<std::size_t>(words));
        w.ones.resize(static_cast<std::size_t>(words));
    }
    std::vector<int> scores(static_cast<std::size_t>(std::min(arrangements, batchSize)));
    for (std::int64_t start = 0; start < arrangements; start += batchSize) {
        const auto size = static_cast<std::size_t>(std::min(batchSize, arrangements - start));
        scoreAll(size, [&](std::size_t i, unsigned worker) {
            Worker& w = scratch[worker];
            const std::int64_t rank = start + static_cast<std::int64_t>(i);
            w.chosen = rank == w.nextRank && rank > 0 ? nextCombination(w.chosen)
                                                      : unrankCombination(rank, layout.ones);
            w.nextRank = rank + 1;
            arrangementSets(layout, w.chosen, w.zeros.data(), w.ones.data(), words);
            scores[i] = scorer.score(w.zeros.data(), w.ones.data());
        });
        for (std::size_t i = 0; i < size; ++i) sums.add(scores[i]);
    }
}

// One trial's arrangement: the entries as read, permuted; then every taxon whose entry is not a
// state gets its own entry back, the state that landed there moving to the lowest known taxon
// that received a non-state.
void permutedArrangement(const CharacterLayout& layout, std::span<const int> perm,
                         std::span<char> current) {
    permuteCharacter<char>(current, layout.saved, perm);
    for (const int i : layout.fixed) {
        const auto at = static_cast<std::size_t>(i);
        if (isBinaryState(current[at])) {
            for (const int k : layout.known) {
                if (!isBinaryState(current[static_cast<std::size_t>(k)])) {
                    current[static_cast<std::size_t>(k)] = current[at];
                    break;
                }
            }
        }
        current[at] = layout.saved[at];
    }
}

void permutationSets(const CharacterLayout& layout, std::span<const char> current,
                     StateWord* zeros, StateWord* ones) {
    std::copy(layout.baseZeros.begin(), layout.baseZeros.end(), zeros);
    std::copy(layout.baseOnes.begin(), layout.baseOnes.end(), ones);
    for (const int t : layout.known) {
        addMember(current[static_cast<std::size_t>(t)] == stateOne ? ones : zeros, t);
    }
}

void permute(const Scorer& scorer, const CharacterLayout& layout, std::int32_t trials,
             PermutationStream& draws, Accumulator& sums) {
    const int words = scorer.sets.wordCount();
    const std::size_t taxa = layout.saved.size();
    struct Worker {
        std::vector<int> perm, pool;
        std::vector<char> current;
        std::vector<StateWord> sets;
    };
    std::vector<Worker> scratch(workerThreadCount());
    for (auto& w : scratch) {
        w.perm.resize(taxa);
        w.pool.resize(taxa);
        w.current.resize(taxa);
        w.sets.resize(static_cast<std::size_t>(2 * words));
    }
    std::vector<int> scores(std::min<std::size_t>(scoringBatch, static_cast<std::size_t>(trials)));
    for (std::int64_t start = 0; start < trials; start += scoringBatch) {
        const auto kept = draws.take();
        const std::size_t size = kept.size() / taxa;
        scoreAll(size, [&](std::size_t i, unsigned worker) {
            Worker& w = scratch[worker];
            buildPermutation(kept.subspan(i * taxa, taxa), w.perm, w.pool);
            permutedArrangement(layout, w.perm, w.current);
            permutationSets(layout, w.current, w.sets.data(), w.sets.data() + words);
            scores[i] = scorer.score(w.sets.data(), w.sets.data() + words);
        });
        for (std::size_t i = 0; i < size; ++i) sums.add(scores[i]);
    }
}

}  // namespace

Count128 binomial(int n, int k) {
    if (k < 0 || k > n || n > maxBinomialN) return 0;
    return binomials()[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)];
}

LeQuesneData::LeQuesneData(const BinaryMatrix& matrix)
    : matrix_(matrix), sets_(matrix), informative_(informativeFlags(matrix)) {}

bool drawsPermutations(const LeQuesneData& data, int character, std::int32_t trials) {
    const BinaryMatrix& matrix = data.matrix();
    int ones = 0, known = 0;
    for (const char state : matrix.column(character)) {
        ones += state == stateOne ? 1 : 0;
        known += isBinaryState(state) ? 1 : 0;
    }
    return !useExactMode(binomial(known, ones), trials);
}

LeQuesneResult leQuesne(const LeQuesneData& data, int character, std::int32_t trials,
                        PermutationStream& draws) {
    const BinaryMatrix& matrix = data.matrix();
    const CharacterLayout layout = layoutOf(matrix, character, data.sets().wordCount());
    const Scorer scorer{data.sets(), incompatibilityCandidates(matrix, data.informative(), character)};

    LeQuesneResult result;
    result.observed = scorer.score(data.sets().zeros(character), data.sets().ones(character));
    const Count128 arrangements =
        binomial(static_cast<int>(layout.known.size()), layout.ones);
    result.exact = useExactMode(arrangements, trials);
    const auto count = result.exact ? static_cast<std::int64_t>(arrangements) : std::int64_t{trials};
    result.denominator = result.exact ? count : std::int64_t{trials} + 1;
    result.decimals = tailProbabilityDecimals(result.denominator - 1, tarvenVariant().tailDecimalCap);

    Accumulator sums{static_cast<double>(count), result.observed, matrix.characterCount};
    if (result.exact) {
        enumerate(scorer, layout, count, sums);
    } else {
        sums.tail = 1;  // the data as observed
        permute(scorer, layout, trials, draws, sums);
        if (sums.minimum == result.observed) sums.minimumFrequency += 1;
    }
    const auto denominator = static_cast<double>(result.denominator);
    result.expected = sums.expected;
    result.probability = sums.tail / denominator;
    result.minimumProbability = sums.minimumFrequency / denominator;
    result.minimum = sums.minimum;
    return result;
}

LeQuesneResult leQuesne(const LeQuesneData& data, int character, std::int32_t trials,
                        RandomSource& random) {
    PermutationStream draws(random, data.matrix().taxonCount,
                            drawsPermutations(data, character, trials) ? 1 : 0, trials,
                            scoringBatch);
    return leQuesne(data, character, trials, draws);
}

}  // namespace kelm::tarven
