/*
 * Turns a tree into a text of splits laid out over the rows of a data file. The row names are read
 * first from the data file's text, and the resulting list fixes both the length and the column
 * order of each split line. Tree leaves are then matched to rows by name, clades are reduced to
 * distinct internal branches, and each branch becomes one line. Input that does not fit ends in an
 * ImportError before any text is returned.
 */
#include "programs/import/split_file.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/program_variant.h"
#include "common/symbol_matrix.h"
#include "common/text_reader.h"
#include "programs/import/data_file_text.h"

namespace kelm::import {

namespace {

// A data file row's name without the '*' that marks an ancestor or a held taxon.
std::string unmarked(std::string name) {
    // Rows that differ just by '*' become equal here, so "Aus" and "*Aus" in one data file are
    // reported as the same taxon twice.
    name.erase(std::remove(name.begin(), name.end(), '*'), name.end());
    return name;
}

}  // namespace

std::vector<std::string> dataFileTaxa(const std::string& text) {
    TextReader reader(text);
    const auto taxa = reader.tryReadInteger();
    const auto characters = reader.tryReadInteger();
    if (!taxa || !characters || *taxa < 1 || *characters < 1)
        throw ImportError("not a data file: its first line must give the numbers of taxa and "
                          "characters");
    // The rest of the first line is dropped, so that the first row's name is read from the line
    // below it.
    reader.skipLine();
    std::vector<std::string> names;
    for (std::int64_t t = 0; t < *taxa; ++t) {
        std::string name = readTaxonName(reader).text;
        if (name.empty() || name.front() == endOfFileChar)
            throw ImportError("the data file ends before its row " + std::to_string(t + 1));
        names.push_back(name);
        // The count comes from the file: past the end of the text there is nothing to skip.
        for (std::int64_t k = 0; k < *characters && !reader.atEnd(); ++k)
            readStateCharacter(reader);
    }
    return names;
}

std::string splitFileText(const Tree& tree, const std::vector<std::string>& dataTaxa) {
    // The smaller of the two limits applies, so that the file fits both programs.
    const int limit = std::min(tuskoVariant().taxonLimit, zilkVariant().taxonLimit);
    if (static_cast<int>(dataTaxa.size()) > limit)
        throw ImportError("the data file has " + std::to_string(dataTaxa.size()) +
                          " taxa: the split programs accept at most " + std::to_string(limit));

    std::map<std::string, int> rowOf;
    for (std::size_t r = 0; r < dataTaxa.size(); ++r)
        if (!rowOf.emplace(unmarked(dataTaxa[r]), static_cast<int>(r)).second)
            throw ImportError("the data file names taxon " + dataTaxa[r] + " twice");

    std::vector<int> leafRow;
    std::string lacking;
    std::set<int> seen;
    for (const auto& leaf : tree.leaves) {
        const auto row = rowOf.find(dataFileName(leaf));
        if (row == rowOf.end()) {
            // Missing taxa are gathered so that one message names them all. The -1 keeps leafRow
            // in step with tree.leaves and is not used as an index, because the function throws
            // after this loop.
            lacking += " " + leaf;
            leafRow.push_back(-1);
        } else if (!seen.insert(row->second).second) {
            throw ImportError("the tree names taxon " + leaf + " twice");
        } else {
            leafRow.push_back(row->second);
        }
    }
    if (!lacking.empty()) throw ImportError("taxa of the tree that the data file lacks:" + lacking);

    // Each internal branch once: a clade and its complement in the tree are the same branch.
    const std::size_t leafCount = tree.leaves.size();
    std::set<std::vector<bool>> branches;
    std::vector<std::string> lines;
    for (const auto& clade : tree.clades) {
        // A clade of one leaf, or one that leaves fewer than two leaves outside, is no internal
        // branch. Adding 2 on the left avoids an unsigned wrap when the tree has fewer than two
        // leaves.
        if (clade.size() < 2 || clade.size() + 2 > leafCount) continue;
        std::vector<bool> side(leafCount, false);
        for (int leaf : clade) side[leaf] = true;
        std::vector<bool> canonical = side;
        // The key is the side without leaf 0. With five leaves, clade {0,1} gives 11000, flipped
        // to 00111, which is also the key of clade {2,3,4}, so the second one is skipped. The
        // written line keeps the orientation of the clade met first.
        if (canonical[0]) canonical.flip();
        if (!branches.insert(canonical).second) continue;
        // Rows that no leaf maps to keep this '?'.
        std::string line(dataTaxa.size(), '?');
        for (std::size_t leaf = 0; leaf < leafCount; ++leaf) line[leafRow[leaf]] = side[leaf] ? '1' : '0';
        lines.push_back(line);
    }
    if (lines.empty()) throw ImportError("the tree has no internal branch, so no split to write");

    // A quoted NEXUS tree name may hold a line break, which would end the title line early.
    std::string text = std::to_string(lines.size()) + headerText(tree.name) + "\n";
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace kelm::import
