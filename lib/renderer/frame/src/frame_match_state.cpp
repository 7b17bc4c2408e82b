#include "zorv/frame_match_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame_match_maths.h"
#include "zorv/buffer_uploader.h"
#include "zorv/workload.h"
#include "zorv/workload_queue.h"

namespace Zorv {

std::atomic<uint64_t> matchedPairCount{0};

namespace {

constexpr uint32_t noGroup = 0xFFFFFFFF;
// Same-id transforms farther apart than this in camera space are different objects.
constexpr float maximumIdPairDistance = 300.0f;

const TransformGroup& worldGroup(const Workload& workload, uint32_t transform) {
    static const TransformGroup ungrouped;
    const DrawData& data = workload.drawData;
    if (transform >= data.worldGroupIndices.size()) return ungrouped;
    const uint32_t index = data.worldGroupIndices[transform];
    return index < data.transformGroups.size() ? data.transformGroups[index] : ungrouped;
}

// The view of the first perspective projection, pairs and projections in order.
const Matrix4x4* firstPerspectiveView(const Workload& workload) {
    for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            if (projection.type != projectionTypePerspective) continue;
            if (projection.transformIndex >= workload.drawData.viewTransforms.size()) return nullptr;
            return &workload.drawData.viewTransforms[projection.transformIndex];
        }
    }
    return nullptr;
}

uint32_t vertexCount(const Workload& workload) { return static_cast<uint32_t>(workload.drawData.worldIndices.size()); }

// Vertices are stored grouped by world transform, in transform order.
void vertexRange(const Workload& workload, uint32_t transform, uint32_t& first, uint32_t& count) {
    const std::vector<uint32_t>& firsts = workload.drawData.worldFirstVertexIndices;
    const uint32_t total = vertexCount(workload);
    first = transform < firsts.size() ? std::min(firsts[transform], total) : total;
    const uint32_t end = transform + 1 < firsts.size() ? std::min(firsts[transform + 1], total) : total;
    count = end > first ? end - first : 0;
}

// Whether two ranges of vertices hold the same bits; a range outside its vector has nothing to
// blend and counts as the same.
bool sameFloats(const std::vector<float>& a, uint32_t firstA, const std::vector<float>& b, uint32_t firstB,
                uint32_t vertices, uint32_t perVertex) {
    const size_t length = size_t{vertices} * perVertex;
    const size_t beginA = size_t{firstA} * perVertex;
    const size_t beginB = size_t{firstB} * perVertex;
    if (beginA + length > a.size() || beginB + length > b.size()) return true;
    return std::memcmp(a.data() + beginA, b.data() + beginB, length * sizeof(float)) == 0;
}

// A texture coordinate's change that crossed the wrap of a repeating texture is the short way
// round; a period of 0 or less does not wrap.
float unwrapDelta(float delta, float period) {
    if (!(period > 0.0f) || !(std::fabs(delta) > period * 0.5f)) return delta;
    return delta - std::round(delta / period) * period;
}

// Pointers into the vectors, which only the matching thread changes while it runs.
thread_local DeltaUploadMap deltaUploads;
thread_local std::vector<BufferUploadEntry> deltaUploadList;
// The matches whose decisions and decompositions wait for finishMatches, into records whose
// vectors keep their size until then. Each step runs as one loop over the batch: the steps are
// chains of roots and divisions, and independent iterations fill each other's waits.
struct TranslationDecision {
    TransformMatch* match;
    const Matrix4x4* previous;
    const Matrix4x4* current;
    uint8_t posMode;
};
thread_local std::vector<TranslationDecision> pendingTranslations;
thread_local std::vector<RotationDecision> pendingRotations;
thread_local std::vector<Math::DecompositionJob> pendingDecompositions;

}  // namespace

void WorkloadMatch::reset() {
    viewProjMatches.clear();
    for (uint32_t t : writtenWorld) worldMatches[t].matched = false;
    writtenWorld.clear();
    tileMatches.clear();
    lookAtMatches.clear();
    matchedWorld.clear();
    usedPreviousWorld.clear();
    usedPreviousTiles.clear();
    usedPreviousLookAts.clear();
    previousWorkload = 0;
    hasPrevious = false;
}

void DeltaUploadMap::clear() {
    for (uint32_t workload : workloads_) positions_[workload] = texcoords_[workload] = false;
    workloads_.clear();
}

void DeltaUploadMap::raise(uint32_t workload, bool positions, bool texcoords) {
    if (workload >= capacity || !(positions || texcoords)) return;
    if (!positions_[workload] && !texcoords_[workload]) workloads_.push_back(workload);
    positions_[workload] = positions_[workload] || positions;
    texcoords_[workload] = texcoords_[workload] || texcoords;
}

void Workload::indexMatrixIds() {
    interpolation.resetIndex();
    const size_t count = drawData.worldTransforms.size();
    for (uint32_t t = 0; t < count; t++) {
        const TransformGroup& group = worldGroup(*this, t);
        if (group.id == noGroup) continue;
        if (group.id == 0) {
            interpolation.idZeroTransforms.push_back(t);
        } else if (group.order == 0) {
            interpolation.matrixIdIndex.push_back({group.id, t});
        }
    }
    // Transform order within one id, as the entries were filed. Games mostly file ids in order.
    const auto byIdThenTransform = [](const MatrixIdEntry& a, const MatrixIdEntry& b) {
        return a.id != b.id ? a.id < b.id : a.transform < b.transform;
    };
    std::vector<MatrixIdEntry>& index = interpolation.matrixIdIndex;
    if (!std::is_sorted(index.begin(), index.end(), byIdThenTransform))
        std::sort(index.begin(), index.end(), byIdThenTransform);
}

FrameMatchState::FrameMatchState() : workloadMatches(WorkloadQueue::ringSize) {}

bool FrameMatchState::belongsToGroup(WorkloadQueue& queue, const ProjectionGroup& group,
                                     const ProjectionRef& ref) const {
    const ProjectionRef& first = group.refs.front();
    if (first.workload != ref.workload) return false;
    const Workload& workload = queue.workload(ref.workload);
    const FramebufferPair& a = workload.framebufferPairs[first.pair];
    const FramebufferPair& b = workload.framebufferPairs[ref.pair];
    if (first.pair != ref.pair) {
        const auto usesDepth = [](const FramebufferPair& pair) { return pair.depthRead != 0 || pair.depthWrite == 1; };
        if (usesDepth(a) && usesDepth(b) && a.depthAddress != b.depthAddress) return false;
        if (a.colorAddress != b.colorAddress || a.colorFormat != b.colorFormat || a.colorSiz != b.colorSiz ||
            a.colorWidth != b.colorWidth)
            return false;
    }
    const uint32_t i = a.projections[first.projection].transformIndex;
    const uint32_t j = b.projections[ref.projection].transformIndex;
    const DrawData& data = workload.drawData;
    if (i >= data.viewTransforms.size() || j >= data.viewTransforms.size()) return i == j;
    constexpr float tolerance = 1e-6f;
    return MatchMaths::absoluteDifference(data.viewTransforms[i], data.viewTransforms[j]) <= tolerance &&
           MatchMaths::absoluteDifference(data.projTransforms[i], data.projTransforms[j]) <= tolerance;
}

void FrameMatchState::build(WorkloadQueue& queue, const uint32_t* indices, uint32_t count) {
    valid = false;
    // Spare groups are taken from the back: stacked in reverse, a steady stream of passes gives
    // each group its role of the pass before, and with it lists of the size that role needs.
    for (std::vector<ProjectionGroup>* groups : {&orthographicGroups, &perspectiveGroups}) {
        for (auto group = groups->rbegin(); group != groups->rend(); ++group) {
            group->refs.clear();
            group->drawCallKeys.clear();
            group->transformKeys.clear();
            group->keyed = false;
            spareGroups.push_back(std::move(*group));
        }
        groups->clear();
    }
    workloads.assign(indices, indices + count);

    for (uint32_t w : workloads) {
        const Workload& workload = queue.workload(w);
        for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
            const FramebufferPair& pair = workload.framebufferPairs[p];
            for (uint32_t j = 0; j < pair.projectionCount; j++) {
                const uint32_t type = pair.projections[j].type;
                std::vector<ProjectionGroup>* groups = type == projectionTypePerspective    ? &perspectiveGroups
                                                       : type == projectionTypeOrthographic ? &orthographicGroups
                                                                                            : nullptr;
                if (groups == nullptr) continue;
                const ProjectionRef ref{w, p, j};
                const auto found = std::find_if(groups->begin(), groups->end(), [&](const ProjectionGroup& group) {
                    return belongsToGroup(queue, group, ref);
                });
                if (found != groups->end()) {
                    found->refs.push_back(ref);
                    continue;
                }
                if (spareGroups.empty()) {
                    groups->emplace_back();
                } else {
                    groups->push_back(std::move(spareGroups.back()));
                    spareGroups.pop_back();
                }
                groups->back().refs.push_back(ref);
            }
        }
    }

    scene = PresetScene();

    for (const ProjectionGroup& group : perspectiveGroups) {
        for (const ProjectionRef& ref : group.refs) {
            Workload& workload = queue.workload(ref.workload);
            Projection& projection = workload.framebufferPairs[ref.pair].projections[ref.projection];
            for (const LightRecord& light : workload.lightRecords) projection.addLightEstimate(light);
        }
    }

    // Fresh records that keep their memory, so that a steady stream of passes does not allocate.
    workloadMatches.resize(WorkloadQueue::ringSize);
    for (WorkloadMatch& match : workloadMatches) match.reset();
}

bool FrameMatchState::anyFreeCamera(WorkloadQueue& queue) const {
    return std::any_of(workloads.begin(), workloads.end(),
                       [&](uint32_t w) { return queue.workload(w).debuggerCamera.enabled != 0; });
}

void FrameMatchState::matchTransform(Workload& current, const Workload& previous, WorkloadMatch& record,
                                     const WorkloadMatch* older, uint32_t a, uint32_t b, DeltaFlags& flags) {
    if (a >= record.worldMatches.size() || b >= record.usedPreviousWorld.size()) return;
    // The record may hold what an earlier pass left: it continues a matched older record or
    // starts afresh.
    TransformMatch& match = record.worldMatches[a];
    record.writtenWorld.push_back(a);
    const TransformMatch* history =
        older != nullptr && b < older->worldMatches.size() && older->worldMatches[b].matched ? &older->worldMatches[b]
                                                                                             : nullptr;
    if (history != nullptr) {
        match.continueFrom(*history);
    } else {
        match = TransformMatch();
    }
    const TransformGroup& group = worldGroup(current, a);
    const Matrix4x4& mp = previous.drawData.worldTransforms[b];
    const Matrix4x4& mc = current.drawData.worldTransforms[a];
    match.decidePerspective(mp, mc, group.persp);
    pendingTranslations.push_back({&match, &mp, &mc, group.pos});
    pendingRotations.push_back({&match, &mp, &mc, group.rot, group.sca, group.skew});
    if (Math::DecomposedTransform* slot = match.advanceDecomposition(group.mode))
        pendingDecompositions.push_back({&mc, slot});
    // Batches small enough that their matrices are still in the cache.
    if (pendingTranslations.size() >= 64) finishMatches();
    match.previousIndex = b;
    match.matched = true;
    record.matchedWorld[a] = true;
    record.usedPreviousWorld[b] = true;

    uint32_t s, n, sp, np;
    vertexRange(current, a, s, n);
    vertexRange(previous, b, sp, np);
    if (n != np) return;

    DrawData& cd = current.drawData;
    const DrawData& pd = previous.drawData;
    bool positionsDiffer = false;
    if (group.vert != 0 || group.tc == 2) positionsDiffer = !sameFloats(cd.positions, s, pd.positions, sp, n, 3);
    if (group.vert != 0 && positionsDiffer && n > 0) {
        if (cd.positionVelocities.size() < cd.positions.size()) cd.positionVelocities.resize(cd.positions.size());
        // Through pointers of their own the compiler checks once that the arrays do not overlap
        // and subtracts four at a time.
        float* velocities = cd.positionVelocities.data() + size_t{3} * s;
        const float* now = cd.positions.data() + size_t{3} * s;
        const float* before = pd.positions.data() + size_t{3} * sp;
        for (uint32_t k = 0; k < 3 * n; k++) velocities[k] = now[k] - before[k];
        flags.positions = true;
    }
    if (group.tc == 0) return;
    const bool texcoordsEqual = sameFloats(cd.texcoords, s, pd.texcoords, sp, n, 2);
    if (!(group.tc == 2 && positionsDiffer) && !texcoordsEqual && n > 0) {
        if (cd.texcoordVelocities.size() < cd.texcoords.size()) cd.texcoordVelocities.resize(cd.texcoords.size());
        const float periods[2] = {current.texcoordWrap.s, current.texcoordWrap.t};
        for (uint32_t k = 0; k < 2 * n; k++) {
            const float delta = cd.texcoords[2 * s + k] - pd.texcoords[2 * sp + k];
            cd.texcoordVelocities[2 * s + k] = unwrapDelta(delta, periods[k % 2]);
        }
    }
    flags.texcoords = true;
}

void FrameMatchState::finishMatches() {
    for (const TranslationDecision& p : pendingTranslations) p.match->decideTranslation(*p.previous, *p.current, p.posMode);
    pendingTranslations.clear();
    decideRotations(pendingRotations.data(), pendingRotations.size());
    pendingRotations.clear();
    Math::decomposeAll(pendingDecompositions.data(), pendingDecompositions.size());
    pendingDecompositions.clear();
}

void FrameMatchState::matchPrevious(RenderWorker* worker, WorkloadQueue& queue, const FrameMatchState& previous,
                                    BufferUploader& uploader, bool& uploaded, bool& tilesChanged,
                                    bool& lookAtsChanged) {
    tilesChanged = false;
    lookAtsChanged = false;
    valid = true;
    deltaUploads.clear();

    const size_t paired = std::min(workloads.size(), previous.workloads.size());
    for (size_t i = 0; i < paired; i++) {
        WorkloadMatch& record = workloadMatches[workloads[i]];
        record.previousWorkload = previous.workloads[i];
        record.hasPrevious = true;
        Workload& current = queue.workload(workloads[i]);
        const Workload& prior = queue.workload(record.previousWorkload);
        const DrawData& cd = current.drawData;
        const DrawData& pd = prior.drawData;
        record.viewProjMatches.assign(cd.viewProjTransforms.size(), TransformMatch());
        record.worldMatches.resize(cd.worldTransforms.size());
        record.matchedWorld.assign(cd.worldTransforms.size(), false);
        record.tileMatches.assign(cd.rdpTiles.size(), TileMatch());
        record.lookAtMatches.assign(cd.rspLookAt.size(), LookAtMatch());
        record.usedPreviousWorld.assign(pd.worldTransforms.size(), false);
        record.usedPreviousTiles.assign(pd.rdpTiles.size(), false);
        record.usedPreviousLookAts.assign(pd.rspLookAt.size(), false);
        current.indexMatrixIds();

        const WorkloadMatch& priorRecord = previous.workloadMatches[record.previousWorkload];
        const WorkloadMatch* older = previous.valid && priorRecord.hasPrevious ? &priorRecord : nullptr;
        const Matrix4x4* currentCamera = firstPerspectiveView(current);
        const Matrix4x4* previousCamera = firstPerspectiveView(prior);
        const bool cameraKnown = currentCamera != nullptr && previousCamera != nullptr;

        // Both indexes run in ascending id order, equal ids in transform order.
        DeltaFlags flags;
        const std::vector<MatrixIdEntry>& ci = current.interpolation.matrixIdIndex;
        const std::vector<MatrixIdEntry>& pi = prior.interpolation.matrixIdIndex;
        for (size_t x = 0, y = 0; x < ci.size() && y < pi.size();) {
            if (ci[x].id != pi[y].id) {
                (ci[x].id < pi[y].id ? x : y)++;
                continue;
            }
            const uint32_t a = ci[x++].transform;
            const uint32_t b = pi[y++].transform;
            if (cameraKnown) {
                const Vector3 pa = MatchMaths::originUnder(cd.worldTransforms[a], *currentCamera);
                const Vector3 pb = MatchMaths::originUnder(pd.worldTransforms[b], *previousCamera);
                if (MatchMaths::norm(pa - pb) > maximumIdPairDistance) continue;
            }
            matchTransform(current, prior, record, older, a, b, flags);
        }
        deltaUploads.raise(workloads[i], flags.positions, flags.texcoords);
        finishMatches();
        for (uint32_t t : current.interpolation.idZeroTransforms) {
            if (t >= record.worldMatches.size()) continue;
            record.worldMatches[t] = TransformMatch();
            record.matchedWorld[t] = false;
        }
    }

    MatchContext context{queue, *this, previous, deltaUploads, tilesChanged, lookAtsChanged};
    matchProjectionGroups(context, perspectiveGroups, previous.perspectiveGroups);
    matchProjectionGroups(context, orthographicGroups, previous.orthographicGroups);

    uploaded = false;
    if (deltaUploads.empty()) return;
    deltaUploadList.clear();
    for (uint32_t w : deltaUploads.workloads()) {
        Workload& workload = queue.workload(w);
        DrawData& data = workload.drawData;
        const auto whole = [&](UploadVector vector) {
            deltaUploadList.push_back(
                workload.drawBuffers.uploadEntry(data, vector, UploadRange{0, data.elementCount(vector)}));
        };
        if (deltaUploads.positions(w)) whole(UploadVector::positionVelocities);
        if (deltaUploads.texcoords(w)) whole(UploadVector::texcoordVelocities);
    }
    uploader.submit(worker, deltaUploadList);
    uploaded = true;
}

}  // namespace Zorv
