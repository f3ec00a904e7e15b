#pragma once
// Permutations drawn in two steps, so that the draws keep their order on one thread while the
// permutations themselves are built on all cores.
//
// drawPositions makes exactly the draws of drawPermutation (bounds n, n - 1, ..., 1, in that
// order) and keeps them; buildPermutation turns the kept draws into the very permutation that
// drawPermutation gives for them. Only the draws touch the random source, so a run is the same
// whichever thread builds which permutation.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/random.h"

namespace kelm {

// A draw, 0-based, kept as one 32-bit word so that it can lie in a trial engine record.
using DrawnPosition = std::uint32_t;

// Fills positions[k] with the k-th draw (0 to n - 1 - k) of a permutation of n = positions.size().
void drawPositions(RandomSource& random, std::span<DrawnPosition> positions);

// The permutation of drawPermutation for the kept draws; `pool` is scratch of at least n entries.
void buildPermutation(std::span<const DrawnPosition> positions, std::span<int> perm,
                      std::span<int> pool);


// The kept draws of a known number of permutations, drawn ahead, in order, on a thread of its
// own while the caller works on the ones drawn before. The permutations come in groups (one per
// randomised character, say) of `perGroup` each, handed out in batches of at most `batch`: every
// group is cut into full batches and a last, shorter one. With one worker thread
// (KELM_THREADS=1) the draws are made in line, when a batch is taken.
class PermutationStream {
public:
    PermutationStream(RandomSource& random, int n, std::int64_t groups, std::int64_t perGroup,
                      std::size_t batch);
    ~PermutationStream();
    PermutationStream(const PermutationStream&) = delete;
    PermutationStream& operator=(const PermutationStream&) = delete;

    // The next batch: its permutations' draws one after the other, n per permutation. Valid
    // until the next call.
    std::span<const DrawnPosition> take();

private:
    static constexpr std::size_t slotCount = 3;

    std::size_t batchLength(std::int64_t index) const;
    void fill(std::int64_t index, std::vector<DrawnPosition>& slot);
    void produce();

    RandomSource& random_;
    int n_;
    std::int64_t perGroup_;
    std::size_t batch_;
    std::int64_t batchesPerGroup_;
    std::int64_t totalBatches_;
    std::vector<DrawnPosition> slots_[slotCount];
    std::int64_t produced_ = 0;  // batches filled
    std::int64_t taken_ = 0;     // batches handed out
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread producer_;
};

}  // namespace kelm
