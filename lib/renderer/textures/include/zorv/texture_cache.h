#pragma once

// The texture cache's image loading: replacement images from their file bytes and the low-mip
// cache of a pack. Both record the upload on the caller's command list; the caller executes it,
// keeps the staging or upload buffer alive until then, and moves the textures to shader-read
// layout.

#include <cstdint>
#include <memory>
#include <span>

#include "brell/render_interface.h"
#include "zorv/low_mip_cache.h"
#include "zorv/texture.h"

namespace Zorv {

class TextureCache {
public:
    // A DDS or PNG file, told apart by its magic; none for anything else or a file that does not
    // decode. PNG images are decoded to 8-bit RGBA.
    static std::unique_ptr<Texture> loadTextureFromBytes(brell::RenderDevice& device,
                                                         brell::RenderCommandList& commandList,
                                                         std::span<const uint8_t> bytes,
                                                         std::unique_ptr<brell::RenderBuffer>& stagingBuffer);

    // Reads every record of a low-mip cache file into lowMipTextures, skipping paths it already
    // holds, and adds the new textures' sizes to byteTotal. The whole file goes into one upload
    // buffer, put into uploadBuffer. False, with the map, the total and the list untouched, when any
    // record is malformed; an empty file is true.
    static bool loadLowMipCache(brell::RenderDevice& device, brell::RenderCommandList& commandList,
                                std::span<const uint8_t> bytes, std::unique_ptr<brell::RenderBuffer>& uploadBuffer,
                                LowMipTextureMap& lowMipTextures, uint64_t& byteTotal);
};

}  // namespace Zorv
