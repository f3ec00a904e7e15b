#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "programs/destrimo/partition_analysis.h"
#include "tests/support/random_symbols.h"
#include "tests/symbols/literal_compatibility.h"

namespace kelm::destrimo {
namespace {

struct Counts {
    std::int64_t total = 0;
    std::array<std::int64_t, maxPartitions> within{};
};

// The counts as the rules give them: every counted pair decided cell by cell, once for the whole
// matrix (when `withTotal`) and once more for each label that both characters carry.
Counts literalCounts(const SymbolMatrix& m, const std::vector<StateCount>& counts,
                     const std::string& labels, bool withTotal) {
    Counts result;
    for (int k = withTotal ? 0 : 1; k <= maxPartitions; ++k) {
        const char label = static_cast<char>('0' + k);  // '0': every pair, for M
        for (int i = 0; i + 1 < m.characterCount; ++i) {
            if (!isInformative(counts[i]) || (k > 0 && labels[i] != label)) continue;
            for (int j = i + 1; j < m.characterCount; ++j) {
                if (!isInformative(counts[j]) || m.codes[j] == m.codes[i]) continue;
                if (k > 0 && labels[j] != label) continue;
                if (!reference::literalIncompatible(m, counts, i, j)) continue;
                if (k == 0) {
                    ++result.total;
                } else {
                    ++result.within[k - 1];
                }
            }
        }
    }
    return result;
}

// The trials one at a time: a permutation drawn by the pool, the labels the trial before left
// handed on by it, every pair tested again.
PartitionResults referenceTrials(const SymbolMatrix& m, const std::vector<StateCount>& counts,
                                 std::int32_t trials, RandomSource& random) {
    PartitionResults r;
    r.trials = trials;
    r.partitionCount = m.partitionCount;
    std::string labels = m.partLabels;
    const Counts observed = literalCounts(m, counts, labels, true);
    r.total = observed.total;
    r.between.observed = observed.total;
    for (int k = 0; k < r.partitionCount; ++k) {
        r.within[k].observed = observed.within[k];
        r.between.observed -= observed.within[k];
    }
    for (std::int32_t trial = 0; trial < trials; ++trial) {
        const std::vector<int> perm = drawPermutation(random, m.characterCount);
        std::string next = labels;
        for (int j = 0; j < m.characterCount; ++j) next[j] = labels[perm[j]];
        labels = next;
        const Counts x = literalCounts(m, counts, labels, false);
        std::int64_t between = r.total;  // the matrix does not change
        for (int k = 0; k < r.partitionCount; ++k) {
            if (x.within[k] <= r.within[k].observed) ++r.within[k].extremeCount;
            r.within[k].mean += static_cast<double>(x.within[k]) / trials;
            between -= x.within[k];
        }
        if (between >= r.between.observed) ++r.between.extremeCount;
        r.between.mean += static_cast<double>(between) / trials;
    }
    return r;
}

// Nucleotides with two to six states per character (the last '?'), labels of the five
// partitions mixed with others, codes that often coincide.
SymbolMatrix randomMatrix(int taxa, int characters, unsigned seed) {
    std::mt19937 engine(seed);
    SymbolMatrix m = kelm::testing::randomSymbolStates(taxa, characters, engine);
    const std::string labelPool = seed % 2 == 0 ? "12" : "1122345x ";
    m.partsGiven = true;
    for (int j = 0; j < characters; ++j) {
        const char label = labelPool[engine() % labelPool.size()];
        m.partLabels.push_back(label);
        if (label >= '3' && label <= '5') m.partitionCount = std::max(m.partitionCount, label - '0');
        m.codes.push_back(1 + static_cast<std::int64_t>(engine() % (2 * characters)));
    }
    return m;
}

void expectSame(const CountResult& fast, const CountResult& slow, const std::string& what) {
    EXPECT_EQ(fast.observed, slow.observed) << what;
    EXPECT_EQ(fast.extremeCount, slow.extremeCount) << what;
    EXPECT_EQ(fast.mean, slow.mean) << what;  // added in the same order, so exactly equal
}

TEST(PartitionTrials, AgreeWithRetestingEveryPairInEveryTrial) {
    const bool sanitized = std::getenv("KELM_SANITIZED") != nullptr;
    struct Case {
        int taxa, characters, trials;
    };
    // Sets of more than one word of characters, up to the taxon limit, and a run over several
    // batches of trials.
    const Case cases[] = {{6, 12, sanitized ? 60 : 300}, {20, 70, sanitized ? 10 : 60},
                          {50, 140, sanitized ? 2 : 20}, {5, 9, sanitized ? 4200 : 9000}};
    for (const Case c : cases) {
        for (unsigned seed = 1; seed <= (sanitized ? 2u : 4u); ++seed) {
            const SymbolMatrix m = randomMatrix(c.taxa, c.characters, seed);
            const auto counts = countCharacterStates(m);
            RandomSource slowSource(seed);
            const PartitionResults slow = referenceTrials(m, counts, c.trials, slowSource);
            // One worker with the portable loop, four with the processor's where it has one.
            for (const unsigned workers : {1u, 4u}) {
                const KernelSet kernels = workers == 1 ? KernelSet::portable : kernelSet();
                RandomSource fastSource(seed);
                std::int64_t shown = 0;
                const PartitionResults fast = analysePartitions(
                    m, counts, c.trials, fastSource,
                    [&](std::int64_t trial) { EXPECT_EQ(trial, ++shown); }, workers, kernels);
                const std::string what = std::to_string(c.characters) + " characters, seed " +
                                         std::to_string(seed) + ", " + std::to_string(workers) +
                                         " workers";
                EXPECT_EQ(fast.total, slow.total) << what;
                EXPECT_EQ(fast.partitionCount, slow.partitionCount) << what;
                for (int k = 0; k < maxPartitions; ++k) {
                    expectSame(fast.within[k], slow.within[k], what + ", partition " + std::to_string(k + 1));
                }
                expectSame(fast.between, slow.between, what + ", between");
                EXPECT_EQ(shown, c.trials) << what;
                // One permutation of the characters per trial, nothing more.
                EXPECT_EQ(fastSource.next(), RandomSource(slowSource).next()) << what;
            }
        }
    }
}

}  // namespace
}  // namespace kelm::destrimo
