// The bundled examples: the converted files are what kelm-import makes of their sources, and the
// programs' demonstration runs on them count the incompatibilities that a plain count over the
// converted matrix gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/program_run.h"
#include "programs/import/binary_file.h"
#include "programs/import/ncl_input.h"
#include "programs/import/split_file.h"
#include "programs/import/symbol_file.h"

namespace fs = std::filesystem;
using namespace kelm::import;

namespace {

// The examples directory is found from the test data directory by going up three levels, so moving
// either one breaks these tests.
const fs::path examples = fs::path(KELM_TEST_DATA_DIR) / ".." / ".." / ".." / "examples";

using kelm::testing::readFile;

Alignment readExample(const std::string& name) {
    // Passes no data type, so the example files must be readable without any option.
    return readAlignment(readFile(examples / name), name, InputFormat::automatic, std::nullopt);
}

TEST(Examples, ConvertedFilesAreWhatTheImporterMakes) {
    // The comparison covers the whole text, title included, so a change in the layout the importer
    // writes calls for converting the bundled files again.
    SymbolOptions symbols;
    symbols.title = "Primate mitochondrial DNA, 12 taxa (Hayasaka, Gojobori and Horai 1988)";
    EXPECT_EQ(symbolDataText(readExample("primates.nex"), symbols).text,
              readFile(examples / "primates.dat"));

    // Read once and used twice: characters 1-166 give the two-state file, and 1245-1611, which are
    // 367 characters, the sequence file.
    const Alignment cynmix = readExample("cynmix.nex");
    BinaryOptions binary;
    binary.title = "Cynipid gall wasps, two-state morphological characters (Nylander et al. 2004)";
    EXPECT_EQ(binaryDataText(selectCharacters(cynmix, resolveCharacterList(cynmix, "1-166")), binary)
                  .text,
              readFile(examples / "cynipid.dat"));

    const Tree tree = readTree(readFile(examples / "primates_groups.tre"), "primates_groups.tre",
                               InputFormat::automatic, "");
    // The columns of a split file follow the taxa of a data file, not the leaf order of the tree,
    // so the taxa are taken from primates.dat.
    EXPECT_EQ(splitFileText(tree, dataFileTaxa(readFile(examples / "primates.dat"))),
              readFile(examples / "primates.spl"));

    SymbolOptions ef1a;
    ef1a.title = "Cynipid gall wasps, elongation factor 1-alpha (Nylander et al. 2004)";
    EXPECT_EQ(symbolDataText(selectCharacters(cynmix, resolveCharacterList(cynmix, "1245-1611")), ef1a).text,
              readFile(examples / "cynipid_ef1a.dat"));
}

// The taxon rows of a converted file (one row per line, as kelm-import writes them).
std::vector<std::string> matrixRows(const std::string& text) {
    std::istringstream in(text);
    std::string line, name, row;
    std::getline(in, line);
    // std::stoi stops at the first blank, so it takes the number of taxa and ignores the rest of
    // the header. A line that does not start with a number makes it throw.
    const int taxa = std::stoi(line);
    std::vector<std::string> rows;
    // Reading by words works because names are written without blanks. It ends after the counted
    // rows, so anything that follows them is not taken for a row.
    for (int t = 0; t < taxa && in >> name >> row; ++t) rows.push_back(row);
    return rows;
}

char at(const std::vector<std::string>& rows, std::size_t t, std::size_t c) { return rows[t][c]; }

// Four state pairs present: the two binary characters are incompatible.
bool binaryIncompatible(const std::vector<std::string>& rows, std::size_t i, std::size_t j) {
    bool seen[2][2] = {};
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const char a = at(rows, t, i), b = at(rows, t, j);
        // A taxon counts only if both of its states are 0 or 1; a '?' in either one adds no pair.
        if ((a == '0' || a == '1') && (b == '0' || b == '1')) seen[a - '0'][b - '0'] = true;
    }
    // A character paired with itself shows only 00 and 11, so it is never incompatible with
    // itself.
    return seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1];
}

// The graph of co-occurring states has a cycle; a taxon missing in either character adds no edge.
bool multistateIncompatible(const std::vector<std::string>& rows, std::size_t i, std::size_t j) {
    // Nodes 0 to 255 are the states of character i and 256 to 511 those of character j. Without
    // the two ranges, A in one character and A in the other would be the same node.
    std::vector<int> parent(512);
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int v) {
        while (parent[v] != v) v = parent[v];
        return v;
    };
    std::map<std::pair<char, char>, bool> edges;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const char a = at(rows, t, i), b = at(rows, t, j);
        if (a == '?' || b == '?') continue;
        // A pair seen before is skipped: its two nodes are already joined, and a second look would
        // report a cycle that is not there.
        if (!edges.emplace(std::pair(a, b), true).second) continue;
        // The cast to unsigned char keeps the index from being negative where char is signed.
        const int x = root(static_cast<unsigned char>(a)), y = root(256 + static_cast<unsigned char>(b));
        // An edge between two nodes already connected closes a cycle. The pairs AA, AC and CA join
        // all four nodes, so CC as the fourth returns true.
        if (x == y) return true;
        parent[x] = y;
    }
    return false;
}

// Characters with at least two taxa in each of two states (binary) or with two states that occur
// more than once (symbols) are informative.
bool informative(const std::vector<std::string>& rows, std::size_t c, bool binary) {
    std::map<char, int> counts;
    for (const auto& row : rows)
        if (row[c] != '?') ++counts[row[c]];
    if (binary) return counts['0'] >= 2 && counts['1'] >= 2;
    int repeated = 0;
    // With states 0, 0, 1, 1, 1, 2 two states are repeated, so the character is informative; the
    // single 2 adds nothing.
    for (const auto& [state, count] : counts) repeated += count > 1 ? 1 : 0;
    return repeated >= 2;
}

std::vector<int> referenceCounts(const std::vector<std::string>& rows, bool binary) {
    const std::size_t characters = rows.front().size();
    std::vector<int> counts(characters, 0);
    for (std::size_t i = 0; i < characters; ++i) {
        // An uninformative character keeps the count 0 and its place, so the index stays the
        // character number less one.
        if (!informative(rows, i, binary)) continue;
        // j runs over all characters, not just those after i, so an incompatible pair adds one to
        // both of its members.
        for (std::size_t j = 0; j < characters; ++j)
            if (j != i && informative(rows, j, binary) &&
                (binary ? binaryIncompatible(rows, i, j) : multistateIncompatible(rows, i, j)))
                ++counts[i];
    }
    return counts;
}

// A scratch directory holding the example data files.
fs::path exampleDirectory(const std::string& name) {
    // The process number keeps test processes that run at the same time out of each other's
    // directories.
    const fs::path dir = fs::temp_directory_path() / ("kelm-example-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* file : {"primates.dat", "cynipid.dat", "cynipid_ef1a.dat"}) fs::copy(examples / file, dir / file);
    return dir;
}

bool built(const std::string& program) { return fs::exists(fs::path(KELM_BIN_DIR) / program); }

// Runs a program in `dir` with the answers of its demonstration; expects a normal end.
void runDemonstration(const fs::path& dir, const std::string& program) {
    // The shell changes directory before it opens the answers, so that path must be absolute. The
    // program writes its report into the scratch directory, and the console text is kept to be
    // shown if the run fails.
    const std::string command = "cd '" + dir.string() + "' && KELM_SEED=1988 '" KELM_BIN_DIR "/" +
                                program + "' < '" + (examples / (program + ".answers")).string() +
                                "' > console.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << program << ": " << readFile(dir / "console.txt");
}

// Report lines "  12:   65 ..." (TARVEN) or "  12 :  65 ..." (MOSKET): character and count.
std::map<int, int> reportedCounts(const std::string& report, const char* format) {
    std::map<int, int> counts;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        int character = 0, observed = 0;
        // A result of 2 means that both numbers were read, so headings and other lines drop out. A
        // blank in the format matches any number of blanks, even none.
        if (std::sscanf(line.c_str(), format, &character, &observed) == 2) counts[character] = observed;
    }
    return counts;
}

void expectCounts(const std::map<int, int>& reported, const std::vector<int>& reference,
                  std::size_t tested) {
    // The loop below sees only the characters that were reported, so without this check an empty
    // report would pass.
    EXPECT_EQ(reported.size(), tested);
    for (const auto& [character, observed] : reported)
        EXPECT_EQ(observed, reference.at(static_cast<std::size_t>(character - 1))) << "character " << character;
}

TEST(Examples, TarvenDemonstrationCountsMatchThePlainCount) {
    if (!built("tarven")) GTEST_SKIP() << "tarven is not built";
    const fs::path dir = exampleDirectory("tarven");
    runDemonstration(dir, "tarven");
    const auto reported = reportedCounts(readFile(dir / "tarven.out"), "%d: %d");
    // 128 characters: 4 uninformative, 5 equal to an earlier one, 119 tested.
    expectCounts(reported, referenceCounts(matrixRows(readFile(examples / "cynipid.dat")), true), 119);
    fs::remove_all(dir);
}

TEST(Examples, MosketDemonstrationCountsMatchThePlainCount) {
    if (!built("mosket")) GTEST_SKIP() << "mosket is not built";
    const fs::path dir = exampleDirectory("mosket");
    runDemonstration(dir, "mosket");
    const auto reported = reportedCounts(readFile(dir / "mosket.out"), "%d : %d");
    // 898 sites: 530 uninformative, 35 equal to an earlier one, 333 tested.
    expectCounts(reported, referenceCounts(matrixRows(readFile(examples / "primates.dat")), false), 333);
    EXPECT_TRUE(fs::exists(dir / "primates_passing.dat"));
    fs::remove_all(dir);
}

// The matrix incompatibility count of the jackknife is the plain count of incompatible pairs.
TEST(Examples, PelmorDemonstrationMatrixCountMatchesThePlainCount) {
    if (!built("pelmor")) GTEST_SKIP() << "pelmor is not built";
    const fs::path dir = exampleDirectory("pelmor");
    runDemonstration(dir, "pelmor");
    const std::string report = readFile(dir / "pelmor.out");
    // From here on, at is a position in the report and hides the function of the same name.
    const auto at = report.find("Matrix Incompatibility Count = ");
    ASSERT_NE(at, std::string::npos) << report;
    const auto counts = referenceCounts(matrixRows(readFile(examples / "cynipid_ef1a.dat")), false);
    // The text searched for is 31 characters long, so the number starts right after it. The
    // reference holds each incompatible pair twice, once for each member, hence the half.
    EXPECT_EQ(std::stoi(report.substr(at + 31)), std::accumulate(counts.begin(), counts.end(), 0) / 2);
    fs::remove_all(dir);
}

// The ranking's first table gives every character's incompatibility count, and the core set it
// ends with must be free of incompatible pairs.
TEST(Examples, StrumvelDemonstrationEndsWithACompatibleCore) {
    if (!built("brellan") || !built("strumvel")) GTEST_SKIP() << "brellan or strumvel is not built";
    const fs::path dir = exampleDirectory("strumvel");
    // Both programs work in the same directory, brellan first, and after the second run kelm.tmp
    // must no longer be there.
    runDemonstration(dir, "brellan");
    runDemonstration(dir, "strumvel");
    const std::string report = readFile(dir / "strumvel.out");
    EXPECT_FALSE(fs::exists(dir / "kelm.tmp"));

    const auto rows = matrixRows(readFile(examples / "cynipid.dat"));
    std::map<int, int> observed;
    // The table starts below the first dashed line. If that line is absent, substr throws and the
    // test fails.
    std::istringstream in(report.substr(report.find("-----------------------------------------------\n")));
    std::string line;
    std::getline(in, line);
    for (int c = 1; c <= 128 && std::getline(in, line); ++c) {
        int character = 0, count = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &character, &count), 2) << line;
        observed[character] = count;
    }
    // All 128 characters are in this table, including uninformative ones, whose reference count is
    // 0.
    expectCounts(observed, referenceCounts(rows, true), 128);

    const auto core = report.find("Core Set of ");
    ASSERT_NE(core, std::string::npos);
    std::istringstream coreText(report.substr(core));
    std::getline(coreText, line);
    // "Core Set of " has 12 characters, so the size of the set starts at position 12 of that line.
    const int size = std::stoi(line.substr(12));
    std::vector<int> members;
    // Reading by words lets the members run over several lines; the size given in the heading ends
    // the list.
    for (int m = 0, character = 0; m < size && coreText >> character; ++m) members.push_back(character);
    ASSERT_EQ(static_cast<int>(members.size()), size);
    for (int i : members)
        for (int j : members)
            EXPECT_FALSE(binaryIncompatible(rows, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - 1)))
                << i << " and " << j;
    fs::remove_all(dir);
}

}  // namespace
