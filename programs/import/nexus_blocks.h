#pragma once
// The blocks of a NEXUS file as they stand in its text, found before the NEXUS library reads it,
// so that blocks the conversion does not need can be passed over (and named), and the character
// sets of a MrBayes block, which the library does not read, are kept.

#include <map>
#include <string>
#include <vector>

namespace kelm::import {

struct NexusBlock {
    std::string name;            // upper case: CHARACTERS, DATA, SETS, MRBAYES, ...
    std::size_t begin = 0;       // offset of "begin"
    std::size_t end = 0;         // offset just after the block's closing ';' (or the text's end)
    long firstLine = 0;          // 1-based lines of "begin" and of the closing ';'
    long lastLine = 0;
};

// The blocks in file order; comments and quoted words are passed over.
std::vector<NexusBlock> nexusBlocks(const std::string& text);

// The text with the block replaced by blanks, its line ends kept, so that the library's line
// numbers still point at the file's lines.
std::string blankedOut(std::string text, const NexusBlock& block);

struct NexusCharacterSets {
    std::map<std::string, std::vector<int>> sets;                     // name -> numbers (1-based)
    std::map<std::string, std::vector<std::vector<int>>> partitions;  // name -> groups in order
};

// The `charset` and `partition` commands of a MrBayes block ("charset gene1 = 1-300;",
// "charset third = 3-.\3;", "partition genes = 2: gene1, gene2;"). `characterCount` stands for
// '.'. Throws ImportError for a command it cannot read.
NexusCharacterSets mrBayesCharacterSets(const std::string& blockText, int characterCount);

}  // namespace kelm::import
