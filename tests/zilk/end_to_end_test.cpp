// ZILK run as a user runs it: answers on standard input, in a fresh directory, the report
// compared with files worked out by hand. With KELM_SEED=42 the first permutations of four taxa
// are 1 3 4 2 and 4 3 2 1, of five taxa 1 3 5 4 2, 4 3 5 2 1 and 4 2 5 1 3.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

#include "common/number_format.h"
#include "common/text_reader.h"
#include "programs/zilk/zilk_dialogue.h"
#include "tests/support/program_run.h"
#include "tests/zilk/literal_split_tests.h"

namespace {

using namespace kelm::testing;

struct ZilkRun {
    std::unique_ptr<ScratchDirectory> scratch;
    int status = -1;
    std::string console;
    fs::path dir() const { return scratch->path(); }
};

ZilkRun runZilk(std::initializer_list<const char*> files, const std::string& answers,
                const std::string& threads = "1") {
    ZilkRun run;
    run.scratch = std::make_unique<ScratchDirectory>("kelm-zilk");
    for (const char* file : files) run.scratch->copyTestData(file);
    const ProgramRun result =
        runInDirectory(run.dir(), "zilk", answers, "KELM_SEED=42 KELM_THREADS=" + threads);
    run.status = result.status;
    run.console = result.console + result.errors;
    return run;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Default symbols (both setting lines), rows over two lines, a blank line and a tab, a '.' read
// as a missing entry; a one-state character, a two-state character on both sides (conflict),
// one-sided states (support 1), a missing entry halving the weight; an all-'1' split, whose
// trials all equal the split as read (both PTPs 1).
TEST(ZilkEndToEnd, DefaultSymbolsConflictSupportAndAllOnesSplit) {
    for (const std::string threads : {"1", "3"}) {
        const ZilkRun run =
            runZilk({"defaults.dat", "defaults.spl"}, testData("defaults.answers"), threads);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(afterFirstLine(readFile(run.dir() / "defaults.txt")),
                  afterFirstLine(testData("defaults.expected")));
        EXPECT_FALSE(fs::exists(run.dir() / "temp.del"));
        EXPECT_FALSE(contains(run.console, "Maintain original positions")) << "no partial split";
        EXPECT_TRUE(contains(run.console, "Split 2\nRunning iteration 1\n"));
        EXPECT_TRUE(contains(run.console,
                             " Output written to defaults.txt\n KELM 4.0 - ZILK Analysis Complete"));
    }
}

// The partial split 1?00 with its '?' held ('y'): the trial's row 100? is repaired to 1?00 and
// repeats the data. With 'n' the row stays 100?, and the second character's states meet on both
// sides. The symbols A C A make A one state. The split file with a short line is refused, and
// the output file may be neither the split file, the scratch file nor the data file.
TEST(ZilkEndToEnd, PartialSplitHeldAndMoved) {
    const ZilkRun held =
        runZilk({"partial.dat", "partial.spl", "short.spl"}, testData("held.answers"));
    ASSERT_EQ(held.status, 0) << held.console;
    EXPECT_EQ(afterFirstLine(readFile(held.dir() / "held.txt")),
              afterFirstLine(testData("held.expected")));
    EXPECT_TRUE(contains(held.console, "Split file Error - split 1 has fewer than 4 entries\n"));
    for (const char* name : {"partial.spl", "temp.del", "partial.dat"}) {
        EXPECT_TRUE(contains(held.console, std::string("File ") + name + " cannot be created, try again"));
    }
    EXPECT_TRUE(contains(held.console, "You must enter (y)es or (n)o - use lower case"));

    const ZilkRun moved = runZilk({"partial.dat", "partial.spl"}, testData("moved.answers"));
    ASSERT_EQ(moved.status, 0) << moved.console;
    EXPECT_EQ(afterFirstLine(readFile(moved.dir() / "moved.txt")),
              afterFirstLine(testData("moved.expected")));
}

// Three splits with 5, 50 and 500 conflicting characters: the counts end in one column.
TEST(ZilkEndToEnd, ConflictCountsEndInOneColumn) {
    const ZilkRun run =
        runZilk({"columns.dat", "columns.spl"}, testData("columns.answers"), "4");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(afterFirstLine(readFile(run.dir() / "columns.txt")),
              afterFirstLine(testData("columns.expected")));
}

// The scratch file exists, empty, from before the first prompt; a run ended there leaves it.
TEST(ZilkEndToEnd, ScratchFileIsCreatedBeforeTheDialogue) {
    const ZilkRun run = runZilk({}, "");
    EXPECT_EQ(run.status, 255);
    ASSERT_TRUE(fs::exists(run.dir() / "temp.del"));
    EXPECT_EQ(fs::file_size(run.dir() / "temp.del"), 0u);
}

// The demonstration on the primate alignment and the split file of its tree: every split's
// observed conflicts and support are those of the taxon-by-taxon and pair-by-pair count.
TEST(ZilkEndToEnd, DemonstrationMatchesTheLiteralCount) {
    const fs::path examples = fs::path(KELM_TEST_DATA_DIR) / ".." / ".." / ".." / "examples";
    ScratchDirectory scratch("kelm-zilk-demo");
    for (const char* file : {"primates.dat", "primates.spl"}) {
        fs::copy_file(examples / file, scratch / file);
    }
    const ProgramRun run = runInDirectory(scratch.path(), "zilk",
                                          readFile(examples / "zilk.answers"), "KELM_SEED=1988");
    ASSERT_EQ(run.status, 0) << run.console << run.errors;

    kelm::SymbolMatrix matrix;
    matrix.taxonCount = 12;
    matrix.characterCount = 898;
    kelm::TextReader data(readFile(examples / "primates.dat"));
    kelm::readSymbolRows(data, matrix, kelm::zilk::zilkSymbolFormat());
    const auto splitLines = lines(readFile(examples / "primates.spl"));
    const auto reportLines = lines(readFile(scratch / "zilk.out"));
    int rows = 0;
    for (std::size_t s = 1; s < splitLines.size(); ++s) {
        const std::string row = splitLines[s].substr(0, 12);
        const kelm::zilk::PassValue literal = kelm::zilk::reference::literalPass(matrix, row);
        bool found = false;
        for (const std::string& line : reportLines) {
            if (line.rfind(row + " ", 0) != 0) continue;
            found = true;
            std::istringstream fields(line.substr(13));
            double index = 0, conflictPtp = 0, conflictMean = 0;
            int conflicts = -1;
            std::string support;
            fields >> index >> conflicts >> conflictPtp >> conflictMean >> support;
            EXPECT_EQ(conflicts, literal.conflicts) << row;
            EXPECT_EQ(support, kelm::fixedPoint(literal.support, 0, 4)) << row;
        }
        EXPECT_TRUE(found) << row;
        rows += found;
    }
    EXPECT_EQ(rows, 7);
}

}  // namespace
