#pragma once

// The material, light and draw-call presets. A draw-call preset picks draw calls by a filter on
// their key and names the material preset to write into the ones it picks; a material preset may
// name a light preset.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "zorv/matrix.h"
#include "zorv/preset_base.h"
#include "zorv/preset_scene.h"

namespace Zorv {

struct DrawCall;
struct DrawData;

// The surface properties of a material preset. Each field is applied to a matching draw call only
// when its bit of `enabledAttributes` is set (the bit beside it; bit 12 names no field).
struct MaterialDescription {
    bool operator==(const MaterialDescription&) const = default;

    float rspLightDiffuseMix = 0.0f;             // bit 17
    float ignoreNormalFactor = 0.0f;             // bit 0
    float uvDetailScale = 0.0f;                  // bit 1
    float reflectionFactor = 0.0f;               // bit 2
    float reflectionFresnelFactor = 0.0f;        // bit 3
    float roughnessFactor = 0.0f;                // bit 4
    float refractionFactor = 0.0f;               // bit 5
    float shadowCatcherFactor = 0.0f;            // bit 6
    Vector3 specularColor = {1.0f, 1.0f, 1.0f};  // bit 7
    float specularExponent = 1.0f;               // bit 8
    float solidAlphaMultiplier = 1.0f;           // bit 9
    float shadowAlphaMultiplier = 1.0f;          // bit 10
    float depthOrderBias = 0.0f;                 // bit 11
    float depthDecalBias = 0.0f;                 // bit 18
    float shadowRayBias = 0.0f;                  // bit 13
    Vector3 selfLight = {};                      // bit 14
    uint32_t lightGroupMaskBits = 0;             // bit 15
    Vector4 diffuseColorMix = {};                // bit 16
    uint32_t enabledAttributes = 0;
};

struct PresetMaterial : PresetBase {
    // False when "description" is missing; `enabled` has been read by then.
    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;

    bool operator==(const PresetMaterial&) const = default;

    MaterialDescription description;
    std::string lightPresetName;  // empty for none
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;  // copied to every matching draw call
};

struct LightDescription {
    bool operator==(const LightDescription&) const = default;

    Vector3 position;
    Vector3 direction = {0.0f, -10.0f, 0.0f};
    Vector3 diffuseColor = {1.0f, 1.0f, 1.0f};
    float attenuationRadius = 500.0f;
    float pointRadius = 5.0f;
    float spotFalloffCosine = 1.0f;
    float spotMaxCosine = 1.0f;
    Vector3 specularColor = {0.5f, 0.5f, 0.5f};
    float shadowOffset = 5.0f;
    float attenuationExponent = 1.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 1;
};

struct LightEntry {
    bool operator==(const LightEntry&) const = default;

    LightDescription description;
    bool enabled = false;
};

struct PresetLights : PresetBase {
    // False when "lights" is missing. An element whose name is empty or that lacks its name, its
    // description or its "enabled" is skipped; a later element replaces an earlier one of the
    // same name.
    bool readJson(const nlohmann::json& json) override;
    // Always writes "lights", an empty array for a preset without lights, so that what is written
    // reads back.
    bool writeJson(nlohmann::json& json) const override;

    bool operator==(const PresetLights&) const = default;

    std::map<std::string, LightEntry> lights;  // by name, never empty
};

// What a draw call is matched on. Its hash is taken over an 88-byte little-endian image: the
// eight hashes, the five words and four zero bytes. The struct is that image, so every key built
// or copied keeps the four bytes zero and equal keys hash equally.
struct DrawCallKey {
    static constexpr uint32_t hashCount = 8;
    static constexpr uint64_t noTextureMatch = ~uint64_t{0};

    // The draw call's words and the hashes of its first eight texture tiles. A tile without a
    // hash, a tile that samples a framebuffer tile copy and tiles from the ninth on leave zeros.
    static DrawCallKey fromDrawCall(const DrawCall& drawCall, const DrawData& drawData);

    // Whether every non-zero hash of this key is among `other`'s hashes before `other`'s first zero.
    bool hashesFoundIn(const DrawCallKey& other) const;
    // XXH3-64, seed 0, of the image.
    uint64_t hash() const;

    bool operator==(const DrawCallKey&) const = default;

    std::array<uint64_t, hashCount> tmemHashes = {};  // 0: no texture at that position
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint32_t zeroTail = 0;  // never written: the image's last four bytes
};

static_assert(sizeof(DrawCallKey) == 88);

// Which parts of a key a draw-call preset compares: the set bits of the three words, and the
// tests that `attribute` selects by draw attribute number (7 the combiner words, 8 the texture
// hashes, 9 the other-mode words, 11 the geometry mode).
struct DrawCallMask {
    bool operator==(const DrawCallMask&) const = default;

    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint64_t attribute = 0;
};

struct PresetDrawCall : PresetBase {
    // Reads "key" and "mask", or the older form: a "filter" key with every mask word set and
    // the tests in its "enabledAttributes".
    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;

    // Whether every test the mask selects passes for `key`; a mask that selects none accepts all.
    bool acceptsKey(const DrawCallKey& key) const;

    bool operator==(const PresetDrawCall&) const = default;

    DrawCallKey filter;
    DrawCallMask mask;
    std::string materialPresetName;
};

}  // namespace Zorv
