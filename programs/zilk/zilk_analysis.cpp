/*
 * Measures each split's conflicts and weighted support, then counts how often random permutations
 * of its entries do at least as well. SplitJob supplies the trial engine with its steps: draw
 * works in sequence because each random split is made from the last, count only reads the tester,
 * and fold gathers values in trial order and calls the hooks. Each pass goes through asWritten
 * before it is compared or summed, so the results rest on the printed digits and not on the full
 * double.
 */
#include "programs/zilk/zilk_analysis.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "common/number_format.h"
#include "common/trial_engine.h"

namespace kelm::zilk {

namespace {

// A trial's record: the two sides of its random split.
constexpr std::size_t sidesRecordWords = 4;

// Low word first, and loadSides must mirror this order. Taxon bit 32 of the zero side, for
// example, becomes bit 0 of record[1].
void storeSides(const SplitSides& sides, std::span<std::uint32_t> record) {
    record[0] = static_cast<std::uint32_t>(sides.zero);
    record[1] = static_cast<std::uint32_t>(sides.zero >> 32);
    record[2] = static_cast<std::uint32_t>(sides.one);
    record[3] = static_cast<std::uint32_t>(sides.one >> 32);
}

SplitSides loadSides(std::span<const std::uint32_t> record) {
    // The high words are widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return SplitSides{record[0] | std::uint64_t{record[1]} << 32,
                      record[2] | std::uint64_t{record[3]} << 32};
}

// The splits as trial groups: per split its observed pass and N random splits.
class SplitJob {
public:
    using Value = TrialValue;

    // The tester, settings and hooks are kept by reference and the splits as a span, so all must
    // outlive the job. The powers are sized from the first split, which assumes that every row has
    // the same length.
    SplitJob(const SplitTester& tester, std::span<const std::string> splits,
             const Settings& settings, const SplitHooks& hooks)
        : tester_(tester), splits_(splits), settings_(settings), hooks_(hooks),
          powers_(powersOfTwo(splits.empty() ? 0 : static_cast<int>(splits.front().size()))) {}

    std::int64_t groupCount() const { return static_cast<std::int64_t>(splits_.size()); }
    std::int64_t trialCount(std::int64_t) const { return settings_.trials; }
    std::size_t recordSize(std::int64_t) const { return sidesRecordWords; }

    // Each trial permutes the row left by the one before; the first starts from the split as
    // read.
    void draw(std::int64_t group, std::int64_t trial, RandomSource& random,
              std::span<std::uint32_t> record) {
        if (trial == 0) {
            const std::string& row = splits_[static_cast<std::size_t>(group)];
            current_ = RandomSplit(row);
            restoreMissing_ = settings_.holdMissing && isPartialSplit(row);
        }
        current_.randomise(random, restoreMissing_);
        storeSides(current_.sides(), record);
    }

    // Touches neither the draw state nor the fold state, so workers can count different records at
    // the same time.
    Value count(std::int64_t, std::int64_t, std::span<const std::uint32_t> record,
                unsigned) const {
        return asWritten(tester_.pass(loadSides(record)));
    }

    void fold(std::int64_t group, std::int64_t trial, const Value& value) {
        // The observed pass runs here, just before the first trial's line is written, so it heads
        // the split's scratch lines.
        if (trial == 0) beginSplit(static_cast<int>(group));
        if (hooks_.scratchLine) hooks_.scratchLine(value.line.view());
        const double support = value.support;
        const double trials = static_cast<double>(settings_.trials);
        // Ties count as extreme, and both counters start at 1 for the observed split itself. With
        // 3 observed conflicts and trials giving 2, 3 and 5, the counter ends at 3.
        if (value.conflicts <= result_.observedConflicts) ++result_.conflictExtremes;
        if (support >= result_.observedSupport) ++result_.supportExtremes;
        // Each term is divided before it is added, so the last digits depend on the order of
        // addition; folding in trial order keeps the means the same for any number of workers.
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
        // Must come before the first scratch line, because the caller empties the scratch file in
        // this hook. Hooks number splits from 1, groups from 0.
        if (hooks_.splitStarted) hooks_.splitStarted(group + 1);
        result_ = SplitResult{};
        result_.row = row;
        result_.index = splitIndex(row, powers_);
        const TrialValue observed = asWritten(tester_.pass(splitSides(row)));
        if (hooks_.scratchLine) hooks_.scratchLine(observed.line.view());
        result_.observedConflicts = observed.conflicts;
        result_.observedSupport = observed.support;
    }

    const SplitTester& tester_;
    std::span<const std::string> splits_;
    const Settings& settings_;
    const SplitHooks& hooks_;
    // Draw state: the split being randomised, as the previous trial left it.
    RandomSplit current_{std::string_view{}};
    bool restoreMissing_ = false;
    // Fold state.
    std::vector<double> powers_;
    SplitResult result_;
};

}  // namespace

// Two states give 1, three give 2/3, four give 3/7. The early return also avoids 0/0 for a single
// state.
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
        // Any entry that is not one of the matrix's symbols counts as missing. Each one halves the
        // weight: three states with two missing entries give 2/3 / 4 = 1/6.
        value.missing = static_cast<int>(std::count_if(column.begin(), column.end(), [&](char c) {
            return !matrix.symbols.contains(c);
        }));
        value.weight = stateWeight(value.states) / std::ldexp(1.0, value.missing);
    }
    return values;
}

SplitTester::SplitTester(const SymbolMatrix& matrix, std::span<const CharacterValue> values) {
    if (matrix.taxonCount > 64) throw std::logic_error("split tests hold at most 64 taxa");
    // A verdict depends only on the state count and the ten cells, so all are worked out once here
    // and pass merely looks them up. The loop includes symbolSlotCount itself so that a
    // character's state count can serve directly as the index.
    for (int k = 0; k <= symbolSlotCount; ++k) {
        for (std::uint32_t cells = 0; cells < 1024; ++cells) {
            // The low five bits are the states seen on the zero side, the next five those on the
            // one side, the order in which pass builds the index. State 0 only on the zero side
            // and state 1 only on the one side give 1 + 2 * 32 = 65, with no shared state, so the
            // support bit is set.
            const std::uint32_t zeroSide = cells & 0x1Fu;
            const std::uint32_t oneSide = cells >> 5;
            std::uint8_t verdict = 0;
            // The conflict bit has the value 1, which lets pass add the masked verdict straight to
            // its count.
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

RandomSplit::RandomSplit(std::string_view row)
    : taxa_(static_cast<int>(row.size())), sides_(splitSides(row)) {
    // One taxon fewer than the tester allows: withoutBit shifts by r + 1, and with 64 taxa r could
    // be 63, making a shift by the full width, which is undefined.
    if (taxa_ > 63) throw std::logic_error("random splits hold at most 63 taxa");
    // Ones for the taxa in use: 5 taxa shift by 59 and leave 31. Zero taxa would need a shift by
    // 64, hence the separate case.
    const std::uint64_t all = taxa_ == 0 ? 0 : ~std::uint64_t{0} >> (64 - taxa_);
    leftOut_ = all & ~(sides_.zero | sides_.one);
}

// Removes bit r from a sequence of bits, closing the gap: later bits move down by one.
inline std::uint64_t withoutBit(std::uint64_t sequence, unsigned r) {
    // Taking bit 2 out of 10110 keeps the low part 10, moves the upper part 10 down to 1000, and
    // gives 1010.
    const std::uint64_t below = (std::uint64_t{1} << r) - 1;
    return (sequence & below) | ((sequence >> (r + 1)) << r);
}

void RandomSplit::randomise(RandomSource& random, bool restoreMissing) {
    // The entries still to be handed out, in taxon order, as two sequences of bits: entry i is
    // a '1' (bit i of `ones`), left out (bit i of `outs`) or a '0'. Taking the r-th entry out
    // of the pool closes the gap in both.
    std::uint64_t ones = sides_.one;
    std::uint64_t outs = leftOut_;
    SplitSides next;
    std::uint64_t nextLeftOut = 0;
    const std::uint64_t all = taxa_ == 0 ? 0 : ~std::uint64_t{0} >> (64 - taxa_);
    auto left = static_cast<std::uint32_t>(taxa_);
    for (int k = 0; k < taxa_; ++k, --left) {
        // Drawn positions count from 1, bits from 0. The bound shrinks with the pool, so r always
        // points at an entry not yet handed out.
        const unsigned r = random.randomPosition(left) - 1;
        next.one |= ((ones >> r) & 1u) << k;
        nextLeftOut |= ((outs >> r) & 1u) << k;
        ones = withoutBit(ones, r);
        outs = withoutBit(outs, r);
    }
    next.zero = all & ~(next.one | nextLeftOut);
    if (restoreMissing) {
        // The i-th taxon that lost its missing entry is paired with the i-th that gained one.
        std::uint64_t lost = nextLeftOut & ~leftOut_;
        // A permutation keeps the number of missing entries, so `lost` and `gained` have equally
        // many bits and run out together. Example: the row 1 0 ? is drawn as ? 1 0; taxon 0 lost
        // its entry and taxon 2 gained one, so taxon 0 takes the '0' and the row becomes 0 1 ?.
        std::uint64_t gained = leftOut_ & ~nextLeftOut;
        for (; lost != 0; lost &= lost - 1, gained &= gained - 1) {
            // x & (0 - x) isolates the lowest set bit and x & (x - 1) in the loop head clears it,
            // so the pairs come in ascending taxon order.
            const std::uint64_t k = lost & (0 - lost);
            const std::uint64_t j = gained & (0 - gained);
            if ((next.one & j) != 0) next.one |= k;
            else next.zero |= k;
            next.one &= ~j;
            next.zero &= ~j;
        }
        nextLeftOut = leftOut_;
    }
    sides_ = next;
    leftOut_ = nextLeftOut;
}

ScratchLine scratchLine(const PassValue& value) {
    ScratchLine line;
    char* const end = line.text + sizeof line.text;
    char* at = std::to_chars(line.text, end, value.conflicts).ptr;
    *at++ = ' ';
    // For 3 conflicts and a support of 1.25 the text is "3  1.2500000000E+00 ", with supportAt 2
    // and length 20. supportAt points at the blank that the format puts before the number.
    line.supportAt = static_cast<std::size_t>(at - line.text);
    // The form of scientific17: the support is never negative, and lies between 1E-16 and 1E+03
    // (or is 0), so its exponent has two digits.
    const int written = std::snprintf(at, static_cast<std::size_t>(end - at), " %.10E ", value.support);
    line.length = line.supportAt + static_cast<std::size_t>(written);
    return line;
}

TrialValue asWritten(const PassValue& value) {
    TrialValue trial;
    trial.line = scratchLine(value);
    trial.conflicts = value.conflicts;
    // strtod skips the leading blank and stops at the trailing one. Reading back rounds observed
    // and random supports alike, so sums that differ only in far digits through rounding can still
    // compare as ties in fold.
    trial.support = std::strtod(trial.line.text + trial.line.supportAt, nullptr);
    return trial;
}

void analyseSplits(const SplitTester& tester, std::span<const std::string> splits,
                   const Settings& settings, RandomSource& random, const SplitHooks& hooks,
                   unsigned workers) {
    SplitJob job(tester, splits, settings, hooks);
    runTrials(job, random, workers);
}

}  // namespace kelm::zilk
