/*
 * Checks the vertex processing pass on a recording device: prepare works out which vertices of the
 * draw data are still pending, and dispatch records the compute work for them into the worker's
 * command list. The fixture owns the matrix and output buffers and hands the pass plain pointers
 * to them. Each test prepares first, dispatches between the list's begin and end, then reads back
 * the push constants, barriers and bindings that were recorded.
 */
#include "zorv/vertex_processing_pass.h"

#include <gtest/gtest.h>

#include "recording_library.h"
#include "zorv/render_worker.h"

namespace Zorv {
namespace {

using testsupport::Command;

class VertexProcessingPassTest : public ::testing::Test {
protected:
    VertexProcessingPassTest() {
        for (OutputBuffer* output : {&positions, &normals, &velocities}) {
            // In bytes: at 16 bytes a vertex this holds 256 vertices, more than the 164 that the
            // longest test here needs.
            output->capacity = 4096;
            output->buffer = rig.device.createBuffer({output->capacity});
        }
        // Room for four matrices of 64 bytes; the tests' vertices all use index 0, so they refer
        // to the first.
        for (auto* matrices : {&world, &normal, &previous}) *matrices = rig.device.createBuffer({64 * 4});
    }
    VertexProcessingPass::Inputs inputs(float current, float before) {
        return {&drawData, &drawBuffers, world.get(), normal.get(), previous.get(), 64 * 4, current, before};
    }
    testsupport::RecordingCommandList& recorded() {
        // The cast holds because the worker is made on the recording device.
        return static_cast<testsupport::RecordingCommandList&>(*worker.commandList);
    }

    // Declared before the worker and the pass, which keep to its device, so it is destroyed after
    // them.
    RecordingLibrary rig;
    RenderWorker worker{&rig.device, "Workload Graphics", brell::RenderCommandListType::DIRECT};
    DrawData drawData;
    DrawBuffers drawBuffers;
    OutputBuffer positions, normals, velocities;
    VertexProcessingPass::Outputs outputs{&positions, &normals, &velocities};
    std::unique_ptr<brell::RenderBuffer> world, normal, previous;
    VertexProcessingPass pass{&rig.device};
};

TEST_F(VertexProcessingPassTest, pending_vertices_are_dispatched_in_groups_of_64) {
    drawData.worldIndices.assign(130, 0);
    pass.prepare(inputs(0.75f, 0.25f), outputs);
    worker.commandList->begin();
    pass.dispatch(&worker, rig.library, outputs);
    worker.commandList->end();

    const auto& list = recorded();
    const auto dispatches = list.commandsOf(Command::dispatch);
    ASSERT_EQ(dispatches.size(), 1u);
    // 130 vertices fill two groups of 64 and leave 2 over, so the count rounds up to 3.
    EXPECT_EQ(dispatches[0]->counts[0], 3u);
    EXPECT_EQ(dispatches[0]->counts[1], 1u);
    EXPECT_EQ(dispatches[0]->counts[2], 1u);
    const auto constants = list.commandsOf(Command::setComputePushConstants).at(0)->pushConstantsAs<RSPWorldCB>();
    EXPECT_EQ(constants.vertexStart, 0u);
    EXPECT_EQ(constants.vertexCount, 130u);
    EXPECT_EQ(constants.prevFrameWeight, 0.25f);
    EXPECT_EQ(constants.curFrameWeight, 0.75f);
    // 130 vertices of 16 bytes each.
    for (const OutputBuffer* output : {&positions, &normals, &velocities}) EXPECT_EQ(output->written, 2080u);
    EXPECT_EQ(list.commandsOf(Command::setPipeline).at(0)->pipeline, rig.library.rspWorld.pipeline.get());

    // The outputs go to writing before the pass and back to reading after it.
    const auto barriers = list.commandsOf(Command::barriers);
    ASSERT_EQ(barriers.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(barriers[i]->stages, brell::RenderBarrierStage::COMPUTE);
        ASSERT_EQ(barriers[i]->bufferBarriers.size(), 3u);
        EXPECT_EQ(barriers[i]->bufferBarriers[2].buffer, velocities.buffer.get());
        EXPECT_EQ(barriers[i]->bufferBarriers[0].accessBits,
                  i == 0 ? brell::RenderBufferAccess::WRITE : brell::RenderBufferAccess::READ);
    }
    const auto* set = static_cast<const testsupport::RecordingDescriptorSet*>(
        list.commandsOf(Command::setComputeDescriptorSet).at(0)->descriptorSet);
    // Made without a device, since only its binding indices are read.
    const RSPWorldDescriptorSet layout(nullptr);
    EXPECT_EQ(set->descriptor(layout.dstNorm).buffer, normals.buffer.get());
    EXPECT_EQ(set->descriptor(layout.dstNorm).structuredView.structureByteStride, 16u);
    EXPECT_EQ(set->descriptor(layout.prevWorldMats).buffer, previous.get());
    EXPECT_EQ(set->descriptor(layout.prevWorldMats).structuredView.structureByteStride, 64u);
}

TEST_F(VertexProcessingPassTest, a_second_pass_starts_behind_the_first_and_nothing_pending_records_nothing) {
    drawData.worldIndices.assign(100, 0);
    pass.prepare(inputs(1.0f, 0.0f), outputs);
    // The first 100 vertices were taken by the earlier prepare, with no dispatch in between, so
    // 164 - 100 = 64 are pending.
    drawData.worldIndices.resize(164);
    pass.prepare(inputs(1.0f, 0.0f), outputs);
    EXPECT_EQ(pass.constants().vertexStart, 100u);
    EXPECT_EQ(pass.constants().vertexCount, 64u);

    pass.prepare(inputs(1.0f, 0.0f), outputs);
    EXPECT_EQ(pass.constants().vertexCount, 0u);
    worker.commandList->begin();
    pass.dispatch(&worker, rig.library, outputs);
    worker.commandList->end();
    // With a vertex count of 0, not even the barriers or the pipeline are recorded.
    EXPECT_EQ(recorded().sequence(), (std::vector<Command>{Command::begin, Command::end}));
    // The written size adds up over the passes, (100 + 64) * 16 = 2624 bytes, and the empty one
    // leaves it alone.
    EXPECT_EQ(positions.written, 164u * 16u);
}

}  // namespace
}  // namespace Zorv
