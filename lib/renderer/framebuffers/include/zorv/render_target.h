#pragma once

// The GPU image behind one console framebuffer, colour or depth, at the render resolution: the
// part of the frame pipeline's render target that the framebuffer bookkeeping needs. Its textures
// are made lazily, only ever grow, and everything made from them goes when they are made anew.
// The passes that draw into it with shaders belong to the frame pipeline.

#include <cstdint>
#include <memory>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/matrix.h"

namespace Zorv {

class RenderWorker;
class TextureCopyDescriptorSet;
class RenderTargetCopyDescriptorSet;
class BoxFilterDescriptorSet;
class FramebufferReadbackInputDescriptorSet;
struct FramebufferChange;
struct FramebufferPipelines;

inline constexpr uint32_t renderTargetUsageColor = 1;
inline constexpr uint32_t renderTargetUsageDepth = 2;
// Larger sizes are clamped: the largest texture every back end can make.
inline constexpr uint32_t maxRenderTargetSize = 16384;

class RenderTarget {
public:
    RenderTarget(int32_t addressId, uint32_t usage, const brell::RenderMultisampling& multisampling, bool usesHDR);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    static brell::RenderFormat colorBufferFormat(bool usesHDR);
    static brell::RenderFormat depthBufferFormat();

    // lroundf of each size times its scale, clamped to 1..maxRenderTargetSize, and the horizontal
    // offset that puts a stretched image's pixel grid back on the integer vertical scale.
    static void computeScaledSize(uint32_t width, uint32_t height, const Vector4& scale, uint32_t& outWidth,
                                  uint32_t& outHeight, int32_t& outMisalignX);
    // The scale with x adjusted so the scaled width is even.
    static Vector4 computeEvenScale(uint32_t width, const Vector4& scale);

    bool isEmpty() const { return mainTexture == nullptr; }
    // The single-sampled image: the resolved texture of a multisampled colour target, else the main one.
    brell::RenderTexture* getResolvedTexture() const;
    const brell::RenderTextureView* getResolvedTextureView() const;

    // Makes the textures at least that large per axis (never smaller than they are); true when it
    // had to, the textures then being new and undefined.
    bool resize(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight);
    void setupColor(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight);
    void setupDepth(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight);
    void releaseTextures();
    // The colour attachment a depth target's framebuffer carries.
    void setupDummy(RenderWorker* worker);
    void setupColorFramebuffer(RenderWorker* worker);

    // Record a clear on the worker's list: colour to (0, 0, 0, 1), depth to 1.
    void clearColorTarget(RenderWorker* worker);
    void clearDepthTarget(RenderWorker* worker);
    void markDirty() { dirty = true; }

    // Copies a rectangle of a colour target into this depth target, or of a depth target into this
    // colour target, texel for texel.
    void copyFromTarget(RenderWorker* worker, RenderTarget& source, int32_t x, int32_t y, int32_t copyWidth,
                        int32_t copyHeight, const FramebufferPipelines& pipelines);
    // Resolves a (multisampled) colour target into this single-sampled one and takes its scales.
    void resolveFromTarget(RenderWorker* worker, RenderTarget& source, const FramebufferPipelines& pipelines);
    // Draws the changed pixels of an uploaded RDRAM region (changeWidth by changeHeight console
    // pixels from firstRow) at the target's resolution scale.
    void copyFromChanges(RenderWorker* worker, const FramebufferChange& change, uint32_t changeWidth,
                         uint32_t changeHeight, uint32_t firstRow, const FramebufferPipelines& pipelines);
    // Brings the resolved texture up to date when the target is multisampled and dirty.
    void resolveTarget(RenderWorker* worker, const FramebufferPipelines& pipelines);
    // Box-filters the resolved image by downsampleMultiplier into downsampledTexture.
    void downsample(RenderWorker* worker, const FramebufferPipelines& pipelines);

    std::unique_ptr<brell::RenderTexture> mainTexture;
    std::unique_ptr<brell::RenderTexture> resolvedTexture;
    std::unique_ptr<brell::RenderTextureView> mainView;
    std::unique_ptr<brell::RenderTextureView> resolvedView;
    std::unique_ptr<brell::RenderTexture> dummyColorTexture;
    std::unique_ptr<brell::RenderFramebuffer> mainFramebuffer;
    std::unique_ptr<brell::RenderFramebuffer> resolvedFramebuffer;
    brell::RenderMultisampling multisampling;
    brell::RenderFormat format = brell::RenderFormat::UNKNOWN;
    std::unique_ptr<brell::RenderTexture> downsampledTexture;
    // The multiplier downsampledTexture was made for; 0 when there is none.
    uint32_t downsampledFactor = 0;
    // Over mainTexture, while this target is the source of copyFromTarget.
    std::unique_ptr<RenderTargetCopyDescriptorSet> copySourceSet;
    // Over the resolved (or main) texture, made by the framebuffer operations for tile copies.
    std::unique_ptr<TextureCopyDescriptorSet> resolvedCopySet;
    // Over mainTexture, for the resolve pass.
    std::unique_ptr<TextureCopyDescriptorSet> resolveSourceSet;
    std::unique_ptr<BoxFilterDescriptorSet> boxFilterSet;
    // Over the resolved (or main) texture, made by the framebuffer read-back.
    std::unique_ptr<FramebufferReadbackInputDescriptorSet> readbackSet;
    int32_t addressId;
    uint32_t width = 0;
    uint32_t height = 0;
    // Grows every time the main texture is made; framebuffers made over it are stale when it moved.
    uint64_t textureGeneration = 0;
    uint32_t usage;
    // Console pixels to target texels: x and y, the rest as the frame pipeline handed it.
    Vector4 resolutionScale{1.0f, 1.0f, 0.0f, 0.0f};
    // The integer factor of downsample.
    uint32_t downsampleMultiplier = 1;
    // Horizontal misalignment in texels (computeScaledSize) and the box filter's complementary offset.
    int32_t misalignX = 0;
    int32_t invMisalignX = 0;
    bool dirty = false;
    bool usesHDR;

private:
    // Draws the resolve shader from a source set over the rectangle into the resolved (or main) texture.
    void resolvePass(RenderWorker* worker, TextureCopyDescriptorSet& sourceSet, int32_t x, int32_t y,
                     int32_t passWidth, int32_t passHeight, const FramebufferPipelines& pipelines);
    // The main framebuffer of a depth target: the dummy colour texture with the depth texture.
    void setupDepthFramebuffer(RenderWorker* worker);
    // The main framebuffer for drawing depth or colour, and the layout the main texture takes.
    brell::RenderTextureLayout setupDrawFramebuffer(RenderWorker* worker, bool depth);
    void createMainTexture(brell::RenderDevice* device, brell::RenderFormat textureFormat,
                           brell::RenderTextureFlags flags, const brell::RenderClearValue& clearValue);
};

// Render targets without repeats, in the order they were first added; clearing keeps the memory.
class RenderTargetSet {
public:
    // True when the target was not in the set yet.
    bool insert(RenderTarget* target);
    bool contains(const RenderTarget* target) const;
    void clear() { targets_.clear(); }
    bool empty() const { return targets_.empty(); }
    size_t size() const { return targets_.size(); }
    auto begin() const { return targets_.begin(); }
    auto end() const { return targets_.end(); }

private:
    std::vector<RenderTarget*> targets_;
};

}  // namespace Zorv
