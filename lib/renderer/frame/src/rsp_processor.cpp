/*
 * Fills the bindings and constants of two compute passes and records them on a worker's command
 * list. The first pass processes vertices not yet covered by the output buffers; the second
 * applies modify records to the positions the first one wrote. updateDescriptorSets must run
 * before recordPasses, because it computes the counts that recordPasses pushes and sizes its
 * dispatches from. The two share the output buffers, whose written byte counts carry progress from
 * one update to the next.
 */
#include "zorv/rsp_processor.h"

#include "zorv/render_worker.h"
#include "zorv/shader_library.h"

namespace Zorv {
namespace {

// Divisor that turns an item count into dispatch groups for both passes.
constexpr uint32_t groupSize = 64;
// Output bytes per vertex. These serve as buffer strides and also convert between written bytes
// and vertex counts, so both uses must change together.
constexpr uint64_t positionBytes = 16;
constexpr uint64_t texcoordBytes = 8;
constexpr uint64_t colorBytes = 16;

// Rounds up so that a partial group still runs: 64 items give 1 group, 65 give 2, and 0 gives 0.
uint32_t groupsFor(uint32_t count) { return (count + groupSize - 1) / groupSize; }

// Binds the whole capacity rather than the written part, since the passes write beyond what was
// filled before.
void bindOutput(brell::RenderDescriptorSet& set, uint32_t index, const OutputBuffer& output, uint32_t stride) {
    const brell::RenderBufferStructuredView view{stride, 0};
    set.setBuffer(index, output.buffer.get(), output.capacity, &view, nullptr);
}

}  // namespace

RSPProcessor::RSPProcessor(brell::RenderDevice* device) : processSet_(device), modifySet_(device) {}

// Advances the written counts as it goes, so a second call with the same draw data and outputs
// finds no new vertices.
void RSPProcessor::updateDescriptorSets(const Request& request) {
    const VertexOutputs& out = request.outputs;
    // The start comes from positions alone and applies to all three outputs, which therefore have
    // to advance together. With 1600 bytes written and 164 world indices, the start is 100 and the
    // count 64.
    const auto vertexStart = static_cast<uint32_t>(out.positions->written / positionBytes);
    const auto vertexTotal = static_cast<uint32_t>(request.drawData->worldIndices.size());
    processCB_.vertexStart = vertexStart;
    // The comparison keeps the unsigned subtraction from wrapping when the outputs already hold at
    // least as many vertices as the draw data.
    processCB_.vertexCount = vertexTotal > vertexStart ? vertexTotal - vertexStart : 0;
    processCB_.prevFrameWeight = request.prevFrameWeight;
    processCB_.curFrameWeight = request.curFrameWeight;
    // The range is claimed here, before any GPU work is recorded; the start above must be read
    // first.
    out.positions->written += processCB_.vertexCount * positionBytes;
    out.texcoords->written += processCB_.vertexCount * texcoordBytes;
    out.colors->written += processCB_.vertexCount * colorBytes;

    DrawBuffers& buffers = *request.drawBuffers;
    brell::RenderDescriptorSet& set = *processSet_.descriptorSet;
    // A vector can carry several typed views of one buffer, picked by viewIndex. A view that does
    // not exist is passed as null.
    const auto bindFormatted = [&](brell::RenderDescriptorSet& target, uint32_t index, UploadVector vector,
                                   size_t viewIndex) {
        const GPUBufferHolder& holder = *buffers.holder(vector);
        const brell::RenderBufferFormattedView* view =
            holder.formattedViews.size() > viewIndex ? holder.formattedViews[viewIndex].get() : nullptr;
        target.setBuffer(index, holder.gpuBuffer.get(), holder.capacity, nullptr, view);
    };
    const auto bindStructured = [&](uint32_t index, const brell::RenderBuffer* buffer, uint64_t bytes, uint32_t stride) {
        const brell::RenderBufferStructuredView view{stride, 0};
        set.setBuffer(index, buffer, bytes, &view, nullptr);
    };
    const auto bindRecords = [&](uint32_t index, UploadVector vector, uint32_t stride) {
        const GPUBufferHolder& holder = *buffers.holder(vector);
        bindStructured(index, holder.gpuBuffer.get(), holder.capacity, stride);
    };

    const RSPProcessDescriptorSet& p = processSet_;
    bindFormatted(set, p.srcPos, UploadVector::positions, 0);
    bindFormatted(set, p.srcVel, UploadVector::positionVelocities, 0);
    bindFormatted(set, p.srcTc, UploadVector::texcoords, 0);
    bindFormatted(set, p.srcTcVel, UploadVector::texcoordVelocities, 0);
    // One buffer of vertex bytes: colours unsigned, normals signed.
    bindFormatted(set, p.srcCol, UploadVector::colors, 0);
    bindFormatted(set, p.srcNorm, UploadVector::colors, 1);
    bindFormatted(set, p.srcViewProjIndices, UploadVector::viewProjIndices, 0);
    bindFormatted(set, p.srcWorldIndices, UploadVector::worldIndices, 0);
    bindFormatted(set, p.srcFogIndices, UploadVector::fogIndices, 0);
    bindFormatted(set, p.srcLightIndices, UploadVector::lightIndices, 0);
    bindFormatted(set, p.srcLightCounts, UploadVector::lightCounts, 0);
    bindFormatted(set, p.srcLookAtIndices, UploadVector::lookAtIndices, 0);
    // Records are read as structures, so each stride must equal the size of the element uploaded.
    bindRecords(p.rspViewportVector, UploadVector::viewports, sizeof(RSPViewport));
    bindRecords(p.rspFogVector, UploadVector::fog, sizeof(RSPFog));
    bindRecords(p.rspLightVector, UploadVector::lights, sizeof(RSPLight));
    bindRecords(p.rspLookAtVector, UploadVector::lookAts, sizeof(RSPLookAt));
    bindStructured(p.viewProjTransforms, request.viewProjTransforms, request.viewProjBytes, sizeof(Matrix4x4));
    bindStructured(p.worldTransforms, request.worldTransforms, request.worldBytes, sizeof(Matrix4x4));
    bindOutput(set, p.dstPos, *out.positions, positionBytes);
    bindOutput(set, p.dstTc, *out.texcoords, texcoordBytes);
    bindOutput(set, p.dstCol, *out.colors, colorBytes);

    // Two words per modification.
    modifyCB_.modifyCount = static_cast<uint32_t>(request.drawData->modifyRecords.size() / 2);
    // The modify pass writes to the same positions buffer as the vertex pass, under its own
    // descriptor set.
    bindFormatted(*modifySet_.descriptorSet, modifySet_.srcModifyPos, UploadVector::modifyRecords, 0);
    bindOutput(*modifySet_.descriptorSet, modifySet_.screenPos, *out.positions, positionBytes);
}

// Vertices go first and modifications second, because both write positions and the modifications
// have to land on top. Either pass is left out when its count is zero.
void RSPProcessor::recordPasses(RenderWorker* worker, const ShaderLibrary& library, const VertexOutputs& outputs) const {
    brell::RenderCommandList& list = *worker->commandList;
    if (processCB_.vertexCount > 0) {
        const auto barriersTo = [&](brell::RenderBarrierStages stages, brell::RenderBufferAccessBits access) {
            const brell::RenderBufferBarrier barriers[] = {{outputs.positions->buffer.get(), access},
                                                           {outputs.texcoords->buffer.get(), access},
                                                           {outputs.colors->buffer.get(), access}};
            list.barriers(stages, barriers, 3, nullptr, 0);
        };
        // Compute write access is requested before the dispatch, and graphics read access after
        // it, so that draws wait for the finished vertices.
        barriersTo(brell::RenderBarrierStage::COMPUTE, brell::RenderBufferAccess::WRITE);
        list.setPipeline(library.rspProcess.pipeline.get());
        list.setComputePipelineLayout(library.rspProcess.layout.get());
        list.setComputePushConstants(0, &processCB_, 0, sizeof(processCB_));
        list.setComputeDescriptorSet(processSet_.descriptorSet.get(), 0);
        list.dispatch(groupsFor(processCB_.vertexCount), 1, 1);
        barriersTo(brell::RenderBarrierStage::GRAPHICS, brell::RenderBufferAccess::READ);
    }
    if (modifyCB_.modifyCount > 0) {
        const auto barrierTo = [&](brell::RenderBarrierStages stages, brell::RenderBufferAccessBits access) {
            const brell::RenderBufferBarrier barrier{outputs.positions->buffer.get(), access};
            list.barriers(stages, &barrier, 1, nullptr, 0);
        };
        // Positions may have just been handed to the graphics stage by the vertex pass. Taking
        // them back for compute also orders these writes after that pass. Texcoords and colours
        // are untouched here and need no barrier.
        barrierTo(brell::RenderBarrierStage::COMPUTE, brell::RenderBufferAccess::WRITE);
        list.setPipeline(library.rspModify.pipeline.get());
        list.setComputePipelineLayout(library.rspModify.layout.get());
        list.setComputePushConstants(0, &modifyCB_, 0, sizeof(modifyCB_));
        list.setComputeDescriptorSet(modifySet_.descriptorSet.get(), 0);
        list.dispatch(groupsFor(modifyCB_.modifyCount), 1, 1);
        barrierTo(brell::RenderBarrierStage::GRAPHICS, brell::RenderBufferAccess::READ);
    }
}

}  // namespace Zorv
