#pragma once

// The descriptor sets of the renderer's shaders. Each class lists its bindings once in its
// constructor and remembers the first descriptor index of each; made with a device it also holds
// the live set, made without one it only describes the layout (for pipeline layouts). Binding
// numbers and kinds are the contract with the compiled shaders. Sets with immutable samplers take
// them from the shader library's two sampler sets.

#include <cstdint>

#include "zorv/framebuffer_descriptor_sets.h"

namespace Zorv {

class ShaderLibrary;

// Textures a texture set holds on a device without descriptor indexing, where arrays of sampled
// images are neither boundless nor indexed dynamically.
inline constexpr uint32_t fixedTextureSetSize = 32;
inline constexpr uint32_t boundlessTextureSetSize = 8192;

// Set 0 of the raster pipelines and of the ray-traced composition.
class FramebufferRendererDescriptorCommonSet : public DescriptorSetDescription {
public:
    FramebufferRendererDescriptorCommonSet(const ShaderLibrary& library, bool raytracing, brell::RenderDevice* device);
    uint32_t FrParams;
    uint32_t instanceRDPParams;
    uint32_t RDPTiles;
    uint32_t GPUTiles;
    uint32_t instanceRenderIndices;
    uint32_t DynamicRenderParams;
    // Wrap/wrap to clamp/clamp, in the sampler sets' order.
    uint32_t linearSamplers[9];
    uint32_t nearestSamplers[9];
    uint32_t RtParams;
    // 0 without ray tracing, when the binding is absent.
    uint32_t accelerationStructure = 0;
    uint32_t sceneByteAddressBuffers[9];  // bindings 27 to 35
    uint32_t sceneStructuredBuffers[5];   // 36 to 40
    uint32_t outputFormattedBuffers[4];   // 41 to 44
    uint32_t images[22];                  // 45 to 66: gShadingPosition at 46 ... gFilteredIndirectLight at 66
    uint32_t lastTexture;                 // 67
};

// The frame's textures: gTextures (2D, set 1) and gTMEM (1D, set 2) of the raster pipelines.
// Boundless it declares 8192 and reserves `capacity`; fixed it holds fixedTextureSetSize.
class FramebufferRendererDescriptorTextureSet : public DescriptorSetDescription {
public:
    FramebufferRendererDescriptorTextureSet(brell::RenderDevice* device, uint32_t capacity, bool boundless = true);
    uint32_t capacity;
    uint32_t gTextures;
};

// Set 3 of the raster pipelines, set 1 of the vertex test.
class FramebufferRendererDescriptorFramebufferSet : public DescriptorSetDescription {
public:
    explicit FramebufferRendererDescriptorFramebufferSet(brell::RenderDevice* device);
    uint32_t FbParams;
    uint32_t gColor;  // not read by the compiled raster shaders
    uint32_t gBackgroundDepth;
};

class RSPVertexTestZDescriptorSet : public DescriptorSetDescription {
public:
    explicit RSPVertexTestZDescriptorSet(brell::RenderDevice* device);
    uint32_t screenPos;
    uint32_t srcFaceIndices;
    uint32_t dstFaceIndices;
};

class RSPSmoothNormalDescriptorSet : public DescriptorSetDescription {
public:
    explicit RSPSmoothNormalDescriptorSet(brell::RenderDevice* device);
    uint32_t srcWorldPos;
    uint32_t srcCol;
    uint32_t srcFaceIndices;
    uint32_t dstWorldNorm;
};

// The RSP vertex pass: vertex attributes and indices (1 to 12), the RSP's vectors and transforms
// (13 to 18) and the three outputs (19 to 21).
class RSPProcessDescriptorSet : public DescriptorSetDescription {
public:
    explicit RSPProcessDescriptorSet(brell::RenderDevice* device);
    uint32_t srcPos, srcVel, srcTc, srcTcVel, srcCol, srcNorm;
    uint32_t srcViewProjIndices, srcWorldIndices, srcFogIndices, srcLightIndices, srcLightCounts, srcLookAtIndices;
    uint32_t rspViewportVector, rspFogVector, rspLightVector, rspLookAtVector;
    uint32_t viewProjTransforms, worldTransforms;
    uint32_t dstPos, dstTc, dstCol;
};

class RSPModifyDescriptorSet : public DescriptorSetDescription {
public:
    explicit RSPModifyDescriptorSet(brell::RenderDevice* device);
    uint32_t srcModifyPos;
    uint32_t screenPos;
};

// Crack fill and depth of field.
class ColorDepthDescriptorSet : public DescriptorSetDescription {
public:
    explicit ColorDepthDescriptorSet(brell::RenderDevice* device);
    uint32_t gColor;
    uint32_t gDepth;
};

class MotionBlurDescriptorSet : public DescriptorSetDescription {
public:
    explicit MotionBlurDescriptorSet(brell::RenderDevice* device);
    uint32_t gColor;
    uint32_t gDepth;
    uint32_t gSceneDepth;
};

// A compute filter's input, output and the nearest clamp/clamp sampler.
class FilterDescriptorSet : public DescriptorSetDescription {
public:
    FilterDescriptorSet(const ShaderLibrary& library, brell::RenderDevice* device);
    uint32_t gInput;
    uint32_t gOutput;
    uint32_t gSampler;
};

class BicubicDescriptorSet : public FilterDescriptorSet {
public:
    using FilterDescriptorSet::FilterDescriptorSet;
};

// Binding 1 is declared but not read.
class ComposeDescriptorSet : public DescriptorSetDescription {
public:
    ComposeDescriptorSet(const ShaderLibrary& library, brell::RenderDevice* device);
    uint32_t gSampler;
    uint32_t unused;
    uint32_t gDiffuse, gDirectLight, gIndirectLight, gReflection, gRefraction, gTransparent;
};

class TextureFilterDescriptorSet : public FilterDescriptorSet {
public:
    using FilterDescriptorSet::FilterDescriptorSet;
};

class HistogramAverageDescriptorSet : public DescriptorSetDescription {
public:
    explicit HistogramAverageDescriptorSet(brell::RenderDevice* device);
    uint32_t LuminanceHistogram;
    uint32_t LuminanceOutput;
};

class HistogramClearDescriptorSet : public DescriptorSetDescription {
public:
    explicit HistogramClearDescriptorSet(brell::RenderDevice* device);
    uint32_t LuminanceHistogram;
};

class HistogramSetDescriptorSet : public DescriptorSetDescription {
public:
    explicit HistogramSetDescriptorSet(brell::RenderDevice* device);
    uint32_t LuminanceOutput;
};

class LuminanceHistogramDescriptorSet : public DescriptorSetDescription {
public:
    explicit LuminanceHistogramDescriptorSet(brell::RenderDevice* device);
    uint32_t HDRTexture;
    uint32_t LuminanceHistogram;
};

class RSPWorldDescriptorSet : public DescriptorSetDescription {
public:
    explicit RSPWorldDescriptorSet(brell::RenderDevice* device);
    uint32_t srcPos, srcVel, srcNorm, srcIndices;
    uint32_t worldMats, invTWorldMats, prevWorldMats;
    uint32_t dstPos, dstNorm, dstVel;
};

class RaytracingPostDescriptorSet : public DescriptorSetDescription {
public:
    RaytracingPostDescriptorSet(const ShaderLibrary& library, brell::RenderDevice* device);
    uint32_t RtParams;
    uint32_t gInput, gFlow, gLumaAvg;
    uint32_t gSampler;
};

// The video interface's output pass, with the border/border sampler of one of the two sets.
class VideoInterfaceDescriptorSet : public DescriptorSetDescription {
public:
    VideoInterfaceDescriptorSet(brell::RenderDevice* device, const brell::RenderSampler* sampler);
    uint32_t gInput;
    uint32_t gSampler;
};

// TMEM as a 1D texture of bytes in, RGBA32 texels out.
class TextureDecodeDescriptorSet : public DescriptorSetDescription {
public:
    explicit TextureDecodeDescriptorSet(brell::RenderDevice* device);
    uint32_t TMEM;
    uint32_t RGBA32;
};

}  // namespace Zorv
