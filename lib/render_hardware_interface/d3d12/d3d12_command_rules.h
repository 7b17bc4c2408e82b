#pragma once

// The Direct3D 12 back end's recording and presentation choices on plain numbers: resource states from
// barriers, push-constant writes, copy footprints, present parameters, target view shapes and timestamps.
// Values are Direct3D 12's and DXGI's own; the Windows sources check them against the headers.

#include <cstdint>
#include <iterator>

#include "brell/render_interface.h"

namespace brell::d3d12rules {

// D3D12_RESOURCE_STATES bits the barriers use.
inline constexpr uint32_t STATE_VERTEX_AND_CONSTANT_BUFFER = 0x1;
inline constexpr uint32_t STATE_INDEX_BUFFER = 0x2;
inline constexpr uint32_t STATE_RENDER_TARGET = 0x4;
inline constexpr uint32_t STATE_UNORDERED_ACCESS = 0x8;
inline constexpr uint32_t STATE_DEPTH_WRITE = 0x10;
inline constexpr uint32_t STATE_DEPTH_READ = 0x20;
inline constexpr uint32_t STATE_NON_PIXEL_SHADER_RESOURCE = 0x40;
inline constexpr uint32_t STATE_PIXEL_SHADER_RESOURCE = 0x80;
inline constexpr uint32_t STATE_COPY_DEST = 0x400;
inline constexpr uint32_t STATE_COPY_SOURCE = 0x800;
inline constexpr uint32_t STATE_RESOLVE_DEST = 0x1000;
inline constexpr uint32_t STATE_RESOLVE_SOURCE = 0x2000;
inline constexpr uint32_t STATE_ACCELERATION_STRUCTURE = 0x400000;

inline uint32_t bufferTargetState(RenderBarrierStages stages, RenderBufferFlags flags, RenderBufferAccessBits access) {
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

// Texture states by layout, GENERAL and SHADER_READ aside; inline, as barriers are derived by the thousand.
inline uint32_t textureTargetState(RenderBarrierStages stages, RenderTextureLayout layout, RenderTextureFlags flags) {
    static constexpr uint32_t byLayout[] = {
        0, 0, 0, STATE_RENDER_TARGET, STATE_DEPTH_WRITE,
        STATE_DEPTH_READ | STATE_PIXEL_SHADER_RESOURCE | STATE_NON_PIXEL_SHADER_RESOURCE,
        STATE_COPY_SOURCE, STATE_COPY_DEST, STATE_RESOLVE_SOURCE, STATE_RESOLVE_DEST, 0};
    const auto value = uint32_t(layout);
    if (layout == RenderTextureLayout::GENERAL) {
        return (flags & RenderTextureFlag::UNORDERED_ACCESS) ? STATE_UNORDERED_ACCESS : 0;
    }
    if (layout == RenderTextureLayout::SHADER_READ) {
        if (stages == RenderBarrierStage::GRAPHICS) return STATE_PIXEL_SHADER_RESOURCE;
        if (stages == RenderBarrierStage::COMPUTE) return STATE_NON_PIXEL_SHADER_RESOURCE;
        return STATE_PIXEL_SHADER_RESOURCE | STATE_NON_PIXEL_SHADER_RESOURCE;
    }
    return value < std::size(byLayout) ? byLayout[value] : 0;
}

enum class BarrierKind : uint8_t { NONE, TRANSITION, UAV };

// One barrier as the list records it; the resource is the caller's.
struct BarrierStep {
    BarrierKind kind = BarrierKind::NONE;
    uint32_t before = 0;
    uint32_t after = 0;
};

// A transition when the state changes, else an order between shader writes where they can happen.
inline BarrierStep barrierStep(uint32_t& state, uint32_t target, bool unorderedAccess) {
    const BarrierKind kind = target != state ? BarrierKind::TRANSITION
                             : unorderedAccess ? BarrierKind::UAV
                                               : BarrierKind::NONE;
    const BarrierStep step{kind, state, target};
    state = target;
    return step;
}

// Moves a resource's remembered state to the barrier's target and says what to record. A list of a copy
// queue records no barrier: buffers are remembered as common there, since every resource used on a copy
// queue decays to common when the list ends; textures keep the target as their remembered state.
inline BarrierStep bufferBarrier(uint32_t& state, RenderBarrierStages stages, RenderBufferFlags flags,
                                 RenderBufferAccessBits access, bool copyQueue) {
    if (copyQueue) {
        state = 0;
        return {};
    }
    const bool unorderedAccess =
        (flags & (RenderBufferFlag::ACCELERATION_STRUCTURE | RenderBufferFlag::UNORDERED_ACCESS)) != 0;
    return barrierStep(state, bufferTargetState(stages, flags, access), unorderedAccess);
}

inline BarrierStep textureBarrier(uint32_t& state, RenderTextureLayout& layout, RenderBarrierStages stages,
                                  RenderTextureLayout targetLayout, RenderTextureFlags flags, bool copyQueue) {
    const uint32_t target = textureTargetState(stages, targetLayout, flags);
    layout = targetLayout;
    if (copyQueue) {
        state = target;
        return {};
    }
    return barrierStep(state, target, (flags & RenderTextureFlag::UNORDERED_ACCESS) != 0);
}

// SetCompute/GraphicsRoot32BitConstants of a push-constant write; a size of 0 writes the whole range.
struct PushConstantWrite {
    uint32_t valueCount = 0;
    uint32_t destinationOffset = 0;
};
PushConstantWrite pushConstantWrite(uint32_t rangeSize, uint32_t offset, uint32_t size);

bool isBlockCompressed(RenderFormat format);
// A buffer footprint: block-compressed sizes are whole blocks, and rows are counted in blocks.
struct Footprint {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowPitch = 0;
};
Footprint placedFootprint(RenderFormat format, uint32_t width, uint32_t height, uint32_t rowWidth,
                          uint32_t formatSize);
inline uint32_t subresourceIndex(uint32_t mipLevel, uint32_t arrayIndex, uint32_t mipLevels) {
    return mipLevel + arrayIndex * mipLevels;
}

// DXGI swap-chain and present flags.
inline constexpr uint32_t SWAP_CHAIN_FLAG_ALLOW_TEARING = 2048;
inline constexpr uint32_t SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT = 64;
inline constexpr uint32_t PRESENT_ALLOW_TEARING = 0x200;

inline uint32_t swapChainFlags(bool tearingSupported) {
    return SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT | (tearingSupported ? SWAP_CHAIN_FLAG_ALLOW_TEARING : 0u);
}
struct PresentParameters {
    uint32_t syncInterval = 0;
    uint32_t flags = 0;
};
// With present waits the frame pacing waits for the display, so the present itself does not.
PresentParameters presentParameters(bool vsyncEnabled, bool presentWaitEnabled, uint32_t swapChainFlags);

// D3D12_RTV_DIMENSION and D3D12_DSV_DIMENSION of a target, by a view's or texture's dimension (the
// texture dimensions share the view dimensions' numbers).
uint32_t renderTargetViewDimension(RenderTextureViewDimension dimension, uint32_t arraySize, bool multisampled);
uint32_t depthStencilViewDimension(RenderTextureViewDimension dimension, uint32_t arraySize, bool multisampled);

// The size of the first colour target, or of the depth target without colour targets.
struct TargetSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
TargetSize framebufferSize(const RenderTextureDesc* firstColorTarget, const RenderTextureDesc* depthTarget);

inline constexpr uint32_t QUERY_RESULT_SIZE = 8;
uint64_t timestampNanoseconds(uint64_t ticks, uint64_t frequency);

// A semaphore's next value: signals only ever grow it.
inline uint64_t nextSemaphoreValue(uint64_t& value) { return ++value; }

}  // namespace brell::d3d12rules
