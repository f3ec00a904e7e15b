// The converters: the files they write read back with the suite's own readers, and what they
// cannot represent is refused.

#include <gtest/gtest.h>

#include <sstream>

#include "common/binary_matrix.h"
#include "common/console.h"
#include "common/dialogue.h"
#include "common/symbol_matrix.h"
#include "programs/import/binary_file.h"
#include "programs/import/split_file.h"
#include "programs/import/symbol_file.h"

using namespace kelm;
using namespace kelm::import;

namespace {

// Builds small alignments and trees in memory, converts them to text and checks that text, either
// literally or by reading it back with the suite's own readers. Reading back shows that a program
// would take the file as meant; literal text pins the layout. The symbol, binary and split
// converters are covered in turn, each with the input it must refuse by throwing ImportError.
// Where data are changed or dropped on the way, the notes returned beside the text are checked
// too.
Alignment alignment(DataKind kind, std::vector<std::string> taxa, std::vector<std::string> rows,
                    std::string symbols = "012") {
    Alignment a;
    a.kind = kind;
    a.stateSymbols = std::move(symbols);
    a.taxa = std::move(taxa);
    a.rows = std::move(rows);
    // Characters are numbered from 1, as the partitions and complexes in the options count them.
    // The width comes from the first row, so a caller must pass at least one row even if it
    // replaces the rows later.
    for (std::size_t c = 0; c < a.rows.front().size(); ++c) a.sourceNumbers.push_back(static_cast<int>(c) + 1);
    return a;
}

// Reads a symbol data file as a program of the suite does; nothing may be shown on the console
// (no missing symbols statement, no limit stop).
SymbolMatrix readBack(const std::string& text, const SymbolFormat& format,
                      const ProgramVariant& variant) {
    std::istringstream in;
    std::ostringstream out;
    // The input is empty, so a question put to the user would find no answer; its text would also
    // show up in out and fail the check below.
    Console console(in, out, false, false);
    DataFile file{"test.dat", TextReader(text), 0, 0, {}};
    SymbolMatrix matrix;
    // Header, rows and trailing statements share one reader, and each step goes on where the one
    // before it stopped. EXPECT is used because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(readSymbolHeader(console, variant, file, format, matrix), HeaderOutcome::accepted);
    readSymbolRows(file.reader, matrix, format);
    readTrailingStatements(file.reader, matrix, format);
    EXPECT_EQ(out.str(), "");
    return matrix;
}

// The names are all different, so a test with too many taxa cannot be refused for a repeated name
// instead.
std::vector<std::string> taxonNames(int count) {
    std::vector<std::string> names;
    for (int t = 0; t < count; ++t) {
        std::string name = "t";
        name += std::to_string(t);
        names.push_back(name);
    }
    return names;
}

// Returns one character's states, a letter for each taxon in row order. The index counts from 0,
// so column(m, 3) is character 4.
std::string column(const SymbolMatrix& m, int c) {
    const auto states = m.column(c);
    return std::string(states.begin(), states.end());
}

TEST(SymbolConversion, ReadsBackWithCodesAndCharsetParts) {
    Alignment a = alignment(DataKind::dna, {"Homo sapiens", "Pan", "Gor*illa"},
                            {"ACGTRN-a", "ACGUTTTA", "?CGAAAAC"});
    a.characterSets["gene1"] = {1, 2, 3, 4};
    a.characterSets["gene2"] = {5, 6, 7, 8};
    SymbolOptions options;
    options.program = "destrimo";
    options.title = "two genes";
    options.groups.parts = {a.characterSets["gene1"], a.characterSets["gene2"]};
    // The complex joins characters 6 and 7.
    options.groups.complexes = {{6, 7}};
    const Conversion result = symbolDataText(a, options);

    const SymbolMatrix m = readBack(result.text, destrimoSymbolFormat(), destrimoVariant());
    EXPECT_FALSE(m.defaultSymbolsUsed);
    // The symbols equal the defaults, but the check above shows that they were read from the file
    // and not filled in for want of a statement.
    EXPECT_EQ(m.symbols, SymbolSet::defaults());
    EXPECT_EQ(m.headerText, " two genes");
    EXPECT_FALSE(m.anyMarked);  // the '*' of a NEXUS name must not hold a taxon
    EXPECT_EQ(column(m, 3), "TTA");  // U read as T
    EXPECT_EQ(column(m, 4), "?TA");  // an ambiguity code is missing
    EXPECT_EQ(column(m, 5), "?TA");  // so is N
    EXPECT_EQ(column(m, 6), "-TA");
    EXPECT_EQ(column(m, 7), "AAC");  // lower case read as upper case
    EXPECT_TRUE(m.codesGiven);
    // Members of a complex share the number of its first character, so 7 is coded 6. Character 8
    // keeps its own number and the codes are not closed up.
    EXPECT_EQ(m.codes, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 6, 8}));
    EXPECT_TRUE(m.partsGiven);
    EXPECT_EQ(m.partLabels, "11112222");
    // Exactly one note is expected, so the test also fails if harmless changes start to be
    // reported.
    ASSERT_EQ(result.notes.size(), 1u);  // the '*' name; blanks to '_' need no note
    EXPECT_NE(result.notes[0].find("Gor_illa"), std::string::npos);
}

TEST(SymbolConversion, TaxaWrittenUnderOneNameAreNoted) {
    // NEXUS keeps "a b" and "a_b" apart; the data file cannot.
    const Alignment a = alignment(DataKind::dna, {"a b", "a_b", "c"}, {"AC", "AG", "AT"});
    const Conversion result = symbolDataText(a, {});
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("'a b' and 'a_b' are both written as a_b"), std::string::npos)
        << result.notes[0];
}

TEST(SymbolConversion, DestrimoWithoutPartsIsNoted) {
    const Alignment a = alignment(DataKind::dna, {"a", "b"}, {"AC", "AG"});
    SymbolOptions options;
    options.program = "destrimo";
    const Conversion result = symbolDataText(a, options);
    // A missing partition is not refused: the text is still produced, and the note points to the
    // option that supplies it.
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("--part"), std::string::npos);
}

TEST(SymbolConversion, CodonPartsAndGapsAsMissing) {
    const Alignment a = alignment(DataKind::dna, {"a", "b"}, {"ACGTAC-", "ACGTTTT"});
    SymbolOptions options;
    options.gapsMissing = true;
    options.groups.codonParts = true;
    const std::string text = symbolDataText(a, options).text;
    // The first line holds 2 taxa, 7 characters, 4 symbols and the symbols themselves. The gap at
    // the end of row a becomes '?', and the seventh character starts a third codon at position 1.
    EXPECT_EQ(text, "2 7 4 A C G T \na ACGTAC?\nb ACGTTTT\nparts\n1231231\n");
}

// Codon positions belong to the characters: leaving one out must not shift those after it.
TEST(SymbolConversion, CodonPartsKeepTheirPositionsWhenCharactersAreLeftOut) {
    // Character 2 is not parsimony-informative; the selection starts at character 1.
    const Alignment a = alignment(DataKind::dna, {"a", "b", "c", "d"},
                                  {"AAAAAA", "ACAAAA", "GAGGGG", "GAGGGG"});
    SymbolOptions options;
    // Character 2 reads A, C, A, A: its C occurs in one taxon only, so it is dropped. The others
    // read A, A, G, G and stay.
    options.informativeOnly = true;
    options.groups.codonParts = true;
    const std::string text = symbolDataText(a, options).text;
    // Characters 1, 3, 4, 5 and 6 remain, at positions 1, 3, 1, 2 and 3. Counting the written
    // columns instead would give 12312.
    EXPECT_EQ(text.substr(text.find("parts")), "parts\n13123\n");
    // A selection that starts at character 3 makes character 3 position 1.
    const std::string fromTwo = symbolDataText(selectCharacters(a, {3, 4, 5, 6}), options).text;
    EXPECT_EQ(fromTwo.substr(fromTwo.find("parts")), "parts\n1231\n");
}

TEST(SymbolConversion, ManyStateSymbolsAreRenumberedPerCharacter) {
    // Six symbols over the matrix, at most five in any character.
    const Alignment a = alignment(DataKind::standard, {"a", "b", "c", "d"}, {"03", "14", "25", "??"},
                                  "012345");
    const Conversion result = symbolDataText(a, {});
    // The header declares five symbols, 0 to 4, although each character uses three.
    EXPECT_EQ(result.text.substr(0, result.text.find('\n')), "4 2 5 0 1 2 3 4 ");
    // Character 2 has states 3, 4 and 5, written as 0, 1 and 2. The same digit therefore stands
    // for different states in different characters, which is why a note is due.
    EXPECT_NE(result.text.find("a 00\nb 11\nc 22\nd ??\n"), std::string::npos) << result.text;
    EXPECT_EQ(result.notes.size(), 1u);
}

TEST(SymbolConversion, OneSymbolStillWritesTwo) {
    const Alignment a = alignment(DataKind::standard, {"a", "b"}, {"1", "1"});
    const SymbolMatrix m = readBack(symbolDataText(a, {}).text, mosketSymbolFormat(), mosketVariant());
    EXPECT_EQ(m.headerText, " ");
    // The single state keeps its symbol 1; it is not renumbered to 0.
    EXPECT_EQ(column(m, 0), "11");
}

TEST(SymbolConversion, RefusesWhatItCannotRepresent) {
    const Alignment sixStates =
        alignment(DataKind::standard, {"a", "b", "c", "d", "e", "f"}, {"0", "1", "2", "3", "4", "5"},
                  "012345");
    const Alignment wide = alignment(DataKind::dna, {"a", "b"}, {std::string(501, 'A'), std::string(501, 'C')});
    // The row given here only supplies the width of 3 for the character numbers; the next lines
    // put 51 rows of the same width in its place.
    Alignment manyTaxa = alignment(DataKind::dna, {}, {std::string(3, 'A')});
    manyTaxa.rows.assign(51, "ACG");
    manyTaxa.taxa = taxonNames(51);
    const Alignment dna = alignment(DataKind::dna, {"a", "b"}, {"ACGTAC", "ACGTAA"});

    struct Case {
        const char* what;
        // A reference, so the alignments above must outlive the table of cases.
        const Alignment& data;
        SymbolOptions options;
        const char* message;
    };
    SymbolOptions pelmor;
    pelmor.program = "pelmor";
    SymbolOptions sixParts;
    sixParts.groups.parts = {{1}, {2}, {3}, {4}, {5}, {6}};
    SymbolOptions overlapping;
    overlapping.groups.parts = {{1, 2, 3}, {3, 4}};
    SymbolOptions onePart;
    // The data have six characters, so the second part, character 9, matches none of them and one
    // partition is left.
    onePart.groups.parts = {{1, 2, 3}, {9}};
    SymbolOptions twoComplexes;
    twoComplexes.groups.complexes = {{1, 2}, {2, 3}};
    SymbolOptions tarven;
    tarven.program = "tarven";
    // Apart from the two with a program of their own, the cases use the default program, which is
    // why the message on 51 taxa names mosket.
    const Case cases[] = {
        {"six states", sixStates, {}, "character 1 has 6 states"},
        {"characters", wide, pelmor, "501 characters: pelmor accepts at most 500"},
        {"taxa", manyTaxa, {}, "51 taxa: mosket accepts at most 50"},
        {"six partitions", dna, sixParts, "at most five"},
        {"overlap", dna, overlapping, "character 3 is in two partitions"},
        {"one partition", dna, onePart, "at least two partitions"},
        {"complexes", dna, twoComplexes, "character 2 is in two complexes"},
        {"program", dna, tarven, "not by 'tarven'"},
    };
    for (const Case& c : cases) {
        // Only ImportError counts as a refusal; another exception would leave the loop and fail
        // the test. The message is compared so that a case cannot pass by being refused on other
        // grounds.
        try {
            symbolDataText(c.data, c.options);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    SymbolOptions pelmorFits = pelmor;
    // The same 51 taxa that mosket refuses: the limit belongs to the program chosen, not to the
    // format.
    EXPECT_NO_THROW(symbolDataText(manyTaxa, pelmorFits));  // pelmor takes 100 taxa
}

// A binary data file read as TARVEN reads it.
BinaryMatrix readTarven(const std::string& text, std::string* header = nullptr) {
    TextReader reader(text);
    const int taxa = static_cast<int>(reader.readInteger("test"));
    const int characters = static_cast<int>(reader.readInteger("test"));
    // The rest of the first line has to be read before the matrix, or the title would be taken for
    // taxon rows. It keeps the blank after the counts, hence " morphology" in the test below.
    const std::string rest = reader.readLine();
    if (header) *header = rest;
    return readTarvenMatrix(reader, taxa, characters);
}

TEST(BinaryConversion, TwoStateCharactersWithTheOutgroupAsAncestor) {
    // Character 3 has three states and is left out; 4 uses states 1 and 2; 5 is 0/1.
    Alignment a = alignment(DataKind::standard, {"in1", "in2", "Out group", "in3"},
                            {"01211", "1-021", "00110", "11?21"});
    BinaryOptions options;
    options.outgroup = "Out group";
    options.title = "morphology";
    // Character 3 is dropped from the file, so the complex is left with 4 and 5.
    options.groups.complexes = {{3, 4, 5}};
    const Conversion result = binaryDataText(a, options);

    std::string header;
    const BinaryMatrix m = readTarven(result.text, &header);
    EXPECT_EQ(header, " morphology");
    EXPECT_TRUE(m.polar);
    // The outgroup row 00110 loses its third entry, and the 1 of character 4 is written as 0.
    EXPECT_EQ(std::string(m.ancestor.begin(), m.ancestor.end()), "0000");
    // The outgroup is read as the ancestor and is not counted among the taxa.
    EXPECT_EQ(m.taxonCount, 3);
    const auto row = [&](int t) {
        std::string s;
        for (int c = 0; c < m.characterCount; ++c) s += m.entry(t, c);
        return s;
    };
    EXPECT_EQ(row(0), "0101");  // character 4's states 1 and 2 are written as 0 and 1
    EXPECT_EQ(row(1), "1?11");
    EXPECT_EQ(row(2), "1111");
    EXPECT_TRUE(m.codesGiven);
    // The codes follow the columns written: characters 4 and 5 are now columns 3 and 4, and share
    // the code 3.
    EXPECT_EQ(m.codes, (std::vector<std::int64_t>{1, 2, 3, 3}));
    // The order of the notes is part of what is checked, as each is looked up by its index.
    ASSERT_EQ(result.notes.size(), 4u);
    EXPECT_NE(result.notes[0].find("left out: 3"), std::string::npos);
    EXPECT_NE(result.notes[1].find("written as 0 and 1: 4"), std::string::npos);
    EXPECT_EQ(result.notes[2], "gaps written as missing '?', in characters: 2");
    EXPECT_NE(result.notes[3].find(": 1 2 4 5"), std::string::npos);
}

TEST(BinaryConversion, ZeroAndOneKeepTheirMeaningWhateverTheSymbolOrder) {
    // symbols="10" in the file: the state 0 is still written as 0.
    const Alignment a = alignment(DataKind::standard, {"a", "b", "c"}, {"01", "1?", "12"}, "102");
    const Conversion result = binaryDataText(a, {});
    // Going by the symbol order, character 1 would have its 1 written as 0. Character 2 has the
    // states 1 and 2 instead, so it has to be recoded and is the one named in the note.
    EXPECT_EQ(result.text, "3 2 \na 00\nb 1?\nc 11\n");  // character 2: 1 before 2
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("written as 0 and 1: 2"), std::string::npos) << result.notes[0];
}

TEST(BinaryConversion, GolvenDataAreTurnedToTheOutgroup) {
    const Alignment a = alignment(DataKind::standard, {"a", "out", "b"}, {"0110", "1001", "1?11"});
    BinaryOptions options;
    options.program = "golven";
    options.outgroup = "out";
    options.groups.parts = {{1, 2}, {3, 4}};
    // The outgroup 1001 has a 1 in characters 1 and 4, so those two are swapped in every row: a
    // goes from 0110 to 1111 and b from 1?11 to 0?10. A missing entry stays missing.
    EXPECT_EQ(binaryDataText(a, options).text,
              "3 4 \na   1111\nout 0000\nb   0?10\nparts\n1122\n");
    options.groups.parts = {{1, 2}, {3}};  // character 4 in no partition
    EXPECT_THROW(binaryDataText(a, options), ImportError);

    // A character the outgroup has no entry for cannot be turned: it is said, not passed over.
    const Alignment unknown = alignment(DataKind::standard, {"a", "out", "b"}, {"01", "1?", "11"});
    options.groups.parts.clear();
    const Conversion result = binaryDataText(unknown, options);
    // Character 1 is swapped because the outgroup has a 1 there. Character 2 keeps its entries,
    // since '?' does not say which state should be 0.
    EXPECT_EQ(result.text, "3 2 \na   11\nout 0?\nb   01\n");
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0], "characters in which the outgroup's entry is missing, written as "
                               "they stand (not turned to the outgroup): 2");
}

TEST(BinaryConversion, NucleotidesOnlyAsPurinesAndPyrimidines) {
    const Alignment a = alignment(DataKind::dna, {"a", "b"}, {"AGRCTUYN-", "GACCTTTA?"});
    BinaryOptions options;
    EXPECT_THROW(binaryDataText(a, options), ImportError);
    options.purinePyrimidine = true;
    // A, G and R are written as 0, and C, T, U and Y as 1. N could be either kind, so it becomes
    // '?' like the gap.
    EXPECT_EQ(binaryDataText(a, options).text, "2 9 \na 0001111??\nb 00111110?\n");
}

TEST(BinaryConversion, KeywordNamesDoNotBecomeStatements) {
    // BRELLAN looks for "codes" from the first line of the file on, taxon rows included.
    const Alignment a = alignment(DataKind::standard, {"codesia", "b", "c"}, {"01", "10", "11"});
    BinaryOptions options;
    options.program = "brellan";
    // The complex makes the converter write a real codes statement, which the reader must find
    // instead of the taxon row that begins with the same letters.
    options.groups.complexes = {{1, 2}};
    const std::string text = binaryDataText(a, options).text;
    TextReader reader(text);
    reader.skipLine();
    const BinaryMatrix m = readBrellanMatrix(reader, 3, 2);
    // Both characters carry the complex's code; had the row of codesia been taken for the
    // statement, these numbers would not come out.
    EXPECT_EQ(m.codes, (std::vector<std::int64_t>{1, 1}));
    EXPECT_NE(text.find("_codesia"), std::string::npos);
}

TEST(BinaryConversion, Refusals) {
    // Each column holds 0, 1 and 2, so nothing is left to write.
    const Alignment a = alignment(DataKind::standard, {"a", "b", "c"}, {"012", "120", "201"});
    BinaryOptions options;
    EXPECT_THROW(binaryDataText(a, options), ImportError);  // no two-state character
    const Alignment b = alignment(DataKind::standard, {"a", "b"}, {"01", "10"});
    options.outgroup = "nobody";
    EXPECT_THROW(binaryDataText(b, options), ImportError);
    // Cleared because the options are used again: the unknown outgroup would still cause a refusal
    // and hide the one for the parts.
    options.outgroup.clear();
    options.groups.parts = {{1}, {2}};
    EXPECT_THROW(binaryDataText(b, options), ImportError);  // tarven reads no parts
    const Alignment protein = alignment(DataKind::protein, {"a", "b"}, {"MK", "ML"});
    EXPECT_THROW(binaryDataText(protein, {}), ImportError);
}

// Taxon a row belongs to is settled by counting states: the first needs 5, so TA on the next line
// completes ACG and is not taken for a name. Blanks before a name, a tab after it and blanks
// between states are all accepted, and the '*' stays in the name.
TEST(DataFileTaxa, RowsOverSeveralLinesAndMarks) {
    const std::string text = "3 5 5 A C G T - title\n  Anc*estor ACG\nTA\nb\tA C G T A\nc ACGTA\n";
    EXPECT_EQ(dataFileTaxa(text), (std::vector<std::string>{"Anc*estor", "b", "c"}));
    EXPECT_THROW(dataFileTaxa("x y\n"), ImportError);
    // Three taxa are announced but the text ends after one.
    EXPECT_THROW(dataFileTaxa("3 2\na 01\n"), ImportError);
    // A character count far beyond the text is not stepped through state by state.
    EXPECT_THROW(dataFileTaxa("6 800001101001\n\b\n"), ImportError);
}

// The numbers in a clade are indexes into leaves, counted from 0.
Tree tree(std::vector<std::string> leaves, std::vector<std::vector<int>> clades) {
    return Tree{"best tree", std::move(leaves), std::move(clades)};
}

TEST(SplitConversion, OneSplitPerInternalBranch) {
    // Rooted ((a,b),(c,d),e)-like trees: ((a,b),c) and (d,e) under the root.
    const Tree t = tree({"a", "b", "c", "d", "e"}, {{0, 1}, {0, 1, 2}, {3, 4}});
    // Columns follow the data's order e, d, c, b, a, so the clade of a and b gives 00011. The
    // clade of d and e divides the taxa just as that of a, b and c does, so three clades give two
    // splits.
    EXPECT_EQ(splitFileText(t, {"e", "d", "c", "b", "a"}), "2 best tree\n00011\n00111\n");
    // Both root children internal: one branch, written once.
    const Tree rooted = tree({"a", "b", "c", "d"}, {{0, 1}, {2, 3}});
    EXPECT_EQ(splitFileText(rooted, {"a", "b", "c", "d"}), "1 best tree\n1100\n");
    // A quoted NEXUS tree name may hold a line break; the title stays on the first line.
    const Tree twoLines{"two\r\nlines", {"a", "b", "c", "d"}, {{0, 1}}};
    // The carriage return and the line feed each become a blank, hence two blanks in the title.
    EXPECT_EQ(splitFileText(twoLines, {"a", "b", "c", "d"}), "1 two  lines\n1100\n");
}

TEST(SplitConversion, DataTaxaOutsideTheTreeAreLeftOut) {
    const Tree t = tree({"a", "b", "c", "d"}, {{0, 1}});
    // Root and x are in the data but not in the tree, so they get '?' and belong to neither side;
    // c and d are in the tree outside the clade and get 0.
    EXPECT_EQ(splitFileText(t, {"Root*", "a", "b", "x", "c", "d"}), "1 best tree\n?11?00\n");
    // The ancestor's '*' does not stop it from matching the tree.
    const Tree withRoot = tree({"Root", "a", "b", "c"}, {{1, 2}});
    EXPECT_EQ(splitFileText(withRoot, {"Root*", "a", "b", "c"}), "1 best tree\n0110\n");
}

TEST(SplitConversion, Refusals) {
    const std::vector<std::string> fiftyOne = taxonNames(51);
    struct Case {
        const char* what;
        Tree tree;
        std::vector<std::string> data;
        const char* message;
    };
    // In the third case the second a also takes the place of d, but the repeated name is what must
    // be reported. In the last, the four leaves all occur among the 51 names, so only the number
    // of taxa can be the reason.
    const Case cases[] = {
        {"missing taxon", tree({"a", "b", "c", "zz"}, {{0, 1}}), {"a", "b", "c", "d"},
         "data file lacks: zz"},
        {"star tree", tree({"a", "b", "c", "d"}, {}), {"a", "b", "c", "d"}, "no internal branch"},
        {"twice in data", tree({"a", "b", "c", "d"}, {{0, 1}}), {"a", "b", "c", "a"}, "twice"},
        {"too many taxa", tree({"t0", "t1", "t2", "t3"}, {{0, 1}}), fiftyOne, "at most 50"},
    };
    for (const Case& c : cases) {
        try {
            splitFileText(c.tree, c.data);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

}  // namespace
