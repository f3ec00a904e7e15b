/*
 * Checks how a split file is read and shown. The head check validates the count and the length of
 * the split lines and fills in the count and title; only then do the tests hand the file to a pass
 * over its rows or to the report section. Rows become a base-two index, side masks or report
 * columns, which are tested on literal strings. The reading tests hold the file in memory, while
 * the dialogue needs real files in a temporary directory.
 */
#include "programs/zilk/split_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/common/scripted_console.h"

namespace kelm {
namespace {

using testing::InTemporaryDirectory;
using testing::ScriptedConsole;
using testing::writeFile;

// Nothing is written to disk, but the name still matters: the analysis section prints it.
SplitFile inMemory(const std::string& content) {
    SplitFile file;
    file.name = "splits.spl";
    file.reader = TextReader(content, file.name);
    return file;
}

struct HeadCase {
    const char* content;
    int taxa;
    const char* message;  // "" when the file is accepted
};

TEST(SplitFileHead, RefusesWhatCannotBeReadAsItsSplits) {
    // A blank line counts as a split without entries, so 110, blank, 011 fails at split 2 instead
    // of closing up. The CR of a CR LF is no entry, so 11 before CR LF is one short.
    const HeadCase cases[] = {
        {"2 two splits\n110\n011\n", 3, ""},
        {"2\r\n110\r\n011", 3, ""},                        // CR LF, no line end at the end
        {"1\n1101111\nnot a split\n", 3, ""},              // tail and later lines ignored
        {"0 none\n110\n", 3, "Split file Error - Number of splits expected"},
        {"", 3, "Split file Error - Number of splits expected"},
        {"two\n110\n", 3, "Split file Error - Number of splits expected"},
        {"-1\n110\n", 3, "Split file Error - Number of splits expected"},
        {"65536\n110\n", 3, "Split file Error - Number of splits expected"},
        {"3\n110\n01\n111\n", 3, "Split file Error - split 2 has fewer than 3 entries"},
        {"2\n110\n\n011\n", 3, "Split file Error - split 2 has fewer than 3 entries"},
        {"2\n11\r\n011\n", 3, "Split file Error - split 1 has fewer than 3 entries"},
        {"3 t\n110\n011\n", 3, "Split file Error - 3 splits expected, 2 found"},
        {"4 t\n", 3, "Split file Error - 4 splits expected, 0 found"},
    };
    for (const auto& c : cases) {
        SplitFile file = inMemory(c.content);
        const SplitFileCheck check = readSplitFileHead(file, c.taxa);
        EXPECT_EQ(check.message, c.message) << c.content;
        // Problem and message must agree: none goes with an empty message and with no other.
        EXPECT_EQ(check.problem == SplitFileProblem::none, std::string(c.message).empty());
    }
}

TEST(SplitFileHead, TitleIsTheRestOfTheCountLineWithItsBlanks) {
    // The blanks before the count are dropped; the two after it and the one at the line end stay
    // in the title.
    SplitFile file = inMemory("  2  Groups of a tree \n110\n011\n");
    ASSERT_EQ(readSplitFileHead(file, 3).problem, SplitFileProblem::none);
    EXPECT_EQ(file.splitCount, 2);
    EXPECT_EQ(file.title, "  Groups of a tree ");
}

TEST(SplitPass, ReadsTheFirstTEntriesOfEachLineEveryPass) {
    // With 4 taxa a blank or tab is an entry like any other, so the row with the leading tab keeps
    // the tab and three ones. The fourth line lies beyond the count of 3 and is not returned.
    SplitFile file = inMemory("3 t\n1 0?x\n01101tail\n\t1111\nignored\n");
    ASSERT_EQ(readSplitFileHead(file, 4).problem, SplitFileProblem::none);
    const std::vector<std::string> expected = {"1 0?", "0110", "\t111"};
    EXPECT_EQ(readAllSplits(file, 4), expected);
    // A new pass starts again at the first split, numbered from 1, although the file has already
    // been read through.
    SplitPass again(file, 4);
    std::string row;
    ASSERT_TRUE(again.next(row));
    EXPECT_EQ(row, "1 0?");
    EXPECT_EQ(again.splitNumber(), 1);
}

TEST(SplitIndex, BaseTwoWithTaxonOneFirstAndZeroWhenPartial) {
    // Taxon 1 has the highest power: 110 is 4 + 2 = 6. An index of 0 is ambiguous, coming from a
    // partial split and from 000 alike, so isPartialSplit has to tell them apart.
    const auto three = powersOfTwo(3);
    EXPECT_EQ(splitIndex("110", three), 6.0);
    EXPECT_EQ(splitIndex("011", three), 3.0);
    EXPECT_EQ(splitIndex("1?0", three), 0.0);
    EXPECT_EQ(splitIndex("1 0", three), 0.0);  // a blank leaves its taxon out too
    EXPECT_TRUE(isPartialSplit("1\t0"));
    EXPECT_FALSE(isPartialSplit("000"));

    // Fifty taxa stay below 2^53, so a double holds each index exactly and equality can be tested.
    const auto fifty = powersOfTwo(50);
    EXPECT_EQ(splitIndex(std::string(50, '0'), fifty), 0.0);
    EXPECT_EQ(splitIndex(std::string(50, '1'), fifty), std::ldexp(1.0, 50) - 1.0);
    std::string lastOnly(50, '0');
    lastOnly.back() = '1';
    EXPECT_EQ(splitIndex(lastOnly, fifty), 1.0);
    std::string allButLast(50, '1');
    allButLast.back() = '0';
    EXPECT_EQ(splitIndex(allButLast, fifty), std::ldexp(1.0, 50) - 2.0);
}

TEST(SplitColumns, HeadingGrowsPastSixTaxaAndIndexTakesItsRoom) {
    EXPECT_EQ(splitColumnsHeading(3), "SPLIT     Index ");
    EXPECT_EQ(splitColumnsHeading(6), "SPLIT     Index ");
    EXPECT_EQ(splitColumnsHeading(9), "SPLIT        Index ");
    // The index is right-aligned in nine places after the row. At 50 taxa its 16 digits overflow
    // them and take 17, a blank in front.
    EXPECT_EQ(splitColumns("110", 6.0), "110        6  ");
    const std::string all50(50, '1');
    EXPECT_EQ(splitColumns(all50, splitIndex(all50, powersOfTwo(50))),
              all50 + " 1125899906842623  ");
    // "Index" ends in the column of the index's last digit.
    EXPECT_EQ(splitColumnsHeading(50).find("Index") + 5, splitColumns(all50, 0.0).size() - 2);
}

TEST(SplitSidesTest, EntriesOtherThanZeroAndOneAreOnNeitherSide) {
    const SplitSides sides = splitSides("10? 1");
    // Taxon 1 is the lowest bit here, the reverse of splitIndex: the 0 of taxon 2 gives 0b00010.
    EXPECT_EQ(sides.one, 0b10001u);
    EXPECT_EQ(sides.zero, 0b00010u);
}

class SplitFileDialogueTest : public InTemporaryDirectory {};

TEST_F(SplitFileDialogueTest, EveryRefusalIsWrittenAboveTheNameAskedAgain) {
    writeFile("none.spl", "0\n110\n");
    writeFile("short.spl", "2\n110\n11\n");
    writeFile("few.spl", "3\n110\n");
    writeFile("good.spl", "1 a tree\n110\n");
    ScriptedConsole s("missing.spl\nnone.spl\nshort.spl\nfew.spl\ngood.spl\n");
    const SplitFile file = splitFileDialogue(s.console, 3);
    EXPECT_EQ(s.transcript(),
              "Enter SPLIT file name: missing.spl\n"
              "File missing.spl does not exist, try again\n"
              "Enter SPLIT file name: none.spl\n"
              "Split file Error - Number of splits expected\n"
              "Enter SPLIT file name: short.spl\n"
              "Split file Error - split 2 has fewer than 3 entries\n"
              "Enter SPLIT file name: few.spl\n"
              "Split file Error - 3 splits expected, 1 found\n"
              "Enter SPLIT file name: good.spl\n");
    EXPECT_EQ(file.name, "good.spl");
    EXPECT_EQ(file.splitCount, 1);
    // Nothing of the refused files is left in the count or title.
    EXPECT_EQ(file.title, " a tree");
}

}  // namespace
}  // namespace kelm

namespace kelm {
namespace {

class SplitAnalysisSection : public testing::InTemporaryDirectory {};

TEST_F(SplitAnalysisSection, DataLineNamesTheSplitFileAndTitlesFollowEachOther) {
    SplitFile splits = inMemory("2 tree groups\n110\n011\n");
    ASSERT_EQ(readSplitFileHead(splits, 3).problem, SplitFileProblem::none);
    for (const char* after : {" characters ", " characters; "}) {
        {
            // The report is closed before it is read back, so that its text is complete in the
            // file.
            TextWriter report("report.txt");
            writeSplitAnalysisSection(report, "data.dat", 3, 7, " my data", splits, after);
            report.close();
        }
        EXPECT_EQ(testing::readFile("report.txt"),
                  std::string("\n*** ANALYSIS ***\n\ndata.dat 3 taxa 7") + after +
                      "splits.spl 2 splits\n my data  tree groups\n");
    }
}

}  // namespace
}  // namespace kelm
