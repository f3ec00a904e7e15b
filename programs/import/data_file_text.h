#pragma once
// Pieces shared by the symbol and binary data file writers: the target program's limits, the
// taxon rows and the `codes` and `parts` statements.

#include <string>
#include <vector>

#include "common/program_variant.h"
#include "programs/import/alignment.h"

namespace kelm::import {

// The program that is to read a file, by its deliverable name; throws ImportError naming the
// accepted ones when `name` is not among `accepted`.
const ProgramVariant& targetProgram(const std::string& name,
                                    const std::vector<std::string>& accepted);

// Refuses a matrix larger than the program accepts.
void checkLimits(const ProgramVariant& program, int taxa, int characters);

// The names as the data file holds them (dataFileName), in the given order. Notes a name that
// had to change beyond blanks into '_', and two taxa written under one name (the file is still
// read by the programs, but no split file can be matched to its rows).
std::vector<std::string> dataFileNames(const std::vector<std::string>& taxa,
                                       std::vector<std::string>& notes);

// One line per taxon: the name padded to a common width, a blank, then the states.
std::string taxonRows(const std::vector<std::string>& names, const std::vector<std::string>& rows);

// The interdependence code of each written character: its own number, or for the members of a
// complex the number of the complex's first written member. `sourceNumbers` are the source
// numbers of the written characters. Empty when no complex was given.
std::vector<int> complexCodes(const std::vector<int>& sourceNumbers,
                              const std::vector<std::vector<int>>& complexes);

// One partition label per written character: '1' to '5', or '0' for a character in no
// partition. Empty when no partition was asked for. Codon positions go by source number, the
// character numbered `codonStart` (the first of those selected) being position 1, so that a
// character left out on the way does not shift the positions of those after it.
std::string partitionLabels(const std::vector<int>& sourceNumbers, const CharacterGroups& groups,
                            int codonStart);

// "codes" and the codes, "parts" and the labels, each statement only when given.
std::string trailingStatements(const std::vector<int>& codes, const std::string& labels);

// The header text: a blank, then the title cut to fit the 255 characters a reader keeps.
std::string headerText(const std::string& title, std::size_t room = 255);

}  // namespace kelm::import
