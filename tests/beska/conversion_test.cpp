// The conversion stage's work on the data file: rows transposed, the character filter, the
// first line of convert.dat.
#include <gtest/gtest.h>

#include "programs/beska/conversion.h"
#include "tests/support/program_run.h"

namespace {

using namespace kelm;
using namespace kelm::beska;
using kelm::testing::readFile;
using kelm::testing::ScratchDirectory;

// Three taxa, four characters; the third row runs over two lines with blanks between states.
const std::string threeTaxa = "3 4 5 A C G T - my data\none ACGT\ntwo\tAC-T\nthree ?C\n G A\n";

// Takes a data text through the whole conversion and returns the file written. The counts 3 and 4
// are fixed, so each text passed in must hold three taxa and four characters, and the filter
// always judges by the default symbols.
std::string converted(const std::string& data, CharacterFilter filter, bool defaults = false) {
    TextReader reader{data};
    const TransposedMatrix matrix = readTransposed(reader, 3, 4);
    // The matrix has already consumed the text, and the first line is needed once more for the
    // output header.
    reader.rewind();
    const FirstLine first = splitFirstLine(reader.readToLineEnd());
    const std::vector<bool> retained = retainedCharacters(matrix, SymbolSet::defaults(), filter);
    const auto kept = static_cast<int>(std::count(retained.begin(), retained.end(), true));
    const ScratchDirectory dir("kelm-beska-convert");
    const auto path = (dir / "convert.dat").string();
    writeConvertFile(path, convertHeaderLine(first, filter, 3, kept, defaults), matrix, retained);
    return readFile(path);
}

// Each output row is one character: the three taxa's states, then its number in the input, which
// survives filtering. AA? and CCC show a single state and drop out of the split-informative set.
// With three taxa, no two states can each occur twice, so nothing is parsimony-informative.
TEST(BeskaConversion, ThreeTaxaUnderEachFilter) {
    EXPECT_EQ(converted(threeTaxa, CharacterFilter::all),
              "3 4 5 A C G T - my data\nAA? 1\nCCC 2\nG-G 3\nTTA 4\n");
    EXPECT_EQ(converted(threeTaxa, CharacterFilter::splitInformative),
              "3 2  5 A C G T - my data\nG-G 3\nTTA 4\n");
    EXPECT_EQ(converted(threeTaxa, CharacterFilter::parsimonyInformative),
              "3 0  5 A C G T - my data\n");
}

TEST(BeskaConversion, DefaultSymbolsStatementFollowsTheCounts) {
    const std::string data = "3 4 my data\none ACGT\ntwo AC-T\nthree ?CGA\n";
    // The header takes 24 characters with its line end, so 26 also covers the first two states;
    // the filtered header below has one more blank and ends at 25.
    EXPECT_EQ(converted(data, CharacterFilter::all, true).substr(0, 26), "3 4 5 A C G T - my data\nAA");
    EXPECT_EQ(converted(data, CharacterFilter::splitInformative, true).substr(0, 25),
              "3 2  5 A C G T - my data\n");
}

TEST(BeskaConversion, StatesKeptUnchangedAndTheFirstQuestionMarkNoticedOnce) {
    // '.', 'N' and lower case stand as in the file; only the '?' itself is noticed.
    TextReader reader{"3 2\na .N\nb n?\nc ??\n"};
    int taxaRead = 0;
    int noticedAfter = -1;
    ConversionHooks hooks;
    hooks.taxonRead = [&] { ++taxaRead; };
    // A second call would set 99. The expected 1 means that the hook fired inside taxon b, after
    // only taxon a was complete, and stayed silent for the two marks of taxon c.
    hooks.firstQuestionMark = [&] { noticedAfter = noticedAfter < 0 ? taxaRead : 99; };
    const TransposedMatrix matrix = readTransposed(reader, 3, 2, hooks);
    EXPECT_EQ(matrix.character(0), ".n?");
    EXPECT_EQ(matrix.character(1), "N??");
    EXPECT_EQ(taxaRead, 3);
    EXPECT_EQ(noticedAfter, 1);
    EXPECT_EQ(matrix.truncatedTaxon, 0);
}

// Taxa are numbered from 1: a third row cut short and a third row that is absent both give 3. A
// complete file gives 0, as the test above checks.
TEST(BeskaConversion, FileEndingInsideARecordNamesTheTaxon) {
    const struct {
        std::string data;
        int taxon;
    } cases[] = {
        {"3 4\none ACGT\ntwo AC-T\nthree ?C", 3},
        {"3 4\none ACGT\ntwo AC-T\n", 3},
        {"3 4\none ACG", 1},
    };
    for (const auto& c : cases) {
        TextReader reader{c.data};
        EXPECT_EQ(readTransposed(reader, 3, 4).truncatedTaxon, c.taxon) << c.data;
    }
}

TEST(BeskaConversion, FilterCountsSymbolsNotEntries) {
    SymbolSet doubled = SymbolSet::unfilled();
    // 'A' fills two slots, so a filter counting slots would find two states in AAAA and keep it.
    doubled.slots = {'A', 'A', 'C', 'G', 'T'};
    const struct {
        std::string states;
        SymbolSet symbols;
        bool splitInformative;
        bool parsimonyInformative;
    } cases[] = {
        {"AAAA", doubled, false, false},  // one state held by two slots
        {"AACC", doubled, true, true},
        {"AC??", SymbolSet::defaults(), true, false},
        {"A-A-", SymbolSet::defaults(), true, true},  // the gap is a symbol
        {"ANNA", SymbolSet::defaults(), false, false},
    };
    for (const auto& c : cases) {
        TransposedMatrix matrix{4, 1, std::vector<char>(c.states.begin(), c.states.end()), 0};
        EXPECT_EQ(retainedCharacters(matrix, c.symbols, CharacterFilter::splitInformative)[0],
                  c.splitInformative)
            << c.states;
        EXPECT_EQ(retainedCharacters(matrix, c.symbols, CharacterFilter::parsimonyInformative)[0],
                  c.parsimonyInformative)
            << c.states;
    }
}

}  // namespace
