#pragma once
// The binary data file written from a matrix: the two-state characters coded 0 and 1, one row
// per taxon, and the `codes` and `parts` statements when they are asked for.

#include <string>
#include <vector>

#include "programs/import/alignment.h"

namespace kelm::import {

struct BinaryOptions {
    std::string program = "tarven";  // tarven, brellan, golven or tusko
    std::string title;
    std::string outgroup;            // empty: non-polar data
    bool purinePyrimidine = false;   // nucleotides: A G R as 0, C T U Y as 1
    bool informativeOnly = false;    // only split-informative characters (notes the rest)
    bool skipUnrepresentable = false;  // a mixed matrix: its standard characters only
    CharacterGroups groups;
};

// Standard data: the characters with at most two states, 0 and 1 as themselves and any other
// pair with the earlier state of the symbol order as 0; characters with more states are left
// out (and named in the notes). With an outgroup, tarven and brellan get it as the first row
// with '*' (the hypothetical ancestor); golven and tusko, which read '*' as a held taxon, get
// every character turned so that the outgroup has 0.
// Throws ImportError for nucleotides without purinePyrimidine, amino acids, an unknown outgroup
// and a matrix beyond the program's limits.
Conversion binaryDataText(const Alignment& alignment, const BinaryOptions& options);

// The programs that read binary data files, the names BinaryOptions::program takes.
const std::vector<std::string>& binaryDataPrograms();

}  // namespace kelm::import
