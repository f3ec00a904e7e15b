#pragma once
// The nesting rules as they read, taxon by taxon and character by character: the reference
// that the bit-set count and the batched trials are checked against.

#include <vector>

#include "common/random.h"
#include "programs/golven/nesting_count.h"
#include "programs/golven/nesting_matrix.h"

namespace kelm::golven::literal {

inline bool nested(const NestingMatrix& m, int i, int j) {
    int a = 0, b = 0;
    for (int t = 0; t < m.taxonCount; ++t) {
        if (m.entry(t, i) == '0' && m.entry(t, j) == '1') ++a;
        if (m.entry(t, i) == '1' && m.entry(t, j) == '0') ++b;
    }
    return a == 0 || b == 0;
}

// The counts of the matrix as it stands, with the eligible flags of the data as read.
inline NestingCounts count(const NestingMatrix& m, Treatment treatment) {
    NestingCounts counts;
    for (int i = 0; i < m.characterCount; ++i) {
        for (int j = i + 1; j < m.characterCount; ++j) {
            const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
            if (!m.eligible[ui] || !m.eligible[uj] || m.codes[ui] == m.codes[uj]) continue;
            if (!nested(m, i, j)) continue;
            ++counts.total;
            const char pi = m.partitions[ui], pj = m.partitions[uj];
            switch (treatment) {
            case Treatment::ignore:
                break;
            case Treatment::permuteBoth:
                if (pi == '1' && pj == '1') ++counts.slot1;
                if (pi == '2' && pj == '2') ++counts.slot2;
                break;
            case Treatment::holdFirst:
                if (pi != pj) ++counts.slot1;
                if (pi == '2' && pj == '2') ++counts.slot2;
                break;
            case Treatment::holdSecond:
                if (pi == '1' && pj == '1') ++counts.slot1;
                if (pi != pj) ++counts.slot2;
                break;
            }
        }
    }
    if (treatment == Treatment::permuteBoth) counts.slot3 = counts.total - counts.slot1 - counts.slot2;
    return counts;
}

// One trial, in place: every character not yet done draws a permutation, its complex's missing
// taxa (when held) and then the held taxa are fixed, and it moves with every later member of its
// complex that no partition holds.
inline void permute(NestingMatrix& m, char held, bool holdMissing, RandomSource& random) {
    const int n = m.taxonCount;
    std::vector<bool> done(static_cast<std::size_t>(m.characterCount), false);
    for (int c = 0; c < m.characterCount; ++c) {
        if (held != noPartition && m.partitions[static_cast<std::size_t>(c)] == held) done[static_cast<std::size_t>(c)] = true;
    }
    for (int c = 0; c < m.characterCount; ++c) {
        if (done[static_cast<std::size_t>(c)]) continue;
        std::vector<int> perm = drawPermutation(random, n);
        const auto code = m.codes[static_cast<std::size_t>(c)];
        if (holdMissing) {
            for (int t = 0; t < n; ++t) {
                for (int d = 0; d < m.characterCount; ++d) {
                    if (m.codes[static_cast<std::size_t>(d)] == code && m.entry(t, d) == '?') {
                        fixPoint(perm, t);
                        break;
                    }
                }
            }
        }
        for (int t = 0; t < n; ++t) {
            if (m.held[static_cast<std::size_t>(t)]) fixPoint(perm, t);
        }
        for (int d = c; d < m.characterCount; ++d) {
            if (m.codes[static_cast<std::size_t>(d)] != code) continue;
            if (held != noPartition && m.partitions[static_cast<std::size_t>(d)] == held) continue;
            const std::vector<char> before(m.column(d).begin(), m.column(d).end());
            for (int k = 0; k < n; ++k) m.column(d)[static_cast<std::size_t>(k)] = before[static_cast<std::size_t>(perm[static_cast<std::size_t>(k)])];
            done[static_cast<std::size_t>(d)] = true;
        }
    }
}

}  // namespace kelm::golven::literal
