/*
 * Tests the pair test for 0/1 characters and the per-character summaries: state counts,
 * incompatibility counts, equivalence and minority counts. Matrices are built by hand, from rows
 * or from columns, and the state sets are made from the finished matrix. The answers are held
 * against worked values or against a slow, literal reading of the rule. The ancestor of polar data
 * occurs in two forms, held apart or as row 0, and both are covered.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/binary_compatibility.h"

namespace kelm {
namespace {

// A matrix from one string per taxon; `ancestor` non-empty makes it polar with the ancestor
// held apart (as after prepareMatrix).
BinaryMatrix matrixOf(const std::vector<std::string>& rows, const std::string& ancestor = "") {
    BinaryMatrix m;
    m.taxonCount = static_cast<int>(rows.size());
    m.characterCount = static_cast<int>(rows.empty() ? ancestor.size() : rows[0].size());
    m.entries.resize(static_cast<std::size_t>(m.taxonCount * m.characterCount));
    for (int t = 0; t < m.taxonCount; ++t) {
        for (int c = 0; c < m.characterCount; ++c) m.setEntry(t, c, rows[static_cast<std::size_t>(t)][static_cast<std::size_t>(c)]);
    }
    // Distinct codes 1, 2, 3 and so on, so that no two characters share a code unless a test sets
    // that up.
    for (int c = 0; c < m.characterCount; ++c) m.codes.push_back(c + 1);
    if (!ancestor.empty()) {
        m.polar = true;
        m.ancestorApart = true;
        m.ancestor.assign(ancestor.begin(), ancestor.end());
    }
    return m;
}

// The pair test as the rules state it: presence flags of the four state pairs over the taxa
// taking part, then the ancestor's pair in polar data. Kept as the reference.
bool literalIncompatible(const BinaryMatrix& m, int i, int j) {
    bool present[2][2] = {{false, false}, {false, false}};
    const auto note = [&](char a, char b) {
        // The check comes first because the symbols become array indices: '?' minus '0' is 15, far
        // outside the 2 by 2 table. One non-binary state drops the whole pair.
        if (isBinaryState(a) && isBinaryState(b)) present[a - '0'][b - '0'] = true;
    };
    // Starts past row 0 when the ancestor sits there; its pair is noted once, by the line below,
    // in both forms.
    for (int t = m.firstOrdinaryTaxon(); t < m.taxonCount; ++t) note(m.entry(t, i), m.entry(t, j));
    if (m.polar) note(m.ancestorState(i), m.ancestorState(j));
    return present[0][0] && present[0][1] && present[1][0] && present[1][1];
}

// Characters given as columns: one string per character, one symbol per taxon.
BinaryMatrix fromColumns(const std::vector<std::string>& columns, const std::string& ancestor = "") {
    std::vector<std::string> rows(columns[0].size());
    for (const auto& column : columns) {
        for (std::size_t t = 0; t < column.size(); ++t) rows[t].push_back(column[t]);
    }
    return matrixOf(rows, ancestor);
}

TEST(BinaryPairTest, StatePairCases) {
    struct Case {
        const char* a;
        const char* b;
        const char* ancestor;  // states of a and b, "" for non-polar
        bool incompatible;
    };
    // In the first case the taxa give 00, 01, 10 and 11, so all four pairs occur; in the second 10
    // is lacking. 0111 against 1011 gives 01, 10 and 11, so the answer hangs on the ancestor: 00
    // completes the set, while a '?' in either place drops its pair.
    const Case cases[] = {
        {"0011", "0101", "", true},
        {"0011", "0111", "", false},
        {"0?11", "0101", "", false},
        {"0X11", "0101", "", false},  // a foreign symbol takes part in no pair
        {"0111", "1011", "00", true},
        {"0111", "1011", "?0", false},
        {"0111", "1011", "0?", false},
        {"0111", "1011", "", false},
        {"0011", "0011", "10", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b + " anc " + c.ancestor);
        const BinaryMatrix m = fromColumns({c.a, c.b}, c.ancestor);
        const BinaryStateSets sets(m);
        EXPECT_EQ(pairIncompatible(sets, 0, 1), c.incompatible);
        EXPECT_EQ(pairIncompatible(sets, 1, 0), c.incompatible);
        EXPECT_EQ(literalIncompatible(m, 0, 1), c.incompatible);
    }
}

TEST(BinaryPairTest, AgreesWithTheLiteralTestOnRandomMatrices) {
    std::mt19937 random(20261222);
    const char symbols[] = {'0', '1', '0', '1', '0', '1', '?', 'X', '-'};
    const int taxonCounts[] = {1, 4, 17, 63, 64, 65, 100};
    int incompatibleSeen = 0;
    for (int round = 0; round < 60; ++round) {
        const int taxa = taxonCounts[round % 7];
        const int characters = 12;
        // Rounds go through three forms: not polar, ancestor apart, ancestor in row 0. With 7
        // taxon counts and 2 symbol ranges, each combination has come up after 42 rounds.
        const bool polar = round % 3 != 0;
        const bool ancestorInRow = round % 3 == 2;  // the form in which row 0 is the ancestor
        std::vector<std::string> rows(static_cast<std::size_t>(taxa));
        // Each round skews the symbols so that every kind of pair pattern is common.
        std::uniform_int_distribution<int> pick(0, round % 2 == 0 ? 5 : 8);
        for (auto& r : rows) {
            for (int c = 0; c < characters; ++c) r.push_back(symbols[pick(random)]);
        }
        std::string ancestor;
        for (int c = 0; polar && !ancestorInRow && c < characters; ++c) {
            ancestor.push_back(symbols[pick(random)]);
        }
        BinaryMatrix m = matrixOf(rows, ancestor);
        // matrixOf leaves polar unset without an ancestor string; setting it here, before the sets
        // are made, turns row 0 into the ancestor.
        if (ancestorInRow) m.polar = true;
        const BinaryStateSets sets(m);
        for (int i = 0; i < characters; ++i) {
            for (int j = 0; j < characters; ++j) {
                const bool expected = literalIncompatible(m, i, j);
                ASSERT_EQ(pairIncompatible(sets, i, j), expected)
                    << "round " << round << " characters " << i << " " << j;
                incompatibleSeen += expected ? 1 : 0;
            }
        }
    }
    // Guards against agreement on nothing but compatible pairs.
    EXPECT_GT(incompatibleSeen, 100);
}

TEST(BinarySummaries, StateCountsIncludeTheAncestor) {
    // The first column has two 0s and one 1; the ancestor's 1 makes it two of each, which is
    // informative. Without an ancestor the same column is not, as the last check shows.
    const BinaryMatrix polar = fromColumns({"001", "0?1", "01X"}, "1?0");
    const StateCounts a = stateCounts(polar, 0);
    EXPECT_EQ(a.ones, 2);
    EXPECT_EQ(a.zeros, 2);
    EXPECT_TRUE(isInformative(a));
    const StateCounts b = stateCounts(polar, 1);
    EXPECT_EQ(b.missing, 1);  // the ancestor's "?" is not counted
    EXPECT_EQ(b.ones, 1);
    EXPECT_EQ(stateCounts(polar, 2).zeros, 2);
    EXPECT_FALSE(isInformative(stateCounts(fromColumns({"001"}), 0)));
}

TEST(BinarySummaries, SameCodeIsNeverCounted) {
    BinaryMatrix m = fromColumns({"0011", "0101", "0110", "0000"});
    const auto informative = informativeFlags(m);
    const BinaryStateSets sets(m);
    EXPECT_EQ(incompatibilityCount(sets, m, informative, 0), 2);
    // Codes are read from the matrix at each count, so the sets and flags made earlier still
    // serve. Character 0 conflicts with 1 and 2, but now shares its code with 1, which leaves one;
    // character 2 still conflicts with both.
    m.codes = {1, 1, 2, 3};
    EXPECT_EQ(incompatibilityCount(sets, m, informative, 0), 1);
    EXPECT_EQ(incompatibilityCount(sets, m, informative, 2), 2);
    EXPECT_EQ(incompatibilityCount(sets, m, informative, 3), 0);
}

TEST(BinarySummaries, EquivalenceFollowsTheSelection) {
    std::vector<std::string> columns(14, "0101");
    for (std::size_t c = 0; c < columns.size(); ++c) columns[c] = {'0', '1', static_cast<char>('0' + c % 2), static_cast<char>('A' + c)};
    columns[3] = columns[8] = columns[11] = "01?1";  // characters 4, 9 and 12
    columns[1] = "01?1";                            // character 2, outside the range below
    const BinaryMatrix m = fromColumns(columns);
    std::vector<bool> selected(14, false);
    for (int c = 2; c < 14; ++c) selected[static_cast<std::size_t>(c)] = true;
    const auto equivalent = equivalencePass(m, selected);
    for (int c = 0; c < 14; ++c) {
        // Index 3 is the first selected one of its kind and has no equivalent itself; index 1 is
        // equal but not selected, so it neither gets an equivalent nor serves as one.
        const int expected = (c == 8 || c == 11) ? 3 : noEquivalent;
        EXPECT_EQ(equivalent[static_cast<std::size_t>(c)], expected) << "character " << c + 1;
    }
}

TEST(BinarySummaries, EquivalenceComparesTheAncestorToo) {
    const BinaryMatrix m = fromColumns({"0011", "0011", "0011"}, "011");
    const auto equivalent = equivalencePass(m, {true, true, true});
    EXPECT_EQ(equivalent, (std::vector<int>{noEquivalent, noEquivalent, 1}));
}

// The rule read literally: each selected character against every earlier selected one, entry
// by entry, the ancestor's included; on random matrices of few symbols, so that many repeat.
TEST(BinarySummaries, EquivalenceAgreesWithTheLiteralRuleOnRandomMatrices) {
    std::mt19937 random(20261224);
    const char symbols[] = {'0', '1', '?'};
    for (int round = 0; round < 40; ++round) {
        // Three taxa of three symbols and a two-state ancestor allow at most 27 times 2, or 54,
        // different characters, so among 60 some must repeat.
        const int taxa = 1 + round % 3, characters = 60;
        std::vector<std::string> columns(characters, std::string(static_cast<std::size_t>(taxa), '0'));
        std::string ancestor;
        std::vector<bool> selected(characters);
        for (int c = 0; c < characters; ++c) {
            for (auto& entry : columns[static_cast<std::size_t>(c)]) entry = symbols[random() % 3];
            if (round % 2 == 1) ancestor.push_back(symbols[random() % 2]);
            selected[static_cast<std::size_t>(c)] = random() % 4 != 0;
        }
        const BinaryMatrix m = fromColumns(columns, ancestor);
        std::vector<int> literal(characters, noEquivalent);
        for (int j = 0; j < characters; ++j) {
            // An unselected j never enters the loop and keeps noEquivalent; the break keeps the
            // earliest match, not the nearest.
            for (int i = 0; i < j && selected[static_cast<std::size_t>(j)]; ++i) {
                const auto same = [&](std::size_t k) {
                    return columns[k] + (ancestor.empty() ? ' ' : ancestor[k]);
                };
                if (selected[static_cast<std::size_t>(i)] && same(static_cast<std::size_t>(i)) == same(static_cast<std::size_t>(j))) {
                    literal[static_cast<std::size_t>(j)] = i;
                    break;
                }
            }
        }
        EXPECT_EQ(equivalencePass(m, selected), literal) << "round " << round;
    }
}

TEST(BinarySummaries, MinorityStateCountLeavesTheAncestorOut) {
    // Without row 0 the second character has one 1 and two 0s, so its minority is 1; counted as an
    // ordinary taxon, row 0 makes it two of each. The '?' counts for neither.
    BinaryMatrix m = fromColumns({"11101", "1100?"});
    m.polar = true;  // row 0 is the ancestor
    EXPECT_EQ(minorityStateCount(m, 0), 1);
    EXPECT_EQ(minorityStateCount(m, 1), 1);
    m.polar = false;
    EXPECT_EQ(minorityStateCount(m, 1), 2);
}

}  // namespace
}  // namespace kelm
