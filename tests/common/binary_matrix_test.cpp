/*
 * Tests reading 0/1 matrices from text: taxon records first, then the preparation that sets the
 * ancestor apart and turns letters into states, and last the two full readers. The texts are
 * literals handed over in a TextReader. The full readers take the records and also look for
 * keyword lines that give codes or constraints, and they differ in where that search begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/binary_matrix.h"
#include "common/errors.h"

namespace kelm {
namespace {

// The states of one row as a string, for compact expectations.
std::string row(const BinaryMatrix& m, int taxon) {
    std::string states;
    for (int c = 0; c < m.characterCount; ++c) states.push_back(m.entry(taxon, c));
    return states;
}

BinaryMatrix records(const std::string& body, int taxa, int characters) {
    TextReader reader(body);
    return readTaxonRecords(reader, taxa, characters);
}

TEST(BinaryRecords, LayoutsReadTheSame) {
    struct Case {
        const char* name;
        const char* body;
    };
    // A record ends when its 10 states are read, not at a line end, so all five layouts give the
    // same two rows. The last one also lacks the final line end, which does not make it a cut
    // record.
    const Case cases[] = {
        {"one line", "alpha 0101100111\nbeta 1?10011000\n"},
        {"split 6 + 4", "alpha 010110\n0111\nbeta 1?1001\n1000\n"},
        {"blanks and tabs", "  \talpha\t0 1 0 1 1 0 0 1 1 1\n \tbeta 1?10 011000\n"},
        {"CR LF", "alpha 010110\r\n0111\r\nbeta 1?10011000\r\n"},
        {"name on its own line", "alpha\n0101100111\nbeta\n1?10011000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryMatrix m = records(c.body, 2, 10);
        EXPECT_EQ(row(m, 0), "0101100111");
        EXPECT_EQ(row(m, 1), "1?10011000");
        EXPECT_FALSE(m.polar);
        EXPECT_EQ(m.truncatedRecord, 0);
    }
}

// An asterisk counts at any place in the name, but in the first taxon's name alone.
TEST(BinaryRecords, AsteriskInFirstNameMakesDataPolar) {
    EXPECT_TRUE(records("Root* 01\nb 10\n", 2, 2).polar);
    EXPECT_TRUE(records("*Root 01\nb 10\n", 2, 2).polar);
    EXPECT_TRUE(records("Ro*ot 01\nb 10\n", 2, 2).polar);
    EXPECT_FALSE(records("Root 01\nb* 10\n", 2, 2).polar);
}

TEST(BinaryRecords, EmptyLinesInsideARecordAreCrossed) {
    // Read literally, the empty line would be a state of taxon a and taxon b's name would
    // become one of its states.
    const char* bodies[] = {"a 01\n\n10\nb 1100\n", "a 01\r\n\r\n\r\n10\r\nb 1100\r\n",
                            "a\n\n01\n \t\n\n10\n\nb 11\n\n00"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const BinaryMatrix m = records(body, 2, 4);
        EXPECT_EQ(row(m, 0), "0110");
        EXPECT_EQ(row(m, 1), "1100");
        EXPECT_EQ(m.truncatedRecord, 0);
    }
    // Empty lines before the end of the file leave the record cut short, as without them.
    EXPECT_EQ(records("a 0101\nb 01\n\n\n", 2, 4).truncatedRecord, 2);
}

TEST(BinaryRecords, FileEndingInsideTheMatrixNamesTheRecord) {
    EXPECT_EQ(records("a 0101\nb 01", 3, 4).truncatedRecord, 2);
    // Records are numbered from 1 and the first incomplete one is named; here both given records
    // are whole, so it is the third, which never starts. 0 means none was cut.
    EXPECT_EQ(records("a 0101\nb 0110\n", 3, 4).truncatedRecord, 3);
    EXPECT_EQ(records("a 0101\nb 0110", 2, 4).truncatedRecord, 0);
    const BinaryMatrix m = records("a 0101\nb 01", 2, 4);
    EXPECT_EQ(m.entry(1, 2), endOfFileChar);
}

TEST(BinaryRecords, ForeignSymbolsAreKept) {
    EXPECT_EQ(row(records("a 0X1-\n", 1, 4), 0), "0X1-");
}

TEST(BinaryPreparation, AncestorGoesApartAndLettersConvert) {
    BinaryMatrix m = records("anc* AB?B\nx ABBA\ny BA?A\n", 3, 4);
    prepareMatrix(m);
    ASSERT_TRUE(m.ancestorApart);
    // x and y move down to rows 0 and 1, and the ancestor no longer counts as a taxon.
    EXPECT_EQ(m.taxonCount, 2);
    EXPECT_EQ(row(m, 0), "0110");
    EXPECT_EQ(row(m, 1), "10?0");
    // The ancestor's row is converted with the others.
    EXPECT_EQ(std::string(m.ancestor.begin(), m.ancestor.end()), "01?1");
}

TEST(BinaryPreparation, LettersOnlyInLaterCharactersStayForeign) {
    // Both taxa have 0 or 1 in the first character; A and B in characters 2 and 3 do not start the
    // conversion.
    BinaryMatrix m = records("x 0AB1\ny 1BA0\n", 2, 4);
    prepareMatrix(m);
    EXPECT_EQ(row(m, 0), "0AB1");
    EXPECT_FALSE(m.ancestorApart);
    EXPECT_EQ(m.taxonCount, 2);
}

TEST(BinaryPreparation, AncestorLettersAloneDoNotTriggerConversion) {
    BinaryMatrix m = records("anc* A1\nx 01\n", 2, 2);
    prepareMatrix(m);
    EXPECT_EQ(m.ancestor[0], 'A');
}

TEST(BinaryStatements, TarvenCodesAfterTheRecords) {
    struct Case {
        const char* name;
        const char* file;
        bool given;
        std::vector<std::int64_t> codes;
    };
    // Text between the records and the keyword line is passed over, and the keyword line may hold
    // other words. Codes that run out leave 0 for the rest, but with no number after the keyword
    // the default 1, 2, 3, 4 stays and codesGiven is false. The search starts on the line after
    // the last record, so a word behind its states is not found.
    const Case cases[] = {
        {"none", "a 0101\nb 1010\n", false, {1, 2, 3, 4}},
        {"codes", "a 0101\nb 1010\nsome note\ncodes here\n1 1\n2 3\n", true, {1, 1, 2, 3}},
        {"cut off", "a 0101\nb 1010\ncodes\n5 6\n", true, {5, 6, 0, 0}},
        {"codes as last line", "a 0101\nb 1010\ncodes", false, {1, 2, 3, 4}},
        {"codes as last line ended", "a 0101\nb 1010\ncodes\n", false, {1, 2, 3, 4}},
        {"only after the records", "codes\na 0101\nb 1010\n", false, {1, 2, 3, 4}},
        {"rest of last record's line", "a 0101\nb 1010 codes\n7 7 7 7\n", false, {1, 2, 3, 4}},
        {"CR LF", "a 0101\r\nb 1010\r\ncodes\r\n1 1 2 2\r\n", true, {1, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextReader reader{std::string(c.file)};
        const BinaryMatrix m = readTarvenMatrix(reader, 2, 4);
        EXPECT_EQ(m.codesGiven, c.given);
        EXPECT_EQ(m.codes, c.codes);
    }
}

TEST(BinaryStatements, TarvenBadCodeIsFatal106) {
    TextReader reader{std::string("a 01\nb 10\ncodes\n1 x\n")};
    try {
        readTarvenMatrix(reader, 2, 2);
        FAIL() << "no error";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, invalidNumber);
    }
}

TEST(BinaryStatements, BrellanSearchesConstAfterRecordsAndCodesFromTheStart) {
    // A taxon named "codes" at the start of its line is taken as the keyword line.
    TextReader body{std::string("x 0101\ncodes 1010\nconst\n2 1 3\n")};
    const BinaryMatrix m = readBrellanMatrix(body, 2, 4);
    // The 2 after the const line says how many constraints follow, so 1 and 3 are the constraints.
    EXPECT_EQ(m.constraints, (std::vector<std::int64_t>{1, 3}));
    ASSERT_TRUE(m.codesGiven);
    // The codes are the numbers after the "codes" taxon line: its next line is "const", read
    // unchecked as 0, then 2 1 3.
    EXPECT_EQ(m.codes, (std::vector<std::int64_t>{0, 2, 1, 3}));
    EXPECT_FALSE(m.ancestorApart);
}

TEST(BinaryStatements, BrellanKeepsTheAncestorInRowZero) {
    TextReader reader{std::string("anc* 00\nx 01\ny 11\n")};
    const BinaryMatrix m = readBrellanMatrix(reader, 3, 2);
    EXPECT_TRUE(m.polar);
    // Unlike after prepareMatrix, the ancestor still counts as a taxon, so loops over ordinary
    // taxa must start at firstOrdinaryTaxon.
    EXPECT_EQ(m.taxonCount, 3);
    EXPECT_EQ(m.firstOrdinaryTaxon(), 1);
    EXPECT_EQ(m.ancestorState(1), '0');
}

}  // namespace
}  // namespace kelm
