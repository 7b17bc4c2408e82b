// Cartridge ROM reads: the copy the game's loader and DMA thread run for every asset.

#include <benchmark/benchmark.h>

#include <vector>

#include "vantor/pi.h"

namespace {

void rom_read(benchmark::State& state) {
    const auto length = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> rom(length + 16, 0x5A);
    std::vector<std::uint8_t> memory(length + 16);
    vantor::set_rom_image(rom);
    for (auto _ : state) {
        vantor::do_rom_read(memory.data(), vantor::kseg0_base, vantor::pi_rom_base + 4, length);
        benchmark::DoNotOptimize(memory.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
    vantor::set_rom_image({});
}
BENCHMARK(rom_read)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
