#include "d3d12_command_rules.h"

namespace brell::d3d12rules {

uint32_t bufferTargetState(RenderBarrierStages stages, RenderBufferFlags flags, RenderBufferAccessBits access) {
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE) return STATE_ACCELERATION_STRUCTURE;
    if (stages == RenderBarrierStage::COPY) {
        if (access == RenderBufferAccess::WRITE) return STATE_COPY_DEST;
        if (access == RenderBufferAccess::READ) return STATE_COPY_SOURCE;
    }
    if ((flags & RenderBufferFlag::UNORDERED_ACCESS) && (access & RenderBufferAccess::WRITE)) {
        return STATE_UNORDERED_ACCESS;
    }
    if (access != RenderBufferAccess::READ) return 0;
    if (stages == (RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE)) {
        return STATE_NON_PIXEL_SHADER_RESOURCE | STATE_PIXEL_SHADER_RESOURCE;
    }
    if (stages == RenderBarrierStage::GRAPHICS) {
        if (flags & (RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT)) return STATE_VERTEX_AND_CONSTANT_BUFFER;
        if (flags & RenderBufferFlag::INDEX) return STATE_INDEX_BUFFER;
        return STATE_PIXEL_SHADER_RESOURCE;
    }
    return 0;
}

uint32_t textureTargetState(RenderBarrierStages stages, RenderTextureLayout layout, RenderTextureFlags flags) {
    switch (layout) {
        case RenderTextureLayout::GENERAL:
            return (flags & RenderTextureFlag::UNORDERED_ACCESS) ? STATE_UNORDERED_ACCESS : 0;
        case RenderTextureLayout::SHADER_READ:
            if (stages == RenderBarrierStage::GRAPHICS) return STATE_PIXEL_SHADER_RESOURCE;
            if (stages == RenderBarrierStage::COMPUTE) return STATE_NON_PIXEL_SHADER_RESOURCE;
            return STATE_PIXEL_SHADER_RESOURCE | STATE_NON_PIXEL_SHADER_RESOURCE;
        case RenderTextureLayout::COLOR_WRITE: return STATE_RENDER_TARGET;
        case RenderTextureLayout::DEPTH_WRITE: return STATE_DEPTH_WRITE;
        case RenderTextureLayout::DEPTH_READ:
            return STATE_DEPTH_READ | STATE_PIXEL_SHADER_RESOURCE | STATE_NON_PIXEL_SHADER_RESOURCE;
        case RenderTextureLayout::COPY_SOURCE: return STATE_COPY_SOURCE;
        case RenderTextureLayout::COPY_DEST: return STATE_COPY_DEST;
        case RenderTextureLayout::RESOLVE_SOURCE: return STATE_RESOLVE_SOURCE;
        case RenderTextureLayout::RESOLVE_DEST: return STATE_RESOLVE_DEST;
        default: return 0;
    }
}

namespace {

BarrierStep step(uint32_t& state, uint32_t target, bool unorderedAccess) {
    BarrierStep result;
    if (target != state) {
        result = {BarrierKind::TRANSITION, state, target};
    } else if (unorderedAccess) {
        result = {BarrierKind::UAV, state, target};
    }
    state = target;
    return result;
}

}  // namespace

BarrierStep bufferBarrier(uint32_t& state, RenderBarrierStages stages, RenderBufferFlags flags,
                          RenderBufferAccessBits access, bool copyQueue) {
    if (copyQueue) {
        state = 0;
        return {};
    }
    const bool unorderedAccess =
        (flags & (RenderBufferFlag::ACCELERATION_STRUCTURE | RenderBufferFlag::UNORDERED_ACCESS)) != 0;
    return step(state, bufferTargetState(stages, flags, access), unorderedAccess);
}

BarrierStep textureBarrier(uint32_t& state, RenderTextureLayout& layout, RenderBarrierStages stages,
                           RenderTextureLayout targetLayout, RenderTextureFlags flags, bool copyQueue) {
    const uint32_t target = textureTargetState(stages, targetLayout, flags);
    layout = targetLayout;
    if (copyQueue) {
        state = target;
        return {};
    }
    return step(state, target, (flags & RenderTextureFlag::UNORDERED_ACCESS) != 0);
}

PushConstantWrite pushConstantWrite(uint32_t rangeSize, uint32_t offset, uint32_t size) {
    const uint32_t bytes = size == 0 ? rangeSize : size;
    return {(bytes + 3) / 4, (offset + 3) / 4};
}

bool isBlockCompressed(RenderFormat format) {
    const auto value = uint32_t(format);
    return value >= uint32_t(RenderFormat::BC1_TYPELESS) && value <= uint32_t(RenderFormat::BC7_UNORM_SRGB);
}

Footprint placedFootprint(RenderFormat format, uint32_t width, uint32_t height, uint32_t rowWidth,
                          uint32_t formatSize) {
    if (!isBlockCompressed(format)) return {width, height, formatSize * rowWidth};
    const auto wholeBlocks = [](uint32_t texels) { return (texels + 3) / 4 * 4; };
    return {wholeBlocks(width), wholeBlocks(height), formatSize * ((rowWidth + 3) / 4)};
}

PresentParameters presentParameters(bool vsyncEnabled, bool presentWaitEnabled, uint32_t swapChainFlags) {
    PresentParameters parameters;
    parameters.syncInterval = vsyncEnabled && !presentWaitEnabled ? 1 : 0;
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
    return uint64_t(double(ticks) / double(frequency) * 1000000000.0);
}

}  // namespace brell::d3d12rules
