// Frame matching per pass on workloads of a busy race frame and at the heuristic phases' limits,
// the allocations of a steady pass, and the world-transform stage per 1,000 transforms.

#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "workload_builder.h"
#include "zorv/buffer_uploader.h"
#include "zorv/frame_match_state.h"
#include "zorv/interpolation_stage.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

using testing::translated;
using testing::turned;
using testing::WorkloadBuilder;

// A camera of its own for each extra projection, so that each is a group.
uint32_t addProjection(Workload& w, const Matrix4x4& view) {
    DrawData& d = w.drawData;
    // Read before the pushes: the four arrays grow together, so t is the new camera's index in
    // each of them.
    const uint32_t t = static_cast<uint32_t>(d.viewTransforms.size());
    d.viewTransforms.push_back(view);
    d.projTransforms.push_back(Matrix4x4::identity());
    d.viewProjTransforms.push_back(view);
    d.projectionGroupIndices.push_back(0);
    w.framebufferPairs[0].addProjection(t, projectionTypePerspective);
    return w.framebufferPairs[0].projectionCount - 1;
}

// World indices are narrowed to 16 bits and must stay below 65,536; the workloads here stay below
// 1,500.
DrawCall drawCall(uint32_t first, uint32_t last, uint32_t triangles, uint32_t state) {
    DrawCall call;
    call.minWorldIndex = static_cast<uint16_t>(first);
    call.maxWorldIndex = static_cast<uint16_t>(last);
    call.triangleCount = triangles;
    call.ccL = state;
    return call;
}

// 1,500 world transforms (1,000 with ids, 500 without), 4 vertices each, 800 draw calls over 20
// cameras and 300 tiles; `shift` moves everything a little.
void busyFrame(Workload& w, float shift) {
    WorkloadBuilder b(w);
    for (uint32_t j = 1; j < 20; j++) addProjection(w, translated(0, 0, j * 0.01f));
    // Index 0 is the default transform, so 1,499 are added to make 1,500. Ids 1 to 1000 occur once
    // each, and the remaining transforms keep group 0.
    for (uint32_t t = 1; t < 1500; t++) {
        uint32_t groupIndex = 0;
        if (t <= 1000) {
            TransformGroup g;
            g.id = t;
            g.order = 0;
            g.vert = 1;
            groupIndex = b.addGroup(g);
        }
        const float x = t * 3.0f + shift;
        b.addWorld(translated(x, t % 7 * 1.0f), groupIndex, {x, 0, 0, x, 1, 0, x, 0, 1, x + 1, 0, 0});
    }
    for (uint32_t d = 0; d < 800; d++) {
        // Spreads the calls evenly over the transforms: d = 0 covers 1 and 2, and d = 799 covers
        // 1497 and 1498 (799 * 1498 / 800 = 1496), so the range stays within the highest index,
        // 1499.
        const uint32_t first = 1 + d * 1498 / 800;
        DrawCall call = drawCall(first, first + 1, 2, d % 50);
        if (d < 300) {
            // This is the slot of the tile pushed a few lines below, which holds only if the tile
            // list starts empty and the calls are added in order. A shift of 0.5 moves the tile's
            // uls by 2.
            call.tileIndex = d;
            call.tileCount = 1;
            RDPTile tile;
            tile.masks = 32;
            tile.uls = d + shift * 4.0f;
            w.drawData.rdpTiles.push_back(tile);
            w.drawData.callTiles.emplace_back();
        }
        // Forty consecutive calls go to each of the 20 projections (799 / 40 = 19), so the extra
        // cameras must already have been added.
        w.framebufferPairs[0].projections[d / 40].addDrawCall(call);
    }
}

// At the limits: 64 anchors, a bucket of 32 by 32 candidates (1,024 pairs) and 128 transforms a
// side for the fallback. Every transform has no id.
void limitFrame(Workload& w, int parity) {
    WorkloadBuilder b(w);
    Projection& projection = b.projection();
    const auto drawn = [&](const Matrix4x4& m, uint32_t triangles) {
        const uint32_t t = b.addWorld(m, 0);
        projection.addDrawCall(drawCall(t, t, triangles, 0));
    };
    // Triangle counts 1 to 64 occur once per frame and are the same for both parities, so each of
    // these calls has a single counterpart.
    for (int k = 0; k < 64; k++) drawn(turned(parity * 1.0f) * translated(k * 4.0f, 0, 10), 1 + k);
    // All 32 share the count 1000, so their draw calls cannot tell them apart and each transform
    // is a candidate for each one on the other side.
    for (int k = 0; k < 32; k++) drawn(turned(parity * 0.5f) * translated(k * 4.0f, 30, 0), 1000);
    // The count is 2000 in one frame and 2001 in the other, so no draw call here finds an equal
    // one, although the positions are identical.
    for (int k = 0; k < 128; k++) drawn(translated(k * 20.0f, 60, 0), 2000 + parity);
}

// Alternates two states so that each pass is matched against the one before it. Unlike the test
// fixture, it matches the very first pass too, against a state that has not been built yet.
class Passes {
public:
    Passes() : uploader(nullptr) {}

    void run(std::initializer_list<uint32_t> indices) {
        FrameMatchState& current = states[count % 2];
        current.build(queue, indices.begin(), static_cast<uint32_t>(indices.size()));
        bool uploaded, tiles, lookAts;
        current.matchPrevious(nullptr, queue, states[(count + 1) % 2], uploader, uploaded, tiles, lookAts);
        count++;
    }

    WorkloadQueue queue;
    FrameMatchState states[2];
    BufferUploader uploader;
    uint32_t count = 0;
};

void reportAllocations(benchmark::State& state, uint64_t allocations, uint64_t passes) {
    state.counters["allocations/pass"] = passes > 0 ? static_cast<double>(allocations) / passes : 0.0;
}

void BM_MatchPreviousBusyFrame(benchmark::State& state) {
    Passes passes;
    // Rings 0 and 1 hold the frame at rest and rings 2 and 3 the same frame shifted by 0.5, so
    // alternating between the pairs gives each pass movement to match.
    for (uint32_t ring = 0; ring < 4; ring++) busyFrame(passes.queue.workload(ring), ring < 2 ? 0.0f : 0.5f);
    // Warm the scratch and the records; the third pass is the first with older records.
    for (int i = 0; i < 4; i++) i % 2 == 0 ? passes.run({0, 1}) : passes.run({2, 3});
    const uint64_t before = testing::allocationCount();
    uint64_t n = 0;
    // Four warm passes leave the count even and {2, 3} as the latest frame, so the alternation
    // continues unbroken: states[0] keeps receiving {0, 1} and states[1] keeps receiving {2, 3}.
    // An odd number of warm passes would swap them and meet records that are not warm.
    for (auto _ : state) n++ % 2 == 0 ? passes.run({0, 1}) : passes.run({2, 3});
    reportAllocations(state, testing::allocationCount() - before, n);
}
BENCHMARK(BM_MatchPreviousBusyFrame)->Unit(benchmark::kMicrosecond);

void BM_MatchPreviousAtTheLimits(benchmark::State& state) {
    Passes passes;
    limitFrame(passes.queue.workload(0), 0);
    limitFrame(passes.queue.workload(1), 1);
    // Switching parity turns the anchors by one degree and the bucket by half a degree between
    // passes, then back again.
    for (int i = 0; i < 4; i++) passes.run({static_cast<uint32_t>(i % 2)});
    const uint64_t before = testing::allocationCount();
    uint64_t n = 0;
    for (auto _ : state) passes.run({static_cast<uint32_t>(n++ % 2)});
    reportAllocations(state, testing::allocationCount() - before, n);
}
BENCHMARK(BM_MatchPreviousAtTheLimits)->Unit(benchmark::kMicrosecond);

// Interpolated and previous-weight matrices through decompositions, normal matrices and the upload.
void BM_WorldTransformStagePer1000(benchmark::State& state) {
    WorkloadQueue queue;
    FrameMatchState match;
    WorkloadBuilder previous(queue.workload(0));
    WorkloadBuilder current(queue.workload(1));
    // The record is filled by hand instead of by a matching pass, so the timing covers the
    // interpolation stage alone. It needs 1,001 slots because index 0 is the default transform.
    WorkloadMatch& record = match.workloadMatches[1];
    match.workloads = {1};
    record.hasPrevious = true;
    record.worldMatches.assign(1001, TransformMatch());
    for (uint32_t t = 1; t <= 1000; t++) {
        previous.addWorld(turned(t * 0.1f) * translated(t, 0, 0), 0);
        current.addWorld(turned(t * 0.1f + 1.0f) * translated(t + 0.5f, 0, 0), 0);
        TransformMatch& m = record.worldMatches[t];
        // Pushing the previous decomposition before the current one gives the match both ends, as
        // in a match that continues an older one. Between them the transform turns by 1 degree and
        // moves by 0.5.
        m.pushDecomposition(previous.w.drawData.worldTransforms[t], 1);
        m.decideTranslation(previous.w.drawData.worldTransforms[t], current.w.drawData.worldTransforms[t], 1);
        m.decideRotation(previous.w.drawData.worldTransforms[t], current.w.drawData.worldTransforms[t], 1, 1, 1);
        m.pushDecomposition(current.w.drawData.worldTransforms[t], 1);
        m.previousIndex = t;
        m.matched = true;
    }
    InterpolationStage stage;
    stage.setup(nullptr);
    const InterpolationStage::Parameters parameters{&queue, nullptr, &match, &match, 0.5f, 0.25f, 1.0f};
    for (auto _ : state) {
        stage.interpolateWorldTransforms(parameters);
        stage.uploadWorldTransforms(parameters);
        // Waiting inside the loop counts the copy in the measured time and keeps the next
        // iteration from rewriting matrices while they are being copied.
        stage.uploader->wait();
    }
}
BENCHMARK(BM_WorldTransformStagePer1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Zorv
