// A fuzzed replacement image file, a DDS header (`decodeDDSHeader`) and the texture made of it or
// of a PNG (`loadTextureFromBytes`) on a device that only records: the staging buffer must hold
// every copy, and no side may pass the largest image. Input: the file.

#include <cstdio>
#include <cstdlib>

#include "texture_copies.h"
#include "zorv/dds.h"
#include "zorv/texture_cache.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "dds_image fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Zorv::DDSDescriptor descriptor;
    (void)Zorv::decodeDDSHeader({data, size}, descriptor);

    Zorv::testing::FakeDevice device;
    Zorv::testing::FakeCommandList list;
    std::unique_ptr<brell::RenderBuffer> staging;
    const std::unique_ptr<Zorv::Texture> texture =
        Zorv::TextureCache::loadTextureFromBytes(device, list, {data, size}, staging);
    if (texture == nullptr) {
        return 0;
    }
    // DDS images are rounded up to whole blocks.
    if (texture->width > Zorv::MaxImageExtent + 3 || texture->height > Zorv::MaxImageExtent + 3) {
        fail("a side past the largest image");
    }
    const auto* buffer = static_cast<const Zorv::testing::FakeBuffer*>(staging.get());
    if (!fuzz::copies_inside(list, buffer, buffer->bytes.size())) {
        fail("a copy from outside the staging buffer");
    }
    return 0;
}
