#include <stb_image.h>

#include <algorithm>
#include <climits>

#include "pack_files.h"
#include "texture_bytes.h"
#include "zorv/texture_cache.h"

namespace Zorv {

namespace {

constexpr uint32_t DDSMagic = 0x20534444;  // "DDS "
constexpr uint8_t PNGMagic[4] = {0x89, 'P', 'N', 'G'};

bool isPNG(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, PNGMagic);
}

struct DecodedImage {
    ~DecodedImage() { stbi_image_free(pixels); }
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

}  // namespace

std::unique_ptr<Texture> TextureCache::loadTextureFromBytes(brell::RenderDevice& device,
                                                            brell::RenderCommandList& commandList,
                                                            std::span<const uint8_t> bytes,
                                                            std::unique_ptr<brell::RenderBuffer>& stagingBuffer) {
    auto texture = std::make_unique<Texture>();
    if (bytes.size() >= 4 && texture_bytes::readU32(bytes, 0) == DDSMagic) {
        if (texture->setDDS(device, commandList, bytes, stagingBuffer)) return texture;
    } else if (isPNG(bytes) && bytes.size() <= INT_MAX) {
        // Only the re-entrant entry points: stream workers decode on several threads at once.
        DecodedImage image;
        int channels = 0;
        // The size the header declares is checked before the decoder allocates for it.
        if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &image.width, &image.height,
                                   &channels) ||
            image.width > int(MaxImageExtent) || image.height > int(MaxImageExtent) ||
            uint64_t(image.width) * uint64_t(image.height) > MaxDecodedImageTexels) {
            return nullptr;
        }
        image.pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &image.width, &image.height,
                                             &channels, 4);
        if (image.pixels != nullptr &&
            texture->setRGBA32(device, commandList, image.pixels, static_cast<uint32_t>(image.width),
                               static_cast<uint32_t>(image.height), static_cast<uint32_t>(image.width) * 4,
                               stagingBuffer)) {
            return texture;
        }
    }
    return nullptr;
}

std::unique_ptr<Texture> makePackImage(brell::RenderDevice& device, brell::RenderCommandList& commandList,
                                       const FileSystem& fileSystem, std::string_view path,
                                       std::span<const uint8_t> bytes,
                                       std::unique_ptr<brell::RenderBuffer>& stagingBuffer) {
    try {
        std::unique_ptr<Texture> texture = TextureCache::loadTextureFromBytes(device, commandList, bytes, stagingBuffer);
        if (texture == nullptr) printSkippedPackFile(fileSystem, path, "no PNG or DDS image that can be loaded");
        return texture;
    } catch (const std::exception& error) {
        // Sizes the image declares that the device cannot hold, or memory running out.
        printSkippedPackFile(fileSystem, path, error.what());
        return nullptr;
    }
}

}  // namespace Zorv
