/*
 * Runs the interpolation stages on a hand-filled match record, without a device, and checks the
 * matrices, tiles and look-ats they produce. A test puts source data into a workload and a match
 * into its record, calls an interpolate method, then reads the result from the workload's
 * interpolation. The upload methods come after the matching interpolate call, because the entries
 * they leave in the stage's upload list point at the data that call chose. Expected values follow
 * from the blend weight, with weight 1 giving the current frame.
 */
#include "zorv/interpolation_stage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame_match_fixture.h"
#include "zorv/buffer_uploader.h"

namespace Zorv {
namespace {

using testing::translated;
using testing::WorkloadBuilder;

// A pass of one workload (ring index 1) whose record the test fills by hand.
class InterpolationStages : public ::testing::Test {
protected:
    // The builder is bound to a workload inside the queue, so the queue must be declared before
    // it: members are constructed in the order of declaration.
    InterpolationStages() : builder(queue.workload(1)) {
        stage.setup(nullptr);
        state.workloads = {1};
        record().hasPrevious = true;
        record().previousWorkload = 0;
        // This builder is needed only for what its construction puts into workload 0; the tests
        // then index or extend that workload's transforms as the previous frame.
        WorkloadBuilder previous(queue.workload(0));
    }

    // Match records are indexed by ring index, not by position in the pass, so the pass's single
    // workload has its record at 1.
    WorkloadMatch& record() { return state.workloadMatches[1]; }
    Workload& workload() { return queue.workload(1); }
    // The three numbers are the current weight, the previous weight and the aspect scale. A
    // previous weight of 0 makes the prev outputs equal the previous frame, and a scale of 1
    // widens nothing. With matched false the stage gets no match result at all.
    InterpolationStage::Parameters parameters(float weight, bool matched = true) {
        return {&queue, nullptr, &state, matched ? &state : nullptr, weight, 0.0f, 1.0f};
    }

    WorkloadQueue queue;
    WorkloadBuilder builder;
    FrameMatchState state;
    InterpolationStage stage;
};

RDPTile tile(float uls, float ult, float lrs, float lrt) {
    RDPTile t;
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    return t;
}

// At weight 1 the bytes are compared, not the values within a tolerance, so the blend may not
// introduce even a rounding error into a still current frame.
TEST_F(InterpolationStages, matched_tiles_and_look_ats_blend_and_the_current_frame_is_reproduced_exactly) {
    workload().drawData.rdpTiles = {tile(13.25f, 2.5f, 101.75f, 64.0f), tile(7.75f, 8.0f, 9.25f, 10.5f)};
    TileMatch moved;
    moved.matched = true;
    // A tile coordinate runs from its base to its current value: at weight 0.5, 13.25 becomes 1 +
    // 12.25 * 0.5 = 7.125.
    for (int k = 0; k < 4; k++) moved.base[k] = 1.0f;
    record().tileMatches = {moved, TileMatch()};
    workload().drawData.rspLookAt = {RSPLookAt{{0.1f, 0.7f, 0.3f}, {0.9f, 0.2f, 0.4f}}};
    LookAtMatch turned;
    turned.matched = true;
    // Look-ats are stored as a change instead of a start, and the blend steps back from the
    // current value by (1 - weight) times the delta. At weight 1 nothing is subtracted.
    turned.deltaX = {0.1f, 0.2f, 0.3f, 0.0f};
    turned.deltaY = {-0.4f, 0.0f, 0.5f, 0.0f};
    record().lookAtMatches = {turned};

    stage.interpolateTiles(parameters(1.0f));
    stage.uploadTiles(parameters(1.0f));
    // A reference, so the later calls at weight 0.5 show through it as well.
    const WorkloadInterpolation& out = workload().interpolation;
    ASSERT_EQ(out.tiles.size(), 2u);
    EXPECT_EQ(std::memcmp(out.tiles.data(), workload().drawData.rdpTiles.data(), 2 * sizeof(RDPTile)), 0);
    ASSERT_EQ(stage.uploads.size(), 1u);
    EXPECT_EQ(stage.uploads[0].data, out.tiles.data());
    EXPECT_EQ(stage.uploads[0].end, 2u);
    EXPECT_EQ(stage.uploads[0].stride, 64u);
    EXPECT_EQ(stage.uploads[0].destination, workload().drawBuffers.holder(UploadVector::rdpTiles));

    stage.interpolateLookAts(parameters(1.0f));
    EXPECT_EQ(std::memcmp(out.lookAts.data(), workload().drawData.rspLookAt.data(), sizeof(RSPLookAt)), 0);

    stage.interpolateTiles(parameters(0.5f));
    EXPECT_EQ(out.tiles[0].uls, 1.0f + (13.25f - 1.0f) * 0.5f);
    EXPECT_EQ(out.tiles[0].lrt, 1.0f + (64.0f - 1.0f) * 0.5f);
    EXPECT_EQ(out.tiles[1].uls, 7.75f);  // unmatched
    EXPECT_EQ(out.tiles[1].lrt, 10.5f);
    stage.interpolateLookAts(parameters(0.5f));
    EXPECT_FLOAT_EQ(out.lookAts[0].x[2], 0.3f - 0.5f * 0.3f);
    EXPECT_FLOAT_EQ(out.lookAts[0].y[0], 0.9f + 0.5f * 0.4f);
    stage.uploadLookAts(parameters(0.5f));
    // One entry again, although the tiles were uploaded before: each upload call starts the list
    // afresh.
    ASSERT_EQ(stage.uploads.size(), 1u);
    EXPECT_EQ(stage.uploads[0].stride, 24u);
}

TEST_F(InterpolationStages, world_transforms_blend_where_matched_and_stay_current_elsewhere) {
    builder.addWorld(translated(10), 0);
    // Index 0 already holds a transform in both workloads, so this one and the current one both
    // land at index 1, which previousIndex below names.
    queue.workload(0).drawData.worldTransforms.push_back(translated(2));
    record().worldMatches.assign(2, TransformMatch());
    TransformMatch& match = record().worldMatches[1];
    match.matched = true;
    match.previousIndex = 1;
    match.interpolateTranslation = 1;
    match.pushDecomposition(translated(10), 0);

    stage.interpolateWorldTransforms(parameters(0.25f));
    stage.uploadWorldTransforms(parameters(0.25f));
    const WorkloadInterpolation& out = workload().interpolation;
    ASSERT_EQ(out.worldTransforms.size(), 2u);
    // 2 + (10 - 2) * 0.25 = 4.
    EXPECT_FLOAT_EQ(out.worldTransforms[1][3][0], 4.0f);
    EXPECT_FLOAT_EQ(out.prevWorldTransforms[1][3][0], 2.0f);  // previous weight 0
    // The normal matrix is the inverse transpose of the blended one: inverting turns the
    // translation 4 into -4, and transposing moves it from the last row to the last column.
    EXPECT_FLOAT_EQ(out.normalTransforms[1][0][3], -4.0f);
    EXPECT_EQ(out.worldTransforms[0], Matrix4x4::identity());
    ASSERT_EQ(stage.uploads.size(), 3u);
    EXPECT_EQ(stage.uploads[0].data, out.worldTransforms.data());
    EXPECT_EQ(stage.uploads[2].destination, &workload().interpolation.normalBuffer);

    // Without a previous match, and without a match result at all, the current transforms stand.
    record().hasPrevious = false;
    // The record still says matched, but hasPrevious overrides it, and the previous output takes
    // the current transform too, so nothing appears to move.
    stage.interpolateWorldTransforms(parameters(0.25f));
    EXPECT_EQ(out.worldTransforms[1], translated(10));
    EXPECT_EQ(out.prevWorldTransforms[1], translated(10));
    EXPECT_FLOAT_EQ(out.normalTransforms[1][0][3], -10.0f);
    stage.interpolateWorldTransforms(parameters(0.25f, false));
    stage.uploadWorldTransforms(parameters(0.25f, false));
    // With no match result the upload bypasses the interpolation's vectors and reads the
    // workload's own transforms for both the current and the previous buffer.
    EXPECT_EQ(stage.uploads[0].data, workload().drawData.worldTransforms.data());
    EXPECT_EQ(stage.uploads[1].data, workload().drawData.worldTransforms.data());
    EXPECT_EQ(stage.uploads[1].end, 2u);
}

// A 320 x 240 viewport over the whole drawn area, widened by an aspect scale of 2.
TEST_F(InterpolationStages, the_aspect_mode_decides_whether_a_projection_widens) {
    struct Case {
        uint8_t aspect;
        float viewportHeight;  // half, in pixels
        bool widened;
    };
    // Mode 1 never widens and mode 2 does; mode 0 decides by the viewport. The half height of 120
    // gives 240 pixels, as high as the drawn area, and widens, while 200 gives 400 pixels and does
    // not.
    for (const Case& c : {Case{1, 120, false}, Case{2, 120, true}, Case{0, 120, true}, Case{0, 200, false}}) {
        DrawData& data = workload().drawData;
        data.transformGroups[0].aspect = c.aspect;
        data.rspViewports[0] = RSPViewport{{160, c.viewportHeight, 1}, {160, c.viewportHeight, 0}};
        data.viewportOrigins[0] = noOrigin;
        FramebufferPair& pair = workload().framebufferPairs[0];
        // Rectangles are in quarter pixels, so 1280 by 960 is 320 by 240 pixels; the scissor below
        // follows the viewport's height in the same unit.
        pair.drawColorArea = FixedRect(0, 0, 1280, 960);
        builder.projection().scissor = FixedRect(0, 0, 1280, 4 * static_cast<int32_t>(2 * c.viewportHeight));
        data.projTransforms[0] = Matrix4x4::identity();
        state.build(queue, state.workloads.data(), 1);

        InterpolationStage::Parameters p = parameters(1.0f, false);
        p.aspectScale = 2.0f;
        stage.interpolateProjections(p);
        EXPECT_TRUE(stage.uploadProjections(p));
        const WorkloadInterpolation& out = workload().interpolation;
        // Widening by 2 halves the horizontal scale, and the previous projection gets the same
        // factor so that the two stay comparable.
        EXPECT_EQ(out.projTransforms[0][0][0], c.widened ? 0.5f : 1.0f) << int(c.aspect) << " " << c.viewportHeight;
        EXPECT_EQ(out.viewProjTransforms[0][0][0], c.widened ? 0.5f : 1.0f);
        EXPECT_EQ(out.prevProjTransforms[0][0][0], c.widened ? 0.5f : 1.0f);
        ASSERT_EQ(stage.uploads.size(), 1u);
        EXPECT_EQ(stage.uploads[0].destination, &out.viewProjBuffer);
    }
}

TEST_F(InterpolationStages, a_matched_view_blends_unless_the_free_camera_takes_over) {
    Workload& previous = queue.workload(0);
    previous.drawData.viewTransforms[0] = translated(0, 4);
    Matrix4x4 narrower = Matrix4x4::identity();
    narrower[1][1] = 3.0f;
    previous.drawData.projTransforms[0] = narrower;
    workload().drawData.viewTransforms[0] = translated(0, 8);
    state.build(queue, state.workloads.data(), 1);
    // The match is written after the build, so nothing the build does to the record can replace
    // it.
    record().hasPrevious = true;
    record().viewProjMatches.assign(1, TransformMatch());
    TransformMatch& match = record().viewProjMatches[0];
    match.matched = true;
    match.interpolateTranslation = 1;
    match.pushDecomposition(translated(0, 8), 0);

    stage.interpolateProjections(parameters(0.5f));
    const WorkloadInterpolation& out = workload().interpolation;
    EXPECT_FLOAT_EQ(out.viewTransforms[0][3][1], 6.0f);
    EXPECT_FLOAT_EQ(out.projTransforms[0][1][1], 2.0f);
    EXPECT_FLOAT_EQ(out.prevViewTransforms[0][3][1], 4.0f);
    // The product is taken from the blended matrices: the view offset 6 times the projection scale
    // 2 is 12. Blending the two frames' products, 4 * 3 and 8 * 1, would give 10.
    EXPECT_FLOAT_EQ(out.viewProjTransforms[0][3][1], 12.0f);

    EXPECT_FALSE(state.anyFreeCamera(queue));
    workload().debuggerCamera.enabled = 1;
    EXPECT_TRUE(state.anyFreeCamera(queue));
    workload().debuggerCamera.targetIndex = 0;
    // The camera's view replaces the match's blend in both the current and the previous output, so
    // the override itself adds no motion between them.
    workload().debuggerCamera.view = translated(0, 0, 50);
    stage.interpolateProjections(parameters(0.5f));
    EXPECT_EQ(out.viewTransforms[0], translated(0, 0, 50));
    EXPECT_EQ(out.prevViewTransforms[0], translated(0, 0, 50));
}

TEST(InterpolationStage, the_projection_stage_runs_for_a_widened_picture_world_interpolation_or_a_free_camera) {
    struct Case {
        float aspect;
        bool world;
        bool freeCamera;
        bool runs;
    };
    // The aspect scale is compared with 1 under a tolerance: a difference of about 0.0000005
    // counts as unwidened, 0.00001 does not. Either of the other two conditions is enough by
    // itself.
    for (const Case& c : {Case{1.0f, false, false, false}, Case{1.0000005f, false, false, false},
                          Case{1.00001f, false, false, true}, Case{1.0f, true, false, true},
                          Case{1.0f, false, true, true}})
        EXPECT_EQ(InterpolationStage::projectionStageRuns(c.aspect, c.world, c.freeCamera), c.runs) << c.aspect;
}

}  // namespace
}  // namespace Zorv
