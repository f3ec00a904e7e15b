#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/trial_engine.h"

namespace kelm {
namespace {

// A job that checks the engine's promises: draws strictly in order, each count sees the record
// drawn for its own trial, folds in order. Its draws carry state from trial to trial, as a
// program's labels may.
struct CheckingJob {
    using Value = std::uint64_t;

    std::vector<std::int64_t> trials;      // per group
    std::vector<std::size_t> recordWords;  // per group
    std::int64_t throwAtFold = -1;         // fold index that throws, or -1
    std::int64_t throwAtDraw = -1;         // draw index that throws, or -1
    std::int64_t throwAtCountGroup = -1;   // the count of trial 0 of this group throws
    std::int64_t slowTrial = -1;           // the counts of this trial (of any group) sleep
    std::int64_t draws = 0;

    std::int64_t nextGroup = 0, nextTrial = 0;  // the draw expected next
    std::uint64_t carried = 0;
    std::int64_t foldGroup = 0, foldTrial = 0;  // the fold expected next
    std::vector<std::uint64_t> folded;
    double runningMean = 0;
    bool outOfOrder = false;

    std::int64_t groupCount() const { return static_cast<std::int64_t>(trials.size()); }
    std::int64_t trialCount(std::int64_t group) const { return trials[static_cast<std::size_t>(group)]; }
    std::size_t recordSize(std::int64_t group) const { return recordWords[static_cast<std::size_t>(group)]; }

    // The expected next (group, trial) after the one given, skipping empty groups.
    void advance(std::int64_t& group, std::int64_t& trial) const {
        if (++trial < trialCount(group)) return;
        trial = 0;
        while (++group < groupCount() && trialCount(group) == 0) {}
    }
    void settle(std::int64_t& group) const {
        while (group < groupCount() && trialCount(group) == 0) ++group;
    }

    void draw(std::int64_t group, std::int64_t trial, RandomSource& random, std::span<std::uint32_t> record) {
        settle(nextGroup);
        if (group != nextGroup || trial != nextTrial) outOfOrder = true;
        advance(nextGroup, nextTrial);
        if (draws++ == throwAtDraw) throw std::runtime_error("draw failed");
        carried = carried * 31 + random.randomPosition(1000);
        for (std::size_t i = 0; i < record.size(); ++i) {
            record[i] = static_cast<std::uint32_t>(carried + i) ^ static_cast<std::uint32_t>(group * 7919 + trial);
        }
    }

    Value count(std::int64_t group, std::int64_t trial, std::span<const std::uint32_t> record, unsigned) const {
        if (group == throwAtCountGroup && trial == 0) throw std::runtime_error("count failed");
        if (trial == slowTrial) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::uint64_t value = static_cast<std::uint64_t>(group * 1000003 + trial);
        for (const std::uint32_t word : record) value = value * 1099511628211ULL ^ word;
        return value;
    }

    void fold(std::int64_t group, std::int64_t trial, const Value& value) {
        settle(foldGroup);
        if (group != foldGroup || trial != foldTrial) outOfOrder = true;
        advance(foldGroup, foldTrial);
        if (static_cast<std::int64_t>(folded.size()) == throwAtFold) throw std::runtime_error("fold failed");
        folded.push_back(value);
        runningMean += static_cast<double>(value % 1000) / static_cast<double>(trialCount(group));
    }
};

CheckingJob mixedJob() {
    CheckingJob job;
    // Empty groups, one-trial groups, groups longer than a batch, records of no words, of a
    // few, and one longer than a batch's words.
    job.trials = {0, 1, 3, 10000, 0, 7, 5000, 2, 1, 0};
    job.recordWords = {5, 0, 3, 50, 4, 0, 1, 300000, 100, 2};
    return job;
}

TEST(TrialEngine, FoldsTheSameValuesInOrderForEveryWorkerCount) {
    CheckingJob inLine = mixedJob();
    RandomSource inLineRandom(99);
    runTrials(inLine, inLineRandom, 1);
    ASSERT_FALSE(inLine.outOfOrder);
    ASSERT_EQ(inLine.folded.size(), 15014u);
    const std::uint64_t nextDraw = inLineRandom.next();

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Also far more workers than cores: most of them wait descheduled while others run.
    for (const unsigned workers : {2u, 7u, cores, 4 * cores}) {
        CheckingJob job = mixedJob();
        RandomSource random(99);
        runTrials(job, random, workers);
        EXPECT_FALSE(job.outOfOrder) << workers << " workers";
        EXPECT_EQ(job.folded, inLine.folded) << workers << " workers";
        EXPECT_EQ(job.runningMean, inLine.runningMean) << workers << " workers";
        EXPECT_EQ(random.next(), nextDraw) << workers << " workers: the draws made differ";
    }
}

// A worker held up in one count (descheduled, say) while the others draw and count the whole
// ring of batches after it, and wait for it.
TEST(TrialEngine, AWorkerHeldUpOnlyDelaysTheRun) {
    CheckingJob inLine;
    inLine.trials = {1000, 400000};
    inLine.recordWords = {1, 0};
    RandomSource inLineRandom(3);
    runTrials(inLine, inLineRandom, 1);
    for (const unsigned workers : {2u, 9u}) {
        CheckingJob job;
        job.trials = inLine.trials;
        job.recordWords = inLine.recordWords;
        job.slowTrial = 700;
        RandomSource random(3);
        runTrials(job, random, workers);
        EXPECT_FALSE(job.outOfOrder) << workers << " workers";
        EXPECT_EQ(job.folded, inLine.folded) << workers << " workers";
    }
}

TEST(TrialEngine, RunsJobsWithoutTrials) {
    for (const unsigned workers : {1u, 4u}) {
        CheckingJob none;
        none.trials = {0, 0};
        none.recordWords = {1, 0};
        RandomSource random(1);
        runTrials(none, random, workers);
        EXPECT_TRUE(none.folded.empty());

        CheckingJob noGroups;
        runTrials(noGroups, random, workers);
        EXPECT_TRUE(noGroups.folded.empty());
    }
}

TEST(TrialEngine, AFailedStepEndsTheRunWithItsError) {
    // A fold early, late or in the last group; a draw; a count of a group past the first batch.
    struct Case {
        std::int64_t fold, draw, countGroup;
        std::size_t foldedAtMost;
    };
    for (const Case c : {Case{0, -1, -1, 0}, Case{9000, -1, -1, 9000}, Case{15013, -1, -1, 15013},
                         Case{-1, 12000, -1, 12000}, Case{-1, -1, 6, 10011}}) {
        for (const unsigned workers : {1u, 3u, 16u}) {
            CheckingJob job = mixedJob();
            job.throwAtFold = c.fold;
            job.throwAtDraw = c.draw;
            job.throwAtCountGroup = c.countGroup;
            RandomSource random(5);
            EXPECT_THROW(runTrials(job, random, workers), std::runtime_error)
                << workers << " workers, fold " << c.fold << ", draw " << c.draw;
            EXPECT_LE(job.folded.size(), c.foldedAtMost) << workers << " workers";
            if (c.fold >= 0) {
                EXPECT_EQ(job.folded.size(), c.foldedAtMost) << workers << " workers";
            }
        }
    }
}

// The largest trial count is taken in batches like any other: nothing is set up for all of its
// trials at once (the fold stops the run early).
TEST(TrialEngine, TakesTheLargestTrialCountInBatches) {
    for (const unsigned workers : {1u, 4u}) {
        CheckingJob job;
        job.trials = {2147483647};
        job.recordWords = {3};
        job.throwAtFold = 50000;
        RandomSource random(8);
        EXPECT_THROW(runTrials(job, random, workers), std::runtime_error) << workers << " workers";
        EXPECT_EQ(job.folded.size(), 50000u);
        EXPECT_FALSE(job.outOfOrder);
    }
}

// A job whose trials draw independently, so that the workers draw: each record word is one
// draw below `bound` by the multiply-and-reject method (one call unless rejected). A bound just
// above 2^53 rejects about one draw in 2048; the suite's own bounds about one in 10^17.
struct IndependentJob {
    using Value = std::uint64_t;

    std::vector<std::int64_t> trials;
    std::vector<std::size_t> recordWords;
    std::uint64_t bound = 1000;
    std::int64_t throwAtDraw = -1;  // the draw of this trial (of any group) throws
    mutable std::atomic<std::int64_t> rejections{0};
    std::int64_t foldGroup = 0, foldTrial = 0;
    std::vector<std::uint64_t> folded;
    bool outOfOrder = false;

    std::int64_t groupCount() const { return static_cast<std::int64_t>(trials.size()); }
    std::int64_t trialCount(std::int64_t group) const { return trials[static_cast<std::size_t>(group)]; }
    std::size_t recordSize(std::int64_t group) const { return recordWords[static_cast<std::size_t>(group)]; }
    std::uint64_t drawCalls(std::int64_t group) const { return recordSize(group); }

    std::uint64_t below(RandomSource& random) const {
        __extension__ typedef unsigned __int128 u128;
        u128 m = static_cast<u128>(random.next()) * bound;
        if (static_cast<std::uint64_t>(m) < bound) {
            const std::uint64_t threshold = (0 - bound) % bound;
            while (static_cast<std::uint64_t>(m) < threshold) {
                rejections.fetch_add(1, std::memory_order_relaxed);
                m = static_cast<u128>(random.next()) * bound;
            }
        }
        return static_cast<std::uint64_t>(m >> 64);
    }

    void draw(std::int64_t, std::int64_t trial, RandomSource& random, std::span<std::uint32_t> record) const {
        if (trial == throwAtDraw) throw std::runtime_error("draw failed");
        for (auto& word : record) {
            const std::uint64_t x = below(random);
            word = static_cast<std::uint32_t>(x ^ (x >> 32));
        }
    }

    Value count(std::int64_t group, std::int64_t trial, std::span<const std::uint32_t> record, unsigned) const {
        std::uint64_t value = static_cast<std::uint64_t>(group * 1000003 + trial);
        for (const std::uint32_t word : record) value = value * 1099511628211ULL ^ word;
        return value;
    }

    void fold(std::int64_t group, std::int64_t trial, const Value& value) {
        while (foldGroup < groupCount() && trialCount(foldGroup) == 0) ++foldGroup;
        if (group != foldGroup || trial != foldTrial) outOfOrder = true;
        if (++foldTrial == trialCount(foldGroup)) {
            foldTrial = 0;
            ++foldGroup;
        }
        folded.push_back(value);
    }
};

// Empty groups, one-trial groups, groups longer than a batch, records of no words (no draws)
// and of many.
void shapeIndependentJob(IndependentJob& job, std::uint64_t bound) {
    job.trials = {0, 1, 3, 3000, 0, 7, 2000, 2, 1, 0, 600};
    job.recordWords = {5, 0, 3, 9, 4, 0, 1, 40, 100, 2, 0};
    job.bound = bound;
}

TEST(TrialEngine, WorkersDrawAsTheRunInLineDraws) {
    // The suite's kind of bound, and one that rejects often: every rejection moves the draws of
    // all later trials on by a call.
    for (const std::uint64_t bound : {std::uint64_t{1000}, (std::uint64_t{1} << 53) + 1}) {
        IndependentJob inLine;
        shapeIndependentJob(inLine, bound);
        RandomSource inLineRandom(41);
        runTrials(inLine, inLineRandom, 1);
        ASSERT_FALSE(inLine.outOfOrder);
        ASSERT_EQ(inLine.folded.size(), 5614u);
        if (bound > 1000) {
            ASSERT_GT(inLine.rejections.load(), 10);
        }

        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (const unsigned workers : {2u, 7u, 15u, 64u, cores}) {
            IndependentJob job;
            shapeIndependentJob(job, bound);
            RandomSource random(41);
            runTrials(job, random, workers);
            EXPECT_FALSE(job.outOfOrder) << workers << " workers, bound " << bound;
            EXPECT_EQ(job.folded, inLine.folded) << workers << " workers, bound " << bound;
            EXPECT_TRUE(random == inLineRandom) << workers << " workers, bound " << bound;
        }
    }
}

TEST(TrialEngine, AFailedDrawOnAWorkerEndsTheRunWithItsError) {
    for (const unsigned workers : {1u, 3u, 16u}) {
        IndependentJob job;
        shapeIndependentJob(job, 1000);
        job.throwAtDraw = 1500;
        RandomSource random(5);
        EXPECT_THROW(runTrials(job, random, workers), std::runtime_error) << workers << " workers";
        EXPECT_LE(job.folded.size(), 1511u) << workers << " workers";
        EXPECT_FALSE(job.outOfOrder) << workers << " workers";
    }
}

}  // namespace
}  // namespace kelm
