/*
 * Estimates for each selected character how often a random permutation of its states among the
 * taxa gives no more incompatibilities than the data do. analyseCharacters first settles each
 * character's kind, then prepares the tested ones and counts the data in parallel, and last runs
 * the trials through PermutationJob. The job's draw, count and fold take a trial from random
 * positions to an incompatibility count to the running totals in CharacterResult. Probabilities
 * are worked out from those totals on request, and passingCharacters turns them into the choice
 * for a new data set.
 */
#include "programs/mosket/mosket_analysis.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "common/packed_pair_tests.h"
#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "common/trial_engine.h"

namespace kelm::mosket {

namespace {

struct TestedCharacter {
    int character = 0;
    std::vector<int> compared;            // the characters it is counted against
    CandidateMask comparedMask;           // the same among the packed informative characters
    std::vector<int> fixedTaxa;           // held taxa, then missing entries, ascending each
    std::vector<std::int8_t> slots;       // per taxon: the slot of its saved state, -1 if missing
};

TestedCharacter prepareCharacter(const SymbolMatrix& matrix, const std::vector<StateCount>& counts,
                                 bool holdMissing, int k) {
    TestedCharacter tested;
    tested.character = k;
    tested.compared = comparedCharacters(matrix, counts, k);
    for (int t = 0; t < matrix.taxonCount; ++t) {
        if (matrix.marked[static_cast<std::size_t>(t)]) tested.fixedTaxa.push_back(t);
    }
    // A taxon that is both marked and missing goes into fixedTaxa twice, once from each loop.
    if (holdMissing) {
        for (int t = 0; t < matrix.taxonCount; ++t) {
            if (matrix.state(t, k) == missingState) tested.fixedTaxa.push_back(t);
        }
    }
    for (const char state : matrix.column(k)) {
        tested.slots.push_back(static_cast<std::int8_t>(matrix.symbols.slotOf(state)));
    }
    return tested;
}

// The permuted character's sets: taxon t takes the saved state of taxon perm[t].
void buildPermutedSets(const TestedCharacter& tested, const int* perm, int taxa, int words,
                       std::uint64_t* out) {
    // The scratch still holds the worker's previous trial, so it is cleared before bits are set.
    std::fill(out, out + symbolSlotCount * words, 0);
    for (int t = 0; t < taxa; ++t) {
        const int slot = tested.slots[static_cast<std::size_t>(perm[t])];
        // Each slot has its own run of words with one bit per taxon: with two words per slot,
        // taxon 70 in slot 2 sets bit 6 of word 2 * 2 + 1 = 5. A missing entry has slot -1 and
        // sets no bit.
        if (slot >= 0) out[slot * words + t / 64] |= std::uint64_t{1} << (t % 64);
    }
}

// Adds one trial to a character's totals. A new minimum restarts the frequency, and the same trial
// then counts as its first. With 5 observed and trials of 6, 4 and 4, sum becomes 14, minimum 4
// and minimumFrequency 2, while extremeCount goes from 1 to 3.
void foldTrial(CharacterResult& result, int incompatibilities) {
    result.sum += incompatibilities;
    if (incompatibilities < result.minimum) {
        result.minimum = incompatibilities;
        result.minimumFrequency = 0;
    }
    if (incompatibilities == result.minimum) ++result.minimumFrequency;
    if (incompatibilities <= result.observed) ++result.extremeCount;
}

// The trials of the tested characters, one group each: the draws of one permutation of the
// taxa per trial as its record; the count builds the permutation, fixes the held taxa and
// counts the permuted character's incompatibilities.
class PermutationJob {
public:
    using Value = int;

    PermutationJob(int taxa, const StateSets& sets, const PackedStateSets& packed,
                   const std::vector<StateCount>& counts, const std::vector<TestedCharacter>& tested,
                   std::int32_t trials, std::vector<CharacterResult>& results,
                   const std::function<void(int)>& onStart)
        : taxa_(static_cast<std::size_t>(taxa)), sets_(sets), packed_(packed), counts_(counts), tested_(tested),
          trials_(trials), results_(results), onStart_(onStart),
          // Each worker's scratch lies two cache lines at least from the next worker's, so that
          // no two workers write into one line.
          setsStride_((static_cast<std::size_t>(symbolSlotCount * sets.words()) + 15) / 8 * 8 + 8),
          permStride_((2 * taxa_ + 31) / 16 * 16 + 16),
          permuted_(workerThreadCount() * setsStride_),
          perms_(workerThreadCount() * permStride_) {}

    std::int64_t groupCount() const { return static_cast<std::int64_t>(tested_.size()); }
    std::int64_t trialCount(std::int64_t) const { return trials_; }
    std::size_t recordSize(std::int64_t) const { return taxa_; }
    // Each permutation is drawn afresh, so the workers draw too.
    std::uint64_t drawCalls(std::int64_t) const { return taxa_; }

    // Each record holds one entry per taxon, and only tested characters have records, so a change
    // in which characters are tested shifts the draws of those after them.
    void draw(std::int64_t, std::int64_t, RandomSource& random, std::span<std::uint32_t> record) const {
        drawPositions(random, record);
    }

    // Runs on the workers: it only reads the shared data and writes to the scratch slices picked
    // by worker, so worker must stay below workerThreadCount().
    int count(std::int64_t group, std::int64_t, std::span<const std::uint32_t> record,
              unsigned worker) const {
        const TestedCharacter& character = tested_[static_cast<std::size_t>(group)];
        std::uint64_t* permuted = &permuted_[worker * setsStride_];
        const std::span<int> perm(&perms_[worker * permStride_], taxa_);
        const std::span<int> pool(&perms_[worker * permStride_ + taxa_], taxa_);
        buildPermutation(record, perm, pool);
        // The held taxa are fixed after the whole permutation is built and before the sets are
        // made from it, so that they keep their own states in the permuted character.
        for (const int t : character.fixedTaxa) fixPoint(perm, t);
        buildPermutedSets(character, perm.data(), static_cast<int>(taxa_), sets_.words(), permuted);
        // A permutation moves states without changing how many taxa have each, so the state count
        // of the data still holds.
        return packed_.countIncompatible(
            permuted, counts_[static_cast<std::size_t>(character.character)].distinctStateCount,
            character.comparedMask);
    }

    // Changes the totals without a lock and takes trial 0 as the start and trial trials_ - 1 as
    // the end, so it relies on one fold at a time and on each group's trials coming in order.
    void fold(std::int64_t group, std::int64_t trial, const int& incompatibilities) {
        const int k = tested_[static_cast<std::size_t>(group)].character;
        auto& result = results_[static_cast<std::size_t>(k)];
        if (trial == 0 && onStart_) onStart_(k);
        foldTrial(result, incompatibilities);
        if (trial + 1 == trials_ && result.minimum == result.observed) {
            ++result.minimumFrequency;  // the data themselves reach the minimum
        }
    }

private:
    std::size_t taxa_;
    const StateSets& sets_;
    const PackedStateSets& packed_;
    const std::vector<StateCount>& counts_;
    const std::vector<TestedCharacter>& tested_;
    std::int32_t trials_;
    std::vector<CharacterResult>& results_;
    const std::function<void(int)>& onStart_;
    // Strides in elements. With 20 taxa, permStride_ is (40 + 31) / 16 * 16 + 16 = 80: perm takes
    // the first 20, pool the next 20, and 40 ints lie unused before the next worker's slice.
    std::size_t setsStride_, permStride_;
    mutable std::vector<std::uint64_t> permuted_;
    mutable std::vector<int> perms_;
};

// Marks every selected character uninformative, equivalent or tested; returns the tested ones.
std::vector<TestedCharacter> classifyCharacters(const SymbolMatrix& matrix,
                                                const std::vector<StateCount>& counts,
                                                const Settings& settings,
                                                std::vector<CharacterResult>& results) {
    const auto equivalentTo = findEquivalentCharacters(matrix, counts, settings.selected);
    std::vector<TestedCharacter> tested;
    for (int k = 0; k < matrix.characterCount; ++k) {
        const auto at = static_cast<std::size_t>(k);
        auto& result = results[at];
        if (!settings.selected[at]) continue;
        if (!isInformative(counts[at])) {
            result.kind = CharacterKind::uninformative;
        } else if (equivalentTo[at] >= 0) {
            result.kind = CharacterKind::equivalent;
            result.equivalentTo = equivalentTo[at];
        } else {
            result.kind = CharacterKind::tested;
            // The data count as one arrangement as extreme as themselves, so the count starts at
            // 1.
            result.extremeCount = 1;
            result.minimum = matrix.characterCount;  // above any count
            // Only the index is set here; analyseCharacters fills in the rest in parallel.
            tested.push_back(TestedCharacter{k, {}, {}, {}, {}});
        }
    }
    return tested;
}

}  // namespace

double CharacterResult::probability(std::int32_t trials) const {
    return kind == CharacterKind::tested ? tailProbability(extremeCount, trials) : 0.0;
}

double CharacterResult::expected(std::int32_t trials) const {
    // The mean over the trials alone; the data are not in sum.
    return static_cast<double>(sum) / static_cast<double>(trials);
}

double CharacterResult::minimumProbability(std::int32_t trials) const {
    return tailProbability(minimumFrequency, trials);
}

std::vector<int> findEquivalentCharacters(const SymbolMatrix& matrix,
                                          const std::vector<StateCount>& counts,
                                          const std::vector<bool>& selected) {
    std::vector<int> equivalentTo(static_cast<std::size_t>(matrix.characterCount), -1);
    // The first selected informative character with each column of states.
    std::unordered_map<std::string, int> firstWith;
    std::string states;
    for (int k = 0; k < matrix.characterCount; ++k) {
        const auto at = static_cast<std::size_t>(k);
        if (!selected[at] || !isInformative(counts[at])) continue;
        const auto column = matrix.column(k);
        // Columns are matched symbol by symbol, missing entries included: 0011 and 1100 split the
        // taxa alike but stay separate.
        states.assign(column.begin(), column.end());
        const auto [first, isNew] = firstWith.try_emplace(states, k);
        // try_emplace keeps the first entry, so later copies all point at the earliest one, never
        // at each other.
        if (!isNew) equivalentTo[at] = first->second;
    }
    return equivalentTo;
}

std::vector<int> comparedCharacters(const SymbolMatrix& matrix,
                                    const std::vector<StateCount>& counts, int k) {
    std::vector<int> compared;
    const auto code = matrix.codes[static_cast<std::size_t>(k)];
    for (int j = 0; j < matrix.characterCount; ++j) {
        // Characters with k's own code are left out: with codes a, a and b, character 0 is counted
        // against character 2 alone, if that is informative.
        if (j != k && isInformative(counts[static_cast<std::size_t>(j)]) &&
            matrix.codes[static_cast<std::size_t>(j)] != code) {
            compared.push_back(j);
        }
    }
    return compared;
}

std::vector<CharacterResult> analyseCharacters(const SymbolMatrix& matrix,
                                               const std::vector<StateCount>& counts,
                                               const Settings& settings, RandomSource& random,
                                               const std::function<void(int)>& onCharacter) {
    const int c = matrix.characterCount;
    const StateSets sets(matrix);
    std::vector<CharacterResult> results(static_cast<std::size_t>(c));
    std::vector<TestedCharacter> tested = classifyCharacters(matrix, counts, settings, results);
    std::vector<int> informative;
    for (int j = 0; j < c; ++j) {
        if (isInformative(counts[static_cast<std::size_t>(j)])) informative.push_back(j);
    }
    // Packed from the informative characters of the whole matrix, so every character
    // comparedCharacters can return has a place in it.
    const PackedStateSets packed(sets, counts, informative);

    parallelFor(tested.size(), [&](std::size_t i, unsigned) {
        TestedCharacter& character = tested[i];
        // Read first, because the assignment below replaces the whole entry. Each call writes only
        // its own entry and its own character's result, so the threads need no lock.
        const int k = character.character;
        character = prepareCharacter(matrix, counts, settings.holdMissing, k);
        character.comparedMask = packed.candidateMask(character.compared);
        // The data as read, counted as the trials are.
        results[static_cast<std::size_t>(k)].observed = packed.countIncompatible(
            sets.character(k), counts[static_cast<std::size_t>(k)].distinctStateCount, character.comparedMask);
    });

    int progressed = 0;
    // A named std::function, because the job keeps a reference to it; a lambda passed directly
    // would become a temporary gone before runTrials. It reports each selected character up to
    // last, untested ones too: with 0 to 4 selected and 1 and 3 tested, the calls report 0 and 1,
    // then 2 and 3, and the final call below reports 4.
    const std::function<void(int)> progressUpTo = [&](int last) {
        for (; progressed <= last && progressed < c; ++progressed) {
            if (settings.selected[static_cast<std::size_t>(progressed)] && onCharacter) {
                onCharacter(progressed);
            }
        }
    };

    PermutationJob job(matrix.taxonCount, sets, packed, counts, tested, settings.trials, results,
                       progressUpTo);
    runTrials(job, random);
    progressUpTo(c - 1);
    return results;
}

// Characters that were not tested have probability 0, so uninformative and equivalent ones are
// reported only at a threshold of 0.
bool isReported(const CharacterResult& result, std::int32_t trials, double reportThreshold) {
    return result.kind != CharacterKind::notSelected &&
           result.probability(trials) >= reportThreshold;
}

std::vector<bool> passingCharacters(const std::vector<CharacterResult>& results,
                                    std::int32_t trials, double reportThreshold,
                                    double passThreshold) {
    std::vector<bool> passes(results.size(), false);
    for (std::size_t k = 0; k < results.size(); ++k) {
        const auto& result = results[k];
        if (!isReported(result, trials, reportThreshold)) continue;
        if (result.kind == CharacterKind::tested) {
            passes[k] = result.probability(trials) <= passThreshold;
        } else if (result.kind == CharacterKind::equivalent) {
            // The reference has a lower index, so its entry is already decided.
            passes[k] = passes[static_cast<std::size_t>(result.equivalentTo)];
        }
    }
    return passes;
}

}  // namespace kelm::mosket
