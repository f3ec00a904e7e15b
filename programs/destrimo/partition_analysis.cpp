/*
 * Counts incompatible character pairs within and between partitions, for the data and for permuted
 * labels. ConflictGraph finds the incompatible pairs once, as bit rows; a trial then only turns
 * its labels into one bit set per partition and counts common bits, because permuting labels
 * leaves the pairs as they are. analysePartitions stores the observed counts first and then runs
 * LabelPermutationJob, whose fold adds each trial to the shared PartitionResults.
 */
#include "programs/destrimo/partition_analysis.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "common/chained_trials.h"

namespace kelm::destrimo {

namespace {

// One entry per character, in label order; this is the arrangement the first trial starts from.
std::vector<std::int8_t> partitionsOfLabels(const std::string& labels) {
    std::vector<std::int8_t> partitions;
    partitions.reserve(labels.size());
    for (const char label : labels) partitions.push_back(static_cast<std::int8_t>(partitionOf(label)));
    return partitions;
}

// The trials, each permuting the labels the trial before left: draw makes the trial's permutation
// of the characters, count sums the incompatible pairs within each partition, fold compares with
// the data.
class LabelPermutationJob {
public:
    using Item = std::int8_t;  // a character's partition, -1 for none
    using Position = std::uint16_t;
    using Value = WithinCounts;

    // Buffers are sized here, one set per worker and at least one, so that trials can reuse them.
    // The graph, the results and the callback are held by reference and have to outlive the job.
    LabelPermutationJob(const ConflictGraph& graph, PartitionResults& results,
                        const std::function<void(std::int64_t)>& onTrial, unsigned workers,
                        KernelSet kernels)
        : graph_(graph), results_(results), onTrial_(onTrial), kernels_(kernels),
          scratch_(std::max(workers, 1u)) {
        const auto characters = static_cast<std::size_t>(graph.characterCount());
        for (Scratch& s : scratch_) {
            s.positions.resize(characters);
            s.perm.resize(characters);
            s.pool.resize(characters);
            s.members.resize(static_cast<std::size_t>(maxPartitions * graph.words()));
        }
    }

    std::int64_t trialCount() const { return results_.trials; }
    std::size_t itemCount() const { return static_cast<std::size_t>(graph_.characterCount()); }
    // One per character, matching the length of the positions that draw fills.
    std::uint64_t drawCalls() const { return itemCount(); }

    // The character at position j takes the label of the step[j]-th character.
    void draw(std::int64_t, RandomSource& random, std::span<Position> step, unsigned worker) const {
        Scratch& s = scratch_[worker];
        drawPositions(random, s.positions);
        buildPermutation(s.positions, s.perm, s.pool);
        // The copy narrows int to the 16-bit Position, so character indices must not exceed 65535.
        std::copy(s.perm.begin(), s.perm.end(), step.begin());
    }

    // Writes only to this worker's scratch, so calls running at once need different worker
    // numbers. The counts are returned by value and do not depend on the buffer's next use.
    Value count(std::int64_t, std::span<const Item> partitions, unsigned worker) const {
        std::uint64_t* members = scratch_[worker].members.data();
        partitionMembers(partitions, graph_.words(), members);
        return withinCounts(graph_, members, kernels_);
    }

    // Updates the shared results without a lock, so calls must not overlap. The means are running
    // floating-point sums, whose last digits can depend on the order of the trials.
    void fold(std::int64_t trial, const Value& within) {
        const double n = static_cast<double>(results_.trials);
        std::int64_t between = results_.total;
        for (int k = 0; k < results_.partitionCount; ++k) {
            CountResult& result = results_.within[static_cast<std::size_t>(k)];
            const std::int32_t count = within[static_cast<std::size_t>(k)];
            // The tails run in opposite directions: within a partition a trial is extreme with as
            // few conflicts as the data or fewer, between partitions with as many or more. Ties
            // count in both.
            if (count <= result.observed) ++result.extremeCount;
            result.mean += static_cast<double>(count) / n;
            // Between is what remains of the total: 20 pairs with 3 and 5 within two partitions
            // leave 12. Pairs with a character of no partition stay in this remainder.
            between -= count;
        }
        if (between >= results_.between.observed) ++results_.between.extremeCount;
        results_.between.mean += static_cast<double>(between) / n;
        // Trials are numbered from 0, while the callback gets the number completed.
        if (onTrial_) onTrial_(trial + 1);
    }

private:
    // A worker's own, each on cache lines of its own.
    struct alignas(64) Scratch {
        std::vector<DrawnPosition> positions;
        std::vector<int> perm, pool;
        std::vector<std::uint64_t> members;
    };

    const ConflictGraph& graph_;
    PartitionResults& results_;
    const std::function<void(std::int64_t)>& onTrial_;
    KernelSet kernels_;
    // Mutable because draw and count are const yet fill these buffers.
    mutable std::vector<Scratch> scratch_;
};

}  // namespace

// Each row has a bit per character, rounded up to whole 64-bit words: 130 characters take 3 words.
// The initialiser of partners_ reads characters_ and words_, so both must be declared before it in
// the class.
ConflictGraph::ConflictGraph(const SymbolMatrix& matrix, std::span<const StateCount> counts)
    : characters_(matrix.characterCount), words_((matrix.characterCount + 63) / 64),
      partners_(static_cast<std::size_t>(characters_) * static_cast<std::size_t>(words_), 0) {
    const StateSets sets(matrix);
    const auto counted = [&](int i) { return isInformative(counts[static_cast<std::size_t>(i)]); };
    const auto findPartners = [&](int i) {
        // An uninformative character keeps an empty row, and the test of j below keeps it out of
        // other rows too.
        if (!counted(i)) return;
        const auto row = static_cast<std::size_t>(i);
        std::uint64_t* partners = &partners_[row * static_cast<std::size_t>(words_)];
        // Starting at i + 1 records a pair once, in the row of its lower character; the total and
        // the within counts both rest on this.
        for (int j = i + 1; j < characters_; ++j) {
            if (counted(j) && matrix.codes[row] != matrix.codes[static_cast<std::size_t>(j)] &&
                multistateIncompatible(sets, counts, i, j)) {
                // Character 70 is bit 6 of word 1.
                partners[j / 64] |= std::uint64_t{1} << (j % 64);
            }
        }
    };
    // Row i has C - 1 - i later characters: rows taken from both ends in pairs share the work
    // evenly among the workers.
    parallelFor(static_cast<std::size_t>(characters_ + 1) / 2, [&](std::size_t pair, unsigned) {
        // For 5 characters the tasks are rows 0 and 4, 1 and 3, and 2 alone, with 4, 4 and 2 later
        // characters. A task writes only its own rows, so no locking is needed.
        const int first = static_cast<int>(pair), last = characters_ - 1 - first;
        findPartners(first);
        if (last != first) findPartners(last);
    });
    // Has to follow the parallel loop, when all rows are complete.
    for (const std::uint64_t word : partners_) pairs_ += std::popcount(word);
}

// The sets lie one after another, `words` words each: with 2 words, character 70 of partition 1 is
// bit 6 of word 3. The buffer must hold maxPartitions * words words.
void partitionMembers(std::span<const std::int8_t> partitions, int words, std::uint64_t* members) {
    // Cleared first because the buffer still holds the previous trial's members, and bits are only
    // ever added below.
    std::fill(members, members + maxPartitions * words, 0);
    for (std::size_t j = 0; j < partitions.size(); ++j) {
        const int p = partitions[j];
        if (p >= 0) members[static_cast<std::size_t>(p * words) + j / 64] |= std::uint64_t{1} << (j % 64);
    }
}

namespace {

// The members of `part` among words [from, words) of a set of partners; four sums side by side,
// so that the additions do not wait for one another.
inline __attribute__((always_inline)) int commonCount(const std::uint64_t* partners,
                                                      const std::uint64_t* part, int from,
                                                      int words) {
    int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int v = from;
    for (; v + 4 <= words; v += 4) {
        s0 += std::popcount(partners[v] & part[v]);
        s1 += std::popcount(partners[v + 1] & part[v + 1]);
        s2 += std::popcount(partners[v + 2] & part[v + 2]);
        s3 += std::popcount(partners[v + 3] & part[v + 3]);
    }
    // Takes the up to three words left over: a range of 7 is 4 in the loop above and 3 here.
    for (; v < words; ++v) s0 += std::popcount(partners[v] & part[v]);
    return s0 + s1 + s2 + s3;
}

// The within counts are popcounts above all: the body is compiled once for any processor and
// once with the popcount instruction, which the build does not assume.
inline __attribute__((always_inline)) WithinCounts countWithin(const ConflictGraph& graph,
                                                               const std::uint64_t* members) {
    const int words = graph.words();
    WithinCounts within{};
    // Runs over all maxPartitions sets; an unused one is empty and gives 0.
    for (int p = 0; p < maxPartitions; ++p) {
        const std::uint64_t* part = members + p * words;
        std::int32_t pairs = 0;
        for (int w = 0; w < words; ++w) {
            // bits & (bits - 1) clears the lowest set bit, so only members are visited: binary
            // 10100 gives positions 2 and 4.
            for (std::uint64_t bits = part[w]; bits != 0; bits &= bits - 1) {
                const int i = w * 64 + std::countr_zero(bits);
                // Later partners only: every pair once; none lie in words before w.
                pairs += commonCount(graph.laterPartners(i), part, w, words);
            }
        }
        within[static_cast<std::size_t>(p)] = pairs;
    }
    return within;
}

WithinCounts withinCountsPortable(const ConflictGraph& graph, const std::uint64_t* members) {
    return countWithin(graph, members);
}

#if defined(__x86_64__)
// Forced inlining puts the shared body under this function's target, so std::popcount can become
// the instruction. Calling it needs a processor that has popcnt.
__attribute__((target("popcnt"))) WithinCounts withinCountsNative(const ConflictGraph& graph,
                                                                  const std::uint64_t* members) {
    return countWithin(graph, members);
}
#else
// On other processors both names run the same code, so withinCounts needs no condition of its own.
WithinCounts withinCountsNative(const ConflictGraph& graph, const std::uint64_t* members) {
    return countWithin(graph, members);
}
#endif

}  // namespace

// Both kernels share one body and return equal counts; the choice affects speed alone.
WithinCounts withinCounts(const ConflictGraph& graph, const std::uint64_t* members,
                          KernelSet kernels) {
    return kernels == KernelSet::native ? withinCountsNative(graph, members)
                                        : withinCountsPortable(graph, members);
}

// k counts from 0. The value is meaningful once all trials are folded, since extremeCount grows
// until then.
double PartitionResults::withinTailProbability(int k) const {
    return tailProbability(within[static_cast<std::size_t>(k)].extremeCount, trials);
}

double PartitionResults::betweenTailProbability() const {
    return tailProbability(between.extremeCount, trials);
}

PartitionResults analysePartitions(const SymbolMatrix& matrix, std::span<const StateCount> counts,
                                   std::int32_t trials, RandomSource& random,
                                   const std::function<void(std::int64_t)>& onTrial,
                                   unsigned workers, KernelSet kernels) {
    const ConflictGraph graph(matrix, counts);
    std::vector<std::int8_t> partitions = partitionsOfLabels(matrix.partLabels);

    PartitionResults results;
    // The trial count, partition count, total and observed counts must all be set before the
    // trials start, as fold divides by, loops over and compares with them.
    results.trials = trials;
    results.partitionCount = matrix.partitionCount;
    results.total = graph.pairCount();
    std::vector<std::uint64_t> members(static_cast<std::size_t>(maxPartitions * graph.words()));
    partitionMembers(partitions, graph.words(), members.data());
    const WithinCounts observed = withinCounts(graph, members.data(), kernels);
    // Derived by the same subtraction as in fold, so the data and the trials are compared on equal
    // terms.
    results.between.observed = results.total;
    for (int k = 0; k < results.partitionCount; ++k) {
        results.within[static_cast<std::size_t>(k)].observed = observed[static_cast<std::size_t>(k)];
        results.between.observed -= observed[static_cast<std::size_t>(k)];
    }

    LabelPermutationJob job(graph, results, onTrial, workers, kernels);
    // The job refers to the local graph and results, so the trials have to be finished when this
    // returns and results is handed back.
    runChainedTrials(job, std::span<const std::int8_t>(partitions), random, workers);
    return results;
}

}  // namespace kelm::destrimo
