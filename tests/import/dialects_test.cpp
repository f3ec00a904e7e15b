// The files users bring, in the dialects the field writes: each read as its dialect says, or
// refused with a message that names the cause; never changed without a word.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs/import/binary_file.h"
#include "programs/import/command_line.h"
#include "programs/import/ncl_input.h"
#include "programs/import/symbol_file.h"
#include "tests/support/program_run.h"

using namespace kelm::import;

namespace {

using kelm::testing::readFile;
using kelm::testing::writeFile;
namespace fs = std::filesystem;

// The message of the refusal, or a failure when the text is read.
std::string refusal(const std::string& text, const MatrixReading& reading = {}) {
    // Only ImportError counts as a refusal. Another exception type passes through this helper and
    // fails the calling test.
    try {
        // The name in.phy goes with NEXUS, FASTA and tree texts too, so under the automatic format
        // the text has to show what it is, not the extension.
        readAlignment(text, "in.phy", reading);
    } catch (const ImportError& e) {
        return e.what();
    }
    // ADD_FAILURE does not stop the test: the caller goes on with an empty message. A check that
    // some word is absent would pass on that empty text, but the failure recorded here still fails
    // the test.
    ADD_FAILURE() << "accepted: " << text;
    return {};
}

// Sets the two fields that most cases vary and leaves the others, such as fullNames and block, at
// their defaults. With no kind given, the reader has to settle the data type itself.
MatrixReading as(InputFormat format, std::optional<DataKind> kind = std::nullopt) {
    MatrixReading reading;
    reading.format = format;
    reading.kind = kind;
    return reading;
}

// Looks for the parts one by one, so their order in the message is free, and one missing part does
// not hide the next. An empty list passes.
void expectParts(const std::string& message, const std::vector<std::string>& parts) {
    for (const auto& part : parts)
        EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' in: " << message;
}

// Where a short row stands decides the message. In the second case alpha has 6 of 8 characters and
// another taxon follows, so the row is at fault; in the third gamma has 3 of 8 and the text ends,
// so the file is said to end inside the row.
TEST(SequentialPhylip, RowsThatDisagreeWithTheHeaderAreRefusedWithTheTaxonAndTheCounts) {
    struct Case {
        const char* text;
        std::vector<std::string> said;
    };
    // The fourth case counts over lines: beta has ACGT and then AC, which makes 6 of 8. In the
    // fifth the rows are whole but one is absent, so taxa are counted instead of characters.
    const Case cases[] = {
        {"3 8\nalpha ACGTACGTAA\nbeta ACGTACGT\ngamma ACGTACGT\n",
         {"taxon alpha", "has 10 characters", "the header says 8"}},
        {"3 8\nalpha ACGTAC\nbeta ACGTACGT\ngamma ACGTACGT\n",
         {"taxon alpha", "has 6 characters", "the header says 8"}},
        {"3 8\nalpha ACGTACGT\nbeta ACGTACGT\ngamma ACG\n",
         {"ends inside the row of taxon gamma", "3 of the header's 8"}},
        // Rows over two lines, the last cut short.
        {"2 8\nalpha ACGT\nACGT\nbeta ACGT\nAC", {"ends inside the row of taxon beta", "6 of"}},
        {"3 8\nalpha ACGTACGT\nbeta ACGTACGT\n", {"ends after 2 of the header's 3 taxa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Naming the format must not change the diagnosis, so the same parts are expected whether
        // PHYLIP is recognized or asked for.
        for (const InputFormat format : {InputFormat::automatic, InputFormat::phylip})
            expectParts(refusal(c.text, as(format)), c.said);
    }
    // Rows over several lines that fill the header's count read as they stand.
    const Alignment a = readAlignment("2 8\nalpha ACGT\nACGT\nbeta ACG\nTACGT\n", "in.phy",
                                      as(InputFormat::phylip));
    // The pieces need not be of equal length: beta's ACG and TACGT make 3 + 5 = 8, and that full
    // count is what ends the row.
    EXPECT_EQ(a.rows, (std::vector<std::string>{"ACGTACGT", "ACGTACGT"}));
}

TEST(OldPhylipHeader, OptionLettersAreReadOrRefusedNeverTakenForATaxon) {
    const Alignment a = readAlignment("3 8 I\nalpha ACGT\nbeta  ACGA\ngamma ACTT\nTTTT\nGGGG\nCCCC\n",
                                      "in.phy", MatrixReading{});
    EXPECT_EQ(a.taxa, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(a.rows, (std::vector<std::string>{"ACGTTTTT", "ACGAGGGG", "ACTTCCCC"}));
    // The line that starts with W has the shape of a taxon row with four characters. Refusing on
    // the header's letter keeps it from being read as a taxon named W.
    expectParts(refusal("3 4 W\nW    0110\nalpha ACGT\nbeta ACGA\ngamma ACTT\n"),
                {"option letters 'W'"});
    // The format asked for and the header's own letter contradict each other here. The conflict is
    // refused even though both rows already fill the count of 4.
    expectParts(refusal("2 4 I\na ACGT\nb ACGT\n", as(InputFormat::phylip)),
                {"option I says the file is interleaved"});
}

TEST(StrictPhylip, NamesOfTenCharactersAreReadWhenAskedForAndHintedAtOtherwise) {
    // Names fill exactly ten columns. "Homo sapie" runs straight into its sequence, while
    // "Gorilla" is padded with three blanks, which are not part of the name read.
    const char* strict = "3 8\nHomo sapieACGTACGT\nPan troglo ACGTACGA\nGorilla   ACGTACTT\n";
    const Alignment a = readAlignment(strict, "in.phy", as(InputFormat::phylipStrict));
    EXPECT_EQ(a.taxa, (std::vector<std::string>{"Homo sapie", "Pan troglo", "Gorilla"}));
    EXPECT_EQ(a.rows[0], "ACGTACGT");
    EXPECT_EQ(a.rows[1], "ACGTACGA");
    // Read the relaxed way, the name ends at the first blank: the taxon becomes Homo and its row
    // sapieACGTACGT, 13 characters instead of 8. That is the failure that earns the hint.
    expectParts(refusal(strict), {"taxon Homo", "--format phylip-strict"});
    // A relaxed file that fails for another reason gets no such hint.
    EXPECT_EQ(refusal("2 4\nalpha ACGT\nbeta AC\n").find("strict"), std::string::npos);
}

// The input of the discrete-character programs of the field: 0/1 and other digits.
TEST(DiscreteCharacters, PhylipAndFastaOfStandardDataWithTypeStandard) {
    // Both texts hold the same matrix, so one set of expectations serves the two layouts.
    const char* phylip = "4 5\nAlpha     11000\nBeta      11110\nGamma     00111\nDelta     0?120\n";
    const char* fasta = ">Alpha\n11000\n>Beta\n11110\n>Gamma\n00111\n>Delta\n0?120\n";
    for (const auto& [text, format] : {std::pair{phylip, InputFormat::automatic},
                                       std::pair{fasta, InputFormat::fasta}}) {
        SCOPED_TRACE(text);
        // The kind has to be given here: the same texts without it are refused at the end of this
        // loop.
        const Alignment a = readAlignment(text, "in", as(format, DataKind::standard));
        EXPECT_EQ(a.kind, DataKind::standard);
        BinaryOptions binary;
        binary.title = "d";
        // Delta's 0?120 loses its fourth character, the 2, and becomes 0?10. The header then
        // counts 4 characters, not the 5 that were read, followed by the title.
        const Conversion written = binaryDataText(a, binary);
        // Character 4 has three states and is left out.
        EXPECT_EQ(written.text, "4 4 d\nAlpha 1100\nBeta  1110\nGamma 0011\nDelta 0?10\n");
        // The symbol format takes more than two states, so the same alignment keeps all five
        // characters there.
        EXPECT_NE(symbolDataText(a, {}).text.find("Delta 0?120"), std::string::npos);
        // Without the type the digits are no nucleotides, and the message says what to give.
        expectParts(refusal(text, as(format)), {"taxon Alpha, character 1", "--type standard"});
    }
    // P and B beside 0 and 1 mark a taxon that holds both states: polymorphic, held as missing.
    const Alignment p = readAlignment("3 3\na 01P\nb 0B1\nc 011\n", "in",
                                      as(InputFormat::automatic, DataKind::standard));
    // The letter is replaced in its own cell and the rest of the row stays: 01P becomes 01? and
    // 0B1 becomes 0?1.
    EXPECT_EQ(p.rows, (std::vector<std::string>{"01?", "0?1", "011"}));
    // Characters count from one and are gathered over all taxa: 2 comes from the B in row b, 3
    // from the P in row a.
    EXPECT_EQ(p.uncertainCharacters, (std::set<int>{2, 3}));
    // Taxa left out take their polymorphic entries with them: no note names those.
    EXPECT_EQ(selectTaxa(p, "a,c").uncertainCharacters, (std::set<int>{3}));
    // Row c has neither letter, so with c alone the set must be empty and not merely smaller.
    EXPECT_TRUE(selectTaxa(p, "c").uncertainCharacters.empty());
}

// Runs the executable with `arguments` in `directory`, standard output appended to out.txt.
int appendingRun(const fs::path& directory, const std::string& arguments) {
    // The double arrow matters: the shell opens out.txt for appending, so what the file held
    // before must survive. err.txt starts afresh at each run. The single quotes keep a directory
    // with blanks in its name as one word.
    const std::string command = "cd '" + directory.string() + "' && '" KELM_BIN_DIR
                                "/kelm-import' " + arguments + " >> out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    // The exit status has a meaning only after a normal end. A run killed by a signal gives -1,
    // which no normal exit status equals, so the caller's comparison with 0 fails.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardOutput, DashAndDevStdoutAppendToARedirectedLogAndTheNoteGoesToErrors) {
    kelm::testing::ScratchDirectory scratch("kelm-import-stdout");
    writeFile(scratch / "in.phy", "2 4\na ACGT\nb ACGA\n");
    for (const char* output : {"-", "/dev/stdout", "/dev/fd/1"}) {
        SCOPED_TRACE(output);
        // The log line is written anew for each spelling of standard output. Had the program
        // opened the redirected file itself and truncated it, this line would be gone.
        writeFile(scratch / "out.txt", "log line\n");
        ASSERT_EQ(appendingRun(scratch.path(), std::string("symbols in.phy ") + output), 0);
        // After the old line comes the header: 2 taxa, 4 characters, 5 symbols and their list,
        // then the title, which is the input's name when no title is given.
        EXPECT_EQ(readFile(scratch / "out.txt"), "log line\n2 4 5 A C G T - in.phy\na ACGT\nb ACGA\n");
        // The note repeats the output name as the user typed it, and it must stay out of out.txt,
        // where it would corrupt the data.
        EXPECT_EQ(readFile(scratch / "err.txt"), std::string("Written ") + output + "\n");
    }
}

}  // namespace

namespace {

TEST(NoMatrix, TreesMsfAndEmptyFilesGivenAsAMatrixAreNamed) {
    struct Case {
        const char* text;
        const char* said;
    };
    // Blank lines alone count as an empty file. MSF is recognized with its "!!" line and with a
    // PileUp opening. The PIR text starts with '>' as FASTA does, so it must be told apart by what
    // follows, or its description line could pass for sequence.
    const Case cases[] = {
        {"((a,b),(c,d));\n", "a Newick tree, not a matrix"},
        {"", "the file is empty"},
        {"\n  \r\n", "the file is empty"},
        {"!!NA_MULTIPLE_ALIGNMENT 1.0\n\n x.msf  MSF: 8  Type: N  Check: 1 ..\n\n//\n",
         "an MSF (GCG) alignment"},
        {"PileUp\n\n  MSF: 8  Type: P\n\n Name: a Len: 8\n//\n a ACGTACGT\n", "an MSF"},
        {">P1;HBA\nHemoglobin alpha\nMVLSPADKTN*\n", "a PIR (NBRF) file"},
    };
    for (const Case& c : cases) expectParts(refusal(c.text), {c.said});
}

TEST(NamedBlocks, ClustalAndStockholmAlignmentsAreRead) {
    // The numbers after the pieces count residues without gaps, so ACGTAC-T has 7 and ACGTACGT 8.
    // The second group has no counts, and both groups end in a conservation line that belongs to
    // no taxon.
    const char* clustal =
        "CLUSTAL W (1.83) multiple sequence alignment\n\n"
        "Homo    ACGTAC-T 7\nPan     ACGTACGT 8\n        ****** *\n\n"
        "Homo    GG\nPan     GA\n        * \n";
    // The lines starting with '#=' are annotation, one of them as long as a sequence piece. The
    // '.' in Homo's first piece stands for a gap.
    const char* stockholm =
        "# STOCKHOLM 1.0\n#=GF ID demo\nHomo ACGUAC.U\nPan  ACGUACGU\n#=GC SS_cons ........\n"
        "\nHomo GG\nPan  GA\n//\n";
    const Alignment c = readAlignment(clustal, "in.aln", MatrixReading{});
    EXPECT_EQ(c.taxa, (std::vector<std::string>{"Homo", "Pan"}));
    // Pieces are joined by name in the order of the groups: ACGTAC-T and GG make Homo's ten
    // characters, with neither the count 7 nor the stars left in the row.
    EXPECT_EQ(c.rows, (std::vector<std::string>{"ACGTAC-TGG", "ACGTACGTGA"}));
    const Alignment s = readAlignment(stockholm, "in.sto", MatrixReading{});
    // No kind was given: the U in the sequences makes this RNA.
    EXPECT_EQ(s.kind, DataKind::rna);
    // The '.' of the file comes out as '-', the one gap sign used in the rows.
    EXPECT_EQ(s.rows, (std::vector<std::string>{"ACGUAC-UGG", "ACGUACGUGA"}));

    // A sequence line indented by hand is read, not passed over as a conservation line; a
    // residue count of 0 (a piece of gaps only) is a count.
    const Alignment indented = readAlignment(
        "CLUSTAL W\n\n  Homo ACGT 4\nPan  ---- 0\n     *:. \n\nHomo AC 6\nPan  AC 2\n", "in.aln",
        MatrixReading{});
    EXPECT_EQ(indented.taxa, (std::vector<std::string>{"Homo", "Pan"}));
    // The counts run on from group to group: Homo has 4 and then 6, Pan 0 and then 2. They are
    // checked off as numbers and never become part of a row.
    EXPECT_EQ(indented.rows, (std::vector<std::string>{"ACGTAC", "----AC"}));
    // A second alignment after the first one's "//" is refused rather than lost.
    expectParts(refusal("# STOCKHOLM 1.0\nHomo ACGU\nPan  ACGA\n//\n# STOCKHOLM 1.0\nHomo GG\n"
                        "Pan  GA\n//\n"),
                {"more than one alignment", "'//' of line 4, line 5 goes on"});
}

// An option the file's format has no use for is said, not passed over in silence.
TEST(UnusedOptions, AreSaidForTheFormatRead) {
    struct Case {
        const char* text;
        MatrixReading reading;
        const char* said;
    };
    // Each of these readings sets a single option, so the note that comes back can have only that
    // one cause.
    MatrixReading protein, fullNames, block;
    protein.kind = DataKind::protein;
    fullNames.fullNames = true;
    // The block is held as text, not as a number, because a title can choose it as well.
    block.block = "2";
    const char* nexus = "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna;\n"
                        "matrix a ACGT b ACGA ;\nend;\n";
    const Case cases[] = {
        {nexus, protein, "--type is not used: a NEXUS file declares its data type"},
        {nexus, fullNames, "--full-names is not used: it is for FASTA names, and this is a NEXUS"},
        {">a\nACGT\n>b\nACGA\n", block, "--block is not used: it chooses a CHARACTERS block of a "
                                        "NEXUS file, and this is a FASTA file"},
        {"2 4\na ACGT\nb ACGA\n", fullNames, "and this is a PHYLIP file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Alignment a = readAlignment(c.text, "in", c.reading);
        // Exactly one note also shows that the reader says nothing else about these plain files.
        // The check must be fatal, since the next line takes the first note.
        ASSERT_EQ(a.notes.size(), 1u);
        EXPECT_NE(a.notes[0].find(c.said), std::string::npos) << a.notes[0];
    }
    // The opposite case: full names do apply to FASTA, so the option is in use and no note may
    // appear.
    EXPECT_TRUE(readAlignment(">a\nACGT\n>b\nACGA\n", "in", fullNames).notes.empty());
}

// Characters a NEXUS file excludes are converted, and the user is told which and how to leave
// them out.
TEST(ExcludedCharacters, AreWrittenAndNamed) {
    // The shared opening stops after the format command, so one text can add an eliminate command
    // to the same block while the other goes straight on to the matrix.
    const std::string data = "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna;";
    // There are two ways to exclude: eliminate inside the data block, and a starred exset in an
    // assumptions block that comes after the matrix. Both must lead to the same rows and the same
    // note.
    for (const std::string& text :
         {data + " eliminate 2-3;\nmatrix a ACGT b AGGA;\nend;\n",
          data + "\nmatrix a ACGT b AGGA;\nend;\nbegin assumptions; exset * out = 2-3; end;\n"}) {
        SCOPED_TRACE(text);
        const Alignment a = readAlignment(text, "in.nex", MatrixReading{});
        // All four characters are still there, including the excluded 2 and 3.
        EXPECT_EQ(a.rows, (std::vector<std::string>{"ACGT", "AGGA"}));
        ASSERT_EQ(a.notes.size(), 1u);
        // The range 2-3 is spelled out as single numbers in the note.
        expectParts(a.notes[0], {"excludes characters 2 3", "--characters"});
    }
}

// Files from Windows (CR LF) and from older Macintosh editors (CR alone) read as with LF.
TEST(LineEnds, CrLfAndCrAloneReadAsLineEndsInEveryPlainFormat) {
    // The third text is interleaved PHYLIP with an empty line between its groups, so there two
    // line ends stand side by side in the converted text.
    const char* matrices[] = {
        ">a\nAC\nGT\n>b\nACGA\n",
        "2 4\na ACGT\nb ACGA\n",
        "2 4\na AC\nb AC\n\nGT\nGA\n",
        "CLUSTAL W\n\na ACGT\nb ACGA\n    ** *\n",
        "# STOCKHOLM 1.0\na ACGT\nb ACGA\n//\n",
    };
    for (const char* text : matrices)
        for (const char* lineEnd : {"\r\n", "\r"}) {
            std::string converted;
            // Replaces each line feed and copies the other characters: ">a", line feed, "AC"
            // becomes ">a", CR LF, "AC" in the first round and ">a", CR, "AC" in the second.
            for (const char* c = text; *c; ++c) converted += *c == '\n' ? lineEnd : std::string(1, *c);
            SCOPED_TRACE(converted);
            const Alignment a = readAlignment(converted, "in", MatrixReading{});
            EXPECT_EQ(a.taxa, (std::vector<std::string>{"a", "b"}));
            EXPECT_EQ(a.rows, (std::vector<std::string>{"ACGT", "ACGA"}));
        }
}

TEST(ByteOrderMark, IsPassedOverInEveryFormat) {
    // These three bytes are the byte order mark in UTF-8.
    const std::string mark = "\xEF\xBB\xBF";
    const char* matrices[] = {
        "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna;\n"
        "matrix a ACGT b ACGA ;\nend;\n",
        ">a\nACGT\n>b\nACGA\n",
        "2 4\na ACGT\nb ACGA\n",
        "CLUSTAL W\n\na ACGT\nb ACGA\n",
    };
    for (const char* text : matrices) {
        SCOPED_TRACE(text);
        // The mark stands before the very characters that tell the formats apart, such as #NEXUS
        // or '>', so it has to go before the format is recognized.
        const Alignment a = readAlignment(mark + text, "in", MatrixReading{});
        EXPECT_EQ(a.taxa, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(a.rows, (std::vector<std::string>{"ACGT", "ACGA"}));
    }
    // Trees come in through another function, readTree, so they need a check of their own, as
    // plain Newick and as NEXUS.
    for (const char* tree : {"((a,b),c,d);\n", "#NEXUS\nbegin trees; tree t = ((a,b),c,d);\nend;\n"})
        EXPECT_EQ(readTree(mark + tree, "t.tre", InputFormat::automatic, "").leaves.size(), 4u);

    kelm::testing::ScratchDirectory scratch("kelm-import-mark");
    writeFile(scratch / "d.dat", mark + "4 1 5 A C G T -\na A\nb C\nc G\nd T\n");
    writeFile(scratch / "t.tre", mark + "((a,b),c,d);\n");
    std::ostringstream out, err;
    // Here both inputs of one command carry the mark, the tree and the data file whose header
    // starts with the number of taxa.
    EXPECT_EQ(runImport({"splits", (scratch / "t.tre").string(), (scratch / "d.dat").string(),
                         (scratch / "t.spl").string()},
                        out, err),
              importDone)
        << err.str();
    // The tree ((a,b),c,d) has one inner group, so the file counts 1 split, takes its title from
    // the tree file's name, and marks a and b with 1 and the others with 0.
    EXPECT_EQ(readFile(scratch / "t.spl"), "1 t.tre\n1100\n");
}

TEST(FastaNames, AreTheIdentifierUnlessTheWholeLineIsAskedFor) {
    // The first identifier ends at a blank and the second at a tab. The second line also has a
    // blank at its end.
    const char* fasta = ">AB0123.1 Homo sapiens mitochondrion\nACGT\n>AB0124.1\tPan troglodytes \nACGA\n";
    EXPECT_EQ(readAlignment(fasta, "in.fa", MatrixReading{}).taxa,
              (std::vector<std::string>{"AB0123.1", "AB0124.1"}));
    MatrixReading whole;
    whole.fullNames = true;
    const Alignment a = readAlignment(fasta, "in.fa", whole);
    // With the whole line asked for, the tab inside the name stays as it is, but the blank at the
    // end is dropped.
    EXPECT_EQ(a.taxa, (std::vector<std::string>{"AB0123.1 Homo sapiens mitochondrion",
                                                 "AB0124.1\tPan troglodytes"}));
    // In the data file blanks part the name from the row, so the blanks inside a name are written
    // as underscores.
    EXPECT_NE(symbolDataText(a, {}).text.find("\nAB0123.1_Homo_sapiens_mitochondrion ACGT\n"),
              std::string::npos);
    // A protein's end mark '*' goes; a '*' column of an alignment (a stop) stays, as missing
    // and said.
    MatrixReading protein;
    protein.kind = DataKind::protein;
    // Row a has four signs and row b three. Without its end mark a has three as well, and the two
    // rows agree in length.
    EXPECT_EQ(readAlignment(">a\nMKV*\n>b\nMKL\n", "in", protein).rows,
              (std::vector<std::string>{"MKV", "MKL"}));
    // Now b fills column 4 with a gap, so the column belongs to the alignment. Dropping the '*'
    // would leave a one character short of b.
    const Alignment stop = readAlignment(">a\nMKV*\n>b\nMKL-\n", "in", protein);
    EXPECT_EQ(stop.rows, (std::vector<std::string>{"MKV?", "MKL-"}));
    EXPECT_EQ(stop.uncertainCharacters, std::set<int>{4});
    // Older FASTA files may open with ';' comment lines: still FASTA, not PHYLIP.
    EXPECT_EQ(readAlignment(";made by hand\n;second comment\n>a\nACGT\n>b\nACGA\n", "in",
                            MatrixReading{})
                  .rows,
              (std::vector<std::string>{"ACGT", "ACGA"}));
}

}  // namespace

namespace {

// Support values on internal nodes, as tree programs write them, are labels, not taxon numbers.
TEST(SupportValues, NumericInternalLabelsAreReadAsLabels) {
    // In the third tree the label after (1,2) is 3, which is also the translate key of c. Taken as
    // a taxon it would bring c in twice.
    const char* trees[] = {
        "((a:0.1,b:0.2)1:0.3,(c,d)2,e);\n",
        "((a,b)0.95/100:0.1,(c,d)87,e)100;\n",
        "#NEXUS\nbegin taxa; dimensions ntax=5; taxlabels a b c d e; end;\n"
        "begin trees; translate 1 a, 2 b, 3 c, 4 d, 5 e;\n tree t = ((1,2)3,(3,4)4,5);\nend;\n",
    };
    for (const char* text : trees) {
        SCOPED_TRACE(text);
        const Tree tree = readTree(text, "t.tre", InputFormat::automatic, "");
        EXPECT_EQ(tree.leaves, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
        // Only the groups {a,b} and {c,d} count: the root, labelled 100 in the second tree, adds
        // no clade. The check is fatal because the next line takes the first clade.
        ASSERT_EQ(tree.clades.size(), 2u);
        // Clades hold positions in tree.leaves counted from zero, so 0 and 1 are a and b.
        EXPECT_EQ(tree.clades[0], (std::vector<int>{0, 1}));
    }
    // Newick leaves named by digits are names, in any order, quoted or not, beside support
    // values; the library would take "1" for the taxon it met first.
    const Tree numbered =
        readTree("(('3',2:0.1)95,(1,(5,'4')100)0.8,6);\n", "t.tre", InputFormat::automatic, "");
    // Leaves stand in the order in which the text names them, not sorted as numbers.
    EXPECT_EQ(numbered.leaves, (std::vector<std::string>{"3", "2", "1", "5", "4", "6"}));
    // The numbers are positions, not names: {3, 4} is the pair 5 and 4, and {2, 3, 4} adds leaf 1,
    // which stands at position 2. The inner group comes before the one that holds it.
    EXPECT_EQ(numbered.clades,
              (std::vector<std::vector<int>>{{0, 1}, {3, 4}, {2, 3, 4}}));
    // In a matrix a number after ')' is data: "(01)2" keeps its third state.
    const Alignment a = readAlignment("#NEXUS\nbegin data; dimensions ntax=2 nchar=3; format "
                                      "datatype=standard symbols=\"012\";\nmatrix a 0(01)2 b 112;"
                                      "\nend;\nbegin trees; tree t = ((a,b)9);\nend;\n",
                                      "m.nex", MatrixReading{});
    // The set (01) is one character with two possible states and becomes '?'. The 2 after it must
    // remain the third character, or the row would be one short of nchar=3.
    EXPECT_EQ(a.rows[0], "0?2");
}

}  // namespace

namespace {

// Calls runImport inside the test process, with string streams in place of standard output and
// error, so both can be inspected. Google Test builds a new fixture for each test, so the scratch
// directory and a changed command_ do not carry over.
class ImportRun : public ::testing::Test {
protected:
    // Runs a command on `text` saved as in.nex; the output goes to standard output.
    int run(const std::string& text, std::vector<std::string> options) {
        // The file is overwritten at each call, so a test may run several texts, and the default
        // title is in.nex throughout.
        writeFile(scratch_ / "in.nex", text);
        // The command and the two file names come first and the options after them. The "-" sends
        // the result to out_.
        std::vector<std::string> arguments = {command_, (scratch_ / "in.nex").string(), "-"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // Both streams are emptied first, so what a test finds in them comes from its latest run.
        out_.str("");
        err_.str("");
        return runImport(arguments, out_, err_);
    }

    // A test may set another command before it calls run; symbols is what it starts with.
    std::string command_ = "symbols";
    kelm::testing::ScratchDirectory scratch_{"kelm-import-nexus"};
    std::ostringstream out_, err_;
};

// This block gives no ntax, so it has to follow a TAXA block that names the three taxa.
const char* dnaBlock = "begin characters; dimensions nchar=4; format datatype=dna;\n"
                       "matrix a ACGT b ACGA c ACTT ;\nend;\n";

TEST_F(ImportRun, BlocksTheConversionDoesNotNeedArePassedOverAndNamed) {
    const std::string text = std::string("#NEXUS\nbegin taxa; dimensions ntax=3; taxlabels a b c; end;\n") +
                             dnaBlock +
                             "begin distances; format triangle=lower; matrix a 0 b x 0 c 2;\nend;\n"
                             "begin st_splits; dimensions nsplits=1; matrix [1] 1 1,;\nend;\n"
                             "begin continuous; matrix a 0.1 b 0.2 c 0.3;\nend;\n"
                             "begin sets; charset x = 1-2 unknown; end;\n";
    // Neither the blocks passed over nor the faulty SETS block stops the conversion: both are
    // matters for the error stream, and the result is still importDone.
    ASSERT_EQ(run(text, {}), importDone) << err_.str();
    EXPECT_EQ(out_.str(), "3 4 5 A C G T - in.nex\na ACGT\nb ACGA\nc ACTT\n");
    expectParts(err_.str(), {"passed over the blocks that the conversion does not need: DISTANCES, "
                             "ST_SPLITS, CONTINUOUS\n",
                             "the SETS block of lines 12-12 could not be read", "unknown"});
    // A tree of the same file is read past them too.
    const Tree tree = readTree(text + "begin trees; tree t = ((a,b),c);\nend;\n", "in.nex",
                               InputFormat::automatic, "");
    EXPECT_EQ(tree.leaves, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ImportRun, OfTwoCharactersBlocksBlockChoosesOneAndTheDefaultIsSaid) {
    // The three blocks hold standard, continuous and DNA data, so the row printed for taxon a
    // shows which block was read.
    const std::string text =
        std::string("#NEXUS\nbegin taxa; dimensions ntax=3; taxlabels a b c; end;\n") +
        "begin characters; title morphology; dimensions nchar=3; format datatype=standard "
        "symbols=\"01\";\nmatrix a 010 b 011 c 111 ;\nend;\n"
        "begin characters; title sizes; dimensions nchar=1; format datatype=continuous;\n"
        "matrix a 0.5 b 1.5 c 2.5 ;\nend;\n"
        "begin characters; title genes; dimensions nchar=4; format datatype=dna;\n"
        "matrix a ACGT b ACGA c ACTT ;\nend;\n";
    ASSERT_EQ(run(text, {}), importDone) << err_.str();
    EXPECT_NE(out_.str().find("\na 010\n"), std::string::npos) << out_.str();
    expectParts(err_.str(), {"3 CHARACTERS blocks", "read block 1 ('morphology')", "--block"});
    // A block can be chosen by title or by its number counted from one, and the case of a title
    // does not matter.
    for (const char* choice : {"genes", "3", "GENES"}) {
        ASSERT_EQ(run(text, {"--block", choice}), importDone) << err_.str();
        EXPECT_NE(out_.str().find("\na ACGT\n"), std::string::npos) << choice;
        // Once the user has chosen, the remark about several blocks would be noise and must not
        // appear.
        EXPECT_EQ(err_.str().find("CHARACTERS blocks"), std::string::npos) << err_.str();
    }
    // The continuous block can be named and has number 2 in the count, but choosing it is refused
    // because of its data. This line also tries the spelling with an equals sign.
    EXPECT_EQ(run(text, {"--block=sizes"}), importRefused);
    expectParts(err_.str(), {"continuous data"});
    // A number past the last block is refused, and the message lists the blocks there are with
    // their titles.
    EXPECT_EQ(run(text, {"--block", "4"}), importRefused);
    expectParts(err_.str(), {"no CHARACTERS block '4'", "block 3 ('genes')"});
}

TEST_F(ImportRun, CharacterSetsOfAMrBayesBlockAreKept) {
    // In a character set '.' means the last character, here 6, so 4-. is 4 to 6, and the backslash
    // gives a step: 1-.\2 is 1, 3 and 5. The lset command is there to be passed over.
    const std::string text = std::string("#NEXUS\nbegin data; dimensions ntax=3 nchar=6; format "
                                         "datatype=dna;\nmatrix a ACGTAC b ACGAAA c ACTTCC ;\n"
                                         "end;\nbegin mrbayes;\n  charset first = 1-3;\n"
                                         "  charset 'second gene' = 4-.;\n  charset odd = 1-.\\2;\n"
                                         "  partition by_gene = 2: first, 'second gene';\n"
                                         "  lset applyto=(all) nst=6;\nend;\n");
    ASSERT_EQ(run(text, {"--characters", "second gene"}), importDone) << err_.str();
    // Characters 4 to 6 of ACGTAC are TAC. The set's name holds a blank and is given without the
    // quotes it has in the file.
    EXPECT_NE(out_.str().find("\na TAC\n"), std::string::npos) << out_.str();
    ASSERT_EQ(run(text, {"--characters", "odd"}), importDone) << err_.str();
    // Characters 1, 3 and 5 of ACGTAC are A, G and A.
    EXPECT_NE(out_.str().find("\na AGA\n"), std::string::npos) << out_.str();
    ASSERT_EQ(run(text, {"--for", "destrimo", "--part", "by_gene"}), importDone) << err_.str();
    // The partition becomes one part number for each character: 1 to 3 belong to the first part
    // and 4 to 6 to the second.
    EXPECT_NE(out_.str().find("\nparts\n111222\n"), std::string::npos) << out_.str();
    // A name the file does not define is refused with the names it does.
    EXPECT_EQ(run(text, {"--characters", "third"}), importRefused);
    // The names are listed sorted, not in file order, where odd comes last.
    expectParts(err_.str(), {"no character set named 'third'", "first, odd, second gene"});
}

}  // namespace

namespace {

// Ways under the programs' limits: each says on standard error what it left out.
TEST_F(ImportRun, TaxaInformativeAndSkipUnrepresentableLeaveOutWhatTheySay) {
    // 6 taxa; characters: 1 uninformative (one taxon differs), 2 informative, 3 with six
    // states, 4 informative only among the first four taxa.
    const std::string text = "#NEXUS\nbegin data; dimensions ntax=6 nchar=4; format "
                             "datatype=standard symbols=\"012345\";\nmatrix\n"
                             "'taxon one' 0000\nb 0010\nc 0121\nd 0131\ne 1142\nf 0151\n;\nend;\n";
    // Without an option that leaves characters out, a single character over the five-state limit
    // refuses the whole matrix.
    EXPECT_EQ(run(text, {}), importRefused);
    expectParts(err_.str(), {"character 3 has 6 states"});

    ASSERT_EQ(run(text, {"--skip-unrepresentable"}), importDone) << err_.str();
    // The states 3, 4 and 5 occur in character 3 alone, so once it is gone the header lists just
    // 0, 1 and 2. Row e goes from 1142 to 112. Names are padded to the longest, taxon_one.
    EXPECT_EQ(out_.str(), "6 3 3 0 1 2 in.nex\ntaxon_one 000\nb         000\nc         011\n"
                          "d         011\ne         112\nf         011\n");
    expectParts(err_.str(), {"characters with more than five states, left out: 3\n"});

    // Character 1 goes because a single taxon, e, differs. Character 4 stays: 0 occurs twice and 1
    // three times, and the lone 2 of e does not count against that.
    ASSERT_EQ(run(text, {"--skip-unrepresentable", "--informative"}), importDone) << err_.str();
    EXPECT_NE(out_.str().find("6 2 "), std::string::npos) << out_.str();
    expectParts(err_.str(), {"characters left out as not parsimony-informative: 1\n"});

    // One list may mix names and number ranges. Character 3 is not selected, so its six states do
    // no harm and no skipping option is needed.
    ASSERT_EQ(run(text, {"--taxa", "taxon one,2-4", "--characters", "1,2,4"}), importDone)
        << err_.str();
    // The symbol 2 was used in the selected characters by e alone. With e left out the header
    // falls to two symbols, so symbols are gathered after the selection.
    EXPECT_EQ(out_.str(), "4 3 2 0 1 in.nex\ntaxon_one 000\nb         000\nc         011\n"
                          "d         011\n");
    expectParts(err_.str(), {"taxa left out (--taxa): e f\n"});
    EXPECT_EQ(run(text, {"--taxa", "b,g"}), importRefused);
    expectParts(err_.str(), {"no taxon named 'g'"});
    // Digits are read as a position here, so the message speaks of the number of taxa and not of
    // an unknown name.
    EXPECT_EQ(run(text, {"--taxa", "7"}), importRefused);
    expectParts(err_.str(), {"no taxon 7 (the matrix has 6)"});

    // Binary: split-informative characters only; the six-state one is left out as ever.
    command_ = "binary";
    ASSERT_EQ(run(text, {"--informative", "--characters", "1,2,4", "--taxa", "1-4"}), importDone)
        << err_.str();
    // Among the first four taxa character 1 is 0 throughout, while 2 and 4 both read 0, 0, 1, 1,
    // so two characters remain.
    EXPECT_EQ(out_.str(), "4 2 in.nex\ntaxon_one 00\nb         00\nc         11\nd         11\n");
    expectParts(err_.str(), {"not split-informative: 1\n"});
    // The outgroup exists in the file but not in the selection. It has to be among the taxa kept,
    // so the two options together are refused.
    EXPECT_EQ(run(text, {"--characters", "1,2,4", "--taxa", "2-4", "--outgroup", "taxon one"}),
              importRefused);
    expectParts(err_.str(), {"the outgroup taxon one is one of the taxa that --taxa leaves out"});
}

// A matrix of more characters than the program takes comes under its limit.
TEST_F(ImportRun, InformativeCharactersBringAMatrixUnderTheLimit) {
    std::string rows[4];
    // Characters 1 to 400 are A in all four taxa. In the last 200 two taxa have A and two have C,
    // the least that makes a character informative with four taxa.
    for (int c = 0; c < 600; ++c)
        for (int t = 0; t < 4; ++t) rows[t] += c < 400 ? 'A' : (t < 2 ? 'A' : 'C');
    std::string text = "#NEXUS\nbegin data; dimensions ntax=4 nchar=600; format datatype=dna;\nmatrix\n";
    for (int t = 0; t < 4; ++t) text += "t" + std::to_string(t) + " " + rows[t] + "\n";
    text += ";\nend;\n";
    EXPECT_EQ(run(text, {"--for", "pelmor"}), importRefused);
    expectParts(err_.str(), {"600 characters: pelmor accepts at most 500"});
    ASSERT_EQ(run(text, {"--for", "pelmor", "--informative"}), importDone) << err_.str();
    // 600 characters less the 400 constant ones leave 200, so the limit of 500 must be tested
    // after the selection and not on the file's own count.
    EXPECT_EQ(out_.str().substr(0, 6), "4 200 ");
    expectParts(err_.str(), {"not parsimony-informative: 1 2 3"});
}

}  // namespace

namespace {

TEST(Messages, PointAtTheCauseCountingFromOne) {
    // A null notSaid means that no text is forbidden for that case.
    struct Case {
        const char* text;
        MatrixReading reading;
        std::vector<std::string> said;
        const char* notSaid;
    };
    // A type is suggested only where it could help. With --type dna already given, the E in the
    // second case is simply no DNA symbol; without a type, the E in the third points to protein.
    // In the fifth, '*' fits a protein as well, so standard must not be proposed.
    const Case cases[] = {
        // A '.' in RNA is named, not reported as a wrong data type.
        {">a\nACG.U\n>b\nACGUU\n", as(InputFormat::automatic), {"taxon a, character 4 is '.'"}, "--type"},
        {">a\nACGTE\n>b\nACGTA\n", as(InputFormat::fasta, DataKind::dna),
         {"taxon a, character 5 is 'E', which is no DNA symbol"}, "--type"},
        {"2 5\na ACGTE\nb ACGTA\n", as(InputFormat::automatic), {"taxon a, character 5 is 'E'", "--type protein"}, nullptr},
        // No data type reads a '~' (a gap in some programs): no type is hinted at.
        {">a\nAC~T\n>b\nACGT\n", as(InputFormat::automatic),
         {"taxon a, character 3 is '~'", "no data type reads it (a gap is '-'"}, "--type"},
        {">a\nMK*V\n>b\nMKLV\n", as(InputFormat::automatic), {"--type protein"}, "--type standard"},
        // A fault of the layout says nothing of data types.
        {"2 5\na ACGT\nb ACGTA\n", as(InputFormat::automatic), {"taxon a", "4 characters"}, "--type"},
        {"#NEXUS\nbegin trees; tree t = ((a,b),c,d);\nend;\n", as(InputFormat::automatic), {"trees but no matrix"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = refusal(c.text, c.reading);
        expectParts(message, c.said);
        // The test for null is needed because std::string::find must not be given a null pointer.
        if (c.notSaid) {
            EXPECT_EQ(message.find(c.notSaid), std::string::npos) << message;
        }
    }
}

TEST_F(ImportRun, ListsOutsideTheSelectionAndGapsMadeMissingAreSaid) {
    const std::string text = "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=protein"
                             " gap=-;\nmatrix a MK-V b MKLV ;\nend;\nbegin sets; charset tail = 3-4; end;\n";
    // A list written as numbers is refused as soon as it names characters outside the selection,
    // and the message gives them one by one.
    EXPECT_EQ(run(text, {"--characters", "1-2", "--complex", "3-4"}), importRefused);
    expectParts(err_.str(), {"'3-4' names characters outside those selected with --characters: 3 4"});
    // A set given by name is refused here because nothing of it is left: tail is 3-4 and the
    // selection is 1-2.
    EXPECT_EQ(run(text, {"--characters", "1-2", "--complex", "tail"}), importRefused);
    expectParts(err_.str(), {"--complex tail: none of its characters is among those selected"});
    // Character 5 does not exist at all. That is reported first, before the question of whether 4
    // is selected.
    EXPECT_EQ(run(text, {"--characters", "1-2", "--complex", "4-5"}), importRefused);
    expectParts(err_.str(), {"does not have (it has 4)"});
    ASSERT_EQ(run(text, {}), importDone) << err_.str();
    // Row a is MK-V, so the gap is in character 3. Writing it as '?' loses the difference between
    // a gap and missing data, which is why it is said.
    expectParts(err_.str(), {"gaps written as missing '?'", "in characters: 3\n"});
}

TEST_F(ImportRun, VersionLongOutputNamesAndGnuOptions) {
    EXPECT_EQ(runImport({"--version"}, out_, err_), importDone);
    expectParts(out_.str(), {"kelm-import (KELM 4.0) 4.0", "README.md"});

    writeFile(scratch_ / "in.phy", "2 4\na ACGT\nb ACGA\n");
    // 41 letters and ".dat" make 45 characters, over the 40 that the warning gives as the limit.
    // The run still ends as done and the file is written under its full name.
    const std::string longName(41, 'x');
    std::ostringstream out, err;
    ASSERT_EQ(runImport({"symbols", (scratch_ / "in.phy").string(),
                         (scratch_ / (longName + ".dat")).string(), "--title=two taxa"},
                        out, err),
              importDone);
    expectParts(err.str(), {"warning: the name " + longName + ".dat has 45 characters",
                            "at most 40"});
    // The first 16 characters are the header up to the title, so the comparison ends with "two
    // ta": the title is taken from the option, blank included, in place of the file name.
    EXPECT_EQ(readFile(scratch_ / (longName + ".dat")).substr(0, 22), "2 4 5 A C G T - two ta");
    // A switch given a value is a fault of the command line, not of the data, hence importUsage
    // and not importRefused.
    EXPECT_EQ(runImport({"symbols", (scratch_ / "in.phy").string(), "-", "--informative=yes"},
                        out, err),
              importUsage);
    expectParts(err.str(), {"--informative takes no value"});
}

}  // namespace
