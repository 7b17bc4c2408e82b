// Change detection against the bare hash of the same bytes, the lookups of a texture load, the
// steady state of the framebuffer operations' second pass, which must allocate nothing, and the
// byte-swapped copy of a 320 by 240 16-bit image against memcpy (goal: at most 1.5 times).

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "recording_passes.h"
#include "zorv/byte_swap.h"
#include "zorv/rdram.h"

namespace {

// Relaxed order is enough, because the benchmark reads the total on the same thread that did the
// counted work.
std::atomic<uint64_t> allocations{0};
// Raised only around the measured round and per thread, so allocations by other threads or by
// setup do not enter the count.
thread_local bool countingAllocations = false;

}  // namespace

// The replacements pair malloc with free; GCC sees only the new-expressions and warns of a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (countingAllocations) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace Zorv {
namespace {

// 153600 bytes, or 0x25800, which is less than the spacing of the framebuffers below, so they
// never overlap.
constexpr uint32_t framebufferBytes = 320 * 240 * 2;

// Four drawn 320 by 240 16-bit framebuffers over RDRAM.
struct FourFramebuffers {
    // The last framebuffer starts at 0x1C0000 and ends at 0x1E5800, well inside the 0x400000
    // bytes.
    FourFramebuffers() : rdram(0x400000, 0x5A) {
        for (uint32_t i = 0; i < 4; i++) {
            Framebuffer& framebuffer = manager.get(0x100000 + i * 0x40000, 2, 320, 240);
            // Hashing covers the drawn bytes only; left at zero, there would be nothing to
            // measure.
            framebuffer.maxDrawnBytes = framebufferBytes;
        }
        // Stores the hashes that checkRDRAMChanges compares with. The memory is not written
        // afterwards, so the loop times the case where nothing changed.
        manager.hashRDRAMContents(RDRAM(rdram.data(), rdram.size()));
    }
    std::vector<uint8_t> rdram;
    FramebufferManager manager;
};

void byteSwappedCopy(benchmark::State& state) {
    std::vector<uint8_t> memory(0x200000, 0x5A);
    const RDRAM rdram(memory.data(), memory.size());
    std::vector<uint8_t> upload(framebufferBytes);
    for (auto _ : state) {
        readConsoleBytes(rdram, 0x100000, upload.data(), framebufferBytes);
        // These two calls make the compiler treat the buffer as read and memory as changed, so the
        // copy cannot be dropped or moved out of the loop.
        benchmark::DoNotOptimize(upload.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t{framebufferBytes} * state.iterations());
}
BENCHMARK(byteSwappedCopy);

void memcpyOfTheSameBytes(benchmark::State& state) {
    std::vector<uint8_t> memory(0x200000, 0x5A);
    std::vector<uint8_t> upload(framebufferBytes);
    for (auto _ : state) {
        std::memcpy(upload.data(), memory.data() + 0x100000, framebufferBytes);
        benchmark::DoNotOptimize(upload.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t{framebufferBytes} * state.iterations());
}
BENCHMARK(memcpyOfTheSameBytes);

void checkRDRAMChanges(benchmark::State& state) {
    FourFramebuffers setup;
    const RDRAM view(setup.rdram.data(), setup.rdram.size());
    std::vector<Framebuffer*> changed;
    for (auto _ : state) {
        // The false leaves the stored hashes as they are, so each iteration does the same work.
        setup.manager.checkRDRAMChanges(view, changed, false);
        benchmark::DoNotOptimize(changed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * framebufferBytes);
}
BENCHMARK(checkRDRAMChanges);

// The floor: XXH3 of the same four ranges.
void hashSameBytes(benchmark::State& state) {
    FourFramebuffers setup;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 4; i++) {
            benchmark::DoNotOptimize(XXH3_64bits(setup.rdram.data() + 0x100000 + i * 0x40000, framebufferBytes));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * framebufferBytes);
}
BENCHMARK(hashSameBytes);

void findRegionAmongEightFramebuffers(benchmark::State& state) {
    FramebufferManager manager;
    for (uint32_t i = 0; i < 8; i++) {
        // Rising stamps give each framebuffer its own age, as draws would.
        manager.get(0x100000 + i * 0x30000, 2, 320, 240).modificationStamp = manager.nextModificationStamp();
    }
    // Row 100 of the framebuffer at index 5. Rows are 640 bytes, so the range covers 16 whole rows
    // from column 0, which regionFromAddress can turn into a rectangle.
    const uint32_t start = 0x100000 + 5 * 0x30000 + 640 * 100;
    FramebufferTile tile;
    for (auto _ : state) {
        Framebuffer* framebuffer = manager.findMostRecentOverlapping(start, start + 640 * 16);
        benchmark::DoNotOptimize(manager.regionFromAddress(*framebuffer, start, start + 640 * 16, 0, 0, tile));
        benchmark::DoNotOptimize(tile);
    }
}
BENCHMARK(findRegionAmongEightFramebuffers);

void performPairOperationsSteadyState(benchmark::State& state) {
    testing::RecordingGpu gpu;
    testing::RecordingPasses passes(gpu.device);
    const auto palette = gpu.device.createTexture({});
    passes.palettes[0xABC] = palette.get();
    FramebufferManager manager;
    RenderTargetManager renderTargets;
    FramebufferChangePool changes;
    RDRAMStorage storage;
    RenderTargetSet resized;
    Framebuffer& framebuffer = manager.get(0x100000, 2, 320, 240);
    framebuffer.lastWriteType = writeTypeColor;
    std::vector<FramebufferOperation> operations(5);
    // Slots 0 and 1 copy tiles 1 and 2, slots 2 and 3 reinterpret them into ids 3 and 4, and slot
    // 4 writes changes. Copies stand before the reinterpretations that read them. Tile 1 covers
    // rows 32 to 48, tile 2 rows 64 to 80.
    for (uint64_t id = 1; id <= 2; id++) {
        FramebufferTile tile{0x100000, 2, 0, {}, 0, uint32_t(id) * 32, 64, uint32_t(id) * 32 + 16, 64, 0};
        FramebufferOperation::makeTileCopy(operations[id - 1], id, tile);
        FramebufferOperation::makeReinterpretTile(operations[id + 1], id, 2, 0, id + 2, 1, 2, 1, 1, 0, 0, 0xFFFFFFFF,
                                                  0xFFFFFFFF, id == 1 ? 0xABC : 0, 0, 0);
    }
    FramebufferOperation::makeWriteChanges(operations[4], 0x100000,
                                           changes.use(&gpu.worker, false, 320, 240, false).id);
    const Vector4 scale{2.0f, 2.0f, 0.0f, 0.0f};
    // The first pass runs once outside the timed loop, so the loop measures performPairOperations
    // alone.
    manager.performOperations(&gpu.worker, operations, scale, renderTargets, resized);
    // Emptying the recorders before each round keeps their contents from growing with the number
    // of iterations, which would show up as allocations of the test's own.
    const auto round = [&] {
        gpu.list().clear();
        passes.calls.clear();
        passes.paletteLookups.clear();
        manager.resetOperationCount();
        manager.performPairOperations(&gpu.worker, changes, storage, passes, operations, renderTargets, scale, 0, 1);
    };
    // The first round makes the descriptor sets and the dummy palette, the second fills the
    // recorder's storage for the steady sequence of commands.
    round();
    round();

    allocations = 0;
    for (auto _ : state) {
        countingAllocations = true;
        round();
        countingAllocations = false;
    }
    // Shown per iteration: 10 allocations in 5 rounds read as 2. The check below uses the raw
    // total, so even one allocation in the whole run fails.
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    if (allocations != 0) state.SkipWithError("the steady state allocated");
}
BENCHMARK(performPairOperationsSteadyState);

}  // namespace
}  // namespace Zorv
