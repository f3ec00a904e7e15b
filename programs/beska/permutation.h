#pragma once
// The permuted data sets stage's work: the observed data set read from convert.dat and
// translated, and the permuted data sets written after it into perm.tmp. In every permuted data
// set each character's observed states are shuffled among the taxa by a permutation of its own;
// with missing entries held, every taxon with a missing entry keeps it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "common/report.h"
#include "common/symbol_matrix.h"
#include "common/text_reader.h"

namespace kelm::beska {

// Characters by taxa, character-major: the states of character j start at j * taxonCount.
struct DataSet {
    int taxonCount = 0;
    int characterCount = 0;
    std::vector<char> states;

    std::string_view character(int j) const {
        return {states.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(taxonCount),
                static_cast<std::size_t>(taxonCount)};
    }
};

// One character's states as read from convert.dat translated in place: an entry that is no
// symbol becomes '?'; then a '.' (a declared symbol) becomes taxon 1's state, and in taxon 1's own
// entry, where there is no earlier state to copy, '?'.
void translateCharacter(std::span<char> states, const SymbolSet& symbols);

// The observed data set: the first T characters of each of the C lines after the reader's
// position, translated. A file that ends before C lines, or a line with fewer than T states,
// is the fatal error 100. onFirstMissing
// runs once, when the first '?' has been produced.
DataSet readObservedDataSet(TextReader& reader, int taxonCount, int characterCount,
                            const SymbolSet& symbols,
                            const std::function<void()>& onFirstMissing = {});

// A data set as perm.tmp holds it: one line per character, the states with nothing between.
std::string dataSetText(const DataSet& data);

// One character of a permuted data set: the taxa in `missingTaxa` (ascending) are made fixed
// points of `perm`, as fixPoint does one by one, then taxon i gets observed[perm[i]]. `inverse`
// is scratch of T entries; with no missing taxa it is not touched.
void permuteHoldingMissing(std::span<const char> observed, std::span<int> perm,
                           std::span<const int> missingTaxa, std::span<int> inverse,
                           std::span<char> permuted);

// How the permuted data sets are cut into work: units of characters, drawn on the workers, in
// blocks handed to the file at once. The defaults suit the procedure's limits; tests take small
// units and blocks, and a number of calls per character other than T, which makes every unit
// start where it should not, so that each is drawn again in order.
struct PermutationSchedule {
    std::int64_t charactersPerUnit = 0;   // 0: about 65536 draws a unit
    std::int64_t unitsPerBlock = 0;       // 0: blocks of about 4 MB
    std::uint64_t callsPerCharacter = 0;  // 0: T, one call of the random source a draw
};

// Permuted data sets 1 to `trials` appended to `out`, each followed by an empty line: per trial,
// per character in order, one permutation of the taxa drawn from `random` (T draws), with the
// missing entries made fixed points when `holdMissing`. The data sets are built on `workers`
// threads, each character drawn from the state the source is in when the characters before it
// are drawn, and written in order here; `random` ends where the last draw leaves it.
// `onTrialWritten` gets the number of each trial once its data set is written.
void writePermutedDataSets(TextWriter& out, const DataSet& observed, std::int64_t trials,
                           bool holdMissing, RandomSource& random,
                           const std::function<void(std::int64_t)>& onTrialWritten = {},
                           unsigned workers = 0, const PermutationSchedule& schedule = {});

}  // namespace kelm::beska
