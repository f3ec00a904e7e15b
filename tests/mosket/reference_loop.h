#pragma once
// MOSKET's character loop as its rules give it, one character and one trial at a time: the
// reference that the fast loop is checked against in the tests and timed against in the
// benchmarks.

#include <algorithm>
#include <vector>

#include "common/random.h"
#include "programs/mosket/mosket_analysis.h"
#include "tests/symbols/literal_compatibility.h"

namespace kelm::mosket::reference {

// The equivalence rule as given: each selected informative character against every later one,
// the later taking the first it is identical to.
inline std::vector<int> literalEquivalents(const SymbolMatrix& m, const std::vector<StateCount>& counts,
                                           const std::vector<bool>& selected) {
    const int c = m.characterCount;
    std::vector<int> equivalentTo(static_cast<std::size_t>(c), -1);
    const auto candidate = [&](int j) { return selected[j] && isInformative(counts[j]) && equivalentTo[j] < 0; };
    for (int i = 0; i + 1 < c; ++i) {
        if (!candidate(i)) continue;
        for (int j = i + 1; j < c; ++j) {
            if (!candidate(j)) continue;
            bool identical = true;
            for (int t = 0; t < m.taxonCount && identical; ++t) identical = m.state(t, i) == m.state(t, j);
            if (identical) equivalentTo[j] = i;
        }
    }
    return equivalentTo;
}

// The character loop one character and one trial at a time, the matrix permuted in place and
// every pair decided by the cell-by-cell test.
inline std::vector<CharacterResult> referenceLoop(SymbolMatrix m, const std::vector<StateCount>& counts,
                                           const Settings& settings, RandomSource& random) {
    const auto equivalentTo = literalEquivalents(m, counts, settings.selected);
    std::vector<CharacterResult> results(static_cast<std::size_t>(m.characterCount));
    const auto count = [&](int k) {
        int incompatible = 0;
        for (int j = 0; j < m.characterCount; ++j) {
            if (j != k && isInformative(counts[j]) && m.codes[j] != m.codes[k] &&
                kelm::reference::literalIncompatible(m, counts, k, j)) {
                ++incompatible;
            }
        }
        return incompatible;
    };
    for (int k = 0; k < m.characterCount; ++k) {
        auto& r = results[static_cast<std::size_t>(k)];
        if (!settings.selected[k]) continue;
        if (!isInformative(counts[k])) {
            r.kind = CharacterKind::uninformative;
            continue;
        }
        if (equivalentTo[k] >= 0) {
            r.kind = CharacterKind::equivalent;
            r.equivalentTo = equivalentTo[k];
            continue;
        }
        r.kind = CharacterKind::tested;
        r.observed = count(k);
        r.extremeCount = 1;
        r.minimum = m.characterCount;
        const std::vector<char> saved(m.column(k).begin(), m.column(k).end());
        std::span<char> column(&m.state(0, k), static_cast<std::size_t>(m.taxonCount));
        for (int trial = 0; trial < settings.trials; ++trial) {
            std::vector<int> perm = drawPermutation(random, m.taxonCount);
            for (int t = 0; t < m.taxonCount; ++t) {
                if (m.marked[t]) fixPoint(perm, t);
            }
            for (int t = 0; settings.holdMissing && t < m.taxonCount; ++t) {
                if (saved[t] == missingState) fixPoint(perm, t);
            }
            permuteCharacter<char>(column, saved, perm);
            const int x = count(k);
            r.sum += x;
            if (x < r.minimum) {
                r.minimum = x;
                r.minimumFrequency = 0;
            }
            if (x == r.minimum) ++r.minimumFrequency;
            if (x <= r.observed) ++r.extremeCount;
        }
        if (r.minimum == r.observed) ++r.minimumFrequency;
        std::copy(saved.begin(), saved.end(), column.begin());
    }
    return results;
}

}  // namespace kelm::mosket::reference
