#pragma once
// The summary of one count slot over the trials: frequency table, mean, standard deviation,
// normal deviate, 95% cutoff and the tail probability's numerator.

#include <cstdint>
#include <utility>
#include <vector>

namespace kelm::golven {

struct SlotSummary {
    std::vector<std::pair<std::int32_t, std::int64_t>> table;  // (value, frequency), largest first
    double mean = 0.0;
    double sd = 0.0;
    bool hasDeviate = false;  // only when sd is not 0
    double deviate = 0.0;
    std::int32_t cutoff = 0;
    std::int64_t extremeCount = 1;  // the data, and every trial at least as large
};

// Takes a slot's trial values in trial order.
class SlotTally {
public:
    // `largestPossible`: no trial value exceeds it.
    SlotTally(std::int32_t observed, std::int32_t largestPossible, std::int64_t trials);

    void add(std::int32_t value);
    SlotSummary summary() const;

private:
    std::int32_t observed_;
    std::int64_t trials_;
    std::int32_t largestPossible_;
    double mean_ = 0.0;  // the sum of value / N, in trial order
    std::int64_t extremeCount_ = 1;
    std::int32_t largest_ = 0;
    std::int32_t smallest_ = 0;
    bool any_ = false;
    std::vector<std::int64_t> frequencies_;  // by value
};

}  // namespace kelm::golven
