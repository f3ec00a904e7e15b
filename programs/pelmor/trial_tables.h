#pragma once
// The tables that turn a trial of the randomisation into lookups: for every pair that is
// compatible while the tested taxon is absent, the cells (pairs of the taxon's two states) that
// would make it incompatible.
//
// Most pairs have the same table with or without a given taxon (the taxon shares its cells
// with others), so those cells are kept once for all taxa, as bit rows: row (i, a) holds bit
// 5j + b when the tested taxon with state a in character i and b in character j makes the pair
// (i, j) incompatible. A trial sets one bit per character for the drawn states and counts the
// bits that its rows share with them. The pairs in which the taxon holds a cell alone differ,
// and are kept per taxon as corrections.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/cpu_features.h"
#include "common/multistate_compatibility.h"
#include "common/random.h"
#include "common/symbol_matrix.h"
#include "programs/pelmor/jackknife.h"

namespace kelm::pelmor {

// A drawn state that is none: the taxon's entry is missing there.
inline constexpr std::uint8_t noState = symbolSlotCount;

// The cells whose addition to a compatible table would make it incompatible (by the same rules
// as incompatibleTable: more pairs than vertices less one, or a cycle once four pairs are set).
std::uint32_t cellsThatBreak(std::uint32_t cells, int vertexCount);

// A pair in which one taxon holds a cell alone: the cells that break the pair for all other
// taxa (in the common rows), and those that break it for this taxon.
struct Correction {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint32_t commonCells = 0;
    std::uint32_t ownCells = 0;
};

// The corrections that one worker's scan of pairs found, per taxon.
using CorrectionPart = std::vector<std::vector<Correction>>;

class TrialTables {
public:
    TrialTables(int characterCount, KernelSet kernels);

    int words() const { return words_; }

    // The rows of first character i: opened (empty) before its pairs are added, closed after.
    // Every pair of one first character is added by one thread, between the two; characters
    // never opened have no rows.
    void openRows(int i);
    void closeRows(int i);
    // Pair (i, j), i < j, is made incompatible by `cells` for every taxon without a correction.
    void addCommon(int i, int j, std::uint32_t cells);
    // The parts of every worker; also readies the tables for the trials.
    void setCorrections(std::vector<CorrectionPart> parts);

    // The pairs that the taxon, with states `slots` (one per character, noState for none),
    // makes incompatible among those compatible without it. `scratch` holds words() words.
    std::int32_t caused(int taxon, const std::uint8_t* slots, std::uint64_t* scratch) const;

private:
    struct Row {
        std::uint16_t firstWord = 0;
        std::uint16_t endWord = 0;
    };
    std::size_t rowStart(int character, int slot) const {
        return (static_cast<std::size_t>(character) * symbolSlotCount + static_cast<std::size_t>(slot)) *
               static_cast<std::size_t>(words_);
    }
    const std::uint64_t* row(int character, int slot) const { return &bits_[rowStart(character, slot)]; }

    KernelSet kernels_;
    int characterCount_;
    int words_;
    std::unique_ptr<std::uint64_t[]> bits_;  // cleared row by row when opened
    std::vector<Row> rows_;
    std::vector<std::uint8_t> anyRow_;  // per character: a row holds a bit
    std::vector<int> charactersWithRows_;
    std::vector<CorrectionPart> corrections_;
};

// The trials of every tested taxon, on the trial engine: fill their means and extreme counts.
// Made before the tables are ready, with the tested taxa in `result`: the empirical model's
// draws then begin at once, on a thread of their own, and the threads that make the tables
// call help() now and then to make their attempts.
class RandomTaxa {
public:
    RandomTaxa(const SymbolMatrix& matrix, const std::vector<StateCount>& counts, Model model,
               std::int32_t trials, const TrialTables& tables, JackknifeResult& result,
               const JackknifeProgress& progress, const RandomSource& random);
    ~RandomTaxa();

    // Any thread, while the tables are made.
    void help() const;
    // The workers that the tables and the trials take: one fewer than all when the empirical
    // draws are read on a core of their own.
    unsigned workers() const;
    // Once the tables are ready: the trials, from `random`, which ends where the draws leave it.
    void run(RandomSource& random);

private:
    struct Empirical;

    const SymbolMatrix& matrix_;
    const std::vector<StateCount>& counts_;
    Model model_;
    std::int32_t trials_;
    const TrialTables& tables_;
    JackknifeResult& result_;
    const JackknifeProgress& progress_;
    std::unique_ptr<Empirical> empirical_;
};

}  // namespace kelm::pelmor
