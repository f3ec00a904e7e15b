/*
 * Generator outputs become one-byte attempts in blocks that several threads can fill at once, and
 * a single reader takes them strictly in order. Two chunks take turns: draw() reads one through
 * readDonors() while the blocks of the other are claimed and filled, and at the chunkEnd byte
 * nextChunk() swaps them and posts the emptied one again. DonorReader can run draw() on a thread
 * of its own ahead of take(), with a ring of slots between them and the counts read_ and taken_
 * telling which slots are full.
 */
#include "programs/pelmor/donor_draws.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace kelm::pelmor {

namespace {

void setBit(DonorDraws::PassedOver& bits, unsigned code) { bits[code >> 6] |= std::uint64_t{1} << (code & 63); }

}  // namespace

DonorDraws::PassedOver DonorDraws::passedOver(std::span<const std::int8_t> column) {
    PassedOver passed{};
    // Both codes that are no taxon are passed over for every character, so readDonors() makes one
    // test per attempt and looks for chunkEnd only when that attempt gave no donor.
    setBit(passed, rejected);
    setBit(passed, chunkEnd);
    for (std::size_t u = 0; u < column.size(); ++u) {
        if (column[u] < 0) setBit(passed, static_cast<unsigned>(u));
    }
    return passed;
}

// The threshold is 2^64 mod taxa, worked out in 64 bits: for 10 taxa it is 6. Zero is caught in
// the initialiser because the remainder is taken before the body can throw.
DonorDraws::DonorDraws(const RandomSource& random, std::uint32_t taxa, std::uint64_t donors)
    : taxa_(taxa), threshold_(taxa == 0 ? 0 : (0 - static_cast<std::uint64_t>(taxa)) % taxa),
      blockJump_(blockAttempts), donors_(donors), donorsLeft_(donors) {
    if (taxa == 0 || taxa > maxTaxa) throw std::invalid_argument("random taxa drawn from 1 to 126 taxa only");
    for (Chunk& chunk : chunks_) {
        chunk.codes = std::make_unique_for_overwrite<std::uint8_t[]>(maxChunkBlocks * blockAttempts + 1);
    }
    // The first chunk made here, the next by the helpers while it is read.
    post(*reading_, random, 0);
    while (makeWaitingBlock()) {
    }
    next_ = reading_->codes.get();
    post(*made_, reading_->end, reading_->blocks);
}

// Small chunks first, so that a short run makes few attempts it does not read, then at most as
// many as the donors left take at the rate of attempts per donor so far.
std::size_t DonorDraws::blocksToPost() const {
    // Successive chunks may have 1, 4, 16 and then 64 blocks, which is maxChunkBlocks. With 100000
    // donors left at 1.25 attempts each, wanted is 131250, and 131250 / 16384 + 1 gives 9 blocks.
    // After too low an estimate, nextChunk() simply posts more.
    const std::size_t growing = std::size_t{1} << std::min<std::size_t>(2 * chunksPosted_, 6);
    const auto attemptsRead = static_cast<double>(reading_->firstBlock * blockAttempts);
    const auto donorsRead = static_cast<double>(donors_ - donorsLeft_);
    const double perDonor = donorsRead > 0 ? std::max(1.0, attemptsRead / donorsRead) : 1.0;
    const double wanted = static_cast<double>(donorsLeft_) * perDonor * 1.05;
    const auto needed = static_cast<std::size_t>(wanted / static_cast<double>(blockAttempts)) + 1;
    return std::min(growing, needed);
}

// The chunk must be read to its end, with no block of it still being made. The release store to
// postedEnd_ comes last, so that a helper that sees the new end also sees the start states and the
// reset blocksMade.
void DonorDraws::post(Chunk& chunk, const RandomSource& start, std::size_t firstBlock) {
    chunk.blocks = blocksToPost();
    ++chunksPosted_;
    chunk.firstBlock = firstBlock;
    chunk.blockStarts[0] = start;
    for (std::size_t b = 1; b < chunk.blocks; ++b) {
        chunk.blockStarts[b] = chunk.blockStarts[b - 1];
        blockJump_.apply(chunk.blockStarts[b]);
    }
    chunk.end = chunk.blockStarts[chunk.blocks - 1];
    blockJump_.apply(chunk.end);
    chunk.codes[chunk.blocks * blockAttempts] = chunkEnd;
    chunk.blocksMade.store(0, std::memory_order_relaxed);
    posted_.store(&chunk, std::memory_order_relaxed);
    postedEnd_.store(firstBlock + chunk.blocks, std::memory_order_release);
}

void DonorDraws::makeBlock(Chunk& chunk, std::size_t block) const {
    RandomSource source = chunk.blockStarts[block];
    std::uint8_t* codes = chunk.codes.get() + block * blockAttempts;
    for (std::size_t k = 0; k < blockAttempts; ++k) codes[k] = attempt(source.next(), taxa_, threshold_);
    chunk.blocksMade.fetch_add(1, std::memory_order_release);
}

// A failed exchange reloads block, which is then tested against postedEnd_ again, so no block is
// claimed twice and none beyond the posted end.
bool DonorDraws::makeWaitingBlock() {
    std::size_t block = claimed_.load(std::memory_order_acquire);
    do {
        if (block >= postedEnd_.load(std::memory_order_acquire)) return false;
    } while (!claimed_.compare_exchange_weak(block, block + 1, std::memory_order_acq_rel,
                                             std::memory_order_acquire));
    // The chunk cannot be posted again before this block of it is made.
    Chunk& chunk = *posted_.load(std::memory_order_acquire);
    makeBlock(chunk, block - chunk.firstBlock);
    return true;
}

void DonorDraws::help() { makeWaitingBlock(); }

void DonorDraws::nextChunk() {
    Chunk& following = *made_;
    // The reader makes waiting blocks itself, so it gets on even if nobody calls help(); it yields
    // while claimed blocks are being finished elsewhere.
    while (following.blocksMade.load(std::memory_order_acquire) < following.blocks) {
        if (!makeWaitingBlock()) std::this_thread::yield();
    }
    std::swap(reading_, made_);
    next_ = reading_->codes.get();
    post(*made_, reading_->end, reading_->firstBlock + reading_->blocks);
}

DonorDraws::Read DonorDraws::readDonors(const std::uint8_t* codes, std::span<const PassedOver> characters,
                                        std::uint8_t* donors) {
    const std::uint8_t* next = codes;
    for (std::size_t c = 0; c < characters.size(); ++c) {
        for (;;) {
            const std::uint8_t code = *next++;
            if (!passes(characters[c], code)) {
                donors[c] = code;
                break;
            }
            // The chunkEnd byte is not taken and character c stays unfinished. draw() resumes at c
            // in the next chunk, which changes nothing, since passed-over attempts leave no trace.
            if (code == chunkEnd) return Read{c, static_cast<std::size_t>(next - 1 - codes)};
        }
    }
    return Read{characters.size(), static_cast<std::size_t>(next - codes)};
}

void DonorDraws::draw(std::span<const PassedOver> characters, std::uint8_t* donors) {
    for (std::size_t c = 0;;) {
        const Read read = readDonors(next_, characters.subspan(c), donors + c);
        next_ += read.attempts;
        c += read.donors;
        if (c == characters.size()) break;
        nextChunk();
    }
    donorsLeft_ -= std::min<std::uint64_t>(donorsLeft_, characters.size());
}

RandomSource DonorDraws::position() const {
    const auto taken = static_cast<std::size_t>(next_ - reading_->codes.get());
    // After 40000 attempts this is block 2, and 40000 - 32768 = 7232 outputs are replayed from its
    // start. A chunk read to its end has no further start state, hence `end`.
    const std::size_t block = taken / blockAttempts;
    if (block == reading_->blocks) return reading_->end;
    RandomSource source = reading_->blockStarts[block];
    for (std::size_t k = 0; k < taken % blockAttempts; ++k) source.next();
    return source;
}

namespace {

// The ring holds this many bytes of donors at most, and never more random taxa than the run has.
constexpr std::size_t ringBytes = std::size_t{16} << 20;

}  // namespace

DonorReader::DonorReader(DonorDraws& draws, std::vector<std::vector<PassedOver>> groups, std::int64_t trials,
                         bool ownThread)
    : draws_(draws), groups_(std::move(groups)), trials_(trials) {
    if (!ownThread) return;
    for (const auto& group : groups_) slotSize_ = std::max(slotSize_, group.size());
    const auto total = static_cast<std::uint64_t>(groups_.size()) * static_cast<std::uint64_t>(std::max<std::int64_t>(trials, 0));
    // slotSize_ starts at 1, so groups without characters cause no division by zero. With 1000
    // donors a slot, 16777216 / 1000 gives at most 16777 slots.
    slots_ = std::max<std::uint64_t>(1, std::min<std::uint64_t>(total, ringBytes / slotSize_));
    ring_ = std::make_unique_for_overwrite<std::uint8_t[]>(slots_ * slotSize_);
    reader_ = std::thread([this] { read(); });
}

DonorReader::~DonorReader() {
    // Set before the count goes up, so that a reader woken by the count finds it set. The join
    // keeps the ring alive until the thread has stopped writing.
    stopping_.store(true, std::memory_order_release);
    taken_.fetch_add(1, std::memory_order_release);  // wakes a reader waiting for room
    taken_.notify_all();
    if (reader_.joinable()) reader_.join();
}

void DonorReader::read() {
    try {
        std::uint64_t read = 0;
        for (const auto& group : groups_) {
            for (std::int64_t trial = 0; trial < trials_; ++trial) {
                for (std::uint64_t taken = taken_.load(std::memory_order_acquire); read - taken >= slots_;
                     taken = taken_.load(std::memory_order_acquire)) {
                    if (stopping_.load(std::memory_order_acquire)) return;
                    taken_.wait(taken, std::memory_order_acquire);
                }
                if (stopping_.load(std::memory_order_acquire)) return;
                draws_.draw(group, slot(read));
                read_.store(++read, std::memory_order_release);
                read_.notify_one();
            }
        }
    } catch (...) {
        failure_ = std::current_exception();
        failed_.store(true, std::memory_order_release);
        // The count goes up though no slot was filled, just to wake take(), which therefore tests
        // failed_ before it copies.
        read_.fetch_add(1, std::memory_order_release);
        read_.notify_all();
    }
}

void DonorReader::take(std::uint8_t* donors) {
    const auto& group = groups_[static_cast<std::size_t>(takenGroup_)];
    if (++takenTrial_ == trials_) {
        takenTrial_ = 0;
        ++takenGroup_;
    }
    if (!reader_.joinable()) {
        draws_.draw(group, donors);
        return;
    }
    const std::uint64_t taken = taken_.load(std::memory_order_relaxed);
    for (std::uint64_t read = read_.load(std::memory_order_acquire); read == taken;
         read = read_.load(std::memory_order_acquire)) {
        read_.wait(read, std::memory_order_acquire);
    }
    if (failed_.load(std::memory_order_acquire)) std::rethrow_exception(failure_);
    // A taxon with no character to replace hands over no donors (and may pass no buffer).
    if (!group.empty()) std::memcpy(donors, slot(taken), group.size());
    taken_.store(taken + 1, std::memory_order_release);
    taken_.notify_one();
}

// Call it only after the last take(): with the ring full, the reader would wait for room for ever,
// and the join with it.
void DonorReader::finish() {
    if (reader_.joinable()) reader_.join();
    if (failed_.load(std::memory_order_acquire)) std::rethrow_exception(failure_);
}

}  // namespace kelm::pelmor
