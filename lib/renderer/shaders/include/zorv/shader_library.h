#pragma once

// The renderer's fixed pipelines (copies, resolves, framebuffer passes, read-backs, RSP vertex
// passes, post effects, luminance histograms, ray-traced composition, texture decoding, the video
// output and the idle dispatch), each made from the shaders embedded in the program (or, for Direct3D
// 12 on a build that embeds no DXIL, compiled at start), and the two sampler sets whose samplers the
// descriptor sets take as immutable samplers.
//
// Built at set-up and again on an antialiasing change, both while nothing records with it;
// read-only and shared by the renderer's threads otherwise.

#include <array>
#include <atomic>
#include <memory>

#include "brell/render_interface.h"
#include "zorv/embedded_shaders.h"
#include "zorv/framebuffer_passes.h"

namespace Zorv {

class DxilShaders;

// Ten samplers of one filter, by (U, V) address modes.
struct SamplerSet {
    enum Address : uint32_t {
        wrapWrap,
        wrapMirror,
        wrapClamp,
        mirrorWrap,
        mirrorMirror,
        mirrorClamp,
        clampWrap,
        clampMirror,
        clampClamp,
        borderBorder,
        count
    };
    const brell::RenderSampler* get(Address address) const { return samplers[address].get(); }

    std::array<std::unique_ptr<brell::RenderSampler>, count> samplers;
};

// A pipeline and the layout it was made with, both owned; null until made.
struct OwnedPipelinePair {
    PipelinePair view() const { return {pipeline.get(), layout.get()}; }
    void reset() {
        pipeline.reset();
        layout.reset();
    }

    std::unique_ptr<brell::RenderPipeline> pipeline;
    std::unique_ptr<brell::RenderPipelineLayout> layout;
};

class ShaderLibrary {
public:
    // Positions in the small arrays of pairs that are picked by kind.
    static constexpr size_t copyColorToDepth = 0;
    static constexpr size_t copyDepthToColor = 1;
    static constexpr size_t multisampledSource = 2;  // added for a multisampled source
    static constexpr size_t changesDrawColor = 0;
    static constexpr size_t changesDrawDepth = 1;
    static constexpr size_t readbackColor = 0;
    static constexpr size_t readbackDepth = 1;
    static constexpr size_t readbackDepthMS = 2;

    // `compiled`: the DXIL of the modules for a build that embeds none, kept by the caller for the
    // library's life; null where there is none.
    ShaderLibrary(bool usesHDR, bool usesHardwareResolve, const DxilShaders* compiled = nullptr);
    ~ShaderLibrary();
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // The samplers and every pipeline that does not depend on the sample count.
    void setupCommonShaders(brell::RenderInterface* renderInterface, brell::RenderDevice* device);
    // Makes again the pipelines that follow the multisampling description. With 2, 4 or 8 samples
    // it also makes the resolve and the passes that read multisampled inputs; with any other count
    // those keep what they held.
    void setupMultisamplingShaders(brell::RenderInterface* renderInterface, brell::RenderDevice* device,
                                   const brell::RenderMultisampling& multisampling);

    // The colour format of the pipelines that draw into render targets.
    brell::RenderFormat colorFormat() const;

    // The module's code in `format`: the embedded code, else the compiled DXIL; empty when there is
    // neither.
    std::span<const uint8_t> shaderCode(ShaderModule module, brell::RenderShaderFormat format) const;

    SamplerSet linearSamplers;
    SamplerSet nearestSamplers;
    // Colour targets use R16G16B16A16_UNORM instead of R8G8B8A8_UNORM.
    const bool usesHDR;
    // Targets resolve with the device's resolve command instead of the resolve pass. The game
    // editor changes it while frames are drawn.
    std::atomic<bool> usesHardwareResolve;

    OwnedPipelinePair bicubic;
    OwnedPipelinePair boxFilter;
    OwnedPipelinePair compose;
    OwnedPipelinePair rasterCompose;
    OwnedPipelinePair changesCountClear;
    std::array<OwnedPipelinePair, 2> changesDraw;
    OwnedPipelinePair changesDetect;
    OwnedPipelinePair changesDecode;
    OwnedPipelinePair reinterpret;
    std::array<OwnedPipelinePair, 3> readback;
    OwnedPipelinePair textureFilter;
    OwnedPipelinePair histogramAverage;
    OwnedPipelinePair histogramClear;
    OwnedPipelinePair histogramSet;
    OwnedPipelinePair idle;
    OwnedPipelinePair luminanceHistogram;
    OwnedPipelinePair raytracingPost;
    OwnedPipelinePair rspModify;
    OwnedPipelinePair rspProcess;
    OwnedPipelinePair rspSmoothNormal;
    OwnedPipelinePair vertexTestZ;
    OwnedPipelinePair vertexTestZMS;
    OwnedPipelinePair rspWorld;
    // Colour to depth, depth to colour, then both from multisampled sources.
    std::array<OwnedPipelinePair, 4> renderTargetCopy;
    OwnedPipelinePair textureDecode;
    OwnedPipelinePair textureCopy;
    OwnedPipelinePair crackFill;
    OwnedPipelinePair crackFillMS;
    OwnedPipelinePair depthOfField;
    OwnedPipelinePair depthOfFieldMS;
    OwnedPipelinePair motionBlur;
    OwnedPipelinePair motionBlurMS;
    OwnedPipelinePair resolve;
    OwnedPipelinePair videoInterfaceLinear;
    OwnedPipelinePair videoInterfaceNearest;
    OwnedPipelinePair videoInterfaceAlt;

    // What the framebuffers and render targets draw with.
    FramebufferPipelines framebufferPipelines() const;

private:
    const DxilShaders* compiled;
};

}  // namespace Zorv
