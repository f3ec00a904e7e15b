// Matrices and trees read through the NEXUS Class Library, in each input format.

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <ostream>
#include <vector>

#include "programs/import/ncl_input.h"
#include "programs/import/symbol_file.h"

using namespace kelm::import;

namespace {

// One matrix in every layout: a gap, a missing entry, an N and an R, a lower-case row.
const char* nexusInterleaved = R"(#NEXUS
begin data;
  dimensions ntax=3 nchar=8;
  format datatype=dna interleave=yes gap=- missing=?;
  matrix
  Homo_sapiens ACGT
  Pan          AC-T
  Gorilla      acgt
  Homo_sapiens ACGT
  Pan          ?CGN
  Gorilla      rcgt
  ;
end;
)";
const char* nexusSequential = R"(#NEXUS
begin data;
  dimensions ntax=3 nchar=8;
  format datatype=dna gap=- missing=?;
  matrix
  Homo_sapiens ACGTACGT
  Pan          AC-T?CGN
  Gorilla      ACGTRCGT
  ;
end;
)";
const char* phylipSequential = "3 8\nHomo_sapiens ACGTACGT\nPan AC-T?CGN\nGorilla ACGTRCGT\n";
const char* phylipInterleaved =
    "3 8\nHomo_sapiens ACGT\nPan AC-T\nGorilla ACGT\n\nACGT\n?CGN\nRCGT\n";
const char* fasta = ">Homo_sapiens\nACGTAC\nGT\n>Pan\nAC-T?CGN\n>Gorilla\nacgtrcgt\n";
// As saved by a Windows editor: CR LF line ends and none after the last line.
const char* fastaWindows =
    ">Homo_sapiens\r\nACGTAC\r\nGT\r\n>Pan\r\nAC-T?CGN\r\n>Gorilla\r\nacgtrcgt";

struct LayoutCase {
    const char* name;
    const char* text;
    InputFormat format;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class EveryLayout : public ::testing::TestWithParam<LayoutCase> {};

std::string layoutName(const ::testing::TestParamInfo<LayoutCase>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

TEST_P(EveryLayout, GivesTheSameSymbolFile) {
    const LayoutCase& c = GetParam();
    const Alignment a = readAlignment(c.text, c.name, c.format, std::nullopt);
    SymbolOptions options;
    options.title = "apes";
    EXPECT_EQ(symbolDataText(a, options).text,
              "3 8 5 A C G T - apes\n"
              "Homo_sapiens ACGTACGT\n"
              "Pan          AC-T?CG?\n"
              "Gorilla      ACGT?CGT\n");
}

INSTANTIATE_TEST_SUITE_P(
    Import, EveryLayout,
    ::testing::Values(LayoutCase{"nexus-interleaved", nexusInterleaved, InputFormat::automatic},
                      LayoutCase{"nexus-sequential", nexusSequential, InputFormat::nexus},
                      LayoutCase{"phylip-sequential", phylipSequential, InputFormat::automatic},
                      LayoutCase{"phylip-interleaved", phylipInterleaved, InputFormat::automatic},
                      LayoutCase{"phylip-interleaved-named", phylipInterleaved,
                                 InputFormat::phylipInterleaved},
                      LayoutCase{"fasta", fasta, InputFormat::automatic},
                      LayoutCase{"fasta-windows", fastaWindows, InputFormat::automatic}),
    layoutName);

// Names made of nucleotide letters: read sequentially, "Bat" would be states of the first row,
// which would then not end at its line end; the file is read in the one layout it fits.
TEST(ImportReading, PhylipIsReadInTheLayoutItFits) {
    const char* cats = "3 10\nCat   ACGTA\nBat   ACGTT\nGnat  ACGTA\n\nCCGTA\nCCGTA\nCCGTA\n";
    for (const InputFormat format : {InputFormat::automatic, InputFormat::phylipInterleaved}) {
        const Alignment a = readAlignment(cats, "cats.phy", format, std::nullopt);
        EXPECT_EQ(a.taxa, (std::vector<std::string>{"Cat", "Bat", "Gnat"}));
        EXPECT_EQ(a.rows, (std::vector<std::string>{"ACGTACCGTA", "ACGTTCCGTA", "ACGTACCGTA"}));
    }
    // Valid in both layouts, into different matrices: refused until the layout is named.
    const char* twoWays = "2 2\nCat A\nG\nT\nAC\n";
    try {
        readAlignment(twoWays, "two.phy", InputFormat::automatic, std::nullopt);
        ADD_FAILURE() << "a layout was guessed";
    } catch (const ImportError& e) {
        EXPECT_NE(std::string(e.what()).find("--format phylip-interleaved"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(readAlignment(twoWays, "two.phy", InputFormat::phylip, std::nullopt).rows,
              (std::vector<std::string>{"AG", "AC"}));
}

TEST(ImportReading, AmbiguityCodesKeepPurineOrPyrimidine) {
    const Alignment a = readAlignment(phylipSequential, "x", InputFormat::phylip, DataKind::dna);
    EXPECT_EQ(a.rows[2], "ACGTRCGT");
    EXPECT_EQ(a.rows[1], "AC-T?CGN");
}

TEST(ImportReading, RnaReadsWithUAsT) {
    const Alignment a = readAlignment(">a\nACGU\n>b\nUUGA\n", "r.fa", InputFormat::fasta, std::nullopt);
    EXPECT_EQ(a.kind, DataKind::rna);
    SymbolOptions options;
    EXPECT_NE(symbolDataText(a, options).text.find("a ACGT\nb TTGA\n"), std::string::npos);
}

TEST(ImportReading, PolymorphicStandardCellIsMissing) {
    const Alignment a = readAlignment(R"(#NEXUS
begin data; dimensions ntax=2 nchar=3; format datatype=standard symbols="012";
matrix
A 0{01}2
B 1(12)?
;
end;
)", "s.nex", InputFormat::automatic, std::nullopt);
    EXPECT_EQ(a.kind, DataKind::standard);
    EXPECT_EQ(a.rows[0], "0?2");
    EXPECT_EQ(a.rows[1], "1??");
    EXPECT_EQ(a.uncertainCharacters, std::set<int>{2});  // B's '?' was missing in the file
}

TEST(ImportReading, CharacterSetsAndPartitionsAreKept) {
    const Alignment a = readAlignment(R"(#NEXUS
begin data; dimensions ntax=2 nchar=6; format datatype=dna;
matrix
A ACGTAC
B ACGTAA
;
end;
begin sets;
  charset gene1 = 1-4;
  charset third = 3-6\3;
  charpartition genes = first: 1-2, rest: 3-6;
end;
)", "sets.nex", InputFormat::automatic, std::nullopt);
    EXPECT_EQ(a.characterSets.at("gene1"), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(a.characterSets.at("third"), (std::vector<int>{3, 6}));
    ASSERT_EQ(a.characterPartitions.at("genes").size(), 2u);
    EXPECT_EQ(a.characterPartitions.at("genes")[1], (std::vector<int>{3, 4, 5, 6}));
}

TEST(ImportReading, MixedMatrixBecomesOneKindBySelection) {
    const Alignment a = readAlignment(R"(#NEXUS
begin data; dimensions ntax=2 nchar=4;
format datatype=mixed(standard:1-2,dna:3-4) missing=? gap=-;
matrix
A 01AC
B 10AG
;
end;
)", "mixed.nex", InputFormat::automatic, std::nullopt);
    EXPECT_THROW(symbolDataText(a, {}), ImportError);
    const Alignment morphology = selectCharacters(a, resolveCharacterList(a, "1-2"));
    EXPECT_EQ(morphology.kind, DataKind::standard);
    EXPECT_EQ(morphology.rows[1], "10");
}

TEST(ImportReading, UnreadableInputIsExplained) {
    struct Case {
        const char* text;
        std::vector<const char*> said;    // parts of the message
        const char* notSaid = nullptr;
    };
    const Case cases[] = {
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=3; matrix A ACG ;\nend;\n", {"in.txt"},
         "--type"},
        {">a\nACGT\n>b\nAC\n", {"in.txt", "not all of one length"}, "--type"},
        {">a\nMKVLE\n>b\nMKVLQ\n", {"in.txt", "--type protein"}, "PHYLIP"},
        {"Hello world\n", {"in.txt", "read as PHYLIP"}},
    };
    for (const Case& c : cases) {
        try {
            readAlignment(c.text, "in.txt", InputFormat::automatic, std::nullopt);
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const ImportError& e) {
            const std::string message = e.what();
            for (const char* part : c.said)
                EXPECT_NE(message.find(part), std::string::npos) << c.text << ": " << message;
            if (c.notSaid) {
                EXPECT_EQ(message.find(c.notSaid), std::string::npos) << message;
            }
        }
    }
}

TEST(ImportReading, TreeFromNexusKeepsItsName) {
    const Tree tree = readTree(R"(#NEXUS
begin trees;
  tree first = ((a,b),c,d);
  tree second = ((a,c),(b,d));
end;
)", "t.nex", InputFormat::automatic, "second");
    EXPECT_EQ(tree.name, "second");
    EXPECT_EQ(tree.leaves.size(), 4u);
    EXPECT_EQ(tree.clades.size(), 2u);
}

TEST(ImportReading, NewickTreeIsNamedAfterItsFile) {
    const Tree tree = readTree("(((a,b),c),d);\n", "dir/apes.tre", InputFormat::automatic, "");
    EXPECT_EQ(tree.name, "apes.tre");
    EXPECT_EQ(tree.clades.size(), 2u);  // (a,b) and ((a,b),c)
    EXPECT_THROW(readTree("((a,b),c);", "x.tre", InputFormat::newick, "7"), ImportError);
    // Without its closing ';', as typed by hand.
    EXPECT_EQ(readTree("(((a,b),c),d)\r\n", "x.tre", InputFormat::automatic, "").clades.size(), 2u);
}

// A symbol above 127 in a format command would index the library's lookup tables out of bounds,
// and a control character fails the library's check of them (both ended the process); they are
// refused with a message instead.
TEST(ImportReading, NonAsciiFormatSymbolIsRefused) {
    for (const std::string& setting : {std::string("missing=\xe9"), std::string("gap = \xe9"),
                                      std::string("MatchChar='\xe9'"), std::string("missing=\0\xed", 10),
                                      std::string("gap=\x01")}) {
        const std::string text = "#NEXUS\nbegin data; dimensions ntax=2 nchar=3;\n"
                                 "format datatype=standard symbols=\"01\" " + setting +
                                 ";\nmatrix a 010 b 011 ;\nend;\n";
        EXPECT_THROW(readAlignment(text, "latin.nex", InputFormat::automatic, std::nullopt),
                     ImportError) << setting;
    }
}

// Dimensions that no file of this length could fill made the library ask for any amount of
// memory before reading a row (and end on std::bad_alloc); they are refused.
TEST(ImportReading, DimensionsBeyondTheFileAreRefused) {
    for (const std::string dimensions :
         {"ntax=544444444444444444444444 nchar=12", "ntax=2 nchar=892222222222222222222228",
          "ntax=3000 nchar=3000", "NTax = 100000 NChar = 2"}) {
        const std::string text = "#NEXUS\nbegin data; dimensions " + dimensions +
                                 ";\nformat datatype=dna;\nmatrix a ACGT b ACGT ;\nend;\n";
        try {
            readAlignment(text, "big.nex", InputFormat::automatic, std::nullopt);
            FAIL() << dimensions << " was accepted";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find("larger than the file"), std::string::npos)
                << e.what();
        }
    }
    const std::string taxaBlock = "#NEXUS\nbegin taxa; dimensions ntax=2; taxlabels a b;\nend;\n"
                                  "begin characters; dimensions nchar=4;\nformat datatype=dna;\n"
                                  "matrix a ACGT b ACGA ;\nend;\n";
    EXPECT_EQ(readAlignment(taxaBlock, "ok.nex", InputFormat::nexus, std::nullopt).rows[1], "ACGA");
}

// Commands in an order that left the library without what it reads a matrix by ended the
// process (an uncaught exception, an assertion of the library); they are refused with a message.
TEST(ImportReading, CommandsTheLibraryEndedTheProcessOnAreRefused) {
    const struct {
        std::string block;
        std::string message;
    } cases[] = {
        // More taxa than rows: a DIMENSIONS command after the MATRIX.
        {"dimensions ntax=2 nchar=3;\nformat datatype=dna;\nmatrix a ACG b ACT ;\n"
         "dimensions ntax=3 nchar=1;",
         "order.nex: the matrix holds rows for 2 of its 3 taxa"},
        // A mixed datatype laid over no character, before the DIMENSIONS.
        {"format datatype=mixed(Standard:,DNA:);\ndimensions ntax=2 nchar=2;\nmatrix a 01 b 10 ;",
         "order.nex: the format command's DATATYPE=MIXED comes before the DIMENSIONS command that "
         "gives NCHAR; give the dimensions first"},
        // A word that only starts like the command, and a count without its number, declare none.
        {"dimensionsnchar=2;format datatype=mixed(Standard:);\ndimensions ntax=2 nchar=2;\nformat;"
         "matrix a 01 b 10 ;",
         "order.nex: the format command's DATATYPE=MIXED comes before the DIMENSIONS command that "
         "gives NCHAR; give the dimensions first"},
        {"> dimensions nchar=2;format datatype=mixed(Standard:);\ndimensions ntax=2 nchar=2;\nformat;"
         "matrix a 01 b 10 ;",
         "order.nex: the format command's DATATYPE=MIXED comes before the DIMENSIONS command that "
         "gives NCHAR; give the dimensions first"},
        {"dimensions nchar=;format datatype=mixed(Standard:);\ndimensions ntax=2 nchar=2;\nformat;"
         "matrix a 01 b 10 ;",
         "order.nex: the format command's DATATYPE=MIXED comes before the DIMENSIONS command that "
         "gives NCHAR; give the dimensions first"},
    };
    for (const auto& c : cases) {
        try {
            readAlignment("#NEXUS\nbegin data; " + c.block + "\nend;\n", "order.nex",
                          InputFormat::automatic, std::nullopt);
            ADD_FAILURE() << "accepted: " << c.block;
        } catch (const ImportError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// An empty comment inside brackets made the library abort; it is a comment like any other.
TEST(ImportReading, EmptyCommentInsideBracketsIsIgnored) {
    const Tree newick = readTree("(('a[]',[]b),c,d[]);\n", "e.tre", InputFormat::newick, "");
    EXPECT_EQ(newick.leaves, (std::vector<std::string>{"a[]", "b", "c", "d"}));
    const Tree nexus = readTree("#NEXUS\nbegin trees;\n tree t = ((a,[]b),c,d);\nend;\n",
                                "e.nex", InputFormat::automatic, "");
    EXPECT_EQ(nexus.leaves.size(), 4u);
    // The library takes no comment inside a polymorphic cell: refused, as "[x]" there is.
    EXPECT_THROW(readAlignment("#NEXUS\nbegin data; dimensions ntax=2 nchar=2;\nformat "
                               "datatype=standard symbols=\"01\";\nmatrix a (0[]1)1 b 01;\nend;\n",
                               "e.nex", InputFormat::automatic, std::nullopt),
                 ImportError);
}

// The parse keeps a tree cut short by a ';' inside its brackets without making sense of it:
// that tree is refused with a message, it does not end the program.
TEST(ImportReading, TreeTheLibraryLeftUnprocessedIsRefused) {
    try {
        readTree("(Ancestor,(Taxon_b,Taxon_x),(Taxon_d:Taxo;))n_e\n", "cut.tre",
                 InputFormat::newick, "");
        FAIL() << "a tree cut short was accepted";
    } catch (const ImportError& e) {
        EXPECT_NE(std::string(e.what()).find("cut.tre"), std::string::npos) << e.what();
    }
}

}  // namespace
