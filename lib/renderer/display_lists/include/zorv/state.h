#pragma once

// The game-side renderer state: the one object every display-list handler receives. It owns the
// RSP and RDP command states, the draw call under construction, the framebuffer and render-target
// managers, the VI history and the counters with which finished work is handed to the workload
// and present queues. Everything here runs on the graphics thread (the one that runs display
// lists and screen updates) and locks nothing; it meets the renderer's threads only through the
// workload and present queues.
//
// A full sync finishes the workload's draw calls (shader descriptions, records, materials and
// lights), checks its texture tiles and hands it over in batches; the GPU side of the close (the
// draw data's uploads, the texture loads' resolution and the render-to-RAM frame) joins with the
// buffer uploader, the texture cache and the framebuffer renderer. A screen update keeps the VI
// history, carries CPU drawing into the displayed framebuffer, copies the displayed RDRAM image
// and repeats the last frame while the debugger is paused.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zorv/debugger.h"
#include "zorv/display_list_command.h"
#include "zorv/fixed_rect.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/preset_library.h"
#include "zorv/profiling_timer.h"
#include "zorv/rdram.h"
#include "zorv/render_target_manager.h"
#include "zorv/resource_id_map.h"
#include "zorv/texture_manager.h"
#include "zorv/vi.h"
#include "zorv/workload.h"

namespace brell {
class RenderDevice;
class RenderSwapChain;
}  // namespace brell

namespace Zorv {

class Application;
class ApplicationWindow;
class BufferUploader;
class DisplayListProcessor;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
class PresentQueue;
class RDP;
class RenderWorker;
class RSP;
class RSPProcessor;
class FramebufferRenderer;
class ShaderCache;
class ShaderLibrary;
class SharedResources;
class TextureCache;
class TextureUploadQueue;
struct UserConfiguration;
class WorkloadQueue;

// The application's pieces the state works with, none owned; filled by the application's set-up.
struct StateShared {
    Application* application = nullptr;
    ApplicationWindow* appWindow = nullptr;
    DisplayListProcessor* displayListProcessor = nullptr;
    brell::RenderDevice* device = nullptr;
    brell::RenderSwapChain* swapChain = nullptr;
    RenderWorker* framebufferGraphicsWorker = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    // Used by the full sync and the draw-call submission.
    std::array<BufferUploader*, 3> bufferUploaders = {};
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    SharedResources* sharedResources = nullptr;
    ShaderCache* shaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    // Where resolved texture loads are queued for upload: the texture cache when left null.
    TextureUploadQueue* textureUploads = nullptr;
    EmulatorConfiguration* emulatorConfig = nullptr;
    EnhancementConfiguration* enhancementConfig = nullptr;
    UserConfiguration* userConfig = nullptr;
    ProfilingTimer* displayListTimer = nullptr;
    ProfilingTimer* screenUpdateTimer = nullptr;
    uint32_t graphicsAPI = 0;
    // Draws the inspector's frame over the workload a full sync closes, before it is handed to the
    // workload thread (developer mode only): State::inspect, which the inspector stage, linked
    // after this one, defines.
    void (*inspect)(State& state) = nullptr;
};

// What the render-to-RAM frame draws one framebuffer pair into, at the console's resolution.
struct PairTargets {
    int32_t drawnHeight = 0;  // the draw colour area's bottom, rounded up to whole pixels
    int32_t colorWidth = 0;   // of a pair one row high, only what it drew of the row
    int32_t depthWidth = 0;   // 0 without a depth image or depth drawing
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    int32_t colorTop = 0;
    int32_t colorBottom = 0;
    int32_t depthTop = 0;
    int32_t depthBottom = 0;
    RenderTargetKey colorKey;
    RenderTargetKey depthKey;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
};

class State {
public:
    using CheckInterrupts = void (*)();

    // Returns a display list may call before the next call stops its task.
    static constexpr uint32_t displayListStackDepth = 18;
    static constexpr uint32_t miInterruptSP = 0x01;
    static constexpr uint32_t miInterruptDP = 0x20;

    // RDRAM is the console memory at `rdram`, `rdramSize` bytes of it; `miIntr` the runtime's MI
    // interrupt register.
    State(uint8_t* rdram, uint32_t* miIntr, CheckInterrupts checkInterrupts, uint64_t rdramSize = RDRAM::consoleSize);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setup(const StateShared& stateShared);
    // Builds the multisampling description again from the configuration; the application calls it
    // once the workload and present threads are idle.
    void updateMultisampling();

    // Set a bit of the MI interrupt register, then let the runtime look at it.
    void raiseDPInterrupt();
    void raiseSPInterrupt();

    // The workload the graphics thread fills: the one at the queue's write cursor.
    Workload& currentWorkload();
    // Hands the closed workloads that were held back to the workload thread, the newest ending
    // the batch.
    void flushPendingWorkload();
    // One VI: decides whether the screen changes and, if so, queues a present. `forced` presents
    // the VI as it is, without touching the history (the early present of a full sync).
    void updateScreen(const VI& vi, bool forced);

    void beginDisplayListTiming() { displayListTimer.start(); }
    void endDisplayListTiming() { displayListTimer.end(); }

    // Display-list calls. Pushing a full stack stops the task: the cursor becomes null and the
    // processor reports the depth.
    bool pushDisplayList(DisplayListCommand*& cursor);
    // The last return, or null (the end of the display list) when there is none.
    DisplayListCommand* popDisplayList();
    // Continues the display list at an RDRAM offset; the processor stops a task sent outside RDRAM.
    void jumpTo(DisplayListCommand*& cursor, uint32_t address) const;

    // The extended GBI's settings.
    void setExtendedOpcode(uint8_t opcode);
    void clearExtendedOpcode();
    void setRefreshRate(uint16_t rate) { refreshRateOverride = rate; }
    void setRenderToRAM(uint8_t choice) { renderToRAMOverride = choice; }
    void setDitherNoiseStrength(float strength) { ditherNoiseStrength = strength; }
    void setExtendedRDRAM(bool enabled) { extendedRDRAMAddressing = enabled; }
    // The two wrap periods in quarter texels, each a signed 16-bit number.
    void setInterpolationWrap(uint16_t s, uint16_t t);

    // The record of an S2DEX background's draw calls, keyed by its image: a new key submits the
    // pending draw call and opens a record (0 opens none); the end files a record that drew.
    void beginS2DCommand(uint64_t key);
    void endS2DCommand();

    // The draw-call state. Handlers mark what they change; before geometry is added the draw code
    // flushes (submitting the pending draw call when anything is marked) and, when that found a
    // mark, refreshes the pending draw call from the RSP and RDP state.
    DrawAttributes markAttribute(uint32_t attribute) {
        drawAttributes.set(attribute);
        return drawAttributes;
    }
    bool flushDrawCall();
    // A draw call without triangles is dropped.
    void submitDrawCall();
    void updateDrawCall();
    // Closes the current framebuffer pair for that reason (flushReason*).
    void flushFramebufferPair(uint32_t reason);
    // After a frame was rendered into RDRAM: carries what the game's CPU wrote into framebuffer
    // memory since then into the framebuffers, on the framebuffer worker.
    void applyRDRAMChanges();
    // Ends one frame of game graphics: closes the workload being filled, hands it over and begins
    // the next with the per-frame settings at their defaults.
    void fullSync();
    // Draws one frame of the inspector's "Game editor" window, when there is an inspector, and
    // hands on what the user changed in it (the inspector stage).
    void inspect();

    // The render-to-RAM frame's pairs: the framebuffers of pair `pairIndex` of the closed
    // workload, false when it drew nothing; then also its keys, targets and target size.
    bool findPairFramebuffers(const Workload& workload, uint32_t pairIndex);
    // Replays the TMEM loads of the pair's draw calls and ties each of their tiles to a texture,
    // moving both cursors past them.
    void resolveTextureLoads(Workload& workload, FramebufferPair& pair, uint64_t& loadCursor, uint64_t& tileCursor);
    bool preparePairTargets(const Workload& workload, uint32_t pairIndex);
    PairTargets pairTargets;
    // Draws the closed workload into its render targets on the framebuffer worker, batch by batch,
    // and writes every drawn image back into RDRAM; resolves the frame's texture loads as it goes.
    void renderFrameToRAM(Workload& workload, uint64_t& loadCursor, uint64_t& tileCursor);

    RDRAM rdram;
    uint32_t* miIntr;
    CheckInterrupts checkInterrupts;
    uint32_t rdpHalf1 = 0;  // w1 of the last G_RDPHALF_1
    uint32_t rdpHalf2 = 0;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    TextureManager textureManager;
    FramebufferManager framebufferManager;
    ResourceIdMap resourceIds;
    RenderTargetManager renderTargetManager;
    std::unique_ptr<RenderTargetPairCache> renderTargetPairCache;
    // Made by setup: the render-to-RAM frame draws with them on the framebuffer worker.
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    uint64_t submissionFrame = 0;
    std::vector<uint64_t> evictedTextureHashes;  // at the last full sync
    // The spare depth target of pairs without a depth image, made by the render-to-RAM path.
    std::unique_ptr<RenderTarget> fallbackRenderTarget;

    DrawCall drawCall;              // under construction
    DrawAttributes drawAttributes;  // marked since its last refresh
    S2DCommand s2dCommand;
    uint8_t sceneLight = 0;
    // Moved into the pair when it is flushed.
    std::vector<FramebufferOperation> pendingFramebufferOperations;
    std::vector<uint32_t> pendingReloadAddresses;
    // The returns of called display lists; emptied when a task starts.
    std::array<DisplayListCommand*, displayListStackDepth> displayListStack = {};
    uint32_t displayListDepth = 0;
    bool displayListNestingExceeded = false;  // a call found the stack full
    std::vector<Framebuffer*> changedFramebuffers;
    std::vector<FramebufferOperation> rdramChangeOperations;  // scratch of the RDRAM check
    // The GPU passes of the framebuffer operations (CPU writes into framebuffer memory, the
    // displayed image's upload, the render-to-RAM frame's tile copies and write changes): the
    // shader library's, made by setup, with the texture cache's palettes. Without passes, as
    // before setup, none of those run.
    std::unique_ptr<FramebufferPasses> libraryFramebufferPasses;
    FramebufferPasses* framebufferPasses = nullptr;

    // The RSP lights' share of the diffuse colour, given to materials while the switch is on.
    bool rspLightDiffuseMixEnabled = false;
    float rspLightDiffuseMix = 1.0f;

    // Scene-light estimation.
    float estimateIntensity = 1.5f;
    float estimateDistance = 25000.0f;
    uint8_t estimationEnabled = 0;

    uint32_t displayListAddress = 0;  // of the display list being run
    uint64_t displayListCounter = 0;  // display lists run since construction
    bool rdramCheckPending = true;
    uint32_t lastFullSyncWriteCursor = 0;

    VI lastVI;
    uint64_t lastVIFramebufferHash = 0;
    uint32_t fieldsSinceVIChange = 0;
    VIHistory viHistory;
    Debugger debugger;
    // The presets the frame's close applies; nothing fills them yet, so every match is empty.
    PresetLibrary presetLibrary;
    std::map<std::string, PresetLights> lightPresets;
    std::map<std::string, PresetMaterial> materialPresets;
    std::map<std::string, PresetScene> scenePresets;
    DrawCallLibraryInspector drawCallLibraryInspector;
    std::string warnings;  // where warnings are composed

    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    ProfilingTimer viChangeTimer{120};
    std::u16string textureDumpDirectory;  // empty while textures are not dumped
    bool saveUserConfiguration = false;

    // Hand-off counters.
    uint64_t workloadCounter = 0;       // the last workload id given out
    uint64_t presentCounter = 0;        // the last present id given out
    uint32_t pendingWorkloadCount = 0;  // closed, not yet handed over
    uint32_t pendingFramebufferAddress = 0;
    uint64_t lastWorkloadId = 0;
    uint64_t screenWorkloadId = 0;  // last handed to the screen

    uint32_t sampleCountIndex = 0;  // 0 to 3 for 1, 2, 4 or 8 samples
    StateShared shared;

    // The extended GBI's settings of the current frame; the full sync restores these defaults.
    TexcoordWrap interpolationWrap;
    uint16_t refreshRateOverride = 0xFFFF;  // the VI history's rate
    uint8_t renderToRAMOverride = 0xFF;     // the emulator configuration's choice
    uint8_t vertexTestZAccumulating = 0;
    float ditherNoiseStrength = 1.0f;
    bool extendedRDRAMAddressing = false;  // an address with bit 31 set is an RDRAM offset

private:
    void applyMultisampling();
    // The texture part of the refresh: the pending draw call's tiles and its share of the loads.
    void updateDrawCallTiles();
    // Ties a tile that reads a framebuffer copy in another pixel size or format to a copy of its
    // own, made by a reinterpret operation at the start of the pair.
    void reinterpretTileCopy(Workload& workload, FramebufferPair& pair, const DrawCall& drawCall, DrawCallTile& tile);
    // The "Render to RAM" choice of this frame.
    bool rendersToRAM() const;
    // Frames are presented at their full sync ("Present Early"), not at the VI.
    bool presentsEarly() const;
    // The frame's close, in its order: the draw calls' shaders and records, then their materials
    // and lights; the hand-off in batches; the early present of the VI that shows the frame's
    // last image, if one does.
    void finishDrawCalls(Workload& workload, bool developer);
    void applyMaterials(Workload& workload);
    void handOff(Workload& workload);
    void presentEarly();
    // The render-to-RAM frame's steps.
    struct RAMBatch {
        uint32_t start = 0;  // first pair of the batch
        uint64_t tileStart = 0;
        uint64_t* tileCursor = nullptr;
        uint32_t recordedPairs = 0;
        bool firstBatchDone = false;
    };
    void beginRAMBatch(const Workload& workload);
    void renderBatchToRAM(Workload& workload, uint32_t end);
    void resizeCoupledTargets(bool resizeCouples);
    RenderTarget& spareDepthTarget(uint32_t width, uint32_t height);
    // Brings a pair's target up to date with what its framebuffer holds in RDRAM before it draws.
    void syncTargetWithRAM(Workload& workload, uint32_t pairIndex, Framebuffer& framebuffer, RenderTarget& target,
                           uint32_t writeType, bool changedFlag, uint8_t format, bool& changed);
    RAMBatch ramBatch;
    uint32_t readbackCounter = 0;  // the dither seed of each read-back
    // Hands the closed workload's draw data and transforms to the first two uploaders.
    void uploadDrawData(Workload& workload);
    // Records and runs the uploaders' copies on the framebuffer worker and waits for them.
    void copyUploads();
};

}  // namespace Zorv
