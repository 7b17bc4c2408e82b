// Pairs what two matched projection groups draw: their views, the world transforms that no
// matrix-group id paired (no group, or ORDER 1), and the RDP tiles and look-ats of their draw
// calls. The phases go from certain to heuristic: draw calls by a hash of their state, transforms
// by an exact common offset, then by anchored view-space proximity at a cost, then a small
// all-pairs fallback.

// Inlined: each draw call's key is a hash of a few words.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>

#include "frame_match_candidates.h"
#include "frame_match_maths.h"
#include "zorv/frame_match_state.h"
#include "zorv/workload.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

constexpr uint32_t noGroup = 0xFFFFFFFF;
constexpr uint32_t noPartner = 0xFFFFFFFF;
constexpr uint32_t geometryLighting = 0x20000;
constexpr uint32_t geometryTexgen = 0x40000;

// As many refs of a group and draw calls of a projection as a reference of 10 and 20 bits tells
// apart; more are not keyed.
constexpr uint32_t maximumRefs = 1u << 10;
constexpr uint32_t maximumDrawCalls = 1u << 20;

// Bucket sizes and distances of the heuristic phases.
constexpr uint32_t maximumCostPairs = 1024;
constexpr size_t maximumAnchors = 64;
constexpr size_t maximumFallback = 128;
constexpr float anchorReach = 300.0f;
constexpr float anchoredLimit = 100.0f;
constexpr float unanchoredLimit = 150.0f;
constexpr float fallbackReach = 6.0f;
constexpr float fallbackTurn = 0.3f;
constexpr float sameRows = 0.001f;
constexpr float sameOffset = 0.1f;

using TransformEntry = KeyedEntry<uint32_t>;  // a world transform under its key, offset or position

// A key of the current side with its runs of transforms on both sides (an empty previous run
// when only the current side has it).
struct KeyRuns {
    uint32_t currentBegin = 0, currentEnd = 0;
    uint32_t previousBegin = 0, previousEnd = 0;
    bool firstRowsAlike = false;  // of the runs' first transforms, as the common offset found them
};

// Ranges of the two flat index lists.
struct Bucket {
    uint32_t currentBegin = 0, currentEnd = 0;
    uint32_t previousBegin = 0, previousEnd = 0;
};

struct Anchor {
    Vector4 position;  // in the previous view space
    Matrix4x4 toCurrentView;
};

// Sorted vectors stand for the ordered multimaps and sets: equal keys keep their insertion order
// through the order field, and nothing allocates once warm.
struct PairScratch {
    std::vector<DrawCallSummary> currentDrawCalls;
    std::vector<DrawCallSummary> previousDrawCalls;
    std::vector<KeyedDrawCall> currentDrawCallKeys;
    std::vector<KeyedDrawCall> previousDrawCallKeys;
    std::vector<uint32_t> partners;  // of each current draw call, its previous one or noPartner
    // Current and previous item packed as current << 32 | previous: ascending as pairs.
    std::vector<uint64_t> tilePairs;
    std::vector<uint64_t> lookAtPairs;
    std::vector<TransformEntry> currentTransforms;
    std::vector<TransformEntry> previousTransforms;
    std::vector<KeyRuns> keyList;   // current keys in order of first appearance, among empty runs
    std::vector<uint64_t> visited;  // bits by transform
    std::vector<KeyedDrawCall> spareDrawCallKeys;
    std::vector<TransformEntry> spareTransforms;
    std::vector<uint32_t> bucketEnds;
    std::vector<TransformEntry> offsets;
    std::vector<TransformEntry> positions;
    std::vector<Bucket> buckets;
    std::vector<uint32_t> bucketCurrent;
    std::vector<uint32_t> bucketPrevious;
    std::vector<Anchor> anchors;
    std::vector<MatchCandidate> candidates;
    std::vector<uint32_t> fallbackCurrent;
    std::vector<uint32_t> fallbackPrevious;
    std::vector<Vector3> currentPositions;  // view space, of the current list being compared
};

thread_local PairScratch pairScratch;

// An object rather than a function, so that the sorts inline it.
struct ByKeyThenOrder {
    template <class Entry>
    bool operator()(const Entry& a, const Entry& b) const {
        return a.key != b.key ? a.key < b.key : a.order < b.order;
    }
};
constexpr ByKeyThenOrder byKeyThenOrder;

// Lists that often come in order already (offsets all alike, positions filed in order) skip the sort.
template <class Entry>
void sortByKeyThenOrder(std::vector<Entry>& entries) {
    if (!std::is_sorted(entries.begin(), entries.end(), byKeyThenOrder))
        std::sort(entries.begin(), entries.end(), byKeyThenOrder);
}

// The same order for lists keyed by hashes that come in the order of `order`, through `spare`
// and `counts`: one counting pass on the keys' top bits files the entries, in order, into a
// bucket for about every two entries, which hashes fill evenly, and an insertion sort by key
// then moves each only within its bucket, past greater keys. A bucket of many (keys alike) is
// left to a sort.
template <class Entry>
void sortByHashThenOrder(std::vector<Entry>& entries, std::vector<Entry>& spare, std::vector<uint32_t>& counts) {
    constexpr uint32_t mostInBucket = 16;
    const uint32_t count = static_cast<uint32_t>(entries.size());
    if (count < 2) return;
    const int shift = 64 - std::max(1, static_cast<int>(std::bit_width(count - 1)) - 1);
    // The entries of each bucket, then where each bucket begins.
    counts.assign((size_t{1} << (64 - shift)) + 1, 0);
    for (const Entry& entry : entries) counts[(entry.key >> shift) + 1]++;
    uint32_t largest = 0;
    for (size_t b = 1; b < counts.size(); b++) {
        largest = std::max(largest, counts[b]);
        counts[b] += counts[b - 1];
    }
    if (largest > mostInBucket) {
        std::sort(entries.begin(), entries.end(), byKeyThenOrder);
        return;
    }
    spare.assign(entries.begin(), entries.end());
    Entry* filed = entries.data();
    for (const Entry& entry : spare) filed[counts[entry.key >> shift]++] = entry;
    for (uint32_t i = 1; i < count; i++) {
        if (filed[i].key >= filed[i - 1].key) continue;
        const Entry entry = filed[i];
        uint32_t j = i;
        do {
            filed[j] = filed[j - 1];
            j--;
        } while (j > 0 && entry.key < filed[j - 1].key);
        filed[j] = entry;
    }
}

const TransformGroup& groupAt(const DrawData& data, const std::vector<uint32_t>& indices, uint32_t transform) {
    static const TransformGroup ungrouped;
    if (transform >= indices.size() || indices[transform] >= data.transformGroups.size()) return ungrouped;
    return data.transformGroups[indices[transform]];
}

bool matchedHeuristically(const TransformGroup& group) {
    return group.id == noGroup || (group.id != 0 && group.order == 1);
}

using MatchMaths::norm;
using MatchMaths::rowDistance;
using MatchMaths::translation;

// The point in lanes 0 to 2 in quarter units, lane 3 cleared.
[[gnu::always_inline]] inline __m128 quarterUnits(__m128 point) {
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_and_ps(_mm_mul_ps(point, _mm_set1_ps(4.0f)), xyz);
}

// A quarter-unit grid, 21 bits per axis, halves away from zero, of the point in lanes 0 to 2.
// Inlined: the exact pairing packs several cells per transform.
[[gnu::always_inline]] inline uint64_t pack(__m128 point) {
    const auto axis = [](int64_t cell) { return static_cast<uint64_t>(cell) & 0x1FFFFF; };
    const __m128 scaled = quarterUnits(point);
    __m128i cells;
    if (MatchMaths::roundHalfAwayWithin32(scaled, cells)) {
        // A cell's low 21 bits are those of its 32-bit form.
        return axis(_mm_cvtsi128_si32(cells)) << 42 | axis(_mm_cvtsi128_si32(_mm_shuffle_epi32(cells, 1))) << 21 |
               axis(_mm_cvtsi128_si32(_mm_shuffle_epi32(cells, 2)));
    }
    alignas(16) float each[4];
    _mm_store_ps(each, scaled);
    return axis(MatchMaths::roundHalfAway(each[0])) << 42 | axis(MatchMaths::roundHalfAway(each[1])) << 21 |
           axis(MatchMaths::roundHalfAway(each[2]));
}

[[gnu::always_inline]] inline uint64_t pack(Vector3 v) { return pack(_mm_setr_ps(v.x, v.y, v.z, 0.0f)); }

// pack(a) == pack(b), without packing while both are within 32 bits: cells are alike where their
// low 21 bits are.
[[gnu::always_inline]] inline bool sameCell(__m128 a, __m128 b) {
    __m128i cellsA, cellsB;
    if (MatchMaths::roundHalfAwayWithin32(quarterUnits(a), cellsA) &&
        MatchMaths::roundHalfAwayWithin32(quarterUnits(b), cellsB)) {
        const __m128i differing = _mm_and_si128(_mm_xor_si128(cellsA, cellsB), _mm_set1_epi32(0x1FFFFF));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(differing, _mm_setzero_si128()))) == 0xF;
    }
    return pack(a) == pack(b);
}

// Row 3 of a matrix, its translation in lanes 0 to 2.
__m128 translationRow(const Matrix4x4& m) { return _mm_loadu_ps(m[3]); }

Vector3 unpack(uint64_t packed) {
    const auto axis = [](uint64_t bits) {
        const int64_t value = static_cast<int64_t>(bits << 43) >> 43;  // sign-extend 21 bits
        return static_cast<float>(value) * 0.25f;
    };
    return {axis((packed >> 42) & 0x1FFFFF), axis((packed >> 21) & 0x1FFFFF), axis(packed & 0x1FFFFF)};
}

float finiteOrZero(float value) { return value < FLT_MAX ? value : 0.0f; }

// One side of the pair: its group, workload and camera.
struct Side {
    const ProjectionGroup& group;
    Workload& workload;
    const Matrix4x4* view = nullptr;
    const Matrix4x4* viewProj = nullptr;
    // The world transforms, which keep their place while the pair is matched.
    const Matrix4x4* worlds = workload.drawData.worldTransforms.data();

    const Projection& projection(uint32_t refIndex) const {
        const ProjectionRef& ref = group.refs[refIndex];
        return workload.framebufferPairs[ref.pair].projections[ref.projection];
    }
    const Matrix4x4& world(uint32_t t) const { return worlds[t]; }
    Vector3 viewPosition(uint32_t t) const { return MatchMaths::originUnder(world(t), *view); }
};

// The look-at of the draw call's first vertex, read only where that vertex and look-at exist.
uint32_t lookAtOf(const DrawData& data, const DrawCall& call) {
    constexpr uint32_t lookAtModes = geometryLighting | geometryTexgen;
    if ((call.geometryMode & lookAtModes) != lookAtModes) return DrawCallSummary::noLookAt;
    if (call.triangleCount == 0 || call.faceIndicesStart >= data.faceIndices.size()) return DrawCallSummary::noLookAt;
    const uint32_t vertex = data.faceIndices[call.faceIndicesStart];
    if (vertex >= data.lookAtIndices.size()) return DrawCallSummary::noLookAt;
    const uint32_t lookAt = data.lookAtIndices[vertex] >> 2;
    return lookAt < data.rspLookAt.size() ? lookAt : DrawCallSummary::noLookAt;
}

// The draw calls of a ref's projection that are keyed: as many as a reference tells apart, of
// the first refs.
uint32_t keyedDrawCalls(uint32_t refIndex, const Projection& projection) {
    return refIndex < maximumRefs ? std::min(projection.drawCallCount, maximumDrawCalls) : 0;
}

// Keys the projection's draw calls into the lists from `first` on, which have room for them, and
// returns where the next ref's begin.
uint32_t collectDrawCalls(uint32_t refIndex, const Workload& workload, const Projection& projection, uint32_t first,
                          std::vector<DrawCallSummary>& drawCalls, std::vector<KeyedDrawCall>& keys) {
    const DrawData& data = workload.drawData;
    const WorldTransformGroups groups(data);
    const uint32_t count = keyedDrawCalls(refIndex, projection);
    // Filled in place: no capacity check a draw call, and no entry built on the stack and copied
    // in, which is read back before its stores have landed.
    DrawCallSummary* summaries = drawCalls.data() + first;
    KeyedDrawCall* keyed = keys.data() + first;
    // The hashed words of a chunk of draw calls are written first and hashed after: the hash
    // reads them in overlapping words, which wait out a stall when their stores are still
    // pending.
    constexpr uint32_t chunk = 64;
    alignas(32) uint32_t states[chunk][8];
    for (uint32_t begin = 0; begin < count; begin += chunk) {
        const uint32_t end = std::min(count, begin + chunk);
        for (uint32_t d = begin; d < end; d++) {
            // The lines of the fields read here, a few draw calls ahead: a busy projection's draw
            // calls are far apart in memory and seldom still in the cache.
            constexpr uint32_t ahead = 4;
            if (d + ahead < count) {
                const DrawCall& next = projection.drawCalls[d + ahead];
                __builtin_prefetch(&next.minWorldIndex);
                __builtin_prefetch(&next.ccL);
                __builtin_prefetch(&next.tileIndex);
                __builtin_prefetch(&next.geometryMode);
            }
            const DrawCall& call = projection.drawCalls[d];
            uint32_t idHash = 0;
            bool heuristic = false, tiles = false, tileTextures = false;
            const uint32_t last = call.maxWorldIndex;
            for (uint32_t t = call.minWorldIndex; t <= last; t++) {
                const TransformGroup& group = groups[t];
                idHash = group.id ^ (idHash * 33);
                heuristic |= matchedHeuristically(group);
                tiles |= group.tile != 0;
                tileTextures |= group.tile == 2;
            }
            uint32_t* state = states[d - begin];
            state[0] = call.ccL;
            state[1] = call.ccH;
            state[2] = call.omL;
            state[3] = call.omH;
            state[4] = call.geometryMode;
            state[5] = call.triangleCount;
            state[6] = idHash;
            DrawCallSummary& summary = summaries[d];
            summary.tileIndex = call.tileIndex;
            summary.tileCount = call.tileCount;
            summary.lookAt = lookAtOf(data, call);
            summary.minWorldIndex = call.minWorldIndex;
            summary.maxWorldIndex = call.maxWorldIndex;
            summary.heuristic = heuristic;
            summary.tiles = tiles;
            summary.tileTextures = tileTextures;
        }
        for (uint32_t d = begin; d < end; d++)
            keyed[d] = {XXH3_64bits(states[d - begin], 7 * sizeof(uint32_t)), first + d};
    }
    return first + count;
}

// The transforms of the heuristic draw calls, in the order of their keys, each under the first
// that draws it.
void collectTransformsByKey(const DrawData& data, const std::vector<KeyedDrawCall>& keys,
                            const std::vector<DrawCallSummary>& drawCalls, std::vector<TransformEntry>& transforms,
                            PairScratch& scratch) {
    transforms.clear();
    const WorldTransformGroups groups(data);
    const size_t transformCount = data.worldTransforms.size();
    scratch.visited.assign((transformCount + 63) / 64, 0);
    uint64_t* seen = scratch.visited.data();
    const DrawCallSummary* summaries = drawCalls.data();
    uint32_t order = 0;
    for (const KeyedDrawCall& keyed : keys) {
        const DrawCallSummary& call = summaries[keyed.order];
        if (!call.heuristic || call.minWorldIndex > call.maxWorldIndex) continue;
        const uint64_t n = uint64_t{call.maxWorldIndex} - call.minWorldIndex + 1;
        const uint64_t callKey = (n << 48) ^ (keyed.key * 0x100000001B3ull);
        for (uint64_t i = 0; i < n; i++) {
            const uint32_t t = call.minWorldIndex + static_cast<uint32_t>(i);
            if (t >= transformCount) break;
            uint64_t& word = seen[t / 64];
            const uint64_t bit = uint64_t{1} << (t % 64);
            if ((word & bit) != 0) continue;
            if (!matchedHeuristically(groups[t])) continue;
            word |= bit;
            transforms.push_back({callKey ^ (i << 32), order++, t});
        }
    }
    sortByHashThenOrder(transforms, scratch.spareTransforms, scratch.bucketEnds);
}

// The current keys in order of first appearance, with their runs on both sides. The orders are
// the insertion indices, each once: each key's runs are placed at the order of its first
// transform, without a sort, and the places between them keep empty runs, which pair nothing.
void listKeys(PairScratch& scratch, const std::vector<TransformEntry>& previousTransforms) {
    const TransformEntry* current = scratch.currentTransforms.data();
    const TransformEntry* previous = previousTransforms.data();
    const uint32_t currentCount = static_cast<uint32_t>(scratch.currentTransforms.size());
    const uint32_t previousCount = static_cast<uint32_t>(previousTransforms.size());
    scratch.keyList.assign(currentCount, KeyRuns());
    KeyRuns* keys = scratch.keyList.data();
    for (uint32_t c = 0, p = 0; c < currentCount;) {
        const uint64_t key = current[c].key;
        while (p < previousCount && previous[p].key < key) p++;
        KeyRuns& runs = keys[current[c].order];
        runs.currentBegin = c;
        runs.previousBegin = p;
        do {
            c++;
        } while (c < currentCount && current[c].key == key);
        while (p < previousCount && previous[p].key == key) p++;
        runs.currentEnd = c;
        runs.previousEnd = p;
    }
}

// The anchor nearest to q among those within reach, when there are 1 to 64 of them.
const Anchor* nearestAnchor(const std::vector<Anchor>& anchors, Vector3 q) {
    if (anchors.empty() || anchors.size() > maximumAnchors) return nullptr;
    const Anchor* best = nullptr;
    float bestDistance = anchorReach;
    for (const Anchor& anchor : anchors) {
        const float distance = norm(Vector3{anchor.position.x, anchor.position.y, anchor.position.z} - q);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &anchor;
        }
    }
    return best;
}

Vector3 moved(const Anchor* anchor, Vector3 q) {
    if (anchor == nullptr) return q;
    const float point[4] = {q.x, q.y, q.z, 1.0f};
    return MatchMaths::transformed(point, anchor->toCurrentView);
}

class GroupPairMatcher {
public:
    GroupPairMatcher(FrameMatchState::MatchContext& context, ProjectionGroup& currentGroup, Side current, Side previous)
        : context(context),
          currentGroup(currentGroup),
          cw(current),
          pw(previous),
          record(context.current.workloadMatches[current.group.refs.front().workload]),
          older(olderRecord(context, previous)),
          scratch(pairScratch),
          previousDrawCalls(previous.group.keyed ? previous.group.drawCalls : scratch.previousDrawCalls),
          previousDrawCallKeys(previous.group.keyed ? previous.group.drawCallKeys : scratch.previousDrawCallKeys),
          previousTransforms(previous.group.keyed ? previous.group.transformKeys : scratch.previousTransforms),
          pairing(current.workload, previous.workload, record, older),
          currentCount(record.matchedWorld.size()),
          previousCount(record.usedPreviousWorld.size()) {}

    void run() {
        // The current side is keyed into its group's lists, which it keeps for the next pass.
        swapKeyedLists();
        matchViews();
        pairTransformsByKey();
        pairDrawCalls();
        pairExactly();
        anchorSinglePairs();
        pairByCost();
        pairFallback();
        context.deltaUploads.raise(currentRing(), pairing.flags.positions, pairing.flags.texcoords);
        matchTiles();
        matchLookAts();
        swapKeyedLists();
        currentGroup.keyed = true;
    }

private:
    // The previous side's own record, when it was matched in its pass.
    static const WorkloadMatch* olderRecord(const FrameMatchState::MatchContext& context, const Side& previous) {
        const WorkloadMatch& record = context.previous.workloadMatches[previous.group.refs.front().workload];
        return context.previous.valid && record.hasPrevious ? &record : nullptr;
    }

    void swapKeyedLists() {
        scratch.currentDrawCalls.swap(currentGroup.drawCalls);
        scratch.currentDrawCallKeys.swap(currentGroup.drawCallKeys);
        scratch.currentTransforms.swap(currentGroup.transformKeys);
    }

    // Sized for all the side's draw calls at once: the lists that a group kept from its last pass
    // mostly have that size already, and nothing is then filled only to be overwritten.
    static void sizeDrawCallLists(const Side& side, std::vector<DrawCallSummary>& drawCalls,
                                  std::vector<KeyedDrawCall>& keys) {
        size_t count = 0;
        for (uint32_t k = 0; k < side.group.refs.size(); k++) count += keyedDrawCalls(k, side.projection(k));
        drawCalls.resize(count);
        keys.resize(count);
    }

    uint32_t currentRing() const { return cw.group.refs.front().workload; }

    struct TransformRuns {
        const TransformEntry *currentBegin, *currentEnd, *previousBegin, *previousEnd;
    };
    TransformRuns transformsOf(const KeyRuns& runs) const {
        const TransformEntry* c = scratch.currentTransforms.data();
        const TransformEntry* p = previousTransforms.data();
        return {c + runs.currentBegin, c + runs.currentEnd, p + runs.previousBegin, p + runs.previousEnd};
    }

    void match(uint32_t a, uint32_t b) { pairing.match(a, b); }
    bool currentFree(uint32_t a) const { return a < currentCount && !record.matchedWorld[a]; }
    bool previousFree(uint32_t b) const { return b < previousCount && !record.usedPreviousWorld[b]; }
    bool available(uint32_t a, uint32_t b) const { return currentFree(a) && previousFree(b); }

    void matchViews() {
        sizeDrawCallLists(cw, scratch.currentDrawCalls, scratch.currentDrawCallKeys);
        uint32_t keyed = 0;
        const DrawData& cd = cw.workload.drawData;
        const DrawData& pd = pw.workload.drawData;
        int64_t settled = -1;
        for (uint32_t k = 0; k < cw.group.refs.size(); k++) {
            const Projection& projection = cw.projection(k);
            keyed = collectDrawCalls(k, cw.workload, projection, keyed, scratch.currentDrawCalls,
                                     scratch.currentDrawCallKeys);
            const uint32_t v = projection.transformIndex;
            if (v >= record.viewProjMatches.size()) continue;
            if (settled >= 0) {
                record.viewProjMatches[v] = record.viewProjMatches[static_cast<size_t>(settled)];
                continue;
            }
            if (k >= pw.group.refs.size()) continue;
            TransformMatch& m = record.viewProjMatches[v];
            if (m.matched) {
                settled = v;
                continue;
            }
            const uint32_t pv = pw.projection(k).transformIndex;
            if (pv >= pd.viewTransforms.size()) continue;
            const TransformGroup& gv = groupAt(cd, cd.projectionGroupIndices, v);
            const TransformGroup& gp = groupAt(pd, pd.projectionGroupIndices, pv);
            TransformGroup modes = gv;
            if (gv.id == noGroup) {
                modes.pos = modes.rot = modes.sca = modes.skew = 1;
                modes.mode = 0;
            } else if (gv.id == 0 || gv.id != gp.id) {
                m = TransformMatch();
                continue;
            }
            if (older != nullptr && pv < older->viewProjMatches.size()) m.continueFrom(older->viewProjMatches[pv]);
            m.decideTranslation(pd.viewTransforms[pv], cd.viewTransforms[v], modes.pos);
            m.decideRotation(pd.viewTransforms[pv], cd.viewTransforms[v], modes.rot, modes.sca, modes.skew);
            m.pushDecomposition(cd.viewTransforms[v], modes.mode);
            m.previousIndex = pv;
            m.matched = true;
            settled = v;
        }
        sortByHashThenOrder(scratch.currentDrawCallKeys, scratch.spareDrawCallKeys, scratch.bucketEnds);
        if (pw.group.keyed) return;
        sizeDrawCallLists(pw, scratch.previousDrawCalls, scratch.previousDrawCallKeys);
        keyed = 0;
        for (uint32_t k = 0; k < pw.group.refs.size(); k++)
            keyed = collectDrawCalls(k, pw.workload, pw.projection(k), keyed, scratch.previousDrawCalls,
                                     scratch.previousDrawCallKeys);
        sortByHashThenOrder(scratch.previousDrawCallKeys, scratch.spareDrawCallKeys, scratch.bucketEnds);
    }

    void pairTransformsByKey() {
        collectTransformsByKey(cw.workload.drawData, scratch.currentDrawCallKeys, scratch.currentDrawCalls,
                               scratch.currentTransforms, scratch);
        if (!pw.group.keyed)
            collectTransformsByKey(pw.workload.drawData, scratch.previousDrawCallKeys, scratch.previousDrawCalls,
                                   scratch.previousTransforms, scratch);
        listKeys(scratch, previousTransforms);
    }

    void pairDrawCalls() {
        // Both key lists run in ascending order: one merge pairs the draw calls of each key's runs
        // in order, the longer run's last ones alone.
        const KeyedDrawCall* current = scratch.currentDrawCallKeys.data();
        const KeyedDrawCall* previous = previousDrawCallKeys.data();
        const size_t currentCount = scratch.currentDrawCallKeys.size();
        const size_t previousCount = previousDrawCallKeys.size();
        scratch.partners.assign(currentCount, noPartner);
        uint32_t* partners = scratch.partners.data();
        for (size_t c = 0, p = 0; c < currentCount && p < previousCount;) {
            if (current[c].key < previous[p].key) {
                c++;
            } else if (previous[p].key < current[c].key) {
                p++;
            } else {
                partners[current[c++].order] = previous[p++].order;
            }
        }
        // The pairs in the current draw calls' order, which is mostly that of their tiles.
        scratch.tilePairs.clear();
        scratch.lookAtPairs.clear();
        const DrawCallSummary* currentCalls = scratch.currentDrawCalls.data();
        const DrawCallSummary* previousCalls = previousDrawCalls.data();
        const CallTiles tiles{cw.workload.drawData.callTiles, pw.workload.drawData.callTiles};
        for (size_t c = 0; c < currentCount; c++)
            if (partners[c] != noPartner) pairDrawCall(currentCalls[c], previousCalls[partners[c]], tiles);
        sortUnique(scratch.tilePairs);
        sortUnique(scratch.lookAtPairs);
    }

    // Ascending without duplicates, the order in which tiles and look-ats are matched.
    static void sortUnique(std::vector<uint64_t>& pairs) {
        if (std::adjacent_find(pairs.begin(), pairs.end(), std::greater_equal<>()) == pairs.end()) return;
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }

    // The draw-call tiles of both sides, their vectors read once.
    struct CallTiles {
        CallTiles(const std::vector<DrawCallTile>& current, const std::vector<DrawCallTile>& previous)
            : current(current.data()),
              previous(previous.data()),
              currentCount(current.size()),
              previousCount(previous.size()) {}

        const DrawCallTile* current;
        const DrawCallTile* previous;
        size_t currentCount;
        size_t previousCount;
    };

    void pairDrawCall(const DrawCallSummary& c, const DrawCallSummary& p, const CallTiles& tiles) {
        if (c.tiles && p.tiles && c.tileCount != 0 && c.tileCount == p.tileCount) {
            const bool compareTextures = c.tileTextures && p.tileTextures;
            for (uint32_t j = 0; j < c.tileCount; j++) {
                const uint32_t tc = c.tileIndex + j;
                const uint32_t tp = p.tileIndex + j;
                if (compareTextures && (tc >= tiles.currentCount || tp >= tiles.previousCount ||
                                        tiles.current[tc].textureId != tiles.previous[tp].textureId))
                    continue;
                scratch.tilePairs.push_back(uint64_t{tc} << 32 | tp);
            }
        }
        if (c.lookAt != DrawCallSummary::noLookAt && p.lookAt != DrawCallSummary::noLookAt)
            scratch.lookAtPairs.push_back(uint64_t{c.lookAt} << 32 | p.lookAt);
    }

    // The most common offset of unrotated transforms under shared keys, when at least three share it.
    bool commonOffset(Vector3& offset) {
        std::vector<TransformEntry>& offsets = scratch.offsets;
        offsets.clear();
        const TransformEntry* current = scratch.currentTransforms.data();
        const TransformEntry* previous = previousTransforms.data();
        for (KeyRuns& runs : scratch.keyList) {
            const uint32_t pairs = std::min(runs.currentEnd - runs.currentBegin, runs.previousEnd - runs.previousBegin);
            for (uint32_t i = 0; i < pairs; i++) {
                const uint32_t b = previous[runs.previousBegin + i].value;
                const Matrix4x4& ma = cw.world(current[runs.currentBegin + i].value);
                const Matrix4x4& mb = pw.world(b);
                const bool alike = rowDistance(ma, mb) < sameRows;
                if (i == 0) runs.firstRowsAlike = alike;
                if (!alike) continue;
                // The pairs that the exact pairing most likely matches, whose older records a
                // match copies: asked for well before.
                pairing.prefetchOlder(b);
                const uint64_t cell = pack(_mm_sub_ps(translationRow(ma), translationRow(mb)));
                offsets.push_back({cell, static_cast<uint32_t>(offsets.size())});
            }
        }
        sortByKeyThenOrder(offsets);
        // Counting in order, the winner is the first to reach the highest count: among the most
        // frequent, the one whose last occurrence came first.
        uint32_t bestCount = 0;
        uint32_t bestLast = 0;
        uint64_t best = 0;
        const TransformEntry* sorted = offsets.data();
        const size_t count = offsets.size();
        for (size_t begin = 0; begin < count;) {
            const uint64_t key = sorted[begin].key;
            size_t end = begin + 1;
            while (end < count && sorted[end].key == key) end++;
            const uint32_t run = static_cast<uint32_t>(end - begin);
            const uint32_t last = sorted[end - 1].order;
            if (run > bestCount || (run == bestCount && last < bestLast)) {
                bestCount = run;
                bestLast = last;
                best = key;
            }
            begin = end;
        }
        offset = unpack(best);
        return bestCount > 2;
    }

    void pairExactly() {
        Vector3 offset;
        const bool useOffset = commonOffset(offset);
        scratch.buckets.clear();
        scratch.bucketCurrent.clear();
        scratch.bucketPrevious.clear();
        for (const KeyRuns& runs : scratch.keyList) {
            if (runs.previousBegin == runs.previousEnd) continue;
            if (runs.currentEnd - runs.currentBegin == 1 && runs.previousEnd - runs.previousBegin == 1) {
                pairSingles(runs, useOffset, offset);
                continue;
            }
            const auto [c0, c1, p0, p1] = transformsOf(runs);
            if (useOffset) pairByOffset(c0, c1, p0, p1, offset);
            Bucket bucket;
            bucket.currentBegin = static_cast<uint32_t>(scratch.bucketCurrent.size());
            for (const TransformEntry* e = c0; e != c1; e++)
                if (currentFree(e->value)) scratch.bucketCurrent.push_back(e->value);
            bucket.currentEnd = static_cast<uint32_t>(scratch.bucketCurrent.size());
            bucket.previousBegin = static_cast<uint32_t>(scratch.bucketPrevious.size());
            for (const TransformEntry* e = p0; e != p1; e++)
                if (previousFree(e->value)) scratch.bucketPrevious.push_back(e->value);
            bucket.previousEnd = static_cast<uint32_t>(scratch.bucketPrevious.size());
            if (bucket.currentBegin == bucket.currentEnd || bucket.previousBegin == bucket.previousEnd) {
                scratch.bucketCurrent.resize(bucket.currentBegin);
                scratch.bucketPrevious.resize(bucket.previousBegin);
                continue;
            }
            scratch.buckets.push_back(bucket);
        }
    }

    // A key of one transform a side, the common case: the search by cell and the bucket come down
    // to the one pair, whose rows the common offset compared.
    void pairSingles(const KeyRuns& runs, bool useOffset, Vector3 offset) {
        const uint32_t a = scratch.currentTransforms[runs.currentBegin].value;
        const uint32_t b = previousTransforms[runs.previousBegin].value;
        if (!available(a, b)) return;
        if (useOffset && runs.firstRowsAlike) {
            const __m128 ta = translationRow(cw.world(a));
            const __m128 tb = translationRow(pw.world(b));
            const __m128 shift = _mm_setr_ps(offset.x, offset.y, offset.z, 0.0f);
            if (sameCell(_mm_sub_ps(ta, shift), tb) &&
                MatchMaths::norm3(_mm_sub_ps(_mm_sub_ps(ta, tb), shift)) < sameOffset) {
                match(a, b);
                return;
            }
        }
        const uint32_t currentBegin = static_cast<uint32_t>(scratch.bucketCurrent.size());
        const uint32_t previousBegin = static_cast<uint32_t>(scratch.bucketPrevious.size());
        scratch.bucketCurrent.push_back(a);
        scratch.bucketPrevious.push_back(b);
        scratch.buckets.push_back({currentBegin, currentBegin + 1, previousBegin, previousBegin + 1});
    }

    void pairByOffset(const TransformEntry* c0, const TransformEntry* c1, const TransformEntry* p0,
                      const TransformEntry* p1, Vector3 offset) {
        scratch.positions.clear();
        for (const TransformEntry* e = p0; e != p1; e++) {
            pairing.prefetchOlder(e->value);
            scratch.positions.push_back(
                {pack(translation(pw.world(e->value))), static_cast<uint32_t>(scratch.positions.size()), e->value});
        }
        // A key's few transforms are searched in insertion order, the order of equal cells in the
        // sorted list; more are sorted and searched by cell.
        const bool sorted = scratch.positions.size() > 8;
        if (sorted) sortByKeyThenOrder(scratch.positions);
        for (const TransformEntry* e = c0; e != c1; e++) {
            const uint32_t a = e->value;
            const Vector3 expected = translation(cw.world(a)) - offset;
            const uint64_t cell = pack(expected);
            auto found = sorted ? std::lower_bound(scratch.positions.begin(), scratch.positions.end(), cell,
                                                   [](const TransformEntry& p, uint64_t k) { return p.key < k; })
                                : scratch.positions.begin();
            for (; found != scratch.positions.end(); ++found) {
                if (found->key != cell) {
                    if (sorted) break;
                    continue;
                }
                const uint32_t b = found->value;
                if (!available(a, b)) continue;
                if (rowDistance(cw.world(a), pw.world(b)) < sameRows &&
                    norm(translation(cw.world(a)) - translation(pw.world(b)) - offset) < sameOffset) {
                    match(a, b);
                    break;
                }
            }
        }
    }

    void anchorSinglePairs() {
        scratch.anchors.clear();
        for (const Bucket& bucket : scratch.buckets) {
            if (bucket.currentEnd - bucket.currentBegin != 1 || bucket.previousEnd - bucket.previousBegin != 1)
                continue;
            const uint32_t a = scratch.bucketCurrent[bucket.currentBegin];
            const uint32_t b = scratch.bucketPrevious[bucket.previousBegin];
            const TransformMatch* olderMatch =
                older != nullptr && b < older->worldMatches.size() ? &older->worldMatches[b] : nullptr;
            const TransformDistance distance =
                Math::transformDistance(cw.world(a), *cw.viewProj, pw.world(b), *pw.viewProj, olderMatch);
            const Vector3 pb = pw.viewPosition(b);
            if (!distance.valid || !(norm(cw.viewPosition(a) - pb) <= unanchoredLimit)) continue;
            match(a, b);
            const Matrix4x4 previousToView = pw.world(b) * *pw.view;
            const Matrix4x4 currentToView = cw.world(a) * *cw.view;
            if (std::fabs(determinant(previousToView)) > 1e-12f)
                scratch.anchors.push_back({{pb.x, pb.y, pb.z, 0.0f}, inverse(previousToView) * currentToView});
        }
    }

    void pairByCost() {
        scratch.candidates.clear();
        for (const Bucket& bucket : scratch.buckets) {
            const uint32_t nc = bucket.currentEnd - bucket.currentBegin;
            const uint32_t np = bucket.previousEnd - bucket.previousBegin;
            if (nc == 1 && np == 1) continue;
            const uint32_t* ac = scratch.bucketCurrent.data() + bucket.currentBegin;
            const uint32_t* ap = scratch.bucketPrevious.data() + bucket.previousBegin;
            if (uint64_t{nc} * np <= maximumCostPairs) {
                viewPositions(ac, nc);
                for (uint32_t j = 0; j < np; j++) {
                    const uint32_t b = ap[j];
                    const Vector3 q = pw.viewPosition(b);
                    const Anchor* anchor = nearestAnchor(scratch.anchors, q);
                    const Vector3 predicted = moved(anchor, q);
                    const float limit = anchor != nullptr ? anchoredLimit : unanchoredLimit;
                    for (uint32_t i = 0; i < nc; i++) {
                        const uint32_t a = ac[i];
                        if (mirroredAgainst(a, b)) continue;
                        const float d = norm(predicted - scratch.currentPositions[i]);
                        if (!(d <= limit)) continue;
                        const float turn = Math::rotationDifference(cw.world(a), pw.world(b));
                        scratch.candidates.push_back({a, b, finiteOrZero(turn) + finiteOrZero(d)});
                    }
                }
            } else {
                // Too many to compare all: pair by position in the lists.
                for (uint32_t i = 0; i < std::min(nc, np); i++) {
                    if (mirroredAgainst(ac[i], ap[i])) continue;
                    const float d = norm(pw.viewPosition(ap[i]) - cw.viewPosition(ac[i]));
                    const float turn = Math::rotationDifference(cw.world(ac[i]), pw.world(ap[i]));
                    scratch.candidates.push_back({ac[i], ap[i], finiteOrZero(turn) + finiteOrZero(d)});
                }
            }
        }
        assignCandidates();
    }

    void pairFallback() {
        // Only 1 to 128 free transforms a side are compared: the gathering stops where that fails.
        scratch.fallbackCurrent.clear();
        scratch.fallbackPrevious.clear();
        for (const KeyRuns& runs : scratch.keyList) {
            const auto [c0, c1, p0, p1] = transformsOf(runs);
            for (const TransformEntry* e = c0; e != c1; e++) {
                if (!currentFree(e->value)) continue;
                if (scratch.fallbackCurrent.size() == maximumFallback) return;
                scratch.fallbackCurrent.push_back(e->value);
            }
        }
        if (scratch.fallbackCurrent.empty()) return;
        for (const TransformEntry& e : previousTransforms) {
            if (!previousFree(e.value)) continue;
            if (scratch.fallbackPrevious.size() == maximumFallback) return;
            scratch.fallbackPrevious.push_back(e.value);
        }
        const size_t nc = scratch.fallbackCurrent.size();
        const size_t np = scratch.fallbackPrevious.size();
        if (np == 0) return;
        scratch.candidates.clear();
        viewPositions(scratch.fallbackCurrent.data(), static_cast<uint32_t>(nc));
        for (uint32_t b : scratch.fallbackPrevious) {
            const Vector3 q = moved(nearestAnchor(scratch.anchors, pw.viewPosition(b)), pw.viewPosition(b));
            for (uint32_t i = 0; i < nc; i++) {
                const uint32_t a = scratch.fallbackCurrent[i];
                const float d = norm(q - scratch.currentPositions[i]);
                if (!(d <= fallbackReach)) continue;
                const TransformDistance distance =
                    Math::transformDistance(cw.world(a), *cw.viewProj, pw.world(b), *pw.viewProj, nullptr);
                if (distance.valid && distance.rotationDifference <= fallbackTurn)
                    scratch.candidates.push_back({a, b, d + distance.rotationDifference});
            }
        }
        assignCandidates();
    }

    // The current view-space positions of `count` transforms, computed once for all pairs.
    void viewPositions(const uint32_t* transforms, uint32_t count) {
        scratch.currentPositions.clear();
        for (uint32_t i = 0; i < count; i++) scratch.currentPositions.push_back(cw.viewPosition(transforms[i]));
    }

    bool mirroredAgainst(uint32_t a, uint32_t b) const {
        return Math::upperLeftDeterminant(cw.world(a)) * Math::upperLeftDeterminant(pw.world(b)) < 0.0f;
    }

    // Cheapest first, each transform at most once.
    void assignCandidates() {
        matchedPairCount.fetch_add(scratch.candidates.size(), std::memory_order_relaxed);
        sortByCost(scratch.candidates);
        for (const MatchCandidate& candidate : scratch.candidates)
            if (available(candidate.current, candidate.previous)) match(candidate.current, candidate.previous);
    }

    void matchTiles() {
        const RDPTile* ct = cw.workload.drawData.rdpTiles.data();
        const RDPTile* pt = pw.workload.drawData.rdpTiles.data();
        TileMatch* matches = record.tileMatches.data();
        const std::vector<bool>& used = record.usedPreviousTiles;
        const size_t currentCount = std::min(record.tileMatches.size(), cw.workload.drawData.rdpTiles.size());
        const size_t previousCount = std::min(used.size(), pw.workload.drawData.rdpTiles.size());
        for (const uint64_t pair : scratch.tilePairs) {
            const uint32_t tc = static_cast<uint32_t>(pair >> 32);
            const uint32_t tp = static_cast<uint32_t>(pair);
            if (tc >= currentCount || tp >= previousCount) continue;
            TileMatch& t = matches[tc];
            if (t.matched || used[tp]) continue;
            const RDPTile& c = ct[tc];
            const RDPTile& p = pt[tp];
            if (c.fmt != p.fmt || c.siz != p.siz || c.stride != p.stride || c.masks != p.masks || c.maskt != p.maskt ||
                c.cms != p.cms || c.cmt != p.cmt || !(c.shifts == p.shifts) || !(c.shiftt == p.shiftt))
                continue;
            // The older delta carries over; the base and the flag are written below.
            if (older != nullptr && tp < older->tileMatches.size())
                std::copy_n(older->tileMatches[tp].delta, 4, t.delta);
            // Four-wide in the order uls, ult, lrs, lrt: s, t, s, t.
            const float current[4] = {c.uls, c.ult, c.lrs, c.lrt};
            const float previous[4] = {p.uls, p.ult, p.lrs, p.lrt};
            const __m128 now = _mm_loadu_ps(current);
            const __m128 before = _mm_loadu_ps(previous);
            const __m128 delta = _mm_loadu_ps(t.delta);
            const __m128 d = _mm_sub_ps(now, before);
            _mm_storeu_ps(t.base, _mm_sub_ps(now, delta));
            // The delta becomes the change where that is within twice the mask and the coordinate
            // does not continue.
            const float limitS = 2.0f * static_cast<float>(c.masks);
            const float limitT = 2.0f * static_cast<float>(c.maskt);
            const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), d);
            const int within = _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_setr_ps(limitS, limitT, limitS, limitT)));
            const int changed = within & ~continuing(c, now, _mm_add_ps(before, delta));
            alignas(16) float changes[4];
            _mm_store_ps(changes, d);
            for (int k = 0; k < 4; k++)
                if (changed >> k & 1) t.delta[k] = changes[k];
            t.matched = true;
            record.usedPreviousTiles[tp] = true;
            if (_mm_movemask_ps(_mm_cmpneq_ps(d, _mm_setzero_ps())) != 0) context.tilesChanged = true;
        }
    }

    // A bit for each coordinate (uls, ult, lrs, lrt) that continues: it is not clamped and its
    // rounded value is, within the masked period, the rounded previous one moved by the older
    // delta (`carried`).
    static int continuing(const RDPTile& tile, __m128 now, __m128 carried) {
        const int unclamped = (tile.cms == 0 ? 0b0101 : 0) | (tile.cmt == 0 ? 0b1010 : 0);
        // Four-wide while the rounded values are within 32 bits and both periods are powers of
        // two (masks are): the values are then alike within a period where their low bits are.
        const uint32_t bitsS = periodBits(tile.masks);
        const uint32_t bitsT = periodBits(tile.maskt);
        __m128i roundedNow, roundedCarried;
        if (bitsS != 0 && bitsT != 0 && MatchMaths::roundHalfAwayWithin32(now, roundedNow) &&
            MatchMaths::roundHalfAwayWithin32(carried, roundedCarried)) {
            const __m128i bits = _mm_setr_epi32(static_cast<int>(bitsS), static_cast<int>(bitsT),
                                                static_cast<int>(bitsS), static_cast<int>(bitsT));
            const __m128i differing = _mm_and_si128(_mm_xor_si128(roundedNow, roundedCarried), bits);
            return unclamped & _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(differing, _mm_setzero_si128())));
        }
        int64_t now64[4], carried64[4];
        MatchMaths::roundHalfAway4(now, now64);
        MatchMaths::roundHalfAway4(carried, carried64);
        int alike = 0;
        for (int k = 0; k < 4; k++) {
            const uint32_t mask = k % 2 == 0 ? tile.masks : tile.maskt;
            if (wrapped(now64[k], mask) == wrapped(carried64[k], mask)) alike |= 1 << k;
        }
        return unclamped & alike;
    }

    // The low bits in which two rounded coordinates of 32 bits agree when they are alike within
    // the repeating period of a masked tile (all when unmasked), or 0 when the period is not a
    // power of two. Sign-extended to 64 bits, two values differ beyond bit 31 only where they
    // differ in bit 31.
    static uint32_t periodBits(uint32_t mask) {
        if (mask == 0) return 0xFFFFFFFF;
        const uint64_t period = 4 * uint64_t{mask};
        if ((period & (period - 1)) != 0) return 0;
        return period > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(period - 1);
    }

    // A rounded coordinate within the repeating period of a masked tile (4 x the mask in 10.2).
    static int64_t wrapped(int64_t rounded, uint32_t mask) {
        if (mask == 0) return rounded;
        const int64_t period = 4 * int64_t{mask};
        // Masks are powers of two: the remainder is then the low bits, without two divisions.
        if ((period & (period - 1)) == 0) return rounded & (period - 1);
        return ((rounded % period) + period) % period;
    }

    void matchLookAts() {
        const std::vector<RSPLookAt>& cl = cw.workload.drawData.rspLookAt;
        const std::vector<RSPLookAt>& pl = pw.workload.drawData.rspLookAt;
        for (const uint64_t pair : scratch.lookAtPairs) {
            const uint32_t lc = static_cast<uint32_t>(pair >> 32);
            const uint32_t lp = static_cast<uint32_t>(pair);
            if (lc >= record.lookAtMatches.size() || lp >= record.usedPreviousLookAts.size() || lc >= cl.size() ||
                lp >= pl.size())
                continue;
            LookAtMatch& m = record.lookAtMatches[lc];
            if (m.matched || record.usedPreviousLookAts[lp]) continue;
            if (older != nullptr && lp < older->lookAtMatches.size()) m = older->lookAtMatches[lp];
            m.matched = true;
            const RSPLookAt& c = cl[lc];
            const RSPLookAt& p = pl[lp];
            m.deltaX = {c.x[0] - p.x[0], c.x[1] - p.x[1], c.x[2] - p.x[2], 0.0f};
            m.deltaY = {c.y[0] - p.y[0], c.y[1] - p.y[1], c.y[2] - p.y[2], 0.0f};
            record.usedPreviousLookAts[lp] = true;
            context.lookAtsChanged = true;
        }
    }

    FrameMatchState::MatchContext& context;
    ProjectionGroup& currentGroup;
    Side cw;
    Side pw;
    WorkloadMatch& record;
    const WorkloadMatch* older;
    PairScratch& scratch;
    // The previous side's keys: its group's own, or made here when it was not the current side of
    // the pass before.
    const std::vector<DrawCallSummary>& previousDrawCalls;
    const std::vector<KeyedDrawCall>& previousDrawCallKeys;
    const std::vector<TransformEntry>& previousTransforms;
    FrameMatchState::TransformPairing pairing;
    // The sizes of the record's bits, which matches only set.
    const size_t currentCount;
    const size_t previousCount;
};

// The camera of a group: the view and view-projection of its first ref's projection.
bool sideCamera(Side& side) {
    const DrawData& data = side.workload.drawData;
    const uint32_t v = side.projection(0).transformIndex;
    if (v >= data.viewTransforms.size() || v >= data.viewProjTransforms.size()) return false;
    side.view = &data.viewTransforms[v];
    side.viewProj = &data.viewProjTransforms[v];
    return true;
}

}  // namespace

void FrameMatchState::matchGroupPair(MatchContext& context, ProjectionGroup& currentGroup,
                                     const ProjectionGroup& previousGroup) {
    if (currentGroup.refs.empty() || previousGroup.refs.empty()) return;
    Side current{currentGroup, context.queue.workload(currentGroup.refs.front().workload)};
    Side previous{previousGroup, context.queue.workload(previousGroup.refs.front().workload)};
    if (!sideCamera(current) || !sideCamera(previous)) return;
    GroupPairMatcher(context, currentGroup, current, previous).run();
}

}  // namespace Zorv
