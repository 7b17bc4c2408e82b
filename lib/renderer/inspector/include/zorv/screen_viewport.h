#pragma once

// Where the game image lies in the window: the native picture, scaled by the resolution scale
// and the downsample multiplier, centred at the largest size that fits the swap chain.

#include <cstdint>

#include "brell/render_interface.h"
#include "zorv/vi.h"

namespace Zorv {

// `resolutionScale` is (horizontal, vertical); `useVISize` takes the VI's output size as the
// native picture instead of 320 x 240. The viewport spans depths 0 to 1; the rectangle is its
// corners rounded to the nearest pixel.
void computeScreenViewport(uint32_t width, uint32_t height, const VI& vi, const float resolutionScale[2],
                           uint32_t downsampleMultiplier, bool useVISize, brell::RenderViewport& viewport,
                           brell::RenderRect& rectangle);
void computeScreenViewport(const brell::RenderSwapChain& swapChain, const VI& vi, const float resolutionScale[2],
                           uint32_t downsampleMultiplier, bool useVISize, brell::RenderViewport& viewport,
                           brell::RenderRect& rectangle);

}  // namespace Zorv
