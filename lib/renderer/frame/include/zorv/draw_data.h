#pragma once

// The CPU-side data of one frame (DrawData) and the GPU buffers that mirror it (DrawBuffers).
// Vertices are not transformed on the CPU: each carries its untransformed attributes and indices
// into the frame's transforms, viewports, fog, lights and look-at entries, which the GPU's vertex
// stage reads from the buffers of the same name. Every vector only grows; a reset empties them and
// keeps their memory, and uploads send only what was added since the last one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/draw_call.h"
#include "zorv/matrix.h"
#include "zorv/tile_records.h"

namespace Zorv {

class BufferUploader;
class RenderWorker;

struct RSPViewport {
    float scale[3] = {};
    float translate[3] = {};
};

struct RSPFog {
    float mul = 0.0f;
    float offset = 0.0f;
};

struct RSPLight {
    float posDir[3] = {};
    float col[3] = {};
    float colc[3] = {};
    // A point light's attenuation bytes, as the RSP processor stage reads them; 0 for a
    // directional light.
    uint32_t kc = 0;
    uint32_t kl = 0;
    uint32_t kq = 0;
};

struct RSPLookAt {
    float x[3] = {};
    float y[3] = {};
};

static_assert(sizeof(RSPViewport) == 24 && sizeof(RSPFog) == 8 && sizeof(RSPLight) == 48 && sizeof(RSPLookAt) == 24);

// How frame interpolation treats the matrices of one group; the values are the interpolation's to
// interpret. The default group (id all ones) is the one of matrices no extended command grouped.
struct TransformGroup {
    uint32_t id = 0xFFFFFFFF;
    uint8_t mode = 1;
    uint8_t pos = 2;
    uint8_t rot = 2;
    uint8_t sca = 2;
    uint8_t skew = 2;
    uint8_t persp = 2;
    uint8_t vert = 0;
    uint8_t tc = 0;
    uint8_t tile = 2;
    uint8_t lookAt = 2;
    uint8_t order = 1;
    uint8_t aspect = 0;
    uint8_t edit = 0;

    friend constexpr bool operator==(const TransformGroup&, const TransformGroup&) = default;
};

// The vectors whose additions are uploaded, in the order of their upload ranges.
enum class UploadVector : uint32_t {
    positions,
    positionVelocities,
    texcoords,
    texcoordVelocities,
    colors,
    viewProjIndices,
    worldIndices,
    fogIndices,
    lightIndices,
    lightCounts,
    lookAtIndices,
    faceIndices,
    modifyRecords,
    rdpParams,
    materials,
    renderParams,
    viewProjTransforms,
    worldTransforms,
    rdpTiles,
    gpuTiles,
    callTiles,
    viewports,
    fog,
    lights,
    lookAts,
    loadOperations,
    rectPositions,
    rectTexcoords,
    rectColors,
    count
};

inline constexpr size_t uploadVectorCount = static_cast<size_t>(UploadVector::count);

// Elements [start, end) of a vector not yet copied to the GPU.
struct UploadRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

struct DrawData {
    // Per vertex. Colours hold the vertex's colour or normal bytes.
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> positionVelocities;
    std::vector<float> texcoords;  // 2 per vertex
    std::vector<float> texcoordVelocities;
    std::vector<uint8_t> colors;  // 4 per vertex
    std::vector<uint16_t> viewProjIndices;
    std::vector<uint16_t> worldIndices;  // its length is the workload's vertex count
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    // Three workload vertex numbers per triangle.
    std::vector<uint32_t> faceIndices;
    // Two words each: the vertex index shifted left by 1 with bit 0 set for a Z change, the value.
    std::vector<uint32_t> modifyRecords;
    // The CPU's own transformed copies, for culling and bounds; never uploaded.
    std::vector<float> clipPositions;    // 4 per vertex
    std::vector<float> screenPositions;  // 4 per vertex

    // Per draw call.
    std::vector<RDPParams> rdpParams;
    std::vector<MaterialRecord> materials;
    std::vector<RenderParams> renderParams;

    // Per transform index.
    std::vector<Matrix4x4> viewTransforms;      // "View (estimate)"
    std::vector<Matrix4x4> projTransforms;      // "Projection (estimate)"
    std::vector<Matrix4x4> viewProjTransforms;  // "Merged projection (RSP)"
    std::vector<Matrix4x4> worldTransforms;

    // Per draw-call tile.
    std::vector<RDPTile> rdpTiles;
    std::vector<GPUTile> gpuTiles;
    std::vector<DrawCallTile> callTiles;

    // Per viewport.
    std::vector<RSPViewport> rspViewports;
    std::vector<int16_t> clipRatios;  // 4 per viewport
    std::vector<uint16_t> viewportOrigins;

    std::vector<RSPFog> rspFog;
    std::vector<RSPLight> rspLights;
    std::vector<RSPLookAt> rspLookAt;
    std::vector<LoadOperation> loadOperations;

    // Vertices of rectangles and screen triangles.
    std::vector<float> rectPositions;  // 4 per vertex
    std::vector<float> rectTexcoords;  // 2 per vertex
    std::vector<float> rectColors;     // 4 per vertex

    std::vector<TransformGroup> transformGroups;
    // Per world matrix.
    std::vector<uint32_t> worldGroupIndices;
    std::vector<uint32_t> projectionGroupIndices;
    std::vector<uint32_t> worldMatrixSegmentedAddresses;
    std::vector<uint32_t> worldMatrixPhysicalAddresses;
    std::vector<uint32_t> worldFirstVertexIndices;

    std::array<UploadRange, uploadVectorCount> uploadRanges;

    // Every vector emptied (their memory kept), then the first viewport, clip ratios, matrices,
    // transform group and group indices that every frame starts with; the ranges zeroed.
    void reset();
    // Each range's end becomes its vector's element count.
    void updateRangeEnds();
    // Each range's start becomes its end.
    void beginNextRanges();

    UploadRange& range(UploadVector vector) { return uploadRanges[static_cast<size_t>(vector)]; }
    const UploadRange& range(UploadVector vector) const { return uploadRanges[static_cast<size_t>(vector)]; }
    size_t elementCount(UploadVector vector) const;
};

// The group of each world transform, the default group where it has none, with the two vectors
// looked up once: for loops over many transforms.
class WorldTransformGroups {
public:
    explicit WorldTransformGroups(const DrawData& data)
        : indices_(data.worldGroupIndices.data()),
          indexCount_(data.worldGroupIndices.size()),
          groups_(data.transformGroups.data()),
          groupCount_(data.transformGroups.size()) {}

    const TransformGroup& operator[](size_t transform) const {
        return transform < indexCount_ && indices_[transform] < groupCount_ ? groups_[indices_[transform]] : ungrouped;
    }

private:
    static constexpr TransformGroup ungrouped{};

    const uint32_t* indices_;
    size_t indexCount_;
    const TransformGroup* groups_;
    size_t groupCount_;
};

// A GPU buffer with the upload-heap buffer it is filled from; both only grow.
struct GPUBufferHolder {
    std::unique_ptr<brell::RenderBuffer> stagingBuffer;
    std::unique_ptr<brell::RenderBuffer> gpuBuffer;
    std::vector<std::unique_ptr<brell::RenderBufferFormattedView>> formattedViews;
    uint64_t capacity = 0;  // bytes, of both
};

// Where an entry's array stands now: its first byte and its size in bytes.
struct UploadSourceView {
    const void* data = nullptr;
    uint64_t bytes = 0;
};

// One array, or the new part of it, to copy into a holder.
struct BufferUploadEntry {
    const void* data = nullptr;
    uint64_t start = 0;  // elements
    uint64_t end = 0;
    uint64_t stride = 0;  // bytes per element
    brell::RenderBufferFlags usage = brell::RenderBufferFlag::NONE;
    // One typed view of the GPU buffer is made per format.
    std::array<brell::RenderFormat, 2> formats = {brell::RenderFormat::UNKNOWN, brell::RenderFormat::UNKNOWN};
    uint32_t formatCount = 0;
    GPUBufferHolder* destination = nullptr;
    // How to look at the array again, so that debug builds can check at the uploader's wait that
    // nothing moved or resized it while the copy ran; none skips the check.
    UploadSourceView (*source)(const void* owner, uint32_t tag) = nullptr;
    const void* sourceOwner = nullptr;
    uint32_t sourceTag = 0;
};

// A buffer the GPU's vertex stages write.
struct OutputBuffer {
    std::unique_ptr<brell::RenderBuffer> buffer;
    uint64_t capacity = 0;  // bytes
    uint64_t written = 0;   // bytes already written this frame
};

class DrawBuffers {
public:
    // The vectors with a GPU buffer of their own, in upload order (the matrices go separately).
    static constexpr std::array<UploadVector, 23> uploadedVectors = {
        UploadVector::positions,     UploadVector::positionVelocities,
        UploadVector::texcoords,     UploadVector::texcoordVelocities,
        UploadVector::colors,        UploadVector::viewProjIndices,
        UploadVector::worldIndices,  UploadVector::fogIndices,
        UploadVector::lightIndices,  UploadVector::lookAtIndices,
        UploadVector::lightCounts,   UploadVector::faceIndices,
        UploadVector::modifyRecords, UploadVector::rdpParams,
        UploadVector::renderParams,  UploadVector::rdpTiles,
        UploadVector::viewports,     UploadVector::fog,
        UploadVector::lights,        UploadVector::lookAts,
        UploadVector::rectPositions, UploadVector::rectTexcoords,
        UploadVector::rectColors};

    std::array<GPUBufferHolder, uploadedVectors.size()> holders;
    // The 64-byte transforms, uploaded by an uploader of their own.
    GPUBufferHolder viewProjTransforms;
    GPUBufferHolder worldTransforms;

    // Written by the GPU's vertex stages.
    OutputBuffer screenPositions;   // 16 bytes per vertex
    OutputBuffer texcoords;         // 8
    OutputBuffer colors;            // 16
    OutputBuffer worldPositions;    // 16
    OutputBuffer worldNormals;      // 16
    OutputBuffer worldVelocities;   // 16
    OutputBuffer testZFaceIndices;  // 4 per index

    // The holder of an uploaded vector, or null for one without a buffer of its own.
    GPUBufferHolder* holder(UploadVector vector);

    // Grows the outputs for `vertexCount` vertices and `testZIndexCount` vertex-test-Z face indices
    // with half again as much room, in 256-byte steps; never shrinks them.
    void resizeBuffers(brell::RenderDevice* device, size_t vertexCount, size_t testZIndexCount);
    // The entries of the uploaded vectors' pending ranges, in upload order, into `entries`.
    void uploadEntries(const DrawData& drawData, std::vector<BufferUploadEntry>& entries);
    // The entry of one uploaded vector's elements [range.start, range.end).
    BufferUploadEntry uploadEntry(const DrawData& drawData, UploadVector vector, UploadRange range);
    // Hands the pending ranges to a buffer uploader in one batch.
    void updateBuffers(RenderWorker* worker, BufferUploader& uploader, const DrawData& drawData);

    void resetWrittenCounts();   // the first six
    void clearProcessOutputs();  // screen positions, texcoords, colours
    void clearWorldOutputs();    // world positions, normals, velocities
};

}  // namespace Zorv
