#pragma once

// The upload stages of an extra frame drawn between two game frames: each computes one kind of
// moving data of every workload of the pass anew from the frame matching's records, at the
// frame's weight between the previous (0) and the current (1) game frame, and uploads it through
// its own buffer uploader in one batch. The workload queue owns four: tiles, look-ats, world
// transforms and projections; only the workload thread uses them.

#include <memory>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/draw_data.h"

namespace Zorv {

class BufferUploader;
class FrameMatchState;
class RenderWorker;
class WorkloadQueue;
struct ProjectionGroup;
struct WorkloadInterpolation;

class InterpolationStage {
public:
    struct Parameters {
        WorkloadQueue* queue = nullptr;
        RenderWorker* worker = nullptr;
        const FrameMatchState* current = nullptr;
        // The state that holds this pass's matches; null when no previous pass was matched.
        const FrameMatchState* matchResult = nullptr;
        float curFrameWeight = 1.0f;
        float prevFrameWeight = 0.0f;  // of the previously presented frame, for motion vectors
        float aspectScale = 1.0f;      // 1 when the picture is not widened
    };

    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUploadEntry> uploads;  // of the current pass

    InterpolationStage();
    ~InterpolationStage();
    InterpolationStage(const InterpolationStage&) = delete;
    InterpolationStage& operator=(const InterpolationStage&) = delete;

    // A new uploader for the device, in place of the old one.
    void setup(brell::RenderDevice* device);

    void interpolateTiles(const Parameters& parameters);
    void uploadTiles(const Parameters& parameters);
    void interpolateLookAts(const Parameters& parameters);
    void uploadLookAts(const Parameters& parameters);
    void interpolateWorldTransforms(const Parameters& parameters);
    void uploadWorldTransforms(const Parameters& parameters);
    void interpolateProjections(const Parameters& parameters);
    // The uploader's submit result.
    bool uploadProjections(const Parameters& parameters);

    // Whether a pass needs the projection stage: a widened picture, interpolated world transforms
    // or a free camera.
    static bool projectionStageRuns(float aspectScale, bool worldTransformsInterpolated, bool anyFreeCamera);

private:
    // One perspective (or orthographic) group of the current state, index `groupIndex` in its list.
    void interpolateProjectionGroup(const Parameters& parameters, const ProjectionGroup& group, uint32_t groupIndex);
    template <class T>
    void uploadMatchedCopies(const Parameters& parameters, UploadVector vector,
                             std::vector<T> WorkloadInterpolation::*copy);
    bool submit(const Parameters& parameters);
};

}  // namespace Zorv
