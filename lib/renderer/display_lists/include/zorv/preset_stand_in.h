#pragma once

// The least of the presets that the frame's close reads, until the presets stage lands: material
// presets with the light presets they name, and a library that matches a draw call's key exactly.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zorv/draw_call.h"

namespace Zorv {

struct DrawData;

// What identifies a draw call to the presets: its tiles' texture hashes, its combiner, other mode
// and geometry mode.
struct DrawCallKey {
    uint64_t textureHashes[8] = {};
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t geometryMode = 0;

    static DrawCallKey fromDrawCall(const DrawCall& drawCall, const DrawData& drawData);
    friend bool operator==(const DrawCallKey&, const DrawCallKey&) = default;
};

struct PresetMaterial {
    MaterialRecord values;  // with its enabledAttributes
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    uint8_t interpolationEnabled = 1;
};

struct PresetLight {
    LightRecord light;
    bool enabled = true;
};

struct PresetLights {
    bool enabled = true;
    std::vector<PresetLight> lights;
};

class PresetLibrary {
public:
    struct Match {
        uint32_t materialIndex = 0;
    };

    // The materials whose key equals the draw call's, in the order they were added.
    void matchDrawCallPresets(const DrawCallKey& key, std::vector<Match>& out) const;
    void add(const DrawCallKey& key, uint32_t materialIndex) { entries.push_back({key, materialIndex}); }

    std::vector<PresetMaterial> materials;

private:
    struct Entry {
        DrawCallKey key;
        uint32_t materialIndex = 0;
    };
    std::vector<Entry> entries;
};

using PresetLightMap = std::map<std::string, PresetLights>;

}  // namespace Zorv
