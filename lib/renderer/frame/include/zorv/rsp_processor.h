#pragma once

// The GPU stage that does the console RSP's per-vertex work for a workload: `RSPProcess` turns
// every vertex recorded since the previous run into a clip position, a texture coordinate and a
// colour (transforms, lights, fog, texture generation, the blend of the previous and the current
// frame by two weights), then `RSPModify` applies the display list's later changes of screen
// positions. The run starts at the outputs' write offsets and moves them past its vertices, so a
// workload's vertices are processed once.
//
// The outputs' clip positions are in the console screen's clip space: x and y over w run from -1 to
// 1 across the game's 320 by 240 screen, y up, which the raster transform of each projection then
// places in the render target.

#include <cstdint>

#include "zorv/descriptor_sets.h"
#include "zorv/draw_data.h"
#include "zorv/shader_constants.h"

namespace Zorv {

class RenderWorker;
class ShaderLibrary;

// The three buffers the RSP stage writes and the raster pipelines read, each with its byte write
// offset: clip positions (16 bytes a vertex), texture coordinates (8) and colours (16).
struct VertexOutputs {
    OutputBuffer* positions = nullptr;
    OutputBuffer* texcoords = nullptr;
    OutputBuffer* colors = nullptr;

    static VertexOutputs of(DrawBuffers& buffers) { return {&buffers.screenPositions, &buffers.texcoords, &buffers.colors}; }
};

class RSPProcessor {
public:
    struct Request {
        RenderWorker* worker = nullptr;
        const DrawData* drawData = nullptr;
        DrawBuffers* drawBuffers = nullptr;
        VertexOutputs outputs;
        // The 64-byte view-projection and world transforms the vertices index, `bytes` each: the
        // workload's own, or a frame interpolation's.
        const brell::RenderBuffer* viewProjTransforms = nullptr;
        uint64_t viewProjBytes = 0;
        const brell::RenderBuffer* worldTransforms = nullptr;
        uint64_t worldBytes = 0;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
    };

    // Both sets are made on the device.
    explicit RSPProcessor(brell::RenderDevice* device);

    // Takes the vertices past the outputs' offsets, moves the offsets past them and binds the
    // buffers of one run.
    void updateDescriptorSets(const Request& request);
    // Records the run's dispatches on the worker's open list: none without new vertices, no
    // modification pass without modified positions.
    void recordPasses(RenderWorker* worker, const ShaderLibrary& library, const VertexOutputs& outputs) const;

    const RSPProcessCB& processConstants() const { return processCB_; }
    const RSPModifyCB& modifyConstants() const { return modifyCB_; }

private:
    RSPProcessCB processCB_{};
    RSPModifyCB modifyCB_{};
    RSPProcessDescriptorSet processSet_;
    RSPModifyDescriptorSet modifySet_;
};

}  // namespace Zorv
