/*
 * Feeds typed lines to the console questions and compares the whole transcript, prompts and echoed
 * answers included, so that a changed word, a missing message or an extra question fails. A
 * ScriptedConsole hands out its lines in order, and the question under test repeats until it
 * accepts one. A script of refused answers therefore ends with an acceptable one. Where the lines
 * run out first, the question throws RunAborted, which the last test checks for the questions and
 * the stops alike. Tests that need files use fixtures derived from InTemporaryDirectory and
 * relative file names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/dialogue.h"
#include "common/errors.h"
#include "common/random.h"
#include "scripted_console.h"

namespace kelm {
namespace {

using testing::InTemporaryDirectory;
using testing::ScriptedConsole;
using testing::readFile;
using testing::writeFile;

// Adds nothing to its base; the separate type gives these tests a suite name of their own.
class DataFileDialogue : public InTemporaryDirectory {};

TEST_F(DataFileDialogue, AsksAgainForAFileThatDoesNotExist) {
    writeFile("good.dat", "12 30 my data\nrow one\n");
    std::filesystem::create_directory("folder");  // no file to read either
    ScriptedConsole s("nothere.dat\nfolder\ngood.dat\n");
    DataFile file = dataFileDialogue(s.console, tarvenVariant());
    EXPECT_EQ(s.transcript(),
              "Enter DATA file name: nothere.dat\n"
              "File nothere.dat does not exist, try again\n"
              "Enter DATA file name: folder\n"
              "File folder does not exist, try again\n"
              "Enter DATA file name: good.dat\n");
    EXPECT_EQ(file.name, "good.dat");
    EXPECT_EQ(file.taxonCount, 12);
    EXPECT_EQ(file.characterCount, 30);
    EXPECT_EQ(file.headerText, " my data");  // kept with its leading blank
    // The reader comes back placed just after the header line, so the caller's first readLine
    // gives the first data row.
    EXPECT_EQ(file.reader.readLine(), "row one");
}

// One header line and the refusal it must meet. The variant is held as a function and called when
// its case runs.
struct HeaderCase {
    const char* content;
    const ProgramVariant& (*variant)();
    const char* message;
    // True where the message is a stop that waits for Enter. The script then needs an empty line
    // before the next name, or the stop would swallow "good.dat" and the prompt would find no
    // input left.
    bool limitStop;
};

TEST_F(DataFileDialogue, RefusesBadCountsAndStopsAtTheLimits) {
    const char* countsExpected = "Input file Error - Numbers of taxa and characters expected";
    // The limit cases lie one above the limit named in their message, such as 51 taxa against 50.
    // "12 3O" ends in a letter, so a count with trailing letters is refused and not read as 3.
    const HeaderCase cases[] = {
        {"0 12 x\n", tarvenVariant, countsExpected, false},
        {"12 -3\n", tarvenVariant, countsExpected, false},
        {"", tarvenVariant, countsExpected, false},
        {"twelve 30\n", tarvenVariant, countsExpected, false},
        {"12 3O\n", tarvenVariant, countsExpected, false},
        {"12\n", tarvenVariant, countsExpected, false},  // the second count reads 0 at the end
        {"101 20\n", tarvenVariant, "Number of taxa exceed program limit of 100 - Press Control-Break", true},
        {"20 501\n", tarvenVariant, "Number of characters exceeds program limit of 500 - Press Contol-Break", true},
        {"101 501\n", brellanVariant, "Number of taxa exceed program limit of 100 - Press Control-Break", true},
        {"51 10\n", mosketVariant, "Number of taxa exceed program limit of 50 - Press Control-Break", true},
        {"10 1001\n", mosketVariant, "Number of characters exceeds program limit of 1000 - Press Contol-Break", true},
        {"101 10\n", pelmorVariant, "Number of taxa exceed program limit of 100 - Press Control-Break", true},
        {"10 1001\n", destrimoVariant, "Number of characters exceeds program limit of 1000 - Press Contol-Break", true},
        {"76 10\n", golvenVariant, "Number of taxa exceed program limit of 75 - Press Control-Break", true},
        {"10 751\n", golvenVariant, "Number of characters exceeds program limit of 750 - Press Contol-Break", true},
        {"51 10\n", tuskoVariant, "Number of taxa exceed program limit of 50 - Press Control-Break", true},
        {"10 1001\n", zilkVariant, "Number of characters exceeds program limit of 1000 - Press Contol-Break", true},
        {"501 10\n", beskaConvertVariant, "Number of taxa exceed program limit of 500 - Press Control-Break", true},
        {"10 20001\n", beskaConvertVariant, "Number of characters exceeds program limit of 20000 - Press Contol-Break", true},
    };
    // 4 taxa and 5 characters are below the limits listed above, so the second name typed is
    // accepted whatever the variant.
    writeFile("good.dat", "4 5\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        writeFile("bad.dat", c.content);
        const ProgramVariant& variant = c.variant();
        // At a limit stop the user presses Enter, which returns to the prompt.
        ScriptedConsole s(std::string("bad.dat\n") + (c.limitStop ? "\n" : "") + "good.dat\n");
        const DataFile file = dataFileDialogue(s.console, variant);
        // Both kinds of refusal leave the same text: one line end follows the message, whether or
        // not an Enter was typed at a stop.
        EXPECT_EQ(s.transcript(), variant.dataPrompt + "bad.dat\n" + c.message + "\n" +
                                      variant.dataPrompt + "good.dat\n");
        EXPECT_EQ(file.name, "good.dat");
    }
}

// The other side of the 51 and 1001 cases above for the same variant: a limit is itself still a
// valid count.
TEST_F(DataFileDialogue, AcceptsCountsAtTheLimits) {
    writeFile("full.dat", "50 1000\n");
    ScriptedConsole s("full.dat\n");
    const DataFile file = dataFileDialogue(s.console, mosketVariant());
    EXPECT_EQ(file.taxonCount, 50);
    EXPECT_EQ(file.characterCount, 1000);
    EXPECT_EQ(s.transcript(), "Enter DATA file name: full.dat\n");
}

// The header text is whatever follows the second count on its line, trailing blanks included but
// without the line end, be it \n or \r\n. With nothing there it is empty, and so is a line read at
// the end of the file.
TEST_F(DataFileDialogue, ReadsTheHeaderTextAfterTheCounts) {
    struct Case { const char* content; const char* header; const char* nextLine; };
    const std::string longText(300, 'h');
    const std::string longFile = "3 4 " + longText + "\nnext\n";
    const Case cases[] = {
        {"12\n30\n0101\n", "", "0101"},                // counts on separate lines
        {"\t12\n  30  tail \r\n0101\r\n", "  tail ", "0101"},
        {"5 6 title\r\nrow\r\n", " title", "row"},
        {"5 6", "", ""},
    };
    for (const auto& c : cases) {
        writeFile("h.dat", c.content);
        ScriptedConsole s("h.dat\n");
        DataFile file = dataFileDialogue(s.console, golvenVariant());
        EXPECT_EQ(file.headerText, c.header) << c.content;
        EXPECT_EQ(file.reader.readLine(), c.nextLine) << c.content;
    }
    writeFile("long.dat", longFile);
    ScriptedConsole s("long.dat\n");
    DataFile file = dataFileDialogue(s.console, golvenVariant());
    // The text is cut to 255 characters: of the blank and 300 letters, the blank and 254 letters
    // stay. The other 46 are dropped with their line, or the next readLine would return them
    // instead of "next".
    EXPECT_EQ(file.headerText, " " + longText.substr(0, 254));
    EXPECT_EQ(file.reader.readLine(), "next");
}

TEST_F(DataFileDialogue, CutsATypedNameToFortyCharacters) {
    const std::string name(40, 'd');
    writeFile(name, "2 2\n");
    // 45 characters are typed, but only the file with the 40-character name exists. An uncut name
    // would be reported as missing, and the prompt would then run out of input.
    ScriptedConsole s(name + "EXTRA\n");
    EXPECT_EQ(dataFileDialogue(s.console, tarvenVariant()).name, name);
}

TEST_F(DataFileDialogue, SeedsTheRandomSourceBeforeTheFirstPrompt) {
    writeFile("d.dat", "2 2\n");
    // Must be set before the dialogue runs, since the seed is taken during that call.
    setenv("KELM_SEED", "42", 1);
    ScriptedConsole s("d.dat\n");
    dataFileDialogue(s.console, mosketVariant(), readBinaryHeader, true);
    // The environment belongs to the whole process, so the seed is removed before later tests can
    // pick it up.
    unsetenv("KELM_SEED");
    // The first number expected from seed 42. A seed that was not taken, or a draw made before
    // this one, would give another.
    EXPECT_EQ(randomSource().next(), 1546998764402558742ULL);
}

// The data file as the data-file dialogue hands it on; only its name matters here.
DataFile dataFileNamed(const std::string& name) {
    DataFile file;
    file.name = name;
    return file;
}

class OutputFileDialogue : public InTemporaryDirectory {
protected:
    // Handed to the dialogue so that it can refuse this name. Only the last test of this fixture
    // puts the file on disk; in the others the dialogue has to cope with a data file that is not
    // there.
    const DataFile data = dataFileNamed("data.dat");
};

TEST_F(OutputFileDialogue, CreatesANewFileEmpty) {
    ScriptedConsole s("report.txt\n");
    EXPECT_EQ(outputFileDialogue(s.console, tarvenVariant(), data), "report.txt");
    EXPECT_EQ(s.transcript(), "Enter OUTPUT File Name: report.txt\n");
    // Checked apart from the content, so that the empty text below means an empty file and not an
    // absent one.
    EXPECT_TRUE(std::filesystem::exists("report.txt"));
    EXPECT_EQ(readFile("report.txt"), "");
}

TEST_F(OutputFileDialogue, AsksBeforeOverwritingAndReturnsToThePromptOnNo) {
    writeFile("old.txt", "keep me");
    // "Y" repeats only the overwrite question, while "n" goes back to the file name prompt. The
    // two loops are nested, and the script needs one line for each turn.
    ScriptedConsole s("old.txt\nY\nn\nnew.txt\n");
    EXPECT_EQ(outputFileDialogue(s.console, golvenVariant(), data), "new.txt");
    EXPECT_EQ(s.transcript(),
              "Enter OUTPUT file name: old.txt\n"
              "File old.txt already exists. Overwrite? (y/n) : Y\n"
              "You must enter (y)es or (n)o - use lower case\n"
              "File old.txt already exists. Overwrite? (y/n) : n\n"
              "Enter OUTPUT file name: new.txt\n");
    // The file must not be opened for writing until the answer is yes, as opening it could already
    // empty it.
    EXPECT_EQ(readFile("old.txt"), "keep me");
}

TEST_F(OutputFileDialogue, EmptiesAnExistingFileOnYes) {
    writeFile("old.txt", "old report");
    ScriptedConsole s("old.txt\ny\n");
    EXPECT_EQ(outputFileDialogue(s.console, mosketVariant(), data), "old.txt");
    // The wording belongs to the variant: this one has no colon after "(y/n)", unlike the one in
    // the test before.
    EXPECT_EQ(s.transcript(),
              "Enter OUTPUT file name: old.txt\n"
              "File old.txt already exists. Overwrite? (y/n) y\n");
    EXPECT_EQ(readFile("old.txt"), "");
}

TEST_F(OutputFileDialogue, AsksAgainWhenTheFileCannotBeCreated) {
    // A directory is no file to overwrite: no overwrite question, it cannot be created.
    std::filesystem::create_directory("folder");
    // The first name fails because its parent directories do not exist; the dialogue does not make
    // them.
    ScriptedConsole s("no/such/folder.txt\nfolder\nout.txt\n");
    EXPECT_EQ(outputFileDialogue(s.console, pelmorVariant(), data), "out.txt");
    EXPECT_EQ(s.transcript(),
              "Enter Output File Name: no/such/folder.txt\n"
              "File no/such/folder.txt cannot be created, try again\n"
              "Enter Output File Name: folder\n"
              "File folder cannot be created, try again\n"
              "Enter Output File Name: out.txt\n");
    EXPECT_TRUE(std::filesystem::is_directory("folder"));
}

TEST_F(OutputFileDialogue, RefusesTheDataFileAndTheFilesTheProgramWritesForAnotherPurpose) {
    // However the name is spelt, and whether or not the file exists yet; it is left untouched.
    writeFile("data.dat", "2 4 the data");
    writeFile("report.txt", "the report");
    std::filesystem::create_symlink("data.dat", "link.dat");
    // A hard link has a path of its own that does not lead to data.dat, so comparing resolved
    // paths would miss it; the files themselves must be compared.
    std::filesystem::create_hard_link("data.dat", "copy.dat");
    // Has to exist for "sub/../data.dat" to be resolved through the file system.
    std::filesystem::create_directory("sub");
    // "kelm.tmp" is on no disk yet, so it can be recognised by its name alone, while the links
    // need a look at the files.
    const std::vector<std::string> refused = {"data.dat", "./data.dat", "sub/../data.dat",
                                              "link.dat", "copy.dat",   "kelm.tmp",
                                              "./report.txt"};
    std::string typed;
    std::string expected;
    // Script and expected text grow together, one refusal for each name. No overwrite question
    // appears even for existing files, so the refusal has to come before it.
    for (const std::string& name : refused) {
        typed += name + "\n";
        expected += "Enter OUTPUT File Name: " + name + "\nFile " + name +
                    " cannot be created, try again\n";
    }
    ScriptedConsole s(typed + "out.txt\n");
    EXPECT_EQ(outputFileDialogue(s.console, tarvenVariant(), data, {"kelm.tmp", "report.txt"}),
              "out.txt");
    EXPECT_EQ(s.transcript(), expected + "Enter OUTPUT File Name: out.txt\n");
    // A trial creation to test the name would leave this file behind.
    EXPECT_FALSE(std::filesystem::exists("kelm.tmp"));
    EXPECT_EQ(readFile("report.txt"), "the report");
    EXPECT_EQ(readFile("data.dat"), "2 4 the data");
}

TEST(YesNoQuestion, TakesTheFirstCharacterAndRefusesAllButLowerCaseYOrN) {
    // Only the first character counts: "nY" is a no, and the rest of the line is ignored.
    const std::pair<const char*, bool> accepted[] = {
        {"y", true}, {"n", false}, {"yes please", true}, {"no", false}, {"nY", false}};
    for (const auto& [answer, yes] : accepted) {
        ScriptedConsole s(std::string(answer) + "\n");
        EXPECT_EQ(askYesNo(s.console, "Go on? (y/n) "), yes) << answer;
    }
    // Leading blanks are not skipped, so " y" is refused, and an empty line is no default answer.
    for (const char* refused : {"Y", "N", "", " y", "x", "1"}) {
        ScriptedConsole s(std::string(refused) + "\ny\n");
        EXPECT_TRUE(askYesNo(s.console, "Go on? (y/n) "));
        EXPECT_EQ(s.transcript(), std::string("Go on? (y/n) ") + refused +
                                      "\nYou must enter (y)es or (n)o - use lower case\n"
                                      "Go on? (y/n) y\n");
    }
}

// Builds the expected flags from character numbers, which start at 1 and include both ends:
// selected(12, 2, 6) sets indices 1 to 5. The indexing is unchecked, so first must be at least 1
// and last at most count.
std::vector<bool> selected(int count, int first, int last) {
    std::vector<bool> flags(static_cast<std::size_t>(count), false);
    for (int c = first; c <= last; ++c) flags[static_cast<std::size_t>(c - 1)] = true;
    return flags;
}

TEST(CharacterRangeQuestion, SelectsEveryCharacterOnNo) {
    // One line is enough: after a no, asking for a range would hit the end of the input and throw.
    ScriptedConsole s("n\n");
    EXPECT_EQ(askCharacterRange(s.console, 12), selected(12, 1, 12));
    EXPECT_EQ(s.transcript(), "Select a contiguous subset of characters to test? (y/n) n\n");
}

TEST(CharacterRangeQuestion, RefusesBadRangesAndAsksAgainSilentlyForOneCharacter) {
    const std::string prompt = "Enter first and last character numbers: ";
    const std::string message = "You must enter two integers between 1 and 12 (smallest first)\n";
    // The "y" is used once. Each later line answers the range prompt, so a bad range does not
    // bring back the subset question.
    ScriptedConsole s("y\n5 5\n7 3\n0 4\n3 13\nabc\n4\n2.5 6\n2 6\n");
    EXPECT_EQ(askCharacterRange(s.console, 12), selected(12, 2, 6));
    EXPECT_EQ(s.transcript(), "Select a contiguous subset of characters to test? (y/n) y\n" +
                                  prompt + "5 5\n" +             // no message
                                  prompt + "7 3\n" + message +   // last below first
                                  prompt + "0 4\n" + message +   // first below 1
                                  prompt + "3 13\n" + message +  // last beyond the characters
                                  prompt + "abc\n" + message + prompt + "4\n" + message +
                                  prompt + "2.5 6\n" + message + prompt + "2 6\n");
}

TEST(CharacterRangeQuestion, AcceptsTheRangeBoundaries) {
    // Two characters are the smallest range, tried here at both ends. Blanks and tabs may surround
    // the numbers, and text after the second is ignored.
    const std::pair<const char*, std::pair<int, int>> ranges[] = {
        {"1 12", {1, 12}}, {"1 2", {1, 2}}, {"11 12", {11, 12}}, {" \t3   9  extra", {3, 9}}};
    for (const auto& [typed, range] : ranges) {
        ScriptedConsole s(std::string("y\n") + typed + "\n");
        EXPECT_EQ(askCharacterRange(s.console, 12), selected(12, range.first, range.second))
            << typed;
    }
}

TEST(TrialsQuestion, RefusesAnythingButAWholeNumberFrom1To2147483647) {
    const std::string prompt = "Enter number of trials (random permutations) : ";
    // 2147483648 is one above the largest 32-bit value, and the twenty nines do not fit 64 bits
    // either, so a reading that wraps round is caught. "12x" is refused because the number must
    // end at a blank or the line end.
    for (const char* refused : {"0", "-5", "2.5", "word", "", "2147483648",
                                "99999999999999999999", "+-3", "12x"}) {
        ScriptedConsole s(std::string(refused) + "\n1000\n");
        EXPECT_EQ(askTrials(s.console), 1000) << refused;
        EXPECT_EQ(s.transcript(), prompt + refused + "\nYou must enter a positive integer\n" +
                                      prompt + "1000\n");
    }
    const std::pair<const char*, std::int32_t> accepted[] = {
        {"1", 1}, {"2147483647", 2147483647}, {"100 more words", 100}, {"+7", 7}, {"\t 42", 42}};
    for (const auto& [typed, trials] : accepted) {
        ScriptedConsole s(std::string(typed) + "\n");
        EXPECT_EQ(askTrials(s.console), trials) << typed;
    }
}

class ClosedInput : public InTemporaryDirectory {};

TEST_F(ClosedInput, EndsTheRunAtEveryQuestionAndStop) {
    // 500 taxa are above the limit of 100, which brings the dialogue to its limit stop.
    writeFile("big.dat", "500 10\n");
    writeFile("old.txt", "x");
    struct Case { const char* typed; std::function<void(Console&)> ask; };
    // The typed lines bring each question to the point where it waits again, and the next read
    // finds the end of the input. "5 5" checks this for the silent repeat, which prints no message
    // on the way.
    const Case cases[] = {
        {"", [](Console& c) { dataFileDialogue(c, tarvenVariant()); }},
        {"missing.dat\n", [](Console& c) { dataFileDialogue(c, tarvenVariant()); }},
        {"big.dat\n", [](Console& c) { dataFileDialogue(c, tarvenVariant()); }},  // at the stop
        {"", [](Console& c) { outputFileDialogue(c, tarvenVariant(), dataFileNamed("big.dat")); }},
        {"old.txt\nY\n",
         [](Console& c) { outputFileDialogue(c, tarvenVariant(), dataFileNamed("big.dat")); }},
        {"", [](Console& c) { askYesNo(c, "? "); }},
        {"y\n5 5\n", [](Console& c) { askCharacterRange(c, 10); }},
        {"0\n", [](Console& c) { askTrials(c); }},
        {"", [](Console& c) { limitStop(c); }},
        {"", [](Console& c) { finalStop(c); }},
        {"\n", [](Console& c) { finalStop(c); }},  // Enter at a final stop ends the run too
    };
    for (const auto& c : cases) {
        ScriptedConsole s(c.typed);
        EXPECT_THROW(c.ask(s.console), RunAborted) << "typed: " << c.typed;
    }
}

}  // namespace
}  // namespace kelm
