#include "programs/pelmor/trial_tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <optional>

#include "common/parallel.h"
#include "common/trial_engine.h"
#include "programs/pelmor/donor_draws.h"

namespace kelm::pelmor {

namespace {

constexpr std::uint32_t allCells = (1u << (symbolSlotCount * symbolSlotCount)) - 1;

#if defined(__x86_64__)
#define KELM_POPCOUNT_KERNEL __attribute__((target("popcnt")))
#else
#define KELM_POPCOUNT_KERNEL
#endif

// The bits that a row shares with the drawn states, in its words [first, end): the same loop
// for any processor, and with the popcount instruction for those that have it.
std::int32_t sharedBitsPortable(const std::uint64_t* row, const std::uint64_t* drawn, int first, int end) {
    std::int32_t count = 0;
    for (int w = first; w < end; ++w) count += std::popcount(row[w] & drawn[w]);
    return count;
}

KELM_POPCOUNT_KERNEL std::int32_t sharedBitsNative(const std::uint64_t* row, const std::uint64_t* drawn,
                                                   int first, int end) {
    std::int32_t count = 0;
    for (int w = first; w < end; ++w) count += std::popcount(row[w] & drawn[w]);
    return count;
}

int findRoot(std::array<int, 2 * symbolSlotCount>& parent, int v) {
    while (parent[static_cast<std::size_t>(v)] != v) v = parent[static_cast<std::size_t>(v)];
    return v;
}

}  // namespace

std::uint32_t cellsThatBreak(std::uint32_t cells, int vertexCount) {
    const int pairs = std::popcount(cells);
    if (pairs + 1 > vertexCount - 1) return allCells & ~cells;
    if (pairs + 1 <= 3) return 0;
    // The table is a forest; a new pair closes a cycle when its two states are joined already.
    // Vertices: the first character's states 0-4, the second's 5-9.
    std::array<int, 2 * symbolSlotCount> parent;
    std::iota(parent.begin(), parent.end(), 0);
    for (std::uint32_t rest = cells; rest != 0; rest &= rest - 1) {
        const int cell = std::countr_zero(rest);
        const int a = findRoot(parent, cell / symbolSlotCount);
        const int b = findRoot(parent, symbolSlotCount + cell % symbolSlotCount);
        parent[static_cast<std::size_t>(a)] = b;
    }
    std::array<int, 2 * symbolSlotCount> root;
    for (int v = 0; v < 2 * symbolSlotCount; ++v) root[static_cast<std::size_t>(v)] = findRoot(parent, v);
    std::uint32_t breaking = 0;
    for (int a = 0; a < symbolSlotCount; ++a) {
        for (int b = 0; b < symbolSlotCount; ++b) {
            if (root[static_cast<std::size_t>(a)] == root[static_cast<std::size_t>(symbolSlotCount + b)]) {
                breaking |= StatePairTable::bit(a, b);
            }
        }
    }
    return breaking & ~cells;
}

TrialTables::TrialTables(int characterCount, KernelSet kernels)
    : kernels_(kernels), characterCount_(characterCount), words_((symbolSlotCount * characterCount + 63) / 64),
      bits_(std::make_unique_for_overwrite<std::uint64_t[]>(static_cast<std::size_t>(characterCount) *
                                                            symbolSlotCount * static_cast<std::size_t>(words_))),
      rows_(static_cast<std::size_t>(characterCount) * symbolSlotCount),
      anyRow_(static_cast<std::size_t>(characterCount)) {}

void TrialTables::openRows(int i) {
    std::fill_n(&bits_[rowStart(i, 0)], symbolSlotCount * static_cast<std::size_t>(words_), 0);
}

void TrialTables::addCommon(int i, int j, std::uint32_t cells) {
    for (std::uint32_t rest = cells; rest != 0; rest &= rest - 1) {
        const int cell = std::countr_zero(rest);
        const int bit = symbolSlotCount * j + cell % symbolSlotCount;
        std::uint64_t* words = &bits_[rowStart(i, cell / symbolSlotCount)];
        words[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

void TrialTables::closeRows(int i) {
    bool any = false;
    for (int a = 0; a < symbolSlotCount; ++a) {
        const std::uint64_t* words = row(i, a);
        int first = 0;
        int end = words_;
        while (first < end && words[first] == 0) ++first;
        while (end > first && words[end - 1] == 0) --end;
        rows_[static_cast<std::size_t>(i * symbolSlotCount + a)] =
            Row{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(end)};
        any = any || first < end;
    }
    anyRow_[static_cast<std::size_t>(i)] = any;
}

void TrialTables::setCorrections(std::vector<CorrectionPart> parts) {
    corrections_ = std::move(parts);
    charactersWithRows_.clear();
    for (int i = 0; i < characterCount_; ++i) {
        if (anyRow_[static_cast<std::size_t>(i)]) charactersWithRows_.push_back(i);
    }
}

std::int32_t TrialTables::caused(int taxon, const std::uint8_t* slots, std::uint64_t* scratch) const {
    std::fill(scratch, scratch + words_, 0);
    for (int j = 0; j < characterCount_; ++j) {
        if (slots[j] == noState) continue;
        const int bit = symbolSlotCount * j + slots[j];
        scratch[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    std::int32_t count = 0;
    for (const int i : charactersWithRows_) {
        const std::uint8_t slot = slots[i];
        if (slot == noState) continue;
        const Row& range = rows_[static_cast<std::size_t>(i * symbolSlotCount + slot)];
        count += kernels_ == KernelSet::native
                     ? sharedBitsNative(row(i, slot), scratch, range.firstWord, range.endWord)
                     : sharedBitsPortable(row(i, slot), scratch, range.firstWord, range.endWord);
    }
    for (const CorrectionPart& part : corrections_) {
        for (const Correction& c : part[static_cast<std::size_t>(taxon)]) {
            const int cell = symbolSlotCount * slots[c.first] + slots[c.second];
            count += static_cast<std::int32_t>((c.ownCells >> cell) & 1u) -
                     static_cast<std::int32_t>((c.commonCells >> cell) & 1u);
        }
    }
    return count;
}

namespace {

// What the trials of both models share: one tested taxon per group, one random taxon per trial,
// counted from the slots it takes (noState where the taxon keeps a missing entry or is not
// replaced).
class RandomTaxonTrials {
public:
    using Value = std::int32_t;

    RandomTaxonTrials(const SymbolMatrix& matrix, const std::vector<StateCount>& counts,
                      std::int32_t trials, const TrialTables& tables, JackknifeResult& result,
                      const JackknifeProgress& progress)
        : matrix_(matrix), trials_(trials), tables_(tables), result_(result), progress_(progress),
          // The count's words, then the slots of a random taxon.
          scratchStride_(static_cast<std::size_t>(tables.words()) +
                         (static_cast<std::size_t>(matrix.characterCount) + 7) / 8 + 8),
          scratch_(workerThreadCount() * scratchStride_) {
        // A taxon's missing entries stay missing, and characters of fewer than two states keep
        // the taxon's state.
        for (const TaxonResult& taxon : result.taxa) {
            auto& replaced = replaced_.emplace_back();
            for (int j = 0; j < matrix.characterCount; ++j) {
                if (counts[static_cast<std::size_t>(j)].distinctStateCount >= 2 &&
                    matrix.state(taxon.taxon, j) != missingState) {
                    replaced.push_back(j);
                }
            }
        }
    }

    std::int64_t groupCount() const { return static_cast<std::int64_t>(result_.taxa.size()); }
    std::int64_t trialCount(std::int64_t) const { return trials_; }

    void fold(std::int64_t group, std::int64_t trial, const Value& caused) {
        TaxonResult& taxon = result_.taxa[static_cast<std::size_t>(group)];
        if (trial == 0 && progress_.taxonBegins) progress_.taxonBegins(taxon.taxon);
        taxon.mean += static_cast<double>(caused) / static_cast<double>(trials_);
        if (caused <= taxon.caused) ++taxon.extremeCount;
        if (progress_.trialDone) progress_.trialDone(taxon.taxon, trial + 1);
    }

protected:
    const std::vector<int>& replaced(std::int64_t group) const {
        return replaced_[static_cast<std::size_t>(group)];
    }
    std::uint64_t* countScratch(unsigned worker) const { return &scratch_[worker * scratchStride_]; }
    std::uint8_t* slotScratch(unsigned worker) const {
        return reinterpret_cast<std::uint8_t*>(countScratch(worker) + tables_.words());
    }
    Value caused(std::int64_t group, const std::uint8_t* slots, unsigned worker) const {
        return tables_.caused(result_.taxa[static_cast<std::size_t>(group)].taxon, slots, countScratch(worker));
    }

    const SymbolMatrix& matrix_;

private:
    std::int32_t trials_;
    const TrialTables& tables_;
    JackknifeResult& result_;
    const JackknifeProgress& progress_;
    std::vector<std::vector<int>> replaced_;  // per group: the characters given random states
    std::size_t scratchStride_;
    mutable std::vector<std::uint64_t> scratch_;  // per worker, apart by a cache line at least
};

// Equiprobable states: one draw per replaced character, each one call of the generator unless
// Lemire's method rejects it, so the trials are drawn on the workers from jumped states.
class EquiprobableTaxonJob : public RandomTaxonTrials {
public:
    EquiprobableTaxonJob(const SymbolMatrix& matrix, const std::vector<StateCount>& counts,
                         std::int32_t trials, const TrialTables& tables, JackknifeResult& result,
                         const JackknifeProgress& progress)
        : RandomTaxonTrials(matrix, counts, trials, tables, result, progress),
          listed_(statesInOrderOfOccurrence(matrix, counts)) {}

    // The drawn slot of every character.
    std::size_t recordSize(std::int64_t) const { return (static_cast<std::size_t>(matrix_.characterCount) + 3) / 4; }
    std::uint64_t drawCalls(std::int64_t group) const { return replaced(group).size(); }

    void draw(std::int64_t group, std::int64_t, RandomSource& source, std::span<std::uint32_t> record) const {
        auto* drawn = reinterpret_cast<std::uint8_t*>(record.data());
        std::fill(drawn, drawn + record.size() * 4, noState);
        // A copy of the source, handed back at the end: the record is written byte by byte, and
        // bytes may alias the source's state, which would be stored and reloaded at every draw.
        RandomSource random = source;
        for (const int j : replaced(group)) {
            const auto& states = listed_[static_cast<std::size_t>(j)];
            const auto r = random.randomPosition(static_cast<std::uint32_t>(states.size()));
            drawn[j] = static_cast<std::uint8_t>(states[r - 1]);
        }
        source = random;
    }

    Value count(std::int64_t group, std::int64_t, std::span<const std::uint32_t> record,
                unsigned worker) const {
        return caused(group, reinterpret_cast<const std::uint8_t*>(record.data()), worker);
    }

private:
    std::vector<std::vector<std::int8_t>> listed_;
};

// Empirical frequencies: draws until the drawn taxon has a state, so a trial takes a number of
// calls that only its draws tell. The attempts are made ahead by the workers (DonorDraws), the
// donors read in order on a thread of their own (DonorReader), from before the trial tables are
// made; the drawing thread takes each trial's donors, the count takes their states.
class EmpiricalTaxonJob : public RandomTaxonTrials {
public:
    EmpiricalTaxonJob(const SymbolMatrix& matrix, const std::vector<StateCount>& counts,
                      std::int32_t trials, const TrialTables& tables, JackknifeResult& result,
                      const JackknifeProgress& progress, const RandomSource& random)
        : RandomTaxonTrials(matrix, counts, trials, tables, result, progress), slots_(matrix.states.size()) {
        for (std::size_t k = 0; k < matrix.states.size(); ++k) {
            slots_[k] = static_cast<std::int8_t>(matrix.symbols.slotOf(matrix.states[k]));
        }
        const auto taxa = static_cast<std::size_t>(matrix.taxonCount);
        std::vector<DonorDraws::PassedOver> passedOver;
        for (int j = 0; j < matrix.characterCount; ++j) {
            passedOver.push_back(DonorDraws::passedOver(
                std::span<const std::int8_t>(&slots_[static_cast<std::size_t>(j) * taxa], taxa)));
        }
        std::vector<std::vector<DonorDraws::PassedOver>> groups;
        std::uint64_t donors = 0;
        for (std::int64_t group = 0; group < groupCount(); ++group) {
            auto& passed = groups.emplace_back();
            for (const int j : replaced(group)) passed.push_back(passedOver[static_cast<std::size_t>(j)]);
            donors += passed.size() * static_cast<std::uint64_t>(trials);
        }
        draws_.emplace(random, static_cast<std::uint32_t>(matrix.taxonCount), donors);
        reader_.emplace(*draws_, std::move(groups), trials, workerThreadCount() > 1);
    }

    // The donor of every replaced character, in turn.
    std::size_t recordSize(std::int64_t group) const { return (replaced(group).size() + 3) / 4; }

    void draw(std::int64_t, std::int64_t, RandomSource&, std::span<std::uint32_t> record) {
        reader_->take(reinterpret_cast<std::uint8_t*>(record.data()));
    }

    // Any thread: makes some of the attempts to come.
    void help() const { draws_->help(); }

    // Where the draws leave the random source that the trials started from.
    void endDraws(RandomSource& random) {
        reader_->finish();
        random = draws_->position();
    }

    Value count(std::int64_t group, std::int64_t, std::span<const std::uint32_t> record,
                unsigned worker) const {
        draws_->help();
        const auto* donors = reinterpret_cast<const std::uint8_t*>(record.data());
        std::uint8_t* slots = slotScratch(worker);
        std::fill(slots, slots + matrix_.characterCount, noState);
        const auto taxa = static_cast<std::size_t>(matrix_.taxonCount);
        const std::vector<int>& characters = replaced(group);
        for (std::size_t c = 0; c < characters.size(); ++c) {
            const auto j = static_cast<std::size_t>(characters[c]);
            slots[j] = static_cast<std::uint8_t>(slots_[j * taxa + donors[c]]);
        }
        return caused(group, slots, worker);
    }

private:
    std::vector<std::int8_t> slots_;  // character-major, -1 for a missing entry
    // help() is safe on any thread, and the counts call it.
    mutable std::optional<DonorDraws> draws_;
    std::optional<DonorReader> reader_;  // declared after the draws: ends first
};

}  // namespace

struct RandomTaxa::Empirical {
    template <typename... Arguments>
    explicit Empirical(Arguments&&... arguments) : job(std::forward<Arguments>(arguments)...) {}
    EmpiricalTaxonJob job;  // holds a running thread: made in place, never moved
};

RandomTaxa::RandomTaxa(const SymbolMatrix& matrix, const std::vector<StateCount>& counts, Model model,
                       std::int32_t trials, const TrialTables& tables, JackknifeResult& result,
                       const JackknifeProgress& progress, const RandomSource& random)
    : matrix_(matrix), counts_(counts), model_(model), trials_(trials), tables_(tables), result_(result),
      progress_(progress) {
    if (model == Model::empirical && trials > 0) {
        empirical_ = std::make_unique<Empirical>(matrix, counts, trials, tables, result, progress, random);
    }
}

RandomTaxa::~RandomTaxa() = default;

void RandomTaxa::help() const {
    if (empirical_) empirical_->job.help();
}

unsigned RandomTaxa::workers() const {
    const unsigned all = workerThreadCount();
    return empirical_ && all > 2 ? all - 1 : all;
}

void RandomTaxa::run(RandomSource& random) {
    if (model_ == Model::equiprobable) {
        EquiprobableTaxonJob job(matrix_, counts_, trials_, tables_, result_, progress_);
        runTrials(job, random);
    } else if (empirical_) {
        runTrials(empirical_->job, random, workers());
        empirical_->job.endDraws(random);
    }
}

}  // namespace kelm::pelmor
