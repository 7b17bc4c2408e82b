/*
 * Runs the processor's vertex and modify passes against a recording device and checks the commands
 * and descriptors it leaves behind. A test changes the vectors in drawData and calls run(), which
 * sets the descriptors first and records the passes second. How far the vertices have been
 * processed is kept with the output buffers and carries over from run to run, so a run dispatches
 * only what was added since the last one. Clearing the process outputs makes the count start again
 * from vertex 0.
 */
#include "zorv/rsp_processor.h"

#include <gtest/gtest.h>

#include "recording_library.h"
#include "zorv/buffer_uploader.h"
#include "zorv/render_worker.h"

namespace Zorv {
namespace {

using testsupport::Command;
using testsupport::RecordingDescriptorSet;

class RSPProcessorTest : public ::testing::Test {
protected:
    RSPProcessorTest() {
        drawBuffers.resizeBuffers(&rig.device, 256, 0);
        // Every vector gets its buffers, as the frame's first upload gives them.
        drawData.reset();
        drawData.updateRangeEnds();
        drawBuffers.updateBuffers(&worker, uploader, drawData);
        uploader.wait();
        // Room for four matrices of 64 bytes, the 256 bytes that run() passes as the size of both
        // matrix ranges.
        matrices = rig.device.createBuffer({64 * 4});
    }
    void addVertices(size_t count) {
        // The length of this vector is what the processor takes as the number of vertices, so
        // growing it is enough to give the next run work.
        drawData.worldIndices.resize(drawData.worldIndices.size() + count);
    }
    // One run prepared and recorded; the recorded commands.
    const testsupport::RecordingCommandList& run() {
        // Dropping the commands of the run before lets a test count this run's alone. The returned
        // list is the worker's own, so a reference kept from an earlier run shows the newest
        // commands.
        recorded().clear();
        processor.updateDescriptorSets(
            {&worker, &drawData, &drawBuffers, outputs, matrices.get(), 256, matrices.get(), 256, 0.25f, 0.75f});
        worker.commandList->begin();
        processor.recordPasses(&worker, rig.library, outputs);
        worker.commandList->end();
        return recorded();
    }
    testsupport::RecordingCommandList& recorded() {
        return static_cast<testsupport::RecordingCommandList&>(*worker.commandList);
    }
    std::vector<uint32_t> dispatchedGroups(const testsupport::RecordingCommandList& list) const {
        std::vector<uint32_t> groups;
        for (const auto* dispatch : list.commandsOf(Command::dispatch)) groups.push_back(dispatch->counts[0]);
        return groups;
    }

    // Declared first because the worker, the uploader and the processor are built from its device;
    // it is therefore also destroyed last. In the same way outputs has to follow drawBuffers,
    // which it is made from.
    RecordingLibrary rig;
    RenderWorker worker{&rig.device, "Workload Graphics", brell::RenderCommandListType::DIRECT};
    BufferUploader uploader{&rig.device};
    DrawData drawData;
    DrawBuffers drawBuffers;
    VertexOutputs outputs = VertexOutputs::of(drawBuffers);
    std::unique_ptr<brell::RenderBuffer> matrices;
    RSPProcessor processor{&rig.device};
};

TEST_F(RSPProcessorTest, new_vertices_dispatch_groups_of_64) {
    struct Case {
        size_t vertices;
        std::vector<uint32_t> groups;
    };
    for (const Case& c : {Case{64, {1}}, Case{65, {2}}, Case{0, {}}}) {
        // Without this the case of 65 would follow the 64 vertices already processed, find a
        // single new one and dispatch one group instead of two.
        drawBuffers.clearProcessOutputs();
        drawData.worldIndices.assign(c.vertices, 0);
        const auto& list = run();
        EXPECT_EQ(dispatchedGroups(list), c.groups) << c.vertices;
        // An empty run must leave out the barriers too, not just the dispatch.
        if (c.vertices == 0) {
            EXPECT_TRUE(list.commandsOf(Command::barriers).empty());
            continue;
        }
        EXPECT_EQ(list.commandsOf(Command::setPipeline).at(0)->pipeline, rig.library.rspProcess.pipeline.get());
        const auto constants = list.commandsOf(Command::setComputePushConstants).at(0)->pushConstantsAs<RSPProcessCB>();
        EXPECT_EQ(constants.vertexCount, c.vertices);
        EXPECT_EQ(constants.prevFrameWeight, 0.25f);
        EXPECT_EQ(constants.curFrameWeight, 0.75f);
        // Outputs to compute writes before, to graphics reads after.
        const auto barriers = list.commandsOf(Command::barriers);
        ASSERT_EQ(barriers.size(), 2u);
        EXPECT_EQ(barriers[0]->stages, brell::RenderBarrierStage::COMPUTE);
        // One barrier for each output: positions, texture coordinates and colours.
        EXPECT_EQ(barriers[0]->bufferBarriers.size(), 3u);
        EXPECT_EQ(barriers[1]->stages, brell::RenderBarrierStage::GRAPHICS);
        EXPECT_EQ(barriers[1]->bufferBarriers.at(2).accessBits, brell::RenderBufferAccess::READ);
    }
}

TEST_F(RSPProcessorTest, the_next_run_starts_where_the_last_ended) {
    addVertices(100);
    run();
    // The written counts are in bytes: 100 vertices take 16 each for positions and colours, and 8
    // each for texture coordinates.
    EXPECT_EQ(outputs.positions->written, 1600u);
    EXPECT_EQ(outputs.texcoords->written, 800u);
    EXPECT_EQ(outputs.colors->written, 1600u);

    addVertices(30);
    run();
    // The second run covers vertices 100 to 129 only, yet the written size is the total: 130 * 16
    // = 2080.
    EXPECT_EQ(processor.processConstants().vertexStart, 100u);
    EXPECT_EQ(processor.processConstants().vertexCount, 30u);
    EXPECT_EQ(outputs.positions->written, 2080u);

    // Nothing new: no dispatch at all.
    EXPECT_TRUE(run().commandsOf(Command::dispatch).empty());
}

TEST_F(RSPProcessorTest, modified_positions_follow_the_vertex_pass_and_none_record_no_modify_pass) {
    addVertices(10);
    EXPECT_EQ(dispatchedGroups(run()), std::vector<uint32_t>{1});

    // One new vertex keeps the vertex pass in this run, so that the order of the two passes can be
    // seen.
    addVertices(1);
    // A record takes two entries, so these are 65 modifications; in groups of 64 they need two
    // dispatch groups, after the one group for the new vertex.
    drawData.modifyRecords.assign(2 * 65, 0);
    drawData.updateRangeEnds();
    drawBuffers.updateBuffers(&worker, uploader, drawData);
    uploader.wait();
    const auto& list = run();
    EXPECT_EQ(dispatchedGroups(list), (std::vector<uint32_t>{1, 2}));
    const auto pipelines = list.commandsOf(Command::setPipeline);
    EXPECT_EQ(pipelines.at(1)->pipeline, rig.library.rspModify.pipeline.get());
    EXPECT_EQ(list.commandsOf(Command::setComputePushConstants).at(1)->pushConstantsAs<RSPModifyCB>().modifyCount, 65u);
}

TEST_F(RSPProcessorTest, colours_and_normals_share_one_buffer_through_its_two_views) {
    addVertices(1);
    run();
    // Serves only to look up binding indices, so it needs no device.
    const RSPProcessDescriptorSet layout(nullptr);
    const GPUBufferHolder& colors = *drawBuffers.holder(UploadVector::colors);
    const RecordingDescriptorSet* set = nullptr;
    for (const RecordingDescriptorSet* candidate : rig.device.descriptorSets) {
        // The set is recognised by its number of ranges alone. A change to the layout of the
        // process set has to be repeated here, or the search comes back empty.
        if (candidate->ranges.size() == 21) set = candidate;
    }
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->descriptor(layout.srcCol).buffer, colors.gpuBuffer.get());
    EXPECT_EQ(set->descriptor(layout.srcNorm).buffer, colors.gpuBuffer.get());
    // Both bindings read the same bytes; the view decides the format, with the first for colours
    // and the second for normals.
    EXPECT_EQ(set->descriptor(layout.srcCol).formattedView, colors.formattedViews.at(0).get());
    EXPECT_EQ(set->descriptor(layout.srcNorm).formattedView, colors.formattedViews.at(1).get());
    EXPECT_EQ(set->descriptor(layout.dstPos).buffer, drawBuffers.screenPositions.buffer.get());
    EXPECT_EQ(set->descriptor(layout.dstPos).structuredView.structureByteStride, 16u);
    EXPECT_EQ(set->descriptor(layout.dstTc).structuredView.structureByteStride, 8u);
}

}  // namespace
}  // namespace Zorv
