#include "programs/zilk/zilk_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "common/number_format.h"
#include "common/permutation_draws.h"
#include "common/trial_engine.h"

namespace kelm::zilk {

namespace {

// A trial's record: the two sides of its random split.
constexpr std::size_t sidesRecordWords = 4;

void storeSides(const SplitSides& sides, std::span<std::uint32_t> record) {
    record[0] = static_cast<std::uint32_t>(sides.zero);
    record[1] = static_cast<std::uint32_t>(sides.zero >> 32);
    record[2] = static_cast<std::uint32_t>(sides.one);
    record[3] = static_cast<std::uint32_t>(sides.one >> 32);
}

SplitSides loadSides(std::span<const std::uint32_t> record) {
    return SplitSides{record[0] | std::uint64_t{record[1]} << 32,
                      record[2] | std::uint64_t{record[3]} << 32};
}

// The splits as trial groups: per split its observed pass and N random splits.
class SplitJob {
public:
    using Value = PassValue;

    SplitJob(const SplitTester& tester, std::span<const std::string> splits,
             const Settings& settings, const SplitHooks& hooks)
        : tester_(tester), splits_(splits), settings_(settings), hooks_(hooks),
          taxa_(splits.empty() ? 0 : splits.front().size()), positions_(taxa_), perm_(taxa_),
          pool_(taxa_), powers_(powersOfTwo(static_cast<int>(taxa_))) {}

    std::int64_t groupCount() const { return static_cast<std::int64_t>(splits_.size()); }
    std::int64_t trialCount(std::int64_t) const { return settings_.trials; }
    std::size_t recordSize(std::int64_t) const { return sidesRecordWords; }

    // Each trial permutes the row left by the one before; the first starts from the split as
    // read.
    void draw(std::int64_t group, std::int64_t trial, RandomSource& random,
              std::span<std::uint32_t> record) {
        if (trial == 0) {
            current_ = splits_[static_cast<std::size_t>(group)];
            restoreMissing_ = settings_.holdMissing && isPartialSplit(current_);
        }
        drawPositions(random, positions_);
        buildPermutation(positions_, perm_, pool_);
        randomiseSplit(current_, perm_, restoreMissing_, previous_);
        storeSides(splitSides(current_), record);
    }

    Value count(std::int64_t, std::int64_t, std::span<const std::uint32_t> record,
                unsigned) const {
        return tester_.pass(loadSides(record));
    }

    void fold(std::int64_t group, std::int64_t trial, const Value& value) {
        if (trial == 0) beginSplit(static_cast<int>(group));
        const std::string line = scratchLine(value);
        if (hooks_.scratchLine) hooks_.scratchLine(line);
        const double support = supportAsWritten(value.support);
        const double trials = static_cast<double>(settings_.trials);
        if (value.conflicts <= result_.observedConflicts) ++result_.conflictExtremes;
        if (support >= result_.observedSupport) ++result_.supportExtremes;
        result_.conflictMean += static_cast<double>(value.conflicts) / trials;
        result_.supportMean += support / trials;
        if (hooks_.trialDone) hooks_.trialDone(trial + 1);
        if (trial + 1 == settings_.trials && hooks_.splitDone) {
            hooks_.splitDone(static_cast<int>(group) + 1, result_);
        }
    }

private:
    void beginSplit(int group) {
        const std::string& row = splits_[static_cast<std::size_t>(group)];
        if (hooks_.splitStarted) hooks_.splitStarted(group + 1);
        result_ = SplitResult{};
        result_.row = row;
        result_.index = splitIndex(row, powers_);
        const PassValue observed = tester_.pass(splitSides(row));
        if (hooks_.scratchLine) hooks_.scratchLine(scratchLine(observed));
        result_.observedConflicts = observed.conflicts;
        result_.observedSupport = supportAsWritten(observed.support);
    }

    const SplitTester& tester_;
    std::span<const std::string> splits_;
    const Settings& settings_;
    const SplitHooks& hooks_;
    std::size_t taxa_;
    // Draw state: the current row of the split being randomised, and scratch.
    std::string current_, previous_;
    bool restoreMissing_ = false;
    std::vector<DrawnPosition> positions_;
    std::vector<int> perm_, pool_;
    // Fold state.
    std::vector<double> powers_;
    SplitResult result_;
};

}  // namespace

double stateWeight(int states) {
    if (states < 2) return 0.0;
    return static_cast<double>(states - 1) / (std::ldexp(1.0, states - 1) - 1.0);
}

std::vector<CharacterValue> characterValues(const SymbolMatrix& matrix,
                                            std::span<const StateCount> counts) {
    std::vector<CharacterValue> values(static_cast<std::size_t>(matrix.characterCount));
    for (int j = 0; j < matrix.characterCount; ++j) {
        auto& value = values[static_cast<std::size_t>(j)];
        const auto column = matrix.column(j);
        value.states = counts[static_cast<std::size_t>(j)].distinctStateCount;
        value.missing = static_cast<int>(std::count_if(column.begin(), column.end(), [&](char c) {
            return !matrix.symbols.contains(c);
        }));
        value.weight = stateWeight(value.states) / std::ldexp(1.0, value.missing);
    }
    return values;
}

SplitTester::SplitTester(const SymbolMatrix& matrix, std::span<const CharacterValue> values) {
    if (matrix.taxonCount > 64) throw std::logic_error("split tests hold at most 64 taxa");
    for (int k = 0; k <= symbolSlotCount; ++k) {
        for (std::uint32_t cells = 0; cells < 1024; ++cells) {
            const std::uint32_t zeroSide = cells & 0x1Fu;
            const std::uint32_t oneSide = cells >> 5;
            std::uint8_t verdict = 0;
            if (incompatibleTable(StatePairTable{cells}, 2 + k)) verdict |= conflictVerdict;
            if ((zeroSide & oneSide) == 0) verdict |= supportVerdict;
            verdicts_[k][cells] = verdict;
        }
    }
    for (int j = 0; j < matrix.characterCount; ++j) {
        const CharacterValue& value = values[static_cast<std::size_t>(j)];
        if (value.states < 2) continue;
        Character c{};
        StateSets::build(matrix.column(j), matrix.symbols, c.sets, 1);
        c.weight = value.weight;
        c.states = value.states;
        characters_.push_back(c);
    }
}

void randomiseSplit(std::string& current, std::span<const int> perm, bool restoreMissing,
                    std::string& previous) {
    previous = current;
    for (std::size_t k = 0; k < current.size(); ++k) {
        current[k] = previous[static_cast<std::size_t>(perm[k])];
    }
    if (!restoreMissing) return;
    std::size_t j = 0;
    for (std::size_t k = 0; k < current.size(); ++k) {
        if (isSplitSide(current[k]) || !isSplitSide(previous[k])) continue;
        // Positions before j no longer qualify: each either was checked or gave its entry away.
        while (!isSplitSide(current[j]) || isSplitSide(previous[j])) ++j;
        std::swap(current[k], current[j]);
    }
}

double supportAsWritten(double support) {
    return std::strtod(scientific17(support).c_str(), nullptr);
}

std::string scratchLine(const PassValue& value) {
    return std::to_string(value.conflicts) + " " + scientific17(value.support) + " ";
}

void analyseSplits(const SplitTester& tester, std::span<const std::string> splits,
                   const Settings& settings, RandomSource& random, const SplitHooks& hooks,
                   unsigned workers) {
    SplitJob job(tester, splits, settings, hooks);
    runTrials(job, random, workers);
}

}  // namespace kelm::zilk
