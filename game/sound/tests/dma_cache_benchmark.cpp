// The sample DMA cache over one audio frame: the frame's clean, then one request per voice (17)
// for a chunk of its samples, every one answered from a cached buffer as in steady play. Reports
// how many times faster than real time (60 frames a second) it runs.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/addresses.h"
#include "game/audio_manager.h"
#include "game/call.h"
#include "game/sections.h"
#include "testsupport/game_harness.h"

namespace {

constexpr std::uint32_t buffers = 0x80400000;
constexpr std::uint32_t buffer_memory = 0x80410000;
constexpr std::uint32_t requests = 0x80430000;
constexpr std::uint32_t reply_slots = 0x80431000;
constexpr std::uint32_t buffer_count = 29;
constexpr std::int32_t buffer_size = 2048;
constexpr std::uint32_t voices = 17;
constexpr std::uint32_t sample_rom = 0x100000;

void dma_cache_frame(benchmark::State& state) {
    using namespace game;
    testsupport::Rdram rdram;
    testsupport::SyntheticRom rom{sample_rom + buffer_count * buffer_size};
    testsupport::FakeConsoleOs os{rdram};
    os.rom = &rom;
    vantor::RegisterContext ctx{};
    vantor::reset_register_context(ctx);
    ctx.r29 = static_cast<std::int32_t>(testsupport::harness_stack_top);
    for (const FunctionEntry& entry : main_code_section().functions) {
        vantor::set_function_at(entry.address, entry.function);
    }
    std::uint8_t* memory = rdram.base();

    // The cache as the audio manager creates it: the buffers in one list, all free.
    for (std::uint32_t i = 0; i < buffer_count; ++i) {
        const SampleDmaBuffer buffer{memory, buffers + SampleDmaBuffer::size * i};
        buffer.next().set(i + 1 < buffer_count ? buffer.address() + SampleDmaBuffer::size : 0);
        buffer.previous().set(i > 0 ? buffer.address() - SampleDmaBuffer::size : 0);
        buffer.buffer().set(buffer_memory + static_cast<std::uint32_t>(buffer_size) * i);
    }
    dma_buffers_u32_8019E99C.set(memory, buffers);
    dma_requests_u32_8019E9A0.set(memory, requests);
    dma_buffer_size_s32_8019E9A8.set(memory, buffer_size);
    audio_frame_count_u32_800A8170.set(memory, 0);
    dma_started_u32_800A8174.set(memory, 0);
    SampleDmaState{memory}.initialised().set(0);
    call(memory, &ctx, address::os_create_message_queue, dma_reply_queue_8019E980, reply_slots, 2 * buffer_count);
    call(memory, &ctx, init_sample_dma, 0x80432000);

    // Voice v reads its own stretch, a buffer apart, a chunk further each frame within it.
    std::uint32_t chunk = 0;
    const auto frame = [&] {
        call(memory, &ctx, clean_dma_buffers);
        for (std::uint32_t v = 0; v < voices; ++v) {
            benchmark::DoNotOptimize(call(memory, &ctx, sample_dma_callback,
                                          sample_rom + static_cast<std::uint32_t>(buffer_size) * v + 90 * chunk, 90, 0));
        }
        chunk = (chunk + 1) % 20;
    };
    frame();
    const std::uint32_t fetched = os.dma_count;
    for (auto _ : state) {
        frame();
    }
    if (os.dma_count != fetched) {
        state.SkipWithError("a steady frame missed the cache");
    }
    state.counters["times_real_time"] = benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate);
    for (const FunctionEntry& entry : main_code_section().functions) {
        vantor::set_function_at(entry.address, nullptr);
    }
}

}  // namespace

BENCHMARK(dma_cache_frame);
