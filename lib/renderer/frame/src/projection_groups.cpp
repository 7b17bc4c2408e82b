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

// A previous group as every current group compares with it: its workload, camera and the unit
// rows of its view.
struct PreviousCamera {
    uint32_t workload = 0;
    GroupCamera camera;
    MatchMaths::UnitColumns turn{};
};

struct GroupScratch {
    std::vector<MatchCandidate> candidates;
    std::vector<bool> currentPaired;
    std::vector<bool> previousPaired;
    std::vector<PreviousCamera> previousCameras;  // of each previous group, or no view for an empty one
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
    return {&projection, &data.viewTransforms[projection.transformIndex], &data.projTransforms[projection.transformIndex]};
}

// The cut test for a turn measured between the two views.
bool isCut(float turn, const Matrix4x4& currentProjection, const Matrix4x4& previousProjection, float& zoom) {
    const float previousScale = previousProjection[1][1];
    zoom = std::fabs(previousScale) > 1e-6f ? std::fabs(currentProjection[1][1] / previousScale) : 1.0f;
    // Written so that a NaN in either makes a cut. 0.86956525 is 1 / 1.15.
    const bool keep = turn <= 0.25f && zoom <= 1.15f && zoom >= 0.86956525f;
    return !keep;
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
    // Each previous camera once, not once per pair of groups.
    scratch.previousCameras.clear();
    for (const ProjectionGroup& group : previousGroups) {
        PreviousCamera& previous = scratch.previousCameras.emplace_back();
        if (group.refs.empty()) continue;
        previous.workload = group.refs.front().workload;
        previous.camera = groupCamera(context.queue, group);
        if (previous.camera.view != nullptr) previous.turn = MatchMaths::unitColumns(*previous.camera.view);
    }
    for (uint32_t i = 0; i < currentGroups.size(); i++) {
        if (currentGroups[i].refs.empty()) continue;
        const ProjectionRef& r = currentGroups[i].refs.front();
        const WorkloadMatch& record = context.current.workloadMatches[r.workload];
        if (!record.hasPrevious) continue;
        const GroupCamera current = groupCamera(context.queue, currentGroups[i]);
        if (current.view == nullptr) continue;
        const MatchMaths::UnitColumns currentTurn = MatchMaths::unitColumns(*current.view);
        const bool perspective = current.projection->type == projectionTypePerspective;
        for (uint32_t j = 0; j < previousGroups.size(); j++) {
            const PreviousCamera& previous = scratch.previousCameras[j];
            if (previous.camera.view == nullptr || previous.workload != record.previousWorkload) continue;
            if (perspective) {
                const float turn = MatchMaths::rotationDifference(currentTurn, previous.turn);
                float zoom = 0.0f;
                if (isCut(turn, *current.proj, *previous.camera.proj, zoom)) {
                    if (cutLogEnabled()) std::fprintf(stderr, "[cut] zoom %.3f turn %.3f\n", zoom, turn);
                    continue;
                }
            }
            const float cost = MatchMaths::absoluteDifference(*current.view, *previous.camera.view) +
                               MatchMaths::absoluteDifference(*current.proj, *previous.camera.proj);
            scratch.candidates.push_back({i, j, cost});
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
