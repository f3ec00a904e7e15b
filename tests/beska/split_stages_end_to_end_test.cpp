// beska-splits and beska-results run as the driver runs them, on a perm.tmp and info.tmp laid
// out as the earlier stages leave them; every file compared with the literal scans, and the same
// for one worker thread and several.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "programs/beska/results_report.h"
#include "tests/beska/literal_split_scans.h"
#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;
using kelm::literal::DataSet;

struct PermFile {
    int taxa = 0;
    std::vector<DataSet> dataSets;  // the observed one first
    std::string text;
};

// An observed data set and `trials` data sets of its columns shuffled, with held '?'.
PermFile makePermFile(int taxa, int characters, int trials, unsigned seed) {
    std::mt19937 random(seed);
    PermFile perm;
    perm.taxa = taxa;
    DataSet observed;
    for (int c = 0; c < characters; ++c) {
        const std::string alphabet = std::string("ACGT-").substr(0, 2 + random() % 4);
        std::string line;
        for (int t = 0; t < taxa; ++t) {
            line += c % 3 == 0 && random() % 30 == 0 ? '?' : alphabet[random() % alphabet.size()];
        }
        observed.push_back(line);
    }
    perm.dataSets.push_back(observed);
    for (int k = 0; k < trials; ++k) {
        DataSet shuffled = observed;
        for (auto& line : shuffled) std::shuffle(line.begin(), line.end(), random);
        perm.dataSets.push_back(shuffled);
    }
    perm.text = std::to_string(taxa) + " " + std::to_string(characters) + " " +
                std::to_string(trials) + "  5 A C G T - random data\n";
    for (const auto& dataSet : perm.dataSets) {
        for (const auto& line : dataSet) perm.text += line + "\n";
        perm.text += "\n";
    }
    return perm;
}

std::vector<std::vector<std::string>> literalBlocks(const PermFile& perm, std::string& splitText) {
    std::vector<std::vector<std::string>> blocks;
    for (const auto& dataSet : perm.dataSets) {
        const std::string block = kelm::literal::literalSplitBlock(dataSet);
        splitText += block;
        std::vector<std::string> entries;
        const auto blockLines = lines(block);
        for (std::size_t i = 1; i < blockLines.size(); ++i) {
            entries.push_back(blockLines[i].substr(0, static_cast<std::size_t>(perm.taxa)));
        }
        blocks.push_back(entries);
    }
    return blocks;
}

struct StageRun {
    int splitsStatus = -1, resultsStatus = -1;
    std::string console;
    std::string split, res, testr, temp, report;
};

StageRun runStages(const PermFile& perm, const std::string& threads) {
    const ScratchDirectory scratch("kelm-beska-stages");
    writeFile(scratch / "perm.tmp", perm.text);
    writeFile(scratch / "info.tmp", std::to_string(perm.dataSets.size() - 1) + " 1\ny 1\nresult.txt\n");
    const std::string environment = "KELM_THREADS=" + threads;
    StageRun run;
    const ProgramRun splits = runInDirectory(scratch.path(), "beska-splits", "", environment);
    const ProgramRun results = runInDirectory(scratch.path(), "beska-results", "", environment);
    run.splitsStatus = splits.status;
    run.resultsStatus = results.status;
    run.console = splits.console + splits.errors + results.console + results.errors;
    run.split = readFile(scratch / "splt.tmp");
    run.res = readFile(scratch / "res.tmp");
    run.testr = readFile(scratch / "testr.tmp");
    run.temp = readFile(scratch / "temp.tmp");
    run.report = afterFirstLine(readFile(scratch / "result.txt"));
    EXPECT_FALSE(fs::exists(scratch / "temp.del"));
    return run;
}

// 70 taxa (two words a set, and codes above 2^64), 36 characters, 24 trials; then 20 taxa,
// where the table shows the split index read back from splt.tmp.
TEST(SplitStagesEndToEnd, FilesMatchTheLiteralScansForAnyThreadCount) {
    for (const int taxa : {70, 20}) {
        const PermFile perm = makePermFile(taxa, 36, 24, static_cast<unsigned>(taxa));
        std::string splitText;
        const auto blocks = literalBlocks(perm, splitText);
        const auto expected = kelm::literal::literalResults(perm.dataSets, blocks,
                                                            kelm::SymbolSet::defaults(), taxa);
        const StageRun one = runStages(perm, "1");
        ASSERT_EQ(one.splitsStatus, 0) << one.console;
        ASSERT_EQ(one.resultsStatus, 0) << one.console;
        EXPECT_EQ(one.split, splitText);
        EXPECT_EQ(one.res, expected.res);
        EXPECT_EQ(one.testr, expected.testr);
        std::string lastDataSet;
        for (const auto& line : perm.dataSets.back()) lastDataSet += line + "\n";
        EXPECT_EQ(one.temp, lastDataSet);

        // The table's PTP columns follow the literal counts.
        const auto reportLines = lines(one.report);
        const auto first = std::find(reportLines.begin(), reportLines.end(), "*** RESULTS ***") + 5;
        ASSERT_EQ(static_cast<std::size_t>(reportLines.end() - first), blocks[0].size() + 2);
        for (std::size_t i = 0; i < blocks[0].size(); ++i) {
            std::istringstream row(first[static_cast<std::ptrdiff_t>(i)]);
            std::vector<std::string> tokens;
            for (std::string token; row >> token;) tokens.push_back(token);
            ASSERT_GE(tokens.size(), 4u);
            const auto ptp = [](long long count) { return kelm::fixedPoint(static_cast<double>(count) / 25.0, 0, 2); };
            EXPECT_EQ(tokens[tokens.size() - 3], ptp(expected.supportCounts[i])) << row.str();
            EXPECT_EQ(tokens[tokens.size() - 1], ptp(expected.conflictCounts[i])) << row.str();
        }

        const StageRun many = runStages(perm, "4");
        EXPECT_EQ(many.split, one.split);
        EXPECT_EQ(many.res, one.res);
        EXPECT_EQ(many.testr, one.testr);
        EXPECT_EQ(many.report, one.report);
    }
}

}  // namespace

namespace {

// One taxon, or none: no character can define a split, so every block is the line 0.
TEST(SplitStagesEndToEnd, OneTaxonOrNoneGivesEmptyBlocks) {
    const ScratchDirectory dir("kelm-beska-stages");
    writeFile(dir / "perm.tmp", "1 2 3  5 A C G T - one\nA\nC\n\nA\nC\n\nA\nC\n\nA\nC\n\n");
    writeFile(dir / "info.tmp", "3 1\n* 1\nout.txt\n");
    ASSERT_EQ(runInDirectory(dir.path(), "beska-splits", "").status, 0);
    EXPECT_EQ(readFile(dir / "splt.tmp"), "0\n0\n0\n0\n");
    ASSERT_EQ(runInDirectory(dir.path(), "beska-results", "").status, 0);
    const auto report = lines(readFile(dir / "out.txt"));
    EXPECT_EQ(report[report.size() - 3], std::string(6 - 2 + 1 + 45, '-'));
    EXPECT_EQ(report.back(), "*** END ***");

    // Data sets of empty lines, each read from its place.
    writeFile(dir / "perm.tmp", "0 2 3  5 A C G T - none\n" + std::string(4 * 3, '\n'));
    ASSERT_EQ(runInDirectory(dir.path(), "beska-splits", "").status, 0);
    EXPECT_EQ(readFile(dir / "splt.tmp"), "0\n0\n0\n0\n");
}

TEST(SplitStagesEndToEnd, UnusableFilesEndTheStages) {
    const std::string perm = "4 1 1  5 A C G T -\nAACC\n\nACAC\n\n";
    const struct {
        std::string program, perm, split, console;
        int status;
    } cases[] = {
        {"beska-splits", "", "", "Runtime error 2 at open perm.tmp.", 2},
        {"beska-results", perm, "", "Runtime error 2 at open splt.tmp.", 2},
        {"beska-results", "4 1 1\nAACC\n\nACAC\n\n", "1\n0011\n1\n0101\n",
         "Runtime error 106 at perm.tmp symbols statement.", 106},
        // Broken off after data set 0: no tail probability may be formed from what is missing.
        {"beska-splits", "4 1 1  5 A C G T -\nAACC\n\n", "",
         "Runtime error 100 at perm.tmp, which ends before data set 1.", 100},
        {"beska-results", perm, "1\n0011  3.00000000000000E+0000\n",
         "Runtime error 100 at splt.tmp, which ends before the block of data set 1.", 100},
        // A carriage return ends a line: it is no state of a line one state short.
        {"beska-splits", "4 1 1  5 A C G T -\nAACC\n\nACA\r\n\n", "",
         "Runtime error 100 at perm.tmp line 4, where a data set is cut short.", 100},
        {"beska-results", perm, "1\n0011  3.00000000000000E+000\r\n1\n0101  5.00000000000000E+0000\n",
         "Runtime error 100 at splt.tmp line 2, where a split line is cut short.", 100},
        // The largest trial count: data sets 0 to 2147483647 are awaited, not none.
        {"beska-splits", "4 1 2147483647  5 A C G T -\nAACC\n\nACAC\n\n", "",
         "Runtime error 100 at perm.tmp, which ends before data set 2.", 100},
        // A count far beyond the lines there are ends with the file, not in memory.
        {"beska-results", perm, "2000000000\n0011  3.00000000000000E+0000\n",
         "Runtime error 100 at splt.tmp, which ends before the block of data set 0.", 100},
    };
    for (const auto& c : cases) {
        const ScratchDirectory dir("kelm-beska-stages");
        writeFile(dir / "info.tmp", "1 1\nn 1\nout.txt\n");
        if (!c.perm.empty()) writeFile(dir / "perm.tmp", c.perm);
        if (!c.split.empty()) writeFile(dir / "splt.tmp", c.split);
        const ProgramRun run = runInDirectory(dir.path(), c.program, "");
        EXPECT_EQ(run.status, c.status) << c.program << " " << c.console;
        EXPECT_NE(run.console.find(c.console), std::string::npos) << run.console;
    }
}

// Without a symbols statement the split stage waits for Enter and goes on: it uses no symbols.
TEST(SplitStagesEndToEnd, SplitsStageTakesDefaultSymbolsAfterEnter) {
    const ScratchDirectory dir("kelm-beska-stages");
    writeFile(dir / "perm.tmp", "4 1 0\nAACC\n\n");
    const ProgramRun run = runInDirectory(dir.path(), "beska-splits", "\n");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Symbols statement expected.\nPress Enter to use default settings; Control-break to abort "),
              std::string::npos);
    EXPECT_EQ(readFile(dir / "splt.tmp"), "1\n0011  3.00000000000000E+0000\n");
}

}  // namespace

namespace {

// The four stages run by the driver on the bundled sceloporus alignment (112 taxa, 1606 sites):
// the same seed gives the same splt.tmp and report on one worker thread and on all cores.
TEST(BeskaDriverOnAlignment, SameSeedSameFilesForAnyThreadCount) {
    const fs::path examples =
        fs::path(KELM_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "examples";
    std::string split, report;
    for (const std::string threads : {" KELM_THREADS=1", ""}) {
        const ScratchDirectory dir("kelm-beska-driver");
        fs::copy_file(examples / "sceloporus.dat", dir / "sceloporus.dat");
        const ProgramRun run = runInDirectory(dir.path(), "beska", "sceloporus.dat\nout.txt\n1\n5\ny\n",
                                              "KELM_SEED=1988" + threads);
        ASSERT_EQ(run.status, 0) << run.console << run.errors;
        EXPECT_NE(run.console.find(" Output written to out.txt\n KELM 4.0 - BESKA analysis complete"),
                  std::string::npos);
        const std::string thisSplit = readFile(dir / "splt.tmp");
        const std::string thisReport = afterFirstLine(readFile(dir / "out.txt"));
        // One table row per split of data set 0, between 18 lines of head and 2 of end.
        EXPECT_EQ(lines(thisSplit).front(), std::to_string(lines(thisReport).size() - 20));
        if (split.empty()) {
            split = thisSplit;
            report = thisReport;
            continue;
        }
        EXPECT_EQ(thisSplit, split);
        EXPECT_EQ(thisReport, report);
    }
}

}  // namespace

namespace {

// The stages read data sets and blocks from where the writers put them, and from the first
// that stands otherwise in order: files with carriage returns, longer lines or lines between
// data sets and blocks give what the plain files give.
std::string crlfFrom(const std::string& text, std::size_t from) {
    std::string result = text.substr(0, from);
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\n') result += '\r';
        result += text[i];
    }
    return result;
}

// The text with `line` (0-based) replaced by what `edit` makes of it.
template <typename Edit>
std::string editLine(const std::string& text, std::size_t line, Edit edit) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < line; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    return text.substr(0, start) + edit(text.substr(start, end - start)) + text.substr(end);
}

TEST(SplitStagesEndToEnd, FilesLaidOutOtherwiseReadAsThePlainOnes) {
    const PermFile perm = makePermFile(70, 36, 24, 9);
    const StageRun plain = runStages(perm, "1");
    ASSERT_EQ(plain.resultsStatus, 0) << plain.console;
    const std::size_t dataSetLines = 37;
    const auto append = [](const std::string& more) { return [more](const std::string& line) { return line + more; }; };

    const struct {
        const char* what;
        std::string perm;
    } permCases[] = {
        {"carriage returns from data set 5 on",
         crlfFrom(perm.text, perm.text.find("\n\n") + 1 + 4 * dataSetLines * 71)},
        {"a longer line in data set 3", editLine(perm.text, 1 + 3 * dataSetLines + 7, append("xyz"))},
        {"a line between data sets 7 and 8", editLine(perm.text, 8 * dataSetLines, append("between"))},
        {"more after the last data set", perm.text + "AAAA\nCCCC\n"},
    };
    for (const auto& c : permCases) {
        PermFile changed = perm;
        changed.text = c.perm;
        for (const std::string threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + threads);
            const StageRun run = runStages(changed, threads);
            ASSERT_EQ(run.resultsStatus, 0) << run.console;
            EXPECT_EQ(run.split, plain.split);
            EXPECT_EQ(run.res, plain.res);
            EXPECT_EQ(run.testr, plain.testr);
            EXPECT_EQ(run.temp, plain.temp);
            EXPECT_EQ(run.report, plain.report);
        }
    }

    const auto blockStart = [&](int block) {
        std::size_t line = 0;
        const auto splitLines = lines(plain.split);
        for (int b = 0; b < block; ++b) line += 1 + std::stoul(splitLines[line]);
        return line;
    };
    const struct {
        const char* what;
        std::string split;
    } splitCases[] = {
        {"carriage returns from block 6 on", crlfFrom(plain.split, [&] {
             std::size_t offset = 0;
             for (std::size_t i = 0; i < blockStart(6); ++i) offset = plain.split.find('\n', offset) + 1;
             return offset;
         }())},
        {"a count with leading zeros in block 2", editLine(plain.split, blockStart(2), [](const std::string& line) { return "00" + line; })},
        {"more after a code in block 9", editLine(plain.split, blockStart(9) + 1, append(" more"))},
        {"an empty line before block 4", editLine(plain.split, blockStart(4), [](const std::string& line) { return "\n" + line; })},
    };
    for (const auto& c : splitCases) {
        for (const std::string threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + threads);
            const ScratchDirectory dir("kelm-beska-stages");
            writeFile(dir / "perm.tmp", perm.text);
            writeFile(dir / "splt.tmp", c.split);
            writeFile(dir / "info.tmp", "24 1\ny 1\nresult.txt\n");
            const ProgramRun run = runInDirectory(dir.path(), "beska-results", "", "KELM_THREADS=" + threads);
            ASSERT_EQ(run.status, 0) << run.console << run.errors;
            EXPECT_EQ(readFile(dir / "res.tmp"), plain.res);
            EXPECT_EQ(readFile(dir / "testr.tmp"), plain.testr);
            EXPECT_EQ(afterFirstLine(readFile(dir / "result.txt")), plain.report);
        }
    }
}

// A perm.tmp cut inside data set 10: the blocks of data sets 0 to 9 are written, whatever the
// number of workers, and the stage ends with the line where the data set breaks off.
TEST(SplitStagesEndToEnd, PermFileCutShortLeavesTheBlocksBeforeIt) {
    const PermFile perm = makePermFile(20, 30, 24, 3);
    const StageRun plain = runStages(perm, "1");
    const std::size_t cut = [&] {
        std::size_t offset = 0;
        for (int line = 0; line < 1 + 10 * 31 + 12; ++line) offset = perm.text.find('\n', offset) + 1;
        return offset + 5;
    }();
    std::size_t firstTen = 0;
    for (int block = 0, line = 0; block < 10; ++block) {
        const auto splitLines = lines(plain.split);
        const auto count = std::stoul(splitLines[static_cast<std::size_t>(line)]);
        for (std::size_t i = 0; i <= count; ++i) firstTen = plain.split.find('\n', firstTen) + 1;
        line += static_cast<int>(count) + 1;
    }
    for (const std::string threads : {"1", "4", "64"}) {
        const ScratchDirectory dir("kelm-beska-stages");
        writeFile(dir / "perm.tmp", perm.text.substr(0, cut));
        const ProgramRun run = runInDirectory(dir.path(), "beska-splits", "", "KELM_THREADS=" + threads);
        EXPECT_EQ(run.status, 100) << threads;
        EXPECT_NE(run.console.find("Runtime error 100 at perm.tmp line 324, where a data set is cut short."),
                  std::string::npos) << run.console;
        EXPECT_EQ(readFile(dir / "splt.tmp"), plain.split.substr(0, firstTen)) << threads;
    }
}

}  // namespace

namespace {

// An earlier splt.tmp is replaced as a file emptied in place would be: its permissions kept, a
// link to it followed, a second name of it seeing the new contents.
TEST(SplitStagesEndToEnd, EarlierSplitFileReplacedAsIfEmptiedInPlace) {
    const std::string perm = "4 1 0  5 A C G T -\nAACC\n\n";
    const std::string expected = "1\n0011  3.00000000000000E+0000\n";
    const std::string earlier = "an earlier run's splits\n";
    enum class Earlier { ownFile, linkToFile, secondName };
    for (const Earlier kind : {Earlier::ownFile, Earlier::linkToFile, Earlier::secondName}) {
        const ScratchDirectory dir("kelm-beska-stages");
        writeFile(dir / "perm.tmp", perm);
        const fs::path other = dir / "other.tmp";
        if (kind == Earlier::ownFile) {
            writeFile(dir / "splt.tmp", earlier);
            fs::permissions(dir / "splt.tmp", fs::perms::owner_read | fs::perms::owner_write);
        } else {
            writeFile(other, earlier);
            if (kind == Earlier::linkToFile) fs::create_symlink(other, dir / "splt.tmp");
            if (kind == Earlier::secondName) fs::create_hard_link(other, dir / "splt.tmp");
        }
        const ProgramRun run = runInDirectory(dir.path(), "beska-splits", "");
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(readFile(dir / "splt.tmp"), expected);
        if (kind == Earlier::ownFile) {
            EXPECT_EQ(fs::status(dir / "splt.tmp").permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        } else {
            EXPECT_EQ(readFile(other), expected);
            EXPECT_EQ(fs::is_symlink(dir / "splt.tmp"), kind == Earlier::linkToFile);
        }
    }
}

}  // namespace
