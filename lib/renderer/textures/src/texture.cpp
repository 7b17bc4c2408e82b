#include "zorv/texture.h"

#include <array>
#include <cstring>
#include <numeric>

#include "texture_bytes.h"
#include "texture_upload.h"
#include "zorv/dds.h"

namespace Zorv {

namespace {

using namespace texture_bytes;
using texture_upload::LevelCopy;

// Copies keep rows at multiples of 256 bytes and levels at multiples of 512 bytes from the buffer's
// start, the placement rules that both graphics APIs accept.
constexpr uint32_t RowPitchAlignment = 256;
constexpr uint32_t LevelOffsetAlignment = 512;

void recordUpload(brell::RenderCommandList& commandList, brell::RenderTexture& texture,
                  const brell::RenderBuffer& buffer, std::span<const LevelCopy> copies) {
    const brell::RenderTextureBarrier barrier{&texture, brell::RenderTextureLayout::COPY_DEST};
    commandList.barriers(brell::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    for (const LevelCopy& copy : copies) texture_upload::recordCopy(commandList, buffer, copy);
}

// Where one mip level of a DDS file lies in the file and in the staging buffer.
struct DDSLevel {
    uint64_t source = 0;      // byte offset in the file
    uint64_t sourceRows = 0;  // rows of texels or blocks the file holds for the level
    uint64_t rowBytes = 0;
    uint64_t rowPitch = 0;
    uint64_t blockRows = 0;  // rows the texture's level takes, from the rounded height
    uint64_t offset = 0;     // byte offset in the staging buffer
};

brell::RenderTextureDimension textureDimension(DDSKind kind) {
    switch (kind) {
        case DDSKind::OneDimensional:
            return brell::RenderTextureDimension::TEXTURE_1D;
        case DDSKind::TwoDimensional:
            return brell::RenderTextureDimension::TEXTURE_2D;
        case DDSKind::ThreeDimensional:
            return brell::RenderTextureDimension::TEXTURE_3D;
        case DDSKind::Cube:
            break;
    }
    return brell::RenderTextureDimension::UNKNOWN;
}

// Writes every byte of the level's range once: the file's rows at their pitch, zeros in the rest.
void fillLevel(uint8_t* staging, const uint8_t* file, const DDSLevel& level) {
    uint8_t* destination = staging + level.offset;
    const uint8_t* source = file + level.source;
    if (level.rowPitch == level.rowBytes) {
        std::memcpy(destination, source, level.sourceRows * level.rowBytes);
    } else {
        const uint64_t padding = level.rowPitch - level.rowBytes;
        for (uint64_t row = 0; row < level.sourceRows; row++) {
            std::memcpy(destination, source, level.rowBytes);
            std::memset(destination + level.rowBytes, 0, padding);
            destination += level.rowPitch;
            source += level.rowBytes;
        }
    }
    const uint64_t missingRows = level.blockRows - level.sourceRows;
    std::memset(staging + level.offset + level.sourceRows * level.rowPitch, 0, missingRows * level.rowPitch);
}

}  // namespace

bool Texture::setRGBA32(brell::RenderDevice& device, brell::RenderCommandList& commandList, const uint8_t* pixels,
                        uint32_t imageWidth, uint32_t imageHeight, uint32_t rowBytes,
                        std::unique_ptr<brell::RenderBuffer>& stagingBuffer) {
    if (pixels == nullptr || imageWidth == 0 || imageHeight == 0 || rowBytes < uint64_t(imageWidth) * 4) {
        return false;
    }
    const uint64_t rowPitch = roundUp(rowBytes, RowPitchAlignment);
    const uint64_t stagingSize = imageHeight * rowPitch;

    brell::RenderTextureDesc desc;
    desc.dimension = brell::RenderTextureDimension::TEXTURE_2D;
    desc.width = imageWidth;
    desc.height = imageHeight;
    desc.format = brell::RenderFormat::R8G8B8A8_UNORM;
    std::unique_ptr<brell::RenderTexture> newTexture = device.createTexture(desc);
    std::unique_ptr<brell::RenderBuffer> buffer = texture_upload::createUploadBuffer(device, stagingSize);
    if (newTexture == nullptr || buffer == nullptr) return false;
    auto* staging = static_cast<uint8_t*>(buffer->map());
    if (staging == nullptr) return false;
    if (rowPitch == rowBytes) {
        std::memcpy(staging, pixels, stagingSize);
    } else {
        for (uint64_t row = 0; row < imageHeight; row++) {
            std::memcpy(staging + row * rowPitch, pixels + row * rowBytes, rowBytes);
        }
    }
    buffer->unmap();

    const LevelCopy copy{
        newTexture.get(), 0, desc.format, imageWidth, imageHeight, static_cast<uint32_t>(rowPitch / 4), 0};
    recordUpload(commandList, *newTexture, *buffer, {&copy, 1});
    texture = std::move(newTexture);
    stagingBuffer = std::move(buffer);
    format = desc.format;
    width = imageWidth;
    height = imageHeight;
    mipLevels = 1;
    memorySize = stagingSize;
    return true;
}

bool Texture::setDDS(brell::RenderDevice& device, brell::RenderCommandList& commandList, std::span<const uint8_t> bytes,
                     std::unique_ptr<brell::RenderBuffer>& stagingBuffer) {
    DDSDescriptor dds;
    if (decodeDDSHeader(bytes, dds)) return false;
    const brell::RenderFormat renderFormat = dxgiToRenderFormat(dds.dxgiFormat);
    // Neither an image without a format nor a cube map (which has no texture dimension here) can
    // be created.
    if (renderFormat == brell::RenderFormat::UNKNOWN || dds.kind == DDSKind::Cube) return false;
    if (dds.width > MaxImageExtent || dds.height > MaxImageExtent || dds.depth > MaxImageExtent ||
        dds.mipCount > maxMipLevels(dds.width, dds.height)) {
        return false;
    }

    const uint64_t roundedWidth = roundUp(dds.width, dds.blockWidth);
    const uint64_t roundedHeight = roundUp(dds.height, dds.blockHeight);
    if (roundedWidth > UINT32_MAX || roundedHeight > UINT32_MAX) return false;

    // Every format with a render format has whole-byte texels and blocks, so bytes count exactly.
    const uint32_t texelBytes = brell::RenderFormatSize(renderFormat);
    const uint64_t bytesPerBlock = dds.bitsPerPixelOrBlock / 8;
    // Three-component 32-bit formats take 12 bytes a texel: their rows and levels must also start
    // on whole texels, which the footprint counts rows in.
    const uint64_t rowPitchAlignment = std::lcm(RowPitchAlignment, texelBytes);
    const uint64_t offsetAlignment = std::lcm(LevelOffsetAlignment, texelBytes);
    const uint64_t fileSize = bytes.size();

    std::array<DDSLevel, 32> levels;
    uint64_t source = dds.headerSize;
    uint64_t stagingSize = 0;
    for (uint32_t i = 0; i < dds.mipCount; i++) {
        DDSLevel& level = levels[i];
        level.source = source;
        level.rowBytes = bytesPerBlock * divideRoundingUp(mipExtent(dds.width, i), dds.blockWidth);
        level.sourceRows = divideRoundingUp(mipExtent(dds.height, i), dds.blockHeight);
        const uint64_t levelBytes = level.rowBytes * level.sourceRows;
        if (source > fileSize || levelBytes > fileSize - source) return false;
        // Volume files hold every depth slice of a level before the next level.
        const uint64_t slices = dds.kind == DDSKind::ThreeDimensional ? mipExtent(dds.depth, i) : 1;
        source = slices > fileSize / levelBytes ? UINT64_MAX : source + levelBytes * slices;

        level.rowPitch = roundUp(level.rowBytes, rowPitchAlignment);
        level.blockRows = divideRoundingUp(mipExtent(static_cast<uint32_t>(roundedHeight), i), dds.blockHeight);
        level.offset = roundUp(stagingSize, offsetAlignment);
        stagingSize = level.offset + level.blockRows * level.rowPitch;
    }

    brell::RenderTextureDesc desc;
    desc.dimension = textureDimension(dds.kind);
    desc.width = static_cast<uint32_t>(roundedWidth);
    desc.height = static_cast<uint32_t>(roundedHeight);
    desc.mipLevels = dds.mipCount;
    desc.format = renderFormat;
    std::unique_ptr<brell::RenderTexture> newTexture = device.createTexture(desc);
    std::unique_ptr<brell::RenderBuffer> buffer = texture_upload::createUploadBuffer(device, stagingSize);
    if (newTexture == nullptr || buffer == nullptr) return false;
    auto* staging = static_cast<uint8_t*>(buffer->map());
    if (staging == nullptr) return false;
    uint64_t filled = 0;
    std::array<LevelCopy, 32> copies;
    for (uint32_t i = 0; i < dds.mipCount; i++) {
        const DDSLevel& level = levels[i];
        std::memset(staging + filled, 0, level.offset - filled);
        fillLevel(staging, bytes.data(), level);
        filled = level.offset + level.blockRows * level.rowPitch;
        copies[i] = {newTexture.get(),
                     i,
                     renderFormat,
                     mipExtent(desc.width, i),
                     mipExtent(desc.height, i),
                     static_cast<uint32_t>(level.rowPitch / texelBytes * dds.blockWidth),
                     level.offset};
    }
    buffer->unmap();

    recordUpload(commandList, *newTexture, *buffer, {copies.data(), dds.mipCount});
    texture = std::move(newTexture);
    stagingBuffer = std::move(buffer);
    format = renderFormat;
    width = desc.width;
    height = desc.height;
    mipLevels = dds.mipCount;
    memorySize = stagingSize;
    return true;
}

}  // namespace Zorv
