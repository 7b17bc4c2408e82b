#pragma once

// One frame of game graphics as the game-side graphics thread builds it from display lists, and
// as the workload thread then draws it. It belongs to the graphics thread while it is the queue's
// current workload and to the workload thread once published; it locks nothing.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zorv/draw_data.h"
#include "zorv/framebuffer_change_pool.h"
#include "zorv/framebuffer_pair.h"
#include "zorv/rdram_storage.h"
#include "zorv/workload_interpolation.h"

#include <platform/printf_format.h>

namespace Zorv {

// A developer-mode warning of the frame, kept for the inspector.
struct DrawWarning {
    static constexpr uint32_t kindLoadOperation = 0;
    static constexpr uint32_t kindTextureTile = 1;
    static constexpr uint32_t kindDrawCall = 2;

    uint32_t kind = kindLoadOperation;
    std::string message;
    int32_t index = 0;       // the load operation or tile (kinds 0 and 1)
    uint32_t pairIndex = 0;  // the draw call (kind 2)
    uint32_t projectionIndex = 0;
    uint32_t drawCallIndex = 0;
};

// The draw calls of one S2DEX object or background command.
struct S2DCommand {
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t firstDrawCall = 0;  // within the projection
    uint32_t drawCallCount = 0;
    uint64_t key = 0;  // 0: no record open
};

// The picture the VI shows, in pixels.
struct VIOutputSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The inspector's pick and view settings that travel with a workload.
struct DebuggerPick {
    uint8_t paused = 0;
    uint8_t viewDepthBuffer = 0;
    uint8_t padding[2] = {};
    int32_t viewFramebufferIndex = -1;
    uint32_t viewFramebufferAddress = 0;
    int32_t viewDrawCallIndex = -1;
    float interpolationWeight = 1.0f;
};

static_assert(sizeof(DebuggerPick) == 20);

// The inspector's free camera, copied into every workload as a whole.
struct DebuggerCamera {
    uint8_t enabled = 0;
    uint32_t targetIndex = 0;
    alignas(16) Matrix4x4 view = Matrix4x4::identity();
    alignas(16) Matrix4x4 inverseView;
    alignas(16) Matrix4x4 projection;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovY = 0.75f;
};

// The two texture-coordinate wrap periods of frame interpolation (the words are 0).
struct TexcoordWrap {
    float s = 8092.0f;
    float t = 8092.0f;
    uint32_t padding[2] = {};
};

struct MatrixGroupAddress {
    uint32_t address = 0;
    uint32_t index = 0;
};

struct Workload {
    uint64_t submissionFrame = 0;
    DrawData drawData;
    DrawBuffers drawBuffers;
    std::vector<FramebufferPair> framebufferPairs;  // at least one element after a reset
    std::vector<DrawWarning> warnings;
    std::vector<S2DCommand> s2dCommands;
    std::vector<LightRecord> lightRecords;
    uint32_t framebufferPairCount = 0;
    uint32_t flushedPairCount = 0;
    uint32_t drawCallCount = 0;  // each submitted draw call takes it as its instance index
    FramebufferChangePool changePool;
    RDRAMStorage rdramSnapshot;
    uint32_t refreshRate = 0;
    VIOutputSize viOutputSize;
    DebuggerPick debuggerPick;
    DebuggerCamera debuggerCamera;
    uint64_t workloadId = 0;
    uint64_t presentId = 0;
    uint8_t screenUpdate = 0;
    uint8_t batchEnd = 0;
    uint8_t originalFrameRateOnly = 0;
    uint32_t vertexTestZIndexCount = 0;
    float ditherNoiseStrength = 1.0f;
    TexcoordWrap texcoordWrap;
    // The RDRAM address of a matrix-stack top to its entry in the transform group index vectors;
    // several entries may share an address. A list in filing order rather than a tree, so that a
    // frame that has grown fills it without allocating; only the rare edits by address search it.
    std::vector<MatrixGroupAddress> matrixGroupAddresses;
    WorkloadInterpolation interpolation;

    // A reset, then the submission frame and the batch end.
    void begin(uint64_t frame);
    void reset();
    // Opens a pair for these images, reusing the last one while it is still empty: true when one
    // was appended.
    bool addFramebufferPair(uint32_t colorAddress, uint8_t colorFormat, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress);
    // A developer-mode warning about the draw-call tile at that index.
    void addTileWarning(std::string message, int32_t tileIndex) {
        warnings.push_back({DrawWarning::kindTextureTile, std::move(message), tileIndex});
    }
    // Files the world transforms that frame matching pairs by id, and those it never interpolates.
    void indexMatrixIds();
    uint32_t currentFramebufferPairIndex() const { return framebufferPairCount > 0 ? framebufferPairCount - 1 : 0; }
};

// printf into a string of exactly the formatted length.
std::string formatString(const char* format, ...) PLATFORM_PRINTF_FORMAT(1, 2);

}  // namespace Zorv
