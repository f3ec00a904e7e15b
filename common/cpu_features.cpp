/*
 * Probes the processor on the first call of cpuFeatures() and keeps the answer for the rest of the
 * process. Off x86-64 both flags stay false.
 */
#include "common/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kelm {

namespace {

CpuFeatures detect() {
    CpuFeatures features;
#if defined(__x86_64__)
    __builtin_cpu_init();
    features.native = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx2");
    if (features.native) {
        // AMD processors before family 19h run PDEP in microcode, at hundreds of cycles.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        __get_cpuid(1, &eax, &ebx, &ecx, &edx);
        const unsigned baseFamily = (eax >> 8) & 0xF;
        // The extended family counts only when the base field is 0xF: base 0xF plus extended 0xA
        // gives 0x19, the first family accepted below.
        const unsigned family = baseFamily == 0xF ? baseFamily + ((eax >> 20) & 0xFF) : baseFamily;
        features.fastDeposit = !__builtin_cpu_is("amd") || family >= 0x19;
    }
#endif
    return features;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = detect();
    return features;
}

}  // namespace kelm
