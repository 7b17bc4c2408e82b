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
#include "zorv/display_list_command.h"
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
    // The extended GBI's settings of one frame back to their defaults: the transform groups, the
    // viewport origin, vertex test Z, the extension matrices, the vertex overrides and the forced
    // branches.
    void resetExtendedState();

    // Segments and images.
    // A segmented address as RDRAM offset: segment (bits 24-27) base plus bits 0-23, or with
    // extended addressing an address whose bit 31 is set, unchanged.
    uint32_t fromSegmented(uint32_t address) const;
    // The same, reduced to 24 bits on an 8-byte boundary, or by another 24-bit mask (31 bits for
    // an extended address).
    uint32_t fromSegmentedMasked(uint32_t address, uint32_t mask = 0xFFFFF8) const;
    void setSegment(uint32_t index, uint32_t base) { segments[index & 15] = base; }
    // Translated, then handed to the RDP, which masks them.
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);

    // Matrices. `parameters` are the command's flag byte in the installed microcode's bits
    // (projection, load, push); without the load bit the matrix multiplies.
    void matrixFixed(uint32_t address, uint32_t parameters);
    void matrixFloat(uint32_t address, uint32_t parameters);
    void matrix(const Matrix4x4& m, uint32_t address, uint32_t parameters);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    // One word of the console's matrix area: offsets 0 to 0x3F the combined matrix, 0xFFC0 to
    // 0xFFFF the projection top, 0xFF80 to 0xFFBF the modelview top; integer halves in the first
    // 0x20 bytes of each, fraction halves after them.
    void insertMatrix(uint16_t offset, uint32_t value);
    // The fixed-point matrix at the address becomes the combined matrix as it is.
    void forceMatrix(uint32_t address);
    void computeModelViewProjection();
    void setModelViewProjectionDirty(bool dirty) { modelViewProjectionDirty = dirty; }
    // The console's perspective normalisation has no use here.
    void setPerspectiveNormalization(uint16_t) {}
    // Float matrices: world = modelview x A x B, divided out again of the projections.
    void setExtensionMatrixA(uint32_t address);
    void setExtensionMatrixB(uint32_t address);

    // Viewports and clip ratios.
    void setViewport(uint32_t address);
    // `origin` below 0x800 moves the x translation by (colour-image width x origin) / 256; the
    // offsets are quarter pixels.
    void setViewportWithOrigin(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportOrigin(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();
    // Index 0 to 3; any other is ignored.
    void setClipRatio(uint32_t index, int16_t value);
    // Clip ratios (r, r, -r, -r).
    void setClipRatios(int16_t r);

    // The transforms, viewport and projection record that vertices and triangles refer to.
    // 1 perspective, 2 orthographic.
    void addProjection(uint32_t type);
    // Perspective when the projection part has no w row and a y scale, else orthographic.
    uint32_t projectionType() const;
    // The extended GBI's transform groups. With both edit switches set, the group's id is a
    // matrix address and the records already filed for it whose EDIT is 1 take the settings.
    void matrixGroup(const TransformGroup& group, bool push, bool projection, bool editSwitchA, bool editSwitchB);
    void popMatrixGroup(uint8_t count, bool projection);

    // The masks and flags of the microcode just installed.
    void setGBIConstants(const GBI& gbi);
    void setNoNearClipping(bool flag);

    // Vertices. Loads whose slots leave the 256 are ignored.
    void setVertex(uint32_t address, uint32_t count, int32_t first);
    // 12-byte vertices whose colours come from the vertex-colour table.
    void setVertexColorIndexed(uint32_t address, uint32_t count, int32_t first);
    // 24-byte vertices with their previous position.
    void setVertexWithPrevious(uint32_t address, uint32_t count, int32_t first);
    void setVertexColorBase(uint32_t address);
    // The common processing of a load: slots [first, end) from the RDRAM source.
    void processVertices(uint32_t source, uint32_t first, uint32_t end);
    void processVerticesColorIndexed(uint32_t source, uint32_t first, uint32_t end);
    void processVerticesWithPrevious(uint32_t source, uint32_t first, uint32_t end);
    // Selector 0 positions, 1 velocities: tables of three floats per vertex replacing the loaded
    // ones.
    void setVertexOverride(bool enable, uint32_t selector, uint32_t tableAddress, uint32_t baseAddress);
    // G_MODIFYVTX: colour (0x10), texture coordinate (0x14), screen x and y (0x18) or z (0x1C).
    void modifyVertex(uint32_t slot, uint32_t attribute, uint32_t value);
    // Continue the display list at the address when the slot's vertex is nearer than the value
    // (or always, when forced).
    void branchZ(uint32_t address, uint32_t slot, uint32_t depth, DisplayListCommand*& cursor);
    void branchW(uint32_t address, uint32_t slot, uint32_t value, DisplayListCommand*& cursor);
    void setForceBranch(uint8_t flag) { forceBranch = flag; }

    // Lights, look-at, fog and texture. Light indices and counts above 7 are ignored.
    void setLight(uint32_t index, uint32_t address);
    void setLightColor(uint32_t index, uint32_t color);
    void setLightCount(uint32_t count);
    // `which` 1 is look-at Y, any other X.
    void setLookAt(uint32_t which, uint32_t address);
    void setLookAtVectors(const Vector3& x, const Vector3& y);
    void setFog(int16_t multiplier, int16_t offset);
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);

    // Triangles of vertex slots, or with `raw` of workload vertex indices.
    void drawTriangle(uint32_t a, uint32_t b, uint32_t c) { drawIndexedTriangle(a, b, c, false); }
    void drawIndexedTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw);
    // The markers around the faces that the GPU's vertex depth test keeps or drops.
    void vertexTestZ(uint32_t slot);
    void endVertexTestZ();

    // The geometry-mode and other-mode stacks; pushes and pops come from the extended GBI.
    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keepMask, uint32_t setBits);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    // Bits shift to shift + length - 1 cleared, then the data ORed in.
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();
    void setObjRenderMode(uint32_t mode);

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
    // G_OBJ_MOVEMEM's matrix in RDRAM's host layout; kept across tasks.
    std::array<uint8_t, 24> objectMatrix = {};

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

private:
    // At the start of every vertex load: the pending transform group, the combined matrix and
    // the world matrix, and a projection record when none fits.
    void updateTransforms();
    void loadExtensionMatrix(uint32_t address, Matrix4x4& matrix, Matrix4x4& inverse);
    // The loads' common part; `stride` is the source record's size, for the override tables.
    void processLoadedVertices(uint32_t source, uint32_t first, uint32_t end, uint32_t stride, bool velocities);
    void setOtherModeBits(uint32_t OtherMode::*word, uint32_t length, uint32_t shift, uint32_t data);
    void takeBranch(uint32_t address, DisplayListCommand*& cursor) const;
    bool branchForced() const;
};

}  // namespace Zorv
