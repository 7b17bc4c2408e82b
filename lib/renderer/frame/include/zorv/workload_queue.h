#pragma once

// The hand-off between the game side, which closes workloads at full syncs, and the "Zorv
// Workload" thread, which renders them: a ring of 24 workloads with four cursors. The thread
// gathers the published workloads of one game frame into a group, waits until the present the
// group follows is shown, takes the configuration over and renders the group; the present thread
// waits on the ids of rendered workloads. A second thread, "Zorv Idle", keeps the GPU busy between
// frames when the configuration asks for it.
//
// A group is matched with the previous one, planned, paced and handed over through the frame
// slots; each of its frames is drawn by processWorkload: the interpolation stages, then every
// workload's pairs through the framebuffer renderer on one command list per workload.
// The game side fills the workload at the write cursor without a lock: only the graphics thread
// moves that cursor.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/frame_pacing.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/matrix.h"
#include "zorv/profiling_timer.h"
#include "zorv/render_target_manager.h"
#include "zorv/user_configuration.h"
#include "zorv/workload.h"
#include "zorv/frame_match_state.h"
#include "zorv/interpolation_stage.h"

namespace Zorv {

class BufferUploader;
class FramebufferPasses;
class FramebufferRenderer;
class PresentQueue;
class RenderWorker;
class RSPProcessor;
class VertexProcessingPass;
class ShaderCache;
class ShaderLibrary;
class SharedResources;
class TextureCache;

// What the workload thread renders one group with, taken from the shared configuration.
struct FrameConfiguration {
    Vector4 resolutionScale{1.0f, 1.0f, 0.0f, 0.0f};  // x includes the aspect correction
    uint32_t downsampleMultiplier = 1;
    float gameAspectRatio = 1.0f;
    float targetAspectRatio = 1.0f;
    float aspectRatioScale = 1.0f;  // target / game
    float extendedAspectFactor = 1.0f;
    uint32_t targetRefreshRate = 0;  // 0: no target
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
};

// The colour target of the framebuffer a group shows; all 0 when none was found.
struct DisplayedFramebuffer {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t usage = 0;  // 1 (colour) when found
};

// The window and configuration a frame configuration is made from.
struct FrameConfigurationInput {
    uint32_t viWidth = 0;
    uint32_t viHeight = 0;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    uint32_t displayRefreshRate = 0;
};
// Aspect ratios, resolution scale and target rate of one group.
void makeFrameConfiguration(FrameConfiguration& out, const FrameConfigurationInput& input,
                            const UserConfiguration& config);

// What one framebuffer pair of a processed workload draws into at the frame's resolution scale.
struct ProcessedPairTargets {
    Vector4 scale{1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t downsampleMultiplier = 1;
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;  // the draw colour area's bottom, rounded up
    RenderTargetKey colorKey;
    RenderTargetKey depthKey;
    uint32_t targetIndex = 0;  // the interpolation target's index when the colour target is it
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    int32_t misalignX = 0;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
};

// Fills `out` for pair `pairIndex` of the workload; false when the pair drew nothing. Tall pairs
// (one and a half screens or more) at a scale of 2 or more are drawn at half scale.
bool preparePairTargets(ProcessedPairTargets& out, const Workload& workload, uint32_t pairIndex,
                        const FrameConfiguration& configuration, FramebufferManager& framebuffers,
                        RenderTargetManager& renderTargets, const RenderTarget* interpolationTarget,
                        uint32_t interpolationIndex);

class WorkloadQueue {
public:
    static constexpr uint32_t ringSize = 24;

    struct External {
        brell::RenderDevice* device = nullptr;
        RenderWorker* workloadGraphicsWorker = nullptr;
        BufferUploader* bufferUploaders[3] = {};
        PresentQueue* presentQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderCache* shaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        uint32_t graphicsAPI = 0;
    };

    WorkloadQueue();
    // Stops and joins the threads.
    ~WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    // Starts "Zorv Workload", then "Zorv Idle".
    void setup(const External& external);
    // Ends the threads' work: every wait of the queue returns from now on. The threads are joined
    // by the destructor.
    void requestStop();

    // Game side. The workload being filled is the one at the write cursor.
    Workload& currentWorkload() { return workloads[writeCursor]; }
    Workload& workload(uint32_t index) { return workloads[index]; }
    // Moves the write cursor on, waiting while the ring is full.
    void advanceToNextWorkload();
    // The workloads before the write cursor may be rendered.
    void publishWorkloads();
    // The workload just closed is rendered again, as a screen update.
    void publishWorkloadsForScreen();
    // The workload filled last.
    uint32_t previousCursor() const { return writeCursor == 0 ? ringSize - 1 : writeCursor - 1; }
    uint32_t writeCursorIndex() const { return static_cast<uint32_t>(writeCursor); }
    // The end of the published workloads: the thread may take those before it.
    uint32_t publishedCursor();
    // The next workload the thread takes.
    uint32_t readCursorIndex();

    // Returns once the workload thread is outside a group.
    void waitForThreadLock();
    // Returns once the workload with that id has been rendered, or the thread stopped.
    void waitForWorkloadId(uint64_t id);
    // Drops the render targets the queue keeps for itself.
    void releaseTargets();

    uint64_t lastProcessedWorkloadId();
    // The CPU time of each drawn frame and the GPU time of each drawn workload, in milliseconds.
    const ProfilingTimer& processingTimes() const { return processingTimer; }
    const ProfilingTimer& gpuTimes() const { return gpuTimer; }
    // The matching of each group with the previous one, and each group's whole turn.
    const ProfilingTimer& matchingTimes() const { return matchingTimer; }
    const ProfilingTimer& groupTimes() const { return groupTimer; }
    // Prints the "[interp]" line to standard error at most once a second while "VX_INTERP_LOG" is
    // set.
    static void printInterpolationStats();

    // Developer switches (F2 and the inspector): draw with the uber shader only, show where it draws.
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};

private:
    void threadLoop();
    void idleThreadLoop();
    // One group: pacing, the displayed framebuffer, the frame slot and its frames.
    void processGroup();
    // Draws one display frame of the current group with these weights, into `target` (index
    // `targetIndex`, 0 for none) or the framebuffers' own render targets. `uploaded`: the matching
    // left uploads for the first workload's list; `tiles`, `lookAts`: those stages run. Without a
    // device (the queue's fake-neighbour tests) it draws nothing.
    void processWorkload(const FrameWeights& weights, RenderTarget* target, uint32_t targetIndex,
                         bool uploaded, bool tiles, bool lookAts);
    // The interpolation stages of one frame, in their order; appends the uploaders that ran.
    void runInterpolationStages(const FrameWeights& weights, bool tiles, bool lookAts,
                                std::vector<BufferUploader*>& uploaders);
    // Draws workload `index` of the group into its pairs' render targets and waits for the GPU.
    void drawWorkload(uint32_t index, RenderTarget* interpolationTarget, uint32_t interpolationIndex,
                      const FrameWeights& weights, std::vector<BufferUploader*>& extraUploaders);
    // The per-pair targets of pair `j` of `workload`, into `pairTargets`.
    bool preparePair(const Workload& workload, uint32_t j, const RenderTarget* interpolationTarget,
                     uint32_t interpolationIndex);
    // Brings one image of a pair up to date with what the game wrote into RDRAM; true when a
    // change came from RDRAM.
    bool synchroniseWithRAM(Workload& workload, uint32_t j, Framebuffer& framebuffer, RenderTarget& target,
                            uint32_t writeType, bool changedFlag, uint8_t format);
    RenderTarget& spareDepth(uint32_t width, uint32_t height);
    // Takes the shared configuration over for the next group.
    void updateFrameConfiguration(const VIOutputSize& viSize);
    // The newest blend-safe image of the group that the present thread shows; false when none.
    bool findDisplayedFramebuffer();
    // Waits under the slot lock, at most 100 ms, while `waiting` holds; counts a timeout.
    template <typename Waiting>
    void waitForSlot(std::unique_lock<std::mutex>& lock, Waiting waiting);
    void advance(int32_t& cursor) { cursor = (cursor + 1) % static_cast<int32_t>(ringSize); }

    External ext;
    Workload workloads[ringSize];

    // Guards the four cursors.
    std::mutex queueMutex;
    std::condition_variable queueCondition;
    int32_t readCursor = 0;               // next workload the thread takes
    int32_t writeCursor = 0;              // workload the game side fills
    int32_t barrierCursor = 0;            // workloads before it are published
    int32_t retainCursor = ringSize - 1;  // the write cursor may not move onto it

    // Guards lastProcessed.
    std::mutex idMutex;
    std::condition_variable idCondition;
    uint64_t lastProcessed = 0;
    uint64_t lastPresentId = 0;  // workload thread only

    // Held by the workload thread for the whole of a group.
    std::mutex threadLockMutex;
    // Held while the workload worker's command list is recorded and run; the idle thread only
    // tries it.
    std::mutex workerMutex;
    // Guards idle: whether the configuration wants idle work.
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    bool idle = false;

    std::atomic<bool> running{false};
    std::vector<uint32_t> gathered;

    // Workload thread only.
    FrameConfiguration configuration;
    FramePacer pacer;
    FrameMatchState groups[2];
    InterpolationStage stages[4];  // tiles, look-ats, world transforms, projections
    uint32_t currentGroup = 0;
    uint32_t previousGroup = 1;
    DisplayedFramebuffer displayed;
    int32_t displayedPairIndex = -1;
    uint32_t displayedWorkloadIndex = 0;
    ProfilingTimer processingTimer{120};
    ProfilingTimer gpuTimer{120};
    ProfilingTimer matchingTimer{120};
    ProfilingTimer groupTimer{120};
    std::unique_ptr<RenderTargetPairCache> renderTargetPairCache;
    // What frames are drawn with; made by setup when a device is given.
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<VertexProcessingPass> vertexPass;
    std::unique_ptr<FramebufferPasses> framebufferPasses;
    std::unique_ptr<brell::RenderQueryPool> queryPool;
    std::unique_ptr<RenderTarget> spareDepthTarget;
    ProcessedPairTargets pairTargets;
    std::thread workloadThread;
    std::thread idleThread;
};

}  // namespace Zorv
