// The summary of a count slot and the report section that shows it, worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "programs/golven/golven_report.h"
#include "programs/golven/nesting_summary.h"
#include "tests/support/program_run.h"

namespace kelm::golven {
namespace {

// Feeds small sets of trial counts through SlotTally and compares the summary with values worked
// by hand, then prints such summaries with writeSections and compares the text. summarise serves
// both halves: the tally is given the number of trials at the start, takes the trials one at a
// time and is summarised last. sectionsText puts the same summary in every slot, so only the
// titles, labels and observed counts tell one printed section from another.
SlotSummary summarise(std::int32_t observed, const std::vector<std::int32_t>& values) {
    SlotTally tally(observed, 100, static_cast<std::int64_t>(values.size()));
    for (const auto v : values) tally.add(v);
    return tally.summary();
}

using Table = std::vector<std::pair<std::int32_t, std::int64_t>>;

TEST(SlotSummary, HandWorked) {
    // 7, 5, 5, 3 around an observed 5: sd = sqrt(8 / 4); L = 5 / 20, so the cutoff is 7 alone.
    const SlotSummary s = summarise(5, {5, 7, 3, 5});
    // The table runs from the highest value down, whatever order the trials were added in.
    EXPECT_EQ(s.table, (Table{{7, 1}, {5, 2}, {3, 1}}));
    EXPECT_DOUBLE_EQ(s.mean, 5.0);
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(2.0));
    EXPECT_TRUE(s.hasDeviate);
    // The observed 5 equals the mean, so (5 - 5) / sqrt(2) is 0. hasDeviate tells this real zero
    // from a deviate that does not exist.
    EXPECT_DOUBLE_EQ(s.deviate, 0.0);
    EXPECT_EQ(s.cutoff, 7);
    EXPECT_EQ(s.extremeCount, 4);  // the data, and the three trials of 5 or more

    // 39 trials: L = 2. The cumulative count passes 2 after the second value listed.
    std::vector<std::int32_t> values(36, 1);
    // From the top, 9 occurs once and 8 twice, so the running count is 1 and then 3. Only the 3
    // exceeds L = 40 / 20 = 2, which makes the cutoff 8.
    values.insert(values.end(), {9, 8, 8});
    const SlotSummary wide = summarise(9, values);
    EXPECT_EQ(wide.cutoff, 8);
    // One trial reaches the observed 9, and the data count as one more.
    EXPECT_EQ(wide.extremeCount, 2);
}

TEST(SlotSummary, EqualTrialsHaveNoSpread) {
    // Ten times 7 / 10 adds up to a little less than 7; the trials are still all equal.
    const SlotSummary s = summarise(4, std::vector<std::int32_t>(10, 7));
    // Stops here if the mean comes out exact, because the checks below would then say nothing
    // about a rounded mean.
    ASSERT_NE(s.mean, 7.0);
    // Compared exactly: a tiny spread left over from rounding would allow a deviate, and dividing
    // by it would give a huge one.
    EXPECT_EQ(s.sd, 0.0);
    EXPECT_FALSE(s.hasDeviate);
    EXPECT_EQ(s.cutoff, 7);
    EXPECT_EQ(s.table, (Table{{7, 10}}));
    EXPECT_EQ(s.extremeCount, 11);
}

// The report's sections for a result whose every slot holds `summary`.
std::string sectionsText(Treatment treatment, std::int32_t trials, const SlotSummary& summary) {
    GolvenResult result;
    // Four different numbers, so that a section printing the wrong count is noticed.
    result.observed = NestingCounts{12, 3, 4, 5};
    result.slots.fill(summary);
    ReportSettings settings;
    settings.trials = trials;
    settings.treatment = treatment;
    kelm::testing::ScratchDirectory dir("kelm-golven-report");
    {
        // The inner block ends the writer's life before the file is read back.
        TextWriter report((dir / "r.txt").string());
        writeSections(report, result, settings);
        report.close();
    }
    return kelm::testing::readFile(dir / "r.txt");
}

TEST(GolvenSections, TenValuesFillOneLine) {
    std::vector<std::int32_t> values;
    for (std::int32_t v = 1; v <= 10; ++v) values.push_back(v);
    // The squared distances from 5.5 add up to 82.5, so sd = sqrt(8.25) = 2.872 and the deviate is
    // 6.5 / 2.872 = 2.263. No trial reaches 12, so the PTP is 1 / 11 = 0.09.
    const std::string text = sectionsText(Treatment::ignore, 10, summarise(12, values));
    EXPECT_EQ(text,
              "Full data\n\n              RANDOMLY PERMUTED DATA \n\n"
              "           Frequencies of Nesting Counts\n\n"
              "10:1 9:1 8:1 7:1 6:1 5:1 4:1 3:1 2:1 1:1 \n\n\n"
              "MNPTP =     0.09\n"
              "Nesting count for original data         =    12\n"
              "Mean count for randomised data          =     5.500 +/-   2.872\n"
              "Normal Deviate                          =     2.263\n"
              "95% cutoff                              =    10\n\n");
}

TEST(GolvenSections, TitlesLabelsAndDecimals) {
    struct Case {
        Treatment treatment;
        std::int32_t trials;
        std::vector<std::string> lines;  // the titles, PTP and count lines, in order
    };
    SlotSummary summary = summarise(1, {2, 2, 2});
    // The PTP gets as many decimals as the trial count has digits: one for 9, two for 10 and 99,
    // three for 100. When one partition is held, the between count is the held partition's own: 3
    // for holdFirst, 4 for holdSecond.
    const Case cases[] = {
        {Treatment::ignore, 9, {"Full data", "MNPTP =      1.0", "Nesting count for original data         =    12"}},
        {Treatment::permuteBoth, 10,
         {"Full data", "MNPTP =     1.00", "Nesting count for original data         =    12",
          "Partition 1", "WNPTP =     1.00", "Nesting count for partition 1           =     3",
          "Partition 2", "WNPTP =     1.00", "Nesting count for partition 2           =     4",
          "Between partitions", "BNPTP =     1.00", "Between partition nesting count         =     5"}},
        {Treatment::holdFirst, 99,
         {"Partition 2", "WNPTP =     1.00", "Nesting count for partition 2           =     4",
          "Between partitions", "BNPTP =     1.00", "Between partition nesting count         =     3"}},
        {Treatment::holdSecond, 100,
         {"Partition 1", "WNPTP =    1.000", "Nesting count for partition 1           =     3",
          "Between partitions", "BNPTP =    1.000", "Between partition nesting count         =     4"}},
    };
    for (const Case& c : cases) {
        // The summary is reused from case to case; only this field has to follow the trial count,
        // since the PTP is extremeCount / (trials + 1).
        summary.extremeCount = c.trials + 1;  // PTP 1
        std::vector<std::string> picked;
        for (const auto& line : kelm::testing::lines(sectionsText(c.treatment, c.trials, summary))) {
            // "Between partitions" is matched whole, because the count line "Between partition
            // nesting count" starts almost the same way.
            const bool title = line == "Full data" || line.rfind("Partition", 0) == 0 || line == "Between partitions";
            const bool count = line.rfind("Nesting count", 0) == 0 || line.rfind("Between partition nesting", 0) == 0;
            if (title || count || line.find("PTP = ") != std::string::npos) picked.push_back(line);
        }
        EXPECT_EQ(picked, c.lines) << static_cast<int>(c.treatment);
    }
}

}  // namespace
}  // namespace kelm::golven
