/*
 * Measures, for each unmarked taxon, how many incompatible character pairs disappear with it, then
 * either removes a second taxon beside it or replaces its states at random. LiteralCount holds the
 * working matrix that literalJackknife blanks, refills and restores one row at a time. Random
 * numbers are drawn by taxon, then trial, then character, so results for a given seed depend on
 * that order.
 */
#pragma once
// The taxon loop exactly as the rules give it, as the reference that the fast analysis is
// checked and timed against: a taxon is removed by setting its states to '?' and replaced
// state by state, and after every change the whole matrix is counted again.

#include <vector>

#include "common/multistate_compatibility.h"
#include "common/random.h"
#include "programs/pelmor/jackknife.h"

namespace kelm::reference {

// Works on its own copy of the matrix but keeps only a reference to the state counts, which must
// outlive it. The pairs and the counts stay those of the full matrix, whatever is set later.
class LiteralCount {
public:
    LiteralCount(const SymbolMatrix& matrix, const std::vector<StateCount>& counts)
        : matrix_(matrix), counts_(counts), sets_(matrix),
          pairs_(pelmor::countedPairs(matrix, counts)) {}

    const SymbolMatrix& matrix() const { return matrix_; }

    int count() const {
        int incompatible = 0;
        for (const auto& [i, j] : pairs_) incompatible += multistateIncompatible(sets_, counts_, i, j);
        return incompatible;
    }
    void set(int taxon, int j, char state) {
        matrix_.state(taxon, j) = state;
        // count() reads the sets while row() and matrix() read the matrix, so both must change
        // together.
        sets_.setState(taxon, j, state, matrix_.symbols);
    }
    void setRow(int taxon, const std::vector<char>& row) {
        for (int j = 0; j < matrix_.characterCount; ++j) set(taxon, j, row[static_cast<std::size_t>(j)]);
    }
    std::vector<char> row(int taxon) const {
        std::vector<char> states;
        for (int j = 0; j < matrix_.characterCount; ++j) states.push_back(matrix_.state(taxon, j));
        return states;
    }

private:
    SymbolMatrix matrix_;
    const std::vector<StateCount>& counts_;
    StateSets sets_;
    std::vector<std::pair<int, int>> pairs_;
};

// The distinct states of a column in the order in which they first occur.
inline std::vector<char> listedStates(const SymbolMatrix& m, int j) {
    std::vector<char> states;
    for (int t = 0; t < m.taxonCount; ++t) {
        const char s = m.state(t, j);
        if (s == missingState) continue;
        bool listed = false;
        // Symbols sharing a slot are one state, listed under the character met first.
        for (const char other : states) listed = listed || m.symbols.slotOf(other) == m.symbols.slotOf(s);
        if (!listed) states.push_back(s);
    }
    return states;
}

inline pelmor::JackknifeResult literalJackknife(const SymbolMatrix& matrix,
                                                const std::vector<StateCount>& counts,
                                                pelmor::Model model, std::int32_t trials,
                                                RandomSource& random) {
    LiteralCount data(matrix, counts);
    const std::vector<char> missingRow(static_cast<std::size_t>(matrix.characterCount), missingState);
    pelmor::JackknifeResult result;
    result.matrixCount = data.count();
    const auto m = result.matrixCount;
    for (int t = 0; t < matrix.taxonCount; ++t) {
        if (matrix.marked[static_cast<std::size_t>(t)]) continue;
        pelmor::TaxonResult taxon;
        taxon.taxon = t;
        const std::vector<char> saved = data.row(t);
        data.setRow(t, missingRow);
        const int without = data.count();
        taxon.caused = m - without;
        if (model == pelmor::Model::noRandomisation) {
            for (int u = 0; u < matrix.taxonCount; ++u) {
                if (u == t) continue;
                const std::vector<char> partner = data.row(u);
                data.setRow(u, missingRow);
                // Taxon t is still blank here, so this is the loss from removing both; marked taxa
                // serve as partners too.
                taxon.secondOrderSum += m - data.count();
                data.setRow(u, partner);
            }
        }
        for (std::int32_t trial = 0; model != pelmor::Model::noRandomisation && trial < trials; ++trial) {
            // Puts back t's own states, so that equiprobable draws list the states of the original
            // column, t's included.
            data.setRow(t, saved);
            for (int j = 0; j < matrix.characterCount; ++j) {
                // Skipped characters consume no random number, and a missing entry stays missing.
                if (counts[static_cast<std::size_t>(j)].distinctStateCount < 2 ||
                    saved[static_cast<std::size_t>(j)] == missingState) {
                    continue;
                }
                char state;
                if (model == pelmor::Model::equiprobable) {
                    const std::vector<char> listed = listedStates(data.matrix(), j);
                    state = listed[random.randomPosition(static_cast<std::uint32_t>(listed.size())) - 1];
                } else {
                    // Any taxon may be the donor, marked ones and t itself included; since t's own
                    // entry is not missing here, a valid donor always exists.
                    do {
                        state = data.matrix().state(
                            static_cast<int>(random.randomPosition(static_cast<std::uint32_t>(matrix.taxonCount))) - 1, j);
                    } while (state == missingState);
                }
                data.set(t, j, state);
            }
            const int x = data.count() - without;
            taxon.mean += static_cast<double>(x) / trials;
            // With m = 5 and 3 left without the taxon, caused is 2; a trial counting 4 gives x =
            // 1, which is counted as extreme, as a tie at 2 would be.
            if (x <= taxon.caused) ++taxon.extremeCount;
        }
        // The next taxon's loss is measured against m, which holds only for the full matrix.
        data.setRow(t, saved);
        result.taxa.push_back(taxon);
    }
    return result;
}

}  // namespace kelm::reference
