#include "common/permutation_draws.h"

#include <algorithm>
#include <cstring>

#include "common/parallel.h"

namespace kelm {

void drawPositions(RandomSource& random, std::span<DrawnPosition> positions) {
    auto left = static_cast<std::uint32_t>(positions.size());
    for (auto& position : positions) {
        position = static_cast<DrawnPosition>(random.randomPosition(left) - 1);
        --left;
    }
}

void buildPermutation(std::span<const DrawnPosition> positions, std::span<int> perm,
                      std::span<int> pool) {
    const std::size_t n = positions.size();
    for (std::size_t k = 0; k < n; ++k) pool[k] = static_cast<int>(k);
    std::size_t left = n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t r = positions[k];
        perm[k] = pool[r];
        std::memmove(&pool[r], &pool[r + 1], (left - r - 1) * sizeof(int));
        --left;
    }
}


PermutationStream::PermutationStream(RandomSource& random, int n, std::int64_t groups,
                                     std::int64_t perGroup, std::size_t batch)
    : random_(random), n_(n), perGroup_(perGroup), batch_(batch),
      batchesPerGroup_((perGroup + static_cast<std::int64_t>(batch) - 1) / static_cast<std::int64_t>(batch)),
      totalBatches_(groups * batchesPerGroup_) {
    if (totalBatches_ == 0) return;
    const std::size_t slotSize =
        std::min<std::size_t>(batch, static_cast<std::size_t>(perGroup)) * static_cast<std::size_t>(n);
    for (auto& slot : slots_) slot.resize(slotSize);
    if (workerThreadCount() > 1) producer_ = std::thread([this] { produce(); });
}

PermutationStream::~PermutationStream() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (producer_.joinable()) producer_.join();
}

std::size_t PermutationStream::batchLength(std::int64_t index) const {
    const std::int64_t start = (index % batchesPerGroup_) * static_cast<std::int64_t>(batch_);
    return static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(batch_), perGroup_ - start));
}

void PermutationStream::fill(std::int64_t index, std::vector<DrawnPosition>& slot) {
    const auto n = static_cast<std::size_t>(n_);
    const std::size_t length = batchLength(index);
    for (std::size_t i = 0; i < length; ++i) drawPositions(random_, std::span(slot).subspan(i * n, n));
}

void PermutationStream::produce() {
    for (std::int64_t index = 0; index < totalBatches_; ++index) {
        {
            // A slot is free once the batch that used it before, and the one after, were taken.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || index - taken_ < static_cast<std::int64_t>(slotCount) - 1; });
            if (stopping_) return;
        }
        fill(index, slots_[static_cast<std::size_t>(index) % slotCount]);
        {
            std::lock_guard lock(mutex_);
            produced_ = index + 1;
        }
        changed_.notify_all();
    }
}

std::span<const DrawnPosition> PermutationStream::take() {
    const std::int64_t index = taken_;
    auto& slot = slots_[static_cast<std::size_t>(index) % slotCount];
    if (producer_.joinable()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return produced_ > index; });
        ++taken_;
        lock.unlock();
        changed_.notify_all();
    } else {
        fill(index, slot);
        ++taken_;
    }
    return std::span<const DrawnPosition>(slot).first(batchLength(index) * static_cast<std::size_t>(n_));
}

}  // namespace kelm
