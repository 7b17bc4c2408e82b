/*
 * Checks how transforms and cameras of one frame are paired with those of the frame before, and
 * what the pairing leads to: vertex and texture coordinate deltas, and blended matrices. Most
 * tests fill workloads in the queue and run them through the fixture's passes, where two states
 * take turns as current and previous. Workloads and states keep their contents between passes, so
 * the order of passes matters, and setting the pass count to zero starts a new sequence whose
 * first pass matches nothing. One test calls the matching of a single pair directly and has to
 * prepare the record itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "frame_match_fixture.h"
#include "testsupport/death_tests.h"
#include "testsupport/environment.h"
#include "zorv/interpolation_stage.h"

namespace Zorv {
namespace {

// Initialising this constant makes the call during static initialisation, ahead of the tests. The
// value itself is not read, hence the attribute.
[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

using testing::group;
using testing::translated;
using testing::turned;
using testing::WorkloadBuilder;

class FrameMatching : public testing::FrameMatchFixture {
protected:
    using Fill = std::function<void(WorkloadBuilder&)>;

    // Workloads are indexed by id only once they were matched as current ones, so the previous
    // frame is given twice: workloads 0 and 1 hold it, workload 2 the current frame.
    const WorkloadMatch& matchById(const Fill& before, const Fill& now) {
        // Restarting the count makes ring 0 an unmatched first pass. Ring 1 is then matched
        // against it by states[1], which indexes ring 1's ids, and ring 2 is matched against ring
        // 1 by states[0].
        passes = 0;
        for (uint32_t ring = 0; ring < 3; ring++) {
            WorkloadBuilder builder(queue.workload(ring));
            (ring < 2 ? before : now)(builder);
            pass({ring});
        }
        // The third pass has index 2 and so used states[2 % 2]. The reference points into the
        // fixture's own state, so a later call of matchById changes what it shows.
        return states[0].workloadMatches[2];
    }
};

// Partners go by position in the two lists: {1, 2} after {0} pairs 1 with 0 and leaves 2 alone,
// and {3} after {1, 2} pairs 3 with 1.
TEST_F(FrameMatching, extra_workloads_have_no_partner_and_fewer_leave_the_previous_extra_ones_unused) {
    WorkloadBuilder(queue.workload(0));
    pass({0});
    WorkloadBuilder(queue.workload(1));
    WorkloadBuilder(queue.workload(2));
    FrameMatchState& state = pass({1, 2});
    EXPECT_TRUE(state.valid);
    EXPECT_TRUE(state.workloadMatches[1].hasPrevious);
    EXPECT_EQ(state.workloadMatches[1].previousWorkload, 0u);
    EXPECT_FALSE(state.workloadMatches[2].hasPrevious);
    EXPECT_TRUE(state.workloadMatches[2].worldMatches.empty());

    WorkloadBuilder(queue.workload(3));
    FrameMatchState& next = pass({3});
    EXPECT_EQ(next.workloadMatches[3].previousWorkload, 1u);
    EXPECT_FALSE(next.workloadMatches[2].hasPrevious);
}

// Two previous transforms meet three current ones with id 5: indices 1 and 2 pair with 1 and 2,
// and the third is left over. Positions 1.5 and 2.5 lie equally near to two transforms or to the
// second, so the order decides and not the distance alone.
TEST_F(FrameMatching, same_id_transforms_pair_in_order_of_appearance) {
    const WorkloadMatch& record = matchById(
        [](WorkloadBuilder& b) {
            const uint32_t g = b.addGroup(group(5));
            b.addWorld(translated(1), g);
            b.addWorld(translated(2), g);
        },
        [](WorkloadBuilder& b) {
            const uint32_t g = b.addGroup(group(5));
            const uint32_t zero = b.addGroup(group(0));
            for (float x : {1.5f, 2.5f, 3.5f}) b.addWorld(translated(x), g);
            b.addWorld(translated(9), zero);
        });
    ASSERT_EQ(record.worldMatches.size(), 5u);
    EXPECT_TRUE(record.worldMatches[1].matched);
    EXPECT_EQ(record.worldMatches[1].previousIndex, 1u);
    EXPECT_EQ(record.worldMatches[2].previousIndex, 2u);
    EXPECT_FALSE(record.worldMatches[3].matched);
    EXPECT_FALSE(record.worldMatches[4].matched);
    // The transform whose group has id 0 is listed here by its index, 4, instead of being paired
    // by id.
    EXPECT_EQ(queue.workload(2).interpolation.idZeroTransforms, std::vector<uint32_t>{4});
    // The default transform has no group and no draw call to be matched by.
    EXPECT_FALSE(record.worldMatches[0].matched);
}

// The first pass matches nothing, so workload 0 has no index of its ids, and even an equal id at
// the same place finds no partner. The extra pass in matchById is there to avoid this.
TEST_F(FrameMatching, a_previous_workload_never_matched_as_current_has_no_ids_to_pair) {
    WorkloadBuilder before(queue.workload(0));
    before.addWorld(translated(0), before.addGroup(group(5)));
    pass({0});
    WorkloadBuilder now(queue.workload(1));
    now.addWorld(translated(0), now.addGroup(group(5)));
    EXPECT_FALSE(pass({1}).workloadMatches[1].worldMatches[1].matched);
}

TEST_F(FrameMatching, same_id_transforms_farther_than_300_apart_in_camera_space_stay_apart) {
    // The limit is inclusive: 300 still pairs and 300.5 does not. Both frames have the same camera
    // offset of 100, so it cancels out and the distance in camera space equals the one in the
    // world.
    for (const auto& [distance, matched] : {std::pair{300.0f, true}, {300.5f, false}}) {
        const WorkloadMatch& record = matchById(
            [](WorkloadBuilder& b) {
                b.addWorld(translated(0), b.addGroup(group(5)));
                b.setCamera(translated(100));
            },
            [&](WorkloadBuilder& b) {
                b.addWorld(translated(distance), b.addGroup(group(5)));
                b.setCamera(translated(100));
            });
        EXPECT_EQ(record.worldMatches[1].matched, matched) << distance;
    }
}

// Through real passes: a chain's first match has only the current decomposition, the next one
// carries the older record's forward.
TEST_F(FrameMatching, a_match_that_continues_an_older_one_blends_decompositions_and_a_new_one_whole_matrices) {
    // Ring 0 only opens the sequence and ring 1 gets its ids indexed, so the first successful
    // match is ring 2 against ring 1, a turn from 0 to 90 degrees.
    const float degrees[4] = {0, 0, 90, 180};
    for (uint32_t ring = 0; ring < 4; ring++) {
        WorkloadBuilder b(queue.workload(ring));
        b.addWorld(turned(degrees[ring]), b.addGroup(group(5)));
        pass({ring});
    }
    InterpolationStage stage;
    stage.setup(nullptr);
    const auto halfway = [&](const FrameMatchState& current) {
        stage.interpolateWorldTransforms({&queue, nullptr, &current, &current, 0.5f, 0.0f, 1.0f});
        // The lambda returns a copy, so a result stays valid when the next call overwrites the
        // workload's matrices. Index 1 is the added transform, after the default one.
        return queue.workload(current.workloads.front()).interpolation.worldTransforms.at(1);
    };
    const auto rowLength = [](const Matrix4x4& m, int r) {
        return std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]);
    };

    // Ring 2 against ring 1, whose record matched nothing: the whole matrices blend and shorten.
    ASSERT_TRUE(states[0].workloadMatches[2].worldMatches.at(1).matched);
    // Averaging a row at 0 degrees with the same row at 90 gives two entries of size 0.5 and a
    // length of sqrt(0.5), about 0.707. A blended rotation would keep length 1.
    EXPECT_NEAR(rowLength(halfway(states[0]), 0), std::sqrt(0.5f), 1e-5f);

    // Ring 3 continues ring 2's record: a rotation part way from 90 to 180 degrees, unit rows.
    ASSERT_TRUE(states[1].workloadMatches[3].worldMatches.at(1).matched);
    const Matrix4x4 turning = halfway(states[1]);
    // Averaging the whole matrices would also land at 135 degrees, but with a first row of length
    // 0.707, so it is the lengths that tell the two ways of blending apart.
    for (int r = 0; r < 3; r++) EXPECT_NEAR(rowLength(turning, r), 1.0f, 1e-5f);
    const float angle = std::atan2(turning[2][0], turning[0][0]) * 180.0f / 3.14159265f;
    // The band excludes both ends: a result still at 90 degrees or already at 180 fails, without
    // the test fixing the exact angle.
    EXPECT_GT(angle, 100.0f);
    EXPECT_LT(angle, 170.0f);
}

TEST_F(FrameMatching, one_pair_matched_alone_fills_its_record_deltas_and_flag_once_the_batch_is_finished) {
    TransformGroup moving = group(7);
    moving.vert = 1;
    WorkloadBuilder before(queue.workload(0));
    before.addWorld(turned(0), before.addGroup(moving), {0, 0, 0, 1, 0, 0});
    WorkloadBuilder now(queue.workload(1));
    now.addWorld(turned(30), now.addGroup(moving), {0, 2, 0, 1, 0, 0});
    WorkloadMatch record;
    // No pass prepares this record, so its arrays are sized here for two transforms: the default
    // one at index 0 and the added one at index 1.
    record.worldMatches.resize(2);
    record.matchedWorld.assign(2, false);
    record.usedPreviousWorld.assign(2, false);

    DeltaFlags flags;
    FrameMatchState::matchTransform(queue.workload(1), queue.workload(0), record, nullptr, 1, 1, flags);
    // The checks on the match come after this call because it finishes the batch to which
    // matchTransform added the pair.
    FrameMatchState::finishMatches();
    const TransformMatch& match = record.worldMatches[1];
    EXPECT_TRUE(match.matched);
    EXPECT_EQ(match.previousIndex, 1u);
    EXPECT_TRUE(record.matchedWorld[1]);
    EXPECT_TRUE(record.usedPreviousWorld[1]);
    EXPECT_EQ(record.writtenWorld, std::vector<uint32_t>{1});
    EXPECT_TRUE(match.decompositions[match.currentSlot].valid);
    // The angle is in radians: 30 degrees is about 0.5236.
    EXPECT_NEAR(match.rotationAngle, 30.0f * 3.14159265f / 180.0f, 1e-4f);
    EXPECT_TRUE(flags.positions);
    const std::vector<float>& deltas = queue.workload(1).drawData.positionVelocities;
    // Deltas are current minus previous vertices as given, before any transform: (0, 2, 0) - (0,
    // 0, 0) for the first and zero for the second. The 30 degree turn leaves no trace in them.
    EXPECT_EQ(std::vector<float>(deltas.begin(), deltas.begin() + 6), (std::vector<float>{0, 2, 0, 0, 0, 0}));
    // Out of range on either side: nothing is written.
    FrameMatchState::matchTransform(queue.workload(1), queue.workload(0), record, nullptr, 2, 1, flags);
    FrameMatchState::matchTransform(queue.workload(1), queue.workload(0), record, nullptr, 1, 2, flags);
    EXPECT_EQ(record.writtenWorld.size(), 1u);
}

TEST_F(FrameMatching, vertex_deltas_need_equal_vertex_counts) {
    TransformGroup moving = group(5);
    moving.vert = 1;
    const auto before = [&](WorkloadBuilder& b) { b.addWorld(translated(0), b.addGroup(moving), {1, 2, 3, 4, 5, 6}); };
    // Two vertices on each side are subtracted component by component: 2 - 1 = 1 in front and 8 -
    // 6 = 2 at the end.
    matchById(before, [&](WorkloadBuilder& b) { b.addWorld(translated(0), b.addGroup(moving), {2, 2, 3, 4, 5, 8}); });
    EXPECT_TRUE(uploaded);
    EXPECT_EQ(queue.workload(2).drawData.positionVelocities, (std::vector<float>{1, 0, 0, 0, 0, 2}));

    // One vertex now faces two. The transforms still pair by id, but the deltas stay zero and no
    // upload is reported.
    const WorkloadMatch& record =
        matchById(before, [&](WorkloadBuilder& b) { b.addWorld(translated(0), b.addGroup(moving), {9, 9, 9}); });
    EXPECT_TRUE(record.worldMatches[1].matched);
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(queue.workload(2).drawData.positionVelocities, (std::vector<float>{0, 0, 0}));
}

TEST_F(FrameMatching, texture_coordinate_deltas_take_the_short_way_round_the_wrap) {
    TransformGroup scrolling = group(5);
    scrolling.tc = 1;
    // From 0.95 to 0.05 the plain difference is -0.9. With a period of 1 the way across the wrap
    // is shorter, -0.9 + 1 = 0.1. A period of zero or below means no wrapping, so the plain
    // difference stays.
    for (const auto& [period, delta] : {std::pair{1.0f, 0.1f}, {0.0f, 0.05f - 0.95f}, {-1.0f, 0.05f - 0.95f}}) {
        matchById([&](WorkloadBuilder& b) { b.addWorld(translated(0), b.addGroup(scrolling), {0, 0, 0}, {0.95f, 0.5f}); },
                  [&](WorkloadBuilder& b) {
                      b.addWorld(translated(0), b.addGroup(scrolling), {0, 0, 0}, {0.05f, 0.5f});
                      b.w.texcoordWrap.s = period;
                  });
        const std::vector<float>& deltas = queue.workload(2).drawData.texcoordVelocities;
        EXPECT_NEAR(deltas[0], delta, 1e-6f) << period;
        EXPECT_EQ(deltas[1], 0.0f);
        EXPECT_TRUE(uploaded);
    }
}

// Each case alone and as the pairing of projection groups meets it: a cut leaves the view unmatched.
TEST_F(FrameMatching, turns_and_zooms_past_their_limits_are_cuts) {
    Matrix4x4 zoomed = Matrix4x4::identity();
    Matrix4x4 flat = Matrix4x4::identity();
    flat[1][1] = 0.0f;
    struct Case {
        float degrees;
        float currentScale;  // [1][1] of the current projection; the previous one is 1
        bool previousFlat;
        bool cut;
        // The expected figures agree with 2 * (1 - cos(angle)) and are not angles: 28.9 degrees
        // gives 0.2491 and 29 gives 0.2508, with the limit between them.
        float turn;
        // Current [1][1] divided by the previous one. The limit works both ways and is inclusive:
        // 1.15 and 1 / 1.15 (0.8696) pass, while 1.1501 and 0.8695 are cuts.
        float zoom;
    };
    // The last row of cases covers values without a usable ratio: a previous scale of zero reports
    // zoom 1 and no cut even though the current scale is 5, while a NaN scale counts as a cut.
    const Case cases[] = {
        {28.9f, 1.0f, false, false, 0.2491f, 1.0f},   {29.0f, 1.0f, false, true, 0.2508f, 1.0f},
        {0.0f, 1.15f, false, false, 0.0f, 1.15f},     {0.0f, 1.1501f, false, true, 0.0f, 1.1501f},
        {0.0f, 1.0f / 1.15f, false, false, 0.0f, 0.8696f}, {0.0f, 0.8695f, false, true, 0.0f, 0.8695f},
        {0.0f, 5.0f, true, false, 0.0f, 1.0f},        {0.0f, NAN, false, true, 0.0f, NAN},
    };
    for (const Case& c : cases) {
        zoomed[1][1] = c.currentScale;
        const Matrix4x4& previousProjection = c.previousFlat ? flat : Matrix4x4::identity();
        float turn = 0.0f;
        float zoom = 0.0f;
        EXPECT_EQ(isCameraCut(turned(c.degrees), zoomed, turned(0), previousProjection, turn, zoom), c.cut)
            << c.degrees << " " << c.currentScale;
        EXPECT_NEAR(turn, c.turn, 1e-4f);
        // EXPECT_NEAR fails whenever a value is NaN, so that case is checked by its cut result
        // alone.
        if (!std::isnan(c.zoom)) {
            EXPECT_NEAR(zoom, c.zoom, 1e-4f);
        }

        // Without the reset, workload 0 would be matched against the state left by the previous
        // case. Two passes are enough here because cameras are paired without the id index.
        passes = 0;
        WorkloadBuilder before(queue.workload(0));
        before.setCamera(turned(0), previousProjection);
        pass({0});
        WorkloadBuilder now(queue.workload(1));
        now.setCamera(turned(c.degrees), zoomed);
        EXPECT_EQ(pass({1}).workloadMatches[1].viewProjMatches[0].matched, !c.cut)
            << c.degrees << " " << c.currentScale;
    }
}

// Six previous cameras, turned 0 to 50 degrees: one turned 31 degrees continues the nearest (30),
// which is not the first; the one at 0 would be a cut. An identical camera of a workload that is
// not the partner is no candidate.
TEST_F(FrameMatching, a_camera_continues_the_nearest_previous_camera_of_its_partner_workload) {
    WorkloadBuilder before(queue.workload(0));
    before.setCamera(turned(0));
    DrawData& d = before.w.drawData;
    // Index k holds a turn of k * 10 degrees, and setCamera has already filled index 0. The arrays
    // must grow together, since the projection refers to all of them by the same k.
    for (uint32_t k = 1; k < 6; k++) {
        d.viewTransforms.push_back(turned(k * 10.0f));
        d.projTransforms.push_back(Matrix4x4::identity());
        d.viewProjTransforms.push_back(turned(k * 10.0f));
        d.projectionGroupIndices.push_back(0);
        before.w.framebufferPairs[0].addProjection(k, projectionTypePerspective);
    }
    // Workloads pair by position, so workload 2 meets workload 0 and workload 3 meets this one.
    // Its camera at exactly 31 degrees would win if candidates were drawn from the whole previous
    // frame.
    WorkloadBuilder other(queue.workload(1));
    other.setCamera(turned(31.0f));
    pass({0, 1});
    WorkloadBuilder now(queue.workload(2));
    now.setCamera(turned(31.0f));
    WorkloadBuilder unpaired(queue.workload(3));
    const TransformMatch& view = pass({2, 3}).workloadMatches[2].viewProjMatches[0];
    ASSERT_TRUE(view.matched);
    // Index 3 is the camera at 30 degrees, 1 degree away; the next nearest, at 40, is 9 away.
    EXPECT_EQ(view.previousIndex, 3u);
}

// The view of the projection is matched only when its group pair is: a perspective camera that
// turned 90 degrees is a cut, an orthographic one is paired whatever it turned.
TEST_F(FrameMatching, only_perspective_groups_take_the_cut_test) {
    for (const auto& [type, paired] :
         {std::pair{projectionTypePerspective, false}, {projectionTypeOrthographic, true}}) {
        WorkloadBuilder before(queue.workload(0), type);
        before.setCamera(turned(0));
        pass({0});
        WorkloadBuilder now(queue.workload(1), type);
        // By the measure in the cut test, 90 degrees gives 2 * (1 - 0) = 2, far beyond the limit
        // near 0.25, so only the projection type can explain a pairing.
        now.setCamera(turned(90));
        EXPECT_EQ(pass({1}).workloadMatches[1].viewProjMatches[0].matched, paired) << type;
        // Makes the next type start with an unmatched first pass instead of continuing from this
        // one.
        passes = 0;
    }
}

// The statement runs in a child process, so the environment variable does not leak into other
// tests, and it must end in exit(0) because returning would fail the check. The pattern is matched
// against the child's standard error and anchored at both ends. The turn is the 0.2508 of 29
// degrees, printed with three decimals.
TEST_F(FrameMatching, the_cut_log_names_zoom_and_turn) {
    EXPECT_EXIT(
        {
            testsupport::set_environment("VX_CUT_LOG", "1");
            WorkloadBuilder before(queue.workload(0));
            pass({0});
            WorkloadBuilder now(queue.workload(1));
            now.setCamera(turned(29.0f));
            pass({1});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^\\[cut\\] zoom 1\\.000 turn 0\\.251\n$");
}

}  // namespace
}  // namespace Zorv
