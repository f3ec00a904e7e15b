/*
 * One scan over the character pairs yields the counts of all taxa. For each pair, findHolders()
 * marks which cells of its state-pair table are filled and by whom, and scanPair() tests the table
 * again without the cells that a taxon holds alone. Workers add to totals of their own, which
 * scanPairs() sums afterwards. With randomisation the scan also fills the trial tables and
 * collects each taxon's corrections to them, which jackknife() hands over before the random taxa
 * run; without it, addSecondOrder() extends the removal to two taxa at a time.
 */
#include "programs/pelmor/jackknife.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <optional>

#include "common/parallel.h"
#include "common/work_team.h"
#include "programs/pelmor/trial_tables.h"

namespace kelm::pelmor {

namespace {

// Cell a * symbolSlotCount + b is also the bit number in the 32-bit cell masks, so there can be at
// most 32 cells, and StatePairTable::bit(a, b) has to number them the same way.
constexpr int cellCount = symbolSlotCount * symbolSlotCount;

// The cells of one pair's state-pair table, with the taxa of the cells that one or two taxa
// hold alone.
struct CellHolders {
    // The object is reused from pair to pair and only this mask is reset, so support and taxa mean
    // something just for cells whose bit is set here, and taxa just as far as support counts, up
    // to two.
    std::uint32_t cells = 0;
    std::array<std::uint8_t, cellCount> support{};  // 1, 2, or 3 for "more than two"
    std::array<std::array<int, 2>, cellCount> taxa{};
};

// Each state has `words` 64-bit words with a bit per taxon, so the AND of state a's words and
// state b's gives the taxa in cell (a, b): bit 5 of word 1 is taxon 69. Counting stops at the
// third taxon, because a cell held by three outlives the removal of any two.
void findHolders(const std::uint64_t* first, const std::uint64_t* second, int words,
                 CellHolders& holders) {
    holders.cells = 0;
    for (int a = 0; a < symbolSlotCount; ++a) {
        for (int b = 0; b < symbolSlotCount; ++b) {
            const int cell = a * symbolSlotCount + b;
            int support = 0;
            for (int w = 0; w < words && support <= 2; ++w) {
                std::uint64_t common = first[a * words + w] & second[b * words + w];
                while (common != 0 && support <= 2) {
                    if (support < 2) {
                        holders.taxa[static_cast<std::size_t>(cell)][static_cast<std::size_t>(support)] =
                            w * 64 + std::countr_zero(common);
                    }
                    ++support;
                    common &= common - 1;
                }
            }
            if (support == 0) continue;
            holders.cells |= StatePairTable::bit(a, b);
            holders.support[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(std::min(support, 3));
        }
    }
}

// A taxon that alone holds some cells of a pair, and those cells.
struct SoleHolder {
    int taxon = 0;
    std::uint32_t cells = 0;
};

// Gathers the cells by taxon, so that a removal is tested once with all the taxon's own cells
// gone: cells 3 and 7 held alone by taxon 4 become one entry with mask 136. A cell adds at most
// one entry, so `out` cannot overflow.
int soleHolders(const CellHolders& holders, std::array<SoleHolder, cellCount>& out) {
    int count = 0;
    for (std::uint32_t rest = holders.cells; rest != 0; rest &= rest - 1) {
        const int cell = std::countr_zero(rest);
        if (holders.support[static_cast<std::size_t>(cell)] != 1) continue;
        const int taxon = holders.taxa[static_cast<std::size_t>(cell)][0];
        int at = 0;
        while (at < count && out[static_cast<std::size_t>(at)].taxon != taxon) ++at;
        if (at == count) out[static_cast<std::size_t>(count++)] = SoleHolder{taxon, 0};
        out[static_cast<std::size_t>(at)].cells |= 1u << cell;
    }
    return count;
}

// What every taxon contributes to the counts, added up over the pairs that one worker scans.
struct PairTotals {
    std::int64_t matrixCount = 0;
    std::vector<std::int64_t> caused;       // per taxon: pairs made compatible by its removal
    // The true sum of taxon t is secondOrderBase + secondOrder[t]; a pair thus changes just the
    // entries of the taxa involved in it instead of all of them.
    std::vector<std::int64_t> secondOrder;  // per taxon, less `secondOrderBase`
    std::int64_t secondOrderBase = 0;       // added to every taxon's second-order sum
    CorrectionPart corrections;             // per taxon
    std::vector<CorrectionPart> correctionParts;  // every worker's, once the scan is done

    explicit PairTotals(int taxa)
        : caused(static_cast<std::size_t>(taxa)), secondOrder(static_cast<std::size_t>(taxa)),
          corrections(static_cast<std::size_t>(taxa)) {}
};

// The second-order counts of an incompatible pair. Removing two taxa takes out the cells that
// either holds alone and those that the two hold together; for two taxa that hold no such
// cell the pair stays incompatible, and for a taxon t that holds one and any u that does not,
// it is as if t alone were removed. So only the pairs of such taxa are tested.
void addSecondOrder(const CellHolders& holders, int vertexCount, int taxonCount,
                    const std::array<SoleHolder, cellCount>& soles, int soleCount,
                    const std::array<bool, cellCount>& broken, PairTotals& totals) {
    struct Involved {
        int taxon;
        std::uint32_t soleCells;
        bool broken;
        std::int64_t own;
    };
    std::array<Involved, 2 * cellCount> involved;
    int count = 0;
    const auto find = [&](int taxon) {
        int at = 0;
        while (at < count && involved[static_cast<std::size_t>(at)].taxon != taxon) ++at;
        if (at == count) involved[static_cast<std::size_t>(count++)] = Involved{taxon, 0, false, 0};
        return at;
    };
    for (int s = 0; s < soleCount; ++s) {
        const auto& sole = soles[static_cast<std::size_t>(s)];
        auto& entry = involved[static_cast<std::size_t>(find(sole.taxon))];
        entry.soleCells = sole.cells;
        entry.broken = broken[static_cast<std::size_t>(s)];
    }
    std::array<std::array<int, 3>, cellCount> shared;  // cell, first and second involved index
    int sharedCount = 0;
    for (std::uint32_t rest = holders.cells; rest != 0; rest &= rest - 1) {
        const int cell = std::countr_zero(rest);
        if (holders.support[static_cast<std::size_t>(cell)] != 2) continue;
        const auto& taxa = holders.taxa[static_cast<std::size_t>(cell)];
        shared[static_cast<std::size_t>(sharedCount++)] = {cell, find(taxa[0]), find(taxa[1])};
    }

    std::int64_t brokenAlone = 0;
    for (int x = 0; x < count; ++x) {
        auto& entry = involved[static_cast<std::size_t>(x)];
        brokenAlone += entry.broken;
        // A taxon that makes the pair compatible alone does so with every uninvolved partner too;
        // its involved partners are tested one by one below.
        entry.own = entry.broken ? taxonCount - count : 0;
    }
    for (int x = 0; x < count; ++x) {
        for (int y = x + 1; y < count; ++y) {
            auto& first = involved[static_cast<std::size_t>(x)];
            auto& second = involved[static_cast<std::size_t>(y)];
            // A cell shared by two taxa goes only when both its holders do. If nothing is removed,
            // the table is unchanged and the pair stays incompatible.
            std::uint32_t removed = first.soleCells | second.soleCells;
            for (int s = 0; s < sharedCount; ++s) {
                const auto& cell = shared[static_cast<std::size_t>(s)];
                if ((cell[1] == x && cell[2] == y) || (cell[1] == y && cell[2] == x)) {
                    removed |= 1u << cell[0];
                }
            }
            if (removed == 0) continue;
            const bool pairBroken =
                !incompatibleTable(StatePairTable{holders.cells & ~removed}, vertexCount);
            first.own += pairBroken;
            second.own += pairBroken;
        }
    }
    // An uninvolved taxon makes the pair compatible once with each taxon that does so alone. The
    // base gives this number to all taxa, and the involved ones take it off again and keep own.
    // With 10 taxa, 3 of them involved and one of these breaking the pair alone, that one gets 1 +
    // (7 + 2 - 1) = 9, and each of the 7 uninvolved gets 1.
    totals.secondOrderBase += brokenAlone;
    for (int x = 0; x < count; ++x) {
        const auto& entry = involved[static_cast<std::size_t>(x)];
        totals.secondOrder[static_cast<std::size_t>(entry.taxon)] += entry.own - brokenAlone;
    }
}

struct ScanSettings {
    bool secondOrder = false;  // without randomisation
    bool trialTables = false;  // with randomisation
};

void scanPair(const StateSets& sets, const std::vector<StateCount>& counts, int i, int j,
              int taxonCount, const ScanSettings& settings, CellHolders& holders,
              PairTotals& totals, TrialTables* tables) {
    const int vertexCount = counts[static_cast<std::size_t>(i)].distinctStateCount +
                            counts[static_cast<std::size_t>(j)].distinctStateCount;
    findHolders(sets.character(i), sets.character(j), sets.words(), holders);
    std::array<SoleHolder, cellCount> soles;
    const int soleCount = soleHolders(holders, soles);
    const bool incompatible = incompatibleTable(StatePairTable{holders.cells}, vertexCount);
    // These are the cells that would make a compatible pair incompatible if a random taxon filled
    // one. The mask serves every taxon that holds no cell alone, since the table without it is the
    // same. An incompatible pair stays incompatible without such a taxon, so its mask is 0.
    const std::uint32_t commonBreaking =
        incompatible || !settings.trialTables ? 0 : cellsThatBreak(holders.cells, vertexCount);
    if (commonBreaking != 0) tables->addCommon(i, j, commonBreaking);
    if (incompatible) ++totals.matrixCount;

    std::array<bool, cellCount> broken{};
    for (int s = 0; s < soleCount; ++s) {
        const auto& sole = soles[static_cast<std::size_t>(s)];
        const std::uint32_t without = holders.cells & ~sole.cells;
        // A compatible table cannot turn incompatible by losing cells, so the test is run just for
        // incompatible pairs.
        const bool stillIncompatible = incompatible && incompatibleTable(StatePairTable{without}, vertexCount);
        broken[static_cast<std::size_t>(s)] = incompatible && !stillIncompatible;
        if (broken[static_cast<std::size_t>(s)]) ++totals.caused[static_cast<std::size_t>(sole.taxon)];
        if (!settings.trialTables || stillIncompatible) continue;
        const std::uint32_t breaking = cellsThatBreak(without, vertexCount);
        // A correction records, for this taxon, the mask that differs from the common one. If the
        // pair was incompatible and the removal makes it compatible, commonBreaking is 0, so any
        // breaking cell at all leads to an entry. Both character numbers have to fit 16 bits.
        if (breaking != commonBreaking) {
            totals.corrections[static_cast<std::size_t>(sole.taxon)].push_back(
                Correction{static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j),
                           commonBreaking, breaking});
        }
    }
    if (incompatible && settings.secondOrder) {
        addSecondOrder(holders, vertexCount, taxonCount, soles, soleCount, broken, totals);
    }
}

// Every counted pair, first characters handed out one at a time to the workers (the pairs of a
// first character are all scanned by one worker, which alone writes its trial-table rows). The
// state sets are built on the same workers first.
PairTotals scanPairs(const SymbolMatrix& matrix, const std::vector<StateCount>& counts,
                     const ScanSettings& settings, TrialTables* tables, const RandomTaxa* randomTaxa) {
    // A character with fewer than two states takes part in no pair. This test and the one for
    // equal codes below repeat the rule of countedPairs(), so the two places have to change
    // together.
    std::vector<int> characters;
    for (int j = 0; j < matrix.characterCount; ++j) {
        if (counts[static_cast<std::size_t>(j)].distinctStateCount >= 2) characters.push_back(j);
    }
    WorkTeam team(randomTaxa != nullptr ? randomTaxa->workers() : workerThreadCount());
    const auto inOrder = [] {};
    StateSets sets(matrix.taxonCount, matrix.characterCount);
    auto buildSets = [&](std::size_t j, unsigned) {
        sets.assign(static_cast<int>(j), matrix.column(static_cast<int>(j)), matrix.symbols);
    };
    // All state sets are needed before the scan, since a first character is paired with every
    // later one.
    team.step(static_cast<std::size_t>(matrix.characterCount), buildSets, inOrder);

    // Each worker's on cache lines of its own.
    struct alignas(64) WorkerScan {
        PairTotals totals;
        CellHolders holders;
    };
    std::vector<WorkerScan> perWorker(team.size(), WorkerScan{PairTotals(matrix.taxonCount), {}});
    auto scanFirst = [&](std::size_t at, unsigned worker) {
        if (randomTaxa != nullptr) randomTaxa->help();
        const int i = characters[at];
        if (tables != nullptr) tables->openRows(i);
        for (std::size_t second = at + 1; second < characters.size(); ++second) {
            const int j = characters[second];
            if (matrix.codes[static_cast<std::size_t>(i)] == matrix.codes[static_cast<std::size_t>(j)]) continue;
            scanPair(sets, counts, i, j, matrix.taxonCount, settings, perWorker[worker].holders,
                     perWorker[worker].totals, tables);
        }
        if (tables != nullptr) tables->closeRows(i);
    };
    team.step(characters.size(), scanFirst, inOrder);

    // These are integer sums, so which worker scanned which pair does not show in them.
    // totals.corrections stays empty; the corrections travel in correctionParts.
    PairTotals totals(matrix.taxonCount);
    for (auto& worker : perWorker) {
        PairTotals& part = worker.totals;
        totals.matrixCount += part.matrixCount;
        totals.secondOrderBase += part.secondOrderBase;
        for (std::size_t t = 0; t < totals.caused.size(); ++t) {
            totals.caused[t] += part.caused[t];
            totals.secondOrder[t] += part.secondOrder[t];
        }
        // Kept as the worker left them: copying them into one list per taxon would take longer
        // than the scan of many workers.
        totals.correctionParts.push_back(std::move(part.corrections));
    }
    return totals;
}

// Marked taxa get no result, but they stay in the scan, where they hold cells and count as second
// taxa.
std::vector<int> testedTaxa(const SymbolMatrix& matrix) {
    std::vector<int> taxa;
    for (int t = 0; t < matrix.taxonCount; ++t) {
        if (!matrix.marked[static_cast<std::size_t>(t)]) taxa.push_back(t);
    }
    return taxa;
}

}  // namespace

std::vector<std::pair<int, int>> countedPairs(const SymbolMatrix& matrix,
                                              const std::vector<StateCount>& counts) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < matrix.characterCount; ++i) {
        if (counts[static_cast<std::size_t>(i)].distinctStateCount < 2) continue;
        for (int j = i + 1; j < matrix.characterCount; ++j) {
            if (counts[static_cast<std::size_t>(j)].distinctStateCount >= 2 &&
                matrix.codes[static_cast<std::size_t>(i)] != matrix.codes[static_cast<std::size_t>(j)]) {
                pairs.emplace_back(i, j);
            }
        }
    }
    return pairs;
}

// A column with slots 2, -1, 0, 2, 1 gives the list 2, 0, 1; a negative slot is no state and is
// left out.
std::vector<std::vector<std::int8_t>> statesInOrderOfOccurrence(const SymbolMatrix& matrix,
                                                                const std::vector<StateCount>& counts) {
    std::vector<std::vector<std::int8_t>> states(static_cast<std::size_t>(matrix.characterCount));
    for (int j = 0; j < matrix.characterCount; ++j) {
        auto& list = states[static_cast<std::size_t>(j)];
        const auto distinct = static_cast<std::size_t>(counts[static_cast<std::size_t>(j)].distinctStateCount);
        // Most characters show all their states within the first few taxa.
        for (const char state : matrix.column(j)) {
            if (list.size() == distinct) break;
            const auto slot = static_cast<std::int8_t>(matrix.symbols.slotOf(state));
            if (slot >= 0 && std::find(list.begin(), list.end(), slot) == list.end()) list.push_back(slot);
        }
    }
    return states;
}

JackknifeResult jackknife(const SymbolMatrix& matrix, const std::vector<StateCount>& counts,
                          Model model, std::int32_t trials, RandomSource& random,
                          const JackknifeProgress& progress, KernelSet kernels) {
    const bool randomised = model != Model::noRandomisation;
    ScanSettings settings;
    settings.secondOrder = !randomised;
    settings.trialTables = randomised;
    JackknifeResult result;
    // The list of taxa and the tables are set up before randomTaxa, which is handed both; being
    // declared after them, it is also destroyed first.
    for (const int t : testedTaxa(matrix)) result.taxa.push_back(TaxonResult{.taxon = t});
    TrialTables tables(matrix.characterCount, kernels);
    // The random taxa's draws begin before the tables are made.
    std::optional<RandomTaxa> randomTaxa;
    if (randomised) randomTaxa.emplace(matrix, counts, model, trials, tables, result, progress, random);
    PairTotals totals = scanPairs(matrix, counts, settings, randomised ? &tables : nullptr,
                                  randomTaxa ? &*randomTaxa : nullptr);

    result.matrixCount = totals.matrixCount;
    for (TaxonResult& taxon : result.taxa) {
        taxon.caused = totals.caused[static_cast<std::size_t>(taxon.taxon)];
        taxon.secondOrderSum = totals.secondOrderBase + totals.secondOrder[static_cast<std::size_t>(taxon.taxon)];
    }
    if (!randomised) {
        // No trials follow, but the caller still hears of each taxon's turn. An unset callback is
        // skipped, as calling an empty std::function throws.
        for (const auto& taxon : result.taxa) {
            if (progress.taxonBegins) progress.taxonBegins(taxon.taxon);
        }
        return result;
    }
    // The trials come last, once the common masks and the corrections are both in place.
    tables.setCorrections(std::move(totals.correctionParts));
    randomTaxa->run(random);
    return result;
}

}  // namespace kelm::pelmor
