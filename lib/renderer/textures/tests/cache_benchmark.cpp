// TMEM hashing per texture, each beside one-shot XXH3-64 over as many bytes in the same run (the
// goal is within twice its time, under 1 us with the manager's set lookup); the texture map's
// look-up; and the latency of an upload batch of 1, 16 and 128 textures on lavapipe, to compare
// with each other.

#define XXH_STATIC_LINKING_ONLY
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <array>
#include <memory>
#include <random>

#include "testsupport/zorv_gpu.h"
#include "zorv/render_worker.h"
#include "zorv/shader_library.h"
#include "zorv/texture_cache.h"
#include "zorv/texture_hash.h"
#include "zorv/texture_manager.h"

namespace {

using namespace Zorv;

struct HashCase {
    LoadTile tile;  // fmt, siz, line, tmem, palette
    uint32_t width, height, tlut;
    size_t bytesHashed;  // texels, palette and the 12 bytes of parameters
};

// Texels count through every palette index, so colour-indexed textures hash whole palette blocks.
const HashCase hashCases[] = {
    {{0, 2, 8, 0, 0}, 32, 32, 0, 2048 + 12},              // RGBA16 32 x 32
    {{0, 2, 17, 0, 0}, 64, 32, 0, 32 * 128 + 12},         // RGBA16 64 x 32, padded rows, odd rows swapped
    {{2, 0, 2, 0, 0}, 32, 32, 0x8000, 512 + 128 + 12},    // CI4 32 x 32
    {{2, 1, 4, 0, 0}, 32, 32, 0x8000, 1024 + 2048 + 12},  // CI8 32 x 32
    {{0, 3, 8, 0, 0}, 32, 32, 0, 4096 + 12},              // RGBA32 32 x 32
};
const char* const hashCaseNames[] = {"RGBA16", "RGBA16 padded", "CI4", "CI8", "RGBA32"};

std::array<uint8_t, TMEMSize> countingTMEM() {
    std::array<uint8_t, TMEMSize> tmem;
    for (uint32_t i = 0; i < TMEMSize; i++) tmem[i] = uint8_t(i);
    return tmem;
}

void BM_HashTMEM(benchmark::State& state) {
    const HashCase& c = hashCases[state.range(0)];
    const auto tmem = countingTMEM();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hashTMEM(tmem, c.tile, c.width, c.height, int32_t(c.tlut), CurrentHashVersion));
    }
    state.SetLabel(hashCaseNames[state.range(0)]);
}
BENCHMARK(BM_HashTMEM)->DenseRange(0, 4);

void BM_OneShotXXH3(benchmark::State& state) {
    const HashCase& c = hashCases[state.range(0)];
    std::vector<uint8_t> bytes(c.bytesHashed, 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(bytes.data(), bytes.size()));
    state.SetLabel(hashCaseNames[state.range(0)]);
}
BENCHMARK(BM_OneShotXXH3)->DenseRange(0, 4);

// The game side's whole step for a texture already queued: hash and set lookup.
class NoQueue final : public TextureUploadQueue {
public:
    void queueGPUUploadTMEM(uint64_t, uint64_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const LoadTile&,
                            bool) override {}
};

void BM_HashAndUploadTile(benchmark::State& state) {
    const HashCase& c = hashCases[state.range(0)];
    const auto tmem = countingTMEM();
    TextureManager manager;
    NoQueue queue;
    for (uint64_t h = 0; h < 2000; h++) manager.uploadedHashes.insert(h * 0x9E3779B97F4A7C15ULL);
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.hashAndUploadTile(tmem, c.tile, queue, 0, c.width, c.height, int32_t(c.tlut)));
    }
    state.SetLabel(hashCaseNames[state.range(0)]);
}
BENCHMARK(BM_HashAndUploadTile)->DenseRange(0, 4);

void BM_UseTexture(benchmark::State& state) {
    constexpr uint32_t count = 2048;
    TextureMap map;
    std::vector<uint64_t> hashes;
    std::mt19937_64 random(7);
    for (uint32_t i = 0; i < count; i++) {
        hashes.push_back(random());
        auto* texture = new Texture;
        texture->width = texture->height = 32;
        map.add(hashes.back(), 0, texture);
    }
    TextureUse use;
    uint64_t frame = 1;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.useTexture(hashes[i], frame, use));
        i = (i + 769) % count;
        frame += i == 0;
    }
}
BENCHMARK(BM_UseTexture);

// Queue a batch of new textures and wait until they are in the map.
void BM_UploadBatch(benchmark::State& state) {
    testsupport::ZorvGpu gpu;
    if (!gpu.open()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        ShaderLibrary library(false, false);
        library.setupCommonShaders(gpu.renderInterface.get(), gpu.device.get());
        RenderWorker copyWorker(gpu.device.get(), "Texture Copy", brell::RenderCommandListType::COPY);
        TextureCache cache(gpu.worker.get(), &copyWorker, 1, &library);
        const auto tmem = countingTMEM();
        const LoadTile tile{0, 2, 8, 0, 0};
        uint64_t hash = 1;
        uint64_t frame = 0;
        for (auto _ : state) {
            for (int64_t i = 0; i < state.range(0); i++) {
                cache.queueGPUUploadTMEM(hash++, frame, tmem.data(), TMEMSize, 32, 32, 0, tile, true);
            }
            cache.waitForUploadQueue();
            state.PauseTiming();
            // Evict the batch so the map stays small.
            std::vector<uint64_t> evicted;
            frame += 1000;
            cache.evictTextures(frame, evicted);
            cache.incrementLock();
            cache.decrementLock();
            state.ResumeTiming();
        }
    }
    gpu.close();
}
BENCHMARK(BM_UploadBatch)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
