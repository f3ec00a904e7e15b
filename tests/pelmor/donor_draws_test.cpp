#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "programs/pelmor/donor_draws.h"

namespace kelm::pelmor {
namespace {

using PassedOver = DonorDraws::PassedOver;

// Columns of slots with the given share of missing entries (never all missing).
std::vector<std::vector<std::int8_t>> randomColumns(int characters, int taxa, double missing, unsigned seed) {
    std::mt19937 engine(seed);
    std::bernoulli_distribution isMissing(missing);
    std::vector<std::vector<std::int8_t>> columns(static_cast<std::size_t>(characters));
    for (auto& column : columns) {
        column.assign(static_cast<std::size_t>(taxa), 0);
        for (auto& slot : column) slot = isMissing(engine) ? -1 : 1;
        column[engine() % column.size()] = 1;
    }
    return columns;
}

// The draws as the rules give them: randomPosition(T) until the taxon has a state.
std::vector<std::uint8_t> drawnOneByOne(RandomSource& random, const std::vector<std::vector<std::int8_t>>& columns,
                                        int rounds) {
    std::vector<std::uint8_t> donors;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& column : columns) {
            std::uint32_t taxon;
            do {
                taxon = random.randomPosition(static_cast<std::uint32_t>(column.size())) - 1;
            } while (column[taxon] < 0);
            donors.push_back(static_cast<std::uint8_t>(taxon));
        }
    }
    return donors;
}

// An output whose product with n leaves `low` below 2^64, when there is one: Lemire's method
// rejects it when low is below (2^64 - n) mod n.
std::uint64_t outputWithLow(std::uint64_t n, std::uint64_t low) {
    __extension__ typedef unsigned __int128 u128;
    for (u128 high = 0; high < n; ++high) {
        const u128 product = (high << 64) | low;
        if (product % n == 0) return static_cast<std::uint64_t>(product / n);
    }
    return 0;
}

TEST(DonorDraws, AnOutputIsRejectedExactlyWhenLemiresMethodRejectsIt) {
    struct Case {
        std::uint32_t taxa;
        std::uint64_t low;  // of the output's product with taxa
        bool rejected;
    };
    // (2^64 - n) mod n is 16 for 100 taxa, 4 for 6 and 1 for 3; none for powers of two.
    const Case cases[] = {{100, 0, true}, {100, 4, true}, {100, 12, true}, {100, 16, false},
                          {100, 100, false}, {6, 2, true}, {6, 4, false}, {3, 0, true}, {3, 1, false},
                          {64, 0, false}, {126, 2, true}};
    for (const auto& c : cases) {
        const std::uint64_t threshold = (0 - static_cast<std::uint64_t>(c.taxa)) % c.taxa;
        const std::uint64_t output = outputWithLow(c.taxa, c.low);
        __extension__ typedef unsigned __int128 u128;
        ASSERT_EQ(static_cast<std::uint64_t>(static_cast<u128>(output) * c.taxa), c.low) << c.taxa << " " << c.low;
        const std::uint8_t attempt = DonorDraws::attempt(output, c.taxa, threshold);
        EXPECT_EQ(attempt == DonorDraws::rejected, c.rejected) << c.taxa << " " << c.low;
        if (!c.rejected) {
            EXPECT_EQ(attempt, static_cast<std::uint64_t>((static_cast<u128>(output) * c.taxa) >> 64));
        }
    }
    // On the generator's own outputs: the taxon randomPosition draws from the same output.
    RandomSource drawing(5);
    for (int k = 0; k < 1000; ++k) {
        RandomSource output = drawing;
        const std::uint32_t taxa = 1 + static_cast<std::uint32_t>(k % 126);
        const std::uint64_t threshold = (0 - static_cast<std::uint64_t>(taxa)) % taxa;
        EXPECT_EQ(DonorDraws::attempt(output.next(), taxa, threshold), drawing.randomPosition(taxa) - 1);
    }
}

// Rejected attempts and missing taxa are passed over alike, and the reading stops before the
// end of the attempts.
TEST(DonorDraws, ReadingPassesOverRejectedAttemptsAndTaxaWithoutAState) {
    const std::vector<std::int8_t> column0 = {1, -1, 1, 1};  // taxon 1 missing
    const std::vector<std::int8_t> column1 = {-1, 1, 1, -1};  // taxa 0 and 3 missing
    const std::vector<PassedOver> characters = {DonorDraws::passedOver(column0), DonorDraws::passedOver(column1),
                                                DonorDraws::passedOver(column0)};
    const std::uint8_t r = DonorDraws::rejected, end = DonorDraws::chunkEnd;
    struct Case {
        std::vector<std::uint8_t> codes;
        std::vector<std::uint8_t> donors;  // of the characters read
        std::size_t attempts;
    };
    const Case cases[] = {
        {{0, 1, 2, end}, {0, 1, 2}, 3},
        {{r, 1, 3, 0, 3, r, 2, 1, 1, 3, end}, {3, 2, 3}, 10},
        {{2, 0, r, end, 1}, {2}, 3},  // the end of the attempts stops the second character
        {{end}, {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> donors(characters.size(), 200);
        const auto read = DonorDraws::readDonors(c.codes.data(), characters, donors.data());
        donors.resize(read.donors);
        EXPECT_EQ(donors, c.donors);
        EXPECT_EQ(read.attempts, c.attempts);
    }
}

// Many chunks of attempts, made by other threads while the draws are read, or by the reader
// alone: the donors and the source's end state are those of randomPosition one draw after
// another.
TEST(DonorDraws, DrawsAsRandomPositionOneAfterAnother) {
    struct Case {
        int taxa;
        double missing;
        int helpers;
    };
    const Case cases[] = {{100, 0.05, 3}, {7, 0.6, 2}, {126, 0.3, 0}, {2, 0.4, 1}};
    for (const auto& c : cases) {
        const auto columns = randomColumns(40, c.taxa, c.missing, static_cast<unsigned>(c.taxa));
        std::vector<PassedOver> characters;
        for (const auto& column : columns) characters.push_back(DonorDraws::passedOver(column));
        const int rounds = 2500;
        RandomSource expectedSource(77);
        const std::vector<std::uint8_t> expected = drawnOneByOne(expectedSource, columns, rounds);

        DonorDraws draws(RandomSource(77), static_cast<std::uint32_t>(c.taxa), expected.size());
        std::atomic<bool> done{false};
        std::vector<std::thread> helpers;
        for (int h = 0; h < c.helpers; ++h) {
            helpers.emplace_back([&] {
                while (!done.load()) draws.help();
            });
        }
        std::vector<std::uint8_t> drawn(expected.size());
        for (int round = 0; round < rounds; ++round) {
            draws.draw(characters, drawn.data() + static_cast<std::size_t>(round) * characters.size());
        }
        done = true;
        for (auto& helper : helpers) helper.join();
        EXPECT_EQ(drawn, expected) << c.taxa;
        EXPECT_TRUE(draws.position() == expectedSource) << c.taxa;
    }
}

// Random taxa of groups of different lengths, read ahead on a thread of their own or when
// taken: the donors of one draw after another; a reader let go early ends.
TEST(DonorReader, GivesTheRandomTaxaInTurn) {
    const auto columns = randomColumns(30, 20, 0.3, 4);
    std::vector<std::vector<PassedOver>> groups(3);
    for (std::size_t j = 0; j < columns.size(); ++j) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (j % (g + 1) == 0) groups[g].push_back(DonorDraws::passedOver(columns[j]));
        }
    }
    const std::int64_t trials = 700;
    std::vector<std::uint8_t> expected;
    {
        DonorDraws draws(RandomSource(8), 20, 0);
        for (const auto& group : groups) {
            for (std::int64_t t = 0; t < trials; ++t) {
                std::vector<std::uint8_t> donors(group.size());
                draws.draw(group, donors.data());
                expected.insert(expected.end(), donors.begin(), donors.end());
            }
        }
    }
    for (const bool ownThread : {true, false}) {
        DonorDraws draws(RandomSource(8), 20, 0);
        DonorReader reader(draws, groups, trials, ownThread);
        std::vector<std::uint8_t> taken;
        for (const auto& group : groups) {
            for (std::int64_t t = 0; t < trials; ++t) {
                std::vector<std::uint8_t> donors(group.size());
                reader.take(donors.data());
                taken.insert(taken.end(), donors.begin(), donors.end());
            }
        }
        reader.finish();
        EXPECT_EQ(taken, expected) << ownThread;
    }
    DonorDraws draws(RandomSource(8), 20, 0);
    DonorReader abandoned(draws, groups, trials, true);
    std::vector<std::uint8_t> donors(groups[0].size());
    abandoned.take(donors.data());
}

}  // namespace
}  // namespace kelm::pelmor
