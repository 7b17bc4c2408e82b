// Staging fills of setRGBA32 and setDDS per MiB, each beside a plain memcpy of the same bytes in the
// same run (the goal is at least half its speed), and the decoding of a 1 MiB PNG.

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <cstring>
#include <vector>

#include "fake_device.h"
#include "test_images.h"
#include "zorv/texture_cache.h"

namespace {

using namespace Zorv;

// Staging buffers over one arena that is allocated and touched once, so that the fill is measured
// without the page faults of fresh memory.
struct ArenaBuffer final : brell::RenderBuffer {
    explicit ArenaBuffer(uint8_t* memory) : memory(memory) {}
    void* map(uint32_t, const brell::RenderRange*) override { return memory; }
    void unmap(uint32_t, const brell::RenderRange*) override {}
    std::unique_ptr<brell::RenderBufferFormattedView> createBufferFormattedView(brell::RenderFormat) override {
        return nullptr;
    }
    void setName(const std::string&) override {}
    uint64_t getDeviceAddress() const override { return 0; }
    uint8_t* memory;
};

struct ArenaDevice final : testing::FakeDevice {
    std::unique_ptr<brell::RenderBuffer> createBuffer(const brell::RenderBufferDesc& desc) override {
        if (arena.size() < desc.size) arena.assign(desc.size, 1);
        return std::make_unique<ArenaBuffer>(arena.data());
    }
    std::vector<uint8_t> arena;
};

constexpr uint32_t MiB = 1 << 20;

void copyBenchmark(benchmark::State& state, uint64_t bytes) {
    std::vector<uint8_t> source(bytes, 7), destination(bytes, 1);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// 512 x 512 has rows of 2048 bytes, copied in one piece; 500 x 524 has rows of 2000 bytes, copied one
// by one to a pitch of 2048.
void BM_SetRGBA32(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0));
    const uint32_t height = MiB / 4 / width;
    std::vector<uint8_t> pixels(uint64_t(width) * height * 4, 9);
    ArenaDevice device;
    testing::FakeCommandList list;
    std::unique_ptr<brell::RenderBuffer> staging;
    for (auto _ : state) {
        Texture texture;
        texture.setRGBA32(device, list, pixels.data(), width, height, width * 4, staging);
        benchmark::DoNotOptimize(device.arena.data());
        list.copies.clear();
        list.barrierCalls.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * pixels.size()));
}
BENCHMARK(BM_SetRGBA32)->Arg(512)->Arg(500);

void BM_MemcpyRGBA32(benchmark::State& state) { copyBenchmark(state, MiB); }
BENCHMARK(BM_MemcpyRGBA32);

// BC3 1024 x 1024 (rows of 4096 bytes, in one piece) and BC1 1000 x 1000 (rows of 2000 bytes), each
// with its full mip chain.
std::vector<uint8_t> bcFile(uint32_t fourCC, uint32_t size, uint64_t& dataBytes) {
    testing::DDSFields fields;
    fields.width = fields.height = size;
    fields.fourCC = fourCC;
    fields.mipCount = 0;
    for (uint32_t s = size; s > 0; s >>= 1) fields.mipCount++;
    const uint64_t blockBytes = fourCC == testing::fourCC("DXT5") ? 16 : 8;
    dataBytes = 0;
    for (uint32_t i = 0; i < fields.mipCount; i++) {
        const uint64_t blocks = (std::max(size >> i, 1u) + 3) / 4;
        dataBytes += blocks * blocks * blockBytes;
    }
    return testing::makeDDS(fields, dataBytes);
}

void BM_SetDDS(benchmark::State& state) {
    uint64_t dataBytes = 0;
    const std::vector<uint8_t> file = state.range(0) == 5 ? bcFile(testing::fourCC("DXT5"), 1024, dataBytes)
                                                          : bcFile(testing::fourCC("DXT1"), 1000, dataBytes);
    ArenaDevice device;
    testing::FakeCommandList list;
    std::unique_ptr<brell::RenderBuffer> staging;
    for (auto _ : state) {
        Texture texture;
        texture.setDDS(device, list, file, staging);
        benchmark::DoNotOptimize(device.arena.data());
        list.copies.clear();
        list.barrierCalls.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * dataBytes));
    state.SetLabel(state.range(0) == 5 ? "BC3 1024" : "BC1 1000");
}
BENCHMARK(BM_SetDDS)->Arg(5)->Arg(1);

void BM_MemcpyDDS(benchmark::State& state) {
    uint64_t dataBytes = 0;
    state.range(0) == 5 ? bcFile(testing::fourCC("DXT5"), 1024, dataBytes)
                        : bcFile(testing::fourCC("DXT1"), 1000, dataBytes);
    copyBenchmark(state, dataBytes);
}
BENCHMARK(BM_MemcpyDDS)->Arg(5)->Arg(1);

// A 512 x 512 RGBA image (1 MiB of pixels) with a pattern that compresses like a real texture.
void BM_DecodePNG(benchmark::State& state) {
    std::vector<uint8_t> pixels(MiB);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t((i / 4 % 512) ^ (i / 2048) ^ (i * 7 >> 5));
    std::vector<uint8_t> file;
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                            bytes + size);
    };
    stbi_write_png_to_func(append, &file, 512, 512, 4, pixels.data(), 512 * 4);
    ArenaDevice device;
    testing::FakeCommandList list;
    std::unique_ptr<brell::RenderBuffer> staging;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextureCache::loadTextureFromBytes(device, list, file, staging));
        list.copies.clear();
        list.barrierCalls.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * pixels.size()));
    state.SetLabel(std::to_string(file.size()) + " byte file");
}
BENCHMARK(BM_DecodePNG);

}  // namespace
