#pragma once
// The matrix and tree that the importer converts, as read from a NEXUS, PHYLIP, FASTA or Newick
// file. The converters take these in memory and return the text of a suite file.

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelm::import {

// A matrix or tree that cannot be represented in the requested file, or input that cannot be
// read. The message is shown to the user as it stands.
struct ImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class DataKind { dna, rna, standard, protein };

// Cells hold one character: a state symbol, gapCell or missingCell. An ambiguous nucleotide is
// held as its IUPAC letter (R, Y, N, ...); a polymorphic or uncertain standard cell as missing.
inline constexpr char gapCell = '-';
inline constexpr char missingCell = '?';

struct Alignment {
    DataKind kind = DataKind::dna;
    std::string stateSymbols;                // standard data: the states in their order
    std::vector<std::string> taxa;           // names as the file gives them
    std::vector<std::string> rows;           // one per taxon, one cell per character
    std::vector<int> sourceNumbers;          // per character: its number in the input (1-based)
    int sourceCharacterCount = 0;            // characters of the input matrix, before any
                                             // selection (0: the largest source number)
    std::vector<DataKind> characterKinds;    // per character, only when the kinds differ
    std::map<std::string, std::vector<int>> characterSets;  // name -> source numbers
    std::map<std::string, std::vector<std::vector<int>>> characterPartitions;  // groups in order
    std::set<int> uncertainCharacters;       // source numbers of characters with a polymorphic
                                             // or uncertain entry held as missing
    std::vector<std::set<int>> uncertainByRow;  // the same per taxon row, when the reader
                                                // keeps it (so that --taxa can update the set)
    std::string sourceName;                  // the input file's name
    std::vector<std::string> notes;          // what reading passed over or chose, for the user

    int taxonCount() const { return static_cast<int>(taxa.size()); }
    int characterCount() const { return static_cast<int>(sourceNumbers.size()); }
};

// Character groups to be written as trailing statements, each a list of source numbers.
struct CharacterGroups {
    std::vector<std::vector<int>> complexes;  // a `codes` statement: one code per complex
    std::vector<std::vector<int>> parts;      // a `parts` statement: partition k + 1 = parts[k]
    bool codonParts = false;                  // partitions 1, 2, 3 by codon position
};

// A tree as its leaves and, for every internal node below the root, the leaves under it.
struct Tree {
    std::string name;
    std::vector<std::string> leaves;
    std::vector<std::vector<int>> clades;     // indices into leaves
};

// What a conversion produced: the file's text and notes for the user (characters left out,
// names changed, states recoded).
struct Conversion {
    std::string text;
    std::vector<std::string> notes;
};

// The characters of `alignment` whose source numbers are listed, in the alignment's order.
// A selection of characters of one kind from a mixed matrix becomes a matrix of that kind.
Alignment selectCharacters(const Alignment& alignment, const std::vector<int>& sourceNumbers);

// The taxa of `alignment` that `listText` names, in the alignment's order: names (as the file
// gives them or as a data file writes them) and numbers or ranges of taxa counted from 1, such
// as "Homo,Pan,5-7". The taxa left out are named in the result's notes. Throws ImportError for
// a name or number the matrix does not have.
Alignment selectTaxa(const Alignment& alignment, const std::string& listText);

// The characters of one kind of a matrix that mixes kinds; those of other kinds are listed in
// `leftOut` (source numbers).
Alignment charactersOfKind(const Alignment& alignment, DataKind kind, std::vector<int>& leftOut);

// " 3 7 12": source numbers as the notes list them.
std::string numberList(const std::vector<int>& numbers);

// Parses "1-166", "3,7,9-12" or the name of a character set (or partition group) of the
// alignment into source numbers; throws ImportError for anything else.
std::vector<int> resolveCharacterList(const Alignment& alignment, const std::string& listText);

// A taxon name as a data file can hold it: blanks and tabs become '_', a '*' (which marks a
// taxon in the suite's files) becomes '_', and a name that would be read as a statement keyword
// gets a leading '_'.
std::string dataFileName(const std::string& name);

// Whether dataFileName changed more than blanks into '_' (which only undoes how NEXUS files
// write names with blanks), so that the user should be told.
bool renamed(const std::string& name, const std::string& written);

// The text without the UTF-8 byte order mark that some editors put at its start.
std::string withoutByteOrderMark(const std::string& text);

// Refuses a matrix whose characters are of different kinds.
void requireOneKind(const Alignment& alignment);

}  // namespace kelm::import
