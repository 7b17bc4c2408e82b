#pragma once

// One draw call of a frame and the GPU records it feeds. The renderer state builds the pending
// draw call from the RSP and RDP state; submission copies it, by value, into the current
// projection, and the frame's close fills the fields after the changed attributes. Records read
// by the shaders have fixed byte layouts, checked below.

#include <cstddef>
#include <cstdint>
#include <string>

#include "zorv/draw_attributes.h"
#include "zorv/fixed_rect.h"

namespace Zorv {

// The per-instance RDP values of the raster shaders (structured buffer `instanceRDPParams`).
struct RDPParams {
    float primColor[4] = {};
    float primLOD[2] = {};    // fraction, minimum
    float primDepth[2] = {};  // z, dz
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    int32_t convertK[6] = {};
};

static_assert(sizeof(RDPParams) == 128);
static_assert(offsetof(RDPParams, primLOD) == 16 && offsetof(RDPParams, primDepth) == 24);
static_assert(offsetof(RDPParams, envColor) == 32 && offsetof(RDPParams, fogColor) == 48);
static_assert(offsetof(RDPParams, blendColor) == 64 && offsetof(RDPParams, keyCenter) == 80);
static_assert(offsetof(RDPParams, keyScale) == 92 && offsetof(RDPParams, convertK) == 104);

// The key of a draw call's shader, as the raster shaders see it; the uber shader reads it per
// instance as its `RenderParams`.
struct ShaderDescription {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;

    // XXH3-64 of the 20 bytes: the key of the shader cache.
    uint64_t hash() const;
    // The body of the generated shaders' getRenderParams: the five words as one line of HLSL.
    std::string renderParamsHLSL() const;

    friend constexpr bool operator==(const ShaderDescription&, const ShaderDescription&) = default;
};

using RenderParams = ShaderDescription;

static_assert(sizeof(ShaderDescription) == 20 && offsetof(ShaderDescription, flags) == 16);

// Per draw call, which instance's records the raster shaders read (structured buffer
// `instanceRenderIndices`).
struct RenderIndices {
    uint32_t instanceIndex = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0;
};

static_assert(sizeof(RenderIndices) == 20 && offsetof(RenderIndices, highlightColor) == 16);

// The values of a material preset that a draw call carries to the GPU.
struct MaterialRecord {
    float rspLightDiffuseMix = 0.0f;
    uint32_t reserved = 0;  // the full sync writes 0
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float specularColor[3] = {};
    float specularExponent = 0.0f;
    float solidAlphaMultiplier = 0.0f;
    float shadowAlphaMultiplier = 0.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    float selfLight[3] = {};
    uint32_t lightGroupMaskBits = 0;
    float diffuseColorMix[4] = {};
    uint32_t enabledAttributes = 0;
};

static_assert(sizeof(MaterialRecord) == 108);
static_assert(offsetof(MaterialRecord, specularColor) == 36 && offsetof(MaterialRecord, selfLight) == 72);
static_assert(offsetof(MaterialRecord, diffuseColorMix) == 88 && offsetof(MaterialRecord, enabledAttributes) == 104);

// One light of a light preset, or a scene light estimated from the console's lights.
struct LightRecord {
    float position[3] = {};
    float direction[3] = {};
    float diffuseColor[3] = {};
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotFalloffCosine = 0.0f;
    float spotMaxCosine = 0.0f;
    float specularColor[3] = {};
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 0;
};

static_assert(sizeof(LightRecord) == 80);
static_assert(offsetof(LightRecord, attenuationRadius) == 36 && offsetof(LightRecord, specularColor) == 52);
static_assert(offsetof(LightRecord, groupBits) == 76);

// The no-origin value of the rectangle and scissor origins.
inline constexpr uint16_t noOrigin = 0x800;

struct DrawCall {
    // Both texture-rectangle steps are +1.0 or -1.0 texel per pixel, each on its own.
    constexpr bool hasUnitTextureRectScale() const {
        const auto unit = [](int16_t step) { return step == 0x0400 || step == -0x0400; };
        return unit(dsdx) && unit(dtdy);
    }

    // Fields up to `changedAttributes` come from the pending draw call at submission.
    uint32_t instanceIndex = 0;
    uint16_t minWorldIndex = 0xFFFF;  // 0xFFFF and 0 while no vertex used a world matrix
    uint16_t maxWorldIndex = 0;
    uint32_t triangleCount = 0;
    FixedRect rect;
    int16_t dsdx = 0;  // s5.10
    int16_t dtdy = 0;
    uint16_t rectLeftOrigin = noOrigin;
    uint16_t rectRightOrigin = noOrigin;
    FixedRect scissor;
    uint16_t scissorLeftOrigin = noOrigin;
    uint16_t scissorRightOrigin = noOrigin;
    uint32_t ccL = 0;  // with the combine command's opcode byte
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    RDPParams rdpParams;
    uint32_t fillColor = 0;
    uint32_t tileIndex = 0;  // into the workload's RDP tiles and draw-call tiles
    uint32_t tileCount = 0;  // 0 to 8
    uint32_t loadIndex = 0;  // the loads issued since the previous draw call
    uint32_t loadCount = 0;
    uint8_t rectKind = 0;
    uint8_t scissorMode = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t noNearClipping = 0;
    uint32_t geometryMode = 0;
    uint32_t objRenderMode = 0;
    uint32_t cullMask = 0;           // the microcode's bits for culling both faces
    uint32_t smoothShadingMask = 0;  // the microcode's smooth-shading bit
    uint8_t vertexTestZ = 0;         // 0 normal, 1 begins a vertex-test-Z block, 2 ends it
    uint32_t testedVertex = 0;
    // Bit 0 force 2D upscaling, bits 1-2 true bilinear mode, bit 3 scale texture LOD.
    uint32_t extendedFlags = 0;
    MaterialRecord material;
    DrawAttributes changedAttributes;

    // Filled when the frame closes.
    ShaderDescription shaderDescription;
    uint32_t rectVertexStart = 0;   // projections without a viewport: first rectangle vertex
    uint32_t faceIndicesStart = 0;  // projections with a viewport: first face index
    uint32_t highlightColor = 0;
    uint8_t interpolationEnabled = 1;
};

}  // namespace Zorv
