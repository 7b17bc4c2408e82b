#pragma once

// The game-side renderer state, the one object every display-list handler receives: the RSP and
// RDP command states, the workload being filled and the counters through which closed workloads
// go to the workload queue and screen updates to the present queue. Everything runs on the
// runtime's graphics thread.
//
// So far the State records the framebuffer pairs that fill rectangles draw, closes workloads at
// full syncs and hands them over in batches, and turns VI changes into presents. Draw calls and
// their submission, texture loads, render to RAM, the framebuffer uploads of a screen update and
// the debugger come with their own parts of the display-list interpretation.

#include <cstdint>
#include <memory>

#include "brell/render_interface.h"
#include "zorv/fixed_rect.h"
#include "zorv/profiling_timer.h"
#include "zorv/rdp.h"
#include "zorv/render_target_manager.h"
#include "zorv/renderer_settings.h"
#include "zorv/rsp.h"
#include "zorv/user_configuration.h"
#include "zorv/vi.h"

namespace Zorv {

class Application;
class ApplicationWindow;
class BufferUploader;
class DisplayListProcessor;
class PresentQueue;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class SharedResources;
class TextureCache;
class WorkloadQueue;

// The Application's pieces that the State works with, none owned.
struct StateShared {
    Application* application = nullptr;
    ApplicationWindow* appWindow = nullptr;
    DisplayListProcessor* displayListProcessor = nullptr;
    brell::RenderDevice* device = nullptr;
    brell::RenderSwapChain* swapChain = nullptr;
    RenderWorker* framebufferGraphicsWorker = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    BufferUploader* bufferUploaders[3] = {};
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    SharedResources* sharedResources = nullptr;
    ShaderCache* shaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    EmulatorConfiguration* emulatorConfig = nullptr;
    EnhancementConfiguration* enhancementConfig = nullptr;
    UserConfiguration* userConfig = nullptr;
    ProfilingTimer* displayListTimer = nullptr;
    ProfilingTimer* screenUpdateTimer = nullptr;
    uint32_t graphicsAPI = 0;
};

class State {
public:
    // The MI interrupt register and the callback belong to the console runtime.
    State(uint8_t* rdram, uint32_t* miIntr, void (*checkInterrupts)());
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setup(const StateShared& shared);
    // Builds the multisampling description again from the configuration; the Application calls it
    // once the workload and present threads are idle.
    void updateMultisampling();

    void raiseDPInterrupt();
    void raiseSPInterrupt();

    // Publishes the workloads that full syncs held back.
    void flushPendingWorkload();
    // Ends a frame: closes the workload being filled and hands it over.
    void fullSync();
    // One VI: decides whether the screen changes and, if so, queues a present. `forced` presents
    // the VI as it is, without touching the history (the early present of a full sync).
    void updateScreen(const VI& vi, bool forced);

    void beginDisplayListTiming() { displayListTimer.start(); }
    void endDisplayListTiming() { displayListTimer.end(); }

    // Records a rectangle drawn into the RDP's colour image, in quarter pixels.
    void drawRect(const FixedRect& rect);

    uint8_t* const rdram;
    uint32_t* const miIntr;
    void (*const checkInterrupts)();
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    RenderTargetManager renderTargetManager;
    StateShared shared;

    uint64_t submissionFrame = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;

    // The VI last seen, the pictures it showed and how many VIs each stayed up.
    VI lastVI;
    uint32_t fieldsSinceVIChange = 0;
    VIHistory viHistory;

    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    ProfilingTimer viChangeTimer{120};

    // Set by the inspector: the debugger holds the frames, and the persistent configuration was
    // edited and waits to be saved.
    bool paused = false;
    bool saveUserConfiguration = false;

    // Hand-off counters: the last ids given out, the closed workloads not yet published and the
    // image the last of them ends on.
    uint64_t workloadCounter = 0;
    uint64_t presentCounter = 0;
    uint32_t pendingWorkloadCount = 0;
    uint32_t pendingFramebufferAddress = 0;
    uint64_t lastWorkloadId = 0;
    uint64_t screenWorkloadId = 0;

    // 0, 1, 2 or 3 for 1, 2, 4 or 8 samples.
    uint32_t sampleCountIndex = 0;

private:
    void applyMultisampling();
    // The early present of a full sync: the VI that shows the frame's last image, if one does.
    void presentEarly();
};

}  // namespace Zorv
