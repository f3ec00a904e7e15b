// Every program of the suite on inputs that are not what it expects: cut short, empty, binary,
// with carriage returns alone for line ends, with a huge, a negative or a non-numeric count, in
// each file it reads (data files, split files, the files one program leaves for the next). Each
// run must end in its own time with the refusal or clear message it gives, with its exit status,
// without a crash, and without leaving a file the next program would take as whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/robustness/small_data.h"
#include "tests/support/bounded_run.h"

namespace {

using kelm::testing::binaryData;
using kelm::testing::BoundedRun;
using kelm::testing::ChainFiles;
using kelm::testing::chainFiles;
using kelm::testing::partedData;
using kelm::testing::splitFile;
using kelm::testing::symbolData;
using kelm::testing::fs::path;
using kelm::testing::readFile;
using kelm::testing::RunLimits;
using kelm::testing::runBounded;
using kelm::testing::ScratchDirectory;
using kelm::testing::writeFile;
namespace fs = std::filesystem;

// How an input is spoilt.
enum class Spoilt { truncated, empty, binary, crOnly, hugeCount, negativeCount, nonNumeric };

const char* spoiltName(Spoilt how) {
    switch (how) {
        case Spoilt::truncated: return "Truncated";
        case Spoilt::empty: return "Empty";
        case Spoilt::binary: return "Binary";
        case Spoilt::crOnly: return "CrOnly";
        case Spoilt::hugeCount: return "HugeCount";
        case Spoilt::negativeCount: return "NegativeCount";
        case Spoilt::nonNumeric: return "NonNumeric";
    }
    return "";
}

// The first number of the text (its first count) replaced, from line `countLine` (0-based).
std::string replaceFirstNumber(const std::string& text, const std::string& by, int countLine) {
    std::size_t from = 0;
    for (int line = 0; line < countLine; ++line) from = text.find('\n', from) + 1;
    const auto start = text.find_first_of("0123456789", from);
    const auto end = text.find_first_not_of("0123456789", start);
    return text.substr(0, start) + by + text.substr(end);
}

std::string spoil(const std::string& whole, Spoilt how, int countLine) {
    switch (how) {
        case Spoilt::truncated: return whole.substr(0, whole.size() * 3 / 5);
        case Spoilt::empty: return {};
        case Spoilt::binary: {
            std::mt19937 bytes(19);
            std::string noise(600, '\0');
            for (char& c : noise) c = static_cast<char>(bytes() & 0xff);
            return noise;
        }
        case Spoilt::crOnly: {
            std::string text = whole;
            for (char& c : text) {
                if (c == '\n') c = '\r';
            }
            return text;
        }
        case Spoilt::hugeCount: return replaceFirstNumber(whole, "99999", countLine);
        case Spoilt::negativeCount: return replaceFirstNumber(whole, "-3", countLine);
        case Spoilt::nonNumeric: return replaceFirstNumber(whole, "x3", countLine);
    }
    return whole;
}


// A file's whole, valid text: given, or one of the chain's files (made when a test first needs
// it, not when the tests are listed).
struct FileText {
    FileText(std::string given) : text(std::move(given)) {}
    FileText(const char* given) : text(given) {}
    FileText(std::string ChainFiles::*made) : chainFile(made) {}
    std::string whole() const { return chainFile != nullptr ? chainFiles().*chainFile : text; }

    std::string text;
    std::string ChainFiles::*chainFile = nullptr;
};

// The files a program's run starts from.
using Files = std::map<std::string, FileText>;

// One program with the files and answers of a run that succeeds; which of its files is spoilt;
// the program that reads what it leaves.
struct Slot {
    std::string name;      // for the test's name
    std::string program;
    std::vector<std::string> arguments;
    Files files;
    std::string answers;
    std::string spoiltFile;
    std::string nextProgram = {};  // empty when no program of the suite reads its files
    std::vector<std::string> nextArguments = {};
    std::string nextAnswers = {};
    int countLine = 0;  // the line of the spoilt file whose first number is its first count
};

// What a run on the spoilt file must show.
struct Outcome {
    int status;
    std::string message;
};

struct Case {
    Slot slot;
    Spoilt how;
    Outcome expected;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.slot.name << spoiltName(c.how);
}

std::vector<Slot> slots() {
    const FileText kelmTmp(&ChainFiles::kelmTmp), convertDat(&ChainFiles::convertDat),
        infoTmp(&ChainFiles::infoTmp), permTmp(&ChainFiles::permTmp), spltTmp(&ChainFiles::spltTmp),
        destrimoReport(&ChainFiles::destrimoReport);
    const Files beskaAfterPermute{{"info.tmp", infoTmp}, {"perm.tmp", permTmp}, {"beska.out", ""}};
    Files beskaAfterSplits = beskaAfterPermute;
    beskaAfterSplits.emplace("splt.tmp", spltTmp);
    return {
        {"Tarven", "tarven", {}, {{"data.dat", binaryData}}, "data.dat\nout.txt\nn\n10\n",
         "data.dat"},
        {"Brellan", "brellan", {}, {{"data.dat", binaryData}}, "data.dat\nout.txt\n", "data.dat",
         "strumvel", {}, "1\n"},
        {"Golven", "golven", {}, {{"data.dat", binaryData}}, "data.dat\nout.txt\n10\n",
         "data.dat"},
        {"Mosket", "mosket", {}, {{"data.dat", symbolData}}, "data.dat\nout.txt\n10\nn\n0\nn\n",
         "data.dat"},
        {"Pelmor", "pelmor", {}, {{"data.dat", symbolData}}, "data.dat\nout.txt\n2\n10\n",
         "data.dat"},
        {"Destrimo", "destrimo", {}, {{"data.dat", partedData}}, "data.dat\nout.txt\n10\n",
         "data.dat"},
        {"Tusko", "tusko", {}, {{"data.dat", binaryData}, {"s.spl", splitFile}},
         "data.dat\ns.spl\nout.txt\n10\n", "data.dat"},
        {"TuskoSplitFile", "tusko", {}, {{"data.dat", binaryData}, {"s.spl", splitFile}},
         "data.dat\ns.spl\nout.txt\n10\n", "s.spl"},
        {"Zilk", "zilk", {}, {{"data.dat", symbolData}, {"s.spl", splitFile}},
         "data.dat\ns.spl\nout.txt\n10\nn\n", "data.dat"},
        {"ZilkSplitFile", "zilk", {}, {{"data.dat", symbolData}, {"s.spl", splitFile}},
         "data.dat\ns.spl\nout.txt\n10\nn\n", "s.spl"},
        {"BeskaConvert", "beska-convert", {}, {{"data.dat", symbolData}},
         "data.dat\nbeska.out\n1\n3\n", "data.dat", "beska-permute", {}, ""},
        {"Strumvel", "strumvel", {}, {{"kelm.tmp", kelmTmp}, {"strumvel.out", ""}}, "1\n",
         "kelm.tmp", "", {}, "", 1},
        {"BeskaPermuteConvertDat", "beska-permute", {},
         {{"convert.dat", convertDat}, {"info.tmp", infoTmp}}, "", "convert.dat",
         "beska-splits", {}, ""},
        {"BeskaPermuteInfoTmp", "beska-permute", {},
         {{"convert.dat", convertDat}, {"info.tmp", infoTmp}}, "", "info.tmp",
         "beska-splits", {}, ""},
        {"BeskaSplits", "beska-splits", {}, beskaAfterPermute, "", "perm.tmp", "beska-results",
         {}, ""},
        {"BeskaResultsInfoTmp", "beska-results", {}, beskaAfterSplits, "", "info.tmp"},
        {"BeskaResultsPermTmp", "beska-results", {}, beskaAfterSplits, "", "perm.tmp"},
        {"BeskaResultsSpltTmp", "beska-results", {}, beskaAfterSplits, "", "splt.tmp"},
        {"KelmImport", "kelm-import", {"symbols", "in.fasta", "out.dat"},
         {{"in.fasta", ">t1\nACGTAC\n>t2\nACGTTC\n>t3\nAGGATC\n>t4\nCCGTAA\n"}}, "", "in.fasta"},
        // The count spoilt is the report's first result, the incompatibility count on line 15.
        {"KelmReport", "kelm-report", {"destrimo.out"}, {{"destrimo.out", destrimoReport}}, "",
         "destrimo.out", "", {}, "", 14},
    };
}

const std::string headerRefused = "Input file Error - Numbers of taxa and characters expected";

std::string cutInside(int taxon) {
    return "Data file ends inside the record of taxon " + std::to_string(taxon) +
           " - Press Control-Break";
}

std::string taxaLimit(int limit) {
    return "Number of taxa exceed program limit of " + std::to_string(limit) +
           " - Press Control-Break";
}

// What a data-file program does with each spoilt data file; `taxa` is its taxa limit, and
// `crOnly` what a file with no line end but carriage returns gives (its counts and the whole
// matrix stand on the header line, so the rows start at the end of the file).
std::vector<Case> dataFileCases(const Slot& slot, int taxa, int truncatedTaxon) {
    return {
        {slot, Spoilt::truncated, {255, cutInside(truncatedTaxon)}},
        {slot, Spoilt::empty, {255, headerRefused}},
        {slot, Spoilt::binary, {255, headerRefused}},
        {slot, Spoilt::crOnly, {255, cutInside(1)}},
        {slot, Spoilt::hugeCount, {255, taxaLimit(taxa)}},
        {slot, Spoilt::negativeCount, {255, headerRefused}},
        {slot, Spoilt::nonNumeric, {255, headerRefused}},
    };
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    const std::vector<Slot> all = slots();
    const auto slot = [&](const std::string& name) {
        for (const Slot& s : all) {
            if (s.name == name) return s;
        }
        throw std::runtime_error("no slot " + name);
    };
    const auto add = [&](const std::vector<Case>& more) {
        cases.insert(cases.end(), more.begin(), more.end());
    };
    add(dataFileCases(slot("Tarven"), 100, 3));
    add(dataFileCases(slot("Brellan"), 100, 3));
    add(dataFileCases(slot("Golven"), 75, 3));
    add(dataFileCases(slot("Tusko"), 50, 3));
    add(dataFileCases(slot("Mosket"), 50, 2));
    add(dataFileCases(slot("Pelmor"), 100, 2));
    add(dataFileCases(slot("Destrimo"), 50, 3));
    add(dataFileCases(slot("Zilk"), 50, 2));
    add(dataFileCases(slot("BeskaConvert"), 500, 2));
    const std::string noSplits = "Split file Error - Number of splits expected";
    const auto each = [&](const std::string& name, std::vector<std::pair<Spoilt, Outcome>> outcomes) {
        for (auto& [how, outcome] : outcomes) cases.push_back({slot(name), how, outcome});
    };
    const std::vector<std::pair<Spoilt, Outcome>> splitOutcomes{
        {Spoilt::truncated, {255, "Split file Error - split 1 has fewer than 5 entries"}},
        {Spoilt::empty, {255, noSplits}},
        {Spoilt::binary, {255, noSplits}},
        {Spoilt::crOnly, {255, "Split file Error - 2 splits expected, 0 found"}},
        {Spoilt::hugeCount, {255, noSplits}},
        {Spoilt::negativeCount, {255, noSplits}},
        {Spoilt::nonNumeric, {255, noSplits}}};
    each("ZilkSplitFile", splitOutcomes);
    each("TuskoSplitFile", splitOutcomes);
    const std::string kelmCounts = "Runtime error 106 at kelm.tmp counts.";
    each("Strumvel", {{Spoilt::truncated, {106, "Runtime error 106 at kelm.tmp, which ends before its statistics."}},
                      {Spoilt::empty, {100, "Runtime error 100 at kelm.tmp, which ends before its counts."}},
                      {Spoilt::binary, {106, kelmCounts}},
                      {Spoilt::crOnly, {100, "Runtime error 100 at kelm.tmp, which ends before its counts."}},
                      {Spoilt::hugeCount, {106, kelmCounts}},
                      {Spoilt::negativeCount, {106, kelmCounts}},
                      {Spoilt::nonNumeric, {106, kelmCounts}}});
    const std::string convertCounts = "Runtime error 106 at convert.dat counts.";
    each("BeskaPermuteConvertDat",
         {{Spoilt::truncated, {100, "Runtime error 100 at convert.dat, which ends before the line of character 3."}},
          {Spoilt::empty, {106, convertCounts}},
          {Spoilt::binary, {106, convertCounts}},
          {Spoilt::crOnly, {100, "Runtime error 100 at convert.dat, which ends before the line of character 1."}},
          {Spoilt::hugeCount, {255, taxaLimit(500)}},
          {Spoilt::negativeCount, {106, convertCounts}},
          {Spoilt::nonNumeric, {106, convertCounts}}});
    // A huge trial count in info.tmp is a valid one: it is left out.
    const std::string infoLine1 = "Runtime error 106 at info.tmp line 1.";
    const std::vector<std::pair<Spoilt, Outcome>> infoOutcomes{
        {Spoilt::truncated, {100, "Runtime error 100 at info.tmp, which ends inside its line 3."}},
        {Spoilt::empty, {106, infoLine1}},
        {Spoilt::binary, {106, infoLine1}},
        {Spoilt::crOnly, {100, "Runtime error 100 at info.tmp, which ends before its line 2."}},
        {Spoilt::negativeCount, {106, infoLine1}},
        {Spoilt::nonNumeric, {106, infoLine1}}};
    each("BeskaPermuteInfoTmp", infoOutcomes);
    // The results stage passes line 1 over, the trial count with it: the data sets are counted
    // by perm.tmp.
    const Outcome resultsWritten{0, "Output written to beska.out"};
    each("BeskaResultsInfoTmp",
         {{Spoilt::truncated, {100, "Runtime error 100 at info.tmp, which ends inside its line 3."}},
          {Spoilt::empty, {100, "Runtime error 100 at info.tmp, which ends before its line 2."}},
          {Spoilt::binary, {106, "Runtime error 106 at info.tmp line 2."}},
          {Spoilt::crOnly, {100, "Runtime error 100 at info.tmp, which ends before its line 2."}},
          {Spoilt::hugeCount, resultsWritten},
          {Spoilt::negativeCount, resultsWritten},
          {Spoilt::nonNumeric, resultsWritten}});
    const std::string permCounts = "Runtime error 106 at perm.tmp counts.";
    const std::vector<std::pair<Spoilt, Outcome>> permOutcomes{
        {Spoilt::truncated, {100, "Runtime error 100 at perm.tmp, which ends before data set 2."}},
        {Spoilt::empty, {100, "Runtime error 100 at perm.tmp, which is empty."}},
        {Spoilt::binary, {106, permCounts}},
        {Spoilt::crOnly, {100, "Runtime error 100 at perm.tmp, which ends before data set 0."}},
        {Spoilt::hugeCount, {106, permCounts}},
        {Spoilt::negativeCount, {106, permCounts}},
        {Spoilt::nonNumeric, {106, permCounts}}};
    each("BeskaSplits", permOutcomes);
    each("BeskaResultsPermTmp", permOutcomes);
    const std::string spltCount = "Runtime error 106 at splt.tmp line 1.";
    each("BeskaResultsSpltTmp",
         {{Spoilt::truncated, {100, "Runtime error 100 at splt.tmp line 13, where a split line is cut short."}},
          {Spoilt::empty, {100, "Runtime error 100 at splt.tmp, which ends before the block of data set 0."}},
          {Spoilt::binary, {106, spltCount}},
          {Spoilt::crOnly, {106, spltCount}},
          {Spoilt::hugeCount, {100, "Runtime error 100 at splt.tmp line 6, where a split line is cut short."}},
          {Spoilt::negativeCount, {106, spltCount}},
          {Spoilt::nonNumeric, {106, spltCount}}});
    // A FASTA file holds no counts; kelm-import takes CR alone for a line end, as older
    // Macintosh editors write it, and converts that file as it stands.
    each("KelmImport",
         {{Spoilt::truncated, {1, "the sequences are not all of one length"}},
          {Spoilt::empty, {1, "kelm-import: in.fasta: the file is empty; nothing written"}},
          {Spoilt::binary, {1, "nothing written"}},
          {Spoilt::crOnly, {0, "Written out.dat"}}});
    // kelm-report takes the numbers of a report as printed, a huge or negative count too.
    const std::string notAReport = "its second line names no program of KELM 4.0; nothing written for it";
    const Outcome converted{0, "Written destrimo.tsv"};
    each("KelmReport",
         {{Spoilt::truncated, {1, "the report ends inside this line (it has no line end); nothing written for it"}},
          {Spoilt::empty, {1, "destrimo.out line 1: the file is empty, not a report; nothing written for it"}},
          {Spoilt::binary, {1, notAReport}},
          {Spoilt::crOnly, {1, notAReport}},
          {Spoilt::hugeCount, converted},
          {Spoilt::negativeCount, converted},
          {Spoilt::nonNumeric, {1, "destrimo.out line 15: expected a number, found \"x3\"; nothing written for it"}}});
    return cases;
}

class BadInput : public ::testing::TestWithParam<Case> {};

TEST_P(BadInput, RefusedInTime) {
    const Case& c = GetParam();
    const ScratchDirectory dir("kelm-robust");
    for (const auto& [name, text] : c.slot.files) {
        writeFile(dir / name, name == c.slot.spoiltFile ? spoil(text.whole(), c.how, c.slot.countLine)
                                                        : text.whole());
    }
    const BoundedRun run = runBounded(dir.path(), c.slot.program, c.slot.arguments, c.slot.answers);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.status, c.expected.status) << run.output;
    EXPECT_NE(run.output.find(c.expected.message), std::string::npos) << run.output;
    if (c.expected.status == 0) return;  // what is spoilt is passed over
    EXPECT_EQ(run.output.find("Output written to"), std::string::npos) << run.output;
    if (c.slot.nextProgram.empty()) return;
    const BoundedRun next =
        runBounded(dir.path(), c.slot.nextProgram, c.slot.nextArguments, c.slot.nextAnswers);
    EXPECT_FALSE(next.timedOut);
    EXPECT_EQ(next.signal, 0) << next.output;
    EXPECT_NE(next.status, 0) << c.slot.nextProgram << " took what was left:\n" << next.output;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, BadInput, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return param.param.slot.name + spoiltName(param.param.how);
                         });

// The unspoilt runs succeed, so that every refusal above is the spoilt file's doing.
TEST(BadInput, EveryProgramSucceedsOnTheWholeFiles) {
    for (const Slot& slot : slots()) {
        SCOPED_TRACE(slot.name);
        const ScratchDirectory dir("kelm-robust");
        for (const auto& [name, text] : slot.files) writeFile(dir / name, text.whole());
        const BoundedRun run = runBounded(dir.path(), slot.program, slot.arguments, slot.answers);
        EXPECT_EQ(run.status, 0) << run.output;
        if (slot.nextProgram.empty()) continue;
        EXPECT_EQ(runBounded(dir.path(), slot.nextProgram, slot.nextArguments, slot.nextAnswers).status,
                  0);
    }
}

// A device given for a file (here through a link of the file's name to /dev/zero, which would
// be read without end) is refused as a file that cannot be opened.
TEST(BadInput, EveryProgramRefusesADeviceForAFile) {
    const std::string noDataFile = "File data.dat does not exist, try again";
    const std::string noSplitFile = "File s.spl does not exist, try again";
    const std::map<std::string, Outcome> outcomes{
        {"Tarven", {255, noDataFile}},
        {"Brellan", {255, noDataFile}},
        {"Golven", {255, noDataFile}},
        {"Mosket", {255, noDataFile}},
        {"Pelmor", {255, noDataFile}},
        {"Destrimo", {255, noDataFile}},
        {"Tusko", {255, noDataFile}},
        {"TuskoSplitFile", {255, noSplitFile}},
        {"Zilk", {255, noDataFile}},
        {"ZilkSplitFile", {255, noSplitFile}},
        {"BeskaConvert", {255, noDataFile}},
        {"Strumvel", {255, "Input file not found. Run BRELLAN first. Press Control-Break"}},
        {"BeskaPermuteConvertDat", {2, "Runtime error 2 at open convert.dat."}},
        {"BeskaPermuteInfoTmp", {2, "Runtime error 2 at open info.tmp."}},
        {"BeskaSplits", {2, "Runtime error 2 at open perm.tmp."}},
        {"BeskaResultsInfoTmp", {2, "Runtime error 2 at open info.tmp."}},
        {"BeskaResultsPermTmp", {2, "Runtime error 2 at open perm.tmp."}},
        {"BeskaResultsSpltTmp", {2, "Runtime error 2 at open splt.tmp."}},
        {"KelmImport", {1, "kelm-import: cannot open in.fasta: not a regular file; nothing written"}},
        {"KelmReport", {1, "kelm-report: destrimo.out is not a regular file, not a report; nothing written for it"}},
    };
    for (const Slot& slot : slots()) {
        SCOPED_TRACE(slot.name);
        const auto expected = outcomes.find(slot.name);
        ASSERT_NE(expected, outcomes.end());
        const ScratchDirectory dir("kelm-robust-device");
        for (const auto& [name, text] : slot.files) {
            if (name == slot.spoiltFile) {
                fs::create_symlink("/dev/zero", dir / name);
            } else {
                writeFile(dir / name, text.whole());
            }
        }
        const BoundedRun run = runBounded(dir.path(), slot.program, slot.arguments, slot.answers);
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(run.status, expected->second.status) << run.output;
        EXPECT_NE(run.output.find(expected->second.message), std::string::npos) << run.output;
    }
}

// A full disk: every file the run writes may hold no more than `limit` bytes. Every program
// ends with the fatal error 101 (kelm-import and kelm-report with their refusal, leaving no
// file), never with its completion.
struct FullDiskCase {
    Slot slot;
    long limit;
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.slot.name << c.limit; }

std::vector<FullDiskCase> fullDiskCases() {
    std::vector<FullDiskCase> cases;
    std::vector<std::string> programsSeen;
    for (const Slot& slot : slots()) {
        if (std::find(programsSeen.begin(), programsSeen.end(), slot.program) != programsSeen.end()) continue;
        programsSeen.push_back(slot.program);
        for (const long limit : {0L, 50L}) cases.push_back({slot, limit});
    }
    return cases;
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, WriteErrorNotSuccess) {
    const FullDiskCase& c = GetParam();
    const ScratchDirectory dir("kelm-robust-full");
    for (const auto& [name, text] : c.slot.files) writeFile(dir / name, text.whole());
    RunLimits limits;
    limits.fileSizeLimit = c.limit;
    const BoundedRun run = runBounded(dir.path(), c.slot.program, c.slot.arguments, c.slot.answers, limits);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.output.find("Output written to"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("omplete"), std::string::npos) << run.output;
    if (c.slot.program.starts_with("kelm-")) {
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("nothing written"), std::string::npos) << run.output;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(c.slot.files.count(name) || name == "answers.txt") << name << " left";
        }
        return;
    }
    EXPECT_EQ(run.status, 101) << run.output;
    EXPECT_NE(run.output.find("Runtime error 101 at "), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, FullDisk, ::testing::ValuesIn(fullDiskCases()),
                         [](const ::testing::TestParamInfo<FullDiskCase>& param) {
                             return param.param.slot.name + std::to_string(param.param.limit);
                         });

}  // namespace
