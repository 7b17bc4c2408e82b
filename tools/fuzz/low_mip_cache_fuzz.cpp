// A fuzzed low-mip cache "zorv-low-mip-cache.bin" loaded on a device that only records
// (`loadLowMipCache`): every copy it records must lie inside the one buffer of the file. Input:
// the file.

#include <cstdio>
#include <cstdlib>

#include "texture_copies.h"
#include "zorv/texture_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Zorv::testing::FakeDevice device;
    Zorv::testing::FakeCommandList list;
    std::unique_ptr<brell::RenderBuffer> buffer;
    Zorv::LowMipTextureMap textures;
    std::uint64_t bytes = 0;
    if (!Zorv::TextureCache::loadLowMipCache(device, list, {data, size}, buffer, textures, bytes) ||
        textures.empty()) {
        return 0;
    }
    if (!fuzz::copies_inside(list, buffer.get(), size)) {
        std::fprintf(stderr, "low_mip_cache fuzz: a copy from outside the file\n");
        std::abort();
    }
    return 0;
}
