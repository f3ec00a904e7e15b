// The results table of beska-results: layout A with the split index up to 48 taxa, layout B
// above, and the whole report frame.
#include <gtest/gtest.h>

#include <string>

#include "programs/beska/results_report.h"
#include "tests/support/program_run.h"

namespace {

using namespace kelm::beska;

TEST(ResultsReport, LayoutAForFourTaxa) {
    ResultsReport report;
    report.taxonCount = 4;
    report.trials = 99;
    report.decimals = 2;  // 100 data sets
    // The fields after the entries are the split's code (0011 is 3, printed as the index), size,
    // support, conflict, and the two counts of data sets behind the PTPs. Each count is divided by
    // trials + 1: 1/100 gives 0.01 and 100/100 gives 1.00. The support 2/3 + 2 is rounded to
    // 2.6667.
    const ObservedSplit split{"0011", 3.0, 2, 2.0 / 3 + 2.0, 0, 1, 100};
    EXPECT_EQ(tableRule(4), std::string(4 + 4 + 45, '-'));
    EXPECT_EQ(tableHeading(4), " Index    SPLIT Size  Support      PTP  Conflict  PTP");
    // Index part of 9, entries, size, support, the smallest PTP 1/100, conflict, PTP 1.
    EXPECT_EQ(tableRow(split, report), std::string("  3      ") + "0011" + " 2   " + "  2.6667" +
                                           " " + "    0.01" + "  " + "   0 " + "    1.00");
}

TEST(ResultsReport, LayoutsAroundFortyEightTaxa) {
    // The width goes from 6 to 7 digits between 18 and 19 taxa.
    EXPECT_EQ(indexDigits(18), 6);
    EXPECT_EQ(indexDigits(19), 7);
    EXPECT_EQ(indexDigits(48), 15);
    // At 48 taxa the index columns are capped at 10 digits in the rule and heading.
    EXPECT_EQ(tableRule(48), std::string(8 + 48 + 45, '-'));
    EXPECT_EQ(tableHeading(48), " Index " + std::string(3, ' ') + "   SPLIT" + std::string(42, ' ') +
                                    " Size  Support      PTP  Conflict  PTP");
    ResultsReport report;
    report.taxonCount = 48;
    report.trials = 9;
    // Taxon 1 is '0' and the 46 ones stand for 2^46 down to 2^1, so the code is 2^47 - 2 =
    // 140737488355326, whose 15 digits fill the index width.
    const std::string entries = "0" + std::string(46, '1') + "0";
    const ObservedSplit wide{entries, 140737488355326.0, 2, 1.0, 12, 10, 1};
    // The row prints the index in full, without the cap of 10: a blank, 15 digits and two blanks
    // make the 18 characters before the entries.
    EXPECT_EQ(tableRow(wide, report).substr(0, 18 + 48), " 140737488355326  " + entries);

    EXPECT_EQ(tableRule(49), std::string(49 + 41, '-'));
    // " SPLIT " and 43 blanks take 50 columns, the 49 entries and a blank, so Size starts right
    // above the size in the row.
    EXPECT_EQ(tableHeading(49), " SPLIT " + std::string(43, ' ') + "Size  Support      PTP  Conflict  PTP");
    report.taxonCount = 49;
    // The code 1.0 must not show up in the row. With 9 trials the PTPs are 10/10 and 1/10, printed
    // with one decimal as decimals is left at its default.
    const ObservedSplit noIndex{entries + "1", 1.0, 2, 1.0, 123, 10, 1};
    EXPECT_EQ(tableRow(noIndex, report),
              entries + "1" + " 2   " + "  1.0000" + " " + "     1.0" + "   123 " + "     0.1");
}

TEST(ResultsReport, WholeReport) {
    const kelm::testing::ScratchDirectory scratch("kelm-beska-report");
    ResultsReport report;
    report.taxonCount = 4;
    report.characterCount = 3;
    report.trials = 1;
    report.headerText = " my data";
    report.missingMode = 'y';
    report.selection = 3;
    // Both counts are 2 out of 2 data sets, so both PTPs print as 1.0.
    report.splits = {{"0011", 3.0, 2, 1.0, 0, 2, 2}};
    {
        // The block ends the writer's life before the file is read back.
        kelm::TextWriter out((scratch / "report.txt").string());
        // Minute 7 is printed as "14:7", without a leading zero.
        writeResultsReport(out, report, kelm::ReportTime{21, 12, 2024, 14, 7});
        out.close();
    }
    EXPECT_EQ(kelm::testing::readFile(scratch / "report.txt"),
              "KELM 4.0 - 21/12/2024 14:7\n"
              "BESKA    - A posteriori split support and conflict randomisation tests\n"
              "\n*** ANALYSIS ***\n\n"
              "4 taxa 3 characters \n"
              " my data\n"
              "\n*** SETTINGS ***\n\n"
              "SS- and SCPTPs approximated by 1 random data permutations\n"
              "Missing entries held constant\n"
              "Using only parsimony informative characters\n"
              "\n*** RESULTS ***\n\n"
              "-----------------------------------------------------\n"
              " Index    SPLIT Size  Support      PTP  Conflict  PTP\n"
              "-----------------------------------------------------\n"
              "  3      0011 2     1.0000      1.0     0      1.0\n"
              "\n*** END ***\n");
}

}  // namespace
