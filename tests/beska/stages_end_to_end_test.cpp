// The BESKA stages and their driver run as a user runs them: typed answers on standard input, in
// a fresh directory, the files they leave compared with what was worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;

// Each search resumes one character after the last match, so overlapping matches count too. The
// dialogue tests compare with exact numbers, since a question asked once too often is as wrong as
// one never asked.
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bool exists(const ScratchDirectory& dir, const std::string& name) { return fs::exists(dir / name); }

// Fixes the seed at 42, so that shuffled data sets are the same from run to run and a test may
// vary the thread count alone. The error stream is appended to the console text: a message is
// found whichever stream it went to, but the order between the two streams is lost.
ProgramRun run(const ScratchDirectory& dir, const std::string& program, const std::string& answers,
               const std::string& threads = "1") {
    ProgramRun result = runInDirectory(dir.path(), program, answers,
                                       "KELM_SEED=42 KELM_THREADS=" + threads);
    result.console += result.errors;
    return result;
}

const std::string threeTaxa = "3 4 5 A C G T - my data\none ACGT\ntwo AC-T\nthree ?CGA\n";

TEST(BeskaConvertStage, DialogueConversionAndSettings) {
    const ScratchDirectory dir("kelm-beska");
    writeFile(dir / "d.dat", threeTaxa);
    writeFile(dir / "out.txt", "an old report");
    // The data file and a file of the procedure are refused as the output; the old report is
    // overwritten after a 'y'; three refused selections; a refused trial count.
    const ProgramRun result =
        run(dir, "beska-convert", "d.dat\nd.dat\nperm.tmp\nout.txt\ny\n0\n4\nx\n2\n0\n25\ny\n");
    ASSERT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(occurrences(result.console, "File d.dat cannot be created, try again"), 1);
    EXPECT_EQ(occurrences(result.console, "File perm.tmp cannot be created, try again"), 1);
    EXPECT_EQ(occurrences(result.console, "You must enter an integer: 1, 2 or 3"), 3);
    EXPECT_EQ(occurrences(result.console, "You must enter a positive integer"), 1);
    EXPECT_EQ(occurrences(result.console, "Maintain original positions of missing entries? (y/n) "), 1);
    EXPECT_NE(result.console.find("Converting ..\n"), std::string::npos) << result.console;
    EXPECT_NE(result.console.find("KELM 4.0 - File d.dat converted to convert.dat extended format"),
              std::string::npos);
    // Selection 2 leaves out AA? and CCC, which show a single state apart from the '?'. The count
    // in the head falls from 4 to 2, while the characters left keep their original numbers 3 and
    // 4.
    EXPECT_EQ(readFile(dir / "convert.dat"), "3 2  5 A C G T - my data\nG-G 3\nTTA 4\n");
    // 25 trials and selection 2, then the missing-entries answer with the selection again, then
    // the report's name. The later stages take their settings from these three lines.
    EXPECT_EQ(readFile(dir / "info.tmp"), "25 2\ny 2\nout.txt\n");
    // The stage empties the report it was allowed to overwrite and writes nothing into it.
    EXPECT_EQ(readFile(dir / "out.txt"), "");
    EXPECT_FALSE(exists(dir, "temp1.dat"));
    EXPECT_FALSE(exists(dir, "temp2.dat"));
}

TEST(BeskaConvertStage, NoMissingEntryLeavesTheModeUnasked) {
    const ScratchDirectory dir("kelm-beska");
    // The head has no symbols statement, so the empty line among the answers accepts the default
    // symbols. Neither '.' nor 'N' is a '?', so both pass into convert.dat unchanged and the
    // missing-entries question is not put.
    writeFile(dir / "d.dat", "2 3\na A.N\nb CGT\n");
    const ProgramRun result = run(dir, "beska-convert", "d.dat\n\nout.txt\n1\n7\n");
    ASSERT_EQ(result.status, 0) << result.console;
    EXPECT_NE(result.console.find("Symbols statement expected."), std::string::npos);
    EXPECT_EQ(occurrences(result.console, "Maintain original positions"), 0);
    // No statement in the data file: the default one follows the counts.
    EXPECT_EQ(readFile(dir / "convert.dat"), "2 3 5 A C G T -\nAC 1\n.G 2\nNT 3\n");
    // The '*' stands where a y or n would be and marks the question as not yet asked;
    // beska-permute looks for it and may then ask it itself.
    EXPECT_EQ(readFile(dir / "info.tmp"), "7 1\n* 1\nout.txt\n");
}

TEST(BeskaConvertStage, ADataFileNamedLikeAScratchFileIsKept) {
    const ScratchDirectory dir("kelm-beska");
    writeFile(dir / "temp1.dat", threeTaxa);
    writeFile(dir / "temp2.dat", "left by someone");
    const ProgramRun result = run(dir, "beska-convert", "temp1.dat\nout.txt\n1\n5\nn\n");
    ASSERT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(readFile(dir / "temp1.dat"), threeTaxa);
    // Only the scratch name that is also the data file is spared; temp2.dat is used and removed
    // whatever it held before.
    EXPECT_FALSE(exists(dir, "temp2.dat"));
    // Selection 1 keeps all four characters, even AA? and CCC, which selection 2 drops from the
    // same data.
    EXPECT_EQ(readFile(dir / "convert.dat"), "3 4 5 A C G T - my data\nAA? 1\nCCC 2\nG-G 3\nTTA 4\n");
}

TEST(BeskaConvertStage, FileEndingInsideARecordStops) {
    // The third record holds two of its four states when the file ends.
    const std::string truncated = "3 4 5 A C G T -\none ACGT\ntwo AC-T\nthree ?C\n";
    // The convert.dat of an earlier run is removed; a data file of that name is kept.
    for (const std::string dataName : {"d.dat", "convert.dat"}) {
        const ScratchDirectory dir("kelm-beska");
        writeFile(dir / "convert.dat", "3 4 5 A C G T -\nAAA 1\nCCC 2\nGGG 3\nTTT 4\n");
        // On the second pass this replaces the convert.dat written just above, so the input itself
        // bears the name of the stage's output.
        writeFile(dir / dataName, truncated);
        const ProgramRun result = run(dir, "beska-convert", dataName + "\nout.txt\n1\n10\nn\n\n");
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.console.find("Data file ends inside the record of taxon 3 - Press Control-Break"),
                  std::string::npos)
            << result.console;
        // A convert.dat left from an earlier run could be taken for the result of this one, so it
        // must go, unless it is the user's own data.
        EXPECT_EQ(exists(dir, "convert.dat"), dataName == "convert.dat") << dataName;
        if (dataName == "convert.dat") {
            EXPECT_EQ(readFile(dir / "convert.dat"), truncated);
        }
        EXPECT_FALSE(exists(dir, "info.tmp"));
    }
}

// A convert.dat and info.tmp as the conversion stage leaves them.
void writeConverted(const ScratchDirectory& dir, const std::string& convert,
                    const std::string& info) {
    writeFile(dir / "convert.dat", convert);
    writeFile(dir / "info.tmp", info);
}

TEST(BeskaPermuteStage, DataSetsInTheirLayoutForAnyThreadCount) {
    std::string first;
    for (const std::string threads : {"1", "3"}) {
        const ScratchDirectory dir("kelm-beska");
        writeConverted(dir, "3 4 5 A C G T - my data\nAA? 1\nCCC 2\nG-G 3\nTTA 4\n",
                       "20 1\nn 1\nout.txt\n");
        const ProgramRun result = run(dir, "beska-permute", "", threads);
        ASSERT_EQ(result.status, 0) << result.console;
        EXPECT_NE(result.console.find("KELM 4.0 - BESKA - Randomly permuted data sets prepared"),
                  std::string::npos);
        const std::string perm = readFile(dir / "perm.tmp");
        const auto lines = kelm::testing::lines(perm);
        // One head line, then 21 data sets, the observed one and 20 trials, each of four
        // characters and an empty line: 1 + 21 * 5 = 106.
        ASSERT_EQ(lines.size(), 1u + 21u * 5u);
        EXPECT_EQ(lines[0], "3 4 20  5 A C G T - my data");
        for (std::size_t set = 0; set <= 20; ++set) {
            const auto at = 1 + set * 5;
            // Each character keeps its states, the '?' moving with them.
            const char* observed[] = {"?AA", "CCC", "-GG", "ATT"};
            for (std::size_t j = 0; j < 4; ++j) {
                std::string sorted = lines[at + j];
                // Sorting takes the order out of the comparison and leaves only which states occur
                // and how often. '?' and '-' come before the letters in ASCII, hence "?AA" for AA?
                // and "-GG" for G-G.
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(sorted, observed[j]) << "data set " << set;
            }
            EXPECT_EQ(lines[at + 4], "");
        }
        // Data set 0 stands unshuffled; the sorted comparison above would not notice if it were
        // permuted as well.
        EXPECT_EQ(lines[1], "AA?");
        for (const char* scratch : {"new.tmp", "randfile.tmp", "temp.del"}) {
            EXPECT_FALSE(exists(dir, scratch)) << scratch;
        }
        EXPECT_EQ(readFile(dir / "info.tmp"), "20 1\nn 1\nout.txt\n");
        // The run on one thread sets the reference, and the run on three must give the same bytes.
        if (first.empty()) first = perm;
        EXPECT_EQ(perm, first) << threads << " threads";
    }
}

TEST(BeskaPermuteStage, MissingEntriesQuestionAskedHereAndKept) {
    const ScratchDirectory dir("kelm-beska");
    // An 'N' is no symbol: the conversion did not ask, this stage does.
    writeConverted(dir, "3 2  5 A C G T -\nANC 1\nGTT 2\n", "30 3\n* 3\nout.txt\n");
    // The capital Y is refused and the question put again; the y after it is taken.
    const ProgramRun result = run(dir, "beska-permute", "Y\ny\n");
    ASSERT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(occurrences(result.console, "You must enter (y)es or (n)o - use lower case"), 1);
    // The answer replaces the '*', and the other settings stay as they were.
    EXPECT_EQ(readFile(dir / "info.tmp"), "30 3\ny 3\nout.txt\n");
    const auto lines = kelm::testing::lines(readFile(dir / "perm.tmp"));
    for (std::size_t set = 0; set <= 30; ++set) EXPECT_EQ(lines[1 + set * 3][1], '?') << set;
}

TEST(BeskaPermuteStage, UnusableFilesEndTheStage) {
    const std::string manyCharacters = "2 5001  5 A C G T -\n";
    const struct {
        std::string convert;
        std::string info;
        int status;
        std::string message;
    } cases[] = {
        {"", "1 1\n* 1\nout.txt\n", 2, "Runtime error 2 at open convert.dat."},
        {"2 1  5 A C G T -\nAC 1\n", "", 2, "Runtime error 2 at open info.tmp."},
        {"2 1 my data\nAC 1\n", "1 1\n* 1\nout.txt\n", 106, "Runtime error 106"},
        {"2 1  5 A C G T -\nAC 1\n", "x 1\n* 1\nout.txt\n", 106, "Runtime error 106"},
        {"2 1  5 A C G T -\nAC 1\n", "\n", 106, "Runtime error 106 at info.tmp line 1."},
        {manyCharacters, "1 1\n* 1\nout.txt\n", 255,
         "Number of characters exceeds program limit of 5000 - Press Contol-Break"},
        {"501 1  5 A C G T -\n", "1 1\n* 1\nout.txt\n", 255,
         "Number of taxa exceed program limit of 500 - Press Control-Break"},
    };
    for (const auto& c : cases) {
        const ScratchDirectory dir("kelm-beska");
        // An empty text means the file is not created at all, which is what the two cases with
        // status 2 need.
        if (!c.convert.empty()) writeFile(dir / "convert.dat", c.convert);
        if (!c.info.empty()) writeFile(dir / "info.tmp", c.info);
        const ProgramRun result = run(dir, "beska-permute", "\n");
        EXPECT_EQ(result.status, c.status) << c.convert;
        EXPECT_NE(result.console.find(c.message), std::string::npos) << result.console;
    }
}

TEST(BeskaPermuteStage, FiveThousandCharactersAccepted) {
    const ScratchDirectory dir("kelm-beska");
    std::string convert = "2 5000  5 A C G T -\n";
    for (int j = 1; j <= 5000; ++j) convert += "AC " + std::to_string(j) + "\n";
    writeConverted(dir, convert, "1 1\n* 1\nout.txt\n");
    const ProgramRun result = run(dir, "beska-permute", "");
    ASSERT_EQ(result.status, 0) << result.console;
    // The limit of 5000 is itself allowed. One head line and two data sets of 5000 characters and
    // an empty line make 10003 lines.
    EXPECT_EQ(kelm::testing::lines(readFile(dir / "perm.tmp")).size(), 1u + 2u * 5001u);
}

TEST(BeskaDriver, RunsTheStagesInOrderOnOneInput) {
    // beska-convert's answers, then beska-permute's answer to its own question: no stage may
    // take in answers beyond its own, whether they come from a file or through a pipe.
    const std::string answers = "d.dat\n\nout.txt\n1\n4\ny\n";
    for (const bool piped : {false, true}) {
        const ScratchDirectory dir("kelm-beska");
        writeFile(dir / "d.dat", "3 2\na AN\nb CT\nc CG\n");
        std::string console;
        if (piped) {
            writeFile(dir / "answers.txt", answers);
            // What a stage reads ahead from a pipe cannot be put back for the next one, unlike
            // with a file, whose position can be reset. The shell reports the status of the last
            // command in the pipeline, so the check below sees that of beska and not of cat.
            const std::string command = "cd '" + dir.path().string() + "' && cat answers.txt | KELM_SEED=42 '" +
                                        KELM_BIN_DIR + "/beska' > console.txt 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0);
            console = readFile(dir / "console.txt");
        } else {
            const ProgramRun result = run(dir, "beska", answers);
            EXPECT_EQ(result.status, 0);
            console = result.console;
        }
        EXPECT_NE(console.find("converted to convert.dat extended format"), std::string::npos);
        EXPECT_NE(console.find("Randomly permuted data sets prepared"), std::string::npos) << console;
        // The y shows that the last answer reached the second stage; had the first one swallowed
        // it, the '*' would still be here.
        EXPECT_EQ(readFile(dir / "info.tmp"), "4 1\ny 1\nout.txt\n") << (piped ? "piped" : "file");
    }
}

TEST(BeskaDriver, StopsAtTheFirstStageThatFails) {
    const ScratchDirectory dir("kelm-beska");
    // The head announces three taxa and only two records follow, so the conversion fails.
    writeFile(dir / "d.dat", "3 2 5 A C G T -\na AN\nb CT\n");
    const ProgramRun result = run(dir, "beska", "d.dat\nout.txt\n1\n4\n\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.console.find("beska: stage beska-convert failed with status 255"),
              std::string::npos)
        << result.console;
    EXPECT_FALSE(exists(dir, "perm.tmp"));
}

TEST(BeskaDriver, AMissingStageStopsTheRunBeforeTheStagesAfterIt) {
    // A bin/ with the driver and every stage but beska-splits, and the splt.tmp of an earlier
    // run: beska-results must not make a report from it.
    const ScratchDirectory bin("kelm-beska-bin");
    // The driver is copied rather than linked, so that its own place is this directory even if a
    // link were followed; the stages can be links, as they are only looked up here.
    fs::copy_file(fs::path(KELM_BIN_DIR) / "beska", bin / "beska");
    for (const char* stage : {"beska-convert", "beska-permute", "beska-results"}) {
        fs::create_symlink(fs::path(KELM_BIN_DIR) / stage, bin / stage);
    }
    const ScratchDirectory dir("kelm-beska");
    writeFile(dir / "d.dat", "3 2 5 A C G T -\na AC\nb CT\nc CT\n");
    // One trial needs two blocks, for data sets 0 and 1. The file is therefore complete and
    // readable, and nothing in it would stop beska-results from using it.
    const std::string earlierBlock = "1\n011  3.00000000000000E+0000\n";
    writeFile(dir / "splt.tmp", earlierBlock + earlierBlock);
    writeFile(dir / "answers.txt", "d.dat\nout.txt\n1\n1\n");
    const std::string command = "cd '" + dir.path().string() + "' && '" + (bin / "beska").string() +
                                "' < answers.txt > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, from which the exit code has to be taken; -1 stands for a
    // run that did not exit normally. A shell that cannot find a command also gives 127, so the
    // message below is what ties the status to the missing stage.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 127);
    EXPECT_NE(readFile(dir / "console.txt")
                  .find("beska: stage beska-splits is not in " + bin.path().string() +
                        " (status 127); the later stages were not run"),
              std::string::npos)
        << readFile(dir / "console.txt");
    // perm.tmp shows that the two stages before the gap did run, and the empty out.txt, created by
    // the first, that no report was made.
    EXPECT_TRUE(exists(dir, "perm.tmp"));
    EXPECT_EQ(readFile(dir / "out.txt"), "");
}

}  // namespace
