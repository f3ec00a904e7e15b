#pragma once
// FASTA and PHYLIP matrices, read here rather than by the NEXUS library so that every row is
// checked against the header's counts and every message counts taxa and characters from 1.
//
// PHYLIP: a first line with the numbers of taxa and characters (and, in older files, option
// letters: "I" for interleaved), then the rows: a name and its states, sequential (a row may run
// over several lines, the next row starts on a new line) or interleaved (a first block of named
// lines, then blocks of lines without names in the same taxon order). Relaxed names end at the
// first blank; strict names are the first 10 characters of the line, blanks included.
// FASTA: a '>' line per sequence, its name the first word after '>' (or the whole line), then
// the sequence over any number of lines.

#include <optional>
#include <string>

#include "programs/import/alignment.h"

namespace kelm::import {

enum class PhylipLayout { either, sequential, interleaved };

struct PlainReading {
    std::optional<DataKind> kind;  // none: nucleotides (DNA, or RNA when U replaces T)
    bool fullNames = false;        // FASTA: the whole '>' line is the name
    bool strictNames = false;      // PHYLIP: names of exactly 10 characters
    PhylipLayout layout = PhylipLayout::either;
};

Alignment readFastaMatrix(const std::string& text, const std::string& name,
                          const PlainReading& reading);

// Either layout: a file that is valid in one layout only is read in it; a file that reads in
// both into different matrices is refused until the layout is named.
Alignment readPhylipMatrix(const std::string& text, const std::string& name,
                           const PlainReading& reading);

// Clustal (CLUSTAL, MUSCLE and similar headers) and Stockholm alignments: blocks of lines of a
// name and a piece of its sequence, the names in the same order in every block. Lines that
// begin with a blank (Clustal's conservation marks) or with '#' (Stockholm's annotations) are
// passed over; Stockholm's '.' is a gap.
Alignment readClustalMatrix(const std::string& text, const std::string& name,
                            const PlainReading& reading);
Alignment readStockholmMatrix(const std::string& text, const std::string& name,
                              const PlainReading& reading);

}  // namespace kelm::import
