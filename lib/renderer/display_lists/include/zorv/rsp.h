#pragma once

// The renderer's model of the console's geometry processor (RSP) as display-list commands leave
// it: the matrix, viewport, other-mode and geometry-mode stacks, the segment table, the vertex
// buffer, the lights, fog and look-at, the texture settings, the transform groups and extension
// matrices of the extended GBI, the sprite microcode's object state and the constants of the
// installed microcode. The geometry commands change it; the draw-call state reads it whenever it
// refreshes the pending draw call.

#include <array>
#include <bitset>
#include <cstdint>

#include "zorv/console_light.h"
#include "zorv/draw_data.h"
#include "zorv/matrix.h"

namespace Zorv {

class State;
struct GBI;

class RSP {
public:
    static constexpr uint32_t modelViewLevels = 32;
    static constexpr uint32_t stackLevels = 16;
    static constexpr uint32_t vertexSlots = 256;
    static constexpr uint32_t lightRecords = 8;
    static constexpr uint32_t groupLevels = 256;
    // Level 1 of the stacks after a reset.
    static constexpr uint32_t defaultGeometryMode = 0x800000;
    static constexpr uint32_t defaultOtherModeHigh = 0x80CFF;

    // Geometry-mode bits that mean the same in every family.
    static constexpr uint32_t geometryFog = 0x10000;
    static constexpr uint32_t geometryLighting = 0x20000;
    static constexpr uint32_t geometryTextureGen = 0x40000;
    static constexpr uint32_t geometryTextureGenLinear = 0x80000;
    static constexpr uint32_t geometryPointLighting = 0x400000;

    // One level of the projection stack: the split parts, their product and its inverse.
    struct ProjectionLevel {
        Matrix4x4 view;
        Matrix4x4 projection;
        Matrix4x4 full;
        Matrix4x4 inverse;
        uint32_t segmentedAddress = 0;
        uint32_t address = 0;
    };

    struct OtherMode {
        uint32_t low = 0;
        uint32_t high = 0;
    };

    struct TransformGroupStack {
        std::array<TransformGroup, groupLevels> groups = {};
        int32_t count = 1;
        uint8_t dirty = 0;
        uint32_t pushedIndex = 0;  // in the workload's transform groups
    };

    struct VertexOverride {
        uint32_t tableAddress = 0;
        uint32_t baseAddress = 0;
        uint8_t enabled = 0;
    };

    explicit RSP(State* state);

    // Start of every graphics task. The object render mode, the far-plane fog factors and the
    // microcode constants stay.
    void reset();

    // A segmented address as RDRAM offset: segment (bits 24-27) base plus bits 0-23, or with
    // extended addressing an address whose bit 31 is set, unchanged.
    uint32_t fromSegmented(uint32_t address) const;
    // The same, reduced to 24 bits on an 8-byte boundary (31 bits for an extended address).
    uint32_t fromSegmentedMasked(uint32_t address) const;
    void setSegment(uint32_t index, uint32_t base) { segments[index & 15] = base; }

    // Clip ratios (r, r, -r, -r).
    void setClipRatios(int16_t r);
    void setLookAtVectors(const Vector3& x, const Vector3& y);
    void setFog(int16_t multiplier, int16_t offset);
    // The masks and flags of the microcode just installed.
    void setGBIConstants(const GBI& gbi);

    // The tops of the stacks.
    uint32_t geometryMode() const { return geometryModeStack[geometryModeCount - 1]; }
    const OtherMode& otherMode() const { return otherModeStack[otherModeCount - 1]; }
    const RSPViewport& viewport() const { return viewports[viewportCount - 1]; }

    State* state;

    std::array<Matrix4x4, modelViewLevels> modelViewStack = {};
    std::array<uint32_t, modelViewLevels> modelViewSegmentedAddresses = {};
    std::array<uint32_t, modelViewLevels> modelViewAddresses = {};
    int32_t modelViewCount = 1;
    std::array<ProjectionLevel, stackLevels> projectionStack = {};
    int32_t projectionCount = 1;

    // Copied into the per-vertex lists for every vertex loaded.
    uint16_t viewProjIndex = 0;
    uint16_t worldIndex = 0;
    uint16_t fogIndex = 0;  // 0: no fog, else the fog entry + 1
    uint16_t lightIndex = 0;
    uint16_t lookAtIndex = 0;  // 0: none
    uint8_t vertexLightCount = 0;

    uint8_t projectionChanged = 0;
    uint8_t projectionInverseValid = 0;
    uint8_t viewportChanged = 0;

    Matrix4x4 modelViewProjection;
    uint8_t modelViewProjectionDirty = 0;
    // Loaded or edited directly: no longer the product of the stacks.
    uint8_t modelViewProjectionForced = 0;
    // The projection of the current framebuffer pair that triangles go into; -1 for none.
    int32_t currentProjection = -1;

    std::array<RSPViewport, stackLevels> viewports = {};
    int32_t viewportCount = 1;
    std::array<int16_t, 4> clipRatios = {1, 1, -1, -1};

    // 16-byte vertices in the console's layout, the workload entry each became, and the slots a
    // triangle already used.
    std::array<std::array<uint8_t, 16>, vertexSlots> vertices = {};
    std::array<uint32_t, vertexSlots> vertexIndices = {};
    std::bitset<vertexSlots> usedVertices;

    // With light count n, records 0 to n - 1 are directional lights and record n the ambient one.
    std::array<ConsoleLight, lightRecords> lights = {};
    int32_t lightCount = 0;
    // The workload entries last appended.
    uint32_t pushedFogIndex = 0;
    uint32_t pushedLightIndex = 0;
    uint32_t pushedLightCount = 0;
    uint32_t pushedLookAtIndex = 0;
    uint32_t colorTableAddress = 0;  // of colour-indexed vertices
    uint8_t fogDirty = 1;
    float farFogScale = 1.0f;
    float farFogOffset = 0.0f;
    uint8_t farPlaneExtended = 0;
    uint8_t lightsDirty = 0;
    uint8_t lookAtDirty = 1;
    Vector3 lookAtX;
    Vector3 lookAtY;

    std::array<OtherMode, stackLevels> otherModeStack = {OtherMode{0, defaultOtherModeHigh}};
    int32_t otherModeCount = 1;
    std::array<uint32_t, stackLevels> geometryModeStack = {defaultGeometryMode};
    int32_t geometryModeCount = 1;

    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;  // the command's level + 1
    uint8_t textureOn = 0;
    uint16_t textureScaleS = 0;
    uint16_t textureScaleT = 0;

    uint32_t objRenderMode = 0;
    float fogMultiplier = 0.0f;
    float fogOffset = 0.0f;

    // From the microcode's constants and flags.
    uint8_t noNearClipping = 0;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t projectionMask = 0;
    uint32_t loadMask = 0;
    uint32_t pushMask = 0;
    uint32_t shadingSmoothMask = 0;

    std::array<uint32_t, 16> segments = {};

    // The sprite microcodes' object state: the object records copied last, and the four texture
    // status words.
    std::array<uint8_t, 256> objectArea = {};
    std::array<uint32_t, 4> objectTextureStatus = {};

    // The extended GBI's viewport origin (0x800: none) and offsets, in quarter pixels.
    uint16_t defaultViewportOrigin = 0x800;
    int16_t defaultViewportOffsetX = 0;
    int16_t defaultViewportOffsetY = 0;
    std::array<uint16_t, stackLevels> viewportOrigins = {0x800};

    // 0 none, 1 begins a vertex-test-Z block, 2 ends it.
    uint8_t vertexTestZMode = 0;
    uint32_t testedVertex = 0;  // its workload index

    TransformGroupStack modelViewGroups;
    TransformGroupStack projectionGroups;

    // Extension matrices A and B: world = modelview x A x B.
    Matrix4x4 extensionA = Matrix4x4::identity();
    Matrix4x4 extensionB = Matrix4x4::identity();
    Matrix4x4 extensionAB = Matrix4x4::identity();
    Matrix3x3 extensionABRows = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
    Matrix4x4 inverseA = Matrix4x4::identity();
    Matrix4x4 inverseB = Matrix4x4::identity();
    Matrix4x4 inverseAB = Matrix4x4::identity();

    VertexOverride positionOverride;
    VertexOverride velocityOverride;
    uint8_t forceBranch = 0;
};

}  // namespace Zorv
