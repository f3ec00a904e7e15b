#pragma once
// A team of threads kept for a run of many short steps, so that a step costs a wake-up, not the
// start of a thread per worker.
//
// In a step the items 0 .. count - 1 are claimed one at a time by whichever member is free, so
// that a member slowed by other work on the machine takes fewer items instead of holding up the
// others. The calling thread is member 0: it first does the step's in-order work of its own
// (`lead`: folding results, preparing the next step) while the others already take items, then
// takes items too. A step returns once every item has run; a member late to wake finds nothing
// left and waits for the next step.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kelm {

class WorkTeam {
public:
    explicit WorkTeam(unsigned members);  // the calling thread and members - 1 threads
    ~WorkTeam();
    WorkTeam(const WorkTeam&) = delete;
    WorkTeam& operator=(const WorkTeam&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Runs item(i, member) once for every i below count (member below size()), and lead() once on
    // the calling thread. An exception from either is rethrown here once every item has run.
    template <typename Item, typename Lead>
    void step(std::size_t count, Item& item, Lead& lead);

private:
    using Invoke = void (*)(void* item, std::size_t index, unsigned member);

    // The ticket of a step: its number (high 24 bits), its item count and the next item (20 bits
    // each), changed by one compare-and-swap, so that a member still on an earlier step cannot
    // claim an item of this one.
    static constexpr unsigned fieldBits = 20;
    static std::uint64_t ticket(std::uint64_t number, std::size_t count, std::size_t next) {
        return number << (2 * fieldBits) | static_cast<std::uint64_t>(count) << fieldBits | next;
    }

    void start(std::size_t count, void* item, Invoke invoke);
    void takeItems(std::uint32_t number, unsigned member);
    void finish();
    void fail();
    void serve(unsigned member);

    std::vector<std::thread> threads_;
    std::atomic<std::uint32_t> stepNumber_{0};  // what the members wait on
    std::atomic<std::uint64_t> ticket_{0};
    std::atomic<std::uint32_t> itemsDone_{0};
    std::size_t count_ = 0;
    void* item_ = nullptr;
    Invoke invoke_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

template <typename Item, typename Lead>
void WorkTeam::step(std::size_t count, Item& item, Lead& lead) {
    start(count, &item, [](void* context, std::size_t index, unsigned member) {
        (*static_cast<Item*>(context))(index, member);
    });
    try {
        lead();
    } catch (...) {
        fail();
    }
    finish();
}

}  // namespace kelm
