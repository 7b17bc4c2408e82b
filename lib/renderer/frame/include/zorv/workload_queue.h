#pragma once

// The hand-off between the game side, which closes workloads at full syncs, and the "Zorv
// Workload" thread, which renders them: a ring of 24 workloads with four cursors. The thread
// gathers the published workloads of one game frame into a group, waits until the present the
// group follows is shown, takes the configuration over and renders the group; the present thread
// waits on the ids of rendered workloads. A second thread, "Zorv Idle", keeps the GPU busy between
// frames when the configuration asks for it.
//
// Rendering a group (its framebuffer pairs, frame interpolation and the frame slots' interpolated
// frames) comes with workload processing; until then a group is taken over and marked rendered,
// and the idle thread has no idle work to submit. The game side fills the workload at the write
// cursor without a lock: only the graphics thread moves that cursor.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/render_target_manager.h"
#include "zorv/workload.h"

namespace Zorv {

class BufferUploader;
class PresentQueue;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class SharedResources;
class TextureCache;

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
    // The end of the published workloads: the thread may take those before it.
    uint32_t publishedCursor();

    // Returns once the workload thread is outside a group.
    void waitForThreadLock();
    // Returns once the workload with that id has been rendered, or the thread stopped.
    void waitForWorkloadId(uint64_t id);
    // Drops the render targets the queue keeps for itself.
    void releaseTargets();

    uint64_t lastProcessedWorkloadId();

    // Developer switches (F2 and the inspector): draw with the uber shader only, show where it draws.
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};

private:
    void threadLoop();
    void idleThreadLoop();
    // Takes the shared configuration over for the next group.
    void updateFrameConfiguration();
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
    // Guards idle: whether the configuration wants idle work.
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    bool idle = false;

    std::atomic<bool> running{false};
    std::vector<uint32_t> gathered;
    std::unique_ptr<RenderTargetPairCache> renderTargetPairCache;
    std::thread workloadThread;
    std::thread idleThread;
};

}  // namespace Zorv
