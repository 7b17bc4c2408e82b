#pragma once

// The renderer as one object. It owns every long-lived piece of the renderer (device, queues,
// workers, shader library and cache, texture cache, the game-side State, the workload and present
// queues), creates them in a fixed order in `setup`, serves the per-frame entry points that the
// renderer context forwards from the OS runtime, and tears everything down in a fixed order in
// `end`. Window input reaches it as the window's listener, for the inspector and the debug keys.
//
// Created and driven on the OS runtime's graphics thread; the listener slots run on the thread
// that pumps the window's events.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "brell/render_interface.h"
#include "zorv/application_window.h"
#include "zorv/profiling_timer.h"
#include "zorv/renderer_settings.h"
#include "zorv/user_configuration.h"
#include "zorv/user_paths.h"

namespace Zorv {

class BufferUploader;
class DisplayListProcessor;
class DxilShaders;
class PresentQueue;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class SharedResources;
class State;
class TextureCache;
class WorkloadQueue;

struct ApplicationConfiguration {
    // The folder name under the per-user data folder.
    std::filesystem::path appId;
    // The user folder; may be empty.
    std::filesystem::path userPath;
    bool useDefaultUserPath = true;
    bool useConfigurationFile = true;
};

class Application final : public ApplicationWindow::Listener {
public:
    // Host memory and registers of the console, by the names of its hardware.
    struct Core {
        NativeWindow window = nullptr;  // null: the Application makes its own
        uint8_t* HEADER = nullptr;      // the 64-byte cartridge header
        uint8_t* RDRAM = nullptr;
        uint8_t* DMEM = nullptr;
        uint8_t* IMEM = nullptr;
        uint32_t* MI_INTR_REG = nullptr;
        uint32_t* DPC_START_REG = nullptr;
        uint32_t* DPC_END_REG = nullptr;
        uint32_t* DPC_CURRENT_REG = nullptr;
        uint32_t* DPC_STATUS_REG = nullptr;
        uint32_t* DPC_CLOCK_REG = nullptr;
        uint32_t* DPC_BUFBUSY_REG = nullptr;
        uint32_t* DPC_PIPEBUSY_REG = nullptr;
        uint32_t* DPC_TMEM_REG = nullptr;
        uint32_t* VI_STATUS_REG = nullptr;
        uint32_t* VI_ORIGIN_REG = nullptr;
        uint32_t* VI_WIDTH_REG = nullptr;
        uint32_t* VI_INTR_REG = nullptr;
        uint32_t* VI_V_CURRENT_LINE_REG = nullptr;
        uint32_t* VI_TIMING_REG = nullptr;
        uint32_t* VI_V_SYNC_REG = nullptr;
        uint32_t* VI_H_SYNC_REG = nullptr;
        uint32_t* VI_LEAP_REG = nullptr;
        uint32_t* VI_H_START_REG = nullptr;
        uint32_t* VI_V_START_REG = nullptr;
        uint32_t* VI_V_BURST_REG = nullptr;
        uint32_t* VI_X_SCALE_REG = nullptr;
        uint32_t* VI_Y_SCALE_REG = nullptr;
        // Called after an interrupt bit was set in MI_INTR_REG.
        void (*checkInterrupts)() = nullptr;
        // Called once, from the present thread, when the window is gone for good (destroyed from
        // outside); may be null.
        void (*windowLost)() = nullptr;
    };

    enum class SetupResult : uint32_t {
        Success = 0,
        DynamicLibrariesNotLoaded = 1,
        GraphicsAPINotSupported = 2,
        GraphicsAPIInitFailed = 3,
        GraphicsDeviceNotFound = 4,
    };

    // Creates the user folder; nothing graphical exists until `setup`.
    Application(const Core& core, const ApplicationConfiguration& configuration);
    // Ends what `end` has not ended.
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // `threadId`: the thread that owns the core's window. A failing step returns at once and
    // leaves what was made so far for the destructor.
    SetupResult setup(uint64_t threadId);
    bool loadConfiguration();
    bool saveConfiguration();

    // One graphics task (`isTask`) or a plain display list; the processor does not stop at
    // `endAddress` yet (every caller passes a task with no end).
    void processDisplayLists(uint8_t* rdram, uint32_t startAddress, uint32_t endAddress, bool isTask);
    // One VI: pumps the window's events and hands the VI registers to the State.
    void updateScreen();
    // Applies a changed antialiasing setting, once the renderer's threads are idle.
    void updateMultisampling();
    void applyUserConfiguration(bool discardFramebuffers);
    void applyEnhancementConfiguration();
    void setFullScreen(bool fullScreen);
    // Stops the window's input and tears everything down but the window, the display-list
    // processor and the user paths, in an order that keeps each piece's users alive. Repeatable.
    void end();
    // 0 opens or closes the inspector; 1 to 3 flip the workload queue's, the present queue's and
    // the texture cache's debug switches.
    void toggleDebugFeature(uint32_t feature);

    bool wantsMessages() override { return userConfig.developerMode; }
    bool handleSdlEvent(const SDL_Event& event) override;
    bool handleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    Core core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    std::filesystem::path appId = "zorv";
    std::filesystem::path userPath;
    bool useDefaultUserPath = true;
    bool useConfigurationFile = true;
    UserConfiguration::GraphicsAPI chosenGraphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    // Set when the inspector is made; the inspector's own window reads and clears it.
    std::atomic<bool> inspectorOpened{false};
    UserPaths userPaths;
    std::unique_ptr<DisplayListProcessor> displayListProcessor;
    std::unique_ptr<State> state;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<brell::RenderDevice> device;
    std::unique_ptr<brell::RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferGraphicsWorker;
    // The first three go to the State, the last three to the workload queue.
    std::unique_ptr<BufferUploader> bufferUploaders[6];
    std::unique_ptr<RenderWorker> textureDirectWorker;
    std::unique_ptr<RenderWorker> textureCopyWorker;
    std::unique_ptr<RenderWorker> workloadGraphicsWorker;
    std::unique_ptr<RenderWorker> presentGraphicsWorker;
    std::unique_ptr<ShaderCache> shaderCache;
    std::unique_ptr<TextureCache> textureCache;
    // Direct3D 12's shaders and the render hooks' programs, compiled at set-up on a build that
    // embeds no DXIL; the shader library and the hooks read them.
    std::unique_ptr<DxilShaders> dxilShaders;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<PresentQueue> presentQueue;
    std::unique_ptr<SharedResources> sharedResources;
    std::unique_ptr<brell::RenderInterface> renderInterface;
    uint32_t threadCount = 1;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};

private:
    class APITrials;

    // Set-up steps 7 and 8: the interface and the device of the chosen API, with its fall-back.
    SetupResult createDevice();
    // Compiles Direct3D 12's shaders, or reads them from the user folder's cache, into
    // `dxilShaders`; false, having printed why, when the compiler is missing or a shader fails.
    bool compileDirect3D12Shaders();
    // An interface of the API, when it can be started; false for an API this platform lacks.
    bool createInterface(UserConfiguration::GraphicsAPI api);
    // Set-up step 11, for Direct3D 12 devices.
    SetupResult applyDriverWorkarounds(bool& useHardwareResolve);

    bool renderHooksInitialized = false;
    bool fileDialogsStarted = false;
};

}  // namespace Zorv
