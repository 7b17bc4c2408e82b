#pragma once

// Recording a copy from a staging buffer into one mip level of a texture.

#include <cstdint>
#include <memory>

#include "brell/render_interface.h"

namespace Zorv::texture_upload {

struct LevelCopy {
    brell::RenderTexture* texture = nullptr;
    uint32_t level = 0;
    brell::RenderFormat format = brell::RenderFormat::UNKNOWN;
    uint32_t width = 0;  // texels of the level
    uint32_t height = 0;
    uint32_t rowWidth = 0;  // texels from one row of the buffer to the next
    uint64_t offset = 0;    // bytes into the buffer
};

inline void recordCopy(brell::RenderCommandList& commandList, const brell::RenderBuffer& buffer,
                       const LevelCopy& copy) {
    brell::RenderTextureCopyLocation destination;
    destination.texture = copy.texture;
    destination.type = brell::RenderTextureCopyType::SUBRESOURCE;
    destination.subresource = {copy.level, 0};
    brell::RenderTextureCopyLocation source;
    source.buffer = &buffer;
    source.type = brell::RenderTextureCopyType::PLACED_FOOTPRINT;
    source.placedFootprint = {copy.format, copy.width, copy.height, 1, copy.rowWidth, copy.offset};
    commandList.copyTextureRegion(destination, source);
}

inline std::unique_ptr<brell::RenderBuffer> createUploadBuffer(brell::RenderDevice& device, uint64_t size) {
    brell::RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = brell::RenderHeapType::UPLOAD;
    return device.createBuffer(desc);
}

}  // namespace Zorv::texture_upload
