/*
 * Checks the text layout of a matrices file and its reading back, using real temporary files for
 * the writer and literal strings for the reader. A sample record is written through the fixture,
 * and the text is then compared whole, cut into lines and counted, or fed to readMatricesFile.
 * Reader tests go further than the writer's own layout: they pack sections together, break off the
 * text early or put a word in place of a number, and expect either the parsed fields or a
 * FatalError.
 */
#include "programs/brellan/matrices_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "tests/support/program_run.h"

namespace kelm {
namespace {

namespace fs = std::filesystem;

// Builds a record whose values vary by position, so that a shifted or swapped entry shows up in a
// comparison. Codes cycle through 1 to 3 and minority counts through 0 to 3, one digit each, which
// the width-based counting below relies on. The asterisk in the header text must not be mistaken
// for the marker that opens the codes.
MatricesFile sample(int characters) {
    MatricesFile f;
    f.taxonCount = 7;
    f.characterCount = characters;
    f.headerText = " my * data";
    f.outputName = "ranking.txt";
    const auto n = static_cast<std::size_t>(characters);
    for (int c = 0; c < characters; ++c) {
        f.codes.push_back(c % 3 + 1);
        f.minorityCounts.push_back(c % 4);
    }
    f.probabilities.resize(n * n);
    f.compatible.resize(n * n);
    for (std::size_t k = 0; k < n * n; ++k) {
        // Index k is row * n + column, so multiples of n + 1 are the diagonal: for n = 3 these are
        // 0, 4 and 8. Other entries run from 1/2 to 1/8; k = 1 gives 1/3.
        f.probabilities[k] = k % (n + 1) == 0 ? 1.0 : 1.0 / static_cast<double>(k % 7 + 2);
        f.compatible[k] = k % 5 == 0 ? 0 : 1;
    }
    f.ccsrLine = matrixCcsrLine(1.25);
    f.deviateLine = matrixDeviateLine(-0.5);
    return f;
}

class MatricesFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() /
                ("kelm_matrices_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Removing a path that does not exist is no error, so a test that writes nothing still tears
    // down cleanly.
    void TearDown() override { fs::remove(path_); }

    // Closes the writer before reading, so that the text compared is the finished file and not one
    // with output still pending.
    std::string written(const MatricesFile& file) {
        TextWriter out(path_.string());
        writeMatricesFile(out, file);
        out.close();
        return kelm::testing::readFile(path_);
    }

    fs::path path_;
};

// Keeps what follows the last newline as a line of its own, even when empty: "a\n" gives "a" and
// "", while "a\nb" gives "a" and "b". The loop ends through the break.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Entries on each line from the line after `marker` up to the next empty line.
std::vector<int> entriesPerLine(const std::vector<std::string>& lines, const std::string& marker,
                                std::size_t entryWidth) {
    std::vector<int> counts;
    auto it = std::find(lines.begin(), lines.end(), marker);
    // A missing marker gives an empty list, so the caller's comparison fails instead of reading
    // past the end. Only the first line equal to the marker is used.
    if (it == lines.end()) return counts;
    for (++it; it != lines.end() && !it->empty(); ++it) {
        // Division drops a remainder, so extra characters narrower than one entry would not change
        // the count.
        counts.push_back(static_cast<int>(it->size() / entryWidth));
    }
    return counts;
}

TEST_F(MatricesFileTest, LaysOut120CharactersWithTheLineBreakRules) {
    const MatricesFile file = sample(120);
    const std::string text = written(file);
    const auto lines = linesOf(text);

    // " 1" to " 3": two characters per code entry.
    EXPECT_EQ(entriesPerLine(lines, "*", 2), (std::vector<int>{36, 36, 36, 12}));
    // Two empty lines between the codes and the first row marker.
    const auto codesEnd = std::find(lines.begin(), lines.end(), "*") + 5;
    // The marker line and four code lines come first, which puts the first empty line at offset 5.
    EXPECT_EQ(*codesEnd, "");
    EXPECT_EQ(*(codesEnd + 1), "");
    EXPECT_EQ(*(codesEnd + 2), "1*");

    // 120 probabilities at ten a line fill twelve lines exactly, for the first row and the last
    // alike.
    const std::vector<int> tens(12, 10);
    EXPECT_EQ(entriesPerLine(lines, "1*", 18), tens);
    EXPECT_EQ(entriesPerLine(lines, "120*", 18), tens);
    // The second "1*" is the compatibility matrix's first row.
    const auto secondRow = std::find(std::find(lines.begin(), lines.end(), "1*") + 1, lines.end(), "1*");
    ASSERT_NE(secondRow, lines.end());
    // Each compatibility entry takes two characters, so 50 fit on a line: 120 entries give 50, 50
    // and 20, or 100, 100 and 40 characters.
    EXPECT_EQ((secondRow + 1)->size(), 100u);
    EXPECT_EQ((secondRow + 2)->size(), 100u);
    EXPECT_EQ((secondRow + 3)->size(), 40u);

    // Minority counts 0 to 3 and a blank each: 25 a line, the last line of 20 not ended.
    EXPECT_EQ(entriesPerLine(lines, "%", 2), (std::vector<int>{25, 25, 25, 25, 20}));
    EXPECT_NE(text.back(), '\n');
}

TEST_F(MatricesFileTest, EndsTheMinoritySectionOnceWhenTheLastEntryIsA25th) {
    const std::string text = written(sample(25));
    // Count 25 has index 24 and 24 % 4 = 0, hence the "0 ". It fills its line and also ends the
    // section, so two rules could each add a newline; just one may appear.
    EXPECT_EQ(text.substr(text.size() - 3), "0 \n");
    EXPECT_NE(text.substr(text.size() - 2), "\n\n");
}

TEST_F(MatricesFileTest, WritesTheFlagsLineWithAndWithoutAConstraintList) {
    MatricesFile codes = sample(3);
    codes.codesGiven = true;
    // M stands for codesGiven here, and below H for polar and C for constraintGiven. After C come
    // the number of constraints and the list itself, then an empty line that is absent without a
    // list.
    EXPECT_NE(written(codes).find("\nranking.txt\n N M N\n*\n 1 2 3\n\n\n1*\n"), std::string::npos);

    MatricesFile constrained = sample(3);
    constrained.polar = true;
    constrained.constraintGiven = true;
    constrained.constraints = {4, 7, 9};
    EXPECT_NE(written(constrained).find("\n H I C 3 4 7 9\n\n*\n"), std::string::npos);
}

TEST_F(MatricesFileTest, ProbabilitiesTakeSeventeenCharactersAndABlank) {
    MatricesFile file = sample(2);
    file.probabilities = {1.0, 0.4, 0.1, 1.0};
    EXPECT_NE(written(file).find("\n1*\n 1.0000000000E+00  4.0000000000E-01 \n\n2*\n"
                                 " 1.0000000000E-01  1.0000000000E+00 \n"),
              std::string::npos);
}

TEST_F(MatricesFileTest, ReadsBackWhatItWrites) {
    const MatricesFile file = sample(37);
    TextReader reader(written(file));
    const MatricesFile read = readMatricesFile(reader);
    EXPECT_EQ(read.taxonCount, 7);
    EXPECT_EQ(read.characterCount, 37);
    // The blank written after the character count leads the header text.
    EXPECT_EQ(read.headerText, "  my * data");
    EXPECT_EQ(read.outputName, "ranking.txt");
    EXPECT_EQ(read.codes, file.codes);
    EXPECT_EQ(read.compatible, file.compatible);
    EXPECT_EQ(read.minorityCounts, file.minorityCounts);
    EXPECT_EQ(read.ccsrLine, "Matrix CCSR =   1.2500");
    EXPECT_EQ(read.deviateLine, "Matrix Normal Deviate =  -0.5000");
    ASSERT_EQ(read.probabilities.size(), file.probabilities.size());
    for (std::size_t k = 0; k < file.probabilities.size(); ++k) {
        // Ten decimals are written, so 1/3 comes back as 0.33333333330 and exact equality would
        // fail.
        EXPECT_NEAR(read.probabilities[k], file.probabilities[k], 1e-10);
    }
}

TEST(MatricesFileReader, DependsOnlyOnMarkersAndCounts) {
    // Everything on as few lines as possible, a constraint list and an asterisk in the header.
    TextReader reader(
        "title\n3 2 head*er\nout.txt\n H M C 2 2 1\n* 5 6 1*\n1\n0.25 2*\n0.25 1 1*\n"
        "1 0\n2*\n0 1\n#\nMatrix CCSR =   4.0000\nMatrix Normal Deviate =   0.0000\n%\n1 2 ");
    const MatricesFile read = readMatricesFile(reader);
    EXPECT_TRUE(read.polar);
    EXPECT_TRUE(read.codesGiven);
    EXPECT_TRUE(read.constraintGiven);
    EXPECT_EQ(read.constraints, (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(read.codes, (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(read.probabilities, (std::vector<double>{1, 0.25, 0.25, 1}));
    EXPECT_EQ(read.compatible, (std::vector<std::uint8_t>{1, 0, 0, 1}));
    EXPECT_EQ(read.minorityCounts, (std::vector<int>{1, 2}));
}

TEST(MatricesFileReader, TextWhereANumberBelongsIsFatal) {
    TextReader reader("title\n3 1 h\nout\n N I N\n*\n 1\n\n\n1*\n one \n"
                      "#\nMatrix CCSR = 0\nMatrix Normal Deviate = 0\n%\n1 ");
    try {
        readMatricesFile(reader);
        // FAIL leaves the test without throwing, so the handler below sees only what the reader
        // throws.
        FAIL() << "expected a fatal error";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, invalidNumber);
    }
}

// BRELLAN broken off at its no-incompatibility stop leaves both matrices and no more; the
// zeros read past the end would give a ranking of nothing.
TEST(MatricesFileReader, AFileThatEndsBeforeItsLastSectionsIsFatal) {
    const std::string matrices = "title\n3 1 h\nout\n N I N\n*\n 1\n\n\n1*\n 1 \n\n1*\n 1\n";
    const std::pair<std::string, std::string> cases[] = {
        {matrices, "kelm.tmp, which ends before its statistics"},
        {matrices + "\n#\nMatrix CCSR = 0\nMatrix Normal Deviate = 0\n",
         "kelm.tmp, which ends before its minority-state counts"},
    };
    for (const auto& [text, where] : cases) {
        TextReader reader(text);
        try {
            readMatricesFile(reader);
            // ADD_FAILURE lets the loop go on, so the second case is still tried if the first one
            // does not throw.
            ADD_FAILURE() << "expected a fatal error at " << where;
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, invalidNumber);
            EXPECT_EQ(error.location, where);
        }
    }
}

TEST(MatricesFileReader, RefusesACharacterCountBeyondTheLimit) {
    TextReader reader("title\n3 100000 h\nout\n N I N\n");
    MatricesFile file;
    // Calls the head reader alone, so the refusal has to come before the matrices, which would
    // need 100000 * 100000 entries each.
    EXPECT_THROW(readMatricesHead(reader, file), FatalError);
}

}  // namespace
}  // namespace kelm
