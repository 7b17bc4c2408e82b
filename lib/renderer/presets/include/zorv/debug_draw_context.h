#pragma once

// An immediate-mode 3D debug-draw context: points, lines and triangles collected per layer during
// a frame and turned into draw lists at its end, those drawn with sorting on ordered far to near.
// The inspector brackets each of its frames with beginFrame and endFrame on the current context;
// whatever draws into it adds vertices to a layer's lists in between. The context locks nothing:
// the inspector's mutex keeps it to one thread at a time.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zorv/matrix.h"

namespace Zorv {

class DebugDrawContext {
public:
    static constexpr uint32_t keyCount = 5;
    static constexpr uint32_t cullPlaneCount = 6;
    static constexpr uint32_t primitiveTypeCount = 3;
    // Primitive types, in the order a layer keeps its lists.
    static constexpr uint32_t triangles = 0;
    static constexpr uint32_t lines = 1;
    static constexpr uint32_t points = 2;
    static constexpr uint32_t noPrimitive = 3;
    static constexpr std::array<uint32_t, primitiveTypeCount> verticesPerPrimitive = {3, 2, 1};
    // The gizmo keys: local space, and the three modes.
    static constexpr uint32_t keyLocal = 1;
    static constexpr uint32_t keyRotation = 2;
    static constexpr uint32_t keyScale = 3;
    static constexpr uint32_t keyTranslation = 4;

    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        float size = 0.0f;
        uint32_t color = 0;
    };

    // A text at a vertex's place, its characters at `textOffset` in the context's text buffer.
    struct Text {
        Vertex anchor;
        uint32_t textOffset = 0;
        uint32_t textLength = 0;
    };

    struct Layer {
        uint32_t id = 0;
        std::array<std::vector<Vertex>, primitiveTypeCount> unsorted;
        std::array<std::vector<Vertex>, primitiveTypeCount> sorted;
        std::vector<Text> texts;
    };

    struct DrawList {
        uint32_t layerId = 0;
        uint32_t primitiveType = triangles;
        const Vertex* vertices = nullptr;
        uint32_t vertexCount = 0;
    };

    struct TextDrawList {
        uint32_t layerId = 0;
        const Text* texts = nullptr;
        uint32_t textCount = 0;
        const std::vector<char>* textBuffer = nullptr;
    };

    // The gizmo being hovered and the one being dragged, and how near the hovered one is.
    struct GizmoInteraction {
        uint32_t hotId = 0;
        uint32_t activeId = 0;
        float hotDepth = 0.0f;

        void reset();
    };

    // The process-wide context, and the one the inspector brackets (it starts at the default).
    static DebugDrawContext defaultContext;
    static DebugDrawContext* current;

    // The identity transform, white, alpha and size 1, sorting off, layer 0 and the FNV-1a
    // offset basis as the first id.
    DebugDrawContext();
    DebugDrawContext(const DebugDrawContext&) = delete;
    DebugDrawContext& operator=(const DebugDrawContext&) = delete;

    // Makes the layer current, creating its lists when the id is new.
    void pushLayer(uint32_t id);

    // Empties every list and takes the application's inputs over: the keys (gizmo mode and local
    // space on a key's press), the view direction made unit length and the cull planes.
    void beginFrame();
    // Builds the frame's draw lists: the unsorted primitives by layer and type, then the sorted
    // ones far to near, then the texts.
    void endFrame();
    // Orders every layer's sorted primitives far to near and merges them into draw lists.
    void sortPrimitives();

    std::span<Layer> layers() { return layers_; }
    const std::vector<DrawList>& drawLists() const { return drawLists_; }
    const std::vector<TextDrawList>& textDrawLists() const { return textDrawLists_; }
    // The input planes whose fourth component is finite, the first only with a perspective view.
    std::span<const Vector4> activeCullPlanes() const {
        return std::span(activeCullPlanes_).first(activeCullPlaneCount_);
    }
    uint32_t currentLayerIndex() const { return currentLayerIndex_; }
    bool endFrameCalled() const { return endFrameCalled_; }

    // The application's inputs, written by whoever drives the context.
    std::array<bool, keyCount> keyDown = {};
    std::array<Vector4, cullPlaneCount> cullPlanes;
    bool orthographic = false;
    Vector3 viewOrigin;
    Vector3 viewDirection;

    // The gizmos' state.
    bool gizmoLocal = false;
    int32_t gizmoMode = 0;  // 0 translation, 1 rotation, 2 scale
    GizmoInteraction gizmoInteraction;

private:
    struct SortRecord {
        float depth = 0.0f;
        uint32_t firstVertex = 0;
    };

    std::array<bool, keyCount> keysNow_ = {};
    std::array<bool, keyCount> keysBefore_ = {};
    std::array<Vector4, cullPlaneCount> activeCullPlanes_ = {};
    uint32_t activeCullPlaneCount_ = 0;

    std::vector<Layer> layers_;
    std::vector<char> textBuffer_;
    std::vector<DrawList> drawLists_;
    std::vector<TextDrawList> textDrawLists_;
    // Kept between frames so that sorting allocates only when a frame has more than before.
    std::array<std::vector<SortRecord>, primitiveTypeCount> sortScratch_;
    std::vector<Vertex> sortedVertexScratch_;

    std::vector<Matrix4x4> transformStack_;
    std::vector<uint32_t> colorStack_;
    std::vector<float> alphaStack_;
    std::vector<float> sizeStack_;
    std::vector<uint8_t> sortingStack_;
    std::vector<uint32_t> layerStack_;
    std::vector<uint32_t> idStack_;
    uint32_t currentLayerIndex_ = 0;

    int32_t primitiveMode_ = 0;
    int32_t primitiveType_ = noPrimitive;
    bool sortedThisFrame_ = false;
    bool endFrameCalled_ = false;
};

}  // namespace Zorv
