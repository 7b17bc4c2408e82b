// The drawing of one display frame of a group on the "Zorv Workload" thread.

#include <algorithm>
#include <cmath>

#include "zorv/workload_queue.h"

namespace Zorv {

bool preparePairTargets(ProcessedPairTargets& out, const Workload& workload, uint32_t pairIndex,
                        const FrameConfiguration& configuration, FramebufferManager& framebuffers,
                        RenderTargetManager& renderTargets, const RenderTarget* interpolationTarget,
                        uint32_t interpolationIndex) {
    out = {};
    out.scale = configuration.resolutionScale;
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    if (pair.drawColorArea.isEmpty()) return false;
    out.width = pair.colorWidth;
    out.height = static_cast<uint32_t>(std::max((pair.drawColorArea.lry + 3) >> 2, 0));

    const uint32_t screenHeight = workload.viOutputSize.height;
    const uint32_t tall = screenHeight != 0 ? (screenHeight * 3) / 2 : 360;
    out.downsampleMultiplier = configuration.downsampleMultiplier;
    if (out.height >= tall && out.scale.y >= 2.0f) {
        out.scale.x = std::max(out.scale.x / 2.0f, 1.0f);
        out.scale.y = std::max(out.scale.y / 2.0f, 1.0f);
        out.downsampleMultiplier = std::max<uint32_t>(out.downsampleMultiplier, 2) / 2;
    }

    const bool clearsNextDepth = (pair.clearsNextDepth & 1u) != 0;
    if (pair.depthRead != 0 || pair.depthWrite != 0 || clearsNextDepth) {
        const uint32_t address = clearsNextDepth ? pair.colorAddress : pair.depthAddress;
        out.depthFramebuffer = &framebuffers.get(address, 2, out.width, out.height);
        out.depthFramebuffer->usedAsDepth = true;
    }
    if (!clearsNextDepth) {
        out.colorFramebuffer = &framebuffers.get(pair.colorAddress, pair.colorSiz, out.width, out.height);
    }
    if (out.colorFramebuffer != nullptr) {
        const Framebuffer& color = *out.colorFramebuffer;
        out.colorKey = {color.addressStart, color.width, color.siz, renderTargetUsageColor};
        out.colorTarget = &renderTargets.get(out.colorKey);
        if (out.colorTarget == interpolationTarget) out.targetIndex = interpolationIndex;
    }

    out.scale = RenderTarget::computeEvenScale(out.width, out.scale);
    RenderTarget::computeScaledSize(out.width, out.height, out.scale, out.scaledWidth, out.scaledHeight, out.misalignX);
    out.targetWidth = out.scaledWidth;
    out.targetHeight = out.scaledHeight;
    if (out.depthFramebuffer != nullptr) {
        const Framebuffer& depth = *out.depthFramebuffer;
        out.depthKey = {depth.addressStart, depth.width, depth.siz, renderTargetUsageDepth};
        out.depthTarget = &renderTargets.get(out.depthKey);
        out.depthTarget->resolutionScale = out.scale;
        out.targetWidth = std::max(out.targetWidth, out.depthTarget->width);
        out.targetHeight = std::max(out.targetHeight, out.depthTarget->height);
    }
    RenderTarget* scaled = out.colorTarget != nullptr ? out.colorTarget : out.depthTarget;
    if (out.colorTarget != nullptr) {
        out.targetWidth = std::max(out.targetWidth, out.colorTarget->width);
        out.targetHeight = std::max(out.targetHeight, out.colorTarget->height);
    }
    if (scaled != nullptr) {
        scaled->resolutionScale = out.scale;
        scaled->downsampleMultiplier = out.downsampleMultiplier;
        scaled->misalignX = out.misalignX;
        scaled->invMisalignX =
            out.misalignX != 0 ? static_cast<int32_t>(std::lround(out.scale.y)) - out.misalignX : 0;
    }
    return true;
}

}  // namespace Zorv
