#include "zorv/render_target.h"

#include <algorithm>
#include <string>

#include "rounding.h"
#include "zorv/framebuffer_descriptor_sets.h"
#include "zorv/render_worker.h"

namespace Zorv {
namespace {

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

}  // namespace

RenderTarget::RenderTarget(int32_t addressId, uint32_t usage, const brell::RenderMultisampling& multisampling,
                           bool usesHDR)
    : multisampling(multisampling), addressId(addressId), usage(usage), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() { releaseTextures(); }

brell::RenderFormat RenderTarget::colorBufferFormat(bool usesHDR) {
    return usesHDR ? brell::RenderFormat::R16G16B16A16_UNORM : brell::RenderFormat::R8G8B8A8_UNORM;
}

brell::RenderFormat RenderTarget::depthBufferFormat() { return brell::RenderFormat::D32_FLOAT; }

void RenderTarget::computeScaledSize(uint32_t width, uint32_t height, const Vector4& scale, uint32_t& outWidth,
                                     uint32_t& outHeight, int32_t& outMisalignX) {
    const uint32_t widthAtVerticalScale = roundClamped(static_cast<float>(width) * scale.y, 1, maxRenderTargetSize);
    outWidth = roundClamped(static_cast<float>(width) * scale.x, 1, maxRenderTargetSize);
    outHeight = roundClamped(static_cast<float>(height) * scale.y, 1, maxRenderTargetSize);
    const uint32_t offset =
        (outWidth > widthAtVerticalScale ? outWidth - widthAtVerticalScale : widthAtVerticalScale - outWidth) / 2;
    const uint32_t grid = roundClamped(scale.y, 1, maxRenderTargetSize);
    outMisalignX = static_cast<int32_t>((grid - offset % grid) % grid);
}

brell::RenderTexture* RenderTarget::getResolvedTexture() const {
    return resolvedTexture != nullptr ? resolvedTexture.get() : mainTexture.get();
}

const brell::RenderTextureView* RenderTarget::getResolvedTextureView() const {
    return resolvedTexture != nullptr ? resolvedView.get() : mainView.get();
}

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

void RenderTarget::createMainTexture(brell::RenderDevice* device, brell::RenderFormat textureFormat,
                                     brell::RenderTextureFlags flags, const brell::RenderClearValue& clearValue) {
    format = textureFormat;
    brell::RenderTextureDesc desc = targetDesc(width, height, multisampling, textureFormat, flags);
    desc.optimizedClearValue = &clearValue;
    mainTexture = device->createTexture(desc);
    mainView = wholeView(mainTexture.get(), textureFormat);
    textureGeneration++;
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    brell::RenderClearValue clearValue;
    clearValue.format = colorBufferFormat(usesHDR);
    clearValue.color = {0.0f, 0.0f, 0.0f, 1.0f};
    createMainTexture(worker->device, clearValue.format, brell::RenderTextureFlag::RENDER_TARGET, clearValue);
    mainTexture->setName(textureName("Color", addressId));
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
    brell::RenderClearValue clearValue;
    clearValue.format = depthBufferFormat();
    clearValue.depth = 1.0f;
    clearValue.stencil = 0;
    createMainTexture(worker->device, clearValue.format, brell::RenderTextureFlag::DEPTH_TARGET, clearValue);
    mainTexture->setName(textureName("Depth", addressId));
}

void RenderTarget::releaseTextures() {
    // What refers to the textures goes before them.
    resolvedCopySet.reset();
    resolvedFramebuffer.reset();
    mainFramebuffer.reset();
    dummyColorTexture.reset();
    resolvedView.reset();
    mainView.reset();
    resolvedTexture.reset();
    mainTexture.reset();
}

void RenderTarget::setupDummy(RenderWorker* worker) {
    if (dummyColorTexture != nullptr) return;
    dummyColorTexture = worker->device->createTexture(
        targetDesc(width, height, multisampling, colorBufferFormat(usesHDR), brell::RenderTextureFlag::RENDER_TARGET));
    dummyColorTexture->setName("Render Target Dummy");
}

void RenderTarget::setupColorFramebuffer(RenderWorker* worker) {
    if (mainFramebuffer != nullptr) return;
    const brell::RenderTexture* attachments[] = {mainTexture.get()};
    brell::RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 1;
    mainFramebuffer = worker->device->createFramebuffer(desc);
}

void RenderTarget::clearColorTarget(RenderWorker* worker) {
    setupColorFramebuffer(worker);
    brell::RenderCommandList* list = worker->commandList.get();
    const brell::RenderTextureBarrier barrier{mainTexture.get(), brell::RenderTextureLayout::COLOR_WRITE};
    list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list->setFramebuffer(mainFramebuffer.get());
    list->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
    dirty = true;
}

void RenderTarget::clearDepthTarget(RenderWorker* worker) {
    setupDummy(worker);
    if (mainFramebuffer == nullptr) {
        const brell::RenderTexture* attachments[] = {dummyColorTexture.get()};
        brell::RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        desc.depthAttachment = mainTexture.get();
        mainFramebuffer = worker->device->createFramebuffer(desc);
    }
    brell::RenderCommandList* list = worker->commandList.get();
    const brell::RenderTextureBarrier barriers[] = {
        {mainTexture.get(), brell::RenderTextureLayout::DEPTH_WRITE},
        {dummyColorTexture.get(), brell::RenderTextureLayout::COLOR_WRITE}};
    list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    list->setFramebuffer(mainFramebuffer.get());
    list->clearDepth(true, false, 1.0f, 0);
    dirty = true;
}

bool RenderTargetSet::insert(RenderTarget* target) {
    if (contains(target)) return false;
    targets_.push_back(target);
    return true;
}

bool RenderTargetSet::contains(const RenderTarget* target) const {
    return std::find(targets_.begin(), targets_.end(), target) != targets_.end();
}

}  // namespace Zorv
