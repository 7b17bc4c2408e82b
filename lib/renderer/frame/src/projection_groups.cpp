#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frame_match_candidates.h"
#include "frame_match_maths.h"
#include "zorv/frame_match_state.h"
#include "zorv/workload.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

// The first ref's projection and its camera.
struct GroupCamera {
    const Projection* projection = nullptr;
    const Matrix4x4* view = nullptr;
    const Matrix4x4* proj = nullptr;
};

// The cameras of the previous groups of one workload, four to a block, one group a lane: a current
// camera is compared with four at once, each lane in the steps of the one-by-one test and sums.
struct CameraBlock {
    static constexpr uint32_t noGroup = 0xFFFFFFFF;

    alignas(16) float view[16][4] = {};  // element (r, c) at 4 r + c
    alignas(16) float projection[16][4] = {};
    alignas(16) float unitRows[3][3][4] = {};  // [row][x, y, z]: the view's row divided by its length
    alignas(16) float scale[4] = {};           // projection[1][1]
    uint32_t group[4] = {noGroup, noGroup, noGroup, noGroup};
};

struct GroupScratch {
    std::vector<MatchCandidate> candidates;
    std::vector<bool> currentPaired;
    std::vector<bool> previousPaired;
    std::vector<CameraBlock> blocks;
    // The blocks of workload w are [firstBlock[w], firstBlock[w + 1]).
    uint32_t firstBlock[WorkloadQueue::ringSize + 1] = {};
    std::vector<uint32_t> byWorkload;  // previous groups with a camera, by workload, in group order
};

thread_local GroupScratch groupScratch;

bool cutLogEnabled() {
    static const bool enabled = std::getenv("VX_CUT_LOG") != nullptr;
    return enabled;
}

GroupCamera groupCamera(WorkloadQueue& queue, const ProjectionGroup& group) {
    const ProjectionRef& ref = group.refs.front();
    const Workload& workload = queue.workload(ref.workload);
    const Projection& projection = workload.framebufferPairs[ref.pair].projections[ref.projection];
    const DrawData& data = workload.drawData;
    if (projection.transformIndex >= data.viewTransforms.size() ||
        projection.transformIndex >= data.projTransforms.size())
        return {&projection, nullptr, nullptr};
    return {&projection, &data.viewTransforms[projection.transformIndex],
            &data.projTransforms[projection.transformIndex]};
}

// A turn or zoom past these is a cut. 0.86956525 is 1 / 1.15.
constexpr float maximumTurn = 0.25f;
constexpr float maximumZoom = 1.15f;
constexpr float minimumZoom = 0.86956525f;
// Zooms are measured against a previous scale above this.
constexpr float measurableScale = 1e-6f;

// The cut test for a turn measured between the two views.
bool isCut(float turn, const Matrix4x4& currentProjection, const Matrix4x4& previousProjection, float& zoom) {
    const float previousScale = previousProjection[1][1];
    zoom = std::fabs(previousScale) > measurableScale ? std::fabs(currentProjection[1][1] / previousScale) : 1.0f;
    // Written so that a NaN in either makes a cut.
    const bool keep = turn <= maximumTurn && zoom <= maximumZoom && zoom >= minimumZoom;
    return !keep;
}

// Files the previous groups' cameras into blocks by workload, in group order within each.
void fileCameras(WorkloadQueue& queue, const std::vector<ProjectionGroup>& previousGroups, GroupScratch& scratch) {
    constexpr uint32_t workloads = WorkloadQueue::ringSize;
    uint32_t counts[workloads] = {};
    scratch.byWorkload.clear();
    for (uint32_t j = 0; j < previousGroups.size(); j++) {
        const ProjectionGroup& group = previousGroups[j];
        if (group.refs.empty() || group.refs.front().workload >= workloads) continue;
        if (groupCamera(queue, group).view == nullptr) continue;
        counts[group.refs.front().workload]++;
        scratch.byWorkload.push_back(j);
    }
    uint32_t blocks = 0;
    for (uint32_t w = 0; w < workloads; w++) {
        scratch.firstBlock[w] = blocks;
        blocks += (counts[w] + 3) / 4;
    }
    scratch.firstBlock[workloads] = blocks;
    scratch.blocks.assign(blocks, CameraBlock());
    uint32_t filled[workloads] = {};
    for (uint32_t j : scratch.byWorkload) {
        const uint32_t w = previousGroups[j].refs.front().workload;
        const uint32_t slot = filled[w]++;
        CameraBlock& block = scratch.blocks[scratch.firstBlock[w] + slot / 4];
        const uint32_t lane = slot % 4;
        const GroupCamera camera = groupCamera(queue, previousGroups[j]);
        for (int k = 0; k < 16; k++) {
            block.view[k][lane] = (*camera.view)[k / 4][k % 4];
            block.projection[k][lane] = (*camera.proj)[k / 4][k % 4];
        }
        const MatchMaths::UnitColumns turn = MatchMaths::unitColumns(*camera.view);
        alignas(16) float rows[3][4];
        _mm_store_ps(rows[0], turn.x);
        _mm_store_ps(rows[1], turn.y);
        _mm_store_ps(rows[2], turn.z);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) block.unitRows[r][c][lane] = rows[c][r];
        block.scale[lane] = (*camera.proj)[1][1];
        block.group[lane] = j;
    }
}

// Sum over the sixteen elements of |current - previous| in row order, one previous matrix a lane,
// as MatchMaths::absoluteDifference sums them.
__m128 absoluteDifferences(const Matrix4x4& current, const float previous[16][4]) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 sum = _mm_setzero_ps();
    for (int k = 0; k < 16; k++)
        sum = _mm_add_ps(sum,
                         _mm_andnot_ps(sign, _mm_sub_ps(_mm_set1_ps(current[k / 4][k % 4]), _mm_load_ps(previous[k]))));
    return sum;
}

// The turn of MatchMaths::rotationDifference between the current view's unit rows and each lane's.
__m128 turns(const MatchMaths::UnitColumns& current, const float previous[3][3][4]) {
    alignas(16) float x[4], y[4], z[4];
    _mm_store_ps(x, current.x);
    _mm_store_ps(y, current.y);
    _mm_store_ps(z, current.z);
    __m128 sum = _mm_setzero_ps();
    for (int r = 0; r < 3; r++) {
        const __m128 cosine = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x[r]), _mm_load_ps(previous[r][0])),
                                                    _mm_mul_ps(_mm_set1_ps(y[r]), _mm_load_ps(previous[r][1]))),
                                         _mm_mul_ps(_mm_set1_ps(z[r]), _mm_load_ps(previous[r][2])));
        sum = _mm_add_ps(sum, _mm_sub_ps(_mm_set1_ps(1.0f), cosine));
    }
    return sum;
}

}  // namespace

bool isCameraCut(const Matrix4x4& currentView, const Matrix4x4& currentProjection, const Matrix4x4& previousView,
                 const Matrix4x4& previousProjection, float& turn, float& zoom) {
    turn = Math::rotationDifference(currentView, previousView);
    return isCut(turn, currentProjection, previousProjection, zoom);
}

void FrameMatchState::matchProjectionGroups(MatchContext& context, std::vector<ProjectionGroup>& currentGroups,
                                            const std::vector<ProjectionGroup>& previousGroups) {
    GroupScratch& scratch = groupScratch;
    scratch.candidates.clear();
    fileCameras(context.queue, previousGroups, scratch);
    for (uint32_t i = 0; i < currentGroups.size(); i++) {
        if (currentGroups[i].refs.empty()) continue;
        const ProjectionRef& r = currentGroups[i].refs.front();
        const WorkloadMatch& record = context.current.workloadMatches[r.workload];
        if (!record.hasPrevious || record.previousWorkload >= WorkloadQueue::ringSize) continue;
        const GroupCamera current = groupCamera(context.queue, currentGroups[i]);
        if (current.view == nullptr) continue;
        const MatchMaths::UnitColumns currentTurn = MatchMaths::unitColumns(*current.view);
        const bool perspective = current.projection->type == projectionTypePerspective;
        const uint32_t end = scratch.firstBlock[record.previousWorkload + 1];
        for (uint32_t k = scratch.firstBlock[record.previousWorkload]; k < end; k++) {
            const CameraBlock& block = scratch.blocks[k];
            alignas(16) float costs[4], turn[4], zoom[4];
            _mm_store_ps(costs, _mm_add_ps(absoluteDifferences(*current.view, block.view),
                                           absoluteDifferences(*current.proj, block.projection)));
            int kept = 0xF;
            if (perspective) {
                // isCut four at a time; a NaN makes a cut, as there.
                const __m128 turnLanes = turns(currentTurn, block.unitRows);
                const __m128 scale = _mm_load_ps(block.scale);
                const __m128 measurable =
                    _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), scale), _mm_set1_ps(measurableScale));
                const __m128 ratio =
                    _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_div_ps(_mm_set1_ps((*current.proj)[1][1]), scale));
                const __m128 zoomLanes =
                    _mm_or_ps(_mm_and_ps(measurable, ratio), _mm_andnot_ps(measurable, _mm_set1_ps(1.0f)));
                kept = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(turnLanes, _mm_set1_ps(maximumTurn)),
                                                  _mm_and_ps(_mm_cmple_ps(zoomLanes, _mm_set1_ps(maximumZoom)),
                                                             _mm_cmpge_ps(zoomLanes, _mm_set1_ps(minimumZoom)))));
                _mm_store_ps(turn, turnLanes);
                _mm_store_ps(zoom, zoomLanes);
            }
            for (int lane = 0; lane < 4; lane++) {
                if (block.group[lane] == CameraBlock::noGroup) continue;
                if ((kept >> lane) & 1) {
                    scratch.candidates.push_back({i, block.group[lane], costs[lane]});
                } else if (cutLogEnabled()) {
                    std::fprintf(stderr, "[cut] zoom %.3f turn %.3f\n", zoom[lane], turn[lane]);
                }
            }
        }
    }
    scratch.currentPaired.assign(currentGroups.size(), false);
    scratch.previousPaired.assign(previousGroups.size(), false);
    // Once either side is paired through, no candidate is left to take.
    const size_t pairable = std::min(currentGroups.size(), previousGroups.size());
    size_t paired = 0;
    takeByCost(scratch.candidates, [&](const MatchCandidate& candidate) {
        if (scratch.currentPaired[candidate.current] || scratch.previousPaired[candidate.previous]) return true;
        matchGroupPair(context, currentGroups[candidate.current], previousGroups[candidate.previous]);
        scratch.currentPaired[candidate.current] = true;
        scratch.previousPaired[candidate.previous] = true;
        return ++paired < pairable;
    });
}

}  // namespace Zorv
