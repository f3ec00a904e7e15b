// A chain broken off: BRELLAN or a BESKA stage ended by Control-C, killed, or stopped by a full
// disk leaves its file cut at some byte. Whatever the byte, the next program must refuse the file
// rather than report on part of the data; only a cut that loses no data (the last line end, or
// the character number that ends a convert.dat line) may pass.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/robustness/small_data.h"
#include "tests/support/bounded_run.h"

namespace {

using namespace kelm::testing;

struct ChainStep {
    const char* name;
    std::string ChainFiles::*file;
    const char* fileName;
    const char* nextProgram;
    const char* nextAnswers;      // Enter at a stop that offers to go on
    const char* completion;       // the next program's completion message
    // How many bytes at the end of the whole file carry no data.
    std::size_t (*dataFreeTail)(const std::string& whole);
};

std::size_t noTail(const std::string&) { return 0; }
std::size_t lastLineEnd(const std::string&) { return 1; }
// The line end of the last data set's last line, and the empty line after it.
std::size_t emptyLastLine(const std::string&) { return 2; }
// The blank, the character number and the line end that close convert.dat's last line.
std::size_t lastCharacterNumber(const std::string& whole) {
    return whole.size() - whole.rfind(' ');
}

const ChainStep steps[] = {
    {"KelmTmp", &ChainFiles::kelmTmp, "kelm.tmp", "strumvel", "1\n", "STRUMVEL Execution Complete",
     noTail},
    {"ConvertDat", &ChainFiles::convertDat, "convert.dat", "beska-permute", "\n",
     "Randomly permuted data sets prepared", lastCharacterNumber},
    {"PermTmpToSplits", &ChainFiles::permTmp, "perm.tmp", "beska-splits", "\n",
     "Splits extracted", emptyLastLine},
    {"PermTmpToResults", &ChainFiles::permTmp, "perm.tmp", "beska-results", "\n",
     "BESKA analysis complete", emptyLastLine},
    {"SpltTmp", &ChainFiles::spltTmp, "splt.tmp", "beska-results", "\n", "BESKA analysis complete",
     lastLineEnd},
};

void PrintTo(const ChainStep& step, std::ostream* out) { *out << step.name; }

class InterruptedChain : public ::testing::TestWithParam<ChainStep> {};

// Every cut at a line end and in the middle of every line.
std::vector<std::size_t> cutPoints(const std::string& whole, std::size_t tail) {
    std::vector<std::size_t> cuts;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] != '\n') continue;
        cuts.push_back((lineStart + i) / 2);
        cuts.push_back(i);
        lineStart = i + 1;
    }
    std::vector<std::size_t> losing;
    for (const std::size_t cut : cuts) {
        if (cut < whole.size() - tail) losing.push_back(cut);
    }
    return losing;
}

TEST_P(InterruptedChain, NextProgramRefusesEveryCut) {
    const ChainStep& step = GetParam();
    const ChainFiles& chain = chainFiles();
    const std::string whole = chain.*step.file;
    ASSERT_FALSE(whole.empty());
    for (const std::size_t cut : cutPoints(whole, step.dataFreeTail(whole))) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        const ScratchDirectory dir("kelm-robust-cut");
        writeFile(dir / "info.tmp", chain.infoTmp);
        writeFile(dir / "perm.tmp", chain.permTmp);
        writeFile(dir / "splt.tmp", chain.spltTmp);
        writeFile(dir / "convert.dat", chain.convertDat);
        writeFile(dir / step.fileName, whole.substr(0, cut));
        const BoundedRun run = runBounded(dir.path(), step.nextProgram, {}, step.nextAnswers);
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(run.signal, 0) << run.output;
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find(step.completion), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChainFile, InterruptedChain, ::testing::ValuesIn(steps),
                         [](const ::testing::TestParamInfo<ChainStep>& param) {
                             return std::string(param.param.name);
                         });

// 500 taxa by 60 characters of random nucleotides, as the conversion stage writes them: large
// data sets, so that what the stage below writes in its time holds few of them.
std::string largeConvertedData() {
    std::string text = "500 60  5 A C G T -\n";
    std::uint32_t state = 12345;
    for (int j = 1; j <= 60; ++j) {
        for (int t = 0; t < 500; ++t) {
            state = state * 1103515245u + 12345u;
            text += "ACGT"[(state >> 16) & 3];
        }
        text += ' ';
        text += std::to_string(j);
        text += '\n';
    }
    return text;
}

// A stage killed while it writes: the permuted data sets stage on more trials than it can write
// in the time it gets, then the split extraction stage on what it left.
TEST(InterruptedChain, KilledPermuteStageLeavesAFileTheSplitStageRefuses) {
    const ScratchDirectory dir("kelm-robust-kill");
    writeFile(dir / "convert.dat", largeConvertedData());
    writeFile(dir / "info.tmp", "2000000000 1\n* 1\nbeska.out\n");
    RunLimits briefly;
    briefly.time = std::chrono::milliseconds(150);
    const BoundedRun killed = runBounded(dir.path(), "beska-permute", {}, "", briefly);
    ASSERT_TRUE(killed.timedOut);
    const BoundedRun next = runBounded(dir.path(), "beska-splits", {}, "\n");
    ASSERT_FALSE(next.timedOut);
    EXPECT_EQ(next.status, 100) << next.output;
    EXPECT_NE(next.output.find("Runtime error 100 at perm.tmp"), std::string::npos) << next.output;
}

}  // namespace
