#pragma once
// The split extraction and the results stage computed the plain way, by scanning entries and
// states one by one as the rules are written: the reference the bit-parallel stages are checked
// against, in the tests and in the benchmarks. Data sets are given as their lines of perm.tmp.
//
// Two departures from a word-for-word reading, the same as in the stages: repeated splits are
// found by their entries (not their code), and the 2 by 5 conflict table with at most three
// cells is no conflict (a four-cell table can be a cycle, and the pruning decides it).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/symbol_matrix.h"

namespace kelm::literal {

using DataSet = std::vector<std::string>;  // one line per character, T states

inline const std::vector<std::vector<std::string>>& literalSplitOrders() {
    static const std::vector<std::vector<std::string>> orders = {
        {}, {}, {"01"}, {"010", "001", "011"},
        {"0100", "0010", "0001", "0111", "0110", "0101", "0011"},
        {"01000", "00100", "00010", "00001", "01111", "00111", "01011", "01101", "01110",
         "01100", "01010", "01001", "00110", "00101", "00011"}};
    return orders;
}

inline long double literalCode(const std::string& split) {
    const std::size_t taxa = split.size();
    std::vector<long double> powers(taxa);
    if (taxa > 0) powers[taxa - 1] = 1.0L;
    for (std::size_t i = taxa - 1; i-- > 0;) powers[i] = 2.0L * powers[i + 1];
    long double code = 0.0L;
    for (std::size_t k = 0; k < taxa; ++k) {
        if (split[k] == '1') code += powers[k];
    }
    return code;
}

// The block of splt.tmp for one data set.
inline std::string literalSplitBlock(const DataSet& dataSet) {
    std::vector<std::string> recorded;
    for (const std::string& x : dataSet) {
        std::string named;
        std::vector<int> counts;
        for (const char state : x) {
            if (state == '?') continue;
            const auto at = named.find(state);
            if (at != std::string::npos) {
                ++counts[at];
            } else if (named.size() < 5) {
                named += state;
                counts.push_back(1);
            }
        }
        int counted = 0;
        for (const int c : counts) counted += c;
        const int missing = static_cast<int>(x.size()) - counted;
        if (missing != 0 || named.size() < 2) continue;
        for (const std::string& digits : literalSplitOrders()[named.size()]) {
            std::string split;
            for (const char state : x) split += digits[named.find(state)];
            bool repeat = false;
            for (const auto& earlier : recorded) repeat = repeat || earlier == split;
            if (!repeat) recorded.push_back(split);
        }
    }
    std::string block = std::to_string(recorded.size()) + "\n";
    for (const auto& split : recorded) block += split + " " + scientific23(literalCode(split)) + "\n";
    return block;
}

// ---- results stage ----

struct LiteralCharacter {
    int k = 0, r = 0, m = 0;
    double w = 0.0;
};

inline std::vector<LiteralCharacter> literalCharacterValues(const DataSet& observed,
                                                           const SymbolSet& symbols) {
    std::vector<LiteralCharacter> values;
    for (const std::string& x : observed) {
        int n[5] = {0, 0, 0, 0, 0};
        for (const char state : x) {
            // A symbol held by two slots is one state, in its first slot.
            for (int s = 0; s < 5; ++s) {
                if (state == symbols.slots[static_cast<std::size_t>(s)]) {
                    ++n[s];
                    break;
                }
            }
        }
        LiteralCharacter v;
        int sum = 0;
        for (int s = 0; s < 5; ++s) {
            if (n[s] >= 1) ++v.k;
            if (n[s] >= 2) ++v.r;
            sum += n[s];
        }
        v.m = static_cast<int>(x.size()) - sum;
        const double f[] = {0.0, 0.0, 1.0, 2.0 / 3.0, 3.0 / 7.0, 4.0 / 15.0};
        v.w = f[v.k];
        for (int i = 0; i < v.m; ++i) v.w /= 2.0;
        values.push_back(v);
    }
    return values;
}

inline bool literalSupports(const std::string& split, const std::string& x, const LiteralCharacter& v) {
    if (!(v.w > 0)) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (std::size_t j = i + 1; j < x.size(); ++j) {
            if (split[i] != split[j] && split[i] != '?' && split[j] != '?' && x[i] == x[j] &&
                x[i] != '?') {
                return false;
            }
        }
    }
    return true;
}

// A cell of the 2 by 5 table is a leaf edge when no other row shares its column with a cell of
// its own row in another column.
inline bool literalLeaf(const bool cell[2][5], int a, int b, bool& cycle) {
    bool partner = false;
    for (int c = 0; c < 2; ++c) {
        if (c == a || !cell[c][b]) continue;
        for (int d = 0; d < 5; ++d) {
            if (d == b || !cell[a][d]) continue;
            partner = true;
            if (cell[c][d]) cycle = true;
        }
    }
    return !partner;
}

inline bool literalConflicts(const std::string& split, const std::string& x,
                             const LiteralCharacter& v, const SymbolSet& symbols) {
    if (v.r < 2) return false;
    bool cell[2][5] = {};
    for (std::size_t t = 0; t < x.size(); ++t) {
        const int e = split[t] == '0' ? 0 : split[t] == '1' ? 1 : -1;
        if (e < 0) continue;
        for (int s = 0; s < 5; ++s) {
            if (x[t] == symbols.slots[static_cast<std::size_t>(s)]) {
                cell[e][s] = true;
                break;
            }
        }
    }
    int e = 0;
    for (auto& row : cell) for (const bool c : row) e += c ? 1 : 0;
    if (e > v.k + 1) return true;
    if (e <= 3) return false;
    while (true) {
        for (int a = 0; a < 2; ++a) {
            for (int b = 0; b < 5; ++b) {
                if (!cell[a][b]) continue;
                bool cycle = false;
                if (literalLeaf(cell, a, b, cycle)) {
                    cell[a][b] = false;
                } else if (cycle) {
                    return true;
                }
            }
        }
        bool leafLeft = false;
        int remaining = 0;
        for (int a = 0; a < 2; ++a) {
            for (int b = 0; b < 5; ++b) {
                if (!cell[a][b]) continue;
                ++remaining;
                bool ignored = false;
                if (literalLeaf(cell, a, b, ignored)) leafLeft = true;
            }
        }
        if (!(leafLeft && remaining >= 4)) return remaining > 3;
    }
}

struct LiteralResults {
    std::string res;    // res.tmp
    std::string testr;  // testr.tmp
    std::vector<long long> supportCounts, conflictCounts;
};

inline double parseReal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// data sets 0 to n and the blocks of splt.tmp (each its split lines' entries).
inline LiteralResults literalResults(const std::vector<DataSet>& dataSets,
                                     const std::vector<std::vector<std::string>>& blocks,
                                     const SymbolSet& symbols, int taxonCount) {
    const auto values = literalCharacterValues(dataSets[0], symbols);
    const int characters = static_cast<int>(dataSets[0].size());
    const int sizes = taxonCount / 2;
    std::vector<bool> flag(static_cast<std::size_t>(sizes) + 1, false);
    LiteralResults out;
    std::vector<int> observedSizes;
    for (std::size_t d = 0; d < dataSets.size(); ++d) {
        std::vector<double> greatest(flag.size(), 0.0);
        std::vector<int> least(flag.size(), characters);
        for (const std::string& split : blocks[d]) {
            int zeros = 0, ones = 0;
            for (const char e : split) {
                zeros += e == '0';
                ones += e == '1';
            }
            const int z = std::min(zeros, ones);
            flag[static_cast<std::size_t>(z)] = true;
            double support = 0.0;
            int conflict = 0;
            for (int c = 0; c < characters; ++c) {
                const std::string& x = dataSets[d][static_cast<std::size_t>(c)];
                const auto& v = values[static_cast<std::size_t>(c)];
                if (literalSupports(split, x, v)) support += v.w;
                if (literalConflicts(split, x, v, symbols)) ++conflict;
            }
            if (d == 0) {
                out.res += scientific23(support) + " " + std::to_string(conflict) + "\n";
                observedSizes.push_back(z);
            }
            if (conflict < least[static_cast<std::size_t>(z)]) least[static_cast<std::size_t>(z)] = conflict;
            if (support > greatest[static_cast<std::size_t>(z)]) greatest[static_cast<std::size_t>(z)] = support;
        }
        for (int z = 1; z <= sizes; ++z) {
            if (!flag[static_cast<std::size_t>(z)]) continue;
            out.testr += std::to_string(z) + " " + scientific23(greatest[static_cast<std::size_t>(z)]) + " " +
                         std::to_string(least[static_cast<std::size_t>(z)]) + " \n";
        }
    }
    // The tail counts from the text of res.tmp and testr.tmp.
    std::istringstream res(out.res);
    for (const int z : observedSizes) {
        double s = 0.0;
        long long k = 0;
        res >> s >> k;
        long long supportCount = 0, conflictCount = 0;
        std::istringstream testr(out.testr);
        for (std::size_t d = 0; d < dataSets.size(); ++d) {
            int size = -1;
            double g = 0.0;
            long long l = 0;
            while (size != z && (testr >> size >> g >> l)) {
            }
            if (g >= s) ++supportCount;
            if (l <= k) ++conflictCount;
            size = -1;
        }
        out.supportCounts.push_back(supportCount);
        out.conflictCounts.push_back(conflictCount);
    }
    return out;
}

}  // namespace kelm::literal
