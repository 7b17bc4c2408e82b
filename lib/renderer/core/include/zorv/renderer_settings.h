#pragma once

// The renderer's two settings records that are not saved: the emulation switches and the port's
// enhancements. The Application holds one of each and hands copies to its threads; the inspector
// edits them.

#include <cstdint>

namespace Zorv {

struct EmulatorConfiguration {
    // "Dither"
    bool postBlendNoise = true;
    bool postBlendNoiseNegative = false;
    // "Framebuffer"
    bool renderToRAM = true;
    bool copyWithGPU = true;
    // The present fits the VI's own output size into the window instead of 320 x 240.
    bool useVIOutputSize = false;

    friend bool operator==(const EmulatorConfiguration&, const EmulatorConfiguration&) = default;
};

struct EnhancementConfiguration {
    enum class PresentationMode : uint32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

    bool reinterpretationFixULS = true;
    PresentationMode presentationMode = PresentationMode::SkipBuffering;
    bool removeBlackBorders = true;
    bool fixLRWithScissor = true;
    bool forceBranch = false;
    bool fixBilerpMismatch = true;
    bool framebufferFastPath = true;
    bool scaleLOD = false;

    friend bool operator==(const EnhancementConfiguration&, const EnhancementConfiguration&) = default;
};

}  // namespace Zorv
