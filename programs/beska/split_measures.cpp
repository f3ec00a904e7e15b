/*
 * Measures how far the characters of a data set support or contradict given splits of its taxa.
 * characterValues reduces each character to state frequencies and a weight; DataSetSets::build
 * takes these values and lists the taxa of each character state by state. SplitList keeps the
 * splits as text entries, which sliceGroup turns on their side into one pair of words per taxon.
 * measureGroup then runs the taxon lists over those words, for a whole group from measureDataSet
 * or for a single split from measureSplit.
 */
#include "programs/beska/split_measures.h"

#include <algorithm>
#include <array>
#include <bit>

namespace kelm::beska {

namespace {

// One split per bit of the 64-bit words in SplitGroup, so this cannot be raised without widening
// them.
constexpr std::size_t splitsPerGroup = 64;

// Per taxon, the group's splits that put it on side '1' and on side '0', one bit per split.
struct SplitGroup {
    // A taxon on neither side has its bit clear in both words and so never makes a state straddle.
    std::vector<std::uint64_t> onOne, onZero;
    std::size_t size = 0;
};

// Split first + i becomes bit i. If split `first` reads "10?", bit 0 is set in onOne[0] and
// onZero[1] and in neither word of taxon 2. The assign calls wipe the previous group's bits, which
// the |= below would otherwise keep.
void sliceGroup(const SplitList& splits, int first, std::size_t size, int taxonCount,
                SplitGroup& group) {
    const auto taxa = static_cast<std::size_t>(taxonCount);
    group.onOne.assign(taxa, 0);
    group.onZero.assign(taxa, 0);
    group.size = size;
    for (std::size_t i = 0; i < size; ++i) {
        const char* entries = splits.entries(first + static_cast<int>(i));
        for (std::size_t t = 0; t < taxa; ++t) {
            group.onOne[t] |= static_cast<std::uint64_t>(entries[t] == '1') << i;
            group.onZero[t] |= static_cast<std::uint64_t>(entries[t] == '0') << i;
        }
    }
}

// Adds each character's weight to the splits it supports and 1 to the conflict of those it
// conflicts with, characters in order.
void measureGroup(const DataSetSets& data, const SplitGroup& group, SplitMeasure* measures) {
    // A full group is handled apart because shifting a 64-bit word by 64 is undefined. A group of
    // 3 gives binary 111.
    const std::uint64_t all = group.size == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << group.size) - 1;
    const std::uint64_t* onOne = group.onOne.data();
    const std::uint64_t* onZero = group.onZero.data();
    const std::uint16_t* taxa = data.taxa();
    for (const auto& character : data.characters()) {
        const std::uint16_t* taxon = taxa + character.firstTaxon;
        std::uint64_t once = 0;   // splits with a straddling state
        std::uint64_t twice = 0;  // splits with two
        std::uint16_t begin = 0;
        for (int s = 0; s < character.slotCount; ++s) {
            const std::uint16_t end = character.slotEnd[static_cast<std::size_t>(s)];
            std::uint64_t reachesOne = 0;
            std::uint64_t reachesZero = 0;
            for (std::uint16_t k = begin; k < end; ++k) {
                reachesOne |= onOne[taxon[k]];
                reachesZero |= onZero[taxon[k]];
            }
            const std::uint64_t straddles = reachesOne & reachesZero;
            // Must come before `once` is updated, or the first straddling state would already
            // count as a second. For straddles 01, 11, 10 in turn, `once` goes 01, 11, 11 and
            // `twice` 00, 01, 11.
            twice |= once & straddles;
            once |= straddles;
            begin = end;
        }
        // The mask drops the bits past the group's size, which would index beyond `measures`. Each
        // round takes the lowest set bit and b &= b - 1 clears it.
        for (std::uint64_t b = ~once & all; b != 0; b &= b - 1) {
            measures[std::countr_zero(b)].support += character.weight;
        }
        // A state needs two taxa to straddle, so with fewer than two repeated states there is no
        // conflict to count.
        if (!character.informative) continue;
        for (std::uint64_t b = twice; b != 0; b &= b - 1) ++measures[std::countr_zero(b)].conflict;
    }
}

}  // namespace

double characterWeight(int distinctStateCount, int missingCount) {
    if (distinctStateCount < 2) return 0.0;
    const int k = distinctStateCount;
    // Two states give 1 / 1 = 1, three give 2 / 3, four give 3 / 7. Three states with one missing
    // entry end at 1 / 3. The case k = 1 would divide by zero, hence the return above.
    double weight = static_cast<double>(k - 1) / (static_cast<double>(1 << (k - 1)) - 1.0);
    for (int m = 0; m < missingCount; ++m) weight /= 2.0;
    return weight;
}

std::vector<CharacterValues> characterValues(std::span<const char> states, int taxonCount,
                                             int characterCount, const SymbolSet& symbols) {
    std::vector<CharacterValues> values(static_cast<std::size_t>(characterCount));
    const auto taxa = static_cast<std::size_t>(taxonCount);
    for (std::size_t j = 0; j < values.size(); ++j) {
        std::array<int, symbolSlotCount> perSlot{};
        int present = 0;
        for (const char state : states.subspan(j * taxa, taxa)) {
            const int slot = symbols.slotOf(state);
            if (slot < 0) continue;
            ++perSlot[static_cast<std::size_t>(slot)];
            ++present;
        }
        auto& value = values[j];
        value.distinctStateCount = static_cast<int>(std::count_if(perSlot.begin(), perSlot.end(), [](int n) { return n >= 1; }));
        value.repeatedStateCount = static_cast<int>(std::count_if(perSlot.begin(), perSlot.end(), [](int n) { return n >= 2; }));
        // Entries whose symbol has no slot count as missing too, not only the missing-entry
        // symbol.
        value.missingCount = taxonCount - present;
        value.weight = characterWeight(value.distinctStateCount, value.missingCount);
    }
    return values;
}

void SplitList::add(std::string_view entries) {
    const auto taxa = static_cast<std::size_t>(taxonCount_);
    const std::size_t start = entries_.size();
    entries_.resize(start + taxa, missingState);
    // Entries beyond T are cut off here, while a short line keeps the filler that resize put in,
    // so each split takes up exactly T chars and entries(index) can find it by multiplication.
    std::copy_n(entries.data(), std::min(entries.size(), taxa), entries_.begin() + static_cast<std::ptrdiff_t>(start));
    const auto* first = entries_.data() + start;
    const auto ones = std::count(first, first + taxa, '1');
    const auto zeros = std::count(first, first + taxa, '0');
    // Taxa on neither side are left out of both counts: "110?0" has two ones and two zeros, size
    // 2. The result never exceeds T / 2.
    sizes_.push_back(static_cast<int>(std::min(ones, zeros)));
}

// `values` needs one entry per character, with frequencies that hold for this data set. Earlier
// content is dropped, so one object can serve many data sets. With the slot of A before that of B,
// the column "ABA?" is stored as taxa 0, 2, 1 with slotEnd 2, 3.
void DataSetSets::build(std::span<const char> states, int taxonCount, int characterCount,
                        const SymbolSet& symbols, std::span<const CharacterValues> values) {
    taxonCount_ = taxonCount;
    const auto taxa = static_cast<std::size_t>(taxonCount);
    characters_.clear();
    taxa_.clear();
    std::array<std::vector<std::uint16_t>, symbolSlotCount> bySlot;
    // Looks up the slot of each possible byte once, so that the loop over the taxa needs only a
    // table access.
    std::array<std::int8_t, 256> slotOfByte;
    for (int c = 0; c < 256; ++c) slotOfByte[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(symbols.slotOf(static_cast<char>(c)));
    for (int j = 0; j < characterCount; ++j) {
        const CharacterValues& value = values[static_cast<std::size_t>(j)];
        if (value.distinctStateCount < 2) continue;  // neither supports nor conflicts
        for (auto& slotTaxa : bySlot) slotTaxa.clear();
        const char* column = states.data() + static_cast<std::size_t>(j) * taxa;
        for (std::size_t t = 0; t < taxa; ++t) {
            // Through unsigned char, since a plain char may be negative and would index before the
            // table.
            const int slot = slotOfByte[static_cast<unsigned char>(column[t])];
            if (slot >= 0) bySlot[static_cast<std::size_t>(slot)].push_back(static_cast<std::uint16_t>(t));
        }
        // firstTaxon is taken before this character's taxa are appended; the slot ends below are
        // relative to it.
        Character character{static_cast<std::uint32_t>(taxa_.size()), 0, {}, value.repeatedStateCount >= 2,
                            value.weight};
        for (const auto& slotTaxa : bySlot) {
            if (slotTaxa.empty()) continue;
            taxa_.insert(taxa_.end(), slotTaxa.begin(), slotTaxa.end());
            character.slotEnd[character.slotCount++] =
                static_cast<std::uint16_t>(taxa_.size() - character.firstTaxon);
        }
        characters_.push_back(character);
    }
}

// Runs a group of one through the same code as measureDataSet, adding weights in the same
// character order, so both give the same support down to rounding.
SplitMeasure measureSplit(const DataSetSets& data, const SplitList& splits, int index) {
    SplitGroup group;
    sliceGroup(splits, index, 1, data.taxonCount(), group);
    SplitMeasure measure;
    measureGroup(data, group, &measure);
    return measure;
}

// The caller sizes `best`, which is indexed by split size and needs T / 2 + 1 entries; only its
// contents are reset here. Sizes without a split keep present == false.
void measureDataSet(const DataSetSets& data, const SplitList& splits, int characterCount,
                    std::vector<SplitMeasure>* measures, std::vector<SizeBest>& best) {
    // A conflict count cannot exceed the number of characters, so characterCount is a neutral
    // start for the minimum.
    std::fill(best.begin(), best.end(), SizeBest{false, 0.0, characterCount});
    std::vector<SplitMeasure> local;
    std::vector<SplitMeasure>& measured = measures != nullptr ? *measures : local;
    measured.assign(static_cast<std::size_t>(splits.count()), SplitMeasure{});
    SplitGroup group;
    // The last group may be smaller: 100 splits are measured as 64 and 36.
    for (int first = 0; first < splits.count(); first += static_cast<int>(splitsPerGroup)) {
        const auto size = std::min<std::size_t>(splitsPerGroup, static_cast<std::size_t>(splits.count() - first));
        sliceGroup(splits, first, size, data.taxonCount(), group);
        measureGroup(data, group, &measured[static_cast<std::size_t>(first)]);
    }
    for (int i = 0; i < splits.count(); ++i) {
        const SplitMeasure& m = measured[static_cast<std::size_t>(i)];
        SizeBest& size = best[static_cast<std::size_t>(splits.size(i))];
        size.present = true;
        size.leastConflict = std::min(size.leastConflict, m.conflict);
        size.greatestSupport = std::max(size.greatestSupport, m.support);
    }
}

}  // namespace kelm::beska
