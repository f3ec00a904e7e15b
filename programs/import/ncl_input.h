#pragma once
// Reading matrices and trees with the NEXUS Class Library.

#include <optional>
#include <string>

#include "programs/import/alignment.h"

namespace kelm::import {

enum class InputFormat { automatic, nexus, fasta, phylip, phylipInterleaved, newick };

// "nexus", "fasta", "phylip", "phylip-interleaved", "newick"; throws ImportError otherwise.
InputFormat inputFormatNamed(const std::string& name);
// "dna", "rna", "standard", "protein"; throws ImportError otherwise.
DataKind dataKindNamed(const std::string& name);

// Reads the first characters block of a NEXUS file, or a FASTA or PHYLIP matrix of the given
// kind (without one: DNA, or RNA when the file does not read as DNA). Automatic format: '#NEXUS'
// is NEXUS, '>' is FASTA, anything else PHYLIP in the layout it reads in (refused when it reads
// in both into different matrices). `name` is used in messages.
Alignment readAlignment(const std::string& text, const std::string& name, InputFormat format,
                        std::optional<DataKind> plainKind);

// Reads a tree from a NEXUS trees block or a Newick file: the one named `which`, or the
// `which`-th (counted from 1), or the first when `which` is empty. A Newick tree without a name
// is named after the file.
Tree readTree(const std::string& text, const std::string& name, InputFormat format,
              const std::string& which);

}  // namespace kelm::import
