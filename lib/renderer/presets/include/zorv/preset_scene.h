#pragma once

// The scene preset: ambient and global lighting, tone mapping and luminance adaptation. Every
// workload carries one.

#include "zorv/matrix.h"
#include "zorv/preset_base.h"

namespace Zorv {

// The constructed values are the scene's defaults; reading takes other values for absent keys
// (see readJson), so a file that names only "enabled" does not give the constructed scene.
struct PresetScene : PresetBase {
    PresetScene() { enabled = true; }

    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;

    bool operator==(const PresetScene&) const = default;

    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    // 16-byte aligned, as the GPU's scene constants hold them.
    alignas(16) Vector3 ambientBaseColor = {0.03f, 0.03f, 0.03f};
    alignas(16) Vector3 ambientNoGIColor = {0.03f, 0.03f, 0.03f};
    alignas(16) Vector3 eyeLightDiffuseColor = {0.008f, 0.008f, 0.008f};
    alignas(16) Vector3 eyeLightSpecularColor = {0.004f, 0.004f, 0.004f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;
};

}  // namespace Zorv
