/*
 * Derives the distinct two-sided splits of the taxa from a data set's characters and formats them
 * as one block of split lines. extractSplits gathers a set of taxa per state, joins these sets by
 * precomputed masks into the '1' side of each split, and hands every side to a SplitRecorder,
 * which keeps the first of equal ones. appendSplitBlock then writes the recorder's content in the
 * order of recording, so the mask order and the character order together fix the order of the
 * lines.
 */
#include "programs/beska/split_extraction.h"

#include <algorithm>
#include <bit>

#include "programs/beska/beska_files.h"

namespace kelm::beska {

namespace {

// Position i in a string stands for the i-th state to appear in the character. The first state
// stays on the '0' side, so a split and its mirror image are not both listed: n states give
// 2^(n-1) - 1 strings, which is 1, 3, 7 and 15 for 2 to 5 states.
constexpr std::string_view twoStates[] = {"01"};
constexpr std::string_view threeStates[] = {"010", "001", "011"};
constexpr std::string_view fourStates[] = {"0100", "0010", "0001", "0111",
                                           "0110", "0101", "0011"};
constexpr std::string_view fiveStates[] = {"01000", "00100", "00010", "00001", "01111",
                                           "00111", "01011", "01101", "01110", "01100",
                                           "01010", "01001", "00110", "00101", "00011"};

// The orders above as masks of the named states on the '1' side (bit i: state i).
struct SideMasks {
    // The inner size 15 is the number of orders for five states, the longest list; counts tells
    // how many entries of a row are in use.
    std::array<std::array<std::uint8_t, 15>, maxNamedStates + 1> masks{};
    std::array<int, maxNamedStates + 1> counts{};
};

SideMasks buildSideMasks() {
    SideMasks result;
    for (int named = 2; named <= maxNamedStates; ++named) {
        const auto order = splitOrder(named);
        result.counts[static_cast<std::size_t>(named)] = static_cast<int>(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            std::uint8_t mask = 0;
            for (std::size_t i = 0; i < order[k].size(); ++i) {
                // The leftmost character becomes bit 0: "01101" sets bits 1, 2 and 4, giving 2 + 4
                // + 16 = 22.
                if (order[k][i] == '1') mask = static_cast<std::uint8_t>(mask | 1u << i);
            }
            result.masks[static_cast<std::size_t>(named)][k] = mask;
        }
    }
    return result;
}

const SideMasks& sideMasks() {
    // Built once at the first call; the language makes this initialisation safe when several
    // threads arrive together.
    static const SideMasks masks = buildSideMasks();
    return masks;
}

// The shifts fold high bits into the low ones, which matter most here because the slot is taken
// from the low bits of the hash.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

// States are numbered by first appearance: "AAC?G" gives A, C, G with counts 2, 1, 1 and one
// missing.
CharacterClasses classifyCharacter(std::span<const char> states) {
    CharacterClasses classes;
    for (const char state : states) {
        if (state == '?') continue;
        const auto named = static_cast<std::size_t>(classes.namedCount);
        const auto* found = std::find(classes.states.begin(), classes.states.begin() + named, state);
        if (found != classes.states.begin() + named) {
            ++classes.counts[static_cast<std::size_t>(found - classes.states.begin())];
        } else if (classes.namedCount < maxNamedStates) {
            classes.states[named] = state;
            classes.counts[named] = 1;
            ++classes.namedCount;
        }
    }
    int counted = 0;
    for (int i = 0; i < classes.namedCount; ++i) counted += classes.counts[static_cast<std::size_t>(i)];
    // Found by subtraction, so besides '?' it takes in the states that came after maxNamedStates
    // others and were not counted.
    classes.missingCount = static_cast<int>(states.size()) - counted;
    return classes;
}

std::span<const std::string_view> splitOrder(int namedCount) {
    switch (namedCount) {
        case 2: return twoStates;
        case 3: return threeStates;
        case 4: return fourStates;
        case 5: return fiveStates;
        // Fewer than two states, or more than five, yield no split.
        default: return {};
    }
}

SplitRecorder::SplitRecorder(int taxonCount) : words_(taxonWords(std::max(taxonCount, 1))) {
    // The number of slots must stay a power of two, since size - 1 serves as the bit mask; -1
    // marks a free slot.
    slots_.assign(1024, -1);
}

void SplitRecorder::clear() {
    // A recorder without splits has only free slots, so the fill is skipped. A table that has
    // grown keeps its size for the next data set.
    if (count_ > 0) std::fill(slots_.begin(), slots_.end(), -1);
    count_ = 0;
}

std::size_t SplitRecorder::hashOf(const std::uint64_t* oneSide) const {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (int w = 0; w < words_; ++w) h = mix(h ^ oneSide[w]) + 0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(h);
}

void SplitRecorder::grow() {
    slots_.assign(slots_.size() * 2, -1);
    const std::size_t mask = slots_.size() - 1;
    // The recorded splits are distinct, so finding a free slot is enough and no comparison is
    // needed; their numbers do not change.
    for (int i = 0; i < count_; ++i) {
        std::size_t slot = hashOf(split(i)) & mask;
        while (slots_[slot] >= 0) slot = (slot + 1) & mask;
        slots_[slot] = i;
    }
}

bool SplitRecorder::record(const std::uint64_t* oneSide) {
    const std::size_t mask = slots_.size() - 1;
    const auto words = static_cast<std::size_t>(words_);
    std::size_t slot = hashOf(oneSide) & mask;
    // Linear probing ends at a free slot, which exists because at most half the slots are taken
    // between calls.
    for (; slots_[slot] >= 0; slot = (slot + 1) & mask) {
        if (std::equal(oneSide, oneSide + words, split(slots_[slot]))) return false;
    }
    // After clear the old words may still stand here; the resize cuts them to count_ + 1 splits,
    // so the end is the new split's place.
    splits_.resize(static_cast<std::size_t>(count_ + 1) * words);
    std::copy(oneSide, oneSide + words, splits_.end() - static_cast<std::ptrdiff_t>(words));
    slots_[slot] = count_;
    ++count_;
    // With 1024 slots the 513th split doubles the table.
    if (static_cast<std::size_t>(count_) * 2 > slots_.size()) grow();
    return true;
}

void extractSplits(std::span<const char> states, int taxonCount, int characterCount,
                   SplitRecorder& recorder) {
    recorder.clear();
    const auto taxa = static_cast<std::size_t>(taxonCount);
    const auto words = static_cast<std::size_t>(recorder.words());
    const SideMasks& masks = sideMasks();
    std::array<std::int8_t, 256> namedIndex;
    namedIndex.fill(-1);
    // One row of words per state, found through sets and stride whether it lies here or in
    // wideSets.
    std::uint64_t stateSets[maxNamedStates][8] = {};
    std::vector<std::uint64_t> wideSets;  // above 512 taxa only
    std::uint64_t* sets = stateSets[0];
    std::size_t stride = 8;
    if (words > 8) {
        wideSets.assign(maxNamedStates * words, 0);
        sets = wideSets.data();
        stride = words;
    }
    std::vector<std::uint64_t> side(words);

    for (int j = 0; j < characterCount; ++j) {
        // States are stored character by character: taxon t of character j stands at j * taxa + t.
        const char* column = states.data() + static_cast<std::size_t>(j) * taxa;
        std::array<char, maxNamedStates> named{};
        int namedCount = 0;
        bool complete = true;
        for (std::size_t t = 0; t < taxa; ++t) {
            const auto byte = static_cast<unsigned char>(column[t]);
            int index = namedIndex[byte];
            if (index < 0) {
                // A missing state or one state too many drops the whole character, unlike
                // classifyCharacter, which counts such entries as missing.
                if (column[t] == '?' || namedCount == maxNamedStates) {
                    complete = false;
                    break;
                }
                index = namedCount++;
                namedIndex[byte] = static_cast<std::int8_t>(index);
                named[static_cast<std::size_t>(index)] = column[t];
                // The row may still hold taxa of an earlier character, so it is cleared when its
                // state first appears.
                std::fill(sets + static_cast<std::size_t>(index) * stride,
                          sets + static_cast<std::size_t>(index) * stride + words, 0);
            }
            // Taxon 70 is bit 6 of word 1.
            sets[static_cast<std::size_t>(index) * stride + t / 64] |= std::uint64_t{1} << (t % 64);
        }
        // Resets only the entries this character used, and must come before the continue below, or
        // a dropped character would leave its indices to the next one.
        for (int i = 0; i < namedCount; ++i) {
            namedIndex[static_cast<unsigned char>(named[static_cast<std::size_t>(i)])] = -1;
        }
        if (!complete || namedCount < 2) continue;

        const auto& order = masks.masks[static_cast<std::size_t>(namedCount)];
        for (int k = 0; k < masks.counts[static_cast<std::size_t>(namedCount)]; ++k) {
            std::fill(side.begin(), side.end(), 0);
            // State 0 is on no '1' side, and taxon 0 always has state 0, so bit 0 of each side is
            // clear. Equal splits of different characters thus have equal words: "AACC" and "TTGG"
            // both give taxa 2 and 3.
            for (int i = 1; i < namedCount; ++i) {
                if ((order[static_cast<std::size_t>(k)] >> i & 1u) == 0) continue;
                const std::uint64_t* set = sets + static_cast<std::size_t>(i) * stride;
                for (std::size_t w = 0; w < words; ++w) side[w] |= set[w];
            }
            recorder.record(side.data());
        }
    }
}

// Appends to block without clearing it. powers needs an entry for each taxon that can stand on a
// '1' side.
void appendSplitBlock(const SplitRecorder& recorder, int taxonCount,
                      const std::vector<long double>& powers, std::string& block) {
    block += std::to_string(recorder.count());
    block += '\n';
    const auto taxa = static_cast<std::size_t>(taxonCount);
    const auto words = static_cast<std::size_t>(recorder.words());
    std::string entries;
    for (int i = 0; i < recorder.count(); ++i) {
        const std::uint64_t* side = recorder.split(i);
        entries.assign(taxa, '0');
        // The split index over its '1' entries alone, in taxon order: the '0' entries add
        // nothing, so the sum rounds exactly as over every entry.
        long double code = 0.0L;
        for (std::size_t w = 0; w < words; ++w) {
            // Each pass takes the lowest set bit and clears it: with 4 taxa, bits 1100 visit t = 2
            // and 3, giving "0011" and powers[2] + powers[3].
            for (std::uint64_t bits = side[w]; bits != 0; bits &= bits - 1) {
                const std::size_t t = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                entries[t] = '1';
                code += powers[t];
            }
        }
        block += splitLine(entries, code);
        block += '\n';
    }
}

}  // namespace kelm::beska
