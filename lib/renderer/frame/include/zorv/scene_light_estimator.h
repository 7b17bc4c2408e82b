#pragma once

// What a projection's draw calls were lit with, gathered while the frame is built and turned into
// one estimated scene light when it closes: the strongest light direction, its colour weighted by
// intensity.

#include <cstdint>
#include <vector>

#include "zorv/console_light.h"
#include "zorv/draw_call.h"

namespace Zorv {

class SceneLightEstimator {
public:
    // One per distinct light direction; the fourth components are 0.
    struct DirectionalLight {
        float direction[4] = {};
        float colorSum[4] = {};
        float intensitySum = 0.0f;
    };

    void reset() {
        directionalLights.clear();
        ambientSum[0] = ambientSum[1] = ambientSum[2] = ambientSum[3] = 0.0f;
        ambientCount = 0;
    }

    // A point light (kc not 0) is left out when `skipPointLights` is set; otherwise every light is
    // read as a directional one.
    void addDirectionalLight(const ConsoleLight& light, bool skipPointLights);
    void addAmbientLight(const ConsoleLight& light);
    // The estimate with that intensity and distance, written into `out`, which is returned.
    LightRecord& estimate(LightRecord& out, float intensity, float distance) const;

    std::vector<DirectionalLight> directionalLights;
    float ambientSum[4] = {};  // red, green, blue, 0
    uint32_t ambientCount = 0;
};

}  // namespace Zorv
