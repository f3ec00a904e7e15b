// The pool that takes the data sets of the later stages: every data set admitted and emitted
// once, in order, whatever the workers do; a data set refused or failed stops the run right
// before it, with every data set before it emitted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "programs/beska/data_set_pipeline.h"

namespace {

using kelm::beska::runDataSetPipeline;

enum class Outcome { none, admitRefuses, workRefuses, admitThrows, workThrows };

struct PipelineRun {
    std::vector<std::int64_t> admitted, emitted;
    std::int64_t returned = -1;
    bool threw = false;
};

struct Slot {
    std::int64_t dataSet = -1;
    std::int64_t value = 0;
};

// Data sets first to 99 through `slotCount` slots; `outcome` happens at data set 37. Work takes
// longer on early data sets, so that later ones are done first and wait for their turn.
PipelineRun runPipeline(std::size_t slotCount, Outcome outcome, std::int64_t first = 0) {
    constexpr std::int64_t count = 100;
    constexpr std::int64_t special = 37;
    PipelineRun run;
    std::vector<Slot> slots(slotCount);
    try {
        run.returned = runDataSetPipeline(
            first, count, slots,
            [&](std::int64_t d, Slot& slot, unsigned) {
                run.admitted.push_back(d);
                if (d == special && outcome == Outcome::admitRefuses) return false;
                if (d == special && outcome == Outcome::admitThrows) throw std::runtime_error("admit");
                slot.dataSet = d;
                return true;
            },
            [&](std::int64_t d, Slot& slot, unsigned) {
                if (d % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (d == special && outcome == Outcome::workRefuses) return false;
                if (d == special && outcome == Outcome::workThrows) throw std::runtime_error("work");
                slot.value = d * d;
                return true;
            },
            [&](std::int64_t d, Slot& slot) {
                EXPECT_EQ(slot.dataSet, d);
                EXPECT_EQ(slot.value, d * d);
                run.emitted.push_back(d);
            });
    } catch (const std::runtime_error&) {
        run.threw = true;
    }
    return run;
}

std::vector<std::int64_t> upTo(std::int64_t first, std::int64_t end) {
    std::vector<std::int64_t> numbers;
    for (std::int64_t d = first; d < end; ++d) numbers.push_back(d);
    return numbers;
}

TEST(DataSetPipeline, EmitsInOrderAndStopsRightBeforeARefusedOrFailedDataSet) {
    const struct {
        Outcome outcome;
        std::int64_t returned;  // -1: the run throws
    } cases[] = {
        {Outcome::none, 100},        {Outcome::admitRefuses, 37}, {Outcome::workRefuses, 37},
        {Outcome::admitThrows, -1},  {Outcome::workThrows, -1},
    };
    for (const std::size_t slotCount : {1u, 3u, 64u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "slots " << slotCount << " outcome " << static_cast<int>(c.outcome));
            const PipelineRun run = runPipeline(slotCount, c.outcome);
            EXPECT_EQ(run.threw, c.returned < 0);
            if (c.returned >= 0) {
                EXPECT_EQ(run.returned, c.returned);
            }
            const std::int64_t end = c.outcome == Outcome::none ? 100 : 37;
            EXPECT_EQ(run.emitted, upTo(0, end));
            // Admitted in order, each once; nothing after a data set refused at its admission.
            ASSERT_GE(run.admitted.size(), static_cast<std::size_t>(end));
            EXPECT_EQ(run.admitted, upTo(0, static_cast<std::int64_t>(run.admitted.size())));
            if (c.outcome == Outcome::admitRefuses || c.outcome == Outcome::admitThrows) {
                EXPECT_EQ(run.admitted.back(), 37);
            }
        }
    }
}

// A run taken up again from a later data set, as after a refusal.
TEST(DataSetPipeline, StartsAtTheGivenDataSet) {
    const PipelineRun run = runPipeline(5, Outcome::none, 37);
    EXPECT_EQ(run.returned, 100);
    EXPECT_EQ(run.emitted, upTo(37, 100));
    EXPECT_EQ(run.admitted, upTo(37, 100));
}

}  // namespace
