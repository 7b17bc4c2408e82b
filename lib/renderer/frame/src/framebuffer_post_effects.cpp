// The framebuffer renderer's post-effect passes: crack fill after a pair's draws, the capture of
// a pair's depth-of-field and motion-blur inputs, and their application once per sequence of pairs
// drawing into one colour target.

#include "zorv/framebuffer_renderer.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/shader_library.h"

namespace Zorv {
namespace {

using brell::RenderTextureLayout;
namespace Stage = brell::RenderBarrierStage;

// Only texture layout changes go through here; the buffer arguments are passed as null and zero.
// The braced list at the call site is a temporary, so its pointer holds only until the calling
// statement ends.
void barriers(brell::RenderCommandList& list, brell::RenderBarrierStages stages,
              std::initializer_list<brell::RenderTextureBarrier> textures) {
    list.barriers(stages, nullptr, 0, textures.begin(), static_cast<uint32_t>(textures.size()));
}

// A target with more than one sample needs the pipeline built for multisampled input; a sample
// count of 0 or 1 takes the single variant.
const OwnedPipelinePair& pick(const OwnedPipelinePair& single, const OwnedPipelinePair& multi, const RenderTarget& target) {
    return target.multisampling.sampleCount > 1 ? multi : single;
}

// Three vertices are drawn without binding a vertex buffer here, so the pass's vertex shader has
// to supply the positions. The framebuffer, viewport, scissor and texture layouts must be set
// beforehand, which is why callers run barriers and bindColorOnlyTarget first.
void drawFullscreen(brell::RenderCommandList& list, const OwnedPipelinePair& pass, brell::RenderDescriptorSet* set,
                    const void* constants, uint32_t size) {
    list.setPipeline(pass.pipeline.get());
    list.setGraphicsPipelineLayout(pass.layout.get());
    list.setGraphicsDescriptorSet(set, 0);
    list.setGraphicsPushConstants(0, constants, 0, size);
    list.drawInstanced(3, 1, 0, 0);
}

}  // namespace

// Leaves the colour target as a copy source and the snapshot as a copy destination. Whoever calls
// this must move them to COLOR_WRITE and SHADER_READ before drawing, as the three passes below do.
void FramebufferRenderer::copyIntoSnapshot(brell::RenderCommandList& list, RenderTarget& colorTarget,
                                           brell::RenderTexture* snapshot) {
    barriers(list, Stage::COPY,
             {{colorTarget.mainTexture.get(), RenderTextureLayout::COPY_SOURCE}, {snapshot, RenderTextureLayout::COPY_DEST}});
    list.copyTexture(snapshot, colorTarget.mainTexture.get());
}

// Depth is not an attachment in these passes because their shaders sample it. The framebuffer,
// viewport and scissor stay changed afterwards, so a following draw that needs depth or another
// area has to bind its own.
void FramebufferRenderer::bindColorOnlyTarget(RenderWorker* worker, RenderTarget& colorTarget) {
    colorTarget.setupColorFramebuffer(worker);
    brell::RenderCommandList& list = *worker->commandList;
    list.setFramebuffer(colorTarget.mainFramebuffer.get());
    const brell::RenderViewport viewport{0.0f, 0.0f, float(colorTarget.width), float(colorTarget.height), 0.0f, 1.0f};
    const brell::RenderRect scissor{0, 0, int32_t(colorTarget.width), int32_t(colorTarget.height)};
    list.setViewports(&viewport, 1);
    list.setScissors(&scissor, 1);
}

// Relies on the sets, radii and snapshot that addFramebuffer stored in the pair state. Each early
// return also skips capturePostEffects, so a pair that is not crack filled leaves pending_ as it
// was.
void FramebufferRenderer::recordCrackFill(RenderWorker* worker, PairState& state) {
    RenderTarget* color = state.targets->colorTarget;
    RenderTarget* depth = state.targets->depthTarget;
    if (!state.crackFill || color == nullptr || depth == nullptr || state.crackFillSet == nullptr ||
        state.snapshot == nullptr) {
        return;
    }
    useCounter_++;
    // The descriptor set was written with one particular snapshot texture during preparation.
    // Finding a texture of the right shape is not enough: it must be that same one, or the copy
    // would go to a texture the shader does not read.
    const SnapshotTexture* snapshot = findSnapshot(*color);
    // Four other shapes since the pair was prepared can have evicted it.
    if (snapshot == nullptr || snapshot->texture.get() != state.snapshot) return;

    brell::RenderCommandList& list = *worker->commandList;
    // A shader cannot sample the texture it renders into, so the pass reads the colour from this
    // copy while it writes the original.
    copyIntoSnapshot(list, *color, state.snapshot);
    barriers(list, Stage::GRAPHICS,
             {{color->mainTexture.get(), RenderTextureLayout::COLOR_WRITE},
              {state.snapshot, RenderTextureLayout::SHADER_READ},
              {depth->mainTexture.get(), RenderTextureLayout::DEPTH_READ}});
    bindColorOnlyTarget(worker, *color);
    const CrackFillCB constants =
        crackFillConstants(color->width, color->height, state.radius, state.wideRadius, state.holeFill, switches_);
    drawFullscreen(list, pick(library_->crackFill, library_->crackFillMS, *color), state.crackFillSet->descriptorSet.get(),
                   &constants, sizeof(constants));
    // Depth goes back to the writable layout for the draws that follow; colour is already in
    // COLOR_WRITE from the barriers above.
    barriers(list, Stage::GRAPHICS, {{depth->mainTexture.get(), RenderTextureLayout::DEPTH_WRITE}});

    capturePostEffects(worker, state);
}

// Dereferences both targets without a check, since recordCrackFill has already returned when
// either is null. Nothing is drawn here; the effects wait in pending_ for applyPostEffects.
void FramebufferRenderer::capturePostEffects(RenderWorker* worker, PairState& state) {
    if (!postEffectsEnabled_ || !state.postEffects) return;
    RenderTarget* color = state.targets->colorTarget;
    RenderTarget* depth = state.targets->depthTarget;
    // An empty pending_ marks the start of a sequence, so the depth is copied for its first
    // captured pair and left alone for the later ones.
    if (pending_.colorTarget == nullptr && state.motionBlur.enabled) {
        // The depth as the sequence's first pair left it: what moving objects drawn later cover.
        const uint32_t samples = depth->multisampling.sampleCount;
        // The copy is reused while size, sample count and format all match, because copyTexture
        // needs textures of one shape. A null texture on first use also leads to creation.
        if (sceneDepth_.texture == nullptr || sceneDepth_.width != depth->width || sceneDepth_.height != depth->height ||
            sceneDepth_.sampleCount != samples || sceneDepth_.format != depth->format) {
            retire(std::move(sceneDepth_.texture), std::move(sceneDepth_.view));
            brell::RenderTextureDesc desc;
            desc.width = depth->width;
            desc.height = depth->height;
            desc.multisampling = depth->multisampling;
            desc.format = depth->format;
            desc.flags = brell::RenderTextureFlag::DEPTH_TARGET;
            sceneDepth_.texture = worker->device->createTexture(desc);
            brell::RenderTextureViewDesc viewDesc;
            viewDesc.format = depth->format;
            viewDesc.dimension = brell::RenderTextureViewDimension::TEXTURE_2D;
            sceneDepth_.view = sceneDepth_.texture->createTextureView(viewDesc);
            sceneDepth_.width = depth->width;
            sceneDepth_.height = depth->height;
            sceneDepth_.sampleCount = samples;
            sceneDepth_.format = depth->format;
        }
        brell::RenderCommandList& list = *worker->commandList;
        barriers(list, Stage::COPY,
                 {{depth->mainTexture.get(), RenderTextureLayout::COPY_SOURCE},
                  {sceneDepth_.texture.get(), RenderTextureLayout::COPY_DEST}});
        list.copyTexture(sceneDepth_.texture.get(), depth->mainTexture.get());
        // The target's depth returns to DEPTH_WRITE for the next pair's draws, while the copy is
        // made ready for sampling by the motion blur pass.
        barriers(list, Stage::GRAPHICS,
                 {{depth->mainTexture.get(), RenderTextureLayout::DEPTH_WRITE},
                  {sceneDepth_.texture.get(), RenderTextureLayout::DEPTH_READ}});
    }
    // Overwritten by each captured pair, so scale, view values and blur block come from the last
    // one, whereas sceneDepth_ stays with the first. The targets are held as raw pointers and must
    // live until the effects are applied.
    pending_ = {color, depth, state.scale, state.viewValues, state.motionBlur};
}

// pending_ is emptied before any of the checks, so every way out ends the sequence and the next
// capture starts a new one with a fresh scene depth.
void FramebufferRenderer::applyPostEffects(RenderWorker* worker) {
    const PendingPost taken = pending_;
    pending_ = {};
    if (taken.colorTarget == nullptr || taken.depthTarget == nullptr) return;
    RenderTarget& color = *taken.colorTarget;
    RenderTarget& depth = *taken.depthTarget;
    useCounter_++;
    const SnapshotTexture* snapshot = findSnapshot(color);
    if (snapshot == nullptr) return;
    brell::RenderTexture* copy = snapshot->texture.get();

    // Motion blur comes first and writes into the colour target; depth of field then takes its own
    // copy below and so works on the blurred image.
    if (taken.motionBlur.enabled) applyMotionBlur(worker, color, depth, taken.scale, taken.motionBlur, copy);

    const OwnedPipelinePair& dof = pick(library_->depthOfField, library_->depthOfFieldMS, color);
    if (dof.pipeline == nullptr || !depthOfFieldApplies(taken.viewValues)) return;
    // Created on first use and then kept. Its textures are written again for each application
    // because the colour and depth targets can differ between sequences.
    if (colorDepthSet_ == nullptr) colorDepthSet_ = std::make_unique<ColorDepthDescriptorSet>(worker->device);
    brell::RenderDescriptorSet& set = *colorDepthSet_->descriptorSet;
    set.setTexture(colorDepthSet_->gColor, copy, RenderTextureLayout::SHADER_READ, nullptr);
    set.setTexture(colorDepthSet_->gDepth, depth.mainTexture.get(), RenderTextureLayout::DEPTH_READ, depth.mainView.get());
    brell::RenderCommandList& list = *worker->commandList;
    // The snapshot may still hold the image from before motion blur, so it has to be refreshed
    // here.
    copyIntoSnapshot(list, color, copy);
    barriers(list, Stage::GRAPHICS,
             {{color.mainTexture.get(), RenderTextureLayout::COLOR_WRITE},
              {copy, RenderTextureLayout::SHADER_READ},
              {depth.mainTexture.get(), RenderTextureLayout::DEPTH_READ}});
    bindColorOnlyTarget(worker, color);
    const DofCB constants = depthOfFieldConstants(color.width, color.height, taken.scale, taken.viewValues, switches_);
    drawFullscreen(list, dof, &set, &constants, sizeof(constants));
    barriers(list, Stage::GRAPHICS, {{depth.mainTexture.get(), RenderTextureLayout::DEPTH_WRITE}});
}

// Does nothing when the pipeline is missing or when the captured scene depth differs from the
// current depth in size or sample count, since the shader reads the two side by side. The colour
// target then stays as it was for depth of field.
void FramebufferRenderer::applyMotionBlur(RenderWorker* worker, RenderTarget& color, RenderTarget& depth, float scale,
                                          const MotionBlurBlock& block, brell::RenderTexture* snapshot) {
    const OwnedPipelinePair& pass = pick(library_->motionBlur, library_->motionBlurMS, color);
    if (pass.pipeline == nullptr || sceneDepth_.texture == nullptr || sceneDepth_.width != depth.width ||
        sceneDepth_.height != depth.height || sceneDepth_.sampleCount != depth.multisampling.sampleCount) {
        return;
    }
    if (motionBlurSet_ == nullptr) motionBlurSet_ = std::make_unique<MotionBlurDescriptorSet>(worker->device);
    brell::RenderDescriptorSet& set = *motionBlurSet_->descriptorSet;
    set.setTexture(motionBlurSet_->gColor, snapshot, RenderTextureLayout::SHADER_READ, nullptr);
    set.setTexture(motionBlurSet_->gDepth, depth.mainTexture.get(), RenderTextureLayout::DEPTH_READ, depth.mainView.get());
    set.setTexture(motionBlurSet_->gSceneDepth, sceneDepth_.texture.get(), RenderTextureLayout::DEPTH_READ,
                   sceneDepth_.view.get());
    brell::RenderCommandList& list = *worker->commandList;
    copyIntoSnapshot(list, color, snapshot);
    barriers(list, Stage::GRAPHICS,
             {{color.mainTexture.get(), RenderTextureLayout::COLOR_WRITE},
              {snapshot, RenderTextureLayout::SHADER_READ},
              {depth.mainTexture.get(), RenderTextureLayout::DEPTH_READ},
              {sceneDepth_.texture.get(), RenderTextureLayout::DEPTH_READ}});
    bindColorOnlyTarget(worker, color);
    const MotionBlurCB constants = motionBlurConstants(block, color.width, color.height, scale, switches_);
    drawFullscreen(list, pass, &set, &constants, sizeof(constants));
    barriers(list, Stage::GRAPHICS, {{depth.mainTexture.get(), RenderTextureLayout::DEPTH_WRITE}});
}

// Ends a sequence whose targets are about to be sampled. The pointers are saved first because
// applyPostEffects clears pending_, and the closing barriers run even if neither effect was drawn.
void FramebufferRenderer::flushPostEffects(RenderWorker* worker) {
    if (pending_.colorTarget == nullptr) return;
    RenderTarget* color = pending_.colorTarget;
    RenderTarget* depth = pending_.depthTarget;
    applyPostEffects(worker);
    barriers(*worker->commandList, Stage::GRAPHICS,
             {{color->mainTexture.get(), RenderTextureLayout::SHADER_READ},
              {depth != nullptr ? depth->mainTexture.get() : nullptr, RenderTextureLayout::SHADER_READ}});
}

}  // namespace Zorv
