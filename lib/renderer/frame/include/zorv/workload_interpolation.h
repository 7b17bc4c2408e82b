#pragma once

// What frame interpolation keeps in a workload: the index of its world transforms by matrix-group
// id that the matching pairs them by, and the interpolated copies of its moving data (tiles,
// look-ats, world, view and projection transforms) with the GPU buffers an extra frame reads
// them from. Every list keeps its memory between frames.

#include <cstdint>
#include <vector>

#include "zorv/draw_data.h"
#include "zorv/matrix.h"
#include "zorv/tile_records.h"

namespace Zorv {

// A world transform under its group id; the index is ordered by id, equal ids in transform order.
struct MatrixIdEntry {
    uint32_t id = 0;
    uint32_t transform = 0;
};

struct WorkloadInterpolation {
    std::vector<MatrixIdEntry> matrixIdIndex;
    std::vector<uint32_t> idZeroTransforms;  // never interpolated

    std::vector<RDPTile> tiles;
    std::vector<RSPLookAt> lookAts;
    std::vector<Matrix4x4> worldTransforms;
    std::vector<Matrix4x4> prevWorldTransforms;  // at the previously presented frame's weight
    std::vector<Matrix4x4> normalTransforms;     // inverse transposes of the interpolated ones
    std::vector<Matrix4x4> viewTransforms;
    std::vector<Matrix4x4> projTransforms;
    std::vector<Matrix4x4> viewProjTransforms;
    std::vector<Matrix4x4> prevViewTransforms;
    std::vector<Matrix4x4> prevProjTransforms;
    std::vector<Matrix4x4> prevViewProjTransforms;

    GPUBufferHolder worldBuffer;
    GPUBufferHolder prevWorldBuffer;
    GPUBufferHolder normalBuffer;
    GPUBufferHolder viewProjBuffer;

    // Empties the id index and the id-0 list, as every workload reset does.
    void resetIndex() {
        matrixIdIndex.clear();
        idZeroTransforms.clear();
    }
};

}  // namespace Zorv
