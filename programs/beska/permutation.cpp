#include "programs/beska/permutation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "common/errors.h"
#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "common/random.h"
#include "common/trial_engine.h"
#include "programs/beska/beska_files.h"

namespace kelm::beska {

void translateCharacter(std::span<char> states, const SymbolSet& symbols) {
    for (char& state : states) {
        if (!symbols.contains(state)) state = missingState;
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
        for (char& state : states) {
            if (reader.atLineEnd()) {
                throw FatalError(readPastEnd, "convert.dat line " + std::to_string(j + 2) +
                                                  ", which holds fewer than " +
                                                  std::to_string(taxonCount) + " states");
            }
            state = reader.readChar();
        }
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

void permuteStates(std::span<const char> observed, std::span<const std::uint32_t> draws,
                   std::span<char> pool, std::span<char> permuted) {
    std::copy(observed.begin(), observed.end(), pool.begin());
    std::size_t left = observed.size();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const std::size_t r = draws[i];
        permuted[i] = pool[r];
        std::memmove(&pool[r], &pool[r + 1], left - r - 1);
        --left;
    }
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

// Output is handed to the file in blocks of this size.
constexpr std::size_t writeBlock = std::size_t{1} << 20;

// One trial of the engine is one character of one permuted data set; a group is a data set.
class PermutationJob {
public:
    struct Value {
        std::array<char, taxonLimit> states;
    };

    PermutationJob(TextWriter& out, const DataSet& observed, std::int64_t trials, bool holdMissing,
                   unsigned workers, const std::function<void(std::int64_t)>& onTrialWritten)
        : out_(out), observed_(observed), trials_(trials), holdMissing_(holdMissing),
          onTrialWritten_(onTrialWritten), taxa_(static_cast<std::size_t>(observed.taxonCount)),
          scratch_(workers) {
        for (auto& scratch : scratch_) {
            scratch.perm.resize(taxa_);
            scratch.pool.resize(taxa_);
            scratch.inverse.resize(taxa_);
            scratch.statePool.resize(taxa_);
        }
        missingStart_.push_back(0);
        for (int j = 0; j < observed.characterCount; ++j) {
            const auto states = observed.character(j);
            for (std::size_t i = 0; i < taxa_; ++i) {
                if (states[i] == missingState) missingTaxa_.push_back(static_cast<int>(i));
            }
            missingStart_.push_back(missingTaxa_.size());
        }
        buffer_.reserve(writeBlock + taxa_ + 2);
    }

    std::int64_t groupCount() const { return trials_; }
    std::int64_t trialCount(std::int64_t) const { return observed_.characterCount; }
    std::size_t recordSize(std::int64_t) const { return taxa_; }

    void draw(std::int64_t, std::int64_t, RandomSource& random, std::span<std::uint32_t> record) {
        drawPositions(random, record);
    }

    Value count(std::int64_t, std::int64_t character, std::span<const std::uint32_t> record,
                unsigned worker) const {
        Scratch& scratch = scratch_[worker];
        const auto j = static_cast<std::size_t>(character);
        const auto states = observed_.character(static_cast<int>(character));
        Value value;
        const std::span<char> permuted(value.states.data(), taxa_);
        if (!holdMissing_ || missingStart_[j] == missingStart_[j + 1]) {
            permuteStates({states.data(), states.size()}, record, scratch.statePool, permuted);
            return value;
        }
        const std::span<int> perm(scratch.perm);
        buildPermutation(record, perm, scratch.pool);
        const std::span<const int> missing = std::span<const int>(missingTaxa_).subspan(
            missingStart_[j], missingStart_[j + 1] - missingStart_[j]);
        permuteHoldingMissing({states.data(), states.size()}, perm, missing, scratch.inverse, permuted);
        return value;
    }

    void fold(std::int64_t trial, std::int64_t character, const Value& value) {
        buffer_.append(value.states.data(), taxa_);
        buffer_ += '\n';
        if (buffer_.size() >= writeBlock) flush();
        if (character + 1 == observed_.characterCount) endDataSet(trial);
    }

    // A data set of no characters is its empty line alone.
    void endDataSet(std::int64_t trial) {
        buffer_ += '\n';
        if (onTrialWritten_) onTrialWritten_(trial + 1);
    }

    void flush() {
        out_.write(buffer_);
        buffer_.clear();
    }

private:
    struct Scratch {
        std::vector<int> perm, pool, inverse;
        std::vector<char> statePool;
    };

    TextWriter& out_;
    const DataSet& observed_;
    std::int64_t trials_;
    bool holdMissing_;
    const std::function<void(std::int64_t)>& onTrialWritten_;
    std::size_t taxa_;
    mutable std::vector<Scratch> scratch_;
    std::vector<int> missingTaxa_;          // per character, its missing taxa ascending
    std::vector<std::size_t> missingStart_;  // where each character's list starts
    std::string buffer_;
};

}  // namespace

void writePermutedDataSets(TextWriter& out, const DataSet& observed, std::int64_t trials,
                           bool holdMissing, RandomSource& random,
                           const std::function<void(std::int64_t)>& onTrialWritten,
                           unsigned workers) {
    if (observed.taxonCount > taxonLimit) {
        throw std::length_error("permuted data sets hold at most 500 taxa");
    }
    if (workers == 0) workers = workerThreadCount();
    PermutationJob job(out, observed, trials, holdMissing, workers, onTrialWritten);
    if (observed.characterCount == 0) {
        for (std::int64_t k = 0; k < trials; ++k) job.endDataSet(k);
    } else {
        runTrials(job, random, workers);
    }
    job.flush();
}

}  // namespace kelm::beska
