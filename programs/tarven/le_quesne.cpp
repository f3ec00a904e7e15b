#include "programs/tarven/le_quesne.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "common/number_format.h"
#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "common/program_variant.h"
#include "common/trial_engine.h"

namespace kelm::tarven {

namespace {

constexpr int maxBinomialN = 128;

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
    const PackedBinarySets& packed;
    CandidateMask against;

    int score(const StateWord* zeros, const StateWord* ones) const {
        return packed.countIncompatible(zeros, ones, against);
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

// What one analysed character's trials share, and their running sums.
struct CharacterRun {
    int character = 0;
    CharacterLayout layout;
    Scorer scorer;
    LeQuesneResult result;
    std::int64_t count = 0;  // arrangements (exact) or trials
    Accumulator sums;
};

CharacterRun prepareRun(const LeQuesneData& data, int character, std::int32_t trials) {
    const BinaryMatrix& matrix = data.matrix();
    CharacterRun run{character, layoutOf(matrix, character, data.sets().wordCount()),
                     Scorer{data.packed(), data.packed().candidateMask(
                                               incompatibilityCandidates(matrix, data.informative(), character))},
                     {}, 0, {}};
    LeQuesneResult& result = run.result;
    result.observed = run.scorer.score(data.sets().zeros(character), data.sets().ones(character));
    const Count128 arrangements = binomial(static_cast<int>(run.layout.known.size()), run.layout.ones);
    result.exact = useExactMode(arrangements, trials);
    run.count = result.exact ? static_cast<std::int64_t>(arrangements) : std::int64_t{trials};
    result.denominator = result.exact ? run.count : std::int64_t{trials} + 1;
    result.decimals = tailProbabilityDecimals(result.denominator - 1, tarvenVariant().tailDecimalCap);
    run.sums = Accumulator{static_cast<double>(run.count), result.observed, matrix.characterCount};
    if (!result.exact) run.sums.tail = 1;  // the data as observed
    return run;
}

void finish(CharacterRun& run) {
    Accumulator& sums = run.sums;
    LeQuesneResult& result = run.result;
    if (!result.exact && sums.minimum == result.observed) sums.minimumFrequency += 1;
    const auto denominator = static_cast<double>(result.denominator);
    result.expected = sums.expected;
    result.probability = sums.tail / denominator;
    result.minimumProbability = sums.minimumFrequency / denominator;
    result.minimum = sums.minimum;
}

// The trials of the characters, one group each: an exact character's arrangements in colex
// order (no draws, an arrangement is its rank), an approximate character's permutations (the
// draws of drawPermutation(taxa) as the record).
class LeQuesneJob {
public:
    using Value = int;

    LeQuesneJob(std::vector<CharacterRun>& runs, int taxa, int words, const CharacterEvents& events)
        : runs_(runs), taxa_(static_cast<std::size_t>(taxa)), words_(words), events_(events),
          scratch_(workerThreadCount()) {
        // A cache line's room after each buffer, so that no two workers write into one line.
        const auto sized = [](auto& buffer, std::size_t size) {
            buffer.reserve(size + 64 / sizeof(buffer[0]));
            buffer.resize(size);
        };
        for (auto& w : scratch_) {
            sized(w.perm, taxa_);
            sized(w.pool, taxa_);
            sized(w.current, taxa_);
            sized(w.sets, static_cast<std::size_t>(2 * words));
        }
    }

    std::int64_t groupCount() const { return static_cast<std::int64_t>(runs_.size()); }
    std::int64_t trialCount(std::int64_t group) const { return run(group).count; }
    std::size_t recordSize(std::int64_t group) const { return run(group).result.exact ? 0 : taxa_; }
    // Each permutation is drawn afresh, so the workers draw too.
    std::uint64_t drawCalls(std::int64_t group) const { return recordSize(group); }

    void draw(std::int64_t, std::int64_t, RandomSource& random, std::span<std::uint32_t> record) const {
        drawPositions(random, record);
    }

    int count(std::int64_t group, std::int64_t trial, std::span<const std::uint32_t> record,
              unsigned worker) const {
        const CharacterRun& r = run(group);
        Worker& w = scratch_[worker];
        StateWord* zeros = w.sets.data();
        StateWord* ones = w.sets.data() + words_;
        if (r.result.exact) {
            w.chosen = group == w.group && trial == w.nextRank && trial > 0
                           ? nextCombination(w.chosen)
                           : unrankCombination(trial, r.layout.ones);
            w.group = group;
            w.nextRank = trial + 1;
            arrangementSets(r.layout, w.chosen, zeros, ones, words_);
        } else {
            buildPermutation(record, w.perm, w.pool);
            permutedArrangement(r.layout, w.perm, w.current);
            permutationSets(r.layout, w.current, zeros, ones);
        }
        return r.scorer.score(zeros, ones);
    }

    void fold(std::int64_t group, std::int64_t trial, const int& x) {
        CharacterRun& r = run(group);
        const auto index = static_cast<std::size_t>(group);
        if (trial == 0 && events_.started) events_.started(index);
        r.sums.add(x);
        if (trial + 1 == r.count) {
            finish(r);
            if (events_.finished) events_.finished(index, r.result);
        }
    }

private:
    // A worker's scratch; the rank it last built lets the next one follow by one step.
    struct alignas(64) Worker {
        std::int64_t group = -1;
        std::int64_t nextRank = -1;
        Count128 chosen = 0;
        std::vector<int> perm, pool;
        std::vector<char> current;
        std::vector<StateWord> sets;
    };

    CharacterRun& run(std::int64_t group) const { return runs_[static_cast<std::size_t>(group)]; }

    std::vector<CharacterRun>& runs_;
    std::size_t taxa_;
    int words_;
    const CharacterEvents& events_;
    mutable std::vector<Worker> scratch_;
};

}  // namespace

Count128 binomial(int n, int k) {
    if (k < 0 || k > n || n > maxBinomialN) return 0;
    return binomials()[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)];
}

namespace {

std::vector<int> flaggedCharacters(const std::vector<bool>& flags) {
    std::vector<int> characters;
    for (std::size_t c = 0; c < flags.size(); ++c) {
        if (flags[c]) characters.push_back(static_cast<int>(c));
    }
    return characters;
}

}  // namespace

LeQuesneData::LeQuesneData(const BinaryMatrix& matrix)
    : matrix_(matrix), sets_(matrix), informative_(informativeFlags(matrix)),
      packed_(sets_, flaggedCharacters(informative_)) {}

void leQuesneCharacters(const LeQuesneData& data, std::span<const int> characters,
                        std::int32_t trials, RandomSource& random, const CharacterEvents& events) {
    std::vector<std::optional<CharacterRun>> prepared(characters.size());
    parallelFor(characters.size(), [&](std::size_t i, unsigned) {
        prepared[i].emplace(prepareRun(data, characters[i], trials));
    });
    std::vector<CharacterRun> runs;
    runs.reserve(characters.size());
    for (auto& run : prepared) runs.push_back(std::move(*run));
    LeQuesneJob job(runs, data.matrix().taxonCount, data.sets().wordCount(), events);
    runTrials(job, random);
}

LeQuesneResult leQuesne(const LeQuesneData& data, int character, std::int32_t trials,
                        RandomSource& random) {
    LeQuesneResult result;
    const CharacterEvents events{{}, [&](std::size_t, const LeQuesneResult& r) { result = r; }};
    const int characters[] = {character};
    leQuesneCharacters(data, characters, trials, random, events);
    return result;
}

}  // namespace kelm::tarven
