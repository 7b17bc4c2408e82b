#pragma once

// One texture of the texture cache: a TMEM upload or a replacement image. Images are made from
// RGBA pixels or from DDS files by recording their upload on a command list that the caller
// executes; the texture is left in copy-destination layout.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/load_tile.h"

namespace Zorv {

// The widest and tallest image made from a file, the largest 2D texture of Direct3D 12 and of
// common Vulkan devices. A file that declares more is refused before anything is allocated for it.
inline constexpr uint32_t MaxImageExtent = 16384;
// The most texels a PNG file may decode to: 256 MiB of RGBA, an 8192 x 8192 image. Its data can be
// deflated a thousand times smaller, so its size alone bounds nothing.
inline constexpr uint64_t MaxDecodedImageTexels = uint64_t(8192) * 8192;

struct Texture {
    uint64_t creationFrame = 0;                     // 0 for images
    std::unique_ptr<brell::RenderTexture> texture;  // what shaders sample
    std::unique_ptr<brell::RenderTexture> tmem;     // the raw TMEM bytes (TMEM textures only)
    brell::RenderFormat format = brell::RenderFormat::UNKNOWN;
    uint32_t width = 0;  // texels; DDS images rounded up to whole blocks
    uint32_t height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    uint32_t mipLevels = 0;      // 1 for RGBA images, 0 for TMEM textures
    uint64_t memorySize = 0;     // bytes of the image's staging data, the unit of the pool's accounting
    std::vector<uint8_t> bytes;  // the TMEM contents, kept so that replacements can be resolved again
    bool decoded = false;

    // Makes an R8G8B8A8_UNORM texture from pixels, height rows of rowBytes bytes each, and records
    // its copy from a new staging buffer put into stagingBuffer, which the caller keeps until the
    // list has run. False, with nothing recorded, when the size is empty, the rows are too short or
    // the device made no texture or buffer.
    bool setRGBA32(brell::RenderDevice& device, brell::RenderCommandList& commandList, const uint8_t* pixels,
                   uint32_t width, uint32_t height, uint32_t rowBytes,
                   std::unique_ptr<brell::RenderBuffer>& stagingBuffer);

    // Makes the texture from a DDS file with all its mip levels in the file's own format (only the
    // first slice, layer or face). False, with nothing recorded, for a rejected header, a format
    // without render format, a cube map, a side longer than MaxImageExtent, more mip levels than
    // the size allows or levels that run past the end of the file.
    bool setDDS(brell::RenderDevice& device, brell::RenderCommandList& commandList, std::span<const uint8_t> bytes,
                std::unique_ptr<brell::RenderBuffer>& stagingBuffer);
};

}  // namespace Zorv
