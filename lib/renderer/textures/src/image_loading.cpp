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

// The decoder grows its buffer for the image data to what each data chunk declares before it
// reads the chunk, so a file of a few bytes could make it allocate gigabytes: the data of every
// chunk up to the end chunk must lie within the file.
bool pngChunksWithinFile(std::span<const uint8_t> bytes) {
    constexpr uint8_t EndChunk[4] = {'I', 'E', 'N', 'D'};
    size_t offset = 8;  // past the signature
    while (offset + 8 <= bytes.size()) {
        const uint8_t* header = bytes.data() + offset;
        const uint64_t length =
            uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
        if (length > bytes.size() - offset - 8) return false;
        if (std::equal(header + 4, header + 8, EndChunk)) return true;
        offset += 12 + length;  // length, type, data and CRC
    }
    return true;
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
        // What the header and the chunks declare is checked before the decoder allocates for it.
        if (!pngChunksWithinFile(bytes) ||
            !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &image.width, &image.height,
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
