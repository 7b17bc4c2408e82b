// Matching a key seen before, against XXH3-64 of the same 88 bytes alone (the goal: under three
// times the hash), and the memory that 10,000 new keys add to the library's caches.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <xxhash.h>

#include "zorv/preset_library.h"

namespace Zorv {
namespace {

DrawCallKey keyNumber(uint64_t n) {
    DrawCallKey key;
    key.tmemHashes = {n * 0x9E3779B97F4A7C15ull, n + 1};
    key.combineL = 0xFC121824;
    key.combineH = 0xFF33FFFF;
    key.otherModeL = 0x00552078;
    key.otherModeH = 0xEF082CF0;
    key.geometryMode = static_cast<uint32_t>(n);
    return key;
}

// A library that answers a frame's worth of distinct keys, every one with a material.
struct Library {
    PresetLibrary library;
    std::map<std::string, PresetMaterial> materials;
    std::vector<DrawCallKey> keys;

    explicit Library(uint32_t keyCount) {
        materials["chrome"].description.roughnessFactor = 0.1f;
        PresetDrawCall all;
        all.enabled = true;
        all.materialPresetName = "chrome";
        library.drawCallPresets["all"] = all;
        for (uint32_t i = 0; i < keyCount; i++) {
            keys.push_back(keyNumber(i));
            library.matchDrawCallPresets(keys.back(), materials);
        }
    }
};

void BM_HashOfTheKeyImage(benchmark::State& state) {
    const Library fixture(1000);
    size_t i = 0;
    for (auto _ : state) {
        const DrawCallKey& key = fixture.keys[i++ % fixture.keys.size()];
        benchmark::DoNotOptimize(XXH3_64bits(&key, sizeof(key)));
    }
}
BENCHMARK(BM_HashOfTheKeyImage);

void BM_MatchAKeySeenBefore(benchmark::State& state) {
    Library fixture(1000);
    size_t i = 0;
    for (auto _ : state) {
        const DrawCallKey& key = fixture.keys[i++ % fixture.keys.size()];
        benchmark::DoNotOptimize(fixture.library.matchDrawCallPresets(key, fixture.materials));
    }
}
BENCHMARK(BM_MatchAKeySeenBefore);

// Bytes in use after 10,000 new keys, each with one entry, less the bytes before.
void BM_MemoryOfTenThousandNewKeys(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Library fixture(0);
        std::vector<DrawCallKey> keys;
        for (uint64_t n = 0; n < 10000; n++) keys.push_back(keyNumber(n));
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        for (const DrawCallKey& key : keys) fixture.library.matchDrawCallPresets(key, fixture.materials);
        state.PauseTiming();
        bytes = static_cast<double>(mallinfo2().uordblks - before);
        state.ResumeTiming();
    }
    state.counters["bytes_per_10000_keys"] = bytes;
}
BENCHMARK(BM_MemoryOfTenThousandNewKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Zorv
