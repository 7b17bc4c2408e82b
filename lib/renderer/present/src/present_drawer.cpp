/*
 * Draws one image into the bound framebuffer, scaled to fit and centred, with the chosen filter,
 * gamma and brightness. The caller must have the command list open, the framebuffer set and the
 * source texture in its shader-read layout. The draw picks a sampler and pipeline, refreshes a
 * cached descriptor set, asks place for the rectangle and then records a single triangle.
 */
#include "zorv/present_drawer.h"

#include <cmath>

#include "zorv/port_values.h"
#include "zorv/shader_constants.h"
#include "zorv/shader_library.h"
#include "zorv/vi.h"

namespace Zorv {

namespace {

// Bit 3 of the VI status: the VI applies gamma.
constexpr uint32_t viGammaBit = 0x8;
constexpr float viGamma = 0.45454544f;

}  // namespace

PresentDrawer::PresentDrawer() = default;
PresentDrawer::~PresentDrawer() = default;

// Scales both sides by one factor, the largest that fits: 320x240 on 1920x1080 takes 1080 / 240 =
// 4.5, giving 1440x1080 at x = 240. The source sizes and the target height must not be zero, since
// they divide.
PresentDrawer::Placement PresentDrawer::place(float sourceWidth, float sourceHeight, float targetWidth,
                                              float targetHeight) {
    // A wider target than the image fits the height, else the width.
    const float scale = (sourceWidth / sourceHeight < targetWidth / targetHeight) ? targetHeight / sourceHeight
                                                                                  : targetWidth / sourceWidth;
    Placement placement;
    brell::RenderViewport& v = placement.viewport;
    v.width = sourceWidth * scale;
    v.height = sourceHeight * scale;
    v.x = targetWidth / 2.0f - v.width / 2.0f;
    v.y = targetHeight / 2.0f - v.height / 2.0f;
    v.minDepth = 0.0f;
    v.maxDepth = 1.0f;
    // The edges are rounded rather than the size, so the scissor ends at the pixels nearest to the
    // viewport's own edges.
    placement.scissor = {static_cast<int32_t>(std::lroundf(v.x)), static_cast<int32_t>(std::lroundf(v.y)),
                         static_cast<int32_t>(std::lroundf(v.x + v.width)),
                         static_cast<int32_t>(std::lroundf(v.y + v.height))};
    return placement;
}

void PresentDrawer::draw(brell::RenderDevice* device, brell::RenderCommandList* list, const Source& source,
                         uint32_t targetWidth, uint32_t targetHeight, const ShaderLibrary& library,
                         UserConfiguration::Filtering filtering, const VI& vi, bool useVIOutputSize) {
    // The samplers the library's present layouts were made with.
    const brell::RenderSampler* sampler = library.linearSamplers.get(SamplerSet::borderBorder);
    const OwnedPipelinePair* pipeline = &library.videoInterfaceLinear;
    if (filtering == UserConfiguration::Filtering::Nearest) {
        sampler = library.nearestSamplers.get(SamplerSet::borderBorder);
        pipeline = &library.videoInterfaceNearest;
    } else if (filtering == UserConfiguration::Filtering::AntiAliasedPixelScaling) {
        pipeline = &library.videoInterfaceAlt;
    }

    // The set is built around its sampler, so only a change of sampler needs a new one; the
    // texture is bound again on each draw. Replacing the set destroys the old one, so command
    // lists that use it must have finished.
    if (descriptorSet_ == nullptr || sampler_ != sampler) {
        descriptorSet_ = std::make_unique<PresentDescriptorSet>(device, sampler);
        sampler_ = sampler;
        builds_++;
    }
    descriptorSet_->descriptorSet->setTexture(descriptorSet_->gInput, source.texture,
                                              brell::RenderTextureLayout::SHADER_READ, nullptr);

    const VI::Size output = vi.outputSize();
    const float baseWidth = useVIOutputSize ? static_cast<float>(output.width) : 320.0f;
    const float baseHeight = useVIOutputSize ? static_cast<float>(output.height) : 240.0f;
    const auto ds = static_cast<float>(source.downsampleMultiplier);
    // Only the ratio of width to height matters to place, which scales the result to the target
    // anyway; the divisor is common to both and cancels out.
    const float sourceWidth = source.resolutionScale[0] * baseWidth / ds;
    const float sourceHeight = source.resolutionScale[1] * baseHeight / ds;
    const Placement placement =
        place(sourceWidth, sourceHeight, static_cast<float>(targetWidth), static_cast<float>(targetHeight));

    VideoInterfaceCB constants{};
    // The shader is given the VI's own output size, even when the placement above went by 320x240.
    constants.videoResolution[0] = source.resolutionScale[0] * static_cast<float>(output.width) / ds;
    constants.videoResolution[1] = source.resolutionScale[1] * static_cast<float>(output.height) / ds;
    constants.textureResolution[0] = static_cast<float>(source.width);
    constants.textureResolution[1] = static_cast<float>(source.height);
    constants.gamma = (vi.status & viGammaBit) != 0 ? viGamma : 1.0f;
    constants.brightness = port().get_blend_amount();

    list->setViewports(&placement.viewport, 1);
    list->setScissors(&placement.scissor, 1);
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->layout.get());
    list->setGraphicsDescriptorSet(descriptorSet_->descriptorSet.get(), 0);
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    // No vertex data is bound: the vertex shader has only the vertex index to work from.
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->drawInstanced(3, 1, 0, 0);
}

}  // namespace Zorv
