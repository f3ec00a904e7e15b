// The splits of a data set: classification of a character, the order of its splits, one record
// per split, the block of splt.tmp.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "programs/beska/split_extraction.h"
#include "programs/zilk/split_file.h"
#include "tests/beska/literal_split_scans.h"
#include "tests/support/program_run.h"

namespace {

using kelm::beska::SplitRecorder;

std::string splitBlock(const std::vector<std::string>& characters) {
    const int taxa = characters.empty() ? 1 : static_cast<int>(characters[0].size());
    std::string states;
    for (const auto& line : characters) states += line;
    SplitRecorder recorder(taxa);
    kelm::beska::extractSplits(states, taxa, static_cast<int>(characters.size()), recorder);
    std::string block;
    kelm::beska::appendSplitBlock(recorder, taxa, kelm::powersOfTwo<long double>(taxa), block);
    return block;
}

TEST(SplitExtraction, HandWorkedCharacters) {
    const struct {
        std::vector<std::string> characters;
        std::string block;
    } cases[] = {
        // C C A A names C first, so it gives the split of A A C C again.
        {{"AACC", "CCAA"}, "1\n0011  3.00000000000000E+0000\n"},
        {{"ACGG"},
         "3\n0100  4.00000000000000E+0000\n0011  3.00000000000000E+0000\n"
         "0111  7.00000000000000E+0000\n"},
        {{"A?CC", "AAAA", "????"}, "0\n"},
        // Five states in the order first met, T G - C A: A (here 'T') is always on the '0' side.
        {{"TG-CA"},
         "15\n01000  8.00000000000000E+0000\n00100  4.00000000000000E+0000\n"
         "00010  2.00000000000000E+0000\n00001  1.00000000000000E+0000\n"
         "01111  1.50000000000000E+0001\n00111  7.00000000000000E+0000\n"
         "01011  1.10000000000000E+0001\n01101  1.30000000000000E+0001\n"
         "01110  1.40000000000000E+0001\n01100  1.20000000000000E+0001\n"
         "01010  1.00000000000000E+0001\n01001  9.00000000000000E+0000\n"
         "00110  6.00000000000000E+0000\n00101  5.00000000000000E+0000\n"
         "00011  3.00000000000000E+0000\n"},
        // A sixth state leaves its taxon without a named state: no split.
        {{"ACGT-N"}, "0\n"},
        {{"A", "C"}, "0\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(splitBlock(c.characters), c.block) << c.characters[0];
}

TEST(SplitExtraction, ClassifiesInOrderOfFirstOccurrence) {
    const auto classes = kelm::beska::classifyCharacter(std::string("?GAG?A"));
    EXPECT_EQ(classes.namedCount, 2);
    EXPECT_EQ(classes.states[0], 'G');
    EXPECT_EQ(classes.counts[0], 2);
    EXPECT_EQ(classes.missingCount, 2);
    EXPECT_FALSE(classes.yieldsSplits());
}

// Above 64 taxa the code of 2^64 + 1 rounds to that of 2^64: taxon 2 alone and taxa 2 and 66
// together share a code, and both splits are recorded.
TEST(SplitExtraction, SplitsSharingACodeAbove64TaxaAreBothRecorded) {
    std::string alone(66, 'A');
    alone[1] = 'C';
    std::string withLast = alone;
    withLast[65] = 'C';
    const auto lines = kelm::testing::lines(splitBlock({alone, withLast}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1].substr(0, 66), "01" + std::string(64, '0'));
    EXPECT_EQ(lines[2].substr(0, 66), "01" + std::string(63, '0') + "1");
    EXPECT_EQ(lines[1].substr(66), "  1.84467440737096E+0019");
    EXPECT_EQ(lines[2].substr(66), lines[1].substr(66));
}

TEST(SplitExtraction, ListGrowsBeyond5000Splits) {
    std::mt19937 random(7);
    std::vector<std::string> characters;
    std::set<std::string> distinct;
    for (int c = 0; c < 420; ++c) {
        std::string line(60, 'A');
        for (int t = 1; t < 60; ++t) line[static_cast<std::size_t>(t)] = "ACGT-"[random() % 5];
        characters.push_back(line);
    }
    const auto lines = kelm::testing::lines(splitBlock(characters));
    for (std::size_t i = 1; i < lines.size(); ++i) distinct.insert(lines[i].substr(0, 60));
    EXPECT_GT(lines.size(), 5001u);
    EXPECT_EQ(std::stoul(lines[0]), lines.size() - 1);
    EXPECT_EQ(distinct.size(), lines.size() - 1);
}

TEST(SplitExtraction, MatchesTheLiteralScanOnRandomDataSets) {
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const int taxa = 1 + static_cast<int>(random() % 140);
        const int characters = 1 + static_cast<int>(random() % 25);
        const std::string alphabet = std::string("ACGT-N").substr(0, 2 + random() % 5);
        const bool withMissing = round % 2 == 0;
        std::vector<std::string> dataSet;
        for (int c = 0; c < characters; ++c) {
            std::string line;
            for (int t = 0; t < taxa; ++t) {
                line += withMissing && random() % 60 == 0 ? '?' : alphabet[random() % alphabet.size()];
            }
            dataSet.push_back(line);
        }
        ASSERT_EQ(splitBlock(dataSet), kelm::literal::literalSplitBlock(dataSet))
            << "taxa " << taxa << " round " << round;
    }
}

}  // namespace
