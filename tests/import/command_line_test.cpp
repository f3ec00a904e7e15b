// kelm-import as the user runs it: files in, files out, and nothing written when it refuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "programs/import/command_line.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace kelm::import;

namespace {

using kelm::testing::readFile;

// Runs the import command in two ways: as the built executable through the shell, and by calling
// runImport inside the test with string streams for its output. The fixture gives each test a
// scratch directory, and the tests look there for the files written and for files that should not
// exist. Status, message and directory contents are checked together, so a refusal has to give the
// right reason and leave the disk as it was. Input comes from the test data directory or is
// written by the test itself.
const std::string data = KELM_TEST_DATA_DIR;

// GoogleTest builds a new fixture for each test, so a test does not see the files or messages of
// another.
class ImportCommand : public ::testing::Test {
protected:
    // Runs the executable in the scratch directory; returns its exit status.
    int runExecutable(const std::string& arguments) {
        // The redirections take effect after the cd, so out.txt and err.txt land in the scratch
        // directory and show up in files(). The arguments pass through the shell as they are, so a
        // caller must quote any path that may hold blanks.
        const std::string command = "cd '" + dir_.string() + "' && '" KELM_BIN_DIR "/kelm-import' " +
                                    arguments + " > out.txt 2> err.txt";
        // system() returns a wait status, not the exit code. A run that did not end by exiting
        // gives -1, which no exit code can equal.
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Clears both streams first, so the messages checked afterwards belong to the latest call. The
    // working directory is not changed here, so output names must be built with path().
    int run(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        return runImport(arguments, out_, err_);
    }
    // Lists the top level of the scratch directory only. The names are sorted because a directory
    // iterator promises no order.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    kelm::testing::ScratchDirectory scratch_{"kelm-import"};
    // Initialised from scratch_, so it must stay declared after it.
    fs::path dir_ = scratch_.path();
    std::ostringstream out_, err_;
};

TEST_F(ImportCommand, ExecutableWritesTheSymbolAndSplitFiles) {
    // The output name is relative and lands in the scratch directory; the input is named by its
    // full path. The second command then reads the genes.dat that this one wrote, so a failure
    // here has to stop the test.
    ASSERT_EQ(runExecutable("symbols '" + data + "/genes.nex' genes.dat --for destrimo --part gene1 "
                            "--part gene2 --complex 11-12"),
              0) << readFile(dir_ / "err.txt");
    EXPECT_EQ(readFile(dir_ / "genes.dat"), readFile(data + "/genes.dat"));
    ASSERT_EQ(runExecutable("splits '" + data + "/genes.nex' genes.dat genes.spl"), 0);
    EXPECT_EQ(readFile(dir_ / "genes.spl"), readFile(data + "/genes.spl"));
}

TEST_F(ImportCommand, RefusalLeavesTheOutputAsItWas) {
    std::ofstream(path("genes.spl")) << "old\n";
    EXPECT_EQ(run({"splits", data + "/stranger.tre", data + "/genes.dat", path("genes.spl")}),
              importRefused);
    EXPECT_NE(err_.str().find("lacks: Taxon"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("nothing written"), std::string::npos);
    EXPECT_EQ(readFile(path("genes.spl")), "old\n");
    // The exact list works because run() stays inside the test process and makes no out.txt or
    // err.txt.
    EXPECT_EQ(files(), std::vector<std::string>{"genes.spl"});  // no scratch file left
}

// What OUTPUT names is written, and stays what it was: a named pipe (as a device like
// /dev/stdout is) is written into, a symbolic link keeps pointing at the file it names.
TEST_F(ImportCommand, OutputThatIsNoPlainFileKeepsItsKind) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    // Open for reading first, without waiting, so that the writer neither waits nor hangs.
    const int pipe = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    // Without a reader, opening the pipe for writing would block, so the test must not go on to
    // writeWhole.
    ASSERT_GE(pipe, 0);
    writeWhole(path("pipe"), "through the pipe\n");
    char buffer[64] = {};
    // The 17 bytes are already waiting in the pipe, and stay there after the writer closes because
    // this end is open. One read fetches them all.
    const ssize_t got = read(pipe, buffer, sizeof buffer);
    close(pipe);
    // A failed read gives -1, which as a size would be enormous; it is turned into an empty string
    // so that the comparison fails cleanly.
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0),
              "through the pipe\n");
    // Writing a new file and renaming it over the name would have left a regular file here.
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));

    fs::create_directory(dir_ / "real");
    std::ofstream(path("real/data.dat")) << "old\n";
    // The target is relative, so it is resolved from the directory that holds the link, not from
    // the working directory.
    fs::create_symlink("real/data.dat", dir_ / "link.dat");
    writeWhole(path("link.dat"), "new\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.dat"));
    EXPECT_EQ(readFile(dir_ / "real" / "data.dat"), "new\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"link.dat", "pipe", "real"}));
}

// Polymorphisms cannot be kept in the suite's files: the user is told which characters lost them.
TEST_F(ImportCommand, PolymorphicEntriesMadeMissingAreNoted) {
    // Character 2 is polymorphic in A and uncertain in B, and character 3 is polymorphic in D. The
    // plain '?' and '-' in character 3 are ordinary entries and give no cause for the note.
    std::ofstream(path("poly.nex")) << "#NEXUS\nbegin data; dimensions ntax=4 nchar=4;\n"
                                       "format datatype=standard symbols=\"01\" missing=? gap=-;\n"
                                       "matrix\nA 0(01)?1\nB 1{01}-0\nC 0011\nD 11(01)0\n;\nend;\n";
    for (const std::string command : {"symbols", "binary"}) {
        ASSERT_EQ(run({command, path("poly.nex"), path("poly.dat")}), 0) << err_.str();
        EXPECT_NE(err_.str().find("polymorphic or uncertain entries read as missing '?', in "
                                  "characters: 2 3\n"),
                  std::string::npos)
            << command << ": " << err_.str();
    }
    // Characters 1 and 4 hold single states only. The note must speak of the characters selected,
    // not of the whole matrix.
    ASSERT_EQ(run({"binary", path("poly.nex"), path("poly.dat"), "--characters", "1,4"}), 0);
    EXPECT_EQ(err_.str().find("polymorphic"), std::string::npos) << err_.str();
}

TEST_F(ImportCommand, PartialTreeLeavesOutTheTaxaItLacks) {
    ASSERT_EQ(run({"splits", data + "/partial.tre", data + "/genes.dat", path("p.spl")}), importDone)
        << err_.str();
    // One sign for each taxon of the data file, in that file's order: the third is not in the tree
    // and gets '?', while the others divide two against two.
    EXPECT_EQ(readFile(path("p.spl")), "1 partial.tre\n00?11\n");
}

TEST_F(ImportCommand, CharacterSetTitleAndOutgroup) {
    // Three options meet here: the named set gives the 6 characters, the outgroup's name gets the
    // '*', and the title follows the counts. The names are padded to one more than the longest,
    // "Ancestor*", which makes ten columns.
    ASSERT_EQ(run({"binary", data + "/genes.nex", path("g.bin"), "--purine-pyrimidine", "--outgroup",
                   "Ancestor", "--characters", "gene2", "--title", "second gene"}),
              importDone)
        << err_.str();
    EXPECT_EQ(readFile(path("g.bin")),
              "5 6 second gene\n"
              "Ancestor* 001100\n"
              "Taxon_b   001100\n"
              "Taxon_c   001100\n"
              "Taxon_d   001110\n"
              "Taxon_e   001110\n");
    // Compared whole, so a stray note would fail the test. Messages go to the error stream, and
    // standard output stays empty.
    EXPECT_EQ(err_.str(), "Written " + path("g.bin") + "\n");
    EXPECT_EQ(out_.str(), "");
}

TEST_F(ImportCommand, CommandLineMistakes) {
    const std::string genes = data + "/genes.nex";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // importUsage is for a command line that is wrong in itself, importRefused for files or
    // characters that do not fit. The absent.nex case with a bad format must end as a usage error,
    // which shows that the options are checked before the input is opened. In the case of 7-12
    // with the complex 11-13 the limit is still 12: character numbers refer to the matrix, not to
    // the six selected.
    const Case cases[] = {
        {{}, importUsage, "Usage:"},
        {{"convert", genes, "x"}, importUsage, "unknown command convert"},
        {{"symbols", genes}, importUsage, "takes 2 file names"},
        {{"symbols", genes, path("x"), "--frobnicate"}, importUsage, "unknown option --frobnicate"},
        {{"symbols", genes, path("x"), "--for"}, importUsage, "--for needs a value"},
        {{"symbols", genes, path("x"), "--outgroup", "Ancestor"}, importUsage,
         "--outgroup is not an option of symbols"},
        {{"splits", genes, data + "/genes.dat", path("x"), "--title", "t"}, importUsage,
         "--title is not an option of splits"},
        {{"symbols", genes, genes}, importRefused, "is one of the input files"},
        {{"symbols", path("absent.nex"), path("x")}, importRefused, "cannot open"},
        {{"symbols", genes, dir_.string()}, importRefused, "Is a directory"},
        {{"symbols", dir_.string(), path("x")}, importRefused,
         "cannot open " + dir_.string() + ": Is a directory"},
        {{"symbols", genes, path("x"), "--characters", "nogene"}, importRefused,
         "no character set named 'nogene'"},
        {{"symbols", genes, path("x"), "--characters", "10-13"}, importRefused,
         "characters that the matrix does not have"},
        {{"symbols", genes, path("x"), "--characters", "1-2000000000"}, importRefused,
         "characters that the matrix does not have (it has 12)"},
        {{"symbols", genes, path("x"), "--characters", "7-12", "--complex", "11-13"},
         importRefused, "(it has 12)"},
        {{"symbols", genes, path("x"), "--format", "msf"}, importUsage, "unknown format 'msf'"},
        {{"binary", genes, path("x"), "--type=codons"}, importUsage, "unknown data type 'codons'"},
        {{"symbols", genes, path("x"), "--for", "tarven"}, importUsage, "not by 'tarven'"},
        {{"binary", genes, path("x"), "--for", "zilk"}, importUsage, "not by 'zilk'"},
        {{"symbols", dir_.string() + "/absent.nex", path("x"), "--format", "msf"}, importUsage,
         "unknown format"},
        {{"symbols", "/dev/zero", path("x")}, importRefused, "cannot open /dev/zero: not a regular file"},
    };
    for (const Case& c : cases) {
        // The message is checked as well as the status, since many cases share a status and could
        // otherwise pass for the wrong reason.
        EXPECT_EQ(run(c.arguments), c.status) << c.message;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.message << ": " << err_.str();
    }
    // Checked once after all the cases: none of them may have created x or left a scratch file.
    EXPECT_TRUE(files().empty());
}

TEST_F(ImportCommand, HelpSaysHowToUseIt) {
    // Help that was asked for goes to standard output with status 0, whereas an empty command line
    // gets its usage text on the error stream with importUsage.
    EXPECT_EQ(runExecutable("--help"), 0);
    const std::string help = readFile(dir_ / "out.txt");
    for (const char* line : {"kelm-import symbols", "kelm-import binary", "kelm-import splits",
                             "--outgroup", "--part", "--complex", "Examples:"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
}

}  // namespace
