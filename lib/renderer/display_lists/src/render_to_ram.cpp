// The render-to-RAM frame: the graphics thread draws the closed workload itself at the console's
// resolution, batch by batch, and copies the drawn images back into RDRAM.

#include <algorithm>

#include "zorv/state.h"

namespace Zorv {
namespace {

// Quarter pixels to whole pixels, rounded up or down.
int32_t pixelsUp(int32_t quarters) { return (quarters + 3) >> 2; }
int32_t pixelsDown(int32_t quarters) { return quarters >> 2; }

// The width of an area's rows to read back: a single drawn row reads back only its drawn part.
int32_t drawnWidth(int32_t pairWidth, const FixedRect& area) {
    if (pixelsUp(area.lry) >= 2) return pairWidth;
    return std::min(pairWidth, pixelsUp(area.lrx));
}

}  // namespace

bool State::findPairFramebuffers(const Workload& workload, uint32_t pairIndex) {
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    PairTargets& t = pairTargets;
    t = {};
    if (pair.drawColorArea.isEmpty()) return false;
    const int32_t pairWidth = pair.colorWidth;
    t.drawnHeight = pixelsUp(pair.drawColorArea.lry);
    t.colorWidth = drawnWidth(pairWidth, pair.drawColorArea);
    t.colorTop = pixelsDown(pair.drawColorArea.uly);
    t.colorBottom = t.drawnHeight;
    const auto height = static_cast<uint32_t>(t.drawnHeight);
    t.colorFramebuffer = &framebufferManager.get(pair.colorAddress, pair.colorSiz, pair.colorWidth, height);
    if (pair.depthRead != 0 || pair.depthWrite != 0) {
        t.depthFramebuffer = &framebufferManager.get(pair.depthAddress, 2, pair.colorWidth, height);
        t.depthFramebuffer->usedAsDepth = true;
        if (!pair.drawDepthArea.isEmpty()) {
            t.depthWidth = drawnWidth(pairWidth, pair.drawDepthArea);
            t.depthTop = pixelsDown(pair.drawDepthArea.uly);
            t.depthBottom = pixelsUp(pair.drawDepthArea.lry);
        }
    }
    return true;
}

bool State::preparePairTargets(const Workload& workload, uint32_t pairIndex) {
    if (!findPairFramebuffers(workload, pairIndex)) return false;
    PairTargets& t = pairTargets;
    const Framebuffer& color = *t.colorFramebuffer;
    t.colorKey = {color.addressStart, color.width, color.siz, renderTargetUsageColor};
    t.colorTarget = &renderTargetManager.get(t.colorKey);
    t.targetWidth = std::max(color.width, t.colorTarget->width);
    t.targetHeight = std::max(static_cast<uint32_t>(t.drawnHeight), t.colorTarget->height);
    if (t.depthFramebuffer != nullptr) {
        const Framebuffer& depth = *t.depthFramebuffer;
        t.depthKey = {depth.addressStart, depth.width, depth.siz, renderTargetUsageDepth};
        t.depthTarget = &renderTargetManager.get(t.depthKey);
        t.targetWidth = std::max(t.targetWidth, t.depthTarget->width);
        t.targetHeight = std::max(t.targetHeight, t.depthTarget->height);
    }
    return true;
}

}  // namespace Zorv
