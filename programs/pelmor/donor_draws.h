#pragma once
// The draws of the empirical model, made ahead on all cores and read in order.
//
// A random taxon takes, in each character, the state of a taxon drawn by randomPosition(T),
// drawn again until that taxon has a state there. Every draw takes one output of the generator,
// which Lemire's method turns into a taxon or rejects (the draw then takes the next output), so
// each output stands for one attempt whatever the character is: a taxon, or none. The outputs
// are turned into attempts ahead of the reader, in blocks that start from the states a jump of
// the random source gives, by the threads that call help() (the trials' workers, between two
// counts) and by the reader when they have not; reading in order, a draw only tests each
// attempt's taxon against the character's missing taxa. The draws are exactly those of
// randomPosition called one after another, rejections included.

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "common/random.h"
#include "common/random_jump.h"

namespace kelm::pelmor {

class DonorDraws {
public:
    static constexpr std::uint32_t maxTaxa = 126;
    // An output that Lemire's method rejects.
    static constexpr std::uint8_t rejected = 127;

    // The taxa that a character's draws pass over: bit u for taxon u, set when it has no state
    // there, and the bits of the codes that are no taxon.
    using PassedOver = std::array<std::uint64_t, 2>;
    // From a character's column of slots, negative where the entry is missing.
    static PassedOver passedOver(std::span<const std::int8_t> column);

    // The attempt that one output of the generator makes at randomPosition(taxa): the taxon,
    // 0-based, or `rejected`. `threshold` is Lemire's, (2^64 - taxa) mod taxa.
    static std::uint8_t attempt(std::uint64_t output, std::uint32_t taxa, std::uint64_t threshold) {
        __extension__ typedef unsigned __int128 u128;
        const u128 product = static_cast<u128>(output) * taxa;
        if (static_cast<std::uint64_t>(product) < threshold) return rejected;
        return static_cast<std::uint8_t>(product >> 64);
    }

    // Draws of `donors` donors in all from `random`'s state on, from 1 to maxTaxa taxa.
    DonorDraws(const RandomSource& random, std::uint32_t taxa, std::uint64_t donors);
    DonorDraws(const DonorDraws&) = delete;
    DonorDraws& operator=(const DonorDraws&) = delete;

    // The reader, on one thread. For each character c in turn, draws taxa until one that
    // characters[c] does not pass over comes, and writes it to donors[c].
    void draw(std::span<const PassedOver> characters, std::uint8_t* donors);
    // The random source as the draws taken so far leave it.
    RandomSource position() const;

    // The code after the last attempt of the attempts made so far.
    static constexpr std::uint8_t chunkEnd = 126;
    struct Read {
        std::size_t donors = 0;    // characters given a donor
        std::size_t attempts = 0;  // attempts taken
    };
    // Draws as draw() does from the attempts `codes`, until every character has its donor or
    // the attempts reach chunkEnd (not taken).
    static Read readDonors(const std::uint8_t* codes, std::span<const PassedOver> characters,
                           std::uint8_t* donors);

    // Any thread, while the reader draws: makes one block of the attempts to come, if one is
    // waiting. No allocation, no lock.
    void help();

private:
    static constexpr std::size_t blockAttempts = std::size_t{1} << 14;
    static constexpr std::size_t maxChunkBlocks = 64;

    // A chunk of attempts: the one being read, or the one being made.
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> codes;  // its attempts, then chunkEnd
        std::size_t firstBlock = 0;             // counted over the whole run
        std::size_t blocks = 0;
        std::array<RandomSource, maxChunkBlocks> blockStarts;
        RandomSource end;  // the source after its last attempt
        std::atomic<std::size_t> blocksMade{0};
    };

    static bool passes(const PassedOver& passed, std::uint8_t code) {
        return ((passed[code >> 6] >> (code & 63)) & 1) != 0;
    }
    // Lays out a chunk from `start` on, block `firstBlock` of the run, and lets the helpers
    // make it.
    void post(Chunk& chunk, const RandomSource& start, std::size_t firstBlock);
    std::size_t blocksToPost() const;
    bool makeWaitingBlock();
    void makeBlock(Chunk& chunk, std::size_t block) const;
    void nextChunk();

    std::uint32_t taxa_;
    std::uint64_t threshold_;
    RandomJump blockJump_;
    std::array<Chunk, 2> chunks_;
    Chunk* reading_ = &chunks_[0];
    Chunk* made_ = &chunks_[1];
    std::size_t chunksPosted_ = 0;
    std::uint64_t donors_;
    std::uint64_t donorsLeft_;
    // Blocks claimed and blocks posted, counted over the whole run: the posted chunk's blocks
    // are those below postedEnd_ not yet claimed. Read by every helper at every count, so on a
    // line apart from what the reader writes at every draw.
    alignas(64) std::atomic<std::size_t> claimed_{0};
    std::atomic<std::size_t> postedEnd_{0};
    std::atomic<Chunk*> posted_{nullptr};
    alignas(64) const std::uint8_t* next_ = nullptr;
};

// Reads the donors of every trial in order on a thread of its own, into a ring of trials ahead
// of the one that takes them (the trial engine's drawing thread), from as early as the run
// likes: the reading then goes on while other work is done.
class DonorReader {
public:
    using PassedOver = DonorDraws::PassedOver;

    // groups[g]: what each replaced character of group g's random taxa passes over, in turn;
    // `trials` random taxa per group, groups in turn. Without a thread of its own (a run on
    // one worker), each random taxon is read when it is taken.
    DonorReader(DonorDraws& draws, std::vector<std::vector<PassedOver>> groups, std::int64_t trials,
                bool ownThread);
    DonorReader(const DonorReader&) = delete;
    DonorReader& operator=(const DonorReader&) = delete;
    ~DonorReader();

    // The next random taxon's donors, one per replaced character. Rethrows a failure of the
    // reading.
    void take(std::uint8_t* donors);
    // Once every random taxon is taken: waits for the reading thread to end.
    void finish();

private:
    void read();
    std::uint8_t* slot(std::uint64_t trial) { return &ring_[(trial % slots_) * slotSize_]; }

    DonorDraws& draws_;
    std::vector<std::vector<PassedOver>> groups_;
    std::int64_t trials_;
    std::size_t slotSize_ = 1;
    std::uint64_t slots_ = 1;
    std::unique_ptr<std::uint8_t[]> ring_;
    std::int64_t takenGroup_ = 0;  // where the taker stands
    std::int64_t takenTrial_ = 0;
    alignas(64) std::atomic<std::uint64_t> read_{0};   // random taxa read
    alignas(64) std::atomic<std::uint64_t> taken_{0};  // random taxa taken
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_;
    std::thread reader_;
};

}  // namespace kelm::pelmor
