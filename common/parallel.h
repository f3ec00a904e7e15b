#pragma once
// Counting independent trials on all cores. Work is split into small runs of indices that the
// workers take in turn as they come free, so that one held up by other work on the machine
// holds back little; each index writes only its own result slot, so results never depend on
// the thread count.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kelm {

// KELM_THREADS when set to a positive number, otherwise the machine's cores.
unsigned workerThreadCount();

// Calls body(index, worker) for every index in [0, count), worker in [0, workerThreadCount()).
// A worker handles its indices in ascending order, so per-worker scratch can be reused.
template <typename Body>
void parallelFor(std::size_t count, Body&& body) {
    const std::size_t workers = std::min<std::size_t>(workerThreadCount(), count);
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) body(i, 0u);
        return;
    }
    const std::size_t run = std::max<std::size_t>(1, count / (8 * workers));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (std::size_t begin; (begin = next.fetch_add(run, std::memory_order_relaxed)) < count;) {
                const std::size_t end = std::min(count, begin + run);
                for (std::size_t i = begin; i < end; ++i) body(i, static_cast<unsigned>(w));
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace kelm
