/*
 * Condenses the lights it is given into a single light record. Directional lights are merged by
 * direction into weighted colour sums, and estimate picks the direction with the largest total
 * weight, or a default when there is none.
 */
#include "zorv/scene_light_estimator.h"

#include <cmath>

namespace Zorv {

void SceneLightEstimator::addDirectionalLight(const ConsoleLight& light, bool skipPointLights) {
    // A nonzero kc marks a point light here.
    if (skipPointLights && light.kc() != 0) return;
    const float color[3] = {light.red() / 255.0f, light.green() / 255.0f, light.blue() / 255.0f};
    // Squared, not rooted: only compared and used as a weight.
    const float intensity = color[0] * color[0] + color[1] * color[1] + color[2] * color[2];
    const float direction[3] = {light.directionX() / 127.0f, light.directionY() / 127.0f, light.directionZ() / 127.0f};
    for (DirectionalLight& entry : directionalLights) {
        // Exact comparison: only identical directions merge.
        if (entry.direction[0] == direction[0] && entry.direction[1] == direction[1] &&
            entry.direction[2] == direction[2]) {
            // Colours are weighted by intensity, and estimate divides the weight out again. White
            // (weight 3) plus pure red (weight 1) sums to (4, 3, 3), which gives (1, 0.75, 0.75).
            for (int i = 0; i < 3; i++) entry.colorSum[i] += color[i] * intensity;
            entry.intensitySum += intensity;
            return;
        }
    }
    DirectionalLight& entry = directionalLights.emplace_back();
    for (int i = 0; i < 3; i++) {
        entry.direction[i] = direction[i];
        entry.colorSum[i] = color[i] * intensity;
    }
    entry.intensitySum = intensity;
}

void SceneLightEstimator::addAmbientLight(const ConsoleLight& light) {
    ambientSum[0] += light.red() / 255.0f;
    ambientSum[1] += light.green() / 255.0f;
    ambientSum[2] += light.blue() / 255.0f;
    ambientCount++;
}

LightRecord& SceneLightEstimator::estimate(LightRecord& out, float intensity, float distance) const {
    const DirectionalLight* strongest = nullptr;
    for (const DirectionalLight& entry : directionalLights) {
        // Starting from zero with a strict comparison passes over black lights, so the division
        // below never sees a zero sum. On a tie the earliest entry wins.
        if (entry.intensitySum > (strongest != nullptr ? strongest->intensitySum : 0.0f)) strongest = &entry;
    }
    // Without a light: a warm sun from above and behind.
    float d[3] = {0.5f, 1.0f, 0.0f};
    float c[3] = {0.8f, 0.7f, 0.6f};
    if (strongest != nullptr) {
        for (int i = 0; i < 3; i++) {
            d[i] = strongest->direction[i];
            c[i] = strongest->colorSum[i] / strongest->intensitySum;
        }
    }
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Clears whatever the caller's record held in fields not set below.
    out = {};
    for (int i = 0; i < 3; i++) {
        out.position[i] = d[i] / length * distance;
        // Kept at its incoming length, unlike the position.
        out.direction[i] = d[i];
        out.diffuseColor[i] = c[i] * intensity;
        out.specularColor[i] = c[i] * intensity * 0.5f;
    }
    out.attenuationRadius = 1e11f;
    out.pointRadius = distance * 0.01f;
    out.spotFalloffCosine = 1.0f;
    out.spotMaxCosine = 1.0f;
    out.shadowOffset = 0.0f;
    out.attenuationExponent = 1.0f;
    out.flickerIntensity = 0.0f;
    out.groupBits = 1;
    return out;
}

}  // namespace Zorv
