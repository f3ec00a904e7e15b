#pragma once
// Counting independent trials on all cores. Work is split into contiguous blocks of indices;
// each index writes only its own result slot, so results never depend on the thread count.

#include <algorithm>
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
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            const std::size_t begin = count * w / workers;
            const std::size_t end = count * (w + 1) / workers;
            for (std::size_t i = begin; i < end; ++i) body(i, static_cast<unsigned>(w));
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace kelm
