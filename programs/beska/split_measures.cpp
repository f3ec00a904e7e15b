#include "programs/beska/split_measures.h"

#include <algorithm>
#include <array>
#include <bit>

namespace kelm::beska {

namespace {

int wordsFor(int taxonCount) { return std::max(1, (taxonCount + 63) / 64); }

// Words > 0 fixes the set width at compile time for the common widths; 0 takes `words`.
template <int Words>
SplitMeasure measureWithWidth(const DataSetSets& data, const std::uint64_t* one,
                              const std::uint64_t* zero, int words) {
    const int width = Words > 0 ? Words : words;
    SplitMeasure measure;
    const std::uint64_t* sets = data.sets();
    for (const auto& character : data.characters()) {
        const std::uint64_t* set = sets + character.offset;
        int straddling = 0;
        for (int s = 0; s < character.slotCount && straddling < 2; ++s, set += width) {
            std::uint64_t onOne = 0;
            std::uint64_t onZero = 0;
            for (int w = 0; w < width; ++w) {
                onOne |= set[w] & one[w];
                onZero |= set[w] & zero[w];
            }
            straddling += static_cast<int>(onOne != 0 && onZero != 0);
        }
        if (straddling == 0) {
            measure.support += character.weight;
        } else if (straddling >= 2 && character.informative) {
            ++measure.conflict;
        }
    }
    return measure;
}

using Measurer = SplitMeasure (*)(const DataSetSets&, const std::uint64_t*, const std::uint64_t*, int);

Measurer measurerFor(int words) {
    switch (words) {
        case 1: return measureWithWidth<1>;
        case 2: return measureWithWidth<2>;
        case 3: return measureWithWidth<3>;
        case 4: return measureWithWidth<4>;
        case 8: return measureWithWidth<8>;
        default: return measureWithWidth<0>;
    }
}

}  // namespace

double characterWeight(int distinctStateCount, int missingCount) {
    if (distinctStateCount < 2) return 0.0;
    const int k = distinctStateCount;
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
        value.missingCount = taxonCount - present;
        value.weight = characterWeight(value.distinctStateCount, value.missingCount);
    }
    return values;
}

SplitSideSets::SplitSideSets(int taxonCount) : taxonCount_(taxonCount), words_(wordsFor(taxonCount)) {}

void SplitSideSets::add(std::string_view entries) {
    const auto words = static_cast<std::size_t>(words_);
    sides_.resize(sides_.size() + 2 * words, 0);
    std::uint64_t* one = &sides_[sides_.size() - 2 * words];
    std::uint64_t* zero = one + words;
    int ones = 0;
    int zeros = 0;
    const auto taxa = std::min(entries.size(), static_cast<std::size_t>(taxonCount_));
    for (std::size_t t = 0; t < taxa; ++t) {
        const std::uint64_t bit = std::uint64_t{1} << (t % 64);
        if (entries[t] == '1') {
            one[t / 64] |= bit;
            ++ones;
        } else if (entries[t] == '0') {
            zero[t / 64] |= bit;
            ++zeros;
        }
    }
    sizes_.push_back(std::min(ones, zeros));
}

void DataSetSets::build(std::span<const char> states, int taxonCount, int characterCount,
                        const SymbolSet& symbols, std::span<const CharacterValues> values) {
    words_ = wordsFor(taxonCount);
    const auto words = static_cast<std::size_t>(words_);
    const auto taxa = static_cast<std::size_t>(taxonCount);
    characters_.clear();
    sets_.clear();
    std::array<std::uint64_t, symbolSlotCount * 8> slotSets{};
    std::vector<std::uint64_t> wide;
    std::uint64_t* bySlot = slotSets.data();
    if (words > 8) {
        wide.resize(symbolSlotCount * words);
        bySlot = wide.data();
    }
    for (int j = 0; j < characterCount; ++j) {
        const CharacterValues& value = values[static_cast<std::size_t>(j)];
        if (value.distinctStateCount < 2) continue;  // neither supports nor conflicts
        std::fill(bySlot, bySlot + symbolSlotCount * words, 0);
        const char* column = states.data() + static_cast<std::size_t>(j) * taxa;
        for (std::size_t t = 0; t < taxa; ++t) {
            const int slot = symbols.slotOf(column[t]);
            if (slot >= 0) bySlot[static_cast<std::size_t>(slot) * words + t / 64] |= std::uint64_t{1} << (t % 64);
        }
        Character character{static_cast<std::uint32_t>(sets_.size()), 0, value.repeatedStateCount >= 2,
                            value.weight};
        for (int s = 0; s < symbolSlotCount; ++s) {
            const std::uint64_t* set = bySlot + static_cast<std::size_t>(s) * words;
            if (std::all_of(set, set + words, [](std::uint64_t w) { return w == 0; })) continue;
            sets_.insert(sets_.end(), set, set + words);
            ++character.slotCount;
        }
        characters_.push_back(character);
    }
}

SplitMeasure measureSplit(const DataSetSets& data, const std::uint64_t* oneSide,
                          const std::uint64_t* zeroSide) {
    return measurerFor(data.words())(data, oneSide, zeroSide, data.words());
}

void measureDataSet(const DataSetSets& data, const SplitSideSets& splits, int characterCount,
                    std::vector<SplitMeasure>* measures, std::vector<SizeBest>& best) {
    std::fill(best.begin(), best.end(), SizeBest{false, 0.0, characterCount});
    if (measures != nullptr) measures->resize(static_cast<std::size_t>(splits.count()));
    const Measurer measure = measurerFor(data.words());
    for (int i = 0; i < splits.count(); ++i) {
        const SplitMeasure m = measure(data, splits.oneSide(i), splits.zeroSide(i), data.words());
        if (measures != nullptr) (*measures)[static_cast<std::size_t>(i)] = m;
        SizeBest& size = best[static_cast<std::size_t>(splits.size(i))];
        size.present = true;
        size.leastConflict = std::min(size.leastConflict, m.conflict);
        size.greatestSupport = std::max(size.greatestSupport, m.support);
    }
}

}  // namespace kelm::beska
