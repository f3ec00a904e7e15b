/*
 * Puts WorkTeam::step through steps of many sizes, a team of one and functions that throw, and
 * checks what ran, where and in what order. Each test passes an item function, called with an item
 * index and a member number, and a lead function. Both may write to locals captured by reference,
 * which the test reads once step has returned or thrown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/work_team.h"

namespace kelm {
namespace {

// Steps of every size, short ones among them, so that members late to wake meet later steps.
TEST(WorkTeam, RunsEveryItemOnceAndTheLeadOnTheCallingThread) {
    WorkTeam team(8);
    const std::thread::id caller = std::this_thread::get_id();
    for (const std::size_t count : {0u, 1u, 3u, 7u, 8u, 9u, 1000u, 2u, 0u, 5u}) {
        for (int repeat = 0; repeat < 20; ++repeat) {
            // Items may run on several threads at once, so each counter is atomic; the vector gets
            // its full size here because atomics can be neither copied nor moved.
            std::vector<std::atomic<int>> runs(count);
            std::atomic<bool> badMember{false};
            int leads = 0;
            bool leadOnCaller = false;
            auto item = [&](std::size_t i, unsigned member) {
                if (member >= team.size()) badMember = true;
                ++runs[i];
            };
            auto lead = [&] {
                ++leads;
                leadOnCaller = std::this_thread::get_id() == caller;
            };
            team.step(count, item, lead);
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << count;
            EXPECT_EQ(leads, 1);
            EXPECT_TRUE(leadOnCaller);
            EXPECT_FALSE(badMember);
        }
    }
}

TEST(WorkTeam, OneMemberRunsTheLeadThenTheItemsInOrder) {
    WorkTeam team(1);
    // A plain vector will do, as a team of one has no second member to push at the same time; -1
    // stands for the lead.
    std::vector<int> order;
    auto item = [&](std::size_t i, unsigned member) {
        EXPECT_EQ(member, 0u);
        order.push_back(static_cast<int>(i));
    };
    auto lead = [&] { order.push_back(-1); };
    team.step(4, item, lead);
    EXPECT_EQ(order, (std::vector<int>{-1, 0, 1, 2, 3}));
}

// A failed item or lead ends the step with its exception once every other item has run, and
// the team takes further steps.
TEST(WorkTeam, FailureEndsTheStepAfterEveryItem) {
    WorkTeam team(4);
    std::atomic<int> runs{0};
    auto failing = [&](std::size_t i, unsigned) {
        // Counted before the throw, so item 3 is in the total too: 100, not 99.
        ++runs;
        if (i == 3) throw std::runtime_error("item 3");
    };
    auto quiet = [] {};
    EXPECT_THROW(team.step(100, failing, quiet), std::runtime_error);
    EXPECT_EQ(runs.load(), 100);

    runs = 0;
    auto counting = [&](std::size_t, unsigned) { ++runs; };
    auto failingLead = [] { throw std::runtime_error("lead"); };
    EXPECT_THROW(team.step(50, counting, failingLead), std::runtime_error);
    EXPECT_EQ(runs.load(), 50);

    runs = 0;
    team.step(10, counting, quiet);
    EXPECT_EQ(runs.load(), 10);
}

}  // namespace
}  // namespace kelm
