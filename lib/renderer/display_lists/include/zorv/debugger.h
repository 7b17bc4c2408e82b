#pragma once

// The inspector's debugger settings that the renderer state keeps and hands to the frame
// pipeline with every workload: the pause switch, what to view instead of the normal output, the
// interpolation weight of a pause and the free camera. The panel that edits them, its camera,
// picking and texture controls belong to the inspector stage, which defines the operations below.

#include <cstdint>
#include <vector>

#include "zorv/workload.h"

namespace Zorv {

class FramebufferManager;
struct DrawCallKey;
struct VI;

struct Debugger {
    // One draw call of a workload.
    struct CallIndices {
        uint32_t framebufferPairIndex = 0;
        uint32_t projectionIndex = 0;  // within the pair
        uint32_t callIndex = 0;        // within the projection

        friend constexpr bool operator==(const CallIndices&, const CallIndices&) = default;
    };
    using Camera = DebuggerCamera;
    // What the panel works with beyond the workload (the texture cache, the dialogs, the keys),
    // and what the texture replacement controls work with: the inspector's.
    struct Tools;
    struct ReplaceContext;

    int32_t selectedLoadIndex = -1;
    int32_t selectedTileIndex = -1;
    CallIndices selected;
    CallIndices hovered;  // the popup entry under the mouse this frame
    bool selectionPending = false;
    std::vector<CallIndices> popupCallIndices;  // nearest first
    bool paused = false;                        // screen updates repeat the last workload
    bool viewDepthBuffer = false;
    int32_t viewFramebufferIndex = -1;  // -1: the normal output
    uint32_t viewFramebufferAddress = 0;
    int32_t viewDrawCallIndex = -1;
    float interpolationWeight = 1.0f;
    DebuggerCamera camera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;
    int32_t cameraMouse[2] = {};  // the free camera's last mouse position

    // The panel of the "Debugger" tab, inside an inspector frame. Sets `createMod`, with `key`
    // filled, when "Create draw call mod" was pressed.
    void draw(Workload& workload, const VI& vi, const FramebufferManager& framebuffers, Tools& tools, DrawCallKey& key,
              bool& createMod);
    // Enables the camera from that projection's estimated matrices; returns its vertical field of view.
    float startFreeCamera(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);
    // One mouse step of the free camera; positions and size in whole pixels. `previous` becomes
    // `current` whatever the step did.
    static void updateCamera(int32_t previous[2], Camera& camera, const int32_t current[2], const int32_t size[2]);
    // Lists the draw calls under a point of the native picture (VI pixels), nearest first, and
    // opens their popup; a point that hits nothing changes nothing.
    void pickDrawCalls(const Workload& workload, float x, float y);
    // The popup of the last pick, every frame; true while a chosen entry waits for the panel.
    bool drawCallPopup(Workload& workload);
    // A texture's hash with its replacement controls; `defaultShift` is a new replacement's shift.
    static void drawTextureReplacement(ReplaceContext& context, uint64_t hash, int32_t defaultShift);

    // The settings as the workload carries them.
    DebuggerPick pick() const {
        return {static_cast<uint8_t>(paused),
                static_cast<uint8_t>(viewDepthBuffer),
                {},
                viewFramebufferIndex,
                viewFramebufferAddress,
                viewDrawCallIndex,
                interpolationWeight};
    }
};

}  // namespace Zorv
