/*
 * Reduces a draw call to a key of texture hashes and mode words, then collects the material index
 * of each preset with an equal key.
 */
#include "zorv/preset_stand_in.h"

#include <algorithm>

#include "zorv/draw_data.h"

namespace Zorv {

DrawCallKey DrawCallKey::fromDrawCall(const DrawCall& drawCall, const DrawData& drawData) {
    DrawCallKey key;
    // Tiles past the eighth do not enter the key.
    const uint32_t count = std::min<uint32_t>(drawCall.tileCount, 8);
    for (uint32_t t = 0; t < count; t++) key.textureHashes[t] = drawData.callTiles[drawCall.tileIndex + t].textureId;
    key.ccL = drawCall.ccL;
    key.ccH = drawCall.ccH;
    key.omL = drawCall.omL;
    key.omH = drawCall.omH;
    key.geometryMode = drawCall.geometryMode;
    return key;
}

void PresetLibrary::matchDrawCallPresets(const DrawCallKey& key, std::vector<Match>& out) const {
    // Matches are appended in entry order; out is not cleared first.
    for (const Entry& entry : entries) {
        if (entry.key == key) out.push_back({entry.materialIndex});
    }
}

}  // namespace Zorv
