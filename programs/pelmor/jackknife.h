#pragma once
// PELMOR's analysis: how many of a symbol matrix's incompatible character pairs each taxon
// causes. A taxon is removed (all its states missing) and the matrix counted again; without
// randomisation every second taxon is removed with it as well, and with randomisation the taxon
// is replaced by random taxa whose caused counts give a mean and a tail probability.
//
// The counts are never made by recounting the matrix. Removing taxa only takes cells out of a
// pair's state-pair table, and a compatible table stays compatible when cells go, so only the
// cells whose every taxon is removed matter: a pair is looked at again only for the taxa that
// alone (or, in twos, together) hold one of its cells. While one taxon is replaced, the table of
// every pair without it is fixed, so which pair of states would make the pair incompatible is
// known before the trials, and a trial is a lookup of its drawn states.

#include <cstdint>
#include <functional>
#include <vector>

#include "common/cpu_features.h"
#include "common/multistate_compatibility.h"
#include "common/random.h"
#include "common/symbol_matrix.h"

namespace kelm::pelmor {

enum class Model { noRandomisation = 0, equiprobable = 1, empirical = 2 };

struct TaxonResult {
    int taxon = 0;                // 0-based
    std::int64_t caused = 0;      // M less the count without the taxon
    // With randomisation:
    double mean = 0.0;            // of the counts caused by the random taxa, added as X / N
    std::int64_t extremeCount = 1;  // trials causing no more than the taxon, plus the data
    // Without randomisation: the counts caused by the taxon together with each other taxon.
    std::int64_t secondOrderSum = 0;
};

struct JackknifeResult {
    std::int64_t matrixCount = 0;     // M, the incompatible pairs of the data as read
    std::vector<TaxonResult> taxa;    // the taxa that are not excluded, ascending
};

// Called on the calling thread, in taxon order: when a taxon's turn begins, and after each of
// its trials (1 to N).
struct JackknifeProgress {
    std::function<void(int taxon)> taxonBegins;
    std::function<void(int taxon, std::int64_t trial)> trialDone;
};

// The pairs that are counted: i < j, both with at least two distinct states as read, different
// codes.
std::vector<std::pair<int, int>> countedPairs(const SymbolMatrix& matrix,
                                              const std::vector<StateCount>& counts);

// The whole taxon loop. With randomisation the draws are exactly those of the rules: per taxon,
// per trial, per replaced character ascending, one draw over the character's distinct states
// (equiprobable) or draws over the taxa until one has a state there (empirical).
// `kernels` chooses the trials' counting loop (the tests run both).
JackknifeResult jackknife(const SymbolMatrix& matrix, const std::vector<StateCount>& counts,
                          Model model, std::int32_t trials, RandomSource& random,
                          const JackknifeProgress& progress = {},
                          KernelSet kernels = kernelSet());

// The states a random taxon may take in each character, as slots, for the equiprobable model:
// the character's distinct states in the order in which they first occur among the taxa.
std::vector<std::vector<std::int8_t>> statesInOrderOfOccurrence(const SymbolMatrix& matrix,
                                                                const std::vector<StateCount>& counts);

}  // namespace kelm::pelmor
