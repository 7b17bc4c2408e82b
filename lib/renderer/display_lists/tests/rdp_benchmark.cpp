// TMEM replays against a plain copy of the bytes they move, and one mixed frame through the
// display-list loop: geometry with state changes, TMEM loads and texture rectangles; then the same
// frame closed by a full sync (the texture cache a fake, no GPU to wait for).
#include <benchmark/benchmark.h>

#include <cstring>

#include "allocation_counter.h"
#include "geometry_frame.h"
#include "zorv/texture_manager.h"

namespace {

using namespace Zorv;
using namespace Zorv::testing;

// Mixed loads space their sixteen images 0x1040 bytes apart and the frame's list 0x1000. An image
// of 32 x 32 16-bit texels takes 0x800, so neighbours don't overlap in either case.
constexpr uint32_t imageAddress = 0x200000;
constexpr uint32_t loadCount = 300;

// Tile loads of 32 x 32 16-bit texels, blocks of 2 KiB and 256-entry palettes, in turn.
std::vector<LoadOperation> mixedLoads(uint32_t& bytes, int only = -1) {
    std::vector<LoadOperation> loads;
    // Starts from zero because each load below adds its 2048; all three kinds write the same
    // amount, so the total is 300 x 2048 = 614400 whatever `only` selects.
    bytes = 0;
    for (uint32_t i = 0; i < loadCount; i++) {
        LoadOperation load;
        load.texture = {imageAddress + (i % 16) * 0x1040, 0, 2, 32};
        load.tile.siz = 2;
        // A negative `only` cycles through the kinds, 100 loads of each; 0, 1 or 2 picks one kind
        // for the whole list.
        switch (only >= 0 ? only : i % 3) {
            case 0:
                load.type = loadTypeTile;
                // Counted in 64-bit words: 32 texels of 2 bytes are 64 bytes, so 8 words a row.
                // The corners are in quarter texels and inclusive, hence 31 * 4.
                load.tile.line = 8;
                load.tile.lrs = 31 * 4;
                load.tile.lrt = 31 * 4;
                bytes += 2048;
                break;
            case 1:
                load.type = loadTypeBlock;
                // A block's last texel is a plain index: 1024 texels of 2 bytes make 2048 bytes.
                load.tile.lrs = 1023;
                // For a block this field is the row counter's step per 64-bit word, in 2048ths:
                // 2048 / 0x100 = 8 words, the same 64-byte row as the tile load.
                load.tile.lrt = 0x100;
                bytes += 2048;
                break;
            default:
                load.type = loadTypePalette;
                load.tile.siz = 0;
                // Word 256 starts TMEM's upper half, where palettes lie; 256 entries of 2 bytes,
                // each written four times, fill its 2048 bytes.
                load.tile.tmem = 256;
                load.tile.lrs = 255 * 4;
                bytes += 2048;  // each entry four times
                break;
        }
        loads.push_back(load);
    }
    return loads;
}

void loadReplay(benchmark::State& bench) {
    GeometryScene scene(GBIFamily::F3DEX2);
    uint32_t bytes = 0;
    const std::vector<LoadOperation> loads = mixedLoads(bytes, static_cast<int>(bench.range(0)));
    RDP& rdp = scene.rdp;
    for (auto _ : bench) {
        for (const LoadOperation& load : loads) {
            if (load.type == loadTypeTile) {
                rdp.replayTileLoad(load.tile, load.texture, false);
            } else if (load.type == loadTypeBlock) {
                rdp.replayBlockLoad(load.tile, load.texture, false);
            } else {
                rdp.replayTLUTLoad(load.tile, load.texture, false);
            }
        }
        // Makes the TMEM pointer escape, so that the compiler has to treat the replayed bytes as
        // used.
        benchmark::DoNotOptimize(rdp.tmem.data());
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * bytes);
}
// -1 is the mix, then tiles, blocks and palettes alone.
BENCHMARK(loadReplay)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The bytes the loads write into TMEM, each load's copied with one memcpy.
void loadMemcpyBaseline(benchmark::State& bench) {
    GeometryScene scene(GBIFamily::F3DEX2);
    uint32_t bytes = 0;
    // The default mix, so the byte rate compares with loadReplay's -1 run.
    const std::vector<LoadOperation> loads = mixedLoads(bytes);
    const uint8_t* rdram = scene.h.rdram.base();
    uint8_t* tmem = scene.rdp.tmem.data();
    for (auto _ : bench) {
        for (const LoadOperation& load : loads) {
            std::memcpy(tmem, rdram + load.texture.address, 2048);
            // Each copy lands on the same 2048 bytes; without this the compiler could drop those
            // that the next one overwrites.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(tmem);
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * bytes);
}
BENCHMARK(loadMemcpyBaseline)->Unit(benchmark::kMicrosecond);

constexpr uint32_t batches = 313;
constexpr uint32_t rectangleBatches = 200;

// Builds one list of 313 batches with 64 triangles each, 20032 in all. The first 300 batches also
// load a tile and the first 200 also draw a rectangle, so the last 13 only draw triangles.
Commands mixedFrameCommands(GeometryScene& scene) {
    Commands commands = frameSetup(scene);
    // Tile 0 serves every load below and has to be described before the first: 16-bit texels, 8
    // words a row, at TMEM word 0.
    commands += gbi::rdp::setTile(0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (uint32_t batch = 0; batch < batches; batch++) {
        const uint32_t address = frameVertexAddress(batch);
        if (batch < loadCount) {
            commands += gbi::rdp::setTextureImage(0, 2, 32, imageAddress + (batch % 16) * 0x1000);
            commands += gbi::rdp::loadTile(0, 0, 0, 31 * 4, 31 * 4);
        }
        commands += gbi::f3dex2::vertex(frameBatchVertices, 0, address);
        for (uint32_t t = 0; t < 32; t++) {
            // Four times a batch, after 7, 15, 23 and 31 triangle pairs. The value differs each
            // time, so no change repeats the colour already set.
            if (t % 8 == 7) commands += gbi::rdp::setEnvColor(batch * 32 + t);
            const uint32_t a = t % 24;
            commands += gbi::f3dex2::triangle2(a, a + 1, a + 8, a + 1, a + 9, a + 8);
        }
        if (batch < rectangleBatches) {
            // Screen coordinates are in quarter pixels: 16 x 16 pixels, one pixel further right
            // with each batch, at one texel a pixel.
            commands += gbi::rdp::texRect(4 * batch, 0, 4 * batch + 64, 64, 0, 0, 0, 0x400, 0x400,
                                          gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
        }
    }
    commands += gbi::f3dex2::endDisplayList();
    return commands;
}

void mixedFrame(benchmark::State& bench) {
    GeometryScene scene(GBIFamily::F3DEX2);
    scene.h.rdram.writeCommands(GeometryScene::listAddress, mixedFrameCommands(scene));
    // Untimed frames first, so that buffers grown on first use don't count as allocations of the
    // steady state.
    for (int i = 0; i < 3; i++) runFrame(scene);
    const uint64_t before = allocationCount();
    for (auto _ : bench) runFrame(scene);
    const uint64_t steady = allocationCount() - before;
    // The total over all timed iterations, not a figure per frame.
    bench.counters["allocations"] = static_cast<double>(steady);
    bench.counters["drawCalls"] = static_cast<double>(scene.workload().drawCallCount);
    bench.counters["loads"] = static_cast<double>(scene.data().loadOperations.size());
    bench.counters["triangles"] = static_cast<double>(scene.data().faceIndices.size() / 3);
    bench.counters["vertices"] = static_cast<double>(scene.data().worldIndices.size());
}
BENCHMARK(mixedFrame)->Unit(benchmark::kMicrosecond);

// A texture cache that takes every upload and keeps nothing.
struct DiscardedUploads final : TextureUploadQueue {
    void queueGPUUploadTMEM(uint64_t, uint64_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                            const LoadTile&, bool) override {}
};

void mixedFrameWithFullSync(benchmark::State& bench) {
    GeometryScene scene(GBIFamily::F3DEX2);
    DiscardedUploads uploads;
    // Set before the first frame, and `uploads` has to outlive every frame and sync below.
    scene.state.shared.textureUploads = &uploads;
    scene.h.rdram.writeCommands(GeometryScene::listAddress, mixedFrameCommands(scene));
    // Every workload of the ring once, so that each has grown.
    for (uint32_t i = 0; i < WorkloadQueue::ringSize + 1; i++) {
        runFrame(scene);
        scene.state.fullSync();
    }
    const uint64_t before = allocationCount();
    for (auto _ : bench) {
        runFrame(scene);
        scene.state.fullSync();
    }
    // Covers the frames and their syncs together, again summed over all iterations.
    bench.counters["allocations"] = static_cast<double>(allocationCount() - before);
}
BENCHMARK(mixedFrameWithFullSync)->Unit(benchmark::kMicrosecond);

}  // namespace
