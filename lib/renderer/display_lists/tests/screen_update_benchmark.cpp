// A screen update of an unchanged 320 x 240 16-bit VI over a framebuffer the renderer knows,
// against its floor: two XXH3 passes and a copy of the 153,600 displayed bytes.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstring>
#include <vector>

#include "testsupport/display_list_harness.h"
#include "vi_fixture.h"

namespace {

constexpr uint32_t imageAddress = 0x100000;
constexpr uint32_t imageBytes = 320 * 240 * 2;

void unchangedScreenUpdate(benchmark::State& bench) {
    testsupport::DisplayListHarness h;
    h.state.framebufferManager.get(imageAddress, 2, 320, 240);
    const Zorv::VI vi = Zorv::testing::ntscShowing(imageAddress);
    h.state.updateScreen(vi, false);
    for (auto _ : bench) h.state.updateScreen(vi, false);
    bench.counters["presents"] = static_cast<double>(h.state.presentCounter);
}
BENCHMARK(unchangedScreenUpdate)->Unit(benchmark::kMicrosecond);

void twoHashesAndACopy(benchmark::State& bench) {
    testsupport::DisplayListHarness h;
    std::vector<uint8_t> copy(imageBytes);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(XXH3_64bits(h.rdram.base() + imageAddress, imageBytes));
        std::memcpy(copy.data(), h.rdram.base() + imageAddress, imageBytes);
        benchmark::DoNotOptimize(XXH3_64bits(copy.data(), imageBytes));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(twoHashesAndACopy)->Unit(benchmark::kMicrosecond);

}  // namespace
