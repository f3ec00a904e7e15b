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

#include "programs/import/binary_file.h"
#include "programs/import/ncl_input.h"
#include "programs/import/split_file.h"
#include "programs/import/symbol_file.h"

namespace fs = std::filesystem;
using namespace kelm::import;

namespace {

const fs::path examples = fs::path(KELM_TEST_DATA_DIR) / ".." / ".." / ".." / "examples";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Alignment readExample(const std::string& name) {
    return readAlignment(readFile(examples / name), name, InputFormat::automatic, std::nullopt);
}

TEST(Examples, ConvertedFilesAreWhatTheImporterMakes) {
    SymbolOptions symbols;
    symbols.title = "Primate mitochondrial DNA, 12 taxa (Hayasaka, Gojobori and Horai 1988)";
    EXPECT_EQ(symbolDataText(readExample("primates.nex"), symbols).text,
              readFile(examples / "primates.dat"));

    const Alignment cynmix = readExample("cynmix.nex");
    BinaryOptions binary;
    binary.title = "Cynipid gall wasps, two-state morphological characters (Nylander et al. 2004)";
    EXPECT_EQ(binaryDataText(selectCharacters(cynmix, resolveCharacterList(cynmix, "1-166")), binary)
                  .text,
              readFile(examples / "cynipid.dat"));

    const Tree tree = readTree(readFile(examples / "primates_groups.tre"), "primates_groups.tre",
                               InputFormat::automatic, "");
    EXPECT_EQ(splitFileText(tree, dataFileTaxa(readFile(examples / "primates.dat"))),
              readFile(examples / "primates.spl"));
}

// The taxon rows of a converted file (one row per line, as kelm-import writes them).
std::vector<std::string> matrixRows(const std::string& text) {
    std::istringstream in(text);
    std::string line, name, row;
    std::getline(in, line);
    const int taxa = std::stoi(line);
    std::vector<std::string> rows;
    for (int t = 0; t < taxa && in >> name >> row; ++t) rows.push_back(row);
    return rows;
}

char at(const std::vector<std::string>& rows, std::size_t t, std::size_t c) { return rows[t][c]; }

// Four state pairs present: the two binary characters are incompatible.
bool binaryIncompatible(const std::vector<std::string>& rows, std::size_t i, std::size_t j) {
    bool seen[2][2] = {};
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const char a = at(rows, t, i), b = at(rows, t, j);
        if ((a == '0' || a == '1') && (b == '0' || b == '1')) seen[a - '0'][b - '0'] = true;
    }
    return seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1];
}

// The graph of co-occurring states has a cycle (no missing entries in the example).
bool multistateIncompatible(const std::vector<std::string>& rows, std::size_t i, std::size_t j) {
    std::vector<int> parent(512);
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int v) {
        while (parent[v] != v) v = parent[v];
        return v;
    };
    std::map<std::pair<char, char>, bool> edges;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const char a = at(rows, t, i), b = at(rows, t, j);
        if (!edges.emplace(std::pair(a, b), true).second) continue;
        const int x = root(static_cast<unsigned char>(a)), y = root(256 + static_cast<unsigned char>(b));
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
    for (const auto& [state, count] : counts) repeated += count > 1 ? 1 : 0;
    return repeated >= 2;
}

std::vector<int> referenceCounts(const std::vector<std::string>& rows, bool binary) {
    const std::size_t characters = rows.front().size();
    std::vector<int> counts(characters, 0);
    for (std::size_t i = 0; i < characters; ++i) {
        if (!informative(rows, i, binary)) continue;
        for (std::size_t j = 0; j < characters; ++j)
            if (j != i && informative(rows, j, binary) &&
                (binary ? binaryIncompatible(rows, i, j) : multistateIncompatible(rows, i, j)))
                ++counts[i];
    }
    return counts;
}

// Runs a program on the examples with its answers file in a scratch directory; the console
// transcript is returned through `console`. Skips the test when the program is not built.
fs::path runDemonstration(const std::string& program, std::string& console) {
    const fs::path exe = fs::path(KELM_BIN_DIR) / program;
    if (!fs::exists(exe)) return {};
    const fs::path dir = fs::temp_directory_path() / ("kelm-example-" + program + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"primates.dat", "cynipid.dat"}) fs::copy(examples / name, dir / name);
    const std::string command = "cd '" + dir.string() + "' && KELM_SEED=1988 '" + exe.string() +
                                "' < '" + (examples / (program + ".answers")).string() +
                                "' > console.txt 2>&1";
    const int status = std::system(command.c_str());
    console = readFile(dir / "console.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console;
    return dir;
}

// Report lines "  12:   65 ..." (TARVEN) or "  12 :  65 ..." (MOSKET): character and count.
std::map<int, int> reportedCounts(const std::string& report, const char* format) {
    std::map<int, int> counts;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        int character = 0, observed = 0;
        if (std::sscanf(line.c_str(), format, &character, &observed) == 2) counts[character] = observed;
    }
    return counts;
}

void expectCounts(const std::map<int, int>& reported, const std::vector<int>& reference,
                  std::size_t tested) {
    EXPECT_EQ(reported.size(), tested);
    for (const auto& [character, observed] : reported)
        EXPECT_EQ(observed, reference.at(static_cast<std::size_t>(character - 1))) << "character " << character;
}

TEST(Examples, TarvenDemonstrationCountsMatchThePlainCount) {
    std::string console;
    const fs::path dir = runDemonstration("tarven", console);
    if (dir.empty()) GTEST_SKIP() << "tarven is not built";
    const auto reported = reportedCounts(readFile(dir / "tarven.out"), "%d: %d");
    // 128 characters: 4 uninformative, 5 equal to an earlier one, 119 tested.
    expectCounts(reported, referenceCounts(matrixRows(readFile(examples / "cynipid.dat")), true), 119);
    fs::remove_all(dir);
}

TEST(Examples, MosketDemonstrationCountsMatchThePlainCount) {
    std::string console;
    const fs::path dir = runDemonstration("mosket", console);
    if (dir.empty()) GTEST_SKIP() << "mosket is not built";
    const auto reported = reportedCounts(readFile(dir / "mosket.out"), "%d : %d");
    // 898 sites: 530 uninformative, 35 equal to an earlier one, 333 tested.
    expectCounts(reported, referenceCounts(matrixRows(readFile(examples / "primates.dat")), false), 333);
    EXPECT_TRUE(fs::exists(dir / "primates_passing.dat"));
    fs::remove_all(dir);
}

}  // namespace
