#pragma once

// The last stage of a frame: a ring of four present entries that the State's screen updates fill
// and the "Zorv Present" thread presents. For the newest entry the thread waits until the workload
// it shows has been rendered, acquires a swap-chain texture, clears it, lets the UI and the
// inspector draw over it, presents it and paces presents to the target rate. Present ids and
// workload ids tie it to the workload thread.
//
// Drawing the framebuffer that the VI shows into the texture comes with the present drawer and
// the VI state; until then a presented frame is black under the UI.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/profiling_timer.h"

namespace Zorv {

class ApplicationWindow;
class Inspector;
class RenderWorker;
class ShaderLibrary;
class SharedResources;
class WorkloadQueue;

class PresentQueue {
public:
    static constexpr uint32_t ringSize = 4;

    struct Externals {
        ApplicationWindow* appWindow = nullptr;
        brell::RenderDevice* device = nullptr;
        brell::RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentWorker = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        uint32_t graphicsAPI = 4;  // 0 D3D12, 1 Vulkan; 4 until setup
    };

    // One screen update.
    struct Present {
        // Shown again without being consumed (the paused debugger).
        bool repeat = false;
        uint64_t presentId = 0;
        // The workload whose drawing this present shows.
        uint64_t workloadId = 0;
    };

    PresentQueue();
    // Stops and joins the thread, releasing the waiters of present ids; then destroys the
    // inspector.
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    // Starts the thread.
    void setup(const Externals& externals);
    // Ends the thread's work: every wait of the queue returns from now on.
    void requestStop();
    // Waits for the thread to end, after requestStop.
    void join();

    // Producer side: fill the entry at the write cursor, then advance (which waits while the ring
    // is full).
    Present& currentPresent() { return presents[writeCursor]; }
    Present& present(int32_t index) { return presents[index]; }
    void advanceToNextPresent();
    // The entry before the write cursor is presented (again).
    void markLatestPresent();
    int32_t previousCursor() const { return writeCursor == 0 ? ringSize - 1 : writeCursor - 1; }

    // Returns once the thread is outside the handling of an entry.
    void waitForThreadLock();
    // Returns once the present with that id was shown or dropped, or the thread stopped.
    void waitForPresentId(uint64_t id);
    uint64_t lastPresentedId();

    // Guards the inspector; the thread draws it under this lock.
    std::recursive_mutex inspectorMutex;
    std::unique_ptr<Inspector> inspector;
    // Developer switch (F3): show the RDRAM image instead of the framebuffer at the VI origin.
    std::atomic<bool> ramViewEnabled{false};
    // Frame-to-frame present times, for the inspector.
    ProfilingTimer presentTimer{120};

private:
    void threadLoop();
    // Returns whether the swap chain is still usable.
    bool presentEntry(const Present& entry, bool swapChainValid);
    bool resizeSwapChain();
    void storeRefreshRate(uint32_t rate);
    void publishPresentedId(uint64_t id);

    Externals ext;
    Present presents[ringSize];

    // Guards the three cursors.
    std::mutex cursorMutex;
    std::condition_variable cursorCondition;
    int32_t presentCursor = 0;    // next entry for the thread
    int32_t writeCursor = 0;      // entry being filled
    int32_t completedCursor = 0;  // entry after the last consumed one

    // Guards presentedId.
    std::mutex presentIdMutex;
    std::condition_variable presentIdCondition;
    uint64_t presentedId = 0;

    // Held by the thread for the whole handling of one entry.
    std::mutex threadMutex;
    std::atomic<bool> running{false};
    std::thread thread;

    // Thread only.
    std::vector<std::unique_ptr<brell::RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<brell::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<brell::RenderCommandSemaphore>> releaseSemaphores;
    uint64_t lastPresentTime = 0;
    bool lastPresentWaitTimedOut = false;
};

}  // namespace Zorv
