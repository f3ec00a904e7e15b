#include "programs/golven/nesting_summary.h"

#include <algorithm>
#include <cmath>

namespace kelm::golven {

SlotTally::SlotTally(std::int32_t observed, std::int32_t largestPossible, std::int64_t trials)
    : observed_(observed), trials_(trials), largestPossible_(largestPossible) {}

void SlotTally::add(std::int32_t value) {
    mean_ += static_cast<double>(value) / static_cast<double>(trials_);
    if (value >= observed_) ++extremeCount_;
    if (!any_ || value > largest_) largest_ = value;
    if (!any_ || value < smallest_) smallest_ = value;
    any_ = true;
    // The table grows with the values seen, not at once to the largest possible value (the pairs
    // of 750 characters: megabytes that the trials mostly never reach).
    const auto at = static_cast<std::size_t>(value);
    if (at >= frequencies_.size()) {
        const std::size_t grown = std::max(at + 1, 2 * frequencies_.size());
        frequencies_.resize(std::min(grown, static_cast<std::size_t>(largestPossible_) + 1), 0);
    }
    ++frequencies_[at];
}

SlotSummary SlotTally::summary() const {
    SlotSummary s;
    s.mean = mean_;
    s.extremeCount = extremeCount_;
    if (!any_) return s;
    for (std::int32_t v = largest_; v >= smallest_; --v) {
        const std::int64_t f = frequencies_[static_cast<std::size_t>(v)];
        if (f > 0) s.table.emplace_back(v, f);
    }
    const auto n = static_cast<double>(trials_);
    // Every trial equal: the spread is exactly none, whatever rounding the running mean took.
    if (largest_ != smallest_) {
        double variance = 0.0;
        for (const auto& [v, f] : s.table) {
            const double d = static_cast<double>(v) - s.mean;
            variance += static_cast<double>(f) * (d * d);  // f times the squared deviation
        }
        s.sd = std::sqrt(variance / n);
    }
    if (s.sd != 0.0) {
        s.hasDeviate = true;
        s.deviate = (static_cast<double>(observed_) - s.mean) / s.sd;
    }
    const double limit = (n + 1.0) / 20.0;
    double cumulative = 0.0;
    for (const auto& [v, f] : s.table) {
        if (cumulative > limit) break;
        cumulative += static_cast<double>(f);
        s.cutoff = v;
    }
    return s;
}

}  // namespace kelm::golven
