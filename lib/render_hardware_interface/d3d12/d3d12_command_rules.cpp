/*
 * Works out numbers for Direct3D 12 and DXGI calls from plain arguments, without a device, shared
 * state or any required order of calls; only placedFootprint leans on another function here,
 * isBlockCompressed.
 */
#include "d3d12_command_rules.h"

namespace brell::d3d12rules {

PushConstantWrite pushConstantWrite(uint32_t rangeSize, uint32_t offset, uint32_t size) {
    const uint32_t bytes = size == 0 ? rangeSize : size;
    // Bytes become 32-bit values, rounded up: offset 16 with size 0 in a 64-byte range gives 16
    // values starting at value 4.
    return {(bytes + 3) / 4, (offset + 3) / 4};
}

bool isBlockCompressed(RenderFormat format) {
    const auto value = uint32_t(format);
    // Relies on the BC formats being contiguous in RenderFormat.
    return value >= uint32_t(RenderFormat::BC1_TYPELESS) && value <= uint32_t(RenderFormat::BC7_UNORM_SRGB);
}

Footprint placedFootprint(RenderFormat format, uint32_t width, uint32_t height, uint32_t rowWidth,
                          uint32_t formatSize) {
    if (!isBlockCompressed(format)) return {width, height, formatSize * rowWidth};
    const auto wholeBlocks = [](uint32_t texels) { return (texels + 3) / 4 * 4; };
    // A 10 by 5 copy with rowWidth 10 and 8 bytes per block becomes 12 by 8 texels with a row
    // pitch of 24, from three blocks.
    return {wholeBlocks(width), wholeBlocks(height), formatSize * ((rowWidth + 3) / 4)};
}

PresentParameters presentParameters(bool vsyncEnabled, bool presentWaitEnabled, uint32_t swapChainFlags) {
    PresentParameters parameters;
    parameters.syncInterval = vsyncEnabled && !presentWaitEnabled ? 1 : 0;
    // DXGI rejects the tearing flag with a non-zero sync interval or on a chain made without
    // tearing, hence both tests.
    if (!vsyncEnabled && (swapChainFlags & SWAP_CHAIN_FLAG_ALLOW_TEARING)) parameters.flags = PRESENT_ALLOW_TEARING;
    return parameters;
}

uint32_t renderTargetViewDimension(RenderTextureViewDimension dimension, uint32_t arraySize, bool multisampled) {
    const bool array = arraySize >= 2;
    switch (dimension) {
        case RenderTextureViewDimension::TEXTURE_1D: return array ? 3 : 2;
        case RenderTextureViewDimension::TEXTURE_2D:
        case RenderTextureViewDimension::TEXTURE_CUBE:
            if (multisampled) return array ? 7 : 6;
            return array ? 5 : 4;
        case RenderTextureViewDimension::TEXTURE_3D: return 8;
        default: return 0;
    }
}

uint32_t depthStencilViewDimension(RenderTextureViewDimension dimension, uint32_t arraySize, bool multisampled) {
    const bool array = arraySize >= 2;
    switch (dimension) {
        case RenderTextureViewDimension::TEXTURE_1D: return array ? 2 : 1;
        case RenderTextureViewDimension::TEXTURE_2D:
        case RenderTextureViewDimension::TEXTURE_CUBE:
            if (multisampled) return array ? 6 : 5;
            return array ? 4 : 3;
        default: return 0;
    }
}

TargetSize framebufferSize(const RenderTextureDesc* firstColorTarget, const RenderTextureDesc* depthTarget) {
    const RenderTextureDesc* sized = firstColorTarget != nullptr ? firstColorTarget : depthTarget;
    if (sized == nullptr) return {};
    return {sized->width, sized->height};
}

uint64_t timestampNanoseconds(uint64_t ticks, uint64_t frequency) {
    // Dividing first avoids the 64-bit overflow that ticks * 1000000000 could reach; 5 ticks at
    // 10000000 Hz are 500 ns.
    return uint64_t(double(ticks) / double(frequency) * 1000000000.0);
}

}  // namespace brell::d3d12rules
