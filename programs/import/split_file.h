#pragma once
// The split file written from a tree: one split per internal branch, over the taxa of a data
// file in the order of its rows.

#include <string>
#include <vector>

#include "programs/import/alignment.h"

namespace kelm::import {

// The taxon names of a binary or symbol data file, in row order ('*' marks kept). Throws
// ImportError when the text is not such a file.
std::vector<std::string> dataFileTaxa(const std::string& text);

// The split file: the number of splits and the tree's name, then per internal branch the
// entries of the data file's taxa: '1' under the branch, '0' elsewhere in the tree, '?' for a
// taxon the tree lacks. Throws ImportError for a tree taxon the data file lacks, a taxon named
// twice, a tree without an internal branch and data beyond the split programs' 50 taxa.
std::string splitFileText(const Tree& tree, const std::vector<std::string>& dataTaxa);

}  // namespace kelm::import
