/*
 * Ranks characters by deleting them in iterations until the rest are compatible or the iteration
 * limit is reached. Each pass runs in a fixed order: readPass gathers the raw sums,
 * computeStatistics turns them into CCSR and deviate, and selectAndDelete removes the characters
 * that share the selected value and then measures the matrix that is left. The passes share
 * deleted_, remaining_ and stats_, so statistics must be fresh before a selection. A constraint
 * keeps a character from being deleted, not from being counted.
 */
#include "programs/strumvel/ranking.h"

#include <bit>
#include <cmath>
#include <cstddef>

namespace kelm {

namespace {

constexpr std::size_t wordBits = 64;

// The ranking state: deletions, constraints and the per-character statistics of the last pass.
class Ranking {
public:
    // Initialisers run in declaration order, so n_ and words_ must stay declared before the
    // vectors sized from them. The word count rounds up: 65 characters give (65 + 63) / 64 = 2
    // words a row.
    Ranking(const MatricesFile& matrices, RankingCriterion criterion)
        : m_(matrices), criterion_(criterion), n_(matrices.characterCount),
          words_((static_cast<std::size_t>(n_) + wordBits - 1) / wordBits),
          deleted_(static_cast<std::size_t>(n_), false),
          constrained_(static_cast<std::size_t>(n_), false),
          stats_(static_cast<std::size_t>(n_)),
          incompatible_(static_cast<std::size_t>(n_) * words_, 0),
          remaining_(words_, 0) {
        for (const std::int64_t c : matrices.constraints) {
            // Numbers outside the matrix name no character and constrain nothing.
            if (c >= 1 && c <= n_) constrained_[static_cast<std::size_t>(c - 1)] = true;
        }
        for (int i = 0; i < n_; ++i) {
            setBit(remaining_.data(), i);
            bool differs = false;
            for (int j = 0; j < n_; ++j) {
                if (!m_.isCompatible(i, j)) setBit(&incompatible_[row(i)], j);
                if (m_.probability(i, j) != 1.0) differs = true;
            }
            // Deleted characters count here too, so the flag never changes.
            statsOf(i).uniformRow = !differs;
        }
    }

    RankingResult run() {
        RankingResult result;
        readPass();
        computeStatistics();
        // Copied before the first deletion, because later passes overwrite stats_ and closeCoreSet
        // still needs the first CCSRs.
        result.firstPass = stats_;
        summariseFirstPass(result);
        result.iterations.push_back(selectAndDelete(1));
        // The first selection is made whatever total its pass had; from here on a total of 0 ends
        // the run. The limit n_ ends it when constrained characters stay incompatible with each
        // other and the total never falls to 0.
        for (int t = 2; t <= n_; ++t) {
            if (readPass() == 0) break;
            computeStatistics();
            result.iterations.push_back(selectAndDelete(t));
        }
        closeCoreSet(result);
        return result;
    }

private:
    static void setBit(std::uint64_t* words, int bit) {
        words[static_cast<std::size_t>(bit) / wordBits] |= std::uint64_t{1} << (static_cast<std::size_t>(bit) % wordBits);
    }
    static void clearBit(std::uint64_t* words, int bit) {
        words[static_cast<std::size_t>(bit) / wordBits] &= ~(std::uint64_t{1} << (static_cast<std::size_t>(bit) % wordBits));
    }
    std::size_t row(int i) const { return static_cast<std::size_t>(i) * words_; }
    bool isDeleted(int i) const { return deleted_[static_cast<std::size_t>(i)]; }
    CharacterStatistics& statsOf(int i) { return stats_[static_cast<std::size_t>(i)]; }

    // Reads every remaining row over the remaining characters, in character order: E and K,
    // then O. Returns the pass total. A deleted character's statistics are read no more.
    std::int64_t readPass() {
        listRemaining();
        std::int64_t total = 0;
        for (const int i : remainingList_) {
            CharacterStatistics& s = statsOf(i);
            const double* probabilities = &m_.probabilities[static_cast<std::size_t>(i) * static_cast<std::size_t>(n_)];
            double expected = 0.0;
            double informative = 0.0;
            for (const int j : remainingList_) {
                const double p = probabilities[j];
                if (p != 1.0) informative += 1.0;
                expected += 1.0 - p;
            }
            s.expected = expected;
            s.informative = informative;
            int observed = 0;
            for (std::size_t w = 0; w < words_; ++w) {
                observed += std::popcount(incompatible_[row(i) + w] & remaining_[w]);
            }
            s.observed = observed;
            total += observed;
        }
        return total;
    }

    void listRemaining() {
        remainingList_.clear();
        for (int i = 0; i < n_; ++i) {
            if (!isDeleted(i)) remainingList_.push_back(i);
        }
    }

    void computeStatistics() {
        for (const int i : remainingList_) {
            CharacterStatistics& s = statsOf(i);
            const double e = s.expected;
            const double o = static_cast<double>(s.observed);
            s.ccsr = e > 0.0 ? o / e : 0.0;
            // Set before the early exit, so that a character without usable probabilities shows 0
            // and not the deviate of an earlier pass.
            s.normalDeviate = 0.0;
            if (s.uniformRow || s.informative == 0.0 || e == 0.0) continue;
            // Half a unit of continuity correction: E = 4, O = 6 and K = 8 give a difference of -2
            // + 0.5 = -1.5, a variance of (8 - 4) * 4 / 8 = 2 and a deviate of about -1.06.
            const double correction = o > e ? -0.5 : 0.5;
            // The binomial variance K * q * (1 - q) with q = E / K. It is 0 when E equals K, and
            // the deviate then stays 0.
            const double variance = (s.informative - e) * e / s.informative;
            if (variance > 0.0) s.normalDeviate = (e - o - correction) / std::sqrt(variance);
        }
    }

    void summariseFirstPass(RankingResult& result) const {
        int informative = 0;
        std::int64_t observed = 0;
        double ccsr = 0.0;
        double deviate = 0.0;
        for (const CharacterStatistics& s : stats_) {
            if (s.uniformRow) continue;
            ++informative;
            observed += s.observed;
            ccsr += s.ccsr;
            deviate += s.normalDeviate;
        }
        if (informative == 0) return;
        result.meanObserved = static_cast<double>(observed) / informative;
        result.meanCcsr = ccsr / informative;
        result.meanDeviate = deviate / informative;
    }

    // Under the normal deviate a uniform row must be kept out, since its fixed 0 would beat
    // positive deviates as the smallest. CCSR needs no such test: a row without incompatibilities
    // has 0 and is selected only when no candidate lies above 0.
    bool candidate(int i) const {
        const CharacterStatistics& s = stats_[static_cast<std::size_t>(i)];
        if (isDeleted(i) || constrained_[static_cast<std::size_t>(i)]) return false;
        return criterion_ == RankingCriterion::ccsr || (!s.uniformRow && s.observed > 0);
    }

    double value(int i) const {
        const CharacterStatistics& s = stats_[static_cast<std::size_t>(i)];
        return criterion_ == RankingCriterion::ccsr ? s.ccsr : s.normalDeviate;
    }

    // The largest CCSR or the smallest deviate among the candidates; -n or n when there is none.
    // A deviate can exceed n (pair probabilities near 0 make its sigma small): the smallest is
    // still taken, else the iteration would delete nothing and every later one repeat it.
    double selectBest() const {
        const bool largest = criterion_ == RankingCriterion::ccsr;
        double best = largest ? -static_cast<double>(n_) : static_cast<double>(n_);
        bool found = false;
        for (int i = 0; i < n_; ++i) {
            if (!candidate(i)) continue;
            if (!found || (largest ? value(i) > best : value(i) < best)) best = value(i);
            found = true;
        }
        return best;
    }

    RankingIteration selectAndDelete(int t) {
        RankingIteration iteration;
        iteration.number = t;
        iteration.selected = selectBest();
        std::uint64_t deletedWeight = 0;
        for (int i = 0; i < n_; ++i) {
            // selectBest returned one of these stored doubles, so the exact comparison finds it
            // again, and ties go together: CCSRs of 1.2, 0.9 and 1.2 delete the first and third
            // character.
            if (!candidate(i) || value(i) != iteration.selected) continue;
            deleted_[static_cast<std::size_t>(i)] = true;
            // Both records must change together, since listRemaining reads deleted_ while readPass
            // masks the incompatibility bits with remaining_.
            clearBit(remaining_.data(), i);
            const int w = m_.minorityCounts[static_cast<std::size_t>(i)];
            // A negative count would wrap to a huge unsigned weight, so it adds 0.
            deletedWeight += static_cast<std::uint64_t>(w > 0 ? w : 0);
            iteration.deleted.push_back(i);
        }
        reducedStatistics(iteration);
        // The weight comes from the previous iteration's deletions: if iteration 1 deletes
        // minority counts 2 and 3, iteration 2 weighs 5 * 1 = 5; if that one deletes a count of 4,
        // iteration 3 weighs 4 * 5 = 20.
        weight_ = t == 1 ? 1 : deletedWeightSum_ * weight_;
        iteration.weight = weight_;
        deletedWeightSum_ = deletedWeight;
        // iteration.weight is already stored, so a restart touches later weights only: weight 2000
        // and sum 6 give 12000, above the limit, and the next iteration weighs 1.
        if (deletedWeightSum_ * weight_ > weightResetLimit) {
            deletedWeightSum_ = 1;
            weight_ = 1;
        }
        return iteration;
    }

    // Takes each pair of remaining characters once, while readPass goes by whole rows. It must
    // follow the deletions, as it lists the remaining characters anew.
    void reducedStatistics(RankingIteration& iteration) {
        listRemaining();
        double expected = 0.0;
        double informative = 0.0;
        std::int64_t incompatible = 0;
        for (std::size_t a = 0; a < remainingList_.size(); ++a) {
            const int i = remainingList_[a];
            const bool uniform = stats_[static_cast<std::size_t>(i)].uniformRow;
            for (std::size_t b = a + 1; b < remainingList_.size(); ++b) {
                const int j = remainingList_[b];
                // A uniform row holds only probabilities of 1, which would add nothing to E or K;
                // its incompatibilities still count.
                if (!uniform) {
                    const double p = m_.probability(i, j);
                    expected += 1.0 - p;
                    if (p != 1.0) informative += 1.0;
                }
                if (!m_.isCompatible(i, j)) ++incompatible;
            }
        }
        const double observed = static_cast<double>(incompatible);
        double d = expected - observed;
        // The correction switches at 0.5: a difference of 3 becomes 2.5, -3 becomes -2.5, and 0.2
        // becomes 0.7, where computeStatistics would give -0.3.
        d = d >= 0.5 ? d - 0.5 : d + 0.5;
        iteration.reducedCcsr = expected != 0.0 ? observed / expected : 0.0;
        iteration.reducedDeviate = 0.0;
        if (informative == 0.0 || expected == 0.0) return;
        const double variance = (informative - expected) * expected / informative;
        if (variance > 0.0) iteration.reducedDeviate = d / std::sqrt(variance);
    }

    void closeCoreSet(RankingResult& result) const {
        int informative = 0;
        double ccsr = 0.0;
        for (int i = 0; i < n_; ++i) {
            if (isDeleted(i)) continue;
            result.coreSet.push_back(i);
            if (stats_[static_cast<std::size_t>(i)].uniformRow) continue;
            ++informative;
            ccsr += result.firstPass[static_cast<std::size_t>(i)].ccsr;
        }
        if (informative > 0) result.coreMeanFirstCcsr = ccsr / informative;
        // The weight a further iteration would have got, with a restart at 1 already applied.
        result.coreWeight = deletedWeightSum_ * weight_;
    }

    const MatricesFile& m_;
    RankingCriterion criterion_;
    int n_;
    std::size_t words_;
    std::vector<char> deleted_;
    std::vector<char> constrained_;
    std::vector<CharacterStatistics> stats_;
    std::vector<std::uint64_t> incompatible_;  // per row, one bit per character
    std::vector<std::uint64_t> remaining_;    // one bit per remaining character
    std::vector<int> remainingList_;          // the remaining characters in order
    std::uint64_t weight_ = 1;             // W
    std::uint64_t deletedWeightSum_ = 1;   // W2
};

}  // namespace

RankingResult rankCharacters(const MatricesFile& matrices, RankingCriterion criterion) {
    return Ranking(matrices, criterion).run();
}

}  // namespace kelm
