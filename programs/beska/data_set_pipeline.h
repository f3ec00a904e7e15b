#pragma once
// The later stages go through the data sets of perm.tmp in order; once read, data sets are
// independent. They are taken in batches: a batch is worked on all cores while the calling
// thread writes out the batch before it and reads in the one after it, so that reading and
// writing, which must keep their order, overlap the work.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/parallel.h"

namespace kelm::beska {

// Data sets per batch: four per worker, so that a worker held up (by other work on the
// machine) leaves its share to the others, or fewer when a data set and what is made of it take
// `bytesPerDataSet`, so that the three batches in flight stay within a bounded amount of memory.
inline std::size_t dataSetBatchSize(std::size_t bytesPerDataSet) {
    constexpr std::size_t budget = std::size_t{768} << 20;
    const std::size_t byMemory = std::max<std::size_t>(1, budget / 3 / std::max<std::size_t>(bytesPerDataSet, 1));
    return std::min<std::size_t>(4 * workerThreadCount(), byMemory);
}

// Calls work(i, worker) for i in [0, count) on the workers, each taking the next index as it
// becomes free; worker is below workerThreadCount().
template <typename Work>
void workOnAllCores(std::size_t count, Work&& work) {
    const std::size_t workers = std::min<std::size_t>(workerThreadCount(), count);
    std::atomic<std::size_t> next{0};
    const auto take = [&](unsigned worker) {
        for (std::size_t i = next++; i < count; i = next++) work(i, worker);
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(take, static_cast<unsigned>(w));
    take(0);
    for (auto& thread : threads) thread.join();
}

// Runs data sets 0 to count - 1 through read(d, slot) on the calling thread in order,
// work(slot, worker) on the workers, and write(d, slot) on the calling thread in order. Every
// slot of `slots` (3 * batch of them) is reused from batch to batch.
template <typename Slot, typename Read, typename Work, typename Write>
void runDataSetPipeline(std::int64_t count, std::size_t batch, std::vector<Slot>& slots,
                        Read&& read, Work&& work, Write&& write) {
    const auto perBatch = static_cast<std::int64_t>(batch);
    const std::int64_t batches = (count + perBatch - 1) / perBatch;
    const auto sizeOf = [&](std::int64_t k) {
        return static_cast<std::size_t>(std::min(perBatch, count - k * perBatch));
    };
    const auto slotOf = [&](std::int64_t k, std::size_t i) -> Slot& {
        return slots[static_cast<std::size_t>(k % 3) * batch + i];
    };
    const auto readBatch = [&](std::int64_t k) {
        for (std::size_t i = 0; i < sizeOf(k); ++i) read(k * perBatch + static_cast<std::int64_t>(i), slotOf(k, i));
    };
    const auto writeBatch = [&](std::int64_t k) {
        for (std::size_t i = 0; i < sizeOf(k); ++i) write(k * perBatch + static_cast<std::int64_t>(i), slotOf(k, i));
    };
    const auto workBatch = [&](std::int64_t k) {
        workOnAllCores(sizeOf(k), [&](std::size_t i, unsigned worker) { work(slotOf(k, i), worker); });
    };
    if (batches > 0) readBatch(0);
    for (std::int64_t k = 0; k < batches; ++k) {
        if (workerThreadCount() <= 1) {
            workBatch(k);
            if (k > 0) writeBatch(k - 1);
            if (k + 1 < batches) readBatch(k + 1);
            continue;
        }
        std::thread workers([&] { workBatch(k); });
        try {
            if (k > 0) writeBatch(k - 1);
            if (k + 1 < batches) readBatch(k + 1);
        } catch (...) {
            workers.join();
            throw;
        }
        workers.join();
    }
    if (batches > 0) writeBatch(batches - 1);
}

}  // namespace kelm::beska
