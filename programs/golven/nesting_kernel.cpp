/*
 * Counts how many slots of a range are nested with one given pair of '0'- and '1'-sets, by
 * intersecting them word by word. One forced-inline loop serves both the portable and the native
 * form, so they differ only in the instructions used, not in the count. countNested picks the form
 * from the kernel set it is given.
 */
#include "programs/golven/nesting_kernel.h"

namespace kelm::golven {

namespace {

// A constant word count gives the inner loops a fixed length.
template <int Words>
inline __attribute__((always_inline)) std::int64_t nestedRun(const SetView& sets, const std::uint64_t* zero,
                                                             const std::uint64_t* one, int begin, int end) {
    std::uint64_t zeroOf[Words], oneOf[Words];
    for (int w = 0; w < Words; ++w) {
        zeroOf[w] = zero[w];
        oneOf[w] = one[w];
    }
    std::int64_t nested = 0;
    for (int j = begin; j < end; ++j) {
        std::uint64_t zeroMeetsOne = 0, oneMeetsZero = 0;
        for (int w = 0; w < Words; ++w) {
            zeroMeetsOne |= zeroOf[w] & sets.one(w)[j];
            oneMeetsZero |= oneOf[w] & sets.zero(w)[j];
        }
        // The bitwise | tests both directions without a branch and counts a slot once even when
        // both hold. With zero 0011, one 0100 and slot sets '0' = 0001, '1' = 0110, the first
        // meeting is 0010, the second is empty, so 1 is added.
        nested += static_cast<std::int64_t>((zeroMeetsOne == 0) | (oneMeetsZero == 0));
    }
    return nested;
}

inline __attribute__((always_inline)) std::int64_t nestedAny(const SetView& sets, const std::uint64_t* zero,
                                                             const std::uint64_t* one, int words, int begin,
                                                             int end) {
    return words <= 1 ? nestedRun<1>(sets, zero, one, begin, end) : nestedRun<2>(sets, zero, one, begin, end);
}

std::int64_t nestedPortable(const SetView& sets, const std::uint64_t* zero, const std::uint64_t* one, int words,
                            int begin, int end) {
    return nestedAny(sets, zero, one, words, begin, end);
}

#if defined(__x86_64__)
// Nothing here checks the processor: a caller may ask for the native form only where AVX2 is
// present.
__attribute__((target("avx2"))) std::int64_t nestedNative(const SetView& sets, const std::uint64_t* zero,
                                                          const std::uint64_t* one, int words, int begin,
                                                          int end) {
    return nestedAny(sets, zero, one, words, begin, end);
}
#else
std::int64_t nestedNative(const SetView& sets, const std::uint64_t* zero, const std::uint64_t* one, int words,
                          int begin, int end) {
    return nestedAny(sets, zero, one, words, begin, end);
}
#endif

}  // namespace

std::int64_t countNested(KernelSet kernels, const SetView& sets, const std::uint64_t* zero,
                         const std::uint64_t* one, int words, int begin, int end) {
    return kernels == KernelSet::native ? nestedNative(sets, zero, one, words, begin, end)
                                        : nestedPortable(sets, zero, one, words, begin, end);
}

}  // namespace kelm::golven
