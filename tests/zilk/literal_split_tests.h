#pragma once
// The split tests written out taxon by taxon and pair by pair, and the whole split loop with one
// permutation drawn and applied at a time: the reference that the state-set passes and the
// trial engine are checked and timed against.

#include <sstream>
#include <string>
#include <vector>

#include "common/random.h"
#include "common/symbol_matrix.h"
#include "programs/zilk/split_file.h"
#include "programs/zilk/zilk_analysis.h"
#include "tests/symbols/literal_compatibility.h"

namespace kelm::zilk::reference {

inline int literalSide(char entry) { return entry == '0' ? 0 : entry == '1' ? 1 : -1; }

inline CharacterValue literalValue(const SymbolMatrix& m, int c) {
    CharacterValue value;
    for (int slot = 0; slot < symbolSlotCount; ++slot) {
        bool present = false;
        for (int t = 0; t < m.taxonCount; ++t) present = present || m.symbols.slotOf(m.state(t, c)) == slot;
        value.states += present;
    }
    for (int t = 0; t < m.taxonCount; ++t) value.missing += !m.symbols.contains(m.state(t, c));
    const double f[] = {0.0, 0.0, 1.0, 2.0 / 3.0, 3.0 / 7.0, 4.0 / 15.0};
    value.weight = f[value.states];
    for (int i = 0; i < value.missing; ++i) value.weight /= 2;
    return value;
}

// The 2 by 5 table: row = split side, column = the character's state.
inline bool literalConflict(const SymbolMatrix& m, const std::string& row, int c, int states) {
    kelm::reference::Table table{};
    for (int t = 0; t < m.taxonCount; ++t) {
        const int side = literalSide(row[static_cast<std::size_t>(t)]);
        const int slot = m.symbols.slotOf(m.state(t, c));
        if (side >= 0 && slot >= 0) table[side][slot] = true;
    }
    return kelm::reference::literalTableIncompatible(table, 2 + states);
}

// No two taxa on different sides with one state.
inline bool literalSupport(const SymbolMatrix& m, const std::string& row, int c, double weight) {
    if (weight <= 0) return false;
    for (int i = 0; i < m.taxonCount; ++i) {
        for (int j = i + 1; j < m.taxonCount; ++j) {
            const int a = literalSide(row[static_cast<std::size_t>(i)]);
            const int b = literalSide(row[static_cast<std::size_t>(j)]);
            const char x = m.state(i, c);
            const char y = m.state(j, c);
            if (a >= 0 && b >= 0 && a != b && x == y && x != missingState) return false;
        }
    }
    return true;
}

inline PassValue literalPass(const SymbolMatrix& m, const std::string& row) {
    PassValue value;
    for (int c = 0; c < m.characterCount; ++c) {
        const CharacterValue v = literalValue(m, c);
        if (literalConflict(m, row, c, v.states)) ++value.conflicts;
        if (literalSupport(m, row, c, v.weight)) value.support += v.weight;
    }
    return value;
}

// The R-randomisation as first described: only '?' is a missing position, and a position that
// gave its entry back becomes '?'.
inline std::string literalRandomise(const std::string& current, const std::vector<int>& perm,
                                    bool restoreMissing) {
    std::string next(current.size(), ' ');
    for (std::size_t k = 0; k < current.size(); ++k) next[k] = current[static_cast<std::size_t>(perm[k])];
    if (!restoreMissing) return next;
    for (std::size_t k = 0; k < next.size(); ++k) {
        if (next[k] != '?' || current[k] == '?') continue;
        for (std::size_t j = 0; j < next.size(); ++j) {
            if (next[j] != '?' && current[j] == '?') {
                next[k] = next[j];
                next[j] = '?';
                break;
            }
        }
    }
    return next;
}

// Every split, trial after trial, the values read back from the scratch lines.
inline std::vector<SplitResult> literalRun(const SymbolMatrix& m,
                                           const std::vector<std::string>& splits,
                                           const Settings& settings, RandomSource& random) {
    std::vector<SplitResult> results;
    const auto powers = powersOfTwo(m.taxonCount);
    const auto readBack = [](const PassValue& value) {
        std::istringstream line(std::string(scratchLine(value).view()));
        PassValue read;
        line >> read.conflicts >> read.support;
        return read;
    };
    for (const std::string& split : splits) {
        SplitResult r;
        r.row = split;
        r.index = splitIndex(split, powers);
        const PassValue observed = readBack(literalPass(m, split));
        r.observedConflicts = observed.conflicts;
        r.observedSupport = observed.support;
        const bool partial = isPartialSplit(split);
        std::string current = split;
        for (int trial = 0; trial < settings.trials; ++trial) {
            current = literalRandomise(current, drawPermutation(random, m.taxonCount),
                                       partial && settings.holdMissing);
            const PassValue value = readBack(literalPass(m, current));
            if (value.conflicts <= r.observedConflicts) ++r.conflictExtremes;
            if (value.support >= r.observedSupport) ++r.supportExtremes;
            r.conflictMean += value.conflicts / static_cast<double>(settings.trials);
            r.supportMean += value.support / settings.trials;
        }
        results.push_back(r);
    }
    return results;
}

}  // namespace kelm::zilk::reference
