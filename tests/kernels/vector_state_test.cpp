// Every wide path returns with the upper halves of the vector registers
// clean, so that the host's own SSE code runs at full speed after a call.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/sliding_dot.hpp"
#include "kernels/spike_currents.hpp"
#include "kernels/upsample.hpp"
#include "tests/support/vector_state.hpp"

namespace {

#if defined(SPIKEFOLD_TEST_VECTOR_STATE)

struct KernelCall {
    const char* name;
    void (*run)(SimdPath path);
};

void slideLong(SimdPath path) {
    std::vector<double> x(4096, 0.5), h(9, 0.25), y(4096);
    forwardSlidingDotWith(path, DoubleMatrix{1, 4096, x.data()}, DoubleMatrix{1, 9, h.data()},
                          DoubleMatrix{1, 4096, y.data()});
}

void upsampleColumn(SimdPath path) {
    std::vector<double> x(512, 1.5), y(512 * 16);
    upsampleColumnsWith(path, DoubleMatrix{512, 1, x.data()}, planUpsample(16, 512),
                        DoubleMatrix{512 * 16, 1, y.data()});
}

void upsampleMatrix(SimdPath path) {
    std::vector<double> x(64 * 9, 1.5), y(64 * 5 * 9);
    upsampleColumnsWith(path, DoubleMatrix{64, 9, x.data()}, planUpsample(5, 64),
                        DoubleMatrix{64 * 5, 9, y.data()});
}

void pulseLong(SimdPath path) {
    std::vector<double> s = {3, 40.5, 41, 900, 2100}, h(37 * 2, 0.5), y(3000 * 2);
    sumSpikeCurrentsWith(path, SpikeSumStrategy::Automatic, DoubleMatrix{5, 1, s.data()},
                         DoubleMatrix{37, 2, h.data()}, 0, 2999, DoubleMatrix{3000, 2, y.data()});
}

const KernelCall kCalls[] = {
    {"slidedot", slideLong},
    {"densify, one column", upsampleColumn},
    {"densify, many columns", upsampleMatrix},
    {"pulsesum", pulseLong},
};

TEST(VectorState, EveryWidePathLeavesTheUpperRegistersClean) {
    if (!vectorstate::readable() || !simdPathAvailable(SimdPath::Avx2)) {
        GTEST_SKIP() << "this CPU has no AVX or does not report the register state in use";
    }
    // The check itself: dirty upper halves are seen, and vzeroupper clears them.
    vectorstate::clean();
    __asm__ volatile("vxorpd %%ymm0, %%ymm0, %%ymm0\n\tvaddpd %%ymm0, %%ymm0, %%ymm1" ::
                         : "xmm0", "xmm1");
    const bool seesDirty = vectorstate::dirtyUpper() != 0;
    vectorstate::clean();
    const bool seesClean = vectorstate::dirtyUpper() == 0;
    if (!seesDirty || !seesClean) {
        GTEST_SKIP() << "this CPU (or its hypervisor) does not report the register state in use "
                        "faithfully: dirty seen "
                     << seesDirty << ", clean seen " << seesClean;
    }

    // Every row of the table past the scalar and portable ones is wide.
    for (SimdPath path : kAllSimdPaths) {
        if (path == SimdPath::Scalar || path == SimdPath::Portable || !simdPathAvailable(path)) {
            continue;
        }
        for (const KernelCall& call : kCalls) {
            vectorstate::clean();
            call.run(path);
            const std::uint64_t dirty = vectorstate::dirtyUpper();
            EXPECT_EQ(dirty, 0u) << call.name << " on " << simdPathName(path)
                                 << " returned with upper register state 0x" << std::hex << dirty;
        }
    }
}

#endif

}  // namespace
