/*
 * Turns reported adapter facts and resource descriptions into the values and choices Direct3D 12
 * calls need, working on plain integers. Only the adapter choice keeps state: each accepted offer
 * raises or replaces the mark the next one must beat, so the order of offers matters. The other
 * functions depend on their arguments alone and can be called in any order. Nothing here reports
 * an error; a view dimension with no matching shape comes back as UNKNOWN.
 */
#include "d3d12_rules.h"

namespace brell::d3d12rules {

bool shaderModelAccepted(uint32_t queryResult, uint32_t reportedModel) {
    // A runtime too old to know the model asked for answers E_INVALIDARG; such an adapter stays a
    // candidate. A query that answers with a model below 6.0 rules the adapter out: it cannot run DXIL.
    if (queryResult == RESULT_INVALID_ARGUMENT) return true;
    // The top bit marks a failed HRESULT. RESULT_INVALID_ARGUMENT has it set too, so the test
    // above must come first.
    if ((queryResult & 0x80000000u) != 0) return false;
    return reportedModel >= SHADER_MODEL_6_0;
}

bool AdapterChoice::offer(const AdapterFacts& adapter) {
    if (finished_ || adapter.remoteOrSoftware || !adapter.deviceCreated ||
        !shaderModelAccepted(adapter.shaderModelResult, adapter.shaderModel)) {
        return false;
    }
    const bool matches = adapter.name == preferredName_;
    // A tie keeps the earlier adapter, while a name match wins whatever its memory. With offers of
    // 8 GB, 8 GB and a preferred 2 GB, the first and third are taken, and finished_ then refuses
    // the rest.
    if (taken_ && adapter.dedicatedVideoMemory <= bestMemory_ && !matches) return false;
    taken_ = true;
    bestMemory_ = adapter.dedicatedVideoMemory;
    finished_ = matches;
    return true;
}

// Strictly more: exactly 512 MiB gives false.
bool preferHDR(uint64_t dedicatedVideoMemory) { return dedicatedVideoMemory > 512ull * 1024 * 1024; }

RenderDeviceCapabilities deviceCapabilities(const FeatureQueries& queries, uint64_t dedicatedVideoMemory) {
    constexpr uint32_t raytracingTier10 = 10;
    RenderDeviceCapabilities caps;
    caps.geometryShader = true;
    // A tier counts only if its query succeeded. Tier 10 gives ray tracing without state updates;
    // those need a higher tier.
    caps.raytracing = queries.options5 && queries.raytracingTier >= raytracingTier10;
    caps.raytracingStateUpdate = queries.options5 && queries.raytracingTier > raytracingTier10;
    caps.sampleLocations = queries.options2 && queries.programmableSamplePositionsTier > 0;
    caps.resolveModes = queries.options2;
    caps.descriptorIndexing = true;
    caps.scalarBlockLayout = true;
    caps.bufferDeviceAddress = true;
    caps.samplerMirrorClampToEdge = true;
    caps.presentWait = true;
    caps.displayTiming = false;
    caps.maxTextureSize = 16384;
    caps.preferHDR = preferHDR(dedicatedVideoMemory);
    caps.uma = queries.architecture1 && queries.uma;
    return caps;
}

uint64_t bufferResourceWidth(const RenderBufferDesc& desc) {
    // A constant buffer of 100 bytes becomes 256 and one of 257 becomes 512; other buffers keep
    // their exact size.
    return (desc.flags & RenderBufferFlag::CONSTANT) ? constantBufferViewSize(desc.size) : desc.size;
}

bool bufferAllowsUnorderedAccess(RenderBufferFlags flags) {
    // Acceleration structure builds write their result and scratch memory through unordered
    // access, so those flags imply it.
    return (flags & (RenderBufferFlag::UNORDERED_ACCESS | RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                     RenderBufferFlag::ACCELERATION_STRUCTURE)) != 0;
}

uint32_t bufferInitialState(const RenderBufferDesc& desc) {
    uint32_t state = (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE)
                         ? RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE
                         : RESOURCE_STATE_COMMON;
    // The heap's state is added to the one chosen above, not put in its place; a default heap adds
    // nothing.
    if (desc.heapType == RenderHeapType::UPLOAD) state |= RESOURCE_STATE_GENERIC_READ;
    if (desc.heapType == RenderHeapType::READBACK) state |= RESOURCE_STATE_COPY_DEST;
    return state;
}

uint32_t clampedViewCount(uint32_t requested, uint32_t resourceCount, uint32_t first) {
    // Unsigned on purpose: a first index past the end wraps and leaves the request as it is, which the
    // API then rejects.
    const uint32_t remaining = resourceCount - first;
    // With 10 mips and first 3, a request of 0xFFFFFFFF gives 7. A first equal to the count gives
    // 0.
    return requested < remaining ? requested : remaining;
}

namespace {

// The enumeration starts its channels at R = 3 while Direct3D 12 counts them from 0, so a cast
// would be wrong. IDENTITY yields the channel's own index.
uint32_t swizzleSource(RenderSwizzle swizzle, uint32_t ownChannel) {
    constexpr uint32_t forceZero = 4;
    constexpr uint32_t forceOne = 5;
    switch (swizzle) {
        case RenderSwizzle::ZERO: return forceZero;
        case RenderSwizzle::ONE: return forceOne;
        case RenderSwizzle::R: return 0;
        case RenderSwizzle::G: return 1;
        case RenderSwizzle::B: return 2;
        case RenderSwizzle::A: return 3;
        case RenderSwizzle::IDENTITY: break;
    }
    return ownChannel;
}

}  // namespace

uint32_t componentMapping(const RenderComponentMapping& mapping) {
    // Three bits per channel, with bit 12 set so that a valid mapping is never zero. Four IDENTITY
    // swizzles give 0 + 8 + 128 + 1536 + 4096 = 0x1688, the default mapping.
    return swizzleSource(mapping.r, 0) | (swizzleSource(mapping.g, 1) << 3) | (swizzleSource(mapping.b, 2) << 6) |
           (swizzleSource(mapping.a, 3) << 9) | (1u << 12);
}

SrvShape textureSrvShape(RenderTextureViewDimension dimension, uint32_t arraySize, bool multisampled) {
    const bool array = arraySize >= 2;
    switch (dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            return {array ? SrvDimension::TEXTURE1DARRAY : SrvDimension::TEXTURE1D};
        case RenderTextureViewDimension::TEXTURE_2D:
            if (multisampled) return {array ? SrvDimension::TEXTURE2DMSARRAY : SrvDimension::TEXTURE2DMS};
            return {array ? SrvDimension::TEXTURE2DARRAY : SrvDimension::TEXTURE2D};
        case RenderTextureViewDimension::TEXTURE_3D: return {SrvDimension::TEXTURE3D};
        case RenderTextureViewDimension::TEXTURE_CUBE:
            // arraySize counts faces: 6 make a plain cube, 12 an array of 2 cubes. The division
            // drops an incomplete cube.
            if (arraySize < 7) return {SrvDimension::TEXTURECUBE};
            return {SrvDimension::TEXTURECUBEARRAY, arraySize / 6};
        case RenderTextureViewDimension::UNKNOWN: break;
    }
    return {};
}

UavDimension textureUavDimension(RenderTextureViewDimension dimension, uint32_t arraySize) {
    const bool array = arraySize >= 2;
    switch (dimension) {
        case RenderTextureViewDimension::TEXTURE_1D: return array ? UavDimension::TEXTURE1DARRAY : UavDimension::TEXTURE1D;
        case RenderTextureViewDimension::TEXTURE_2D: return array ? UavDimension::TEXTURE2DARRAY : UavDimension::TEXTURE2D;
        case RenderTextureViewDimension::TEXTURE_3D: return UavDimension::TEXTURE3D;
        // Direct3D 12 has no cube shape for unordered access, so a cube view ends as UNKNOWN.
        default: break;
    }
    return UavDimension::UNKNOWN;
}

}  // namespace brell::d3d12rules
