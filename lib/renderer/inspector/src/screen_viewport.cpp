/*
 * Scales a picture size, a fixed 320 by 240 or the VI's output size, by the resolution scale and
 * the downsampling, and returns the viewport and scissor that PresentDrawer::place gives it within
 * the target.
 */
#include "zorv/screen_viewport.h"

#include <algorithm>

#include "zorv/present_drawer.h"

namespace Zorv {

void computeScreenViewport(uint32_t width, uint32_t height, const VI& vi, const float resolutionScale[2],
                           uint32_t downsampleMultiplier, bool useVISize, brell::RenderViewport& viewport,
                           brell::RenderRect& rectangle) {
    float baseWidth = 320.0f;
    float baseHeight = 240.0f;
    if (useVISize) {
        const VI::Size size = vi.outputSize();
        baseWidth = static_cast<float>(size.width);
        baseHeight = static_cast<float>(size.height);
    }
    // A multiplier of 0 counts as 1, which keeps the division valid. With a scale of 4, the fixed
    // size and a multiplier of 2, the picture handed to place is 640 by 480.
    const auto divisor = static_cast<float>(std::max(downsampleMultiplier, 1u));
    // The VI's viewport and scissor are the whole native picture, which scales to the image; the
    // image lands where the present step puts it.
    const PresentDrawer::Placement placement =
        PresentDrawer::place(resolutionScale[0] * baseWidth / divisor, resolutionScale[1] * baseHeight / divisor,
                             static_cast<float>(width), static_cast<float>(height));
    viewport = placement.viewport;
    rectangle = placement.scissor;
}

// Reads the swap chain's size at the time of the call, so the result holds only until a resize.
void computeScreenViewport(const brell::RenderSwapChain& swapChain, const VI& vi, const float resolutionScale[2],
                           uint32_t downsampleMultiplier, bool useVISize, brell::RenderViewport& viewport,
                           brell::RenderRect& rectangle) {
    computeScreenViewport(swapChain.getWidth(), swapChain.getHeight(), vi, resolutionScale, downsampleMultiplier,
                          useVISize, viewport, rectangle);
}

}  // namespace Zorv
