// The frame's close finishes every draw call in two passes: the first completes what the raster
// shaders read (shader description, render flags, its share of the rectangle or face data, its
// per-draw-call records); the second, after the texture loads are resolved, gives it a material
// from the defaults and the matching presets, with their lights.

#include <algorithm>

#include "zorv/draw_call_finishing.h"
#include "zorv/draw_call_state.h"
#include "zorv/preset_library.h"
#include "zorv/renderer_settings.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_library.h"
#include "zorv/state.h"
#include "zorv/user_configuration.h"

namespace Zorv {
namespace {

// The values of the two-bit field that cycleType reads from the high word of the other mode.
constexpr uint32_t cycleOne = 0;
constexpr uint32_t cycleTwo = 1;
constexpr uint32_t cycleCopy = 2;
constexpr uint32_t cycleFill = 3;
constexpr uint32_t depthModeDecal = 3;

// The width must stay below 32, since shifting a 32-bit one by 32 is undefined. For example,
// bitsOf(0x00100000, 20, 2) is 1, which as a cycle type means two-cycle.
uint32_t bitsOf(uint32_t word, uint32_t shift, uint32_t width) { return (word >> shift) & ((1u << width) - 1); }

uint32_t cycleType(uint32_t omH) { return bitsOf(omH, 20, 2); }
bool textureLOD(uint32_t omH) { return bitsOf(omH, 16, 1) != 0; }
// Only the value 2 counts: point sampling (0) and the averaging filter (3) both give false.
bool bilinearFilter(uint32_t omH) { return bitsOf(omH, 12, 2) == 2; }
uint32_t depthMode(uint32_t omL) { return bitsOf(omL, 10, 2); }

// One blender cycle from its four selectors.
BlenderAnalysis::Cycle analyzeCycle(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    BlenderAnalysis::Cycle cycle;
    // Selector 3 is the constant zero for a and for b, so one of the two products drops out. With
    // b = 0 the second weight is 1 - a, so blending a colour with itself gives back that colour.
    if (a == 3 || b == 3 || (p == m && b == 0)) {
        cycle.passthrough = 1;
    } else if (b != 0) {
        // Only b = 0 makes the weights add up to one. With memory alpha or the constant one they
        // can exceed it: a weight of 0.75 beside a b of 1 sums to 1.75.
        cycle.numeratorCanOverflow = 1;
    }
    // Selector 1 is the framebuffer colour for both p and m. It is noted even when the cycle is a
    // passthrough, so analyze has to look at both fields together.
    cycle.usesFramebufferColor = p == 1 || m == 1;
    return cycle;
}

// The render flags' two bits of a tile's addressing and its four sampler bits, at their places.
uint32_t tileAddressingBits(const RDPTile& tile, uint32_t cmsShift, uint32_t cmtShift, uint32_t samplerShift) {
    // The masks keep each value inside its own field. A cms of 2 with a shift of 9 gives 0x400,
    // touching bits 9 and 10 only.
    return ((tile.cms & 3u) << cmsShift) | ((tile.cmt & 3u) << cmtShift) | ((tile.nativeSampler & 0xFu) << samplerShift);
}

// The texture part of the render flags: the first tile takes bits 9 to 12 and 19 to 22, the second
// takes bits 13 to 16 and 23 to 26, and bit 7 replaces them all when the tiles must be read
// dynamically. The draw call's tiles must already lie in rdpTiles, because the index is not
// checked.
uint32_t tileFlags(const DrawCall& drawCall, const DrawData& drawData, bool lod) {
    if (drawCall.tileCount == 0) return 0;
    const RDPTile* tiles = drawData.rdpTiles.data() + drawCall.tileIndex;
    const RDPTile& first = tiles[0];
    if (drawCall.tileCount >= 2 && lod) {
        // With LOD a pixel may sample any of the tiles, while the flags have room for two. They
        // can speak for all the tiles only if format, size and addressing agree.
        const bool uniform = std::all_of(tiles, tiles + drawCall.tileCount, [&](const RDPTile& tile) {
            return tile.fmt == first.fmt && tile.siz == first.siz && tile.cms == first.cms && tile.cmt == first.cmt;
        });
        // Dynamic tiles: the shaders read every tile from the tile buffer.
        if (!uniform) return 1u << 7;
        return tileAddressingBits(first, 9, 11, 19) | tileAddressingBits(first, 13, 15, 23);
    }
    // Without LOD the tiles may differ, as each of the first two has its own bits. A lone tile
    // fills both places, so the second is never left undefined.
    const RDPTile& second = drawCall.tileCount >= 2 ? tiles[1] : first;
    return tileAddressingBits(first, 9, 11, 19) | tileAddressingBits(second, 13, 15, 23);
}

// Both texture-rectangle steps are exactly plus or minus one texel per pixel.
bool hasUnitTextureRectScale(const DrawCall& call) {
    // Steps have ten fraction bits, so 0x0400 is 1.0 and 0xFC00 is -1.0. The cast is needed
    // because the step is promoted to the int -1024, which would never equal the positive literal
    // 64512.
    const auto unit = [](int16_t step) { return step == 0x0400 || step == static_cast<int16_t>(0xFC00); };
    return unit(call.dsdx) && unit(call.dtdy);
}

void copyVector(float (&to)[3], const Vector3& from) {
    to[0] = from.x;
    to[1] = from.y;
    to[2] = from.z;
}

// The values of a material preset whose bits its mask sets.
void applyPresetValues(MaterialRecord& to, const MaterialDescription& from) {
    // Attributes whose bit is clear keep what the record already holds, either a default or a
    // value from an earlier preset. The record's own enabledAttributes is left alone.
    const uint32_t mask = from.enabledAttributes;
    const auto on = [mask](uint32_t bit) { return (mask & (1u << bit)) != 0; };
    if (on(0)) to.ignoreNormalFactor = from.ignoreNormalFactor;
    if (on(1)) to.uvDetailScale = from.uvDetailScale;
    if (on(2)) to.reflectionFactor = from.reflectionFactor;
    if (on(3)) to.reflectionFresnelFactor = from.reflectionFresnelFactor;
    if (on(4)) to.roughnessFactor = from.roughnessFactor;
    if (on(5)) to.refractionFactor = from.refractionFactor;
    if (on(6)) to.shadowCatcherFactor = from.shadowCatcherFactor;
    if (on(7)) copyVector(to.specularColor, from.specularColor);
    if (on(8)) to.specularExponent = from.specularExponent;
    if (on(9)) to.solidAlphaMultiplier = from.solidAlphaMultiplier;
    if (on(10)) to.shadowAlphaMultiplier = from.shadowAlphaMultiplier;
    if (on(11)) to.depthOrderBias = from.depthOrderBias;
    if (on(13)) to.shadowRayBias = from.shadowRayBias;
    if (on(14)) copyVector(to.selfLight, from.selfLight);
    if (on(15)) to.lightGroupMaskBits = from.lightGroupMaskBits;
    if (on(16)) {
        const Vector4& mix = from.diffuseColorMix;
        to.diffuseColorMix[0] = mix.x;
        to.diffuseColorMix[1] = mix.y;
        to.diffuseColorMix[2] = mix.z;
        to.diffuseColorMix[3] = mix.w;
    }
    if (on(17)) to.rspLightDiffuseMix = from.rspLightDiffuseMix;
    if (on(18)) to.depthDecalBias = from.depthDecalBias;
}

// A light preset placed at the draw call, tinted and attenuated by its primitive and environment
// colours as the material asks.
LightRecord presetLight(const LightDescription& light, const PresetMaterial& material, const DrawCall& drawCall,
                        const DrawData& drawData) {
    // Works on a copy, so the preset can be placed again for every draw call that matches it.
    LightRecord out = lightRecord(light);
    const float scale = material.lightScale;
    const float* prim = drawCall.rdpParams.primColor;
    const float* env = drawCall.rdpParams.envColor;
    for (int c = 0; c < 3; c++) {
        float factor = 1.0f;
        // Interpolates from 1 (no tint) to the primitive colour by the tint amount. A component of
        // 0.5 with a tint of 0.5 gives (0.5 - 1) * 0.5 + 1 = 0.75. The two tints multiply when
        // both are set.
        if (material.lightPrimColorTint > 0.0f) factor *= (prim[c] - 1.0f) * material.lightPrimColorTint + 1.0f;
        if (material.lightEnvColorTint > 0.0f) factor *= (env[c] - 1.0f) * material.lightEnvColorTint + 1.0f;
        out.diffuseColor[c] *= factor;
        out.specularColor[c] *= factor;
    }
    out.attenuationRadius *= scale;
    if (material.lightPrimAlphaAttenuation > 0.0f) {
        // The same interpolation on alpha: at full attenuation an alpha of 0.25 leaves a quarter
        // of the radius, so the light shrinks as the draw call fades.
        out.attenuationRadius *= (prim[3] - 1.0f) * material.lightPrimAlphaAttenuation + 1.0f;
    }
    if (material.lightEnvAlphaAttenuation > 0.0f) {
        out.attenuationRadius *= (env[3] - 1.0f) * material.lightEnvAlphaAttenuation + 1.0f;
    }
    // An index past the stored transforms falls back to the identity, which leaves the light at
    // its scaled preset position.
    const Matrix4x4 world = drawCall.maxWorldIndex < drawData.worldTransforms.size()
                                ? drawData.worldTransforms[drawCall.maxWorldIndex]
                                : Matrix4x4::identity();
    // Row 3 of the matrix holds the translation. Only that is applied, so the light follows the
    // draw call's position but not its rotation, and the light's direction stays as the preset
    // gives it.
    for (int c = 0; c < 3; c++) out.position[c] = out.position[c] * scale + world[3][c];
    return out;
}

}  // namespace

LightRecord lightRecord(const LightDescription& light) {
    // A plain copy with no scaling or placement; presetLight adjusts the result afterwards.
    LightRecord out;
    copyVector(out.position, light.position);
    copyVector(out.direction, light.direction);
    copyVector(out.diffuseColor, light.diffuseColor);
    out.attenuationRadius = light.attenuationRadius;
    out.pointRadius = light.pointRadius;
    out.spotFalloffCosine = light.spotFalloffCosine;
    out.spotMaxCosine = light.spotMaxCosine;
    copyVector(out.specularColor, light.specularColor);
    out.shadowOffset = light.shadowOffset;
    out.attenuationExponent = light.attenuationExponent;
    out.flickerIntensity = light.flickerIntensity;
    out.groupBits = light.groupBits;
    return out;
}

// Sorts a blender mode into one that simple emulation covers, one of two approximations, or
// neither. The high word of the other mode is expected in the upper 32 bits.
BlenderAnalysis BlenderAnalysis::analyze(uint64_t otherMode) {
    const auto omL = static_cast<uint32_t>(otherMode);
    const auto omH = static_cast<uint32_t>(otherMode >> 32);
    BlenderAnalysis result;
    const uint32_t cycle = cycleType(omH);
    // The 0 stands for copy and fill, which return below before the count is used.
    uint32_t cycles = cycle == cycleTwo ? 2 : cycle == cycleOne ? 1 : 0;
    const bool forceBlend = (omL & (1u << 14)) != 0;
    if (!forceBlend) {
        if (cycle != cycleTwo) {
            result.simpleEmulation = 1;
            return result;
        }
        // Two-cycle mode without forced blending: only the first cycle is judged, and the second
        // keeps its default analysis.
        cycles = 1;
    } else if (cycle == cycleCopy || cycle == cycleFill) {
        result.simpleEmulation = 1;
        return result;
    }

    // The first cycle's selectors sit two bits above the second's in each group of four bits.
    const uint32_t p0 = bitsOf(omL, 30, 2), a0 = bitsOf(omL, 26, 2), m0 = bitsOf(omL, 22, 2), b0 = bitsOf(omL, 18, 2);
    const uint32_t p1 = bitsOf(omL, 28, 2), a1 = bitsOf(omL, 24, 2), m1 = bitsOf(omL, 20, 2), b1 = bitsOf(omL, 16, 2);
    const Cycle c0 = result.cycles[0] = analyzeCycle(p0, a0, m0, b0);
    Cycle c1;
    if (cycles == 2) c1 = result.cycles[1] = analyzeCycle(p1, a1, m1, b1);

    // One cycle is too much only when it reads the framebuffer and its weights can exceed one.
    // Ordinary alpha blending (p 0, a 0, m 1, b 0) reads the framebuffer but cannot overflow, so
    // it passes.
    const bool firstSimple = !c0.usesFramebufferColor || !c0.numeratorCanOverflow;
    // With two cycles, ordinary alpha blending in the first already fails here, whatever the
    // second does, because the second would work on a colour that has the framebuffer mixed in.
    const bool secondSimple =
        cycles != 2 || ((!c0.usesFramebufferColor || c0.passthrough || c0.numeratorCanOverflow) &&
                        !(c1.numeratorCanOverflow && c1.usesFramebufferColor));
    if (firstSimple && secondSimple) {
        result.simpleEmulation = 1;
        return result;
    }
    if (cycles == 2) {
        // Matches exactly p 0, a 0, m 1, b 0 in both cycles: the same alpha blend over the
        // framebuffer done twice. The 5 is binary 0101, an m of 1 for each cycle.
        if (bitsOf(omL, 20, 4) == 5 && bitsOf(omL, 24, 8) == 0 && bitsOf(omL, 16, 4) == 0) {
            result.approximation = 1;
        } else if ((omL & 0xF30000u) == 0x500000u && p0 != 1 && b0 == 0 && p1 == 0) {
            // A looser form of the double blend: both cycles still have m 1 and b 0, but the alpha
            // selectors are free and the first colour may be anything except the framebuffer.
            result.approximation = 2;
        }
    }
    return result;
}

// Walks pairs, projections and draw calls in stored order, appending one record per call to
// rdpParams and renderParams. applyMaterials walks the same way, so entries at equal positions
// belong to the same call; skipping a call in one walk would shift everything after it.
void State::finishDrawCalls(Workload& workload, bool developer) {
    const UserConfiguration& user = *shared.userConfig;
    const bool linear = !user.threePointFiltering;
    const UserConfiguration::Upscale2D upscale = user.upscale2D;
    const bool scaleLOD = shared.enhancementConfig != nullptr && shared.enhancementConfig->scaleLOD;
    const bool hdr = shared.shaderLibrary != nullptr && shared.shaderLibrary->usesHDR;
    DrawData& drawData = workload.drawData;
    // Positions take four elements per vertex, so the division turns the range's start into a
    // vertex number. Face indices need none, being one element each.
    uint64_t rectCursor = drawData.range(UploadVector::rectPositions).start / 4;
    uint64_t faceCursor = drawData.range(UploadVector::faceIndices).start;

    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        for (uint32_t p = 0; p < pair.projectionCount; p++) {
            Projection& projection = pair.projections[p];
            const bool viewport = projection.usesViewport();
            for (uint32_t d = 0; d < projection.drawCallCount; d++) {
                DrawCall& call = projection.drawCalls[d];
                // A default that a matching preset may overrule in applyMaterials, so this pass
                // has to run first.
                call.interpolationEnabled = 1;
                call.highlightColor = 0;
                if (viewport) {
                    call.faceIndicesStart = static_cast<uint32_t>(faceCursor);
                    // Each call receives the current cursor and moves it by three entries per
                    // triangle: a call of two triangles starting at 30 makes the next one start at
                    // 36. This holds only while calls are visited in the order their data was
                    // stored.
                    faceCursor += 3ull * call.triangleCount;
                } else {
                    call.rectVertexStart = static_cast<uint32_t>(rectCursor);
                    rectCursor += 3ull * call.triangleCount;
                }

                const BlenderAnalysis blender = BlenderAnalysis::analyze(uint64_t{call.omH} << 32 | call.omL);
                // The warning is informational: the draw call is finished and submitted like the
                // others.
                if (developer && blender.simpleEmulation == 0 && blender.approximation == 0) {
                    workload.warnings.push_back(
                        {DrawWarning::kindDrawCall,
                         "Unable to provide a fast rendering path for blender with non-standard behavior. The "
                         "render mode might not be intentional.",
                         0, i, p, d});
                }

                const uint32_t cycle = cycleType(call.omH);
                const bool lod = textureLOD(call.omH);
                // A per-call override: 2 asks for linear filtering, 1 asks for it where the game
                // selects bilinear. Neither value can turn it off when the user's setting already
                // asks for it.
                const uint32_t filterMode = bitsOf(call.extendedFlags, 1, 2);
                // Each flag has a fixed bit that the shaders read, so a change of position here
                // must be made there too.
                uint32_t flags = projection.type == projectionTypeRectangle ? 1u : 0u;
                if (linear || filterMode == 2 || (filterMode == 1 && bilinearFilter(call.omH))) flags |= 1u << 4;
                // The same reading as the tile count's: in one cycle the second cycle's TEXEL0 is the
                // primitive's tile texel, as the console draws it. Reading it as the texel of the
                // next tile, the two-cycle rule, sampled a tile that was never built.
                if (combinerUsesTexel(call.ccL, call.ccH, call.omH, 0, false)) flags |= 1u << 17;
                if (combinerUsesTexel(call.ccL, call.ccH, call.omH, 1, false)) flags |= 1u << 18;
                flags |= (blender.approximation & 3u) << 5;
                if (hdr) flags |= 1u << 29;
                flags |= (sampleCountIndex & 3u) << 30;
                // Takes effect only with texture LOD on; bit 3 of the extended flags asks for it
                // on this call even when the enhancement is off.
                if (lod && (scaleLOD || (call.extendedFlags & 8u) != 0)) flags |= 1u << 28;
                // Anything but a rectangle is always upscaled. Under ScaledOnly, a rectangle
                // stepping 0x0200 (half a texel per pixel) qualifies, while one stepping 0x0400
                // both ways stays at native resolution unless its extended flag asks otherwise.
                const bool upscaled =
                    projection.type != projectionTypeRectangle || upscale == UserConfiguration::Upscale2D::All ||
                    (call.extendedFlags & 1u) != 0 ||
                    (upscale == UserConfiguration::Upscale2D::ScaledOnly && !hasUnitTextureRectScale(call));
                if (upscaled) flags |= 1u << 27;
                if (!viewport) {
                    // Without a viewport the geometry mode is ignored: near clipping is off,
                    // shading is smooth and culling stays unset.
                    flags |= (1u << 1) | (1u << 3);
                } else {
                    if (call.noNearClipping != 0) flags |= 1u << 1;
                    // The masks come with the call because the geometry mode's bit positions
                    // differ between microcodes.
                    if ((call.cullMask & call.geometryMode) != 0) flags |= 1u << 2;
                    if ((call.smoothShadingMask & call.geometryMode) != 0) flags |= 1u << 3;
                }
                for (uint32_t t = 0; t < call.tileCount; t++) {
                    const DrawCallTile& tile = drawData.callTiles[call.tileIndex + t];
                    if (tile.tmemOverflow != 0) flags |= 1u << 8;
                    // A single tile that reads a framebuffer without a tile copy marks the whole
                    // pair, and nothing here clears the mark.
                    if (tile.readsFramebuffer != 0 && tile.tileCopy == 0) pair.syncRequired = 1;
                }
                flags |= tileFlags(call, drawData, lod);
                // Must follow the last change to the flags, since both the shader cache and
                // renderParams receive this description.
                call.shaderDescription = {call.ccL, call.ccH, call.omL, call.omH, flags};

                // Fill-mode calls request no shader, but their records are still appended below to
                // keep the positions aligned.
                if (cycle != cycleFill && shared.shaderCache != nullptr) shared.shaderCache->submit(call.shaderDescription);
                drawData.rdpParams.push_back(call.rdpParams);
                drawData.renderParams.push_back(call.shaderDescription);
            }
        }
    }
}

void State::applyMaterials(Workload& workload) {
    DrawData& drawData = workload.drawData;
    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        for (uint32_t p = 0; p < pair.projectionCount; p++) {
            Projection& projection = pair.projections[p];
            for (uint32_t d = 0; d < projection.drawCallCount; d++) {
                DrawCall& call = projection.drawCalls[d];
                MaterialRecord& material = call.material;
                // Saved because the reset below clears the whole record, and put back right after
                // it.
                const uint32_t enabled = material.enabledAttributes;
                const uint32_t mode = depthMode(call.omL);
                const bool decal = mode == depthModeDecal;
                // Bits 4 and 5 are depth compare and depth update. A call with neither, and not a
                // decal, ignores depth entirely.
                const bool noDepth = !decal && (call.omL & (1u << 4)) == 0 && (call.omL & (1u << 5)) == 0;
                material = {};
                material.enabledAttributes = enabled;
                material.rspLightDiffuseMix = rspLightDiffuseMixEnabled ? rspLightDiffuseMix : 0.0f;
                material.uvDetailScale = material.reflectionFresnelFactor = 1.0f;
                material.solidAlphaMultiplier = material.shadowAlphaMultiplier = material.shadowRayBias = 1.0f;
                material.specularColor[0] = material.specularColor[1] = material.specularColor[2] = 0.5f;
                material.specularExponent = 5.0f;
                if (decal) material.depthOrderBias = material.depthDecalBias = 0.02f;
                // Calls without depth light themselves fully and, with an empty group mask below,
                // belong to no light group.
                if (noDepth) material.selfLight[0] = material.selfLight[1] = material.selfLight[2] = 1.0f;
                material.lightGroupMaskBits = noDepth ? 0u : 0xFFFFFFFFu;

                const DrawCallKey key = DrawCallKey::fromDrawCall(call, drawData);
                // Matches are applied in the order returned, so a later preset overrides an
                // earlier one wherever both set the same attribute, while their lights add up.
                for (const PresetLibrary::CallMatch& match : presetLibrary.matchDrawCallPresets(key, materialPresets)) {
                    const PresetMaterial& preset = presetLibrary.materials[match.materialIndex];
                    applyPresetValues(material, preset.description);
                    // Not subject to the attribute mask: every match overwrites it, and the last
                    // one decides.
                    call.interpolationEnabled = preset.interpolationEnabled ? 1 : 0;
                    if (preset.lightPresetName.empty()) continue;
                    const auto found = lightPresets.find(preset.lightPresetName);
                    // An unknown light preset costs only the lights; the material values applied
                    // above remain.
                    if (found == lightPresets.end()) continue;
                    for (const auto& [name, light] : found->second.lights) {
                        if (light.enabled) {
                            // Added once per matching draw call, so two calls sharing a preset
                            // each get their own light at their own position.
                            workload.lightRecords.push_back(presetLight(light.description, preset, call, drawData));
                        }
                    }
                }
                // Appended for unmatched calls as well, which then carry the defaults alone.
                drawData.materials.push_back(material);
            }
            // Runs once per perspective projection, after its draw calls, and not per call.
            if (projection.type == projectionTypePerspective && estimationEnabled != 0) {
                LightRecord estimate;
                projection.addLightEstimate(projection.lightEstimator.estimate(estimate, estimateIntensity, estimateDistance));
            }
        }
    }
}

}  // namespace Zorv
