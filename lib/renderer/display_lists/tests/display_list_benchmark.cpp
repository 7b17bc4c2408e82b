// Identification of a microcode pair against a database shaped like the full one, and the command
// loop against a loop that only reads the same words.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdio>
#include <vector>

#include "testsupport/display_list_harness.h"

namespace {

using namespace Zorv;
namespace gbi = testsupport::gbi;

constexpr uint32_t textAddress = 0x100000;
constexpr uint32_t dataAddress = 0x110000;

// 94 text rows from 0xEA0 to 0x18D0 bytes and 105 data rows from 0x390 to 0xFC0, each its own
// size, none matching but the largest of each: every pass takes a digest per row.
struct FullDatabase {
    FullDatabase() {
        testsupport::teachMicrocode(h.rdram, "F3DEX2.fifo 2.08", textAddress, dataAddress, 0x18D0, 0xFC0);
        addRows(gbiTextDatabase, 93, 0xEA0, 0x18C8);
        addRows(gbiDataDatabase, 104, 0x390, 0xFB8);
    }

    static void addRows(std::vector<GBIDatabaseEntry>& table, uint32_t count, uint32_t smallest, uint32_t largest) {
        for (uint32_t i = 0; i < count; i++) {
            GBIDatabaseEntry row;
            row.size = (smallest + (largest - smallest) * i / (count - 1)) & ~7u;
            row.hash = 0x9E3779B97F4A7C15ull * (i + 1);
            row.gbis[row.gbiCount++] = findGBIDescriptor("F3DEX2.fifo 2.08");
            addGBIDatabaseEntry(table, row);
        }
    }

    ~FullDatabase() {
        gbiTextDatabase = savedText;
        gbiDataDatabase = savedData;
    }

    std::vector<GBIDatabaseEntry> savedText = gbiTextDatabase;
    std::vector<GBIDatabaseEntry> savedData = gbiDataDatabase;
    testsupport::DisplayListHarness h;
};

void identifyFullDatabase(benchmark::State& state) {
    FullDatabase database;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            database.h.processor.gbiManager.identify(database.h.state.rdram, textAddress, dataAddress));
    }
    state.counters["textRows"] = static_cast<double>(gbiTextDatabase.size());
    state.counters["dataRows"] = static_cast<double>(gbiDataDatabase.size());
}
BENCHMARK(identifyFullDatabase)->Unit(benchmark::kMicrosecond);

// The floor: one one-shot hash of each whole segment.
void hashBothSegmentsOnce(benchmark::State& state) {
    testsupport::PhysicalRdram rdram;
    testsupport::writeSegment(rdram, textAddress, 0x18D0, 1);
    testsupport::writeSegment(rdram, dataAddress, 0xFC0, 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(XXH3_64bits(rdram.base() + textAddress, 0x18D0));
        benchmark::DoNotOptimize(XXH3_64bits(rdram.base() + dataAddress, 0xFC0));
    }
}
BENCHMARK(hashBothSegmentsOnce)->Unit(benchmark::kMicrosecond);

constexpr uint32_t noopCount = 1000000;

void processNoops(benchmark::State& state) {
    testsupport::DisplayListHarness h;
    h.useFamily(GBIFamily::F3DEX2);
    gbi::Commands commands(noopCount, gbi::f3dex2::noop());
    commands += gbi::f3dex2::endDisplayList();
    h.rdram.writeCommands(0, commands);
    for (auto _ : state) h.processor.processTask(8);
    state.SetItemsProcessed(state.iterations() * noopCount);
}
BENCHMARK(processNoops)->Unit(benchmark::kMillisecond);

// Reading the same words and nothing more.
void readNoops(benchmark::State& state) {
    testsupport::PhysicalRdram rdram;
    gbi::Commands commands(noopCount, gbi::f3dex2::noop());
    rdram.writeCommands(0, commands);
    const auto* words = reinterpret_cast<const DisplayListCommand*>(rdram.base());
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < noopCount; i++) sum += words[i].w0 ^ words[i].w1;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * noopCount);
}
BENCHMARK(readNoops)->Unit(benchmark::kMillisecond);

}  // namespace
