#include "common/jump_tables.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kelm {

void JumpTable::setRows(const Rows& rows) {
    for (std::size_t group = 0; group < 64; ++group) {
        auto& entries = table_[group];
        entries[0] = State{};
        // Each entry is an earlier one with one bit more: its lowest.
        for (std::size_t bits = 1; bits < 16; ++bits) {
            const State& rest = entries[bits & (bits - 1)];
            const auto lowest = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
            const State& added = rows[group * 4 + lowest];
            for (std::size_t w = 0; w < 4; ++w) entries[bits][w] = rest[w] ^ added[w];
        }
    }
}

JumpTable::State JumpTable::image(const State& state) const {
    State result{};
    for (std::size_t group = 0; group < 64; ++group) {
        const std::size_t bits = (state[group / 16] >> (4 * (group % 16))) & 15u;
        const State& entry = table_[group][bits];
        for (std::size_t w = 0; w < 4; ++w) result[w] ^= entry[w];
    }
    return result;
}

JumpTable JumpTable::oneStep() {
    Rows rows;
    for (std::size_t bit = 0; bit < 256; ++bit) {
        RandomSource source;
        for (std::size_t w = 0; w < 4; ++w) source.state_[w] = w == bit / 64 ? std::uint64_t{1} << (bit % 64) : 0;
        source.next();
        rows[bit] = {source.state_[0], source.state_[1], source.state_[2], source.state_[3]};
    }
    JumpTable result;
    result.setRows(rows);
    return result;
}

JumpTable JumpTable::squared() const {
    Rows rows;
    for (std::size_t bit = 0; bit < 256; ++bit) rows[bit] = image(row(bit));
    JumpTable result;
    result.setRows(rows);
    return result;
}

const JumpTable& JumpTable::byPowerOfTwo(int power) {
    static std::array<std::atomic<const JumpTable*>, 64> made{};
    static std::array<std::unique_ptr<const JumpTable>, 64> owned;
    static std::mutex making;
    const auto at = static_cast<std::size_t>(power);
    if (const JumpTable* table = made[at].load(std::memory_order_acquire)) return *table;
    std::lock_guard lock(making);
    for (std::size_t p = 0; p <= at; ++p) {
        if (owned[p]) continue;
        owned[p].reset(new JumpTable(p == 0 ? oneStep() : owned[p - 1]->squared()));
        made[p].store(owned[p].get(), std::memory_order_release);
    }
    return *owned[at];
}

void JumpTable::apply(RandomSource& random) const {
    const State moved = image({random.state_[0], random.state_[1], random.state_[2], random.state_[3]});
    for (std::size_t w = 0; w < 4; ++w) random.state_[w] = moved[w];
}

void jumpAhead(RandomSource& random, std::uint64_t steps) {
    for (int power = 0; power < 64 && steps >> power != 0; ++power) {
        if ((steps >> power) & 1u) JumpTable::byPowerOfTwo(power).apply(random);
    }
}

}  // namespace kelm
