/*
 * Builds the layouts of the renderer's descriptor sets. A constructor opens its description with
 * begin, adds its resources in rising order of binding number, stores what each add call returns
 * in the field for that resource, and closes the description with finish, which takes the device.
 * The numbers are a contract with the shaders: moving one here needs the same move in the HLSL.
 * Sets that take a ShaderLibrary build its samplers into their layout, so setupCommonShaders must
 * have made those samplers first. The texture set alone can end in another way, for an array of
 * variable size.
 */
#include "zorv/descriptor_sets.h"

#include "zorv/shader_library.h"

namespace Zorv {

// The binding numbers are written out by hand in runs that follow one another without overlap, up
// to the last texture at 67. Making one of the arrays longer therefore means moving the numbers of
// everything after it, here and in the shaders.
FramebufferRendererDescriptorCommonSet::FramebufferRendererDescriptorCommonSet(const ShaderLibrary& library,
                                                                               bool raytracing,
                                                                               brell::RenderDevice* device) {
    begin();
    FrParams = addConstantBuffer(1);
    instanceRDPParams = addStructuredBuffer(2);
    RDPTiles = addStructuredBuffer(3);
    GPUTiles = addStructuredBuffer(4);
    instanceRenderIndices = addStructuredBuffer(5);
    DynamicRenderParams = addStructuredBuffer(6);
    // The border/border samplers, last in each set, are not part of it.
    for (uint32_t i = 0; i < 9; i++) {
        // The loop counter doubles as the address mode, so the enum's order fixes the bindings:
        // wrapWrap lands on 7, mirrorClamp (5) on 12 and clampClamp (8) on 15. The local pointer
        // whose address is passed goes out of scope at the end of each pass, before finish runs.
        const brell::RenderSampler* sampler = library.linearSamplers.get(static_cast<SamplerSet::Address>(i));
        linearSamplers[i] = addImmutableSampler(7 + i, &sampler);
    }
    for (uint32_t i = 0; i < 9; i++) {
        // Same order as the linear samplers, nine bindings further on: mirrorClamp is at 21 here,
        // and the run ends at 24.
        const brell::RenderSampler* sampler = library.nearestSamplers.get(static_cast<SamplerSet::Address>(i));
        nearestSamplers[i] = addImmutableSampler(16 + i, &sampler);
    }
    RtParams = addConstantBuffer(25);
    // Without ray tracing binding 26 stays a gap. The numbers after it do not move, so shaders of
    // both kinds agree on where the scene buffers start.
    if (raytracing) accelerationStructure = addAccelerationStructure(26);
    // The scene and output runs: byte-address buffers take 27 to 35, structured buffers 36 to 40,
    // formatted outputs 41 to 44 and images 45 to 66.
    for (uint32_t i = 0; i < 9; i++) sceneByteAddressBuffers[i] = addByteAddressBuffer(27 + i);
    for (uint32_t i = 0; i < 5; i++) sceneStructuredBuffers[i] = addStructuredBuffer(36 + i);
    for (uint32_t i = 0; i < 4; i++) outputFormattedBuffers[i] = addReadWriteFormattedBuffer(41 + i);
    for (uint32_t i = 0; i < 22; i++) images[i] = addReadWriteTexture(45 + i);
    lastTexture = addTexture(67);
    finish(device);
}

// One array of textures at binding 0. In the boundless case the range is declared with the largest
// size and `capacity` gives the number of descriptors this set really holds; in the fixed case the
// range has a constant size and `capacity` is merely remembered.
FramebufferRendererDescriptorTextureSet::FramebufferRendererDescriptorTextureSet(brell::RenderDevice* device,
                                                                                 uint32_t capacity, bool boundless)
    : capacity(capacity) {
    begin();
    gTextures = addTexture(0, boundless ? boundlessTextureSetSize : fixedTextureSetSize);
    if (boundless) {
        end(true, capacity);
        // With a null device the boundless constructor stops at the description, which is enough
        // when just the layout is wanted.
        if (device != nullptr) descriptorSet = device->createDescriptorSet(description());
    } else {
        finish(device);
    }
}

FramebufferRendererDescriptorFramebufferSet::FramebufferRendererDescriptorFramebufferSet(brell::RenderDevice* device) {
    begin();
    FbParams = addConstantBuffer(0);
    gColor = addTexture(1);
    gBackgroundDepth = addTexture(2);
    finish(device);
}

RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(brell::RenderDevice* device) {
    begin();
    screenPos = addStructuredBuffer(1);
    srcFaceIndices = addStructuredBuffer(2);
    dstFaceIndices = addReadWriteStructuredBuffer(3);
    finish(device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(brell::RenderDevice* device) {
    begin();
    srcWorldPos = addStructuredBuffer(1);
    srcCol = addStructuredBuffer(2);
    srcFaceIndices = addStructuredBuffer(3);
    dstWorldNorm = addReadWriteStructuredBuffer(4);
    finish(device);
}

// Bindings are handed out by a running counter, so the order of the two lists is the layout: the
// twelve formatted inputs take 1 to 12, the six structured ones 13 to 18, and the outputs dstPos,
// dstTc and dstCol 19, 20 and 21. Inserting a field in the middle shifts all that follow it.
RSPProcessDescriptorSet::RSPProcessDescriptorSet(brell::RenderDevice* device) {
    begin();
    uint32_t* const formatted[] = {&srcPos,          &srcVel,          &srcTc,           &srcTcVel,
                                   &srcCol,          &srcNorm,         &srcViewProjIndices, &srcWorldIndices,
                                   &srcFogIndices,   &srcLightIndices, &srcLightCounts,  &srcLookAtIndices};
    uint32_t binding = 1;
    for (uint32_t* index : formatted) *index = addFormattedBuffer(binding++);
    uint32_t* const structured[] = {&rspViewportVector, &rspFogVector,       &rspLightVector,
                                    &rspLookAtVector,   &viewProjTransforms, &worldTransforms};
    for (uint32_t* index : structured) *index = addStructuredBuffer(binding++);
    dstPos = addReadWriteStructuredBuffer(binding++);
    dstTc = addReadWriteStructuredBuffer(binding++);
    dstCol = addReadWriteStructuredBuffer(binding);
    finish(device);
}

RSPModifyDescriptorSet::RSPModifyDescriptorSet(brell::RenderDevice* device) {
    begin();
    srcModifyPos = addFormattedBuffer(1);
    screenPos = addReadWriteStructuredBuffer(2);
    finish(device);
}

ColorDepthDescriptorSet::ColorDepthDescriptorSet(brell::RenderDevice* device) {
    begin();
    gColor = addTexture(1);
    gDepth = addTexture(2);
    finish(device);
}

// The first two bindings match those of ColorDepthDescriptorSet; the scene depth is added behind
// them.
MotionBlurDescriptorSet::MotionBlurDescriptorSet(brell::RenderDevice* device) {
    begin();
    gColor = addTexture(1);
    gDepth = addTexture(2);
    gSceneDepth = addTexture(3);
    finish(device);
}

FilterDescriptorSet::FilterDescriptorSet(const ShaderLibrary& library, brell::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    gOutput = addReadWriteTexture(2);
    const brell::RenderSampler* sampler = library.nearestSamplers.get(SamplerSet::clampClamp);
    gSampler = addImmutableSampler(3, &sampler);
    finish(device);
}

ComposeDescriptorSet::ComposeDescriptorSet(const ShaderLibrary& library, brell::RenderDevice* device) {
    begin();
    const brell::RenderSampler* sampler = library.linearSamplers.get(SamplerSet::clampClamp);
    gSampler = addImmutableSampler(0, &sampler);
    // Nothing else in the set depends on this texture, but its entry holds binding 1, so that the
    // inputs which follow start at 2.
    unused = addTexture(1);
    gDiffuse = addTexture(2);
    gDirectLight = addTexture(3);
    gIndirectLight = addTexture(4);
    gReflection = addTexture(5);
    gRefraction = addTexture(6);
    gTransparent = addTexture(7);
    finish(device);
}

// The histogram is a read-only buffer here, while the clearing and counting sets bind theirs for
// writing, at 0 and 2. The indices of one set must not be used with another, even where the field
// names agree.
HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(brell::RenderDevice* device) {
    begin();
    LuminanceHistogram = addByteAddressBuffer(1);
    LuminanceOutput = addReadWriteTexture(2);
    finish(device);
}

HistogramClearDescriptorSet::HistogramClearDescriptorSet(brell::RenderDevice* device) {
    begin();
    LuminanceHistogram = addReadWriteByteAddressBuffer(0);
    finish(device);
}

HistogramSetDescriptorSet::HistogramSetDescriptorSet(brell::RenderDevice* device) {
    begin();
    LuminanceOutput = addReadWriteTexture(1);
    finish(device);
}

LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(brell::RenderDevice* device) {
    begin();
    HDRTexture = addTexture(1);
    LuminanceHistogram = addReadWriteByteAddressBuffer(2);
    finish(device);
}

RSPWorldDescriptorSet::RSPWorldDescriptorSet(brell::RenderDevice* device) {
    begin();
    srcPos = addFormattedBuffer(1);
    srcVel = addFormattedBuffer(2);
    srcNorm = addFormattedBuffer(3);
    srcIndices = addFormattedBuffer(4);
    worldMats = addStructuredBuffer(5);
    invTWorldMats = addStructuredBuffer(6);
    prevWorldMats = addStructuredBuffer(7);
    dstPos = addReadWriteStructuredBuffer(8);
    dstNorm = addReadWriteStructuredBuffer(9);
    dstVel = addReadWriteStructuredBuffer(10);
    finish(device);
}

RaytracingPostDescriptorSet::RaytracingPostDescriptorSet(const ShaderLibrary& library, brell::RenderDevice* device) {
    begin();
    RtParams = addConstantBuffer(0);
    gInput = addTexture(1);
    gFlow = addTexture(2);
    gLumaAvg = addTexture(3);
    const brell::RenderSampler* sampler = library.linearSamplers.get(SamplerSet::clampClamp);
    gSampler = addImmutableSampler(4, &sampler);
    finish(device);
}

// The caller chooses the filter by the sampler it passes. An immutable sampler is part of the
// layout, so a set made with one sampler belongs with pipelines whose layout was made with the
// same one.
VideoInterfaceDescriptorSet::VideoInterfaceDescriptorSet(brell::RenderDevice* device,
                                                         const brell::RenderSampler* sampler) {
    begin();
    gInput = addTexture(1);
    gSampler = addImmutableSampler(2, &sampler);
    finish(device);
}

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(brell::RenderDevice* device) {
    begin();
    TMEM = addTexture(1);
    RGBA32 = addReadWriteTexture(2);
    finish(device);
}

}  // namespace Zorv
