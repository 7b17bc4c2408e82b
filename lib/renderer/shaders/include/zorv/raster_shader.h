#pragma once

// Raster shaders of the game's draw calls. So far only the multisampling description that render
// targets, the shader library and every raster pipeline share; the shaders themselves come with
// their generator and compiler.

#include <cstdint>

#include "brell/render_interface.h"

namespace Zorv {

class RasterShader {
public:
    // The standard sample positions for 2, 4 or 8 samples. A device that cannot program sample
    // positions gets one sample whatever was asked, so that every target and pipeline agree.
    static brell::RenderMultisampling makeMultisampling(uint32_t sampleCount, bool sampleLocationsSupported);
};

}  // namespace Zorv
