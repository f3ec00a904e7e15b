#pragma once
// The symbol data file written from a matrix: the header with its symbols statement, one row
// per taxon, and the `codes` and `parts` statements when they are asked for.

#include <string>
#include <vector>

#include "programs/import/alignment.h"

namespace kelm::import {

struct SymbolOptions {
    std::string program = "mosket";  // the program whose limits apply
    std::string title;               // the header text (without its leading blank)
    bool gapsMissing = false;        // nucleotides: write gaps as '?' instead of the state '-'
    bool informativeOnly = false;    // only parsimony-informative characters (notes the rest)
    bool skipUnrepresentable = false;  // leave out (and note) what the file cannot hold: more
                                       // than five states, characters of a second kind
    CharacterGroups groups;
};

// Nucleotides keep the symbols A C G T - (U read as T; ambiguity codes, 'N' and '?' as '?').
// Other data keep their own state symbols when the matrix uses at most five of them; otherwise
// each character's states are renumbered 0 to 4 in the order of the symbols. Throws ImportError
// for a character with more than five states and for a matrix beyond the program's limits.
Conversion symbolDataText(const Alignment& alignment, const SymbolOptions& options);

// The programs that read symbol data files, the names SymbolOptions::program takes.
const std::vector<std::string>& symbolDataPrograms();

}  // namespace kelm::import
