/*
 * Runs numbered steps on a fixed set of threads. A step publishes its work through the ticket and
 * then a new step number, which wakes the members; they and the calling thread claim items by
 * raising the ticket's next field. The caller waits until the done count reaches the item count,
 * and only then may the next step overwrite the shared fields.
 */
#include "common/work_team.h"

#include <stdexcept>

namespace kelm {

WorkTeam::WorkTeam(unsigned members) {
    threads_.reserve(members > 1 ? members - 1 : 0);
    for (unsigned member = 1; member < members; ++member) {
        threads_.emplace_back([this, member] { serve(member); });
    }
}

WorkTeam::~WorkTeam() {
    stopping_.store(true, std::memory_order_relaxed);
    // The release increment comes after the flag, so a member that sees the new number also sees
    // the stop.
    stepNumber_.fetch_add(1, std::memory_order_release);
    stepNumber_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkTeam::serve(unsigned member) {
    std::uint32_t seen = 0;
    for (;;) {
        stepNumber_.wait(seen, std::memory_order_acquire);
        seen = stepNumber_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_relaxed)) return;
        takeItems(seen, member);
    }
}

void WorkTeam::start(std::size_t count, void* item, Invoke invoke) {
    if (count >= (std::size_t{1} << fieldBits)) throw std::logic_error("too many items in one step");
    const std::uint32_t number = stepNumber_.load(std::memory_order_relaxed) + 1;
    count_ = count;
    item_ = item;
    invoke_ = invoke;
    itemsDone_.store(0, std::memory_order_relaxed);
    // Published after the plain fields: whoever claims an item through this ticket reads this
    // step's item_ and invoke_.
    ticket_.store(ticket(number & 0xFFFFFFu, count, 0), std::memory_order_release);
    stepNumber_.store(number, std::memory_order_release);
    if (!threads_.empty() && count > 0) stepNumber_.notify_all();
}

void WorkTeam::takeItems(std::uint32_t number, unsigned member) {
    const std::uint64_t mask = (std::uint64_t{1} << fieldBits) - 1;
    std::uint64_t current = ticket_.load(std::memory_order_acquire);
    for (;;) {
        const std::size_t count = static_cast<std::size_t>((current >> fieldBits) & mask);
        const std::size_t next = static_cast<std::size_t>(current & mask);
        // With count 3, items 0, 1 and 2 are handed out; next = 3 ends the loop, as does another
        // step's number.
        if ((current >> (2 * fieldBits)) != (number & 0xFFFFFFu) || next >= count) return;
        if (!ticket_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
            continue;
        }
        try {
            invoke_(item_, next, member);
        } catch (...) {
            fail();
        }
        // A failed item counts as done too, otherwise finish() would wait forever.
        if (itemsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) itemsDone_.notify_all();
        current = ticket_.load(std::memory_order_acquire);
    }
}

void WorkTeam::finish() {
    takeItems(stepNumber_.load(std::memory_order_relaxed), 0);
    const auto count = static_cast<std::uint32_t>(count_);
    for (std::uint32_t done = itemsDone_.load(std::memory_order_acquire); done != count;
         done = itemsDone_.load(std::memory_order_acquire)) {
        itemsDone_.wait(done, std::memory_order_acquire);
    }
    if (error_) {
        // Cleared before the rethrow, so that the next step does not report it again.
        std::exception_ptr error = error_;
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}

void WorkTeam::fail() {
    const std::lock_guard<std::mutex> lock(errorMutex_);
    if (!error_) error_ = std::current_exception();
}

}  // namespace kelm
