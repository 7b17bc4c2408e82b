#pragma once

// The inspector's debugger settings that the renderer state keeps and hands to the frame
// pipeline with every workload: the pause switch, what to view instead of the normal output, the
// interpolation weight of a pause and the free camera. The panel that edits them belongs to the
// inspector.

#include <cstdint>

#include "zorv/workload.h"

namespace Zorv {

struct Debugger {
    bool paused = false;  // screen updates repeat the last workload
    bool viewDepthBuffer = false;
    int32_t viewFramebufferIndex = -1;  // -1: the normal output
    uint32_t viewFramebufferAddress = 0;
    int32_t viewDrawCallIndex = -1;
    float interpolationWeight = 1.0f;
    DebuggerCamera camera;

    // The settings as the workload carries them.
    DebuggerPick pick() const {
        return {static_cast<uint8_t>(paused),
                static_cast<uint8_t>(viewDepthBuffer),
                {},
                viewFramebufferIndex,
                viewFramebufferAddress,
                viewDrawCallIndex,
                interpolationWeight};
    }
};

}  // namespace Zorv
