/*
 * Pairs the workloads of the current pass with those of the previous one, position by position,
 * and matches their transforms so that motion between the two can be derived. build comes first:
 * it groups projections that share targets and matrices and resets the records. matchPrevious then
 * walks two id-sorted indexes, lets TransformPairing fill records and vertex velocities, and goes
 * on to the projection groups. Decisions and decompositions queue in per-thread scratch until
 * finishMatches works them off in batches. Workloads whose velocities changed are noted in a
 * DeltaUploadMap, and their vectors are uploaded last.
 */
#include "zorv/frame_match_state.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "frame_match_maths.h"
#include "zorv/buffer_uploader.h"
#include "zorv/workload.h"
#include "zorv/workload_queue.h"

namespace Zorv {

std::atomic<uint64_t> matchedPairCount{0};

namespace {

// The group id that keeps a transform out of both lists indexMatrixIds fills, and so out of the
// pairing by id.
constexpr uint32_t noGroup = 0xFFFFFFFF;
// Same-id transforms farther apart than this in camera space are different objects.
constexpr float maximumIdPairDistance = 300.0f;

// The view of the first perspective projection, pairs and projections in order.
const Matrix4x4* firstPerspectiveView(const Workload& workload) {
    // The first perspective projection decides alone: if its transform index is out of range the
    // result is nullptr, and later projections are not tried. The pointer leads into
    // viewTransforms and holds until that vector is changed.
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

// The `count` floats of a range from `first` (`perVertex` a vertex) of `size` floats, or nullptr
// when the range lies outside them: it then has nothing to blend and counts as unchanged.
const float* vertexFloats(const float* values, size_t size, uint32_t first, uint32_t count, uint32_t perVertex) {
    // Widened before multiplying, so that a large first vertex cannot wrap in 32 bits. With 30
    // floats at three a vertex, first 8 and count 2 end at exactly 30 and fit; count 3 would end
    // at 33 and gives nullptr.
    const size_t begin = size_t{first} * perVertex;
    return begin + size_t{count} * perVertex <= size ? values + begin : nullptr;
}

// Whether the floats hold the same bits, four at a time without an early exit: a transform has
// a few vertices, and the compiler's own loop spends more on checks than on them.
bool sameBits(const float* a, const float* b, size_t count) {
    // Collects the XOR of each block, so a bit that differs anywhere stays set to the end.
    // Comparing bits and not values means 0.0 and -0.0 differ, while a NaN equals its exact copy.
    __m128i differ = _mm_setzero_si128();
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        differ = _mm_or_si128(differ, _mm_xor_si128(x, y));
    }
    // The last one to three floats, which do not fill a register.
    uint32_t rest = 0;
    for (; k < count; k++) rest |= std::bit_cast<uint32_t>(a[k]) ^ std::bit_cast<uint32_t>(b[k]);
    // A lane of `differ` that is still zero compares as all ones, so the mask is 0xFFFF only when
    // the four lanes are all zero.
    return rest == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
}

// out = now - before, element by element, four at a time; the arrays do not overlap.
void subtract(float* out, const float* now, const float* before, size_t count) {
    size_t k = 0;
    for (; k + 4 <= count; k += 4) _mm_storeu_ps(out + k, _mm_sub_ps(_mm_loadu_ps(now + k), _mm_loadu_ps(before + k)));
    // Finishes what is left after the blocks of four: three vertices have nine floats, two blocks
    // and one single.
    for (; k < count; k++) out[k] = now[k] - before[k];
}

// A texture coordinate's change that crossed the wrap of a repeating texture is the short way
// round; a period of 0 or less does not wrap.
float unwrapDelta(float delta, float period) {
    // Written as negations so that a NaN period or delta also returns the delta untouched. A
    // change of exactly half a period is left alone.
    if (!(period > 0.0f) || !(std::fabs(delta) > period * 0.5f)) return delta;
    // Takes off the nearest whole number of periods: with a period of 32, a delta of 30 rounds to
    // one period and becomes -2, and -50 rounds to -2 periods and becomes 14.
    return delta - std::round(delta / period) * period;
}

// The per-thread scratch of the matching, reached once per match. The matches wait in
// `decisions` for finishMatches, which makes their decisions and decompositions in one batch:
// each is a chain of roots and divisions, and four independent ones fill each other's waits. Their
// records' vectors keep their size until then.
struct MatchScratch {
    // Each entry points at a match record and two world matrices, so none of the vectors holding
    // them may be resized between TransformPairing::match and finishMatches.
    std::vector<MatchDecision> decisions;
    std::vector<Math::DecompositionJob> decompositions;
    DeltaUploadMap deltaUploads;
    std::vector<BufferUploadEntry> deltaUploadList;
};

// Being per thread, queued matches are only finished by a finishMatches on the thread that queued
// them.
thread_local MatchScratch matchScratch;

}  // namespace

void WorkloadMatch::reset() {
    viewProjMatches.clear();
    // Visits only the records written since the last reset. Dropping `matched` is enough, since
    // match either continues a matched older record or builds a fresh one before using the rest.
    // The loop has to come before writtenWorld is cleared.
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
    // Lowers just the flags of the listed workloads, which are the only ones raise can have set;
    // the list has to be emptied after this, not before.
    for (uint32_t workload : workloads_) positions_[workload] = texcoords_[workload] = false;
    workloads_.clear();
}

void DeltaUploadMap::raise(uint32_t workload, bool positions, bool texcoords) {
    // An index beyond the flag arrays, or a call with nothing to raise, leaves the map as it was.
    if (workload >= capacity || !(positions || texcoords)) return;
    // Tested before the flags are set below, so a workload enters the list once however often it
    // is raised.
    if (!positions_[workload] && !texcoords_[workload]) workloads_.push_back(workload);
    positions_[workload] = positions_[workload] || positions;
    texcoords_[workload] = texcoords_[workload] || texcoords;
}

// Files the transforms by their group's matrix id for the merge walk in matchPrevious, which needs
// ascending ids. Groups with a nonzero id and a nonzero order go into neither list.
void Workload::indexMatrixIds() {
    interpolation.resetIndex();
    const uint32_t count = static_cast<uint32_t>(drawData.worldTransforms.size());
    // Transforms past the group indices have no group, as when they are matched.
    const uint32_t grouped = std::min(count, static_cast<uint32_t>(drawData.worldGroupIndices.size()));
    const uint32_t* indices = drawData.worldGroupIndices.data();
    const TransformGroup* groups = drawData.transformGroups.data();
    const size_t groupCount = drawData.transformGroups.size();
    std::vector<MatrixIdEntry>& index = interpolation.matrixIdIndex;
    // Entries are filed in transform order, so they are sorted while their ids do not fall.
    bool sorted = true;
    for (uint32_t t = 0; t < grouped; t++) {
        // An index past the group list names no group, so the transform is left out.
        if (indices[t] >= groupCount) continue;
        const TransformGroup& group = groups[indices[t]];
        if (group.id == noGroup) continue;
        if (group.id == 0) {
            // Id 0 does not identify a transform; matchPrevious puts the records of these back to
            // unmatched.
            interpolation.idZeroTransforms.push_back(t);
        } else if (group.order == 0) {
            // Ids 5, 7, 7, 9 keep this true and spare the sort; 5, 9, 7 makes it false at the 7,
            // and it stays false.
            sorted = sorted && (index.empty() || index.back().id <= group.id);
            index.push_back({group.id, t});
        }
    }
    // Transform order within one id, as the entries were filed. Games mostly file ids in order.
    if (!sorted) {
        // std::sort does not keep equal elements in order, so the transform index has to break
        // ties.
        std::sort(index.begin(), index.end(), [](const MatrixIdEntry& a, const MatrixIdEntry& b) {
            return a.id != b.id ? a.id < b.id : a.transform < b.transform;
        });
    }
}

// One record per slot of the queue's ring, so that a workload's index is also the index of its
// record.
FrameMatchState::FrameMatchState() : workloadMatches(WorkloadQueue::ringSize) {}

// Compares with the group's first member only, so small differences cannot add up along a chain of
// members. The group must hold at least one reference.
bool FrameMatchState::belongsToGroup(WorkloadQueue& queue, const ProjectionGroup& group,
                                     const ProjectionRef& ref) const {
    const ProjectionRef& first = group.refs.front();
    if (first.workload != ref.workload) return false;
    const Workload& workload = queue.workload(ref.workload);
    const FramebufferPair& a = workload.framebufferPairs[first.pair];
    const FramebufferPair& b = workload.framebufferPairs[ref.pair];
    // Two projections of one framebuffer pair share its targets, which leaves only the matrices to
    // compare.
    if (first.pair != ref.pair) {
        const auto usesDepth = [](const FramebufferPair& pair) { return pair.depthRead != 0 || pair.depthWrite == 1; };
        // The depth address counts only when both pairs use depth; otherwise it says nothing about
        // whether they draw to the same place.
        if (usesDepth(a) && usesDepth(b) && a.depthAddress != b.depthAddress) return false;
        if (a.colorAddress != b.colorAddress || a.colorFormat != b.colorFormat || a.colorSiz != b.colorSiz ||
            a.colorWidth != b.colorWidth)
            return false;
    }
    const uint32_t i = a.projections[first.projection].transformIndex;
    const uint32_t j = b.projections[ref.projection].transformIndex;
    const DrawData& data = workload.drawData;
    // Without matrices for both there is nothing to compare, and only the same index counts as the
    // same projection.
    if (i >= data.viewTransforms.size() || j >= data.viewTransforms.size()) return i == j;
    // The limit for the sum of the sixteen element differences of a matrix, not for each element.
    constexpr float tolerance = 1e-6f;
    return MatchMaths::absoluteDifferenceWithin(data.viewTransforms[i], data.viewTransforms[j], tolerance) &&
           MatchMaths::absoluteDifferenceWithin(data.projTransforms[i], data.projTransforms[j], tolerance);
}

void FrameMatchState::build(WorkloadQueue& queue, const uint32_t* indices, uint32_t count) {
    // Stays false until matchPrevious runs, so that a later pass does not continue from records
    // that were never filled.
    valid = false;
    // Spare groups are taken from the back: stacked in reverse, a steady stream of passes gives
    // each group its role of the pass before, and with it lists of the size that role needs.
    for (std::vector<ProjectionGroup>* groups : {&orthographicGroups, &perspectiveGroups}) {
        for (auto group = groups->rbegin(); group != groups->rend(); ++group) {
            // Clearing keeps the lists' memory, which is the point of handing the group on as a
            // spare.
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
                // Projections of other types join no group and are not matched through one.
                if (groups == nullptr) continue;
                const ProjectionRef ref{w, p, j};
                // The workload first: most groups of a pass are another workload's.
                const auto found = std::find_if(groups->begin(), groups->end(), [&](const ProjectionGroup& group) {
                    return group.refs.front().workload == w && belongsToGroup(queue, group, ref);
                });
                if (found != groups->end()) {
                    found->refs.push_back(ref);
                    continue;
                }
                if (spareGroups.empty()) {
                    groups->emplace_back();
                } else {
                    // Takes the spare from the back, as the reversed stacking above expects.
                    groups->push_back(std::move(spareGroups.back()));
                    spareGroups.pop_back();
                }
                // Has to happen before the next search: both the search and belongsToGroup read
                // refs.front(), so no group may stay empty.
                groups->back().refs.push_back(ref);
            }
        }
    }

    scene = PresetScene();

    for (const ProjectionGroup& group : perspectiveGroups) {
        for (const ProjectionRef& ref : group.refs) {
            Workload& workload = queue.workload(ref.workload);
            Projection& projection = workload.framebufferPairs[ref.pair].projections[ref.projection];
            // Each perspective projection is given the light records of its whole workload.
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

// Holds plain pointers and sizes into the workload's vectors, so those must not be resized while a
// pairing is in use. Growing the velocity vectors in match is fine, as they are not among them.
// The number of world indices serves as the number of vertices.
FrameMatchState::TransformPairing::Side::Side(const Workload& workload)
    : worlds(workload.drawData.worldTransforms.data()),
      firsts(workload.drawData.worldFirstVertexIndices.data()),
      firstCount(workload.drawData.worldFirstVertexIndices.size()),
      vertexTotal(static_cast<uint32_t>(workload.drawData.worldIndices.size())),
      positions(workload.drawData.positions.data()),
      positionFloats(workload.drawData.positions.size()),
      texcoords(workload.drawData.texcoords.data()),
      texcoordFloats(workload.drawData.texcoords.size()) {}

// A transform's vertices run up to the first vertex of the next one, or to the total for the last.
// With firsts 0, 4, 10 and 12 vertices, transform 1 gets first 4 and count 6, transform 2 gets 10
// and 2, and transform 3, past the list, gets 12 and 0. Firsts that fall give a count of 0 instead
// of wrapping.
void FrameMatchState::TransformPairing::Side::vertexRange(uint32_t transform, uint32_t& first, uint32_t& count) const {
    first = transform < firstCount ? std::min(firsts[transform], vertexTotal) : vertexTotal;
    const uint32_t end = transform + 1 < firstCount ? std::min(firsts[transform + 1], vertexTotal) : vertexTotal;
    count = end > first ? end - first : 0;
}

// Takes the addresses and sizes of the record's vectors at once, so matchPrevious sizes them
// before making the pairing.
FrameMatchState::TransformPairing::TransformPairing(Workload& current, const Workload& previous, WorkloadMatch& record,
                                                    const WorkloadMatch* older)
    : currentWorkload(current),
      current(current),
      previous(previous),
      groups(current.drawData),
      record(record),
      records(record.worldMatches.data()),
      recordCount(record.worldMatches.size()),
      previousCount(record.usedPreviousWorld.size()) {
    if (older != nullptr) {
        olderRecords = older->worldMatches.data();
        olderCount = older->worldMatches.size();
    }
}

void FrameMatchState::TransformPairing::match(uint32_t a, uint32_t b) {
    // A pair outside either side is dropped without leaving a mark.
    if (a >= recordCount || b >= previousCount) return;
    MatchScratch& scratch = matchScratch;
    // The record may hold what an earlier pass left: it continues a matched older record or
    // starts afresh.
    TransformMatch& match = records[a];
    // Noted so that the next reset finds this record without going through the others.
    record.writtenWorld.push_back(a);
    if (b < olderCount && olderRecords[b].matched) {
        match.continueFrom(olderRecords[b]);
    } else {
        // Made in place: an assignment builds the fresh record on the stack and copies it.
        std::construct_at(&match);
    }
    const TransformGroup& group = groups[a];
    const Matrix4x4& mp = previous.worlds[b];
    const Matrix4x4& mc = current.worlds[a];
    // Decided at once, while rotation, scale, skew and position are queued with the group's
    // settings for finishMatches.
    match.decidePerspective(mp, mc, group.persp);
    scratch.decisions.push_back({&match, &mp, &mc, group.rot, group.sca, group.skew, group.pos});
    // A null slot means that this match needs no new decomposition.
    if (Math::DecomposedTransform* slot = match.advanceDecomposition(group.mode))
        scratch.decompositions.push_back({&mc, slot});
    // Batches small enough that their matrices are still in the cache.
    if (scratch.decisions.size() >= 64) finishMatches();
    // Written after the record was continued or rebuilt above, which would otherwise overwrite
    // them.
    match.previousIndex = b;
    match.matched = true;
    record.matchedWorld[a] = true;
    record.usedPreviousWorld[b] = true;

    uint32_t s, n, sp, np;
    current.vertexRange(a, s, n);
    previous.vertexRange(b, sp, np);
    // With different vertex counts there is no vertex-to-vertex pairing to take differences from;
    // the transform itself stays matched.
    if (n != np || (group.vert == 0 && group.tc == 0)) return;

    DrawData& cd = currentWorkload.drawData;
    bool positionsDiffer = false;
    // Setting 2 for texture coordinates depends on whether the positions moved, so they are
    // compared even when no position velocities are wanted.
    if (group.vert != 0 || group.tc == 2) {
        const float* now = vertexFloats(current.positions, current.positionFloats, s, n, 3);
        const float* before = vertexFloats(previous.positions, previous.positionFloats, sp, n, 3);
        positionsDiffer = now != nullptr && before != nullptr && !sameBits(now, before, size_t{3} * n);
        if (group.vert != 0 && positionsDiffer) {
            // Grown to cover the whole position array; the new floats are zero, so vertices
            // without a match have no velocity.
            if (cd.positionVelocities.size() < current.positionFloats)
                cd.positionVelocities.resize(current.positionFloats);
            subtract(cd.positionVelocities.data() + size_t{3} * s, now, before, size_t{3} * n);
            flags.positions = true;
        }
    }
    if (group.tc == 0) return;
    const float* now = vertexFloats(current.texcoords, current.texcoordFloats, s, n, 2);
    const float* before = vertexFloats(previous.texcoords, previous.texcoordFloats, sp, n, 2);
    const bool texcoordsEqual = now == nullptr || before == nullptr || sameBits(now, before, size_t{2} * n);
    // With setting 2, a transform whose positions moved gets no texture coordinate velocities
    // here.
    if (!(group.tc == 2 && positionsDiffer) && !texcoordsEqual) {
        if (cd.texcoordVelocities.size() < current.texcoordFloats) cd.texcoordVelocities.resize(current.texcoordFloats);
        const float periods[2] = {currentWorkload.texcoordWrap.s, currentWorkload.texcoordWrap.t};
        float* velocities = cd.texcoordVelocities.data() + size_t{2} * s;
        // The floats alternate between the two coordinates, so even ones wrap by the first period
        // and odd ones by the second.
        for (uint32_t k = 0; k < 2 * n; k++) velocities[k] = unwrapDelta(now[k] - before[k], periods[k % 2]);
    }
    flags.texcoords = true;
}

// Matches a single pair outside the walk by id and adds its flags to the caller's without lowering
// any. Its decision may still be queued on return, so a finishMatches has to follow.
void FrameMatchState::matchTransform(Workload& current, const Workload& previous, WorkloadMatch& record,
                                     const WorkloadMatch* older, uint32_t a, uint32_t b, DeltaFlags& flags) {
    TransformPairing pairing(current, previous, record, older);
    pairing.match(a, b);
    flags.positions = flags.positions || pairing.flags.positions;
    flags.texcoords = flags.texcoords || pairing.flags.texcoords;
}

// Works off the calling thread's queue. Both lists are emptied afterwards, so that no pointer into
// records or matrices remains and nothing is decided twice; their memory stays.
void FrameMatchState::finishMatches() {
    MatchScratch& scratch = matchScratch;
    decideTranslations(scratch.decisions.data(), scratch.decisions.size());
    decideRotations(scratch.decisions.data(), scratch.decisions.size());
    scratch.decisions.clear();
    Math::decomposeAll(scratch.decompositions.data(), scratch.decompositions.size());
    scratch.decompositions.clear();
}

void FrameMatchState::matchPrevious(RenderWorker* worker, WorkloadQueue& queue, const FrameMatchState& previous,
                                    BufferUploader& uploader, bool& uploaded, bool& tilesChanged,
                                    bool& lookAtsChanged) {
    tilesChanged = false;
    lookAtsChanged = false;
    valid = true;
    DeltaUploadMap& deltaUploads = matchScratch.deltaUploads;
    deltaUploads.clear();

    // Workloads are paired by position, so with three now and two before the third stays without a
    // previous one, as build's reset left it.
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
        // Only resized, unlike the lists around it: old contents may remain, and the matched flag
        // tells which records count.
        record.worldMatches.resize(cd.worldTransforms.size());
        record.matchedWorld.assign(cd.worldTransforms.size(), false);
        record.tileMatches.assign(cd.rdpTiles.size(), TileMatch());
        record.lookAtMatches.assign(cd.rspLookAt.size(), LookAtMatch());
        record.usedPreviousWorld.assign(pd.worldTransforms.size(), false);
        record.usedPreviousTiles.assign(pd.rdpTiles.size(), false);
        record.usedPreviousLookAts.assign(pd.rspLookAt.size(), false);
        // Only the current side is indexed here. The prior workload is read with the index it
        // already has.
        current.indexMatrixIds();

        const WorkloadMatch& priorRecord = previous.workloadMatches[record.previousWorkload];
        // Continuing makes sense only if the previous pass was itself matched and this workload
        // had a partner in it; otherwise there is no earlier record to go on from.
        const WorkloadMatch* older = previous.valid && priorRecord.hasPrevious ? &priorRecord : nullptr;
        const Matrix4x4* currentCamera = firstPerspectiveView(current);
        const Matrix4x4* previousCamera = firstPerspectiveView(prior);
        const bool cameraKnown = currentCamera != nullptr && previousCamera != nullptr;

        // Both indexes run in ascending id order, equal ids in transform order.
        TransformPairing pairing(current, prior, record, older);
        const MatrixIdEntry* ci = current.interpolation.matrixIdIndex.data();
        const MatrixIdEntry* pi = prior.interpolation.matrixIdIndex.data();
        const size_t currentIds = current.interpolation.matrixIdIndex.size();
        const size_t previousIds = prior.interpolation.matrixIdIndex.size();
        const Matrix4x4* currentWorlds = cd.worldTransforms.data();
        const Matrix4x4* previousWorlds = pd.worldTransforms.data();
        // The identity only fills the place when a camera is missing; the distance test below is
        // then skipped.
        const MatchMaths::MatrixRows currentView(cameraKnown ? *currentCamera : Matrix4x4::identity());
        const MatchMaths::MatrixRows previousView(cameraKnown ? *previousCamera : Matrix4x4::identity());
        for (size_t x = 0, y = 0; x < currentIds && y < previousIds;) {
            // The records of the pairs a few ahead.
            constexpr size_t ahead = 6;
            if (x + ahead < currentIds) pairing.prefetchCurrent(ci[x + ahead].transform);
            if (y + ahead < previousIds) pairing.prefetchOlder(pi[y + ahead].transform);
            // The side with the smaller id steps on, as the other side can no longer contain it.
            // Ids 3, 5, 5 against 5, 5, 8 pass over the 3 and then pair the fives in order.
            if (ci[x].id != pi[y].id) {
                (ci[x].id < pi[y].id ? x : y)++;
                continue;
            }
            // Both sides advance before the distance test, so a pair that is turned down uses up
            // both entries and neither is tried with the next of the same id.
            const uint32_t a = ci[x++].transform;
            const uint32_t b = pi[y++].transform;
            // Compares where the two origins lie in front of their own cameras, so that camera
            // motion alone does not separate a pair. A distance of exactly 300 still passes.
            if (cameraKnown &&
                MatchMaths::norm3(_mm_sub_ps(currentView.origin(currentWorlds[a]),
                                             previousView.origin(previousWorlds[b]))) > maximumIdPairDistance)
                continue;
            pairing.match(a, b);
        }
        // Raised once per workload, after its walk, with what its pairs have gathered.
        deltaUploads.raise(workloads[i], pairing.flags.positions, pairing.flags.texcoords);
        for (uint32_t t : current.interpolation.idZeroTransforms) {
            if (t >= record.worldMatches.size()) continue;
            record.worldMatches[t] = TransformMatch();
            record.matchedWorld[t] = false;
        }
    }

    MatchContext context{queue, *this, previous, deltaUploads, tilesChanged, lookAtsChanged};
    // The pairs by id of all paired workloads are in place before either kind of group is matched.
    matchProjectionGroups(context, perspectiveGroups, previous.perspectiveGroups);
    matchProjectionGroups(context, orthographicGroups, previous.orthographicGroups);
    // Nothing above reads a current record's decisions: the matches of every workload and group
    // pair wait in whole batches until here.
    finishMatches();

    uploaded = false;
    // With no velocities to send, `uploaded` stays false and nothing is submitted.
    if (deltaUploads.empty()) return;
    std::vector<BufferUploadEntry>& deltaUploadList = matchScratch.deltaUploadList;
    deltaUploadList.clear();
    for (uint32_t w : deltaUploads.workloads()) {
        Workload& workload = queue.workload(w);
        DrawData& data = workload.drawData;
        // Sends a velocity vector from its first element instead of its stored range, since
        // matches write into it wherever their transform's vertices lie.
        const auto whole = [&](UploadVector vector) {
            deltaUploadList.push_back(
                workload.drawBuffers.uploadEntry(data, vector, UploadRange{0, data.elementCount(vector)}));
        };
        if (deltaUploads.positions(w)) whole(UploadVector::positionVelocities);
        if (deltaUploads.texcoords(w)) whole(UploadVector::texcoordVelocities);
    }
    // Comes after the last match, as the entries point at the velocity vectors, which matching can
    // still grow and move.
    uploader.submit(worker, deltaUploadList);
    uploaded = true;
}

}  // namespace Zorv
