// The BESKA split extraction and results stages done by the literal scans of the tests, on the
// perm.tmp and splt.tmp of the current directory: the yardstick the stages are timed against.
//   bench_beska_literal splits    writes splt.literal (what beska-splits writes to splt.tmp)
//   bench_beska_literal results   writes res.literal and testr.literal (res.tmp, testr.tmp)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "programs/beska/beska_files.h"
#include "tests/beska/literal_split_scans.h"

namespace {

using kelm::literal::DataSet;

std::vector<DataSet> readDataSets(kelm::beska::PermFileReader& perm) {
    const auto taxa = static_cast<std::size_t>(perm.header().taxonCount);
    std::vector<DataSet> dataSets;
    std::vector<char> states;
    for (std::int64_t d = 0; d <= perm.header().trials; ++d) {
        kelm::beska::readDataSet(perm, d, states);
        DataSet dataSet;
        for (std::size_t j = 0; j * taxa < states.size(); ++j) dataSet.emplace_back(states.data() + j * taxa, taxa);
        dataSets.push_back(std::move(dataSet));
    }
    return dataSets;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    kelm::beska::PermFileReader perm;
    const auto dataSets = readDataSets(perm);
    if (what == "splits") {
        std::ofstream out("splt.literal", std::ios::binary);
        for (const auto& dataSet : dataSets) out << kelm::literal::literalSplitBlock(dataSet);
        return 0;
    }
    if (what == "results") {
        const auto statement = kelm::beska::readSymbolsStatementText(perm.header().rest);
        kelm::beska::SplitFileReader splits;
        std::vector<std::vector<std::string>> blocks(dataSets.size());
        const auto taxa = static_cast<std::size_t>(perm.header().taxonCount);
        for (auto& block : blocks) {
            splits.nextBlock(block);
            for (auto& line : block) line.resize(taxa);
        }
        const auto results = kelm::literal::literalResults(dataSets, blocks, statement->symbols,
                                                           perm.header().taxonCount);
        std::ofstream("res.literal", std::ios::binary) << results.res;
        std::ofstream("testr.literal", std::ios::binary) << results.testr;
        return 0;
    }
    std::cerr << "usage: bench_beska_literal splits|results\n";
    return 2;
}
