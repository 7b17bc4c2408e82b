/*
 * Blends each matched workload's draw data with that of its previous workload, then uploads the
 * results. The interpolate methods write into a workload's interpolation member and leave drawData
 * untouched; the upload methods gather entries in the shared uploads vector, cleared at each
 * start, and pass it to submit. An upload therefore has to follow its interpolate step with the
 * same Parameters, and setup has to come before both for data to be sent. Tiles and look-ats are
 * handled for matched workloads only, while world transforms and projections are written for
 * unmatched ones too, from their current values.
 */
#include "zorv/interpolation_stage.h"

#include <cmath>

#include "zorv/buffer_uploader.h"
#include "zorv/frame_match_state.h"
#include "zorv/workload.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

// Compared with a transform group's aspect field. A value other than these two, such as 1, takes
// neither branch in interpolateProjectionGroup and leaves the width unscaled.
constexpr uint32_t aspectAutomatic = 0;
constexpr uint32_t aspectWiden = 2;

// Null means there is nothing to blend from: either the pass has no match result or this workload
// has no previous one. workloadMatches is indexed by the queue's workload index, so it needs an
// entry for every index in the frame's list.
const WorkloadMatch* matchOf(const InterpolationStage::Parameters& parameters, uint32_t workload) {
    if (parameters.matchResult == nullptr) return nullptr;
    const WorkloadMatch& record = parameters.matchResult->workloadMatches[workload];
    return record.hasPrevious ? &record : nullptr;
}

// The inverse transpose keeps normals perpendicular to their surface under uneven scaling: a
// stretch by 2 along x scales a normal's x by 0.5.
Matrix4x4 normalMatrix(const Matrix4x4& m) { return transpose(inverse(m)); }

// 64-byte records of a matrix list into one of the interpolation's own buffers.
BufferUploadEntry matrixUpload(const std::vector<Matrix4x4>& matrices, size_t count, GPUBufferHolder& destination) {
    BufferUploadEntry entry;
    // The entry keeps a raw pointer to the vector's storage, so the list must not be resized
    // between this call and submit.
    entry.data = matrices.data();
    // The smaller size wins, so an empty list gives an end of 0 instead of a range past its
    // storage.
    entry.end = std::min(count, matrices.size());
    entry.stride = sizeof(Matrix4x4);
    entry.usage = brell::RenderBufferFlag::STORAGE;
    entry.destination = &destination;
    return entry;
}


// Matrices here act on row vectors (view * proj), so column 0 alone feeds clip-space x and the
// factor changes width without touching y, z or w.
void scaleFirstColumn(Matrix4x4& m, float factor) {
    for (int r = 0; r < 4; r++) m[r][0] *= factor;
}

// Quarter pixels, as the RDP's rectangles.
FixedRect viewportRect(const RSPViewport& viewport) {
    // translate is the centre and scale the half extent: 160 and 160 give edges 0 and 320, which
    // are 0 and 1280 in quarter pixels.
    const auto edge = [](float translate, float scale) { return static_cast<int32_t>(std::lroundf((translate - scale) * 4.0f)); };
    const int32_t x0 = edge(viewport.translate[0], viewport.scale[0]);
    const int32_t x1 = edge(viewport.translate[0], -viewport.scale[0]);
    const int32_t y0 = edge(viewport.translate[1], viewport.scale[1]);
    const int32_t y1 = edge(viewport.translate[1], -viewport.scale[1]);
    // A negative scale swaps the two edges; min and max put them back in order.
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

InterpolationStage::InterpolationStage() = default;

InterpolationStage::~InterpolationStage() {
    uploads.clear();
    uploader.reset();
}

void InterpolationStage::setup(brell::RenderDevice* device) {
    // Destroys an earlier uploader before the new one is constructed; the assignment alone would
    // construct the new one first.
    uploader.reset();
    uploader = std::make_unique<BufferUploader>(device);
}

bool InterpolationStage::projectionStageRuns(float aspectScale, bool worldTransformsInterpolated,
                                             bool anyFreeCamera) {
    // The tolerance lets rounding in the aspect scale pass as 1: 1.0000001 does not start the
    // stage by itself, 1.01 does.
    return std::fabs(aspectScale - 1.0f) > 1e-6f || worldTransformsInterpolated || anyFreeCamera;
}

// Each matched workload's interpolated copy of a list of its draw data, in place of the list.
template <class T>
void InterpolationStage::uploadMatchedCopies(const Parameters& parameters, UploadVector vector,
                                             std::vector<T> WorkloadInterpolation::*copy) {
    uploads.clear();
    for (uint32_t index : parameters.current->workloads) {
        // Same test as in the interpolate methods. An unmatched workload's copy was not refreshed
        // and may still hold older values, so it must not be uploaded.
        if (matchOf(parameters, index) == nullptr) continue;
        Workload& workload = parameters.queue->workload(index);
        const std::vector<T>& list = workload.interpolation.*copy;
        // The entry is described by the workload's own buffers, with the range set to the copy's
        // length; after that only the data pointer is redirected to the copy.
        BufferUploadEntry entry =
            workload.drawBuffers.uploadEntry(workload.drawData, vector, UploadRange{0, list.size()});
        entry.data = list.data();
        uploads.push_back(entry);
    }
    submit(parameters);
}

bool InterpolationStage::submit(const Parameters& parameters) {
    // Before setup this gives false and uploads nothing. Of the callers here, uploadProjections
    // alone passes the result on.
    return uploader != nullptr && uploader->submit(parameters.worker, uploads);
}

void InterpolationStage::interpolateTiles(const Parameters& parameters) {
    const float w = parameters.curFrameWeight;
    for (uint32_t index : parameters.current->workloads) {
        const WorkloadMatch* record = matchOf(parameters, index);
        if (record == nullptr) continue;
        Workload& workload = parameters.queue->workload(index);
        std::vector<RDPTile>& tiles = workload.interpolation.tiles;
        // Starting from a fresh copy keeps blends from compounding when the same workload is
        // interpolated again at another weight.
        tiles.assign(workload.drawData.rdpTiles.begin(), workload.drawData.rdpTiles.end());
        for (size_t i = 0; i < tiles.size() && i < record->tileMatches.size(); i++) {
            const TileMatch& match = record->tileMatches[i];
            if (!match.matched) continue;
            float* coordinates[4] = {&tiles[i].uls, &tiles[i].ult, &tiles[i].lrs, &tiles[i].lrt};
            // Weight 1 keeps the current coordinate and 0 gives the base: base 10, current 14 and
            // weight 0.25 give 10 + 4 * 0.25 = 11.
            for (int k = 0; k < 4; k++) *coordinates[k] = match.base[k] + (*coordinates[k] - match.base[k]) * w;
        }
    }
}

void InterpolationStage::uploadTiles(const Parameters& parameters) {
    uploadMatchedCopies(parameters, UploadVector::rdpTiles, &WorkloadInterpolation::tiles);
}

void InterpolationStage::interpolateLookAts(const Parameters& parameters) {
    // Look-at matches hold a delta instead of an earlier value, so the blend steps back from the
    // current one: weight 0.25 makes back 0.75, and x 0.8 with delta 0.2 becomes 0.65.
    const float back = 1.0f - parameters.curFrameWeight;
    for (uint32_t index : parameters.current->workloads) {
        const WorkloadMatch* record = matchOf(parameters, index);
        if (record == nullptr) continue;
        Workload& workload = parameters.queue->workload(index);
        std::vector<RSPLookAt>& lookAts = workload.interpolation.lookAts;
        lookAts.assign(workload.drawData.rspLookAt.begin(), workload.drawData.rspLookAt.end());
        for (size_t i = 0; i < lookAts.size() && i < record->lookAtMatches.size(); i++) {
            const LookAtMatch& match = record->lookAtMatches[i];
            if (!match.matched) continue;
            for (int k = 0; k < 3; k++) {
                lookAts[i].x[k] -= back * match.deltaX[k];
                lookAts[i].y[k] -= back * match.deltaY[k];
            }
        }
    }
}

void InterpolationStage::uploadLookAts(const Parameters& parameters) {
    uploadMatchedCopies(parameters, UploadVector::lookAts, &WorkloadInterpolation::lookAts);
}

// Fills three lists index for index with drawData.worldTransforms. A transform without a usable
// match is pushed unblended rather than skipped, because a gap would shift the indices of those
// after it.
void InterpolationStage::interpolateWorldTransforms(const Parameters& parameters) {
    for (uint32_t index : parameters.current->workloads) {
        Workload& workload = parameters.queue->workload(index);
        WorkloadInterpolation& out = workload.interpolation;
        out.worldTransforms.clear();
        out.prevWorldTransforms.clear();
        out.normalTransforms.clear();
        const std::vector<Matrix4x4>& current = workload.drawData.worldTransforms;
        const WorkloadMatch* record = matchOf(parameters, index);
        const Workload* previous = record != nullptr ? &parameters.queue->workload(record->previousWorkload) : nullptr;
        for (size_t i = 0; i < current.size(); i++) {
            Matrix4x4 interpolated = current[i];
            Matrix4x4 atPrevious = current[i];
            if (previous != nullptr && i < record->worldMatches.size() && record->worldMatches[i].matched) {
                const TransformMatch& match = record->worldMatches[i];
                const std::vector<Matrix4x4>& prior = previous->drawData.worldTransforms;
                if (match.previousIndex < prior.size()) {
                    const Matrix4x4& before = prior[match.previousIndex];
                    // The same two matrices are blended twice, at the current and at the previous
                    // frame weight, so both results lie on the same path.
                    interpolated = match.interpolate(parameters.curFrameWeight, before, current[i], true);
                    atPrevious = match.interpolate(parameters.prevFrameWeight, before, current[i], true);
                }
            }
            out.worldTransforms.push_back(interpolated);
            out.prevWorldTransforms.push_back(atPrevious);
            // Derived from the blended matrix so that normals agree with the pose; blending two
            // normal matrices would not in general give its inverse transpose.
            out.normalTransforms.push_back(normalMatrix(interpolated));
        }
    }
}

void InterpolationStage::uploadWorldTransforms(const Parameters& parameters) {
    uploads.clear();
    for (uint32_t index : parameters.current->workloads) {
        Workload& workload = parameters.queue->workload(index);
        WorkloadInterpolation& out = workload.interpolation;
        const size_t count = workload.drawData.worldTransforms.size();
        // Without matches for the pass the current transforms are the interpolated ones.
        const bool matched = parameters.matchResult != nullptr;
        uploads.push_back(matrixUpload(matched ? out.worldTransforms : workload.drawData.worldTransforms, count,
                                       out.worldBuffer));
        uploads.push_back(matrixUpload(matched ? out.prevWorldTransforms : workload.drawData.worldTransforms, count,
                                       out.prevWorldBuffer));
        // Normals come from the interpolation's list in either case, so interpolateWorldTransforms
        // has to run even when the pass has no matches.
        uploads.push_back(matrixUpload(out.normalTransforms, count, out.normalBuffer));
    }
    submit(parameters);
}

void InterpolationStage::interpolateProjections(const Parameters& parameters) {
    for (uint32_t index : parameters.current->workloads) {
        Workload& workload = parameters.queue->workload(index);
        const DrawData& data = workload.drawData;
        WorkloadInterpolation& out = workload.interpolation;
        // All six lists start as copies. This sizes them for the indexed writes in
        // interpolateProjectionGroup and leaves current values in transforms that no group reaches
        // or that are skipped there.
        out.viewTransforms = data.viewTransforms;
        out.projTransforms = data.projTransforms;
        out.viewProjTransforms = data.viewProjTransforms;
        out.prevViewTransforms = data.viewTransforms;
        out.prevProjTransforms = data.projTransforms;
        out.prevViewProjTransforms = data.viewProjTransforms;
    }
    const FrameMatchState& state = *parameters.current;
    // The index restarts at 0 for the orthographic groups, so it does not identify a group by
    // itself; the debugger camera test also checks the projection type.
    for (uint32_t g = 0; g < state.perspectiveGroups.size(); g++)
        interpolateProjectionGroup(parameters, state.perspectiveGroups[g], g);
    for (uint32_t g = 0; g < state.orthographicGroups.size(); g++)
        interpolateProjectionGroup(parameters, state.orthographicGroups[g], g);
}

void InterpolationStage::interpolateProjectionGroup(const Parameters& parameters, const ProjectionGroup& group,
                                                    uint32_t groupIndex) {
    // Results are stored by transform index, so when several refs share a transform the last one
    // processed stays.
    for (const ProjectionRef& ref : group.refs) {
        Workload& workload = parameters.queue->workload(ref.workload);
        const FramebufferPair& pair = workload.framebufferPairs[ref.pair];
        const Projection& projection = pair.projections[ref.projection];
        const DrawData& data = workload.drawData;
        const uint32_t t = projection.transformIndex;
        if (t >= data.viewTransforms.size() || t >= data.projTransforms.size() || t >= data.viewProjTransforms.size())
            continue;

        const bool usesViewport = projection.usesViewport() && t < data.rspViewports.size();
        FixedRect rect = projection.scissor;
        if (usesViewport) rect.merge(viewportRect(data.rspViewports[t]));
        if (rect.isNull()) continue;

        // An enabled debugger camera turns matching off for the whole workload, so its view is
        // used as it stands instead of being blended with an earlier camera.
        const bool freeCamera = workload.debuggerCamera.enabled != 0;
        const WorkloadMatch* record = matchOf(parameters, ref.workload);
        const TransformMatch* match = nullptr;
        const Workload* previous = nullptr;
        if (record != nullptr && !freeCamera && t < record->viewProjMatches.size() &&
            record->viewProjMatches[t].matched) {
            match = &record->viewProjMatches[t];
            previous = &parameters.queue->workload(record->previousWorkload);
            // Clearing match is enough to fall back to the current matrices, since previous is
            // read below only when match is set.
            if (match->previousIndex >= previous->drawData.viewTransforms.size()) match = nullptr;
        }

        float factor = 1.0f;
        const uint32_t aspectMode = t < data.projectionGroupIndices.size() &&
                                            data.projectionGroupIndices[t] < data.transformGroups.size()
                                        ? data.transformGroups[data.projectionGroupIndices[t]].aspect
                                        : aspectAutomatic;
        if (aspectMode == aspectWiden) {
            // An aspectScale of 4/3 gives 0.75, which shrinks clip-space x to three quarters.
            factor = 1.0f / parameters.aspectScale;
        } else if (aspectMode == aspectAutomatic) {
            // Automatic mode scales only a projection that spans the full width of the drawn area,
            // has no origin set and is wider than tall. With a drawn area from 0 to 1280, a
            // covered 1280 by 960 passes, while a 640-wide inset does not.
            FixedRect covered = projection.scissor;
            if (usesViewport) covered = covered.intersection(viewportRect(data.rspViewports[t]));
            const FixedRect& drawn = pair.drawColorArea;
            const bool noOrigin = t < data.viewportOrigins.size() && data.viewportOrigins[t] == Zorv::noOrigin;
            if (!covered.isEmpty() && covered.ulx <= drawn.ulx && covered.lrx >= drawn.lrx && noOrigin &&
                covered.lrx - covered.ulx > covered.lry - covered.uly)
                factor = 1.0f / parameters.aspectScale;
        }

        // Read from drawData and not from the output lists, so a transform shared by several refs
        // is not scaled twice.
        Matrix4x4 view = data.viewTransforms[t];
        Matrix4x4 proj = data.projTransforms[t];
        if (freeCamera && projection.type == projectionTypePerspective &&
            groupIndex == workload.debuggerCamera.targetIndex) {
            view = workload.debuggerCamera.view;
            proj = workload.debuggerCamera.projection;
        }
        // Follows the camera substitution so that the debugger's projection receives the aspect
        // factor too.
        scaleFirstColumn(proj, factor);

        Matrix4x4 view1 = view, proj1 = proj, view0 = view, proj0 = proj;
        if (match != nullptr) {
            const Matrix4x4& before = previous->drawData.viewTransforms[match->previousIndex];
            view1 = match->interpolate(parameters.curFrameWeight, before, view, true);
            view0 = match->interpolate(parameters.prevFrameWeight, before, view, true);
            if (match->interpolateTranslation || match->interpolateRotation == 1) {
                Matrix4x4 projectionBefore = previous->drawData.projTransforms[match->previousIndex];
                // Both ends of the blend need the same factor. With 1 in the first column and a
                // factor of 0.75, an unscaled earlier value would give 0.875 at weight 0.5, and
                // the width would drift with the weight.
                scaleFirstColumn(projectionBefore, factor);
                proj1 = Math::lerpMatrix(projectionBefore, proj, parameters.curFrameWeight);
                proj0 = Math::lerpMatrix(projectionBefore, proj, parameters.prevFrameWeight);
            }
        }
        WorkloadInterpolation& out = workload.interpolation;
        out.viewTransforms[t] = view1;
        out.projTransforms[t] = proj1;
        // Rebuilt as a product, both because blending combined matrices would not match the
        // separately blended view and projection, and so that the aspect factor and debugger
        // camera reach it without a match.
        out.viewProjTransforms[t] = view1 * proj1;
        out.prevViewTransforms[t] = view0;
        out.prevProjTransforms[t] = proj0;
        out.prevViewProjTransforms[t] = view0 * proj0;
    }
}

bool InterpolationStage::uploadProjections(const Parameters& parameters) {
    uploads.clear();
    for (uint32_t index : parameters.current->workloads) {
        Workload& workload = parameters.queue->workload(index);
        WorkloadInterpolation& out = workload.interpolation;
        // Of the six projection lists only this combined one is uploaded here.
        uploads.push_back(matrixUpload(out.viewProjTransforms, workload.drawData.viewProjTransforms.size(),
                                       out.viewProjBuffer));
    }
    return submit(parameters);
}

}  // namespace Zorv
