#pragma once

// Frame matching: for a pass of workloads, which transform, RDP tile and look-at vector of the
// previous pass each of its own continues, so that extra frames can blend the two. The workload
// thread keeps two states and alternates them: `build` starts the state of a pass and
// `matchPrevious` matches it against the other one. Transforms with a matrix-group id are paired
// by id; the others are paired within each pair of projection groups (cameras) that survived the
// camera-cut test, by draw-call state, exact offset, anchored proximity and a small fallback.
//
// Everything runs on the workload thread. The scratch of the matching is per thread and only
// cleared between uses, so steady frames allocate nothing.

#include <atomic>
#include <cstdint>
#include <vector>

#include "zorv/draw_data.h"
#include "zorv/preset_scene.h"
#include "zorv/transform_match.h"

namespace Zorv {

class BufferUploader;
class RenderWorker;
class WorkloadQueue;
struct Workload;

// The transform pairs ranked by cost, for the workload thread's statistics line, which exchanges
// it with 0 when it prints.
extern std::atomic<uint64_t> matchedPairCount;

struct ProjectionRef {
    uint32_t workload = 0;    // ring index
    uint32_t pair = 0;        // framebuffer pair of the workload
    uint32_t projection = 0;  // projection of the pair
};

// An entry of a sorted list that stands for an ordered multimap: equal keys keep their insertion
// order through `order`.
template <class Value>
struct KeyedEntry {
    uint64_t key = 0;
    uint32_t order = 0;
    Value value = 0;
};

// What the group pair matcher reads of a draw call, so that its pairing walk does not go back to
// the draw calls.
struct DrawCallSummary {
    static constexpr uint32_t noLookAt = 0xFFFFFFFF;

    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    uint32_t lookAt = noLookAt;  // of its first vertex, when it lights with texture generation
    uint16_t minWorldIndex = 0;
    uint16_t maxWorldIndex = 0;
    bool heuristic = false;     // some transform of its range is paired heuristically
    bool tiles = false;         // its tiles are paired
    bool tileTextures = false;  // only with tiles of the same texture
};

// A draw call under its match key; `order` is its index among its group's draw calls. Sorted
// apart from the summaries, so that a sort moves a key and an index only.
struct KeyedDrawCall {
    uint64_t key = 0;
    uint32_t order = 0;
};

// Projections of one workload with compatible framebuffer pairs and equal view and projection
// matrices: one camera. The first ref stands for the group.
struct ProjectionGroup {
    std::vector<ProjectionRef> refs;
    // The group's draw calls in order, their match keys sorted, and its heuristically paired
    // transforms under their match keys, sorted, as the group pair matcher keyed them while this
    // group was the current side: the next pass pairs against them without keying the same
    // workload again. Read only while `keyed`.
    std::vector<DrawCallSummary> drawCalls;
    std::vector<KeyedDrawCall> drawCallKeys;
    std::vector<KeyedEntry<uint32_t>> transformKeys;
    bool keyed = false;
};

struct WorkloadMatch {
    std::vector<TransformMatch> viewProjMatches;
    std::vector<TransformMatch> worldMatches;
    std::vector<TileMatch> tileMatches;
    std::vector<LookAtMatch> lookAtMatches;
    // One bit per world transform, set once its record is matched: the matcher's checks read
    // these rather than the records.
    std::vector<bool> matchedWorld;
    // One bit per item of the previous workload, set once it is matched.
    std::vector<bool> usedPreviousWorld;
    std::vector<bool> usedPreviousTiles;
    std::vector<bool> usedPreviousLookAts;
    // The world records that matching wrote. A record that is not matched holds nothing anyone
    // reads, so a reset clears only these flags rather than writing every record of a busy
    // workload afresh.
    std::vector<uint32_t> writtenWorld;
    uint32_t previousWorkload = 0;
    bool hasPrevious = false;

    // Fresh: no record matched, no partner; the lists keep their memory, the world records their
    // count.
    void reset();
};

// Whose delta arrays changed, by ring index, so that only those are uploaded again.
class DeltaUploadMap {
public:
    static constexpr uint32_t capacity = 24;

    void clear();
    void raise(uint32_t workload, bool positions, bool texcoords);
    bool empty() const { return workloads_.empty(); }
    // In the order the workloads were first raised.
    const std::vector<uint32_t>& workloads() const { return workloads_; }
    bool positions(uint32_t workload) const { return positions_[workload]; }
    bool texcoords(uint32_t workload) const { return texcoords_[workload]; }

private:
    bool positions_[capacity] = {};
    bool texcoords_[capacity] = {};
    std::vector<uint32_t> workloads_;
};

// The delta flags raised while matching transforms.
struct DeltaFlags {
    bool positions = false;
    bool texcoords = false;
};

class FrameMatchState {
public:
    PresetScene scene;
    std::vector<WorkloadMatch> workloadMatches;  // by ring index
    std::vector<ProjectionGroup> perspectiveGroups;
    std::vector<ProjectionGroup> orthographicGroups;
    std::vector<uint32_t> workloads;  // ring indices, in processing order
    bool valid = false;               // matched against a previous pass

    FrameMatchState();

    // Starts the state of a pass of `count` workloads: groups their projections and makes every
    // record fresh.
    void build(WorkloadQueue& queue, const uint32_t* indices, uint32_t count);
    // Matches this built state against the previous pass. `uploaded`: changed delta arrays were
    // handed to the uploader; the other two: some tile or look-at moved.
    void matchPrevious(RenderWorker* worker, WorkloadQueue& queue, const FrameMatchState& previous,
                       BufferUploader& uploader, bool& uploaded, bool& tilesChanged, bool& lookAtsChanged);
    bool anyFreeCamera(WorkloadQueue& queue) const;
    bool belongsToGroup(WorkloadQueue& queue, const ProjectionGroup& group, const ProjectionRef& ref) const;
    // Pairs world transform a of W with b of P: TransformPairing::match for a single pair.
    static void matchTransform(Workload& current, const Workload& previous, WorkloadMatch& record,
                               const WorkloadMatch* older, uint32_t a, uint32_t b, DeltaFlags& flags);

    // Pairs world transforms of a current workload W with those of its previous workload P into
    // W's record. The vectors it reads keep their sizes while it is used, so it looks them up once
    // rather than at every match.
    class TransformPairing {
    public:
        TransformPairing(Workload& current, const Workload& previous, WorkloadMatch& record,
                         const WorkloadMatch* older);

        // Pairs transform a of W with b of P: the record's decisions and the vertex deltas. The
        // translation and rotation decisions and the decomposition of the current matrix wait for
        // finishMatches, which makes those of every waiting match in one batch; until then the
        // records hold only their pairing.
        void match(uint32_t a, uint32_t b);
        // Ask for the record of a, and for the older record of b that a match of b copies, ahead
        // of their matches: a busy workload holds too many to stay in the cache between passes.
        void prefetchCurrent(uint32_t a) const {
            if (a < recordCount) prefetch(records + a);
        }
        void prefetchOlder(uint32_t b) const {
            if (b < olderCount) prefetch(olderRecords + b);
        }

        DeltaFlags flags;

    private:
        static void prefetch(const TransformMatch* match) {
            const char* bytes = reinterpret_cast<const char*>(match);
            for (size_t offset = 0; offset < sizeof(TransformMatch); offset += 64) __builtin_prefetch(bytes + offset);
        }

        // What is read of one workload's transforms and vertices.
        struct Side {
            explicit Side(const Workload& workload);
            // The vertices of a transform, stored grouped by transform in transform order.
            void vertexRange(uint32_t transform, uint32_t& first, uint32_t& count) const;

            const Matrix4x4* worlds;
            const uint32_t* firsts;
            size_t firstCount;
            uint32_t vertexTotal;
            const float* positions;
            size_t positionFloats;
            const float* texcoords;
            size_t texcoordFloats;
        };

        Workload& currentWorkload;
        Side current;
        Side previous;
        WorldTransformGroups groups;
        WorkloadMatch& record;
        TransformMatch* records;
        size_t recordCount;
        size_t previousCount;
        const TransformMatch* olderRecords = nullptr;
        size_t olderCount = 0;
    };
    static void finishMatches();

    // What the pairing of projection groups works with.
    struct MatchContext {
        WorkloadQueue& queue;
        FrameMatchState& current;
        const FrameMatchState& previous;
        DeltaUploadMap& deltaUploads;
        bool& tilesChanged;
        bool& lookAtsChanged;
    };

    // Pairs each current group with the previous group it continues, cheapest first, leaving out
    // camera cuts, and matches what each pair draws.
    static void matchProjectionGroups(MatchContext& context, std::vector<ProjectionGroup>& currentGroups,
                                      const std::vector<ProjectionGroup>& previousGroups);
    static void matchGroupPair(MatchContext& context, ProjectionGroup& currentGroup,
                               const ProjectionGroup& previousGroup);

private:
    // Emptied groups, kept with their memory for the next build.
    std::vector<ProjectionGroup> spareGroups;
};

// Whether the camera change between two perspective cameras is a cut; the turn and zoom are
// written out for the log.
bool isCameraCut(const Matrix4x4& currentView, const Matrix4x4& currentProjection, const Matrix4x4& previousView,
                 const Matrix4x4& previousProjection, float& turn, float& zoom);

}  // namespace Zorv
