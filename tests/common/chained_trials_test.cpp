#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/chained_trials.h"

namespace kelm {
namespace {

constexpr std::size_t labelCount = 13;

// Each trial permutes the labels the trial before left; its value is a fingerprint of the labels
// together with the trial. A trial may take one more call of the random source than it declares,
// as a rejected draw does.
struct LabelJob {
    using Item = std::int8_t;
    using Position = std::uint8_t;
    using Value = std::uint64_t;

    std::int64_t trials = 0;
    std::int64_t extraCallEvery = 0;  // every this-th trial takes a call more (0: none)
    std::int64_t throwAtCount = -1;
    std::int64_t slowTrial = -1;      // its count sleeps
    std::int64_t slowDrawTrial = -1;   // its first draw sleeps
    std::int64_t slowCountTrial = -1;  // its first count sleeps
    mutable std::atomic<bool> slowDrawn{false}, slowCounted{false};
    mutable std::vector<std::vector<int>> perms, pools;  // per worker
    std::vector<Value> folded;
    std::int64_t nextFold = 0;
    bool outOfOrder = false;

    explicit LabelJob(unsigned workers)
        : perms(workers, std::vector<int>(labelCount)), pools(workers, std::vector<int>(labelCount)) {}

    std::int64_t trialCount() const { return trials; }
    std::size_t itemCount() const { return labelCount; }
    std::uint64_t drawCalls() const { return labelCount; }

    void draw(std::int64_t trial, RandomSource& random, std::span<Position> step, unsigned worker) const {
        if (trial == slowDrawTrial && !slowDrawn.exchange(true)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        drawPermutation(random, perms[worker], pools[worker]);
        if (extraCallEvery > 0 && trial % extraCallEvery == extraCallEvery - 1) random.next();
        for (std::size_t j = 0; j < step.size(); ++j) step[j] = static_cast<Position>(perms[worker][j]);
    }

    Value count(std::int64_t trial, std::span<const Item> items, unsigned) const {
        if (trial == throwAtCount) throw std::runtime_error("count failed");
        if (trial == slowTrial || (trial == slowCountTrial && !slowCounted.exchange(true))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        Value value = static_cast<Value>(trial);
        for (const Item item : items) value = value * 1099511628211ULL ^ static_cast<Value>(item);
        return value;
    }

    void fold(std::int64_t trial, const Value& value) {
        if (trial != nextFold++) outOfOrder = true;
        folded.push_back(value);
    }
};

std::vector<std::int8_t> labelsAsRead() {
    std::vector<std::int8_t> labels;
    for (std::size_t j = 0; j < labelCount; ++j) labels.push_back(static_cast<std::int8_t>(j % 4));
    return labels;
}

TEST(ChainedTrials, EveryWorkerCountGivesTheTrialsOfOneThreadInOrder) {
    struct Case {
        std::int64_t trials, extraCallEvery;
    };
    // Blocks of one trial and of many, a last block cut short, and trials that take another
    // number of calls than declared: once, and in every few trials.
    const bool sanitized = std::getenv("KELM_SANITIZED") != nullptr;
    const Case cases[] = {{1, 0}, {7, 0}, {1000, 0}, {sanitized ? 4001 : 20003, 0}, {5000, 977}, {3000, 5}};
    for (const Case c : cases) {
        LabelJob reference(1);
        reference.trials = c.trials;
        reference.extraCallEvery = c.extraCallEvery;
        RandomSource referenceSource(11);
        runChainedTrials(reference, std::span<const std::int8_t>(labelsAsRead()), referenceSource, 1);
        ASSERT_EQ(reference.folded.size(), static_cast<std::size_t>(c.trials));
        for (const unsigned workers : {2u, 3u, 8u, 64u}) {
            LabelJob job(workers);
            job.trials = c.trials;
            job.extraCallEvery = c.extraCallEvery;
            RandomSource source(11);
            runChainedTrials(job, std::span<const std::int8_t>(labelsAsRead()), source, workers);
            const std::string what = std::to_string(c.trials) + " trials, " + std::to_string(workers) + " workers";
            EXPECT_FALSE(job.outOfOrder) << what;
            EXPECT_EQ(job.folded, reference.folded) << what;
            EXPECT_TRUE(source == referenceSource) << what;
        }
    }
}

// A worker held up in a draw or a count: another draws or counts the same block again, and the
// block's place may hold a later block by the time the first one ends.
TEST(ChainedTrials, AWorkerHeldUpChangesNothing) {
    LabelJob reference(1);
    // Enough blocks for the ring of blocks waiting to be folded to come round again.
    reference.trials = 12000;
    RandomSource referenceSource(8);
    runChainedTrials(reference, std::span<const std::int8_t>(labelsAsRead()), referenceSource, 1);
    struct Case {
        std::int64_t slowDraw, slowCount;
    };
    for (const Case c : {Case{0, -1}, Case{1500, -1}, Case{-1, 1500}, Case{-1, 11999}}) {
        LabelJob job(4);
        job.trials = reference.trials;
        job.slowDrawTrial = c.slowDraw;
        job.slowCountTrial = c.slowCount;
        RandomSource source(8);
        runChainedTrials(job, std::span<const std::int8_t>(labelsAsRead()), source, 4);
        EXPECT_EQ(job.folded, reference.folded) << c.slowDraw << " " << c.slowCount;
        EXPECT_TRUE(source == referenceSource) << c.slowDraw << " " << c.slowCount;
    }
}

// The one-thread run against the rule itself: draw, hand the labels on, look at them.
TEST(ChainedTrials, InLineRunHandsTheLabelsOn) {
    LabelJob job(1);
    job.trials = 50;
    RandomSource source(5), literal(5);
    runChainedTrials(job, std::span<const std::int8_t>(labelsAsRead()), source, 1);
    std::vector<std::int8_t> labels = labelsAsRead();
    for (std::int64_t trial = 0; trial < job.trials; ++trial) {
        const std::vector<int> perm = drawPermutation(literal, static_cast<int>(labelCount));
        std::vector<std::int8_t> next(labelCount);
        for (std::size_t j = 0; j < labelCount; ++j) next[j] = labels[static_cast<std::size_t>(perm[j])];
        labels = next;
        EXPECT_EQ(job.folded[static_cast<std::size_t>(trial)], job.count(trial, labels, 0)) << trial;
    }
    EXPECT_TRUE(source == literal);
}

TEST(ChainedTrials, AFailedCountEndsTheRunWhileAWorkerIsHeldUp) {
    for (const unsigned workers : {1u, 4u}) {
        LabelJob job(workers);
        job.trials = 4000;
        job.throwAtCount = 2500;
        job.slowTrial = 2400;
        RandomSource source(1);
        EXPECT_THROW(runChainedTrials(job, std::span<const std::int8_t>(labelsAsRead()), source, workers),
                     std::runtime_error)
            << workers;
        EXPECT_LE(job.folded.size(), 2500u) << workers;
    }
}

}  // namespace
}  // namespace kelm
