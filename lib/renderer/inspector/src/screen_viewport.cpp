#include "zorv/screen_viewport.h"

#include <algorithm>
#include <cmath>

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
    const auto divisor = static_cast<float>(std::max(downsampleMultiplier, 1u));
    const float imageWidth = resolutionScale[0] * baseWidth / divisor;
    const float imageHeight = resolutionScale[1] * baseHeight / divisor;
    const auto windowWidth = static_cast<float>(width);
    const auto windowHeight = static_cast<float>(height);
    // The VI's viewport and scissor are the whole native picture, which scales to the image.
    const float scale = imageWidth / imageHeight < windowWidth / windowHeight ? windowHeight / imageHeight
                                                                              : windowWidth / imageWidth;
    viewport.x = -imageWidth / 2.0f * scale + windowWidth / 2.0f;
    viewport.y = -imageHeight / 2.0f * scale + windowHeight / 2.0f;
    viewport.width = imageWidth * scale;
    viewport.height = imageHeight * scale;
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    rectangle.left = static_cast<int32_t>(std::lround(viewport.x));
    rectangle.top = static_cast<int32_t>(std::lround(viewport.y));
    rectangle.right = static_cast<int32_t>(std::lround(viewport.x + viewport.width));
    rectangle.bottom = static_cast<int32_t>(std::lround(viewport.y + viewport.height));
}

void computeScreenViewport(const brell::RenderSwapChain& swapChain, const VI& vi, const float resolutionScale[2],
                           uint32_t downsampleMultiplier, bool useVISize, brell::RenderViewport& viewport,
                           brell::RenderRect& rectangle) {
    computeScreenViewport(swapChain.getWidth(), swapChain.getHeight(), vi, resolutionScale, downsampleMultiplier,
                          useVISize, viewport, rectangle);
}

}  // namespace Zorv
