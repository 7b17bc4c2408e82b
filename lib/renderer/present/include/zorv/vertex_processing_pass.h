#pragma once

// The compute pass that moves a workload's vertices into world space again with the interpolated
// world transforms of an extra frame: positions, normals and velocities of the vertices added
// since the pass last ran, written behind what the three world outputs already hold.

#include <cstdint>
#include <memory>

#include "brell/render_interface.h"
#include "zorv/descriptor_sets.h"
#include "zorv/draw_data.h"
#include "zorv/shader_constants.h"

namespace Zorv {

class RenderWorker;
class ShaderLibrary;

// Owns one live descriptor set of a shader-library layout, made for a device.
template <class Set>
class DescriptorSetHolder {
public:
    explicit DescriptorSetHolder(brell::RenderDevice* device) : set_(std::make_unique<Set>(device)) {}

    Set& get() { return *set_; }
    const Set& get() const { return *set_; }

private:
    std::unique_ptr<Set> set_;
};

class VertexProcessingPass {
public:
    // The three world outputs, in binding order.
    struct Outputs {
        OutputBuffer* positions = nullptr;
        OutputBuffer* normals = nullptr;
        OutputBuffer* velocities = nullptr;
    };

    struct Inputs {
        const DrawData* drawData = nullptr;
        DrawBuffers* drawBuffers = nullptr;
        // The interpolated world transforms, their normal matrices and the transforms at the
        // previous frame's weight: 64-byte records, `matrixBytes` each buffer.
        const brell::RenderBuffer* worldMatrices = nullptr;
        const brell::RenderBuffer* normalMatrices = nullptr;
        const brell::RenderBuffer* previousWorldMatrices = nullptr;
        uint64_t matrixBytes = 0;
        float curFrameWeight = 1.0f;
        float prevFrameWeight = 0.0f;
    };

    explicit VertexProcessingPass(brell::RenderDevice* device) : descriptorSet_(device) {}

    // Takes the vertices past the outputs' current offset, moves the offsets past them and binds
    // the buffers.
    void prepare(const Inputs& inputs, const Outputs& outputs);
    // Records the pass on the worker's open list; nothing when no vertex is pending.
    void dispatch(RenderWorker* worker, const ShaderLibrary& library, const Outputs& outputs) const;

    const RSPWorldCB& constants() const { return constants_; }

private:
    RSPWorldCB constants_{};
    DescriptorSetHolder<RSPWorldDescriptorSet> descriptorSet_;
};

}  // namespace Zorv
