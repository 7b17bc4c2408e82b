/*
 * Turns the CPU-side vectors of a frame's draw data into upload requests and sizes the GPU buffers
 * that later stages write. One switch, uploadSource, ties each UploadVector to its vector, element
 * size and view formats; element counts, range ends and upload entries are all derived from it.
 * The order of calls matters: reset, fill the vectors, updateRangeEnds, updateBuffers, then
 * beginNextRanges, so that the next upload covers just what was appended since. The output buffers
 * are separate: they grow on demand and carry a written count that is cleared on its own.
 */
#include "zorv/draw_data.h"

#include <algorithm>

#include "zorv/buffer_uploader.h"

namespace Zorv {
namespace {

// One uploaded vector: where its elements start, how wide they are, and the typed views its GPU
// buffer is read through (none for structured and raw buffers).
struct UploadSource {
    const void* data = nullptr;
    size_t count = 0;
    uint64_t stride = 0;
    // Only the first formatCount entries count; the rest stay UNKNOWN.
    std::array<brell::RenderFormat, 2> formats = {brell::RenderFormat::UNKNOWN, brell::RenderFormat::UNKNOWN};
    uint32_t formatCount = 0;
};

// Leaves formatCount at 0, which is what makes uploadEntry omit the FORMATTED usage.
template <class T>
UploadSource structured(const std::vector<T>& items) {
    return {items.data(), items.size(), sizeof(T)};
}

// The stride comes from T and not from the format, so the two have to be chosen to fit each other.
// Leaving `second` at UNKNOWN gives one view, anything else gives two.
template <class T>
UploadSource typed(const std::vector<T>& items, brell::RenderFormat format,
                   brell::RenderFormat second = brell::RenderFormat::UNKNOWN) {
    return {items.data(), items.size(), sizeof(T), {format, second}, second == brell::RenderFormat::UNKNOWN ? 1u : 2u};
}

// The result borrows the vector's memory: appending to the vector can move it and leave `data`
// dangling, so a source is looked up again when needed and not kept.
UploadSource uploadSource(const DrawData& d, UploadVector vector) {
    using brell::RenderFormat;
    switch (vector) {
        case UploadVector::positions:
            return typed(d.positions, RenderFormat::R32_FLOAT);
        case UploadVector::positionVelocities:
            return typed(d.positionVelocities, RenderFormat::R32_FLOAT);
        case UploadVector::texcoords:
            return typed(d.texcoords, RenderFormat::R32_FLOAT);
        case UploadVector::texcoordVelocities:
            return typed(d.texcoordVelocities, RenderFormat::R32_FLOAT);
        // Colours, and normals as signed bytes.
        case UploadVector::colors:
            // The same bytes get an unsigned and a signed view, so a shader can pick the reading
            // that suits the element.
            return typed(d.colors, RenderFormat::R8_UINT, RenderFormat::R8_SINT);
        case UploadVector::viewProjIndices:
            return typed(d.viewProjIndices, RenderFormat::R16_UINT);
        case UploadVector::worldIndices:
            return typed(d.worldIndices, RenderFormat::R16_UINT);
        case UploadVector::fogIndices:
            return typed(d.fogIndices, RenderFormat::R16_UINT);
        case UploadVector::lightIndices:
            return typed(d.lightIndices, RenderFormat::R16_UINT);
        case UploadVector::lightCounts:
            return typed(d.lightCounts, RenderFormat::R8_UINT);
        case UploadVector::lookAtIndices:
            return typed(d.lookAtIndices, RenderFormat::R16_UINT);
        case UploadVector::faceIndices:
            return structured(d.faceIndices);  // raw words
        case UploadVector::modifyRecords:
            return typed(d.modifyRecords, RenderFormat::R32_UINT);
        case UploadVector::rdpParams:
            return structured(d.rdpParams);
        case UploadVector::materials:
            return structured(d.materials);
        case UploadVector::renderParams:
            return structured(d.renderParams);
        case UploadVector::viewProjTransforms:
            return structured(d.viewProjTransforms);
        case UploadVector::worldTransforms:
            return structured(d.worldTransforms);
        case UploadVector::rdpTiles:
            return structured(d.rdpTiles);
        case UploadVector::gpuTiles:
            return structured(d.gpuTiles);
        case UploadVector::callTiles:
            return structured(d.callTiles);
        case UploadVector::viewports:
            return structured(d.rspViewports);
        case UploadVector::fog:
            return structured(d.rspFog);
        case UploadVector::lights:
            return structured(d.rspLights);
        case UploadVector::lookAts:
            return structured(d.rspLookAt);
        case UploadVector::loadOperations:
            return structured(d.loadOperations);
        case UploadVector::rectPositions:
            return typed(d.rectPositions, RenderFormat::R32_FLOAT);
        case UploadVector::rectTexcoords:
            return typed(d.rectTexcoords, RenderFormat::R32_FLOAT);
        case UploadVector::rectColors:
            return typed(d.rectColors, RenderFormat::R32_FLOAT);
        // The number of vectors is no vector itself; it drops out of the switch to the empty
        // source, with a null pointer and a count of 0.
        case UploadVector::count:
            break;
    }
    return {};
}

// The face indices and the rectangles' vertices are also drawn from directly.
brell::RenderBufferFlags drawUsage(UploadVector vector) {
    switch (vector) {
        case UploadVector::faceIndices:
            return brell::RenderBufferFlag::INDEX;
        case UploadVector::rectPositions:
        case UploadVector::rectTexcoords:
        case UploadVector::rectColors:
            return brell::RenderBufferFlag::VERTEX;
        // Adds nothing to the STORAGE usage that uploadEntry gives to each vector.
        default:
            return brell::RenderBufferFlag::NONE;
    }
}

// Half again as much room as needed, rounded down to 256 bytes, for what is no longer big enough.
void grow(brell::RenderDevice* device, OutputBuffer& output, uint64_t needed, uint64_t headroom,
          brell::RenderBufferFlags usage) {
    // A buffer that is big enough stays as it is, contents and written count included. A need of 0
    // never creates one.
    if (output.capacity >= needed) return;
    // Adding 255 and clearing the low eight bits carries the size up to a multiple of 256: a
    // headroom of 2400 bytes becomes 2560, and 2560 stays 2560.
    const uint64_t size = (headroom + 255) & ~uint64_t{255};
    output.buffer = device->createBuffer({size, brell::RenderHeapType::DEFAULT, usage});
    output.capacity = size;
    // Nothing is copied out of the old buffer, so a count kept from it would describe elements the
    // new one does not hold.
    output.written = 0;
}

}  // namespace

// Clearing keeps the vectors' memory for the next fill. Some lists restart with one default entry
// instead of none, so that index 0 can be used before anything has been added.
void DrawData::reset() {
    positions.clear();
    positionVelocities.clear();
    texcoords.clear();
    texcoordVelocities.clear();
    colors.clear();
    viewProjIndices.clear();
    worldIndices.clear();
    fogIndices.clear();
    lightIndices.clear();
    lightCounts.clear();
    lookAtIndices.clear();
    faceIndices.clear();
    modifyRecords.clear();
    clipPositions.clear();
    screenPositions.clear();
    rdpParams.clear();
    materials.clear();
    renderParams.clear();
    viewTransforms.assign(1, Matrix4x4::identity());
    projTransforms.assign(1, Matrix4x4::identity());
    viewProjTransforms.assign(1, Matrix4x4::identity());
    worldTransforms.assign(1, Matrix4x4::identity());
    rdpTiles.clear();
    gpuTiles.clear();
    callTiles.clear();
    rspViewports.assign(1, RSPViewport{{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}});
    clipRatios.assign({1, 1, -1, -1});
    viewportOrigins.assign(1, 0);
    rspFog.clear();
    rspLights.clear();
    rspLookAt.clear();
    loadOperations.clear();
    rectPositions.clear();
    rectTexcoords.clear();
    rectColors.clear();
    transformGroups.assign(1, TransformGroup{});
    // World transform 0 points at the default group placed at index 0 just above; the two lists
    // have to restart together.
    worldGroupIndices.assign(1, 0);
    projectionGroupIndices.assign(1, 0);
    worldMatrixSegmentedAddresses.assign(1, 0);
    worldMatrixPhysicalAddresses.assign(1, 0);
    // The first vertex of world transform 0. The matching takes a transform's vertices to run from
    // its entry here to the next one's.
    worldFirstVertexIndices.assign(1, 0);
    // Has to go with the clearing above: a range kept from before would point past the end of an
    // emptied vector.
    uploadRanges.fill({});
}

// Counts vector elements, not bytes or vertices: positions holds three floats a vertex, so ten
// vertices count as 30.
size_t DrawData::elementCount(UploadVector vector) const { return uploadSource(*this, vector).count; }

// Moves the ends only, so a range then spans what was appended since beginNextRanges. With 30
// elements already passed and 12 more appended, it reads 30 to 42.
void DrawData::updateRangeEnds() {
    for (size_t i = 0; i < uploadVectorCount; i++) {
        uploadRanges[i].end = elementCount(static_cast<UploadVector>(i));
    }
}

// Belongs after the upload: called earlier, it would empty the ranges and the pending elements
// would be skipped.
void DrawData::beginNextRanges() {
    for (UploadRange& range : uploadRanges) range.start = range.end;
}

// Holders lie in the order of uploadedVectors, so the position found there is also the holder's
// index. A vector outside that list has no holder and gives nullptr.
GPUBufferHolder* DrawBuffers::holder(UploadVector vector) {
    const auto found = std::find(uploadedVectors.begin(), uploadedVectors.end(), vector);
    return found != uploadedVectors.end() ? &holders[static_cast<size_t>(found - uploadedVectors.begin())] : nullptr;
}

void DrawBuffers::resizeBuffers(brell::RenderDevice* device, size_t vertexCount, size_t testZIndexCount) {
    // The byte sizes below are worked out in 64 bits, whatever the width of size_t.
    const uint64_t n = vertexCount;
    const uint64_t m = testZIndexCount;
    using namespace brell::RenderBufferFlag;
    const brell::RenderBufferFlags written = STORAGE | UNORDERED_ACCESS | FORMATTED;
    // World positions feed ray-tracing builds where the device has them.
    const brell::RenderBufferFlags world =
        written | (device->getCapabilities().raytracing ? ACCELERATION_STRUCTURE_INPUT : NONE);
    // What the RSP stage writes, the raster pipelines draw from.
    grow(device, screenPositions, 16 * n, 24 * n, written | VERTEX);
    // The first size is the exact need, the second the need plus half. For 100 vertices 800 bytes
    // are needed and 1200 asked for, rounded to 1280, so the buffer lasts until there are more
    // than 160 vertices.
    grow(device, texcoords, 8 * n, 12 * n, written | VERTEX);
    grow(device, colors, 16 * n, 24 * n, written | VERTEX);
    grow(device, worldPositions, 16 * n, 24 * n, world);
    grow(device, worldNormals, 16 * n, 24 * n, written);
    grow(device, worldVelocities, 16 * n, 24 * n, written);
    // Sized by its own count, at four bytes an index, and drawn from as an index buffer.
    grow(device, testZFaceIndices, 4 * m, 6 * m, STORAGE | UNORDERED_ACCESS | INDEX);
}

// Overwrites the caller's list with one entry per uploaded vector, in holder order, so its memory
// can serve again.
void DrawBuffers::uploadEntries(const DrawData& drawData, std::vector<BufferUploadEntry>& entries) {
    entries.resize(uploadedVectors.size());
    for (size_t i = 0; i < uploadedVectors.size(); i++)
        entries[i] = uploadEntry(drawData, uploadedVectors[i], drawData.range(uploadedVectors[i]));
}

// The range is counted in elements from the start of the vector, while `data` points at the whole
// vector; the stride links the two. Callers may pass a range other than the stored one, as the
// matching does for velocities.
BufferUploadEntry DrawBuffers::uploadEntry(const DrawData& drawData, UploadVector vector, UploadRange range) {
    const UploadSource source = uploadSource(drawData, vector);
    BufferUploadEntry entry;
    entry.data = source.data;
    entry.start = range.start;
    entry.end = range.end;
    entry.stride = source.stride;
    entry.usage = brell::RenderBufferFlag::STORAGE | drawUsage(vector) |
                  (source.formatCount > 0 ? brell::RenderBufferFlag::FORMATTED : brell::RenderBufferFlag::NONE);
    entry.formats = source.formats;
    entry.formatCount = source.formatCount;
    entry.destination = holder(vector);
    // Looks the vector up again from owner and tag, so the caller sees its present address and its
    // size in bytes even if it has grown or moved since the entry was made.
    entry.source = [](const void* owner, uint32_t tag) {
        const UploadSource now = uploadSource(*static_cast<const DrawData*>(owner), static_cast<UploadVector>(tag));
        return UploadSourceView{now.data, now.count * now.stride};
    };
    // A plain pointer: the draw data has to stay alive and in place for as long as the entry's
    // source may be called.
    entry.sourceOwner = &drawData;
    entry.sourceTag = static_cast<uint32_t>(vector);
    return entry;
}

void DrawBuffers::updateBuffers(RenderWorker* worker, BufferUploader& uploader, const DrawData& drawData) {
    // One list per thread, kept between calls to save allocations. The ranges have to be current
    // by now, as nothing here calls updateRangeEnds.
    thread_local std::vector<BufferUploadEntry> entries;
    uploadEntries(drawData, entries);
    uploader.submit(worker, entries);
}

// Only the counts go back to 0; buffers and capacities stay for the next fill.
void DrawBuffers::resetWrittenCounts() {
    clearProcessOutputs();
    clearWorldOutputs();
}

void DrawBuffers::clearProcessOutputs() {
    screenPositions.written = 0;
    texcoords.written = 0;
    colors.written = 0;
}

void DrawBuffers::clearWorldOutputs() {
    worldPositions.written = 0;
    worldNormals.written = 0;
    worldVelocities.written = 0;
}

}  // namespace Zorv
