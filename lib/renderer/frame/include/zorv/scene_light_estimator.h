#pragma once

// What a projection's draw calls were lit with, gathered while the frame is built and turned into
// one estimated scene light when it closes.

#include <cstdint>
#include <vector>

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

    std::vector<DirectionalLight> directionalLights;
    float ambientSum[4] = {};  // red, green, blue, 0
    uint32_t ambientCount = 0;
};

}  // namespace Zorv
