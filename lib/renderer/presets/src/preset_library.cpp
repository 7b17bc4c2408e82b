/*
 * Builds matching keys from draw calls, finds the material presets that the draw-call presets
 * assign to a key, and fills the inspector's preset from a chosen draw call. Match results are
 * cached by key hash as ranges of one shared array, and the materials they refer to are gathered
 * once each.
 */
#include "zorv/preset_library.h"

#include <imgui.h>

#include "zorv/draw_call.h"
#include "zorv/draw_data.h"

namespace Zorv {

std::string drawAttributeName(uint32_t attribute) {
    switch (attribute) {
        case 0:
            return "Zero";
        case 1:
            return "UID";
        case 2:
            return "Tris";
        case 5:
            return "Scissor";
        case 7:
            return "Combine";
        case 8:
            return "Texture";
        case 9:
            return "OtherMode";
        case 11:
            return "GeometryMode";
        case 12:
            return "PrimColor";
        case 13:
            return "EnvColor";
        case 14:
            return "FogColor";
        case 15:
            return "FillColor";
        case 16:
            return "BlendColor";
        case 18:
            return "Lights";
        case 26:
            return "Extended";
        default:
            return "Unknown";
    }
}

DrawCallKey DrawCallKey::fromDrawCall(const DrawCall& drawCall, const DrawData& drawData) {
    // Starts zeroed, so positions the loop skips keep the zero that stands for no texture.
    DrawCallKey key;
    key.combineL = drawCall.ccL;
    key.combineH = drawCall.ccH;
    key.otherModeL = drawCall.omL;
    key.otherModeH = drawCall.omH;
    key.geometryMode = drawCall.geometryMode;
    for (uint32_t i = 0; i < drawCall.tileCount && i < hashCount; i++) {
        const DrawCallTile& tile = drawData.callTiles[drawCall.tileIndex + i];
        // A tile copy's id names a framebuffer image of this frame, not texture memory.
        if (tile.tileCopy == 0) key.tmemHashes[i] = tile.textureId;
    }
    return key;
}

// A key seen before returns its stored range without consulting the presets, so preset changes do
// not reach it while matchedKeys still holds it. The span views callMatches, which a later call
// with a new key may grow and move.
std::span<const PresetLibrary::CallMatch> PresetLibrary::matchDrawCallPresets(
    const DrawCallKey& key, const std::map<std::string, PresetMaterial>& materialPresets) {
    const uint64_t keyHash = key.hash();
    const auto [known, added] = matchedKeys.try_emplace(keyHash);
    MatchedRange& range = known->second;
    if (added) {
        // With four matches stored and two presets accepting the key, the range becomes first 4,
        // count 2. A key without matches is remembered too, with count 0.
        range.first = static_cast<uint32_t>(callMatches.size());
        for (const auto& [name, preset] : drawCallPresets) {
            if (!preset.enabled || !preset.acceptsKey(key)) continue;
            const auto material = materialPresets.find(preset.materialPresetName);
            if (material == materialPresets.end()) continue;
            // Presets naming the same material share one index, and the material is copied just
            // the first time.
            const auto [index, newMaterial] =
                materialIndices.try_emplace(material->first, static_cast<uint32_t>(materials.size()));
            if (newMaterial) materials.push_back(material->second);
            callMatches.push_back({keyHash, index->second});
        }
        range.count = static_cast<uint32_t>(callMatches.size()) - range.first;
    }
    return std::span(callMatches).subspan(range.first, range.count);
}

// matchDrawCallPresets passes over disabled presets.
DrawCallLibraryInspector::DrawCallLibraryInspector() { preset.enabled = true; }

void DrawCallLibraryInspector::openOnDrawCall(const DrawCallKey& key) {
    preset.filter = key;
    // Selects all the tests and compares each bit of the words, so the filter starts as narrow as
    // it can be.
    preset.mask = {~0u, ~0u, ~0u, ~uint64_t{0}};
    openedOnDrawCall = true;
    // Only the inspector's frames have an ImGui context; the window opens expanded in them anyway.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::SetWindowCollapsed(windowTitle, false);
        ImGui::SetWindowFocus(windowTitle);
    }
}

}  // namespace Zorv
