// The files the BESKA stages hand on: info.tmp and the first line of perm.tmp written and read
// back, and perm.tmp read data set by data set.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "programs/beska/beska_files.h"
#include "tests/support/program_run.h"

namespace {

using namespace kelm;
using namespace kelm::beska;
using kelm::testing::ScratchDirectory;
using kelm::testing::writeFile;

TEST(BeskaSettings, ThreeLinesWrittenAndReadBack) {
    const struct {
        std::int32_t trials;
        int selection;
        char mode;
        std::string name;
        std::string text;
    } cases[] = {
        {100, 1, missingNotMetMode, "out.txt", "100 1\n* 1\nout.txt\n"},
        {2147483647, 2, missingHeldMode, "a name with blanks", "2147483647 2\ny 2\na name with blanks\n"},
        {1, 3, missingMovedMode, "r", "1 3\nn 3\nr\n"},
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.trials = c.trials;
        settings.selection = c.selection;
        settings.missingMode = c.mode;
        settings.outputName = c.name;
        EXPECT_EQ(settingsText(settings), c.text);
        TextReader reader{c.text};
        const Settings read = readSettings(reader);
        EXPECT_EQ(read.trials, c.trials);
        EXPECT_EQ(read.selection, c.selection);
        EXPECT_EQ(read.missingMode, c.mode);
        EXPECT_EQ(read.outputName, c.name);
    }
}

// The results stage passes line 1 over: what stands there is no concern of it.
TEST(BeskaSettings, TextWhereTheTrialsStandIsAnInvalidNumberUnlessPassedOver) {
    // A word, a zero, a negative number and an empty line: the count has to be a number of at
    // least 1.
    for (const char* line1 : {"many 1", "0 1", "-3", ""}) {
        const std::string text = std::string(line1) + "\ny 2\nout.txt\n";
        TextReader reader{text};
        try {
            readSettings(reader);
            FAIL() << "read " << line1;
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, invalidNumber) << line1;
        }
        // A fresh reader is needed, as the failed read above may have used up part of its text.
        TextReader passedOver{text};
        const Settings read = readSettings(passedOver, TrialCountLine::passedOver);
        EXPECT_EQ(read.missingMode, missingHeldMode) << line1;
        EXPECT_EQ(read.selection, 2) << line1;
        EXPECT_EQ(read.outputName, "out.txt") << line1;
    }
}

TEST(BeskaSettings, AMissingProcedureFileIsError2) {
    const ScratchDirectory dir("kelm-beska-files");
    try {
        // Nothing has been written to the directory, so the open itself must throw.
        openProcedureFile((dir / "info.tmp").string());
        FAIL() << "opened";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, fileNotFound);
    }
}

TEST(BeskaPermHeader, CountsTrialsAndTheRestOfConvertDatsLine) {
    // The last argument brings its own leading blank and the writer adds a separator, hence two
    // blanks after 100. The reader takes off just one of them, so the rest comes back unchanged.
    const std::string line = permHeaderLine(12, 87, 100, " 5 A C G T - my data");
    EXPECT_EQ(line, "12 87 100  5 A C G T - my data");
    const PermHeader header = readPermHeader(line);
    EXPECT_EQ(header.taxonCount, 12);
    EXPECT_EQ(header.characterCount, 87);
    EXPECT_EQ(header.trials, 100);
    EXPECT_EQ(header.rest, " 5 A C G T - my data");
    const auto statement = readSymbolsStatementText(header.rest);
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->symbols, SymbolSet::defaults());
    // After the count 5 and five symbols, what remains is the title with its blank.
    EXPECT_EQ(statement->headerText, " my data");
}

TEST(BeskaPermHeader, SymbolsStatementRead) {
    // A tab is a symbol; a count of 3 fills three slots; no count, no statement.
    const auto tabbed = readSymbolsStatementText(" 3 A\tC title");
    ASSERT_TRUE(tabbed);
    // Blanks between symbols are skipped but the tab isn't, giving A, tab, C; the two slots beyond
    // the count hold '&'.
    EXPECT_EQ(tabbed->symbols.slots, (std::array<char, 5>{'A', '\t', 'C', '&', '&'}));
    EXPECT_EQ(tabbed->headerText, " title");
    EXPECT_FALSE(readSymbolsStatementText(" my data"));
    EXPECT_FALSE(readSymbolsStatementText(""));
}

TEST(BeskaPermFile, DataSetsReadInOrderUntilTheEnd) {
    const ScratchDirectory dir("kelm-beska-files");
    const auto path = (dir / "perm.tmp").string();
    // Two taxa, two characters, one trial; CR LF line ends are read too.
    writeFile(path, "2 2 1  5 A C G T -\r\nAC\r\nG?\r\n\r\nCA\r\nGG\r\n\r\n");
    // One trial means two data sets, each with one line per character and closed by an empty line.
    PermFileReader reader(path);
    EXPECT_EQ(reader.header().taxonCount, 2);
    EXPECT_EQ(reader.header().trials, 1);
    std::vector<char> states;
    ASSERT_TRUE(reader.nextDataSet(states));
    // States lie character after character, each with its taxa in order: "AC", then "G?".
    EXPECT_EQ(std::string(states.begin(), states.end()), "ACG?");
    // The same vector is passed again and must end up with the new states alone, not appended to
    // the old.
    ASSERT_TRUE(reader.nextDataSet(states));
    EXPECT_EQ(std::string(states.begin(), states.end()), "CAGG");
    EXPECT_FALSE(reader.nextDataSet(states));
}

}  // namespace
