// Small inputs in each layout converted by the command, with the files worked out by hand from
// the rules of the data and split files, then read back by the suite's own readers.

#include <gtest/gtest.h>

#include <sstream>

#include "common/binary_matrix.h"
#include "common/console.h"
#include "common/dialogue.h"
#include "common/symbol_matrix.h"
#include "programs/import/command_line.h"
#include "tests/support/program_run.h"

using namespace kelm;
using kelm::testing::readFile;
using kelm::testing::writeFile;

namespace {

// Interleaved RNA with quoted names, a gap, a '?', an N and a Y, and a character partition.
const char* interleavedRna = R"(#NEXUS
begin data;
  dimensions ntax=4 nchar=9;
  format datatype=rna interleave=yes gap=- missing=?;
  matrix
  'Homo sapiens' ACGU
  Pan            AC-U
  Gorilla        ?CGN
  Pongo          ACGY
  'Homo sapiens' ACGUA
  Pan            ACG-A
  Gorilla        UUGAA
  Pongo          ACGUN
  ;
end;
begin sets;
  charpartition genes = one: 1-4, two: 5-9;
end;
)";

// Sequential FASTA over several lines, lower case, U, gaps, '?' and N.
const char* wrappedFasta = ">one\nACGU-\nACG\n>two\nacguua?c\n>three\nNCG-UAGC\n";

// Interleaved PHYLIP with purines, pyrimidines, R, Y, N, gaps and a '?'.
const char* interleavedPhylip =
    " 5 10\nAnc      AGCTT\nTaxon_b  AGCCT\nTaxon_c  GG-CN\nTaxon_d  AACTT\nTaxon_e  GGCCY\n\n"
    "ARTTA\nARTTC\nA?TTC\nGRCCA\nGRCC-\n";

// Standard characters: a gap, a '?', a polymorphic cell, a name with a blank, and character 3
// with three states.
const char* morphology = R"(#NEXUS
begin taxa; dimensions ntax=4; taxlabels A1 B2 C3 'D 4'; end;
begin characters; dimensions nchar=5; format datatype=standard symbols="0123" missing=? gap=-;
matrix
A1    0120?
B2    1-211
C3    11310
'D 4' 000(01)1
;
end;
)";

struct HandCase {
    const char* what;
    const char* inputName;
    const char* input;
    std::vector<std::string> options;  // after the command, the input and the output
    const char* command;
    const char* expected;
};

const HandCase handCases[] = {
    {"nexus interleaved rna", "rna.nex", interleavedRna,
     {"--for", "destrimo", "--part", "genes", "--complex", "1-3", "--title", "rna test"}, "symbols",
     "4 9 5 A C G T - rna test\n"
     "Homo_sapiens ACGTACGTA\n"
     "Pan          AC-TACG-A\n"
     "Gorilla      ?CG?TTGAA\n"
     "Pongo        ACG?ACGT?\n"
     "codes\n1 1 1 4 5 6 7 8 9\n"
     "parts\n111122222\n"},
    {"fasta wrapped", "wrapped.fa", wrappedFasta,
     {"--for", "destrimo", "--characters", "2-7", "--gaps-missing", "--codon-parts", "--title",
      "fasta rna"},
     "symbols",
     "3 6 4 A C G T fasta rna\n"
     "one   CGT?AC\n"
     "two   CGTTA?\n"
     "three CG?TAG\n"
     "parts\n123123\n"},
    {"phylip interleaved", "pp.phy", interleavedPhylip,
     {"--purine-pyrimidine", "--outgroup", "Taxon_c", "--title", "pp"}, "binary",
     "5 10 pp\n"
     "Taxon_c* 00?1?0?111\n"
     "Anc      0011100110\n"
     "Taxon_b  0011100111\n"
     "Taxon_d  0011100110\n"
     "Taxon_e  001110011?\n"},
    {"standard for golven", "morph.nex", morphology,
     {"--for", "golven", "--outgroup", "C3", "--part", "1-2", "--part", "4-5", "--title", "morph"},
     "binary",
     "4 4 morph\n"
     "A1  101?\n"
     "B2  0?01\n"
     "C3  0000\n"
     "D_4 11?1\n"
     "parts\n1122\n"},
};

class HandWorked : public ::testing::Test {
protected:
    // Converts a hand case into out.dat; returns the file written.
    std::string convert(const HandCase& c) {
        writeFile(dir_ / c.inputName, c.input);
        std::vector<std::string> arguments = {c.command, (dir_ / c.inputName).string(), path("out.dat")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::ostringstream out, err;
        EXPECT_EQ(import::runImport(arguments, out, err), import::importDone) << c.what << ": " << err.str();
        notes_ = err.str();
        return readFile(dir_ / "out.dat");
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    kelm::testing::ScratchDirectory scratch_{"kelm-import-hand"};
    std::filesystem::path dir_ = scratch_.path();
    std::string notes_;
};

TEST_F(HandWorked, FilesAreWrittenAsWorkedOut) {
    for (const HandCase& c : handCases) EXPECT_EQ(convert(c), c.expected) << c.what;
}

SymbolMatrix readDestrimo(const std::string& text) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out, false, false);
    DataFile file{"out.dat", TextReader(text), 0, 0, {}};
    SymbolMatrix m;
    EXPECT_EQ(readSymbolHeader(console, destrimoVariant(), file, destrimoSymbolFormat(), m),
              HeaderOutcome::accepted);
    readSymbolRows(file.reader, m, destrimoSymbolFormat());
    readTrailingStatements(file.reader, m, destrimoSymbolFormat());
    EXPECT_EQ(out.str(), "");  // no missing symbols statement, no limit stop, no parts wait
    return m;
}

std::string column(const SymbolMatrix& m, int c) {
    const auto states = m.column(c);
    return std::string(states.begin(), states.end());
}

TEST_F(HandWorked, SymbolFilesReadBack) {
    const SymbolMatrix rna = readDestrimo(convert(handCases[0]));
    EXPECT_EQ(rna.symbols, SymbolSet::defaults());
    EXPECT_EQ(rna.headerText, " rna test");
    EXPECT_EQ(column(rna, 3), "TT??");  // U as T; N and Y missing
    EXPECT_EQ(column(rna, 7), "T-AT");
    EXPECT_EQ(rna.codes, (std::vector<std::int64_t>{1, 1, 1, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(rna.partLabels, "111122222");
    EXPECT_EQ(rna.partitionCount, 2);

    const SymbolMatrix fasta = readDestrimo(convert(handCases[1]));
    EXPECT_EQ(fasta.symbols.slots, (std::array<char, 5>{'A', 'C', 'G', 'T', unfilledSlot}));
    EXPECT_EQ(column(fasta, 2) + column(fasta, 3), "TT?" "?TT");  // gaps as missing entries
    EXPECT_FALSE(fasta.codesGiven);
    EXPECT_EQ(fasta.partitionCount, 3);
}

TEST_F(HandWorked, BinaryFilesReadBack) {
    TextReader polar(convert(handCases[2]));
    polar.skipLine();
    const BinaryMatrix tarven = readTarvenMatrix(polar, 5, 10);
    EXPECT_TRUE(tarven.polar);
    EXPECT_EQ(std::string(tarven.ancestor.begin(), tarven.ancestor.end()), "00?1?0?111");
    EXPECT_EQ(tarven.taxonCount, 4);
    EXPECT_EQ(tarven.truncatedRecord, 0);

    TextReader turned(convert(handCases[3]));
    EXPECT_NE(notes_.find("left out: 3"), std::string::npos) << notes_;
    turned.skipLine();
    const BinaryMatrix golven = readTaxonRecords(turned, 4, 4);
    EXPECT_FALSE(golven.polar);  // no '*': golven would hold such a taxon
    const auto character = [&](int c) {
        const auto states = golven.column(c);
        return std::string(states.begin(), states.end());
    };
    EXPECT_EQ(character(0) + character(1) + character(2) + character(3), "1001" "0?01" "100?" "?101");
    EXPECT_TRUE(findStatement(turned, "parts", LastLineKeyword::counts));
}

TEST_F(HandWorked, TreeLackingADataTaxonLeavesItOut) {
    writeFile(dir_ / "pp.dat", convert(handCases[2]));
    writeFile(dir_ / "t.tre", "((Anc,Taxon_b),(Taxon_d,Taxon_e));\n");
    std::ostringstream out, err;
    ASSERT_EQ(import::runImport({"splits", path("t.tre"), path("pp.dat"), path("t.spl")}, out, err),
              import::importDone) << err.str();
    // Rooted between two internal nodes: one branch, written once; the ancestor row is '?'.
    EXPECT_EQ(readFile(dir_ / "t.spl"), "1 t.tre\n?1100\n");
}

}  // namespace
