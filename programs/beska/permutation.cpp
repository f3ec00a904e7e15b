#include "programs/beska/permutation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/errors.h"
#include "common/jump_tables.h"
#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "common/random.h"
#include "common/random_jump.h"
#include "programs/beska/beska_files.h"

namespace kelm::beska {

void translateCharacter(std::span<char> states, const SymbolSet& symbols) {
    std::array<bool, 256> isSymbol{};
    for (const char symbol : symbols.slots) isSymbol[static_cast<unsigned char>(symbol)] = true;
    for (char& state : states) {
        if (!isSymbol[static_cast<unsigned char>(state)]) state = missingState;
    }
    if (!symbols.contains('.')) return;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i] == '.') states[i] = i == 0 ? missingState : states[0];
    }
}

DataSet readObservedDataSet(TextReader& reader, int taxonCount, int characterCount,
                            const SymbolSet& symbols, const std::function<void()>& onFirstMissing) {
    DataSet data{taxonCount, characterCount, {}};
    const auto taxa = static_cast<std::size_t>(taxonCount);
    data.states.assign(taxa * static_cast<std::size_t>(characterCount), missingState);
    bool missingMet = false;
    for (int j = 0; j < characterCount; ++j) {
        const std::span<char> states(data.states.data() + static_cast<std::size_t>(j) * taxa, taxa);
        // The conversion stage writes C lines of T states each: a file that ends before a line,
        // or a line with fewer states, is one whose writing was broken off.
        if (reader.atEnd()) {
            throw FatalError(readPastEnd, "convert.dat, which ends before the line of character " +
                                              std::to_string(j + 1));
        }
        const std::string_view line = reader.restOfLine();
        if (line.size() < taxa) {
            throw FatalError(readPastEnd, "convert.dat line " + std::to_string(j + 2) +
                                              ", which holds fewer than " +
                                              std::to_string(taxonCount) + " states");
        }
        std::copy_n(line.begin(), taxa, states.begin());
        reader.seek(reader.position() + line.size());
        reader.skipLine();
        translateCharacter(states, symbols);
        if (!missingMet && std::find(states.begin(), states.end(), missingState) != states.end()) {
            missingMet = true;
            if (onFirstMissing) onFirstMissing();
        }
    }
    return data;
}

std::string dataSetText(const DataSet& data) {
    std::string text;
    text.reserve(data.states.size() + static_cast<std::size_t>(data.characterCount));
    for (int j = 0; j < data.characterCount; ++j) {
        text += data.character(j);
        text += '\n';
    }
    return text;
}

void permuteHoldingMissing(std::span<const char> observed, std::span<int> perm,
                           std::span<const int> missingTaxa, std::span<int> inverse,
                           std::span<char> permuted) {
    if (!missingTaxa.empty()) {
        // fixPoint looks for the taxon that receives i; the inverse finds it at once.
        for (std::size_t i = 0; i < perm.size(); ++i) inverse[static_cast<std::size_t>(perm[i])] = static_cast<int>(i);
        for (const int taxon : missingTaxa) fixPoint(perm, inverse, taxon);
    }
    for (std::size_t i = 0; i < perm.size(); ++i) permuted[i] = observed[static_cast<std::size_t>(perm[i])];
}

namespace {

// A unit of work is a run of characters of consecutive data sets, numbered across the data
// sets (character g is character g % C of data set g / C); a block is a run of units, handed
// to the file at once.
constexpr std::int64_t drawsPerUnit = std::int64_t{1} << 16;
constexpr std::int64_t bytesPerBlock = std::int64_t{4} << 20;
// Blocks in memory at once: the one being written and those the workers fill meanwhile.
constexpr std::size_t blocksInFlight = 6;

// Where the characters of the permuted data sets lie in the text after the observed data set:
// a line of T states and its line end per character, and an empty line after each data set.
struct PermutedLayout {
    std::int64_t taxa = 0;
    std::int64_t characters = 0;

    std::int64_t offset(std::int64_t g) const { return g * (taxa + 1) + g / characters; }
};

// One worker's scratch and the step that makes one character of a permuted data set.
class CharacterPermuter {
public:
    CharacterPermuter(const DataSet& observed, bool holdMissing,
                      const std::vector<int>& missingTaxa, const std::vector<std::size_t>& missingStart)
        : observed_(observed), holdMissing_(holdMissing), missingTaxa_(missingTaxa),
          missingStart_(missingStart), taxa_(static_cast<std::size_t>(observed.taxonCount)),
          positions_(taxa_), perm_(taxa_), pool_(taxa_), inverse_(taxa_), scratch_(taxa_) {}

    // Character j's T draws from `random`, and its permuted states into `out`.
    void permute(std::int64_t j, RandomSource& random, char* out) {
        const auto character = static_cast<std::size_t>(j);
        const auto states = observed_.character(static_cast<int>(j));
        const std::span<const char> observed(states.data(), states.size());
        const std::span<char> permuted(out, taxa_);
        if (!holdMissing_ || missingStart_[character] == missingStart_[character + 1]) {
            drawPermutedStates(random, observed, permuted, scratch_);
            return;
        }
        const std::size_t missingBegin = missingStart_[character];
        const std::size_t missingEnd = missingStart_[character + 1];
        drawPositions(random, positions_);
        buildPermutation(positions_, perm_, pool_);
        const auto missing = std::span<const int>(missingTaxa_).subspan(missingBegin, missingEnd - missingBegin);
        permuteHoldingMissing(observed, perm_, missing, inverse_, permuted);
    }

private:
    const DataSet& observed_;
    bool holdMissing_;
    const std::vector<int>& missingTaxa_;
    const std::vector<std::size_t>& missingStart_;
    std::size_t taxa_;
    std::vector<DrawnPosition> positions_;
    std::vector<int> perm_, pool_, inverse_;
    PermutationScratch scratch_;
};

// The permuted data sets made on the workers and written in order by the calling thread.
//
// Every character takes the same number of calls of the random source (one a draw, unless a
// draw is rejected), so a unit's draws can start from the state the source will be in once the
// units before it are drawn: a jump over a unit's calls gives each unit its start. The writer
// checks, unit by unit in order, that each starts where the one before ended; a unit after one
// that took another number of calls is drawn again there, in order, from the right state, so
// the data sets are those of one thread drawing character after character.
class PermutedDataSets {
public:
    PermutedDataSets(TextWriter& out, const DataSet& observed, std::int64_t trials, bool holdMissing,
                     unsigned workers, const std::function<void(std::int64_t)>& onTrialWritten,
                     const PermutationSchedule& schedule)
        : out_(out), observed_(observed), holdMissing_(holdMissing), workers_(workers),
          onTrialWritten_(onTrialWritten),
          layout_{observed.taxonCount, observed.characterCount},
          characters_(trials * observed.characterCount),
          unitCharacters_(schedule.charactersPerUnit > 0
                              ? schedule.charactersPerUnit
                              : std::max<std::int64_t>(1, drawsPerUnit / observed.taxonCount)),
          units_((characters_ + unitCharacters_ - 1) / unitCharacters_),
          blockUnits_(schedule.unitsPerBlock > 0
                          ? schedule.unitsPerBlock
                          : std::max<std::int64_t>(1, bytesPerBlock / (unitCharacters_ * (layout_.taxa + 1)))),
          blocks_((units_ + blockUnits_ - 1) / blockUnits_),
          unitJump_(RandomJump(static_cast<std::uint64_t>(unitCharacters_) *
                               (schedule.callsPerCharacter > 0 ? schedule.callsPerCharacter
                                                               : static_cast<std::uint64_t>(observed.taxonCount)))),
          slots_(std::min<std::size_t>(blocksInFlight, static_cast<std::size_t>(blocks_))) {
        missingStart_.push_back(0);
        for (int j = 0; j < observed.characterCount && holdMissing; ++j) {
            const auto states = observed.character(j);
            for (std::size_t i = 0; i < states.size(); ++i) {
                if (states[i] == missingState) missingTaxa_.push_back(static_cast<int>(i));
            }
            missingStart_.push_back(missingTaxa_.size());
        }
        const auto blockBytes = static_cast<std::size_t>(
            blockUnits_ * unitCharacters_ * (layout_.taxa + 1) + blockUnits_ * unitCharacters_ / layout_.characters + 1);
        for (Slot& slot : slots_) {
            // Left unset: the workers' first writes bring its pages in, on all cores.
            slot.text = std::make_unique_for_overwrite<char[]>(blockBytes);
            slot.starts.resize(static_cast<std::size_t>(blockUnits_));
            slot.ends.resize(static_cast<std::size_t>(blockUnits_));
        }
    }

    void run(RandomSource& random) {
        nextStart_ = random;
        for (std::size_t s = 0; s < slots_.size(); ++s) handOut(slots_[s], static_cast<std::int64_t>(s));
        std::vector<std::thread> threads;
        threads.reserve(workers_);
        try {
            for (unsigned w = 0; w < workers_; ++w) threads.emplace_back([this] { work(); });
            writeBlocks(random);
        } catch (...) {
            stop(std::current_exception());
        }
        for (auto& thread : threads) thread.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    // The workers and the writer meet at the slots only, through atomics: no lock that a
    // thread held up by other work on the machine could keep the others waiting for.
    struct Slot {
        std::atomic<std::int64_t> block{-1};  // the block it is handed out for; -1 when stopping
        std::atomic<std::int64_t> unitsDone{0};
        std::unique_ptr<char[]> text;
        std::vector<RandomSource> starts, ends;  // of its units
    };

    Slot& slotOf(std::int64_t block) { return slots_[static_cast<std::size_t>(block) % slots_.size()]; }
    std::int64_t firstCharacter(std::int64_t unit) const { return unit * unitCharacters_; }
    std::int64_t endCharacter(std::int64_t unit) const {
        return std::min(characters_, (unit + 1) * unitCharacters_);
    }
    std::int64_t unitsIn(std::int64_t block) const {
        return std::min(units_, (block + 1) * blockUnits_) - block * blockUnits_;
    }

    void stop(std::exception_ptr error) {
        {
            std::lock_guard lock(failureMutex_);
            if (!failure_) failure_ = error;
        }
        stopping_.store(true);
        for (Slot& slot : slots_) {
            slot.block.store(-1);
            slot.block.notify_all();
            slot.unitsDone.store(-1);
            slot.unitsDone.notify_all();
        }
    }

    // The slot handed out for `block`, with its units' starts: the chain of jumps goes on from
    // the unit before, in order, on the writer's thread.
    void handOut(Slot& slot, std::int64_t block) {
        for (std::int64_t i = 0; i < unitsIn(block); ++i) {
            slot.starts[static_cast<std::size_t>(i)] = nextStart_;
            unitJump_.apply(nextStart_);
        }
        slot.unitsDone.store(0, std::memory_order_relaxed);
        slot.block.store(block, std::memory_order_release);
        slot.block.notify_all();
    }

    // Waits until `value` is `wanted`; false when the run stops first.
    bool waitFor(std::atomic<std::int64_t>& value, std::int64_t wanted) const {
        for (std::int64_t seen; (seen = value.load(std::memory_order_acquire)) != wanted;) {
            if (stopping_.load()) return false;
            value.wait(seen, std::memory_order_acquire);
        }
        return !stopping_.load();
    }

    // The unit's characters from `random` into its place in the slot's text.
    void drawUnit(CharacterPermuter& permuter, std::int64_t unit, Slot& slot, RandomSource& random) {
        const std::int64_t blockStart = layout_.offset(firstCharacter(unit / blockUnits_ * blockUnits_));
        char* out = slot.text.get() + (layout_.offset(firstCharacter(unit)) - blockStart);
        const auto taxa = static_cast<std::size_t>(layout_.taxa);
        for (std::int64_t g = firstCharacter(unit); g < endCharacter(unit); ++g) {
            const std::int64_t j = g % layout_.characters;
            permuter.permute(j, random, out);
            out += taxa;
            *out++ = '\n';
            if (j + 1 == layout_.characters) *out++ = '\n';
        }
    }

    void work() {
        try {
            CharacterPermuter permuter(observed_, holdMissing_, missingTaxa_, missingStart_);
            for (std::int64_t unit; (unit = nextUnit_.fetch_add(1)) < units_;) {
                const std::int64_t block = unit / blockUnits_;
                Slot& slot = slotOf(block);
                if (!waitFor(slot.block, block)) return;
                const auto within = static_cast<std::size_t>(unit % blockUnits_);
                RandomSource random = slot.starts[within];
                drawUnit(permuter, unit, slot, random);
                slot.ends[within] = random;
                if (slot.unitsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == unitsIn(block)) {
                    slot.unitsDone.notify_one();
                }
            }
        } catch (...) {
            stop(std::current_exception());
        }
    }

    void writeBlocks(RandomSource& random) {
        CharacterPermuter permuter(observed_, holdMissing_, missingTaxa_, missingStart_);
        std::int64_t dataSetsShown = 0;
        for (std::int64_t block = 0; block < blocks_; ++block) {
            Slot& slot = slotOf(block);
            if (!waitFor(slot.unitsDone, unitsIn(block))) return;
            for (std::int64_t i = 0; i < unitsIn(block); ++i) {
                const auto within = static_cast<std::size_t>(i);
                if (!(slot.starts[within] == random)) {
                    // A unit before took another number of calls: this one starts elsewhere.
                    drawUnit(permuter, block * blockUnits_ + i, slot, random);
                    slot.ends[within] = random;
                }
                random = slot.ends[within];
            }
            const std::int64_t first = firstCharacter(block * blockUnits_);
            const std::int64_t end = endCharacter(block * blockUnits_ + unitsIn(block) - 1);
            out_.write({slot.text.get(), static_cast<std::size_t>(layout_.offset(end) - layout_.offset(first))});
            for (const std::int64_t written = end / layout_.characters; dataSetsShown < written;) {
                if (onTrialWritten_) onTrialWritten_(dataSetsShown + 1);
                ++dataSetsShown;
            }
            const std::int64_t next = block + static_cast<std::int64_t>(slots_.size());
            if (next < blocks_) handOut(slot, next);
        }
    }

    TextWriter& out_;
    const DataSet& observed_;
    bool holdMissing_;
    unsigned workers_;
    const std::function<void(std::int64_t)>& onTrialWritten_;
    PermutedLayout layout_;
    std::int64_t characters_;      // of all the permuted data sets
    std::int64_t unitCharacters_;  // characters per unit
    std::int64_t units_;
    std::int64_t blockUnits_;      // units per block
    std::int64_t blocks_;
    JumpTable unitJump_;  // over a unit's calls
    // With missing entries held: per character, its missing taxa ascending, and where each
    // character's list starts.
    std::vector<int> missingTaxa_;
    std::vector<std::size_t> missingStart_;
    std::vector<Slot> slots_;

    std::atomic<std::int64_t> nextUnit_{0};  // the next unit a worker takes
    RandomSource nextStart_;  // of the first unit not handed out, if every unit before takes its calls
    std::atomic<bool> stopping_{false};
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

}  // namespace

void writePermutedDataSets(TextWriter& out, const DataSet& observed, std::int64_t trials,
                           bool holdMissing, RandomSource& random,
                           const std::function<void(std::int64_t)>& onTrialWritten,
                           unsigned workers, const PermutationSchedule& schedule) {
    if (observed.taxonCount > taxonLimit) {
        throw std::length_error("permuted data sets hold at most 500 taxa");
    }
    if (observed.characterCount == 0) {
        // A data set of no characters is its empty line alone.
        for (std::int64_t k = 0; k < trials; ++k) {
            out.write("\n");
            if (onTrialWritten) onTrialWritten(k + 1);
        }
        return;
    }
    if (trials <= 0) return;
    if (workers == 0) workers = workerThreadCount();
    PermutedDataSets(out, observed, trials, holdMissing, workers, onTrialWritten, schedule).run(random);
}

}  // namespace kelm::beska
