#pragma once
// ZILK's analysis: for each split, the characters of a symbol data matrix that conflict with it
// and the weighted support it gets from them, on the split as read and on random splits of the
// same shape (its entries permuted among the taxa, each trial permuting the row left by the one
// before). The matrix is never permuted.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/multistate_compatibility.h"
#include "common/parallel.h"
#include "common/random.h"
#include "common/symbol_matrix.h"
#include "programs/zilk/split_file.h"

namespace kelm::zilk {

// Per character, from the data as read: k states present, m missing entries, and the weight
// f(k) / 2^m with f(k) = (k - 1) / (2^(k - 1) - 1), 0 for k below 2.
struct CharacterValue {
    int states = 0;
    int missing = 0;
    double weight = 0.0;
};

double stateWeight(int states);
std::vector<CharacterValue> characterValues(const SymbolMatrix& matrix,
                                            std::span<const StateCount> counts);

// What one pass over the characters gives for a split.
struct PassValue {
    std::int32_t conflicts = 0;
    double support = 0.0;  // sum of the supporting characters' weights, in character order
};

// The characters as every pass sees them: per character its state sets (one bit per taxon) and
// its verdicts for each of the 1024 forms of its 2 by 5 table (split side by state).
class SplitTester {
public:
    SplitTester(const SymbolMatrix& matrix, std::span<const CharacterValue> values);

    // Conflict: the multistate test on the table of the split's two sides against the
    // character's states, with k + 2 vertices. Support: a weight above 0 and no state on both
    // sides. Taxa on neither side count in neither.
    PassValue pass(const SplitSides& sides) const {
        PassValue value;
        for (const Character& c : characters_) {
            std::uint32_t cells = 0;
            for (int s = 0; s < symbolSlotCount; ++s) {
                cells |= static_cast<std::uint32_t>((c.sets[s] & sides.zero) != 0) << s;
                cells |= static_cast<std::uint32_t>((c.sets[s] & sides.one) != 0) << (s + 5);
            }
            const std::uint8_t verdict = verdicts_[c.states][cells];
            value.conflicts += verdict & conflictVerdict;
            if ((verdict & supportVerdict) != 0) value.support += c.weight;
        }
        return value;
    }

private:
    static constexpr std::uint8_t conflictVerdict = 1;
    static constexpr std::uint8_t supportVerdict = 2;

    struct Character {
        std::uint64_t sets[symbolSlotCount];
        double weight;
        int states;
    };

    // Characters with one state or none can neither conflict (at most one state is on both
    // sides) nor support (weight 0); they are left out.
    std::vector<Character> characters_;
    std::uint8_t verdicts_[symbolSlotCount + 1][1024];
};

// A split being R-randomised, held as its sides and the taxa it leaves out.
class RandomSplit {
public:
    explicit RandomSplit(std::string_view row);  // at most 63 taxa

    // One trial: a permutation of the taxa drawn as drawPermutation draws it (bounds T, T - 1,
    // ..., 1), taxon k taking the entry that the current row holds at the k-th draw's taxon.
    // When `restoreMissing`, each taxon that lost its missing entry takes one back: taxa k in
    // ascending order whose new entry leaves them out while the old one did not, each paired
    // with the first taxon j whose new entry is a side while its old one was not; k takes j's
    // new entry and j is left out. The new row replaces the current one.
    void randomise(RandomSource& random, bool restoreMissing);

    const SplitSides& sides() const { return sides_; }

private:
    int taxa_ = 0;
    SplitSides sides_;
    std::uint64_t leftOut_ = 0;
};

// One line of the scratch file, without its line end: C, a blank, S in scientific notation with
// eleven significant digits (17 characters), a blank. Formed without allocation, since every
// trial writes one.
struct ScratchLine {
    char text[40];
    std::size_t length = 0;
    std::size_t supportAt = 0;  // where S starts
    std::string_view view() const { return {text, length}; }
};
ScratchLine scratchLine(const PassValue& value);

// A pass as the results see it: its scratch line, and its values as read back from that line
// (the support rounded to the eleven digits written).
struct TrialValue {
    ScratchLine line;
    std::int32_t conflicts = 0;
    double support = 0.0;
};
TrialValue asWritten(const PassValue& value);

struct SplitResult {
    std::string row;  // as read
    double index = 0.0;
    std::int32_t observedConflicts = 0;
    double observedSupport = 0.0;        // as read back from the scratch file
    std::int64_t conflictExtremes = 1;   // trials with at most the observed conflicts, plus 1
    std::int64_t supportExtremes = 1;    // trials with at least the observed support, plus 1
    double conflictMean = 0.0;
    double supportMean = 0.0;
};

struct Settings {
    std::int32_t trials = 1;
    bool holdMissing = false;  // missing entries of partial splits keep their taxa
};

// What the caller shows and writes while the splits are processed, all on the calling thread
// in order: a split begins (its scratch file emptied), a line of the scratch file, a trial
// done, a split's result.
struct SplitHooks {
    std::function<void(int split)> splitStarted;
    std::function<void(std::string_view line)> scratchLine;
    std::function<void(std::int64_t trial)> trialDone;
    std::function<void(int split, const SplitResult& result)> splitDone;
};

// Every split in file order: observed pass, the trials (draws in order, counted on all cores),
// PTP numerators and means formed in trial order. The results never depend on `workers`.
void analyseSplits(const SplitTester& tester, std::span<const std::string> splits,
                   const Settings& settings, RandomSource& random, const SplitHooks& hooks,
                   unsigned workers = workerThreadCount());

}  // namespace kelm::zilk
