#pragma once
// What the processor offers beyond baseline x86-64, checked once at start-up, so that one
// portable binary runs everywhere and its kernels use POPCNT, BMI2 and AVX2 where present.
//
// Every kernel with a native form keeps its portable form too; both give the same results, and
// the tests run them against each other on the machine at hand.

namespace kelm {

enum class KernelSet {
    portable,  // baseline x86-64 (or another processor)
    native,    // POPCNT, BMI2 and AVX2 (x86-64-v3)
};

struct CpuFeatures {
    bool native = false;       // POPCNT, BMI, BMI2, AVX2
    bool fastDeposit = false;  // PDEP in a few cycles, not microcoded (older AMD processors)
};

const CpuFeatures& cpuFeatures();

// The kernels a run uses: native when the processor has them.
inline KernelSet kernelSet() {
    static const KernelSet kernels = cpuFeatures().native ? KernelSet::native : KernelSet::portable;
    return kernels;
}

}  // namespace kelm
