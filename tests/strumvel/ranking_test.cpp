/*
 * Checks the ranking that deletes incompatible characters iteration by iteration until a core set
 * is left. Small matrices built by hand pin down single rules: ties, constraints, weights, uniform
 * rows and both criteria. A slow reference, literalDeletions, recomputes each pass from the whole
 * matrices, and random matrices are run through it and rankCharacters to compare deletions and
 * selected values. The report test goes on to write a ranking to a temporary file and checks its
 * line breaks. Character numbers are 1-based in the matrix helpers, constraints and deletion
 * lists, but 0-based in coreSet and firstPass.
 */
#include "programs/strumvel/ranking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/random.h"
#include "programs/strumvel/ranking_report.h"
#include "tests/support/program_run.h"

namespace kelm {
namespace {

// Matrices with one probability for every pair of different characters and the listed pairs
// (1-based) incompatible.
MatricesFile matrices(int n, double p, const std::vector<std::pair<int, int>>& incompatible,
                      std::vector<int> weights, std::vector<std::int64_t> constraints = {}) {
    // The weights become the minority counts, one per character, and pair numbers must lie in
    // 1..n, as nothing checks them.
    MatricesFile m;
    m.characterCount = n;
    const auto size = static_cast<std::size_t>(n);
    m.probabilities.assign(size * size, p);
    m.compatible.assign(size * size, 1);
    // A character has probability 1 with itself and is compatible with itself, so the diagonal
    // adds nothing to the expected or observed incompatibilities.
    for (std::size_t i = 0; i < size; ++i) m.probabilities[i * size + i] = 1.0;
    for (const auto& [i, j] : incompatible) {
        // Both cells of a pair are cleared to keep the matrix symmetric: with n = 3, pair {1, 2}
        // clears cells 1 and 3.
        m.compatible[static_cast<std::size_t>(i - 1) * size + static_cast<std::size_t>(j - 1)] = 0;
        m.compatible[static_cast<std::size_t>(j - 1) * size + static_cast<std::size_t>(i - 1)] = 0;
    }
    m.minorityCounts = std::move(weights);
    m.constraintGiven = !constraints.empty();
    m.constraints = std::move(constraints);
    return m;
}

void setProbability(MatricesFile& m, int i, int j, double p) {
    // Only the probability changes, in both cells; whether the pair is compatible stays as it was.
    const auto n = static_cast<std::size_t>(m.characterCount);
    m.probabilities[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(j - 1)] = p;
    m.probabilities[static_cast<std::size_t>(j - 1) * n + static_cast<std::size_t>(i - 1)] = p;
}

std::vector<std::vector<int>> deletions(const RankingResult& r) {
    std::vector<std::vector<int>> all;
    for (const auto& it : r.iterations) {
        std::vector<int> numbers;
        // The ranking stores 0-based characters; adding 1 lets the expected lists use the numbers
        // of the matrix helpers.
        for (const int c : it.deleted) numbers.push_back(c + 1);
        all.push_back(numbers);
    }
    return all;
}

TEST(Ranking, DeletesTiesTogetherSparesConstraintsAndResetsTheWeight) {
    // Character 6 is constrained and ties with 1 for the largest first CCSR (4 / 2.5).
    // Iterations delete 1 (weight 3), then 2 (weight 4), then 3 and 4 together (5000).
    const MatricesFile m = matrices(
        6, 0.5, {{1, 2}, {1, 3}, {1, 4}, {1, 6}, {2, 5}, {2, 6}, {3, 6}, {4, 6}},
        {3, 4, 2000, 3000, 1, 1}, {6});
    const RankingResult r = rankCharacters(m, RankingCriterion::ccsr);
    EXPECT_EQ(deletions(r), (std::vector<std::vector<int>>{{1}, {2}, {3, 4}}));
    ASSERT_EQ(r.iterations.size(), 3u);
    // An iteration records the weight from before its own deletions: 1, then 1 * 3, then 3 * 4 =
    // 12.
    EXPECT_EQ(r.iterations[0].weight, 1u);
    EXPECT_EQ(r.iterations[1].weight, 3u);
    EXPECT_EQ(r.iterations[2].weight, 12u);
    EXPECT_DOUBLE_EQ(r.iterations[0].selected, 1.6);
    // 5000 * 12 exceeds 10000: the weight starts again at 1.
    EXPECT_EQ(r.coreWeight, 1u);
    // These are characters 5 and 6, counted from 0. Their mean below uses the CCSRs of the first
    // pass, 1 / 2.5 and 4 / 2.5, not those left at the end.
    EXPECT_EQ(r.coreSet, (std::vector<int>{4, 5}));
    EXPECT_DOUBLE_EQ(r.coreMeanFirstCcsr, (0.4 + 1.6) / 2);
    // {2..6}: S = 10 * 0.5, I = 4, D = 1 - 0.5, sigma^2 = 5 * 5 / 10.
    EXPECT_DOUBLE_EQ(r.iterations[0].reducedCcsr, 0.8);
    EXPECT_DOUBLE_EQ(r.iterations[0].reducedDeviate, 0.5 / std::sqrt(2.5));
}

TEST(Ranking, WeightBelowTheLimitCarriesIntoTheCoreSet) {
    const MatricesFile m = matrices(3, 0.5, {{1, 2}, {1, 3}}, {7, 1, 1});
    // Character 1 has CCSR 2 / 1 against 1 / 1 for the others. Once it goes no incompatibility is
    // left, and its weight 7 is multiplied into the initial 1.
    const RankingResult r = rankCharacters(m, RankingCriterion::ccsr);
    EXPECT_EQ(deletions(r), (std::vector<std::vector<int>>{{1}}));
    EXPECT_EQ(r.coreWeight, 7u);
}

TEST(Ranking, NormalDeviateNeverSelectsACharacterWithoutIncompatibility) {
    // Character 2 has no incompatibility but the lowest deviate (E = 0.1, D = -0.4).
    MatricesFile m = matrices(3, 0.5, {{1, 3}}, {1, 1, 1});
    setProbability(m, 1, 2, 0.9);
    setProbability(m, 2, 3, 1.0);
    const RankingResult r = rankCharacters(m, RankingCriterion::normalDeviate);
    // Character 2 has -0.4 / 0.3 = -1.33 and character 3 has (0.5 - 1 + 0.5) = 0, so the lowest
    // deviate alone would pick 2. Among those with an incompatibility, 3 beats character 1 at
    // about 0.15.
    EXPECT_LT(r.firstPass[1].normalDeviate, r.firstPass[2].normalDeviate);
    EXPECT_EQ(deletions(r), (std::vector<std::vector<int>>{{3}}));
    EXPECT_EQ(r.coreSet, (std::vector<int>{0, 1}));
}

TEST(Ranking, NormalDeviateAboveTheCharacterCountIsStillSelected) {
    // Pair probabilities of 0.01: characters 1 and 2, incompatible with each other, have
    // E = 1.98, K = 2 and a deviate of 0.48 / sqrt(0.0198) = 3.41, above n = 3. Unless one of
    // them goes, no iteration deletes anything and the core set is not compatible.
    const MatricesFile m = matrices(3, 0.01, {{1, 2}}, {1, 1, 1});
    const RankingResult r = rankCharacters(m, RankingCriterion::normalDeviate);
    EXPECT_GT(r.firstPass[0].normalDeviate, 3.0);
    // The two have equal deviates and go together; character 3 has no incompatibility and stays.
    EXPECT_EQ(deletions(r), (std::vector<std::vector<int>>{{1, 2}}));
    EXPECT_EQ(r.coreSet, (std::vector<int>{2}));
}

TEST(Ranking, CompatibleDataStillRunsTheFirstIteration) {
    // Every CCSR is 0, the largest: every unconstrained character goes at once.
    const MatricesFile m = matrices(3, 0.5, {}, {1, 2, 3}, {2});
    const RankingResult r = rankCharacters(m, RankingCriterion::ccsr);
    EXPECT_EQ(deletions(r), (std::vector<std::vector<int>>{{1, 3}}));
    EXPECT_EQ(r.coreSet, (std::vector<int>{1}));
}

TEST(Ranking, UniformRowsStayOutOfTheAveragesAndTheDeviate) {
    // Character 3's row is all 1: it counts in no average, and its deviate is 0.
    MatricesFile m = matrices(3, 0.5, {{1, 2}}, {1, 1, 1});
    setProbability(m, 1, 3, 1.0);
    setProbability(m, 2, 3, 1.0);
    const RankingResult r = rankCharacters(m, RankingCriterion::normalDeviate);
    EXPECT_TRUE(r.firstPass[2].uniformRow);
    EXPECT_EQ(r.firstPass[2].normalDeviate, 0.0);
    // Only characters 1 and 2 are averaged, each with one incompatibility and CCSR 1 / 0.5 = 2.
    // Counting character 3 as well would give 2/3 and 4/3.
    EXPECT_DOUBLE_EQ(r.meanObserved, 1.0);
    EXPECT_DOUBLE_EQ(r.meanCcsr, 2.0);
}

TEST(Ranking, ConstraintNumbersOutsideTheMatrixConstrainNothing) {
    const MatricesFile m = matrices(2, 0.5, {{1, 2}}, {1, 1}, {0, 9, -3});
    const RankingResult r = rankCharacters(m, RankingCriterion::ccsr);
    EXPECT_EQ(deletions(r), (std::vector<std::vector<int>>{{1, 2}}));
    EXPECT_TRUE(r.coreSet.empty());
    // An empty core set has mean 0 rather than the result of a division by zero.
    EXPECT_EQ(r.coreMeanFirstCcsr, 0.0);
}


std::string coreSetLines(int characters) {
    // Under the normal deviate nothing without incompatibility is deleted: every character
    // stays in the core set.
    const MatricesFile m = matrices(characters, 0.5, {}, std::vector<int>(static_cast<std::size_t>(characters), 1));
    const RankingResult r = rankCharacters(m, RankingCriterion::normalDeviate);
    const auto path = std::filesystem::temp_directory_path() /
                      ("kelm_core_" + std::to_string(characters) + "_" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    {
        // The inner scope closes the writer before the file is read back and removed.
        TextWriter report(path.string());
        writeRankingResults(report, RankingCriterion::normalDeviate, r);
        report.close();
    }
    const std::string all = kelm::testing::readFile(path);
    std::filesystem::remove(path);
    // Cuts off what precedes the core set. Without that heading, find returns npos and substr
    // throws, which fails the test.
    return all.substr(all.find("Core Set of"));
}

TEST(RankingReport, BreaksTheCoreSetAfterEvery16Numbers) {
    std::string sixteen;
    for (int c = 1; c <= 16; ++c) sixteen += std::to_string(c) + " ";
    // The heading line has 37 characters and the sixteen numbers 39, so 80 characters end just
    // after "17 " and the averages are not compared.
    EXPECT_EQ(coreSetLines(17).substr(0, 80),
              ("Core Set of 17 Compatible Characters\n" + sixteen + "\n17 \n Average").substr(0, 80));
    // The break comes after the 16th number even when it is the last, and the list's own line end
    // then leaves an empty line.
    EXPECT_NE(coreSetLines(16).find(sixteen + "\n\n Average of Original CCSRs in Core Set = 0.0000\n"),
              std::string::npos);
}

// The ranking as the rules state it, pass by pass over the whole matrices: the reference that
// the bit-set ranking is checked against. Returns the deleted characters of each iteration.
std::vector<std::vector<int>> literalDeletions(const MatricesFile& m, RankingCriterion criterion,
                                               std::vector<double>& selected) {
    const int n = m.characterCount;
    std::vector<bool> deleted(static_cast<std::size_t>(n)), constrained(static_cast<std::size_t>(n));
    for (const std::int64_t c : m.constraints) {
        if (c >= 1 && c <= n) constrained[static_cast<std::size_t>(c - 1)] = true;
    }
    std::vector<std::vector<int>> all;
    // Each pass starts its sums afresh from the characters still present. If no character
    // qualifies, nothing is deleted and the next pass sees the same state, so the limit of n
    // passes is what ends the loop.
    for (int t = 1; t <= n; ++t) {
        std::vector<double> e(static_cast<std::size_t>(n)), k(e), value(e);
        std::vector<int> o(static_cast<std::size_t>(n));
        std::vector<bool> uniform(static_cast<std::size_t>(n), true);
        int total = 0;
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            for (int j = 0; j < n; ++j) {
                const bool gone = deleted[static_cast<std::size_t>(j)];
                // Uniformity is judged over the whole row, deleted characters included, while k, e
                // and o count only pairs of characters still present. A row with a probability
                // other than 1 therefore does not turn uniform through deletions.
                if (m.probability(i, j) != 1.0) {
                    uniform[at] = false;
                    if (!gone && !deleted[at]) k[at] += 1;
                }
                if (!gone && !deleted[at]) e[at] += 1 - m.probability(i, j);
                if (!gone && !deleted[at] && !m.isCompatible(i, j)) ++o[at];
            }
            total += o[at];
        }
        // The first pass goes on even when nothing is incompatible; from the second on, that ends
        // the ranking.
        if (t > 1 && total == 0) break;
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (criterion == RankingCriterion::ccsr) {
                value[i] = e[i] > 0 ? o[i] / e[i] : 0.0;
            } else if (!uniform[i] && k[i] != 0 && e[i] != 0) {
                // The difference moves half a unit as a continuity correction: e = 1.98 and o = 1
                // give 0.48, while e = 0.5 and o = 1 give 0.
                const double d = e[i] - o[i] - (o[i] > e[i] ? -0.5 : 0.5);
                const double variance = (k[i] - e[i]) * e[i] / k[i];
                // If the pairs counted in k all have probability 0, then e equals k and the
                // variance is 0; the deviate is set to 0 instead of dividing by it.
                value[i] = variance > 0 ? d / std::sqrt(variance) : 0.0;
            }
        }
        const auto candidate = [&](std::size_t i) {
            if (deleted[i] || constrained[i]) return false;
            return criterion == RankingCriterion::ccsr || (!uniform[i] && o[i] > 0);
        };
        // The starting value only shows in the result when there is no candidate. Otherwise found
        // makes the first candidate replace it, which matters because a deviate can exceed n.
        double best = criterion == RankingCriterion::ccsr ? -n : n;
        bool found = false;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!candidate(i)) continue;
            if (!found || (criterion == RankingCriterion::ccsr ? value[i] > best : value[i] < best)) {
                best = value[i];
            }
            found = true;
        }
        std::vector<int> gone;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // The values were computed before any deletion of this pass, so all candidates equal
            // to the best are collected first and leave together.
            if (candidate(i) && value[i] == best) gone.push_back(static_cast<int>(i) + 1);
        }
        for (const int c : gone) deleted[static_cast<std::size_t>(c - 1)] = true;
        all.push_back(gone);
        selected.push_back(best);
    }
    return all;
}

TEST(Ranking, AgreesWithThePassByPassRuleOnRandomMatrices) {
    // The fixed seed repeats the same matrices on every run, so a failing trial number can be
    // reproduced.
    RandomSource random(4242);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 2 + static_cast<int>(random.randomPosition(trial < 50 ? 30 : 130));
        MatricesFile m = matrices(n, 1.0, {}, std::vector<int>(static_cast<std::size_t>(n), 1));
        for (int i = 1; i <= n; ++i) {
            // This sets only the pairs with later characters to 1. Pairs with earlier ones were
            // drawn before, so the row is uniform throughout only if those are 1 too.
            const bool uniform = random.randomPosition(6) == 1;
            for (int j = i + 1; j <= n; ++j) {
                // Probabilities on a coarse grid, so that ties occur.
                const double p = uniform ? 1.0 : static_cast<double>(random.randomPosition(8)) / 8.0;
                setProbability(m, i, j, p);
                // Incompatibility is drawn apart from the probability, so a pair with probability
                // 1 can be incompatible, a case the deviate must pass over in uniform rows.
                if (random.randomPosition(3) == 1) {
                    const auto n1 = static_cast<std::size_t>(n);
                    m.compatible[static_cast<std::size_t>(i - 1) * n1 + static_cast<std::size_t>(j - 1)] = 0;
                    m.compatible[static_cast<std::size_t>(j - 1) * n1 + static_cast<std::size_t>(i - 1)] = 0;
                }
            }
        }
        if (trial % 3 == 0) {
            m.constraintGiven = true;
            m.constraints = {static_cast<std::int64_t>(random.randomPosition(static_cast<std::uint32_t>(n)))};
        }
        for (const auto criterion : {RankingCriterion::ccsr, RankingCriterion::normalDeviate}) {
            std::vector<double> selected;
            const auto expected = literalDeletions(m, criterion, selected);
            const RankingResult r = rankCharacters(m, criterion);
            // Stopping here on a difference also protects the loop below: equal lists mean as many
            // iterations as selected values, so the index stays in range.
            ASSERT_EQ(deletions(r), expected) << "trial " << trial;
            for (std::size_t t = 0; t < selected.size(); ++t) {
                // Compared exactly, without a tolerance: a change in the arithmetic of either side
                // that alters the last bit fails here.
                EXPECT_EQ(r.iterations[t].selected, selected[t]) << "trial " << trial;
            }
        }
    }
}

}  // namespace
}  // namespace kelm
