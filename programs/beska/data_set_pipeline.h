#pragma once
// The later stages go through the data sets of perm.tmp in order; once read, data sets are
// independent. A fixed pool of workers takes them one at a time: each is admitted in order (the
// part of reading that must keep its order, often nothing), worked on by a worker (reading it
// from its place in the file, and what is made of it), and handed out in order on the calling
// thread (writing). A ring of slots bounds how far the work runs ahead of the writing.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "common/parallel.h"

namespace kelm::beska {

// Slots of the ring: two per worker, so that a worker held up (by other work on the machine)
// leaves its share to the others, or fewer when a data set and what is made of it take
// `bytesPerDataSet`, so that the data sets in flight stay within a bounded amount of memory.
inline std::size_t dataSetSlotCount(std::size_t bytesPerDataSet) {
    constexpr std::size_t budget = std::size_t{768} << 20;
    const std::size_t byMemory = std::max<std::size_t>(1, budget / std::max<std::size_t>(bytesPerDataSet, 1));
    return std::min<std::size_t>(2 * workerThreadCount(), byMemory);
}

// The slot of data set d.
template <typename Slot>
Slot& dataSetSlot(std::vector<Slot>& slots, std::int64_t dataSet) {
    return slots[static_cast<std::size_t>(dataSet) % slots.size()];
}

// Runs data sets first to count - 1 through
//   admit(d, slot, worker) -> bool   one call at a time, in order of d, on the worker that
//                                    then works on d;
//   work(d, slot, worker) -> bool   on the workers (worker below workerThreadCount());
//   emit(d, slot)   on the calling thread, in order of d.
// admit or work returning false means that data set d cannot be taken this way: every data set
// before it is emitted, none from it on, and d is returned. Otherwise count is returned. An
// exception thrown for data set d is thrown again once the data sets before it are emitted.
// Each slot is reused once the data set in it is emitted.
template <typename Slot, typename Admit, typename Work, typename Emit>
std::int64_t runDataSetPipeline(std::int64_t first, std::int64_t count, std::vector<Slot>& slots,
                                Admit&& admit, Work&& work, Emit&& emit) {
    if (workerThreadCount() <= 1 || slots.size() <= 1) {
        for (std::int64_t d = first; d < count; ++d) {
            Slot& slot = dataSetSlot(slots, d);
            if (!admit(d, slot, 0u) || !work(d, slot, 0u)) return d;
            emit(d, slot);
        }
        return count;
    }

    enum class State { free, admitted, done, refused, failed };
    struct Progress {
        State state = State::free;
        std::exception_ptr error;
    };
    const auto ring = static_cast<std::int64_t>(slots.size());
    std::vector<Progress> progress(slots.size());
    std::mutex admission;  // held while a data set is admitted: admissions keep their order
    std::mutex stateLock;
    std::condition_variable changed;
    std::int64_t next = first;
    std::int64_t emitted = first;  // data sets before it are emitted; their slots are free
    bool stopping = false;

    const auto finish = [&](std::int64_t d, State state, std::exception_ptr error) {
        {
            const std::lock_guard<std::mutex> lock(stateLock);
            Progress& p = progress[static_cast<std::size_t>(d % ring)];
            p.state = state;
            p.error = std::move(error);
            if (state != State::done) stopping = true;
        }
        changed.notify_all();
    };
    const auto take = [&](unsigned worker) {
        while (true) {
            std::int64_t d = 0;
            {
                const std::lock_guard<std::mutex> admitting(admission);
                {
                    std::unique_lock<std::mutex> lock(stateLock);
                    changed.wait(lock, [&] { return stopping || next >= count || next - emitted < ring; });
                    if (stopping || next >= count) return;
                    d = next++;
                }
                bool admitted = false;
                try {
                    admitted = admit(d, dataSetSlot(slots, d), worker);
                } catch (...) {
                    finish(d, State::failed, std::current_exception());
                    return;
                }
                if (!admitted) {
                    finish(d, State::refused, nullptr);
                    return;
                }
            }
            try {
                finish(d, work(d, dataSetSlot(slots, d), worker) ? State::done : State::refused, nullptr);
            } catch (...) {
                finish(d, State::failed, std::current_exception());
            }
        }
    };

    std::vector<std::thread> workers;
    const auto stopAll = [&] {
        {
            const std::lock_guard<std::mutex> lock(stateLock);
            stopping = true;
        }
        changed.notify_all();
        for (auto& thread : workers) thread.join();
    };
    const auto wanted = std::min<std::int64_t>(workerThreadCount(), count - first);
    for (std::int64_t w = 0; w < wanted; ++w) workers.emplace_back(take, static_cast<unsigned>(w));
    try {
        for (std::int64_t d = first; d < count; ++d) {
            Progress* p = &progress[static_cast<std::size_t>(d % ring)];
            {
                std::unique_lock<std::mutex> lock(stateLock);
                changed.wait(lock, [&] { return p->state != State::free && p->state != State::admitted; });
            }
            if (p->state == State::failed) std::rethrow_exception(p->error);
            if (p->state == State::refused) {
                stopAll();
                return d;
            }
            emit(d, dataSetSlot(slots, d));
            {
                const std::lock_guard<std::mutex> lock(stateLock);
                p->state = State::free;
                emitted = d + 1;
            }
            changed.notify_all();
        }
    } catch (...) {
        stopAll();
        throw;
    }
    stopAll();
    return count;
}

// Frees what the items hold on all cores: the pages of the workers' large buffers go back to the
// system side by side, instead of one buffer after another on the calling thread (or at exit).
template <typename Item>
void releaseOnAllCores(std::vector<Item>& items) {
    parallelFor(items.size(), [&](std::size_t i, unsigned) { const Item released = std::move(items[i]); });
    items.clear();
}

}  // namespace kelm::beska
