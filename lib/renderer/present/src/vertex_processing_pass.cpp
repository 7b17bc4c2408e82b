/*
 * Runs a compute pass that turns uploaded vertices and world matrices into position, normal and
 * velocity records. It works in steps: prepare finds the vertices added since the last call,
 * counts them as written and binds the buffers, and dispatch records the work for that range. Each
 * prepare therefore needs its dispatch before the next prepare, or its range is passed over.
 */
#include "zorv/vertex_processing_pass.h"

#include "zorv/render_worker.h"
#include "zorv/shader_library.h"

namespace Zorv {

namespace {

constexpr uint32_t outputRecordBytes = 16;
constexpr uint32_t matrixRecordBytes = 64;

// The holder's view of one format, or null when the holder has none.
const brell::RenderBufferFormattedView* formattedView(const GPUBufferHolder* holder, size_t index) {
    // The size is tested first because a holder may have fewer views than the index asks for.
    if (holder == nullptr || holder->formattedViews.size() <= index) return nullptr;
    return holder->formattedViews[index].get();
}

}  // namespace

// Nothing is grown here: the three output buffers must already have room for a record for each
// world index.
void VertexProcessingPass::prepare(const Inputs& inputs, const Outputs& outputs) {
    // The start is read from the positions alone, so the three outputs must stay in step. With
    // 1600 bytes written, the start is vertex 100; with 150 indices in all, 50 vertices remain.
    const uint32_t vertexStart = static_cast<uint32_t>(outputs.positions->written / outputRecordBytes);
    const auto vertexTotal = static_cast<uint32_t>(inputs.drawData->worldIndices.size());
    constants_.vertexStart = vertexStart;
    // The comparison keeps the unsigned subtraction from wrapping when the outputs already hold as
    // many records as there are indices, or more.
    constants_.vertexCount = vertexTotal > vertexStart ? vertexTotal - vertexStart : 0;
    constants_.prevFrameWeight = inputs.prevFrameWeight;
    constants_.curFrameWeight = inputs.curFrameWeight;

    OutputBuffer* written[] = {outputs.positions, outputs.normals, outputs.velocities};
    // Widened to 64 bits before the multiplication, so a large vertex count cannot overflow.
    for (OutputBuffer* output : written) output->written += uint64_t{constants_.vertexCount} * outputRecordBytes;

    RSPWorldDescriptorSet& layout = descriptorSet_.get();
    brell::RenderDescriptorSet& set = *layout.descriptorSet;
    DrawBuffers& buffers = *inputs.drawBuffers;
    const auto bindFormatted = [&](uint32_t binding, UploadVector vector, size_t viewIndex) {
        const GPUBufferHolder* holder = buffers.holder(vector);
        const brell::RenderBufferFormattedView* view = formattedView(holder, viewIndex);
        // A vector never uploaded has no buffer yet: the binding keeps what it held.
        if (view == nullptr) return;
        set.setBuffer(binding, holder->gpuBuffer.get(), holder->capacity, nullptr, view);
    };
    bindFormatted(layout.srcPos, UploadVector::positions, 0);
    bindFormatted(layout.srcVel, UploadVector::positionVelocities, 0);
    // The colour bytes read as signed: the vertices' normals.
    bindFormatted(layout.srcNorm, UploadVector::colors, 1);
    bindFormatted(layout.srcIndices, UploadVector::worldIndices, 0);

    const brell::RenderBufferStructuredView matrices{matrixRecordBytes, 0};
    // The three matrix buffers share one byte size, so each must hold at least that much.
    set.setBuffer(layout.worldMats, inputs.worldMatrices, inputs.matrixBytes, &matrices);
    set.setBuffer(layout.invTWorldMats, inputs.normalMatrices, inputs.matrixBytes, &matrices);
    set.setBuffer(layout.prevWorldMats, inputs.previousWorldMatrices, inputs.matrixBytes, &matrices);
    const brell::RenderBufferStructuredView records{outputRecordBytes, 0};
    set.setBuffer(layout.dstPos, outputs.positions->buffer.get(), outputs.positions->capacity, &records);
    set.setBuffer(layout.dstNorm, outputs.normals->buffer.get(), outputs.normals->capacity, &records);
    set.setBuffer(layout.dstVel, outputs.velocities->buffer.get(), outputs.velocities->capacity, &records);
}

// Uses the constants and the descriptor set left by the last prepare, and must be given the same
// outputs, since the barriers are placed on these buffers.
void VertexProcessingPass::dispatch(RenderWorker* worker, const ShaderLibrary& library, const Outputs& outputs) const {
    // With no new vertices, the earlier records stand and not even a barrier is recorded.
    if (constants_.vertexCount == 0) return;
    brell::RenderCommandList& list = *worker->commandList;
    const auto barriersTo = [&](brell::RenderBufferAccessBits access) {
        const brell::RenderBufferBarrier barriers[] = {{outputs.positions->buffer.get(), access},
                                                       {outputs.normals->buffer.get(), access},
                                                       {outputs.velocities->buffer.get(), access}};
        list.barriers(brell::RenderBarrierStage::COMPUTE, barriers, 3, nullptr, 0);
    };
    barriersTo(brell::RenderBufferAccess::WRITE);
    list.setPipeline(library.rspWorld.pipeline.get());
    list.setComputePipelineLayout(library.rspWorld.layout.get());
    list.setComputePushConstants(0, &constants_, 0, sizeof(constants_));
    list.setComputeDescriptorSet(descriptorSet_.get().descriptorSet.get(), 0);
    // Rounds up to whole groups of 64: 50 vertices take 1 group and 65 take 2. The exact count
    // travels in the push constants.
    list.dispatch((constants_.vertexCount + 63) / 64, 1, 1);
    // Makes the finished records visible to later commands that read them.
    barriersTo(brell::RenderBufferAccess::READ);
}

}  // namespace Zorv
