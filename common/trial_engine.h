#pragma once
// The trial engine of the randomisation programs: draws in order on one thread, counts on all
// cores, folds in order on the calling thread.
//
// A job describes groups (characters, taxa, splits, or a single group for the whole run), each
// with a number of trials, and three steps:
//   draw  - on ONE thread, strictly in order (group ascending, trial ascending): makes exactly
//           the draws the rules describe for this trial (and may advance sequential state that
//           a trial inherits from the one before) and stores what the count needs in the
//           trial's record. The record is reused storage: draw writes every word count reads.
//   count - on any worker thread, concurrently with other counts and with later draws: the
//           trial's value from its record and from state that draw and fold do not change.
//           No allocation; per-worker scratch is indexed by `worker` (below the worker count
//           runTrials was given, workerThreadCount() by default).
//   fold  - on the calling thread, in trial order: adds the value to the accumulators
//           (running sums in trial order, extreme counts, progress lines, report lines).
//
//   struct Job {
//       using Value = ...;  // trivially copyable and default constructible
//       std::int64_t groupCount() const;
//       std::int64_t trialCount(std::int64_t group) const;  // 0 to 2147483647 (or more)
//       std::size_t recordSize(std::int64_t group) const;   // 32-bit words per record, may be 0
//       void draw(std::int64_t group, std::int64_t trial, RandomSource& random,
//                 std::span<std::uint32_t> record);
//       Value count(std::int64_t group, std::int64_t trial,
//                   std::span<const std::uint32_t> record, unsigned worker) const;
//       void fold(std::int64_t group, std::int64_t trial, const Value& value);
//   };
//
// Draws made anywhere: a job whose trials draw independently of one another (no state carried
// from one trial's draws to the next) may also declare
//       std::uint64_t drawCalls(std::int64_t group) const;  // next() calls of one trial's draws
//                                                            // when no draw is rejected
// and make draw const and safe to call from several threads at once. The workers then draw as
// well as count (a trial's draw and count run one after the other on one worker, in a record
// of the worker's own): each chunk of trials starts from the state the source will be in by then,
// found by a jump (jump_tables.h), and the fold checks, in order, that each chunk started where
// the one before ended. A chunk after a rejected draw (about once in 10^17 draws of the suite's
// bounds) started elsewhere: the run goes on from that chunk's first trial, from the state the
// chunk before left, so the draws, the values and the source's end state are exactly those of
// the run in line.
//
// Helpers for the steps: drawPositions / buildPermutation (permutation_draws.h) keep a trial's
// permutation as its draws in the record and build it in count; fixPoint, permuteCharacter and
// tailProbability (random.h).
//
// Batches of trials run across group boundaries, so that the next group's trials are counted
// while the last ones of a group are still in flight. Memory is bounded by a ring of batches,
// whatever the trial counts (values wait longest: ring of 256 batches of 512). Threads: the
// workers, one drawing thread (which only lays out batches and jumps when the workers draw) and
// the calling thread, which folds. With one worker everything runs in line on the calling
// thread.
// The values, and so every result, never depend on the number of workers. An exception from
// any step stops the run and is rethrown by runTrials once every thread has ended.

#include <algorithm>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <climits>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/parallel.h"
#include "common/random.h"
#include "common/jump_tables.h"

namespace kelm {

// A job whose trials' draws can be made on any thread, from a jumped state.
template <typename Job>
concept DrawsAnywhere = requires(const Job& job, std::int64_t group, std::int64_t trial,
                                 RandomSource& random, std::span<std::uint32_t> record) {
    { job.drawCalls(group) } -> std::convertible_to<std::uint64_t>;
    job.draw(group, trial, random, record);
};

namespace trial_engine_detail {

// Limits of one batch: trials, and record words (a batch of long records holds fewer trials).
inline constexpr std::size_t batchTrialLimit = 512;
inline constexpr std::size_t batchWordLimit = std::size_t{1} << 16;
// Batches drawn and not yet folded at any time. A batch's records go back to the pool as soon as
// its trials are counted, its values are kept until they are folded: a worker held up by other
// work on the machine then stops only the folding, not the drawing and counting of the batches
// after its own, until the ring of batches is full.
inline constexpr std::size_t ringBatches = 256;
inline constexpr std::size_t recordSlots = 64;

// Trials of one group that lie in one batch.
struct Segment {
    std::int64_t group = 0;
    std::int64_t firstTrial = 0;
    std::size_t firstSlot = 0;   // index of its first trial in the batch
    std::size_t trials = 0;
    std::size_t recordSize = 0;
    std::size_t firstWord = 0;   // where its first record starts in the batch's words
    std::uint64_t drawCalls = 0; // per trial, when the workers draw
};

template <typename Value>
struct Batch {
    std::vector<Segment> segments;
    std::size_t recordSlot = 0;  // where its records lie in the pool
    std::vector<Value> values;
    std::size_t trials = 0;
    std::size_t chunkSize = 1;
    std::size_t chunkCount = 0;
    std::atomic<std::size_t> nextChunk{0};
    std::atomic<std::size_t> chunksDone{0};
    int users = 0;  // workers taking chunks; the batch is not drawn again while any are
    // When the workers draw: the state each chunk's draws start from (jumped to), and where they
    // left the source.
    std::vector<RandomSource> chunkStarts, chunkEnds;
};

// Where the producer stands in the job: the next trial to draw.
struct DrawPosition {
    std::int64_t group = 0;
    std::int64_t trial = 0;
};

template <typename Job>
class TrialRun {
public:
    using Value = typename Job::Value;
    static_assert(std::is_trivially_copyable_v<Value>, "trial values are copied between threads");
    static constexpr bool workersDraw = DrawsAnywhere<Job>;

    // Runs the trials from `from` on; `random` stands where the draws of the trials before left it.
    // When the workers draw, the pool holds one record that no one writes: fill() is handed it.
    TrialRun(Job& job, RandomSource& random, unsigned workers, DrawPosition from)
        : job_(job), random_(random), workers_(workers), from_(from), ahead_(random), verified_(random),
          ring_(ringBatches), records_(workersDraw ? 1 : recordSlots), workerRecords_(workersDraw ? workers : 0) {
        for (auto& batch : ring_) {
            batch.segments.reserve(16);
            batch.values.resize(batchTrialLimit);
        }
        freeRecordSlots_.reserve(recordSlots);
        for (std::size_t slot = records_.size(); slot > 0; --slot) freeRecordSlots_.push_back(slot - 1);
    }

    // Runs the trials; when the workers draw and a chunk did not start where the one before
    // ended, the first trial not folded (`random` then stands where the trials before left it).
    std::optional<DrawPosition> run() {
        std::vector<std::thread> threads;
        threads.reserve(workers_ + 1);
        try {
            threads.emplace_back([this] { guarded([this] { produce(); }); });
            for (unsigned w = 0; w < workers_; ++w) {
                threads.emplace_back([this, w] { guarded([this, w] { countBatches(w); }); });
            }
            foldBatches();
        } catch (...) {
            fail(std::current_exception());
        }
        for (auto& thread : threads) thread.join();
        if (failure_) std::rethrow_exception(failure_);
        if constexpr (workersDraw) random_ = verified_;
        return restartAt_;
    }

private:
    Batch<Value>& slot(std::int64_t index) {
        return ring_[static_cast<std::size_t>(index) % ring_.size()];
    }

    template <typename Step>
    void guarded(Step step) {
        try {
            step();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = error;
            stopping_ = true;
        }
        wakeAll();
    }

    void wakeAll() {
        producerWake_.notify_all();
        workersWake_.notify_all();
        foldWake_.notify_all();
    }

    // Skips groups without trials; false when every trial is drawn.
    bool settle(DrawPosition& at) const {
        while (at.group < job_.groupCount() && at.trial >= job_.trialCount(at.group)) {
            ++at.group;
            at.trial = 0;
        }
        return at.group < job_.groupCount();
    }

    // Draws the next batch into `batch`, its records into `words`; false when there is nothing
    // left to draw.
    bool fill(Batch<Value>& batch, std::vector<std::uint32_t>& words, DrawPosition& at) {
        batch.segments.clear();
        batch.trials = 0;
        std::size_t wordsUsed = 0;
        while (batch.trials < batchTrialLimit && settle(at)) {
            const std::size_t recordSize = job_.recordSize(at.group);
            const std::size_t roomByWords =
                recordSize == 0 ? batchTrialLimit : (batchWordLimit - wordsUsed) / recordSize;
            const auto leftInGroup = static_cast<std::uint64_t>(job_.trialCount(at.group) - at.trial);
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(
                leftInGroup, std::min(batchTrialLimit - batch.trials, roomByWords)));
            if (take == 0) {
                if (batch.trials > 0) break;
                // A record longer than a batch's words gets a batch of its own.
            }
            const std::size_t trials = std::max<std::size_t>(take, 1);
            Segment segment{at.group, at.trial, batch.trials, trials, recordSize, wordsUsed, 0};
            if constexpr (workersDraw) {
                segment.drawCalls = static_cast<std::uint64_t>(job_.drawCalls(at.group));
            } else {
                wordsUsed += trials * recordSize;
                if (words.size() < wordsUsed) words.resize(wordsUsed);
                for (std::size_t i = 0; i < trials; ++i) {
                    const std::span<std::uint32_t> record(words.data() + segment.firstWord + i * recordSize,
                                                          recordSize);
                    job_.draw(at.group, at.trial + static_cast<std::int64_t>(i), random_, record);
                }
            }
            batch.segments.push_back(segment);
            batch.trials += trials;
            at.trial += static_cast<std::int64_t>(trials);
        }
        // Small chunks, so that workers that share a core with the producer fall behind less;
        // when the workers draw, each chunk costs the producer a jump, and a batch is shared
        // out only as much as it takes to keep every worker busy when it is the only one.
        batch.chunkSize = std::clamp<std::size_t>(batch.trials / ((workersDraw ? 1 : 8) * workers_), 1, 64);
        batch.chunkCount = (batch.trials + batch.chunkSize - 1) / batch.chunkSize;
        batch.nextChunk.store(0, std::memory_order_relaxed);
        batch.chunksDone.store(0, std::memory_order_relaxed);
        if constexpr (workersDraw) jumpToChunks(batch);
        return batch.trials > 0;
    }

    // Each chunk's start: where the draws of the trials before leave the source when none of
    // them is rejected.
    void jumpToChunks(Batch<Value>& batch) {
        if (batch.chunkStarts.size() < batch.chunkCount) {
            batch.chunkStarts.resize(batch.chunkCount);
            batch.chunkEnds.resize(batch.chunkCount);
        }
        auto segment = batch.segments.begin();
        for (std::size_t chunk = 0; chunk < batch.chunkCount; ++chunk) {
            batch.chunkStarts[chunk] = ahead_;
            const std::size_t end = std::min(batch.trials, (chunk + 1) * batch.chunkSize);
            std::uint64_t calls = 0;
            for (std::size_t i = chunk * batch.chunkSize; i < end;) {
                while (i >= segment->firstSlot + segment->trials) ++segment;
                const std::size_t upTo = std::min(end, segment->firstSlot + segment->trials);
                calls += segment->drawCalls * (upTo - i);
                i = upTo;
            }
            if (calls != 0) jumps_.apply(ahead_, calls);
        }
    }

    void produce() {
        DrawPosition at = from_;
        for (std::int64_t index = 0;; ++index) {
            Batch<Value>& batch = slot(index);
            {
                std::unique_lock lock(mutex_);
                waitForRoom(lock, index, batch);
                if (stopping_) return;
                if constexpr (!workersDraw) {
                    batch.recordSlot = freeRecordSlots_.back();
                    freeRecordSlots_.pop_back();
                }
            }
            const bool drew = fill(batch, records_[batch.recordSlot], at);
            {
                std::lock_guard lock(mutex_);
                if (drew) {
                    drawn_ = index + 1;
                } else {
                    drawingDone_ = true;
                    if constexpr (!workersDraw) freeRecordSlots_.push_back(batch.recordSlot);
                }
            }
            workersWake_.notify_all();
            if (!drew) {
                foldWake_.notify_one();
                return;
            }
        }
    }

    // Waits until the batch's slot may be drawn into: its batch before folded, no worker on it,
    // a pool of records free. The producer is woken only when that is so: once the ring is full,
    // when a quarter of it has been folded.
    void waitForRoom(std::unique_lock<std::mutex>& lock, std::int64_t index, const Batch<Value>& batch) {
        const auto ring = static_cast<std::int64_t>(ring_.size());
        if (index - folded_ >= ring) {
            producerResumesAt_ = index - ring + ring / 4;
            producerWake_.wait(lock, [&] { return stopping_ || folded_ >= producerResumesAt_; });
            producerResumesAt_ = noWait;
        }
        const auto slotFree = [&] { return batch.users == 0 && (workersDraw || !freeRecordSlots_.empty()); };
        if (!slotFree()) {
            producerWaitsForWorkers_ = true;
            producerWake_.wait(lock, [&] { return stopping_ || slotFree(); });
            producerWaitsForWorkers_ = false;
        }
    }

    void countChunk(Batch<Value>& batch, std::size_t chunk, unsigned worker) {
        const std::size_t begin = chunk * batch.chunkSize;
        const std::size_t end = std::min(batch.trials, begin + batch.chunkSize);
        // The segment of the chunk's first trial; later trials may lie in the following ones.
        auto segment = std::upper_bound(batch.segments.begin(), batch.segments.end(), begin,
                                        [](std::size_t at, const Segment& s) { return at < s.firstSlot; }) - 1;
        if constexpr (workersDraw) {
            RandomSource source = batch.chunkStarts[chunk];
            std::vector<std::uint32_t>& words = workerRecords_[worker];
            for (std::size_t i = begin; i < end; ++i) {
                while (i >= segment->firstSlot + segment->trials) ++segment;
                const std::int64_t trial = segment->firstTrial + static_cast<std::int64_t>(i - segment->firstSlot);
                if (words.size() < segment->recordSize) {
                    // A cache line's room after it: no other worker writes next to it.
                    words.reserve(segment->recordSize + 16);
                    words.resize(segment->recordSize);
                }
                const std::span<std::uint32_t> record(words.data(), segment->recordSize);
                std::as_const(job_).draw(segment->group, trial, source, record);
                batch.values[i] = job_.count(segment->group, trial, std::span<const std::uint32_t>(record), worker);
            }
            batch.chunkEnds[chunk] = source;
            return;
        }
        for (std::size_t i = begin; i < end; ++i) {
            while (i >= segment->firstSlot + segment->trials) ++segment;
            const std::size_t within = i - segment->firstSlot;
            const std::span<const std::uint32_t> record(
                records_[batch.recordSlot].data() + segment->firstWord + within * segment->recordSize,
                segment->recordSize);
            batch.values[i] = job_.count(segment->group, segment->firstTrial + static_cast<std::int64_t>(within),
                                         record, worker);
        }
    }

    void countBatches(unsigned worker) {
        for (std::int64_t index = 0;; ++index) {
            Batch<Value>& batch = slot(index);
            {
                std::unique_lock lock(mutex_);
                workersWake_.wait(lock, [&] { return stopping_ || drawn_ > index || drawingDone_; });
                if (stopping_ || drawn_ <= index) return;
                // Counted and folded without this worker: the slot may hold a later batch.
                if (folded_ > index) continue;
                ++batch.users;
            }
            bool countedLast = false;
            for (std::size_t chunk; (chunk = batch.nextChunk.fetch_add(1)) < batch.chunkCount;) {
                countChunk(batch, chunk, worker);
                countedLast = batch.chunksDone.fetch_add(1, std::memory_order_acq_rel) + 1 == batch.chunkCount;
            }
            bool wakeProducer = false, wakeFold = false;
            {
                std::lock_guard lock(mutex_);
                --batch.users;
                // Every trial counted: no one reads the records again.
                if (!workersDraw && countedLast) freeRecordSlots_.push_back(batch.recordSlot);
                wakeProducer = producerWaitsForWorkers_;
                wakeFold = countedLast && foldWaitsFor_ == index;
            }
            if (wakeProducer) producerWake_.notify_one();
            if (wakeFold) foldWake_.notify_one();
        }
    }

    void foldBatches() {
        for (std::int64_t index = 0;; ++index) {
            {
                std::unique_lock lock(mutex_);
                foldWaitsFor_ = index;
                foldWake_.wait(lock, [&] {
                    return stopping_ || (drawn_ <= index && drawingDone_) ||
                           (drawn_ > index &&
                            slot(index).chunksDone.load(std::memory_order_acquire) == slot(index).chunkCount);
                });
                if (stopping_ || drawn_ <= index) return;
            }
            const Batch<Value>& batch = slot(index);
            if constexpr (workersDraw) {
                if (!foldCheckedChunks(batch)) {
                    {
                        std::lock_guard lock(mutex_);
                        stopping_ = true;
                    }
                    wakeAll();
                    return;
                }
            } else {
                for (const Segment& segment : batch.segments) {
                    for (std::size_t i = 0; i < segment.trials; ++i) {
                        job_.fold(segment.group, segment.firstTrial + static_cast<std::int64_t>(i),
                                  batch.values[segment.firstSlot + i]);
                    }
                }
            }
            bool wakeProducer = false;
            {
                std::lock_guard lock(mutex_);
                folded_ = index + 1;
                wakeProducer = folded_ == producerResumesAt_;
            }
            if (wakeProducer) producerWake_.notify_one();
        }
    }

    // Folds the batch's chunks in order while each started where the one before ended; false
    // (restartAt_ set) at the first that did not.
    bool foldCheckedChunks(const Batch<Value>& batch) {
        auto segment = batch.segments.begin();
        for (std::size_t chunk = 0; chunk < batch.chunkCount; ++chunk) {
            const std::size_t begin = chunk * batch.chunkSize;
            const std::size_t end = std::min(batch.trials, begin + batch.chunkSize);
            while (begin >= segment->firstSlot + segment->trials) ++segment;
            if (!(batch.chunkStarts[chunk] == verified_)) {
                restartAt_ = DrawPosition{segment->group,
                                          segment->firstTrial + static_cast<std::int64_t>(begin - segment->firstSlot)};
                return false;
            }
            for (std::size_t i = begin; i < end; ++i) {
                while (i >= segment->firstSlot + segment->trials) ++segment;
                job_.fold(segment->group, segment->firstTrial + static_cast<std::int64_t>(i - segment->firstSlot),
                          batch.values[i]);
            }
            verified_ = batch.chunkEnds[chunk];
        }
        return true;
    }

    Job& job_;
    RandomSource& random_;
    unsigned workers_;
    DrawPosition from_;
    RandomSource ahead_;     // where the producer's jumps stand
    JumpCache jumps_;
    RandomSource verified_;  // where the draws of the trials folded left the source
    std::optional<DrawPosition> restartAt_;
    std::vector<Batch<Value>> ring_;
    std::vector<std::vector<std::uint32_t>> records_;
    std::vector<std::vector<std::uint32_t>> workerRecords_;  // when the workers draw
    std::vector<std::size_t> freeRecordSlots_;
    std::mutex mutex_;
    std::condition_variable producerWake_, workersWake_, foldWake_;
    std::int64_t drawn_ = 0;   // batches drawn
    std::int64_t folded_ = 0;  // batches folded; their slots are free
    // Who waits for what, so that a thread is woken only when what it waits for has come.
    static constexpr std::int64_t noWait = INT64_MAX;
    std::int64_t producerResumesAt_ = noWait;  // batches folded
    bool producerWaitsForWorkers_ = false;
    std::int64_t foldWaitsFor_ = -1;
    bool drawingDone_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

// One worker: every step in line, trial by trial.
template <typename Job>
void runTrialsInLine(Job& job, RandomSource& random) {
    std::vector<std::uint32_t> record;
    for (std::int64_t group = 0; group < job.groupCount(); ++group) {
        record.resize(std::max(record.size(), job.recordSize(group)));
        const std::span<std::uint32_t> groupRecord(record.data(), job.recordSize(group));
        const std::int64_t trials = job.trialCount(group);
        for (std::int64_t trial = 0; trial < trials; ++trial) {
            job.draw(group, trial, random, groupRecord);
            const auto value = job.count(group, trial, std::span<const std::uint32_t>(groupRecord), 0u);
            job.fold(group, trial, value);
        }
    }
}

}  // namespace trial_engine_detail

// Runs every trial of the job: draws in order from `random` (or as if in order, when the job
// draws anywhere), counts on `workers` threads (workerThreadCount() unless a test asks for
// another number), folds in order here.
template <typename Job>
void runTrials(Job& job, RandomSource& random, unsigned workers = workerThreadCount()) {
    if (workers <= 1) {
        trial_engine_detail::runTrialsInLine(job, random);
        return;
    }
    trial_engine_detail::DrawPosition from;
    while (const auto restart = trial_engine_detail::TrialRun<Job>(job, random, workers, from).run()) {
        from = *restart;
    }
}

}  // namespace kelm
