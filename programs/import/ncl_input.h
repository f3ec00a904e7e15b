#pragma once
// Reading matrices and trees with the NEXUS Class Library.

#include <optional>
#include <string>

#include "programs/import/alignment.h"

namespace kelm::import {

enum class InputFormat {
    automatic,
    nexus,
    fasta,
    phylip,             // sequential, relaxed names
    phylipInterleaved,  // relaxed names
    phylipStrict,       // names of exactly 10 characters, either layout
    clustal,
    stockholm,
    newick
};

// "nexus", "fasta", "phylip", "phylip-interleaved", "phylip-strict", "clustal", "stockholm",
// "newick"; throws ImportError otherwise.
InputFormat inputFormatNamed(const std::string& name);
// "dna", "rna", "standard", "protein"; throws ImportError otherwise.
DataKind dataKindNamed(const std::string& name);

struct MatrixReading {
    InputFormat format = InputFormat::automatic;
    std::optional<DataKind> kind;  // FASTA, PHYLIP, Clustal, Stockholm (none: nucleotides)
    bool fullNames = false;        // FASTA: the whole '>' line is the name
    std::string block;             // NEXUS: the CHARACTERS block by title or number (1 first);
                                   // empty: the first of discrete data
};

// Reads the first characters block of a NEXUS file, or a FASTA, PHYLIP, Clustal or Stockholm
// matrix of the given kind. Automatic format: by the first line ('#NEXUS', '>', 'CLUSTAL',
// '# STOCKHOLM'), anything else PHYLIP in the layout it reads in; a tree, an MSF file or an
// empty file is refused as what it is. `name` is used in messages.
Alignment readAlignment(const std::string& text, const std::string& name,
                        const MatrixReading& reading);
Alignment readAlignment(const std::string& text, const std::string& name, InputFormat format,
                        std::optional<DataKind> plainKind);

// Reads a tree from a NEXUS trees block or a Newick file: the one named `which`, or the
// `which`-th (counted from 1), or the first when `which` is empty. A Newick tree without a name
// is named after the file.
Tree readTree(const std::string& text, const std::string& name, InputFormat format,
              const std::string& which);

}  // namespace kelm::import
