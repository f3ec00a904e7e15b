#pragma once
// The pair tests of one character (a randomised one, say) against many others at once.
//
// The others' state sets are packed four characters to a block, lane by lane, so that one AVX2
// operation tests a word of the character against the same word of four others. Which of the
// packed characters count is given by a candidate mask, one bit per packed character. The
// portable kernel tests the candidates one by one with the ordinary pair test; both kernels
// give the same counts.

#include <cstdint>
#include <span>
#include <vector>

#include "common/binary_compatibility.h"
#include "common/cpu_features.h"
#include "common/multistate_compatibility.h"

namespace kelm {

inline constexpr std::size_t packedLanes = 4;

// One bit per packed character (bit i % 64 of word i / 64).
using CandidateMask = std::vector<std::uint64_t>;

// Two-state characters (their zero and one sets).
class PackedBinarySets {
public:
    // Packs `characters` (ascending or not; each once) of `sets`, which must outlive this.
    PackedBinarySets(const BinaryStateSets& sets, std::span<const int> characters);

    // The mask of `characters`, every one of them among the packed ones.
    CandidateMask candidateMask(std::span<const int> characters) const;

    // How many candidates are incompatible with the sets (zeros, ones).
    int countIncompatible(const StateWord* zeros, const StateWord* ones, const CandidateMask& mask,
                          KernelSet kernels = kernelSet()) const;

private:
    int portableCount(const StateWord* zeros, const StateWord* ones, const CandidateMask& mask) const;
    int vectorCount(const StateWord* zeros, const StateWord* ones, const CandidateMask& mask) const;

    const BinaryStateSets& sets_;
    std::vector<int> characters_;      // packed index -> character
    std::vector<int> packedIndex_;     // character -> packed index, or -1
    std::size_t blocks_ = 0;
    std::vector<StateWord> lanes_;     // per block, per word: 4 zeros lanes, then 4 ones lanes
};

// Multistate characters (their sets of the five symbol slots).
class PackedStateSets {
public:
    // Packs `characters` of `sets`; sets and counts must outlive this.
    PackedStateSets(const StateSets& sets, const std::vector<StateCount>& counts,
                    std::span<const int> characters);

    CandidateMask candidateMask(std::span<const int> characters) const;

    // How many candidates are incompatible with the character held as `setsK` (5 * words
    // words), whose data as read have `distinctK` distinct states.
    int countIncompatible(const std::uint64_t* setsK, int distinctK, const CandidateMask& mask,
                          KernelSet kernels = kernelSet()) const;

private:
    int portableCount(const std::uint64_t* setsK, int distinctK, const CandidateMask& mask) const;
    int vectorCount(const std::uint64_t* setsK, int distinctK, const CandidateMask& mask) const;

    const StateSets& sets_;
    const std::vector<StateCount>& counts_;
    std::vector<int> characters_;
    std::vector<int> packedIndex_;
    std::size_t blocks_ = 0;
    std::vector<std::uint64_t> lanes_;     // per block, per slot, per word: 4 lanes
    std::vector<std::int64_t> distinct_;   // per block: 4 lanes of distinct state counts
};

}  // namespace kelm
