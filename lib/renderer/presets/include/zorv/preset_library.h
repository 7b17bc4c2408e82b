#pragma once

// Draw-call preset matching: which material presets apply to a draw call. The answer for a key is
// worked out once, from the draw-call presets as they are then, and served from a cache after
// that; the cache never refreshes, so later changes to the presets do not change a known key's
// answer. Runs on the thread that runs the renderer state, and locks nothing.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zorv/presets.h"

namespace Zorv {

// The name the debugger shows for a draw attribute number; "Unknown" for numbers without one.
std::string drawAttributeName(uint32_t attribute);

class PresetLibrary {
public:
    // One answer entry: a key hash and the material it applies, an index into `materials`.
    struct CallMatch {
        uint64_t keyHash = 0;
        uint32_t materialIndex = 0;
    };

    // The entries of `callMatches` for the key's hash, in the order added (by preset name). The
    // first call for a key hash walks the enabled presets that accept the key and takes a copy of
    // each named material that is not in `materials` yet; a preset naming no material in
    // `materialPresets` adds nothing. The span stays valid until the next call.
    std::span<const CallMatch> matchDrawCallPresets(const DrawCallKey& key,
                                                    const std::map<std::string, PresetMaterial>& materialPresets);

    std::map<std::string, PresetDrawCall> drawCallPresets;
    // Copies of the materials that answers use, in order of first use; never removed or refreshed.
    std::vector<PresetMaterial> materials;
    std::unordered_map<std::string, uint32_t> materialIndices;
    // Every answer entry. The entries of one key hash are added together, when its answer is
    // worked out, so they lie side by side.
    std::vector<CallMatch> callMatches;
    // The key hashes whose answers are known: where their entries lie in `callMatches`.
    struct MatchedRange {
        uint32_t first = 0;
        uint32_t count = 0;
    };
    std::unordered_map<uint64_t, MatchedRange> matchedKeys;
};

// The state of the draw-call library editor, which the debugger's "Create draw call mod" opens on
// a draw call.
struct DrawCallLibraryInspector {
    DrawCallLibraryInspector();

    // Edits a preset whose filter is the key and whose mask compares every part of it, and
    // expands and focuses the editor's window.
    void openOnDrawCall(const DrawCallKey& key);

    char newPresetLabel[32] = "New preset name";
    char deletePresetLabel[32] = "Delete preset";
    std::string presetName;
    std::string materialName;
    char nameBuffer[257] = {};
    std::wstring libraryPath;
    char windowTitle[32] = "Draw call library";
    PresetDrawCall preset;  // the one being edited
    bool openedOnDrawCall = false;
    bool unsavedChanges = false;
};

}  // namespace Zorv
