#pragma once
// Trials that each permute what the trial before left, on all cores.
//
// Trial t permutes a row of n items (the labels of the characters, say) by its own drawn
// permutation s_t: items_t[j] = items_{t-1}[s_t[j]]. Every trial's draws are independent of the
// others', only the items are handed on, and handing on is associative: the items before trial
// t are the items as read permuted by the product s_1 s_2 ... s_{t-1}. So the trials run in
// blocks:
//   draw  - any worker, any order: the block's permutations, from the state the random source
//           will be in at the block's start (a jump of the calls the trials before take), and
//           their product;
//   chain - in block order, one block at a time: checks that the block started where the one
//           before ended (when a draw was rejected and took another call, the block is drawn
//           again from there), and hands the items on by the block's product, n moves a block;
//   count - any worker: the block's trials again from the items before it, each trial's value;
//   fold  - the calling thread, in trial order.
// A worker with nothing else to do draws again the block the chain waits for, or counts again
// the first block not yet counted, and whichever ends first is kept: a worker held up by other
// work on the machine does not hold up the others. The draws, items and values are exactly
// those of one thread running trial after trial, for any number of workers.
//
//   struct Job {
//       using Item = ...;      // what is permuted, trivially copyable
//       using Position = ...;  // an unsigned type that holds 0 .. n - 1
//       using Value = ...;     // a trial's value, trivially copyable
//       std::int64_t trialCount() const;
//       std::size_t itemCount() const;   // n
//       std::uint64_t drawCalls() const; // next() calls of one trial's draws when none is rejected
//       // Thread-safe; scratch by `worker` (below the worker count of runChainedTrials).
//       void draw(std::int64_t trial, RandomSource& random, std::span<Position> step,
//                 unsigned worker) const;
//       Value count(std::int64_t trial, std::span<const Item> items, unsigned worker) const;
//       void fold(std::int64_t trial, const Value& value);
//   };
//
// Memory: eight blocks of at most 32 trials' permutations a worker, and the values of 64 blocks a
// worker waiting to be folded. Threads: the calling thread and workers - 1 more; with one worker
// every trial runs in line. An exception from any step stops the run and is rethrown once every
// thread has ended.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/parallel.h"
#include "common/random.h"
#include "common/random_jump.h"

namespace kelm {

namespace chained_trials_detail {

// next[j] = before[step[j]].
template <typename T, typename Position>
void permuteBy(std::span<const T> before, std::span<const Position> step, std::span<T> next) {
    for (std::size_t j = 0; j < step.size(); ++j) next[j] = before[static_cast<std::size_t>(step[j])];
}

template <typename Job>
void runInLine(Job& job, std::span<const typename Job::Item> initial, RandomSource& random) {
    using Item = typename Job::Item;
    const std::size_t n = job.itemCount();
    std::vector<typename Job::Position> step(n);
    std::vector<Item> items(initial.begin(), initial.end()), next(n);
    for (std::int64_t trial = 0; trial < job.trialCount(); ++trial) {
        job.draw(trial, random, std::span(step), 0u);
        permuteBy(std::span<const Item>(items), std::span<const typename Job::Position>(step), std::span(next));
        items.swap(next);
        const auto value = job.count(trial, std::span<const Item>(items), 0u);
        job.fold(trial, value);
    }
}

template <typename Job>
class ChainedRun {
public:
    using Item = typename Job::Item;
    using Position = typename Job::Position;
    using Value = typename Job::Value;
    static_assert(std::is_trivially_copyable_v<Value>, "trial values are copied between threads");

    ChainedRun(Job& job, std::span<const Item> initial, RandomSource& random, unsigned workers)
        : job_(job), random_(random), workers_(workers), n_(job.itemCount()),
          blockTrials_(blockTrials(job.trialCount(), workers)),
          blocks_((job.trialCount() + blockTrials_ - 1) / blockTrials_),
          jump_(static_cast<std::uint64_t>(blockTrials_) * job.drawCalls()),
          slots_(slotsPerWorker * static_cast<std::size_t>(workers)),
          pending_(pendingPerWorker * static_cast<std::size_t>(workers)),
          values_(pending_.size() * static_cast<std::size_t>(blockTrials_)), scratch_(workers),
          nextDrawStart_(random), chainSource_(random), chainItems_(initial.begin(), initial.end()),
          chainScratch_(n_) {
        freeSlots_.reserve(slots_.size());
        for (std::size_t slot = slots_.size(); slot > 0; --slot) freeSlots_.push_back(slot - 1);
    }

    void run() {
        std::vector<std::thread> threads;
        // No more threads than blocks: a short run does not wait for idle threads to start.
        const auto threadCount = static_cast<unsigned>(std::min<std::int64_t>(workers_, blocks_));
        threads.reserve(threadCount - 1);
        try {
            for (unsigned w = 1; w < threadCount; ++w) threads.emplace_back([this, w] { work(w); });
        } catch (...) {
            fail(std::current_exception());
        }
        work(0);
        for (auto& thread : threads) thread.join();
        if (failure_) std::rethrow_exception(failure_);
        random_ = chainSource_;
    }

private:
    // What a block needs from its draw to its count; the slot is free again once it is counted.
    struct Slot {
        std::int64_t block = -1;
        std::vector<Position> steps;  // the trials' permutations, one after another
        std::vector<Position> product;
        std::vector<Item> start;      // the items before the block's first trial
        RandomSource begin, end;      // where its draws started and ended
        bool drawn = false;
        bool helped = false;          // a second worker draws it too
        bool stale = false;           // begun where a block before it was thought to end
        int counters = 0;             // workers counting it
        bool countHelped = false;     // a second worker counts it too
    };
    // A block from its draw to its fold: its slot, then its values (in values_).
    struct Pending {
        std::size_t slot = 0;
        bool counted = false;
    };
    // A worker's own: a block's draws before they are handed to its slot, and a count's items.
    struct Scratch {
        std::vector<Position> steps, product, other;
        RandomSource end;
        std::vector<Item> items, next;
        std::vector<Value> values;
    };

    // Slots of blocks drawn and not yet counted, and blocks drawn and not yet folded: a worker
    // held up in one count keeps one slot, while the others count the blocks after it until the
    // far larger ring of values waiting to be folded is full.
    static constexpr std::size_t slotsPerWorker = 8;
    static constexpr std::size_t pendingPerWorker = 64;

    // Blocks of up to 32 trials, fewer when there are few trials for the workers: a block's
    // chain step is one pass over the items, and the last blocks' counts end the run unevenly.
    static std::int64_t blockTrials(std::int64_t trials, unsigned workers) {
        return std::clamp<std::int64_t>(trials / (16 * static_cast<std::int64_t>(workers)), 1, 32);
    }

    Pending& pending(std::int64_t block) { return pending_[static_cast<std::size_t>(block) % pending_.size()]; }
    Slot& slot(std::int64_t block) { return slots_[pending(block).slot]; }
    Value* valuesOf(std::int64_t block) {
        return &values_[static_cast<std::size_t>(block) % pending_.size() * static_cast<std::size_t>(blockTrials_)];
    }
    std::int64_t firstTrial(std::int64_t block) const { return block * blockTrials_; }
    std::size_t trialsOf(std::int64_t block) const {
        return static_cast<std::size_t>(std::min(blockTrials_, job_.trialCount() - firstTrial(block)));
    }

    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = error;
            stopping_ = true;
        }
        changed_.notify_all();
    }

    void work(unsigned worker) {
        try {
            std::unique_lock lock(mutex_);
            while (!stopping_ && takeTask(lock, worker)) {
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // Runs one step, or waits for one to become ready; false when this thread is done. The
    // calling thread (worker 0) alone folds.
    bool takeTask(std::unique_lock<std::mutex>& lock, unsigned worker) {
        // A block's flags are its own once it is claimed for drawing (block < drawNext_).
        if (worker == 0 && foldNext_ < countNext_ && pending(foldNext_).counted) {
            const std::int64_t block = foldNext_;
            lock.unlock();
            fold(block);
            lock.lock();
            ++foldNext_;
            changed_.notify_all();
            return true;
        }
        if (worker == 0 && foldNext_ == blocks_) return false;
        if (!chainBusy_ && chainNext_ < drawNext_ && slot(chainNext_).drawn) {
            chainBusy_ = true;
            const std::int64_t block = chainNext_;
            lock.unlock();
            chain(block, worker);
            lock.lock();
            chainBusy_ = false;
            ++chainNext_;
            changed_.notify_all();
            return true;
        }
        // Draws first, while there are free slots, so that blocks are drawn well before the chain
        // reaches them and a worker held up in a draw seldom holds up the others.
        if (drawNext_ < blocks_ && drawNext_ < foldNext_ + static_cast<std::int64_t>(pending_.size()) &&
            !freeSlots_.empty()) {
            const std::int64_t block = drawNext_++;
            Pending& p = pending(block);
            p.counted = false;
            p.slot = freeSlots_.back();
            freeSlots_.pop_back();
            Slot& s = slots_[p.slot];
            s.block = block;
            s.drawn = s.helped = s.stale = s.countHelped = false;
            s.begin = nextDrawStart_;
            jump_.apply(nextDrawStart_);
            drawAndHandOver(lock, block, s.begin, worker);
            return true;
        }
        if (countNext_ < chainNext_) {
            countAndHandOver(lock, countNext_++, worker);
            return true;
        }
        // Nothing else to do while the chain waits for a block still being drawn: the worker
        // drawing it may be held up by other work on the machine, so this one draws it as well,
        // and the draws that end first are kept.
        if (!chainBusy_ && chainNext_ < drawNext_ && !slot(chainNext_).helped) {
            Slot& s = slot(chainNext_);
            s.helped = true;
            drawAndHandOver(lock, chainNext_, s.begin, worker);
            return true;
        }
        // Likewise the first block not yet counted, which the fold (and at the end of the run,
        // the end) waits for.
        for (std::int64_t block = foldNext_; block < countNext_; ++block) {
            Slot& s = slot(block);
            if (pending(block).counted || s.countHelped) continue;
            s.countHelped = true;
            countAndHandOver(lock, block, worker);
            return true;
        }
        // Every block is claimed for counting: the fold is the calling thread's.
        if (worker != 0 && countNext_ == blocks_) return false;
        changed_.wait(lock);
        return true;
    }

    // Draws the block from `begin` into the worker's scratch, then hands the draws to the
    // block's slot unless another worker's are there first.
    void drawAndHandOver(std::unique_lock<std::mutex>& lock, std::int64_t block, RandomSource begin,
                         unsigned worker) {
        lock.unlock();
        draw(block, begin, worker);
        lock.lock();
        Slot& s = slot(block);
        if (s.block == block && !s.drawn) {
            handOver(s, worker);
            changed_.notify_all();
        }
    }

    // Counts the block into the worker's scratch, then hands the values over unless another
    // worker's are there first; the slot is free once no one counts the block any more.
    void countAndHandOver(std::unique_lock<std::mutex>& lock, std::int64_t block, unsigned worker) {
        const std::size_t slotIndex = pending(block).slot;
        Slot& s = slots_[slotIndex];
        ++s.counters;
        lock.unlock();
        count(block, s, worker);
        lock.lock();
        // A block already folded may have lent its place in the ring to a later one.
        if (block >= foldNext_ && !pending(block).counted) {
            const Value* values = scratch_[worker].values.data();
            std::copy(values, values + trialsOf(block), valuesOf(block));
            pending(block).counted = true;
            changed_.notify_all();
        }
        if (--s.counters == 0) {
            s.block = -1;
            s.countHelped = false;
            freeSlots_.push_back(slotIndex);
            changed_.notify_all();
        }
    }

    void handOver(Slot& s, unsigned worker) {
        Scratch& scratch = scratch_[worker];
        s.steps.swap(scratch.steps);
        s.product.swap(scratch.product);
        s.end = scratch.end;
        s.drawn = true;
    }

    // The block's permutations from `begin`, and their product, into the worker's scratch.
    void draw(std::int64_t block, RandomSource begin, unsigned worker) {
        Scratch& s = scratch_[worker];
        // Made by the worker that first uses them, so that the pages are touched on all cores.
        s.steps.resize(static_cast<std::size_t>(blockTrials_) * n_);
        s.product.resize(n_);
        s.other.resize(n_);
        for (std::size_t t = 0; t < trialsOf(block); ++t) {
            const std::span<Position> trialStep = std::span(s.steps).subspan(t * n_, n_);
            job_.draw(firstTrial(block) + static_cast<std::int64_t>(t), begin, trialStep, worker);
            if (t == 0) {
                std::copy(trialStep.begin(), trialStep.end(), s.product.begin());
            } else {
                permuteBy(std::span<const Position>(s.product), std::span<const Position>(trialStep),
                          std::span(s.other));
                s.product.swap(s.other);
            }
        }
        s.end = begin;
    }

    void chain(std::int64_t block, unsigned worker) {
        Slot& b = slot(block);
        if (!(b.begin == chainSource_)) {
            // A draw before took another number of calls: this block, and the blocks already
            // begun after it, start elsewhere. Each is drawn again here in turn; the blocks not
            // yet begun start from where this one now ends.
            b.begin = chainSource_;
            draw(block, b.begin, worker);
            std::lock_guard lock(mutex_);
            handOver(b, worker);
            if (!b.stale) {
                nextDrawStart_ = b.end;
                for (std::int64_t later = block + 1; later < drawNext_; ++later) {
                    jump_.apply(nextDrawStart_);
                    slot(later).stale = true;
                }
            }
        }
        b.start.resize(n_);
        std::copy(chainItems_.begin(), chainItems_.end(), b.start.begin());
        permuteBy(std::span<const Item>(b.start), std::span<const Position>(b.product), std::span(chainScratch_));
        chainItems_.swap(chainScratch_);
        chainSource_ = b.end;
    }

    void count(std::int64_t block, const Slot& b, unsigned worker) {
        Scratch& s = scratch_[worker];
        s.items.resize(n_);
        s.next.resize(n_);
        s.values.resize(static_cast<std::size_t>(blockTrials_));
        Value* values = s.values.data();
        std::copy(b.start.begin(), b.start.end(), s.items.begin());
        for (std::size_t t = 0; t < trialsOf(block); ++t) {
            const std::span<const Position> trialStep = std::span<const Position>(b.steps).subspan(t * n_, n_);
            permuteBy(std::span<const Item>(s.items), trialStep, std::span(s.next));
            s.items.swap(s.next);
            values[t] = job_.count(firstTrial(block) + static_cast<std::int64_t>(t),
                                   std::span<const Item>(s.items), worker);
        }
    }

    void fold(std::int64_t block) {
        const Value* values = valuesOf(block);
        for (std::size_t t = 0; t < trialsOf(block); ++t) {
            job_.fold(firstTrial(block) + static_cast<std::int64_t>(t), values[t]);
        }
    }

    Job& job_;
    RandomSource& random_;
    unsigned workers_;
    std::size_t n_;
    std::int64_t blockTrials_, blocks_;
    RandomJump jump_;
    std::vector<Slot> slots_;
    std::vector<Pending> pending_;  // block b at b % size
    std::vector<Value> values_;     // blockTrials_ for each of pending_
    std::vector<Scratch> scratch_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t drawNext_ = 0, chainNext_ = 0, countNext_ = 0, foldNext_ = 0;
    std::vector<std::size_t> freeSlots_;
    RandomSource nextDrawStart_;  // where block drawNext_ starts, unless a draw is rejected
    bool chainBusy_ = false;
    // Held by the chain alone: where the blocks chained so far ended, and the items they left.
    RandomSource chainSource_;
    std::vector<Item> chainItems_, chainScratch_;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

}  // namespace chained_trials_detail

// Runs every trial of the job on `workers` threads (the calling thread one of them), the items
// as read in `initial` (n of them); `random` ends where the last trial's draws leave it.
template <typename Job>
void runChainedTrials(Job& job, std::span<const typename Job::Item> initial, RandomSource& random,
                      unsigned workers = workerThreadCount()) {
    if (job.trialCount() <= 0) return;
    if (workers <= 1) {
        chained_trials_detail::runInLine(job, initial, random);
        return;
    }
    chained_trials_detail::ChainedRun<Job>(job, initial, random, workers).run();
}

}  // namespace kelm
