/*
 * Creates and fills the colour and depth textures of a render target, recording the GPU work into
 * the worker's command list. resize builds the textures through setupColor or setupDepth, while
 * framebuffers, descriptor sets and the dummy and downsampled textures are made on first use and
 * kept for reuse. Clears and copies write the main texture and set dirty; resolveTarget then
 * refreshes the single-sampled texture of a multisampled target and resets the flag. A target
 * needs its textures before it is cleared, copied or resolved. RenderTargetSet is a plain list of
 * distinct targets.
 */
#include "zorv/render_target.h"

#include <algorithm>
#include <string>

#include <cmath>

#include "rounding.h"
#include "zorv/framebuffer_change_pool.h"
#include "zorv/framebuffer_descriptor_sets.h"
#include "zorv/framebuffer_passes.h"
#include "zorv/render_worker.h"

namespace Zorv {
namespace {

// The cast prints the address as unsigned, so an id with the top bit set does not show as
// negative: -1 becomes 4294967295.
std::string textureName(const char* kind, int32_t addressId) {
    return std::string("Render Target ") + kind + " #" + std::to_string(static_cast<uint32_t>(addressId));
}

std::unique_ptr<brell::RenderTextureView> wholeView(brell::RenderTexture* texture, brell::RenderFormat format) {
    brell::RenderTextureViewDesc view;
    view.format = format;
    view.dimension = brell::RenderTextureViewDimension::TEXTURE_2D;
    return texture->createTextureView(view);
}

brell::RenderTextureDesc targetDesc(uint32_t width, uint32_t height, const brell::RenderMultisampling& multisampling,
                                    brell::RenderFormat format, brell::RenderTextureFlags flags) {
    brell::RenderTextureDesc desc;
    desc.dimension = brell::RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.multisampling = multisampling;
    desc.format = format;
    desc.flags = flags;
    desc.committed = true;
    return desc;
}

// A framebuffer with the texture as its only colour attachment.
std::unique_ptr<brell::RenderFramebuffer> colorFramebuffer(RenderWorker* worker, const brell::RenderTexture* texture) {
    const brell::RenderTexture* attachments[] = {texture};
    brell::RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 1;
    return worker->device->createFramebuffer(desc);
}

}  // namespace

// Records the settings only. No texture exists until resize or one of the setup methods runs,
// because the size is not known here.
RenderTarget::RenderTarget(int32_t addressId, uint32_t usage, const brell::RenderMultisampling& multisampling,
                           bool usesHDR)
    : multisampling(multisampling), addressId(addressId), usage(usage), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() { releaseTextures(); }

// The HDR format takes 8 bytes per pixel instead of 4. Every colour texture of a target, including
// the dummy and the downsampled one, takes its format from here, so they stay in step.
brell::RenderFormat RenderTarget::colorBufferFormat(bool usesHDR) {
    return usesHDR ? brell::RenderFormat::R16G16B16A16_UNORM : brell::RenderFormat::R8G8B8A8_UNORM;
}

// copyFromTarget compares a target's format with this one to tell depth from colour, so it must
// stay different from both colour formats.
brell::RenderFormat RenderTarget::depthBufferFormat() { return brell::RenderFormat::D32_FLOAT; }

// Scales both axes separately, then works out how far the horizontal centring offset falls short
// of a multiple of the vertical scale. For a 322 pixel wide target at scale 5 by 4, the width is
// 1610 against 1288 at the vertical scale, the offset is (1610 - 1288) / 2 = 161, the grid is 4
// and the misalignment is 3, since 161 + 3 = 164 is divisible by 4.
void RenderTarget::computeScaledSize(uint32_t width, uint32_t height, const Vector4& scale, uint32_t& outWidth,
                                     uint32_t& outHeight, int32_t& outMisalignX) {
    const uint32_t widthAtVerticalScale = roundClamped(static_cast<float>(width) * scale.y, 1, maxRenderTargetSize);
    outWidth = roundClamped(static_cast<float>(width) * scale.x, 1, maxRenderTargetSize);
    outHeight = roundClamped(static_cast<float>(height) * scale.y, 1, maxRenderTargetSize);
    // The operands are unsigned, so the smaller is subtracted from the larger to keep the
    // difference from wrapping when the horizontal scale is the lower one.
    const uint32_t offset =
        (outWidth > widthAtVerticalScale ? outWidth - widthAtVerticalScale : widthAtVerticalScale - outWidth) / 2;
    // The lower clamp of 1 keeps the modulo below from dividing by zero when the vertical scale
    // rounds to 0.
    const uint32_t grid = roundClamped(scale.y, 1, maxRenderTargetSize);
    // The outer modulo turns a full grid step into 0 when the offset is already aligned: with grid
    // 4 and offset 160, 4 - 0 would otherwise give 4.
    outMisalignX = static_cast<int32_t>((grid - offset % grid) % grid);
}

// Adjusts the horizontal scale so that the scaled width comes out even; the vertical scale is left
// alone. A width of 321 at scale 1 gives 321, which is raised to 322, and the returned scale is
// 322 / 321, about 1.003. The width must not be zero, as it is the divisor.
Vector4 RenderTarget::computeEvenScale(uint32_t width, const Vector4& scale) {
    uint32_t scaledWidth = roundClamped(static_cast<float>(width) * scale.x, 1, maxRenderTargetSize);
    if ((scaledWidth & 1) != 0) scaledWidth++;
    Vector4 even = scale;
    even.x = static_cast<float>(scaledWidth) / static_cast<float>(width);
    return even;
}

// A single-sampled target has no resolved texture, so its main texture serves directly. For a
// multisampled one the result is only current after resolveTarget, and the pointer dies with the
// next releaseTextures.
brell::RenderTexture* RenderTarget::getResolvedTexture() const {
    return resolvedTexture != nullptr ? resolvedTexture.get() : mainTexture.get();
}

const brell::RenderTextureView* RenderTarget::getResolvedTextureView() const {
    return resolvedTexture != nullptr ? resolvedView.get() : mainView.get();
}

// Grows each axis on its own and never shrinks: a 320x240 target asked for 200x300 becomes
// 320x300. True means that the textures were replaced and the old contents are gone, as nothing is
// copied over. False means the existing ones were already large enough.
bool RenderTarget::resize(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    if (width >= newWidth && height >= newHeight) return false;
    const uint32_t grownWidth = std::max(width, newWidth);
    const uint32_t grownHeight = std::max(height, newHeight);
    if (usage == renderTargetUsageDepth) {
        setupDepth(worker, grownWidth, grownHeight);
    } else {
        setupColor(worker, grownWidth, grownHeight);
    }
    return true;
}

// Reads width and height from the members, so the setup methods store the new size before calling
// this.
void RenderTarget::createMainTexture(brell::RenderDevice* device, brell::RenderFormat textureFormat,
                                     brell::RenderTextureFlags flags, const brell::RenderClearValue& clearValue) {
    format = textureFormat;
    brell::RenderTextureDesc desc = targetDesc(width, height, multisampling, textureFormat, flags);
    desc.optimizedClearValue = &clearValue;
    mainTexture = device->createTexture(desc);
    mainView = wholeView(mainTexture.get(), textureFormat);
    // Lets holders of framebuffers built on the old texture notice the replacement;
    // RenderTargetPairCache stores this number with each entry.
    textureGeneration++;
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    // Zero marks that no downsampled texture exists, so downsample builds one at the new size.
    downsampledFactor = 0;
    brell::RenderClearValue clearValue;
    clearValue.format = colorBufferFormat(usesHDR);
    // The same colour that clearColorTarget uses. A clear that matches the optimized value can
    // take the fast path on Direct3D 12.
    clearValue.color = {0.0f, 0.0f, 0.0f, 1.0f};
    createMainTexture(worker->device, clearValue.format, brell::RenderTextureFlag::RENDER_TARGET, clearValue);
    mainTexture->setName(textureName("Color", addressId));
    // Only a multisampled target needs a second, single-sampled texture to be read through. Both
    // have the same size and format, as a resolve of the whole texture requires.
    if (multisampling.sampleCount >= 2) {
        brell::RenderTextureDesc desc =
            targetDesc(width, height, {}, clearValue.format, brell::RenderTextureFlag::RENDER_TARGET);
        desc.optimizedClearValue = &clearValue;
        resolvedTexture = worker->device->createTexture(desc);
        resolvedView = wholeView(resolvedTexture.get(), clearValue.format);
        resolvedTexture->setName(textureName("Color Resolved", addressId));
    }
}

void RenderTarget::setupDepth(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    downsampledFactor = 0;
    brell::RenderClearValue clearValue;
    clearValue.format = depthBufferFormat();
    // Matches the depth that clearDepthTarget writes, for the same reason as the colour value in
    // setupColor.
    clearValue.depth = 1.0f;
    clearValue.stencil = 0;
    createMainTexture(worker->device, clearValue.format, brell::RenderTextureFlag::DEPTH_TARGET, clearValue);
    mainTexture->setName(textureName("Depth", addressId));
}

void RenderTarget::releaseTextures() {
    // What refers to the textures goes before them.
    readbackSet.reset();
    boxFilterSet.reset();
    resolveSourceSet.reset();
    resolvedCopySet.reset();
    copySourceSet.reset();
    resolvedFramebuffer.reset();
    mainFramebuffer.reset();
    dummyColorTexture.reset();
    downsampledTexture.reset();
    resolvedView.reset();
    mainView.reset();
    resolvedTexture.reset();
    mainTexture.reset();
}

// The dummy takes the size and sample count of the depth texture because the attachments of one
// framebuffer have to agree on the sample count. releaseTextures drops it, so it cannot outlive a
// change of size.
void RenderTarget::setupDummy(RenderWorker* worker) {
    if (dummyColorTexture != nullptr) return;
    dummyColorTexture = worker->device->createTexture(
        targetDesc(width, height, multisampling, colorBufferFormat(usesHDR), brell::RenderTextureFlag::RENDER_TARGET));
    dummyColorTexture->setName("Render Target Dummy");
}

void RenderTarget::setupColorFramebuffer(RenderWorker* worker) {
    if (mainFramebuffer == nullptr) mainFramebuffer = colorFramebuffer(worker, mainTexture.get());
}

// Needs the main texture to exist. The barrier has to come before the clear, since the texture may
// have been left in a read or resolve layout by an earlier pass.
void RenderTarget::clearColorTarget(RenderWorker* worker) {
    setupColorFramebuffer(worker);
    brell::RenderCommandList* list = worker->commandList.get();
    const brell::RenderTextureBarrier barrier{mainTexture.get(), brell::RenderTextureLayout::COLOR_WRITE};
    list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list->setFramebuffer(mainFramebuffer.get());
    list->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
    // The resolved texture is now out of date, and resolveTarget skips its work unless this is
    // set.
    dirty = true;
}

// Depth framebuffers carry the dummy as a colour attachment. It is set up ahead of the early
// return because callers put it in their barrier lists and rely on it being non-null afterwards.
void RenderTarget::setupDepthFramebuffer(RenderWorker* worker) {
    setupDummy(worker);
    if (mainFramebuffer != nullptr) return;
    const brell::RenderTexture* attachments[] = {dummyColorTexture.get()};
    brell::RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 1;
    desc.depthAttachment = mainTexture.get();
    mainFramebuffer = worker->device->createFramebuffer(desc);
}

// Returns the layout the main texture must be moved to before drawing. The caller records that
// barrier, and for depth also one for the dummy.
brell::RenderTextureLayout RenderTarget::setupDrawFramebuffer(RenderWorker* worker, bool depth) {
    if (depth) {
        setupDepthFramebuffer(worker);
        return brell::RenderTextureLayout::DEPTH_WRITE;
    }
    setupColorFramebuffer(worker);
    return brell::RenderTextureLayout::COLOR_WRITE;
}

void RenderTarget::clearDepthTarget(RenderWorker* worker) {
    setupDepthFramebuffer(worker);
    brell::RenderCommandList* list = worker->commandList.get();
    const brell::RenderTextureBarrier barriers[] = {
        {mainTexture.get(), brell::RenderTextureLayout::DEPTH_WRITE},
        {dummyColorTexture.get(), brell::RenderTextureLayout::COLOR_WRITE}};
    list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    list->setFramebuffer(mainFramebuffer.get());
    list->clearDepth(true, false, 1.0f, 0);
    dirty = true;
}

namespace {

// The barrier lists of the copy operations, reused by each thread.
std::vector<brell::RenderTextureBarrier>& barrierScratch() {
    thread_local std::vector<brell::RenderTextureBarrier> barriers;
    barriers.clear();
    return barriers;
}

// Sets pipeline, layout, viewport and scissor but does not draw. Callers bind the descriptor set
// and push constants afterwards, because those are interpreted through the layout set here, and
// then issue the draw themselves.
void drawFullscreen(brell::RenderCommandList* list, const PipelinePair& pair, const brell::RenderViewport& viewport,
                    const brell::RenderRect& scissor) {
    list->setPipeline(pair.pipeline);
    list->setGraphicsPipelineLayout(pair.layout);
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
}

}  // namespace

// Draws the source's main texture into the given rectangle of this target, converting between
// colour and depth where the two differ. It reads the samples directly instead of the resolved
// texture, so the source needs no resolve first. Both targets must have their textures, and they
// must be different targets, as one texture cannot be read and written in the same pass.
void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget& source, int32_t x, int32_t y,
                                  int32_t copyWidth, int32_t copyHeight, const FramebufferPipelines& pipelines) {
    // A null or empty region, as a framebuffer marked without an area has, copies nothing.
    if (copyWidth <= 0 || copyHeight <= 0) return;
    const bool toDepth = format == depthBufferFormat();
    const size_t multisampledSource = source.multisampling.sampleCount >= 2 ? 2 : 0;
    // Slots 0 and 1 write depth and colour from a single-sampled source, 2 and 3 do the same from
    // a multisampled one. Colour from a multisampled source gives 1 + 2 = 3.
    const PipelinePair& pair = pipelines.renderTargetCopy[(toDepth ? 0 : 1) + multisampledSource];
    const brell::RenderTextureLayout layout = setupDrawFramebuffer(worker, toDepth);
    // The set is kept on the source because it refers to the source's texture. The source drops it
    // in releaseTextures, so a resized source gets a fresh one here.
    if (source.copySourceSet == nullptr) {
        source.copySourceSet = std::make_unique<RenderTargetCopyDescriptorSet>(worker->device);
        source.copySourceSet->descriptorSet->setTexture(source.copySourceSet->gInput, source.mainTexture.get(),
                                                        brell::RenderTextureLayout::SHADER_READ, source.mainView.get());
    }

    brell::RenderCommandList* list = worker->commandList.get();
    std::vector<brell::RenderTextureBarrier>& barriers = barrierScratch();
    barriers.push_back({mainTexture.get(), layout});
    barriers.push_back({source.mainTexture.get(), brell::RenderTextureLayout::SHADER_READ});
    if (toDepth) barriers.push_back({dummyColorTexture.get(), brell::RenderTextureLayout::COLOR_WRITE});
    list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(),
                   static_cast<uint32_t>(barriers.size()));
    list->setFramebuffer(mainFramebuffer.get());
    drawFullscreen(list, pair,
                   {static_cast<float>(x), static_cast<float>(y), static_cast<float>(copyWidth),
                    static_cast<float>(copyHeight), 0.0f, 1.0f},
                   {x, y, x + copyWidth, y + copyHeight});
    list->setGraphicsDescriptorSet(source.copySourceSet->descriptorSet.get(), 0);
    const RenderTargetCopyCB constants{usesHDR ? 1u : 0u};
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list->drawInstanced(3, 1, 0, 0);
    dirty = true;
}

// Resolves with a draw, for devices where the hardware resolve is not used. The output is the
// resolved texture if the target has one, otherwise the main texture. No barriers are recorded
// here, so the caller must already have made the source readable and the destination writable.
void RenderTarget::resolvePass(RenderWorker* worker, TextureCopyDescriptorSet& sourceSet, int32_t x, int32_t y,
                               int32_t passWidth, int32_t passHeight, const FramebufferPipelines& pipelines) {
    const brell::RenderFramebuffer* framebuffer;
    if (resolvedTexture != nullptr) {
        if (resolvedFramebuffer == nullptr) resolvedFramebuffer = colorFramebuffer(worker, resolvedTexture.get());
        framebuffer = resolvedFramebuffer.get();
    } else {
        setupColorFramebuffer(worker);
        framebuffer = mainFramebuffer.get();
    }
    brell::RenderCommandList* list = worker->commandList.get();
    list->setFramebuffer(framebuffer);
    drawFullscreen(list, pipelines.resolve,
                   {static_cast<float>(x), static_cast<float>(y), static_cast<float>(passWidth),
                    static_cast<float>(passHeight), 0.0f, 1.0f},
                   {x, y, x + passWidth, y + passHeight});
    list->setGraphicsDescriptorSet(sourceSet.descriptorSet.get(), 0);
    const TextureCopyCB constants{{static_cast<float>(x), static_cast<float>(y)},
                                  {static_cast<float>(passWidth), static_cast<float>(passHeight)}};
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list->drawInstanced(3, 1, 0, 0);
}

namespace {

std::unique_ptr<TextureCopyDescriptorSet> makeSourceSet(RenderWorker* worker, RenderTarget& source) {
    auto set = std::make_unique<TextureCopyDescriptorSet>(worker->device);
    set->descriptorSet->setTexture(set->gInput, source.mainTexture.get(), brell::RenderTextureLayout::SHADER_READ,
                                   source.mainView.get());
    return set;
}

}  // namespace

// Resolves another target's main texture into this one, from the top left corner over the area
// that both share: 640x480 into 800x400 covers 640x400.
void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget& source,
                                     const FramebufferPipelines& pipelines) {
    const auto regionWidth = static_cast<int32_t>(std::min(source.width, width));
    const auto regionHeight = static_cast<int32_t>(std::min(source.height, height));
    brell::RenderCommandList* list = worker->commandList.get();
    // Vulkan resolves sub-regions on every device.
    if (pipelines.usesHardwareResolve) {
        const brell::RenderTextureBarrier barriers[] = {
            {source.mainTexture.get(), brell::RenderTextureLayout::RESOLVE_SOURCE},
            {mainTexture.get(), brell::RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(brell::RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        const brell::RenderRect region{0, 0, regionWidth, regionHeight};
        list->resolveTextureRegion(mainTexture.get(), 0, 0, source.mainTexture.get(), &region,
                                   brell::RenderResolveMode::AVERAGE);
    } else {
        const brell::RenderTextureBarrier barriers[] = {
            {source.mainTexture.get(), brell::RenderTextureLayout::SHADER_READ},
            {mainTexture.get(), brell::RenderTextureLayout::COLOR_WRITE}};
        list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        if (source.resolveSourceSet == nullptr) source.resolveSourceSet = makeSourceSet(worker, source);
        resolvePass(worker, *source.resolveSourceSet, 0, 0, regionWidth, regionHeight, pipelines);
    }
    // The pixels keep the source's scale and alignment, so these values have to travel with them;
    // copyFromChanges and downsample would otherwise place or filter them wrongly.
    resolutionScale = source.resolutionScale;
    downsampleMultiplier = source.downsampleMultiplier;
    misalignX = source.misalignX;
    invMisalignX = source.invMisalignX;
}

// Brings the resolved texture up to date, at most once after each batch of writes. Without a
// resolved texture it returns early and leaves dirty as it is.
void RenderTarget::resolveTarget(RenderWorker* worker, const FramebufferPipelines& pipelines) {
    if (!dirty || resolvedTexture == nullptr) return;
    brell::RenderCommandList* list = worker->commandList.get();
    if (pipelines.usesHardwareResolve) {
        const brell::RenderTextureBarrier barriers[] = {
            {mainTexture.get(), brell::RenderTextureLayout::RESOLVE_SOURCE},
            {resolvedTexture.get(), brell::RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(brell::RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        list->resolveTexture(resolvedTexture.get(), mainTexture.get());
    } else {
        const brell::RenderTextureBarrier barriers[] = {
            {mainTexture.get(), brell::RenderTextureLayout::SHADER_READ},
            {resolvedTexture.get(), brell::RenderTextureLayout::COLOR_WRITE}};
        list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        // The set points at this target's own main texture, and resolveFromTarget reuses it when
        // this target is the source.
        if (resolveSourceSet == nullptr) resolveSourceSet = makeSourceSet(worker, *this);
        resolvePass(worker, *resolveSourceSet, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                    pipelines);
    }
    dirty = false;
}

// Draws a recorded change over the target, starting at firstRow, with sizes and row given in
// unscaled pixels. Either texture of the change may be absent and then gets no barrier, but its
// writeDescriptorSet must exist because it is bound without a check.
void RenderTarget::copyFromChanges(RenderWorker* worker, const FramebufferChange& change, uint32_t changeWidth,
                                   uint32_t changeHeight, uint32_t firstRow, const FramebufferPipelines& pipelines) {
    const bool depth = usage == renderTargetUsageDepth;
    const brell::RenderTextureLayout layout = setupDrawFramebuffer(worker, depth);
    brell::RenderCommandList* list = worker->commandList.get();
    std::vector<brell::RenderTextureBarrier>& barriers = barrierScratch();
    barriers.push_back({mainTexture.get(), layout});
    if (change.valueTexture != nullptr) {
        barriers.push_back({change.valueTexture.get(), brell::RenderTextureLayout::SHADER_READ});
    }
    if (change.maskTexture != nullptr) {
        barriers.push_back({change.maskTexture.get(), brell::RenderTextureLayout::SHADER_READ});
    }
    if (depth) barriers.push_back({dummyColorTexture.get(), brell::RenderTextureLayout::COLOR_WRITE});
    list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(),
                   static_cast<uint32_t>(barriers.size()));

    // Drawn at the smaller of the two scales, centred along the axis whose scale is larger.
    const float sx = resolutionScale.x;
    const float sy = resolutionScale.y;
    const auto w = static_cast<float>(changeWidth);
    const auto h = static_cast<float>(changeHeight);
    const auto r = static_cast<float>(firstRow);
    brell::RenderViewport viewport;
    // With scales 3 by 2, a change of 320x10 at row 20 is drawn 640x20 at x 160, y 40, which
    // leaves 160 pixels on both sides of the 960 wide area. With 2 by 3 it is 640x20 at y 60 + 5 =
    // 65, centred in rows 60 to 90. Equal scales take the second branch with no offset.
    if (sx > sy) {
        viewport = {w * (sx - sy) / 2.0f, r * sy, w * sy, h * sy, 0.0f, 1.0f};
    } else {
        viewport = {0.0f, r * sy + h * (sy - sx) / 2.0f, w * sx, h * sx, 0.0f, 1.0f};
    }
    // Rounded outwards so that a viewport with fractional edges does not lose its partly covered
    // border pixels.
    const brell::RenderRect scissor{static_cast<int32_t>(std::floor(viewport.x)),
                                    static_cast<int32_t>(std::floor(viewport.y)),
                                    static_cast<int32_t>(std::ceil(viewport.x + viewport.width)),
                                    static_cast<int32_t>(std::ceil(viewport.y + viewport.height))};
    list->setFramebuffer(mainFramebuffer.get());
    drawFullscreen(list, pipelines.changesDraw[depth ? 1 : 0], viewport, scissor);
    const FbChangesDrawCommonCB constants{{changeWidth, changeHeight}};
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list->setGraphicsDescriptorSet(change.writeDescriptorSet->descriptorSet.get(), 0);
    list->drawInstanced(3, 1, 0, 0);
    dirty = true;
}

// Shrinks the target by downsampleMultiplier with a compute pass into downsampledTexture. The
// resolve comes first so that the filter reads the current contents from a single-sampled texture.
void RenderTarget::downsample(RenderWorker* worker, const FramebufferPipelines& pipelines) {
    resolveTarget(worker, pipelines);
    const uint32_t k = downsampleMultiplier;
    // A texture made for another factor has the wrong size, so it is dropped and rebuilt below.
    if (downsampledFactor != k) {
        downsampledTexture.reset();
        downsampledFactor = 0;
    }
    if (downsampledTexture == nullptr) {
        // Division rounds down, but a side never falls below 1: width 1285 with factor 2 gives
        // 642, and width 3 with factor 4 gives 1.
        brell::RenderTextureDesc desc = targetDesc(width < k ? 1 : width / k, height < k ? 1 : height / k, {},
                                                   colorBufferFormat(usesHDR),
                                                   brell::RenderTextureFlag::STORAGE |
                                                       brell::RenderTextureFlag::UNORDERED_ACCESS);
        desc.committed = false;
        downsampledTexture = worker->device->createTexture(desc);
        downsampledTexture->setName("Render Target Downsampled");
        downsampledFactor = k;
    }
    if (boxFilterSet == nullptr) boxFilterSet = std::make_unique<BoxFilterDescriptorSet>(worker->device);
    brell::RenderTexture* source = getResolvedTexture();
    // Both bindings are written on every call, because the set can outlive the output texture it
    // was last pointed at when the factor changes.
    boxFilterSet->descriptorSet->setTexture(boxFilterSet->gInput, source, brell::RenderTextureLayout::SHADER_READ);
    boxFilterSet->descriptorSet->setTexture(boxFilterSet->gOutput, downsampledTexture.get(),
                                            brell::RenderTextureLayout::GENERAL);

    brell::RenderCommandList* list = worker->commandList.get();
    const brell::RenderTextureBarrier barriers[] = {{source, brell::RenderTextureLayout::SHADER_READ},
                                                    {downsampledTexture.get(), brell::RenderTextureLayout::GENERAL}};
    list->barriers(brell::RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
    list->setPipeline(pipelines.boxFilter.pipeline);
    list->setComputePipelineLayout(pipelines.boxFilter.layout);
    const BoxFilterCB constants{{static_cast<int32_t>(width), static_cast<int32_t>(height)},
                                {static_cast<int32_t>(k), static_cast<int32_t>(k)},
                                {invMisalignX, 0}};
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    list->setComputeDescriptorSet(boxFilterSet->descriptorSet.get(), 0);
    // Group counts are rounded up to cover the whole output in blocks of 8: 642 pixels need (642 +
    // 7) / 8 = 81 groups, where 80 would leave the last 2 columns unwritten.
    list->dispatch(width < k ? 1 : (width / k + 7) / 8, height < k ? 1 : (height / k + 7) / 8, 1);
}

// Keeps insertion order and returns false for a target already present. The search is linear and
// the pointers are not owned, so targets must outlive their use through the set.
bool RenderTargetSet::insert(RenderTarget* target) {
    if (contains(target)) return false;
    targets_.push_back(target);
    return true;
}

bool RenderTargetSet::contains(const RenderTarget* target) const {
    return std::find(targets_.begin(), targets_.end(), target) != targets_.end();
}

}  // namespace Zorv
