/*
 * Checks how a symbol data file held in a string becomes a SymbolMatrix, and what the console
 * shows on the way. Reading goes through three steps on one reader, in a fixed order: the header
 * sets the size and the symbols, the rows fill the states, names and marks, and the trailing
 * statements bring codes and parts. One helper runs the header step alone, so that tests can look
 * at refused headers and prompts; another runs all three and returns the finished matrix. Tables
 * of cases cover the layouts, and single tests cover prompts, errors and the hook for missing
 * entries.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "common/errors.h"
#include "common/symbol_matrix.h"

namespace kelm {
namespace {

// A console fed with `typed` lines; what the program shows collects in `shown`.
struct TestConsole {
    // The three empty lines answer the wait for default symbols, so a header without a symbols
    // statement can still be accepted. An empty `typed` gives end of input at once.
    explicit TestConsole(const std::string& typed = "\n\n\n") : in(typed), console(in, out, false, false) {}
    std::string shown() const { return out.str(); }
    // Both streams must stay declared before console: members are built in order of declaration,
    // and console is handed the two.
    std::istringstream in;
    std::ostringstream out;
    Console console;
};

// Keeps the file along with the matrix because its reader stands where the header ended; the rows
// must be read on from there.
struct HeaderResult {
    HeaderOutcome outcome;
    SymbolMatrix matrix;
    DataFile file;
    std::string shown;
};

// Checks nothing itself, so callers can examine a refused header. The variant does not follow from
// the format: a caller that gives only a format gets the MOSKET variant, and tests of another
// program's wording or limits must pass both.
HeaderResult readHeader(const std::string& content, const SymbolFormat& format,
                        const ProgramVariant& variant = mosketVariant()) {
    TestConsole io;
    HeaderResult result;
    result.file.reader = TextReader(content);
    result.outcome = readSymbolHeader(io.console, variant, result.file, format, result.matrix);
    result.shown = io.shown();
    return result;
}

// Rows need the matrix size and symbols from the header, and trailing statements start where the
// rows end, so the three calls cannot change places. A refused header is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value; reading then goes on.
SymbolMatrix readAll(const std::string& content, const SymbolFormat& format = mosketSymbolFormat()) {
    HeaderResult header = readHeader(content, format);
    EXPECT_EQ(header.outcome, HeaderOutcome::accepted);
    readSymbolRows(header.file.reader, header.matrix, format);
    readTrailingStatements(header.file.reader, header.matrix, format);
    return header.matrix;
}

// The states of every taxon, row after row, as one string per taxon joined by '|'.
std::string rows(const SymbolMatrix& m) {
    std::string text;
    for (int t = 0; t < m.taxonCount; ++t) {
        if (t > 0) text += '|';
        for (int k = 0; k < m.characterCount; ++k) text += m.state(t, k);
    }
    return text;
}

// The format is held by address, so it must outlive the case; the format functions return
// references that allow this.
struct HeaderCase {
    const char* name;
    const char* firstLine;
    const SymbolFormat* format;
    const char* symbols;  // the five slots
    bool defaults;
    const char* headerText;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class HeaderCases : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCases, SymbolsAndHeaderText) {
    const HeaderCase& c = GetParam();
    // The added row gives the reader something after the header line. Every case begins with "1
    // 2", which the two count checks below rely on.
    const HeaderResult r = readHeader(std::string(c.firstLine) + "\nt1 AC\n", *c.format);
    ASSERT_EQ(r.outcome, HeaderOutcome::accepted);
    EXPECT_EQ(std::string(r.matrix.symbols.slots.begin(), r.matrix.symbols.slots.end()), c.symbols);
    EXPECT_EQ(r.matrix.defaultSymbolsUsed, c.defaults);
    EXPECT_EQ(r.matrix.headerText, c.headerText);
    EXPECT_EQ(r.file.headerText, c.headerText);
    EXPECT_EQ(r.matrix.taxonCount, 1);
    EXPECT_EQ(r.matrix.characterCount, 2);
    // Compares two truth values, so the prompt must appear when the defaults are used and must be
    // absent when they are not.
    EXPECT_EQ(r.shown.find("Symbols statement expected.") != std::string::npos, c.defaults);
}

// The symbol count is held between 2 and 5: 1 reads two symbols, and 7 reads A to E and leaves "
// F" as header text. In the same way 1999 becomes five, which takes "annua" from "annual" and
// leaves "l". Slots that get no symbol hold '&'. With a count of 2, "\tX\tY" gives X and Y where
// tabs are skipped, but tab and X where a tab is a symbol, with "\tY" left over.
INSTANTIATE_TEST_SUITE_P(
    Statements, HeaderCases,
    ::testing::Values(
        HeaderCase{"FourSymbols", "1 2 4 A C G T my data", &mosketSymbolFormat(), "ACGT&", false, " my data"},
        HeaderCase{"CountOneReadsTwo", "1 2 1 X Y rest", &mosketSymbolFormat(), "XY&&&", false, " rest"},
        HeaderCase{"CountSevenReadsFive", "1 2 7 A B C D E F", &mosketSymbolFormat(), "ABCDE", false, " F"},
        HeaderCase{"StatementEndsEarly", "1 2 3 X", &mosketSymbolFormat(), "X&&&&", false, ""},
        HeaderCase{"TextInsteadOfStatement", "1 2 my data", &mosketSymbolFormat(), "ACGT-", true, " my data"},
        HeaderCase{"NothingAfterCounts", "1 2", &mosketSymbolFormat(), "ACGT-", true, ""},
        HeaderCase{"YearTakenAsStatement", "1 2 1999 annual", &mosketSymbolFormat(), "annua", false, "l"},
        HeaderCase{"TabsSkippedInMosket", "1 2 2\tX\tY z", &mosketSymbolFormat(), "XY&&&", false, " z"},
        HeaderCase{"TabIsASymbolInPelmor", "1 2 2\tX\tY", &pelmorSymbolFormat(), "\tX&&&", false, "\tY"},
        HeaderCase{"TabIsASymbolInDestrimo", "1 2 2 X\tY", &destrimoSymbolFormat(), "X\t&&&", false, "Y"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The search for a symbol count runs past the end of the counts line, so the taxon name 4 is taken
// as the count. The symbols A, C and G follow, the line ends before a fourth, and two slots stay
// '&'.
TEST(SymbolHeader, NumericFirstNameTakenAsStatementWithoutOne) {
    const HeaderResult r = readHeader("2 3\n4 A C G\n5 T T T\n", mosketSymbolFormat());
    EXPECT_FALSE(r.matrix.defaultSymbolsUsed);
    EXPECT_EQ(std::string(r.matrix.symbols.slots.begin(), r.matrix.symbols.slots.end()), "ACG&&");
}

// The two wordings differ only in the capital of "Break", and find tells them apart because it
// respects case.
TEST(SymbolHeader, DefaultsWaitUsesTheProgramsWording) {
    EXPECT_NE(readHeader("1 2 x\n", pelmorSymbolFormat(), pelmorVariant())
                  .shown.find("Press Enter to use default settings; Control-break to abort "),
              std::string::npos);
    EXPECT_NE(readHeader("1 2 x\n", mosketSymbolFormat())
                  .shown.find("Press Enter to use default settings; Control-Break to abort "),
              std::string::npos);
}

// Calls the reader directly because readHeader always types three lines. With no input left, the
// wait must throw instead of accepting the defaults.
TEST(SymbolHeader, EndOfInputAtTheDefaultsWaitEndsTheRun) {
    TestConsole io("");
    DataFile file;
    file.reader = TextReader("1 2 x\n");
    SymbolMatrix m;
    EXPECT_THROW(readSymbolHeader(io.console, mosketVariant(), file, mosketSymbolFormat(), m),
                 RunAborted);
}

// Zero taxa count as bad numbers, while 51 and 101 are each one above the limit of their program.
TEST(SymbolHeader, BadCountsAndLimitsAskAgain) {
    const auto bad = readHeader("0 12\n", mosketSymbolFormat());
    EXPECT_EQ(bad.outcome, HeaderOutcome::askAgain);
    EXPECT_NE(bad.shown.find("Input file Error - Numbers of taxa and characters expected"), std::string::npos);
    const auto taxa = readHeader("51 10\n", mosketSymbolFormat());
    EXPECT_EQ(taxa.outcome, HeaderOutcome::askAgain);
    EXPECT_NE(taxa.shown.find("Number of taxa exceed program limit of 50 - Press Control-Break"), std::string::npos);
    // Despite the variable's name, it is again the first number, the taxa, that is over the limit.
    const auto characters = readHeader("101 10\n", pelmorSymbolFormat(), pelmorVariant());
    EXPECT_NE(characters.shown.find("limit of 100 - Press Control-Break"), std::string::npos);
}

struct RowsCase {
    const char* name;
    const char* file;
    const SymbolFormat* format;
    const char* states;
    const char* marked;  // '1' per marked taxon
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

class RowsCases : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RowsCases, StatesAndMarks) {
    const RowsCase& c = GetParam();
    const SymbolMatrix m = readAll(c.file, *c.format);
    EXPECT_EQ(rows(m), c.states);
    std::string marks;
    for (const bool mark : m.marked) marks += mark ? '1' : '0';
    EXPECT_EQ(marks, c.marked);
    // The flag for the whole matrix must agree with the marks of the single taxa.
    EXPECT_EQ(m.anyMarked, marks.find('1') != std::string::npos);
}

const SymbolFormat& mosket = mosketSymbolFormat();
const SymbolFormat& pelmor = pelmorSymbolFormat();

// In "a .CG" the dot has no earlier taxon to copy and becomes '?'; "b A.T" then takes C from the
// first row, and "c ..?" copies '?' and C. With the symbols A C G T stated, the fifth slot is '&',
// so '&' is a state and '-' is missing. When the file ends early, the remaining entries, whole
// rows included, are missing.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RowsCases,
    ::testing::Values(
        RowsCase{"OneRunOfStates", "2 4\na ACGT\nb TGCA\n", &mosket, "ACGT|TGCA", "00"},
        RowsCase{"BlanksAndThreeLines", "2 4\na A C\n G\n\tT\nb T GCA\n", &mosket, "ACGT|TGCA", "00"},
        RowsCase{"NameAloneOnItsLine", "2 2\n  a\nAC\n   b CA\n", &mosket, "AC|CA", "00"},
        RowsCase{"BlankLinesBetweenRows", "2 2\n\na AC\n\n\n  b CA\n", &mosket, "AC|CA", "00"},
        RowsCase{"BlankLinesInsideARow", "2 2\na A\n\n\nC\nb CA\n", &mosket, "AC|CA", "00"},
        RowsCase{"CrLfLineEnds", "2 2\r\na A\r\n\r\nC\r\nb CA\r\n", &mosket, "AC|CA", "00"},
        RowsCase{"DotCopiesFirstTaxon", "3 3\na .CG\nb A.T\nc ..?\n", &mosket, "?CG|ACT|?C?", "000"},
        RowsCase{"DotIsMissingInPelmor", "2 2\na AC\nb .C\n", &pelmor, "AC|?C", "00"},
        RowsCase{"LowerCaseIsMissing", "2 2\na ac\nb Nx\n", &mosket, "??|??", "00"},
        RowsCase{"UnfilledSlotIsAState", "2 3 4 A C G T\na A&C\nb &-G\n", &mosket, "A&C|&?G", "00"},
        RowsCase{"MarksAnywhereInName", "4 1\n*a A\nb*c C\nd* G\ne T\n", &mosket, "A|C|G|T", "1110"},
        RowsCase{"FileEndsEarly", "3 3\na AC", &mosket, "AC?|???|???", "000"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Taxon t2 has two missing entries in the first file, yet one call is expected; the second file
// has none and expects no call.
TEST(SymbolRows, MissingEntryHookRunsOnceAtTheFirstMissingEntry) {
    for (const auto& [file, expected] : {std::pair{"2 2 x\nt1 AC\nt2 ??\n", 1}, {"2 2 x\nt1 AC\nt2 GT\n", 0}}) {
        HeaderResult header = readHeader(file, mosket);
        int calls = 0;
        readSymbolRows(header.file.reader, header.matrix, mosket, [&] {
            EXPECT_EQ(header.matrix.state(1, 0), missingState);  // asked once the entry is stored
            ++calls;
        });
        EXPECT_EQ(calls, expected) << file;
    }
}

// Blanks before a name are dropped and a tab ends it, but the '*' that marks a taxon stays in the
// name.
TEST(SymbolRows, NamesAreKeptWithTheirMarks) {
    const SymbolMatrix m = readAll("2 1\n  *first A\nsecond\tC\n");
    EXPECT_EQ(m.names, (std::vector<std::string>{"*first", "second"}));
}

struct TrailingCase {
    const char* name;
    const char* after;  // what follows the rows "a AC\nb CA\nc GG" of three characters
    bool codesGiven;
    std::vector<std::int64_t> codes;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const TrailingCase& c, std::ostream* out) { *out << c.name; }

class TrailingCases : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingCases, Codes) {
    // The last row has no line end of its own, so each case must supply it at the start of its
    // text.
    const SymbolMatrix m = readAll(std::string("3 3\na ACG\nb CAT\nc GGA") + GetParam().after);
    EXPECT_EQ(m.codesGiven, GetParam().codesGiven);
    EXPECT_EQ(m.codes, GetParam().codes);
}

// A line that begins with the keyword counts, and the rest of that line is ignored: the 9 9 after
// "codes and more" are not codes. Codes may spread over lines, and a single 8 for three characters
// gives 8, 0, 0. A keyword with nothing but blank lines after it leaves the default numbering 1,
// 2, 3 and codesGiven false.
INSTANTIATE_TEST_SUITE_P(
    Statements, TrailingCases,
    ::testing::Values(
        TrailingCase{"None", "\n", false, {1, 2, 3}},
        TrailingCase{"OverSeveralLines", "\ncodes\n5\n5 7\n", true, {5, 5, 7}},
        TrailingCase{"AfterOtherLines", "\nnotes here\ncodes and more 9 9\n1 1 2", true, {1, 1, 2}},
        TrailingCase{"CapitalOrBlankIsNoKeyword", "\nCodes\n codes\n4 4 4\n", false, {1, 2, 3}},
        TrailingCase{"KeywordOnLastLine", "\ncodes", false, {1, 2, 3}},
        TrailingCase{"KeywordWithOnlyBlankLinesAfter", "\ncodes\n\n  \n", false, {1, 2, 3}},
        TrailingCase{"FewerCodesReadAsZero", "\ncodes\n8\n", true, {8, 0, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Missing codes read as zero, but text in place of a number ends the reading. The error is caught
// by hand because its code is compared as well as its type.
TEST(TrailingStatements, CodeThatIsNotANumberIsFatal) {
    try {
        readAll("1 2\na AC\ncodes\n1 x\n");
        FAIL() << "no error";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, invalidNumber);
    }
}

TEST(TrailingStatements, PartsAndCodesInEitherOrder) {
    const auto& destrimo = destrimoSymbolFormat();
    const SymbolMatrix first = readAll("1 4\na ACGT\nparts\n1215\ncodes\n1 1 2 3\n", destrimo);
    EXPECT_TRUE(first.partsGiven);
    EXPECT_EQ(first.partLabels, "1215");
    // The count is the highest digit among the labels, not the number of different labels: 1, 2
    // and 5 are three labels but give 5. In "123x" below, the x does not raise it above 3.
    EXPECT_EQ(first.partitionCount, 5);
    EXPECT_TRUE(first.codesGiven);
    EXPECT_EQ(first.codes, (std::vector<std::int64_t>{1, 1, 2, 3}));

    const SymbolMatrix second = readAll("1 4\na ACGT\ncodes\n4 3 2 1\nparts\n123x\n", destrimo);
    EXPECT_EQ(second.codes, (std::vector<std::int64_t>{4, 3, 2, 1}));
    EXPECT_EQ(second.partLabels, "123x");
    EXPECT_EQ(second.partitionCount, 3);

    const SymbolMatrix none = readAll("1 2\na AC\ncodes\n1 2\n", destrimo);
    EXPECT_FALSE(none.partsGiven);
    // Without a parts statement the count is 2.
    EXPECT_EQ(none.partitionCount, 2);
    // MOSKET knows no parts statement: its keyword line is skipped like any other.
    EXPECT_FALSE(readAll("1 2\na AC\nparts\n12\n").partsGiven);
}

struct PartsCase {
    const char* name;
    const char* after;  // what follows the rows of six characters
    bool partsGiven;
    const char* labels;
    int partitionCount;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const PartsCase& c, std::ostream* out) { *out << c.name; }

class PartsCases : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PartsCases, Labels) {
    const SymbolMatrix m = readAll(std::string("2 6\na ACGTAC\nb CAGTCA\n") + GetParam().after,
                                   destrimoSymbolFormat());
    EXPECT_EQ(m.partsGiven, GetParam().partsGiven);
    // Labels are compared only when a statement was found; the partition count is checked in both
    // cases.
    if (m.partsGiven) {
        EXPECT_EQ(m.partLabels, GetParam().labels);
    }
    EXPECT_EQ(m.partitionCount, GetParam().partitionCount);
}

// In "1a2.4?" all six characters are labels, but only the digits settle the count, here 4. With
// three labels for six characters, the other three are filled with the character 0x1a and the
// count stays 3. A keyword without labels after it is treated as no statement.
INSTANTIATE_TEST_SUITE_P(
    Statements, PartsCases,
    ::testing::Values(
        PartsCase{"OneRun", "parts\n121212\n", true, "121212", 2},
        // Blanks, tabs and line ends between labels are no labels.
        PartsCase{"WrappedOverThreeLines", "parts\n12\n1 2\r\n\t15\n", true, "121215", 5},
        PartsCase{"OtherCharactersAreLabels", "parts\n1a2.4?\ncodes\n1 2 3 4 5 6\n", true, "1a2.4?", 4},
        // Labels missing at the end of the file put those characters into no partition.
        PartsCase{"EndsEarly", "parts\n123", true, "123\x1a\x1a\x1a", 3},
        PartsCase{"KeywordOnLastLine", "parts", false, "", 2},
        PartsCase{"KeywordWithOnlyBlankLinesAfter", "parts\n\n \t\n", false, "", 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace kelm
