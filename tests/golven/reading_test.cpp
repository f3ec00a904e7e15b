// GOLVEN's reading rules: rows over lines, held taxa, '?' for other symbols, the statements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "programs/golven/nesting_matrix.h"

namespace kelm::golven {
namespace {

// Reads rows and statements from `body` (the file after its header line); counts the menus.
struct Read {
    NestingMatrix matrix;
    int menus = 0;
};
Read readBody(const std::string& body, int taxa, int characters,
              StatementSet statements = StatementSet::codesAndParts) {
    TextReader reader(body);
    Read read;
    read.matrix = readNestingRows(reader, taxa, characters);
    readNestingStatements(reader, read.matrix, statements, [&] { ++read.menus; });
    markEligible(read.matrix);
    return read;
}

std::string entries(const NestingMatrix& m) { return std::string(m.entries.begin(), m.entries.end()); }

TEST(NestingRows, LayoutsThatReadAlike) {
    // Three taxa, four characters; column-major entries of the one-line form.
    const std::string expected = "010" "110" "001" "111";
    const char* layouts[] = {
        "a 0101\nb 1101\nc 0011\n",
        "  a 01 01\n\tb 1101\nc 0011\n",  // indented rows, blanks between states
        "a 01\n01\n\nb\n1101\n\n\nc 0011",  // rows over lines, empty lines, no last line end
        "a 0101\r\nb 1101\r\nc 0011\r\n",  // CR LF
    };
    for (const char* layout : layouts) {
        const Read r = readBody(layout, 3, 4);
        EXPECT_EQ(entries(r.matrix), expected) << layout;
        EXPECT_FALSE(r.matrix.anyHeld);
    }
}

TEST(NestingRows, HeldTaxaAndMissingSymbols) {
    const Read r = readBody("*a 0A1\nb 1-?\nc* 10 1\nd*x 01\n", 4, 3);
    EXPECT_EQ(r.matrix.held, (std::vector<bool>{true, false, true, true}));
    EXPECT_TRUE(r.matrix.anyHeld);
    // Column-major; 'A' and '-' read as '?'; the file ends before taxon 4's last state.
    EXPECT_EQ(entries(r.matrix), "0110" "??01" "1?1?");
    EXPECT_TRUE(r.matrix.hasMissingEntry());
}

TEST(NestingStatements, CodesAndParts) {
    struct Case {
        const char* statements;
        bool codesGiven;
        std::vector<std::int64_t> codes;
        int menus;
        std::string partitions;  // '.' for none
    };
    const Case cases[] = {
        {"", false, {1, 2, 3}, 0, "..."},
        {"codes\n5 5\n6\n", true, {5, 5, 6}, 0, "..."},
        {"codes", false, {1, 2, 3}, 0, "..."},    // keyword on the last line: no statement
        {"codes\n", false, {1, 2, 3}, 0, "..."},  // the same with its line end
        {"parts\n1 x 2\n", false, {1, 2, 3}, 1, "12."},  // cut short: the last in neither
        {"parts\n", false, {1, 2, 3}, 0, "..."},
        {"junk\nparts and more\n2\n2\n1\ncodes here\n1 1 1\n", true, {1, 1, 1}, 1, "221"},
        {"parts\n111\nparts\n222\n", false, {1, 2, 3}, 2, "222"},  // each statement has its menu
        {"codes\n1 2\n", true, {1, 2, 0}, 0, "..."},  // a code cut off by the end reads 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        const Read r = readBody(std::string("a 011\nb 110") + "\n" + c.statements, 2, 3);
        EXPECT_EQ(r.matrix.codesGiven, c.codesGiven);
        EXPECT_EQ(r.matrix.codes, c.codes);
        EXPECT_EQ(r.menus, c.menus);
        std::string partitions;
        for (const char p : r.matrix.partitions) partitions += p == noPartition ? '.' : p;
        EXPECT_EQ(partitions, c.partitions);
    }
}

TEST(NestingStatements, WhereOnlyCodesAreReadPartsIsNoStatementAndTheFirstCodesHold) {
    const Read r = readBody("a 011\nb 110\nparts\n12\ncodes\n3 3 4\ncodes\n5 5 5\n", 2, 3,
                            StatementSet::codesOnly);
    EXPECT_EQ(r.menus, 0);
    EXPECT_EQ(r.matrix.codes, (std::vector<std::int64_t>{3, 3, 4}));
}

TEST(NestingStatements, CodeThatIsNoNumberIsFatal) {
    try {
        readBody("a 011\nb 110\ncodes\n1 x 2\n", 2, 3);
        FAIL() << "no error";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, 106);
    }
}

}  // namespace
}  // namespace kelm::golven
