#pragma once

// The last stage of a frame: a ring of four present entries that the State's screen updates fill
// and the "Zorv Present" thread presents. The thread takes the newest entry (older pending ones
// are dropped, their ids still published), waits until the workload it shows has been rendered,
// finds the image the VI shows (a framebuffer the workload thread drew, the frames it interpolated
// after it, or the raw RDRAM image), draws it fitted into the next swap-chain texture, lets the UI
// draw over it, presents it and paces presents to the target rate. Present ids and workload ids tie
// it to the workload thread; neither side waits for the other while holding what the other needs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/framebuffer.h"
#include "zorv/framebuffer_change_pool.h"
#include "zorv/framebuffer_operation.h"
#include "zorv/matrix.h"
#include "zorv/present_drawer.h"
#include "zorv/profiling_timer.h"
#include "zorv/vi.h"

namespace Zorv {

class ApplicationWindow;
class Inspector;
class LibraryFramebufferPasses;
class RenderTarget;
class RenderWorker;
class ShaderLibrary;
class SharedResources;
class TextureCache;
class WorkloadQueue;

class PresentQueue {
public:
    static constexpr uint32_t ringSize = 4;

    // What the thread asks of the window, the workload thread and the clock. The application's
    // own unless set-up is given others (tests).
    class Neighbours {
    public:
        virtual ~Neighbours() = default;
        virtual void waitForWorkloadId(uint64_t id) = 0;
        // True when the window's corner moved since the last call.
        virtual bool detectWindowMoved() = 0;
        // Reads the rate of the display that holds the window again.
        virtual void detectRefreshRate() = 0;
        virtual uint32_t windowRefreshRate() = 0;
        virtual uint64_t nowNanoseconds() = 0;
        virtual void sleepUntil(uint64_t deadlineNanoseconds) = 0;
    };

    struct Externals {
        ApplicationWindow* appWindow = nullptr;
        brell::RenderDevice* device = nullptr;
        brell::RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentWorker = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        TextureCache* textureCache = nullptr;  // the palettes reinterpretations read
        uint32_t graphicsAPI = 4;  // 0 D3D12, 1 Vulkan; 4 until setup
        // Null: the window, the workload queue and the clock above.
        Neighbours* neighbours = nullptr;
        // Called once, on the thread, when the swap chain's window is gone for good; may be null.
        void (*windowLost)() = nullptr;
    };

    // One screen update.
    struct Present {
        VI vi;
        // The RDRAM bytes of the framebuffer the VI shows.
        std::vector<uint8_t> ramImage;
        // Pending framebuffer operations; the first carries the change-pool entry they use.
        std::vector<FramebufferOperation> framebufferOperations;
        // A framebuffer to show instead of the one at the VI origin.
        uint32_t framebufferAddress = 0;
        bool framebufferAddressValid = false;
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

    // Starts the thread; a thread that cannot start throws std::system_error.
    void setup(const Externals& externals);
    // Ends the thread's work: every wait of the queue returns from now on.
    void requestStop();
    // Waits for the thread to end, after requestStop.
    void join();

    // Producer side: fill the entry at the write cursor, then advance (which polls while the ring
    // is full: the producer never steps onto the entry the thread has yet to complete, unless the
    // queue is not running, when nothing would ever complete it).
    Present& currentPresent() { return presents[writeCursor]; }
    Present& present(int32_t index) { return presents[index]; }
    void advanceToNextPresent();
    // The entry before the write cursor is presented (again).
    void markLatestPresent();
    int32_t previousCursor() const { return writeCursor == 0 ? ringSize - 1 : writeCursor - 1; }
    int32_t completed();

    // Returns once the thread is outside the handling of an entry.
    void waitForThreadLock();
    // Returns once the present with that id was shown or dropped, or the thread stopped.
    void waitForPresentId(uint64_t id);
    uint64_t lastPresentedId();
    // The change pool of the entries' framebuffer operations, and the lock that guards it.
    std::mutex& operationPoolLock() { return operationPoolMutex; }
    FramebufferChangePool& operationPool() { return operationChangePool; }

    // Guards the inspector (installed and removed by the application).
    std::recursive_mutex inspectorMutex;
    std::unique_ptr<Inspector> inspector;
    // Developer switch (F3): show the RDRAM image instead of the framebuffer at the VI origin.
    std::atomic<bool> ramViewEnabled{false};
    // Frame-to-frame present times, for the inspector.
    ProfilingTimer presentTimer{120};

private:
    struct Image;
    // The configuration a frame is drawn with.
    struct DrawSettings {
        UserConfiguration::Filtering filtering{};
        bool useVIOutputSize = false;
    };

    void threadLoop();
    // Returns whether the swap chain is still usable.
    bool presentEntry(const Present& entry, bool swapChainValid);
    void performOperations(const Present& entry, const Vector4& scale);
    Image chooseImage(const Present& entry, bool presentsNewest, uint32_t slotIndex);
    Image chooseRAMImage(const Present& entry);
    void drawFrame(const Present& entry, RenderTarget* target, uint32_t textureIndex, const DrawSettings& settings);
    bool resizeSwapChain();
    // Whether a resize may be tried now: after a failed one (at a size that is not zero), the next
    // waits 50 ms, then twice as long each time up to a second, so that a chain that cannot be
    // made is not asked for at every entry. A chain waiting for a size is tried at every entry.
    bool resizeDue(uint64_t now) const { return now >= nextResizeTime; }
    void noteResize(bool resized, uint64_t now);
    // Tells `windowLost` once the swap chain says its window is gone.
    void checkWindowLost();
    void updateRefreshRate(bool windowChanged, bool displayTiming, uint32_t& lastDisplayTimingRate);
    void storeRefreshRate(uint32_t rate);
    void publishPresentedId(uint64_t id);
    void releaseOperations(Present& entry);

    Externals ext;
    Neighbours* neighbours = nullptr;
    std::unique_ptr<Neighbours> ownNeighbours;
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

    // Guards operationChangePool and the entries' framebuffer operations.
    std::mutex operationPoolMutex;
    FramebufferChangePool operationChangePool;
    // Describes the RDRAM image when no drawn framebuffer is shown; thread only, like the rest.
    Framebuffer ramFramebuffer;
    FramebufferChangePool ramChangePool;
    VIHistory viHistory;
    std::unique_ptr<LibraryFramebufferPasses> framebufferPasses;
    std::unique_ptr<PresentDrawer> presentDrawer;
    std::vector<std::unique_ptr<brell::RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<brell::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<brell::RenderCommandSemaphore>> releaseSemaphores;
    uint64_t lastPresentTime = 0;
    uint64_t nextResizeTime = 0;
    uint64_t resizeRetryDelay = 0;
    bool windowLostTold = false;
    bool presentWaitSupported = false;
    bool lastPresentWaitTimedOut = false;
};

}  // namespace Zorv
