/*
 * Creates the renderer's samplers, pipeline layouts and pipelines and owns them until the library
 * is destroyed. setupCommonShaders makes what does not depend on the sample count, and
 * setupMultisamplingShaders makes the rest for one multisampling description. Both go through a
 * short-lived PipelineMaker, which finds the shader code for the interface's format, builds a
 * layout from descriptor sets and stores the result in an owned pair. The common setup has to run
 * first, because it makes the layouts that three multisampled effects wait for.
 * framebufferPipelines then hands out views of the pairs that framebuffer work needs.
 */
#include "zorv/shader_library.h"

#include <cfloat>
#include <string_view>

#include "zorv/descriptor_sets.h"
#include "zorv/dxil_shaders.h"
#include "zorv/embedded_shaders.h"
#include "zorv/render_target.h"

namespace Zorv {
namespace {

using Stage = brell::RenderShaderStageFlags;
constexpr Stage computeStage = brell::RenderShaderStageFlag::COMPUTE;
constexpr Stage pixelStage = brell::RenderShaderStageFlag::PIXEL;

// Only meaningful for 2, 4 or 8 samples: another count is treated like 8, so callers test
// isMultisampled first. With 4 samples the step is 1 and the result lies six modules after
// twoSamples; with 8 it lies twelve after.
ShaderModule multisampledModule(ShaderModule twoSamples, uint32_t sampleCount) {
    // Each multisampled shader is listed for 2, 4 and 8 samples one after the other, six modules apart.
    const uint32_t step = sampleCount == 2 ? 0 : sampleCount == 4 ? 1 : 2;
    // The arithmetic ties this function to the order of the enum. A module added to one
    // sample-count group has to be added to all three, at the same place, and the 6 changed with
    // it.
    return static_cast<ShaderModule>(static_cast<uint32_t>(twoSamples) + step * 6);
}

// Module names end in VS, PS or CS after their stage.
const char* entryPoint(std::string_view module) {
    // A name ending in PS yields P here. The name needs at least two characters, or the unsigned
    // index wraps round.
    const char stage = module[module.size() - 2];
    return stage == 'V' ? "VSMain" : stage == 'P' ? "PSMain" : "CSMain";
}

// A count of 1 is not multisampled, and neither is one such as 16, for which multisampledModule
// has no step.
bool isMultisampled(uint32_t sampleCount) { return sampleCount == 2 || sampleCount == 4 || sampleCount == 8; }

// Everything a pipeline of the library needs while it is made: the device, the shader format and
// the full-screen vertex shader of the call.
class PipelineMaker {
public:
    PipelineMaker(const ShaderLibrary& library, brell::RenderInterface* renderInterface, brell::RenderDevice* device)
        : library_(library), device_(device), format_(renderInterface->getCapabilities().shaderFormat) {
        // shader() reads library_, device_ and format_, so this can only run once the initialiser
        // list has set them. The one vertex shader then serves each graphics pipeline this maker
        // builds.
        vertexShader_ = shader(ShaderModule::fullscreenVS);
    }

    // Null when the interface takes a shader format the program carries no code for.
    std::unique_ptr<brell::RenderShader> shader(ShaderModule module) const {
        const std::span<const uint8_t> code = library_.shaderCode(module, format_);
        if (code.empty()) return nullptr;
        // The code may be embedded or come from the compiled DXIL set, but the entry point is
        // worked out from the embedded name in both cases.
        return device_->createShader(code.data(), code.size(), entryPoint(embeddedShader(module).name), format_);
    }

    // The push-constant range (none for size 0), then the sets in set order.
    template <class... Sets>
    std::unique_ptr<brell::RenderPipelineLayout> layout(uint32_t pushSize, Stage stage, const Sets&... sets) {
        // The sets only describe the layout, so the callers build them with nullptr and let them
        // go afterwards. Their argument order has to match the set numbers in the shader.
        brell::PipelineLayoutBuilder builder;
        builder.begin();
        // When the range is skipped the stage is not used either, which is why callers without
        // push constants can pass 0 for both.
        if (pushSize > 0) builder.addPushConstant(0, 0, pushSize, stage);
        (builder.addDescriptorSet(sets), ...);
        builder.end();
        return device_->createPipelineLayout(builder.description());
    }

    void compute(OwnedPipelinePair& pair, ShaderModule module, std::unique_ptr<brell::RenderPipelineLayout> layout) {
        // Whatever the pair held is dropped before the new layout moves in, so a second setup
        // replaces the first.
        pair.reset();
        pair.layout = std::move(layout);
        const std::unique_ptr<brell::RenderShader> computeShader = shader(module);
        // Without shader code the pair ends up with a layout and a null pipeline.
        if (computeShader == nullptr) return;
        brell::RenderComputePipelineDesc desc;
        desc.pipelineLayout = pair.layout.get();
        // The description borrows raw pointers. The shader object has to live until
        // createComputePipeline returns and is freed when this method ends, while the layout stays
        // in the pair.
        desc.computeShader = computeShader.get();
        pair.pipeline = device_->createComputePipeline(desc);
    }

    // Callers fill this by position, as in {format, true, false, multisampling}. Swapping depth
    // and blend here would change those lists without a compile error.
    struct Target {
        brell::RenderFormat color = brell::RenderFormat::UNKNOWN;
        bool depth = false;  // D32_FLOAT with the test always passing and writes on
        bool blend = false;  // source alpha over the target
        brell::RenderMultisampling multisampling;
    };

    void graphics(OwnedPipelinePair& pair, ShaderModule module, std::unique_ptr<brell::RenderPipelineLayout> layout,
                  const Target& target) {
        // The old pipeline goes before the layout it was made with is replaced. The layout
        // argument may be the pair's own, moved out by the caller, in which case the next line
        // puts it back.
        pair.pipeline.reset();
        pair.layout = std::move(layout);
        const std::unique_ptr<brell::RenderShader> pixelShader = shader(module);
        // As in compute(), missing code leaves the layout in place and the pipeline null. A
        // missing vertex shader does this to each graphics pair of the maker.
        if (pixelShader == nullptr || vertexShader_ == nullptr) return;
        brell::RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = pair.layout.get();
        desc.vertexShader = vertexShader_.get();
        desc.pixelShader = pixelShader.get();
        desc.multisampling = target.multisampling;
        // With culling off, the winding of the full-screen geometry does not decide whether it is
        // drawn.
        desc.cullMode = brell::RenderCullMode::NONE;
        desc.frontFace = brell::RenderFrontFace::CLOCKWISE;
        desc.renderTargetFormat[0] = target.color;
        desc.renderTargetCount = 1;
        if (target.blend) {
            brell::RenderBlendDesc& blend = desc.renderTargetBlend[0];
            blend.blendEnabled = true;
            blend.srcBlend = brell::RenderBlend::SRC_ALPHA;
            blend.dstBlend = brell::RenderBlend::INV_SRC_ALPHA;
            // Alpha is weighted differently from colour. At source alpha 0.25 the colour factors
            // are 0.25 for the source and 0.75 for the target, but source alpha itself has factor
            // 1, so it is not multiplied by itself.
            blend.srcBlendAlpha = brell::RenderBlend::ONE;
            blend.dstBlendAlpha = brell::RenderBlend::INV_SRC_ALPHA;
        }
        if (target.depth) {
            // Depth writes need the depth test enabled. ALWAYS then lets a fragment through
            // whatever depth is stored, so the pass overwrites the old depth instead of competing
            // with it.
            desc.depthEnabled = true;
            desc.depthWriteEnabled = true;
            desc.depthFunction = brell::RenderComparisonFunction::ALWAYS;
            desc.depthTargetFormat = RenderTarget::depthBufferFormat();
        }
        pair.pipeline = device_->createGraphicsPipeline(desc);
    }

    brell::RenderDevice* device() const { return device_; }

private:
    // The library and the device are borrowed, so a maker must not outlive them. Both setup
    // methods keep theirs as a local.
    const ShaderLibrary& library_;
    brell::RenderDevice* device_;
    brell::RenderShaderFormat format_;
    std::unique_ptr<brell::RenderShader> vertexShader_;
};

// Fills the whole set with one filter, one sampler for each pairing of U and V address modes plus
// the border sampler.
void createSamplers(brell::RenderDevice* device, SamplerSet& set, brell::RenderFilter filter, bool anisotropy) {
    using Mode = brell::RenderTextureAddressMode;
    static constexpr Mode modes[3] = {Mode::WRAP, Mode::MIRROR, Mode::CLAMP};
    for (uint32_t i = 0; i < SamplerSet::count; i++) {
        brell::RenderSamplerDesc desc;
        desc.minFilter = filter;
        desc.magFilter = filter;
        desc.mipmapMode = brell::RenderMipmapMode::LINEAR;
        const bool border = i == SamplerSet::borderBorder;
        // U changes every three entries and V on each one: index 5 gives modes[1], MIRROR, for U
        // and modes[2], CLAMP, for V. The SamplerSet indices have to follow this order. The border
        // entry is tested first, so modes is not indexed for it.
        desc.addressU = border ? Mode::BORDER : modes[i / 3];
        desc.addressV = border ? Mode::BORDER : modes[i % 3];
        desc.addressW = Mode::CLAMP;
        desc.mipLODBias = -0.25f;
        // The limit is set for both filters but matters only where anisotropy is enabled, which is
        // the linear set.
        desc.maxAnisotropy = 16;
        desc.anisotropyEnabled = anisotropy;
        desc.comparisonEnabled = false;
        desc.borderColor = brell::RenderBorderColor::OPAQUE_BLACK;
        desc.minLOD = 0.0f;
        // FLT_MAX puts no upper limit on the level of detail, so the texture's own mip count is
        // what ends the chain.
        desc.maxLOD = FLT_MAX;
        set.samplers[i] = device->createSampler(desc);
    }
}

}  // namespace

ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve, const DxilShaders* compiled)
    : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve), compiled(compiled) {}

ShaderLibrary::~ShaderLibrary() {
    // Pipelines and layouts go in reverse declaration order, then the samplers.
    OwnedPipelinePair* pairs[] = {&videoInterfaceAlt, &videoInterfaceNearest, &videoInterfaceLinear, &resolve,
                                  &motionBlurMS, &motionBlur, &depthOfFieldMS, &depthOfField, &crackFillMS, &crackFill,
                                  &textureCopy, &textureDecode, &renderTargetCopy[3], &renderTargetCopy[2],
                                  &renderTargetCopy[1], &renderTargetCopy[0], &rspWorld, &vertexTestZMS, &vertexTestZ,
                                  &rspSmoothNormal, &rspProcess, &rspModify, &raytracingPost, &luminanceHistogram,
                                  &idle, &histogramSet, &histogramClear, &histogramAverage, &textureFilter,
                                  &readback[2], &readback[1], &readback[0], &reinterpret, &changesDecode,
                                  &changesDetect, &changesDraw[1], &changesDraw[0], &changesCountClear, &rasterCompose,
                                  &compose, &boxFilter, &bicubic};
    // The list is kept by hand. A new pair has to be entered at the place that mirrors its
    // declaration for the order to hold.
    for (OwnedPipelinePair* pair : pairs) pair->reset();
    // The video interface layouts are made from sets that take these samplers, so the samplers go
    // only after the layouts have gone.
    for (auto& sampler : nearestSamplers.samplers) sampler.reset();
    for (auto& sampler : linearSamplers.samplers) sampler.reset();
}

brell::RenderFormat ShaderLibrary::colorFormat() const { return RenderTarget::colorBufferFormat(usesHDR); }

std::span<const uint8_t> ShaderLibrary::shaderCode(ShaderModule module, brell::RenderShaderFormat format) const {
    const EmbeddedShader& embedded = embeddedShader(module);
    const std::span<const uint8_t> code = Zorv::shaderCode(embedded, format);
    // Embedded code wins whenever there is some. The compiled set is asked only for DXIL, by the
    // embedded name, and may come back empty too; PipelineMaker::shader turns an empty span into a
    // null shader.
    if (!code.empty() || format != brell::RenderShaderFormat::DXIL || compiled == nullptr) return code;
    return compiled->code(embedded.name);
}

void ShaderLibrary::setupCommonShaders(brell::RenderInterface* renderInterface, brell::RenderDevice* device) {
    // Samplers come before any pipeline, because the sets below take them, either through *this or
    // directly as the video interface does.
    createSamplers(device, nearestSamplers, brell::RenderFilter::NEAREST, false);
    createSamplers(device, linearSamplers, brell::RenderFilter::LINEAR, true);

    PipelineMaker maker(*this, renderInterface, device);
    const PipelineMaker::Target colorTarget{colorFormat(), false, false, {}};
    // Push sizes are in bytes and have to agree with the constants the shader declares. The sets
    // are passed on in the order given.
    const auto computeWith = [&](OwnedPipelinePair& pair, ShaderModule module, uint32_t pushSize,
                                 const auto&... sets) {
        maker.compute(pair, module, maker.layout(pushSize, computeStage, sets...));
    };

    computeWith(bicubic, ShaderModule::bicubicCS, 16, BicubicDescriptorSet(*this, nullptr));
    computeWith(boxFilter, ShaderModule::boxFilterCS, sizeof(BoxFilterCB), BoxFilterDescriptorSet(nullptr));
    // compose ignores usesHDR: it draws to a 32-bit float target with blending on, where the
    // passes using colorTarget follow colorFormat().
    maker.graphics(compose, ShaderModule::composePS, maker.layout(0, 0, ComposeDescriptorSet(*this, nullptr)),
                   {brell::RenderFormat::R32G32B32A32_FLOAT, false, true, {}});
    computeWith(idle, ShaderModule::idleCS, 0);
    computeWith(changesCountClear, ShaderModule::changesCountClearCS, 0,
                FramebufferChangesOutputDescriptorSet(nullptr));
    {
        // One pair of sets describes both pipelines, but each computeWith call makes a new layout,
        // since a pair owns its layout alone.
        const FramebufferChangesDescriptorSet changes(nullptr);
        const FramebufferWriteChangesDescriptorSet writeChanges(nullptr);
        computeWith(changesDetect, ShaderModule::changesDetectCS, sizeof(FbCommonCB), changes, writeChanges);
        computeWith(changesDecode, ShaderModule::changesDecodeCS, sizeof(FbCommonCB), changes, writeChanges);
    }
    computeWith(reinterpret, ShaderModule::reinterpretCS, sizeof(FbReinterpretCB),
                FramebufferOperationDescriptorSet(nullptr));
    {
        const FramebufferReadbackOutputDescriptorSet output(nullptr);
        const FramebufferReadbackInputDescriptorSet input(nullptr);
        computeWith(readback[readbackColor], ShaderModule::readbackColorCS, sizeof(FbCommonCB), output, input);
        computeWith(readback[readbackDepth], ShaderModule::readbackDepthCS, sizeof(FbCommonCB), output, input);
        // This module has no variants per sample count, so it can be made here beside the
        // single-sampled readbacks.
        computeWith(readback[readbackDepthMS], ShaderModule::readbackDepthMSCS, sizeof(FbCommonCB),
                    output, input);
    }
    computeWith(textureFilter, ShaderModule::textureFilterCS, 16, TextureFilterDescriptorSet(*this, nullptr));
    computeWith(histogramAverage, ShaderModule::histogramAverageCS, 20, HistogramAverageDescriptorSet(nullptr));
    computeWith(histogramClear, ShaderModule::histogramClearCS, 0, HistogramClearDescriptorSet(nullptr));
    computeWith(histogramSet, ShaderModule::histogramSetCS, 4, HistogramSetDescriptorSet(nullptr));
    computeWith(luminanceHistogram, ShaderModule::luminanceHistogramCS, 16,
                LuminanceHistogramDescriptorSet(nullptr));
    computeWith(rspModify, ShaderModule::rspModifyCS, 4, RSPModifyDescriptorSet(nullptr));
    computeWith(rspProcess, ShaderModule::rspProcessCS, 16, RSPProcessDescriptorSet(nullptr));
    computeWith(rspSmoothNormal, ShaderModule::rspSmoothNormalCS, 8, RSPSmoothNormalDescriptorSet(nullptr));
    computeWith(rspWorld, ShaderModule::rspWorldCS, 16, RSPWorldDescriptorSet(nullptr));
    maker.graphics(textureCopy, ShaderModule::textureCopyPS,
                   maker.layout(sizeof(TextureCopyCB), pixelStage, TextureCopyDescriptorSet(nullptr)), colorTarget);
    {
        // The multisampled post effects get their layouts here; their pipelines follow the sample count.
        const ColorDepthDescriptorSet colorDepth(nullptr);
        const MotionBlurDescriptorSet motion(nullptr);
        maker.graphics(crackFill, ShaderModule::crackFillPS, maker.layout(32, pixelStage, colorDepth), colorTarget);
        // The reset drops a pipeline made for an earlier sample count. From here until
        // setupMultisamplingShaders runs with 2, 4 or 8 samples, the pair has a layout and no
        // pipeline.
        crackFillMS.reset();
        crackFillMS.layout = maker.layout(32, pixelStage, colorDepth);
        maker.graphics(depthOfField, ShaderModule::depthOfFieldPS, maker.layout(48, pixelStage, colorDepth),
                       colorTarget);
        depthOfFieldMS.reset();
        depthOfFieldMS.layout = maker.layout(48, pixelStage, colorDepth);
        maker.graphics(motionBlur, ShaderModule::motionBlurPS, maker.layout(128, pixelStage, motion), colorTarget);
        motionBlurMS.reset();
        motionBlurMS.layout = maker.layout(128, pixelStage, motion);
    }
    computeWith(textureDecode, ShaderModule::textureDecodeCS, 32, TextureDecodeDescriptorSet(nullptr));
    {
        const PipelineMaker::Target videoTarget{brell::RenderFormat::B8G8R8A8_UNORM, false, false, {}};
        // Linear and nearest output run the same pixel shader and differ in the sampler their set
        // is built with, so each needs its own layout. The alternative shader uses the linear one.
        const VideoInterfaceDescriptorSet linear(nullptr, linearSamplers.get(SamplerSet::borderBorder));
        const VideoInterfaceDescriptorSet nearest(nullptr, nearestSamplers.get(SamplerSet::borderBorder));
        maker.graphics(videoInterfaceLinear, ShaderModule::videoInterfacePS, maker.layout(24, pixelStage, linear),
                       videoTarget);
        maker.graphics(videoInterfaceNearest, ShaderModule::videoInterfacePS, maker.layout(24, pixelStage, nearest),
                       videoTarget);
        maker.graphics(videoInterfaceAlt, ShaderModule::videoInterfaceAltPS, maker.layout(24, pixelStage, linear),
                       videoTarget);
    }
}

// Can run again when the sample count changes, as each pair it fills drops its old pipeline first.
// With a count outside 2, 4 and 8 the multisampled pairs are left as they were.
void ShaderLibrary::setupMultisamplingShaders(brell::RenderInterface* renderInterface, brell::RenderDevice* device,
                                              const brell::RenderMultisampling& multisampling) {
    PipelineMaker maker(*this, renderInterface, device);
    const uint32_t samples = multisampling.sampleCount;
    const bool multisampled = isMultisampled(samples);
    // single is for passes that write a one-sample target and described for those that write a
    // target with the caller's sample count. A pipeline's sample count has to match the target it
    // draws to.
    const PipelineMaker::Target single{colorFormat(), false, false, {}};
    const PipelineMaker::Target described{colorFormat(), false, false, multisampling};
    const PipelineMaker::Target describedBlend{colorFormat(), false, true, multisampling};

    {
        const FramebufferWriteDescriptorSet write(nullptr);
        maker.graphics(changesDraw[changesDrawColor], ShaderModule::changesDrawColorPS,
                       maker.layout(sizeof(FbChangesDrawCommonCB), pixelStage, write), described);
        maker.graphics(changesDraw[changesDrawDepth], ShaderModule::changesDrawDepthPS,
                       maker.layout(sizeof(FbChangesDrawCommonCB), pixelStage, write),
                       {colorFormat(), true, false, multisampling});
    }
    {
        const RenderTargetCopyDescriptorSet copy(nullptr);
        const auto copyLayout = [&] { return maker.layout(sizeof(RenderTargetCopyCB), pixelStage, copy); };
        const auto effect = [&](OwnedPipelinePair& pair, ShaderModule twoSamples) {
            // A null layout means setupCommonShaders has not run, and the pair is skipped.
            // Otherwise the layout is moved out and graphics() stores it back, so one layout
            // serves successive sample counts.
            if (pair.layout == nullptr) return;
            maker.graphics(pair, multisampledModule(twoSamples, samples), std::move(pair.layout), described);
        };
        maker.graphics(renderTargetCopy[copyDepthToColor], ShaderModule::copyDepthToColorPS, copyLayout(), single);
        if (multisampled) {
            effect(crackFillMS, ShaderModule::crackFillMS2PS);
            effect(depthOfFieldMS, ShaderModule::depthOfFieldMS2PS);
            effect(motionBlurMS, ShaderModule::motionBlurMS2PS);
            // The multisampled copies sit multisampledSource entries after the plain ones. At 8
            // samples the shader is twelve modules after the MS2 one, and the target has 8 samples
            // as well.
            maker.graphics(renderTargetCopy[copyDepthToColor + multisampledSource],
                           multisampledModule(ShaderModule::copyDepthToColorMS2PS, samples), copyLayout(), described);
        }
        maker.graphics(renderTargetCopy[copyColorToDepth], ShaderModule::copyColorToDepthPS, copyLayout(),
                       {colorFormat(), true, false, {}});
        if (multisampled) {
            maker.graphics(renderTargetCopy[copyColorToDepth + multisampledSource],
                           multisampledModule(ShaderModule::copyColorToDepthMS2PS, samples), copyLayout(),
                           {colorFormat(), true, false, multisampling});
        }
    }
    maker.graphics(raytracingPost, ShaderModule::raytracingPostPS,
                   maker.layout(0, 0, RaytracingPostDescriptorSet(*this, nullptr)), describedBlend);
    {
        const bool raytracing = device->getCapabilities().raytracing;
        const bool boundless = device->getCapabilities().descriptorIndexing;
        // The device's capabilities go into the sets, so this layout can differ from one device to
        // another.
        const FramebufferRendererDescriptorCommonSet common(*this, raytracing, nullptr);
        const FramebufferRendererDescriptorTextureSet textures(nullptr, 0, boundless);
        const FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
        // textures is listed twice on purpose: it takes places 1 and 2, between common at 0 and
        // framebuffer at 3.
        maker.graphics(rasterCompose, ShaderModule::rasterComposePS,
                       maker.layout(0, 0, common, textures, textures, framebuffer), describedBlend);
    }
    {
        const RSPVertexTestZDescriptorSet test(nullptr);
        const FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
        maker.compute(vertexTestZ, ShaderModule::vertexTestZCS, maker.layout(24, computeStage, test, framebuffer));
        maker.compute(vertexTestZMS, ShaderModule::vertexTestZMSCS,
                      maker.layout(24, computeStage, test, framebuffer));
    }
    if (multisampled) {
        // A resolve reads several samples and writes one, hence a multisampled module with the
        // single target.
        maker.graphics(resolve, multisampledModule(ShaderModule::resolveMS2PS, samples),
                       maker.layout(sizeof(TextureCopyCB), pixelStage, TextureCopyDescriptorSet(nullptr)), single);
    }
}

// Call this after both setups, and again after a later setupMultisamplingShaders, which remakes
// changesDraw, renderTargetCopy and resolve. resolve is filled only for 2, 4 or 8 samples.
FramebufferPipelines ShaderLibrary::framebufferPipelines() const {
    FramebufferPipelines pipelines;
    pipelines.usesHDR = usesHDR;
    pipelines.usesHardwareResolve = usesHardwareResolve;
    pipelines.changesCountClear = changesCountClear.view();
    pipelines.changesDetect = changesDetect.view();
    pipelines.changesDecode = changesDecode.view();
    // The loops take their bounds from the library's arrays, so the arrays in FramebufferPipelines
    // must be at least as long and use the same indices.
    for (size_t i = 0; i < changesDraw.size(); i++) pipelines.changesDraw[i] = changesDraw[i].view();
    for (size_t i = 0; i < readback.size(); i++) pipelines.readback[i] = readback[i].view();
    for (size_t i = 0; i < renderTargetCopy.size(); i++) pipelines.renderTargetCopy[i] = renderTargetCopy[i].view();
    pipelines.resolve = resolve.view();
    pipelines.boxFilter = boxFilter.view();
    return pipelines;
}

}  // namespace Zorv
