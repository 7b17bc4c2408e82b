/*
 * Builds the renderer, keeps its parts connected and takes them down again. setup() loads
 * libraries and configuration, opens the window, picks a graphics API and device, then creates the
 * workers, shaders, caches and queues, and hands raw pointers to them to the queues and the State.
 * Display lists then enter through processDisplayLists() and screen updates through
 * updateScreen(), both passing to the State. The queues read configuration from copies in the
 * shared resources, which are written under one mutex, so an edit to the Application's own copy
 * reaches them through the apply methods. end() releases everything in an order that respects
 * those raw pointers, and also copes with a setup that stopped part-way.
 */
#include "zorv/application.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/output_file.h"
#include "zorv/buffer_uploader.h"
#include "zorv/display_list_processor.h"
#include "zorv/dxc_compiler.h"
#include "zorv/dxil_shaders.h"
#include "zorv/dynamic_libraries.h"
#include "zorv/embedded_shaders.h"
#include "zorv/file_dialog.h"
#include "zorv/hlsl_programs.h"
#include "zorv/inspector.h"
#include "zorv/present_queue.h"
#include "zorv/raster_shader.h"
#include "zorv/render_hooks.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/renderer_platform.h"
#include "zorv/setup_rules.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_library.h"
#include "zorv/shared_resources.h"
#include "zorv/state.h"
#include "zorv/texture_cache.h"
#include "zorv/workload_queue.h"

namespace Zorv {

namespace {

using API = UserConfiguration::GraphicsAPI;

constexpr uint32_t sdlKeyDown = SDL_KEYDOWN;
constexpr uint32_t windowsKeyDown = 0x0100;  // WM_KEYDOWN
// The debug keys are a run of neighbouring codes, so a key's distance from the first one is its
// feature number in both numberings: F3 is two past F1 and gives feature 2.
constexpr uint32_t firstDebugScancode = SDL_SCANCODE_F1;
constexpr uintptr_t firstDebugVirtualKey = 0x70;  // VK_F1
// Has to agree with the cases of toggleDebugFeature(): a new case needs a higher count here before
// a key can reach it.
constexpr uint32_t debugFeatureCount = 4;

// A failed exchange reloads the flag into value, so the retry negates what another thread has just
// stored. Two flips at the same moment therefore cancel out instead of one being lost.
void flip(std::atomic<bool>& flag) {
    bool value = flag.load();
    while (!flag.compare_exchange_weak(value, !value)) {
    }
}

}  // namespace

Application::Application(const Core& core, const ApplicationConfiguration& configuration) : core(core) {
    fileDialogsStarted = true;
    FileDialog::initialize();
    appId = configuration.appId;
    userPath = configuration.userPath;
    useDefaultUserPath = configuration.useDefaultUserPath;
    useConfigurationFile = configuration.useConfigurationFile;
    // The standard lets hardware_concurrency() return 0 when the number is unknown; at least one
    // thread is needed for the shader build and the split among the workers.
    threadCount = std::max(std::thread::hardware_concurrency(), 1u);
    if (useDefaultUserPath) userPath = UserPaths::getDefaultUserPath(appId);
    userPaths.setUserPath(userPath);
    if (userPaths.isEmpty()) return;
    try {
        userPaths.createUserDirectory();
    } catch (const std::filesystem::filesystem_error& error) {
        // A file where the folder should be: the renderer runs on without its user files.
        std::fprintf(stderr, "%s\n", error.what());
        // With the paths dropped, the isEmpty() checks in loading, saving and the inspector's
        // settings treat the run as one with no user folder, and no later step tries the broken
        // one again.
        userPaths = UserPaths();
    }
}

Application::~Application() { end(); }

// False means that no usable configuration was read: files are switched off, there is no user
// folder, the file cannot be opened, or reading failed. Validation also runs after a failed read,
// because part of the values may already have been taken over.
bool Application::loadConfiguration() {
    if (!useConfigurationFile || userPaths.isEmpty()) return false;
    std::ifstream stream(userPaths.configurationPath, std::ios::binary);
    if (!stream.is_open()) return false;
    const bool read = userConfig.read(stream);
    userConfig.validate();
    return read;
}

// The whole text is built in memory before the file is touched, so a configuration that fails to
// serialise leaves the old file as it was.
bool Application::saveConfiguration() {
    if (!useConfigurationFile || userPaths.isEmpty()) return false;
    try {
        if (!userPaths.createUserDirectory()) return false;
    } catch (const std::filesystem::filesystem_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    std::ostringstream stream;
    if (!userConfig.write(stream)) return false;
    const std::string text = stream.str();
    // The result of replace_file tests true on failure, hence the negation.
    return !platform::replace_file(userPaths.configurationPath, text.data(), text.size());
}

// The result says whether the API can be asked for on this platform, not whether it started. A
// true result may still leave renderInterface null, for instance for D3D12 where the platform has
// no factory for it, so callers have to test the pointer as well.
bool Application::createInterface(API api) {
    const RendererPlatform& platform = rendererPlatform();
    switch (api) {
        case API::D3D12:
            renderInterface = platform.createD3D12Interface != nullptr ? platform.createD3D12Interface() : nullptr;
            return true;
        case API::Vulkan:
            renderInterface = platform.createVulkanInterface();
            return true;
        case API::Metal:
            std::fprintf(stderr, "Metal is not supported on this platform. Please select a different Graphics API.\n");
            return false;
        default:
            std::fprintf(stderr, "Unknown Graphics API specified in configuration.\n");
            return false;
    }
}

// The choice's steps on the real interfaces: each attempt replaces the interface and device of the
// one before.
class Application::APITrials final : public GraphicsAPITrials {
public:
    explicit APITrials(Application& app) : app(app) {}

    // Embedded shaders need no compiler. Otherwise the first answer is kept, a failure included,
    // so asking again during the same choice does not repeat a slow build.
    bool direct3D12Shaders() override {
        if (dxilEmbedded()) return true;
        if (!compiled.has_value()) compiled = app.compileDirect3D12Shaders();
        return *compiled;
    }

    // Both old objects are released before a new interface is made, the device first because it
    // came from that interface. chosenGraphicsAPI is set before anything can fail, so after the
    // choice it names the last API tried.
    APIAttempt attempt(API api, const char* note) override {
        if (note != nullptr) std::fputs(note, stderr);
        app.chosenGraphicsAPI = api;
        app.device.reset();
        app.renderInterface.reset();
        if (!app.createInterface(api)) return APIAttempt::NotSupported;
        if (app.renderInterface == nullptr) return APIAttempt::NoInterface;
        app.device = app.renderInterface->createDevice();
        return app.device != nullptr ? APIAttempt::Device : APIAttempt::NoDevice;
    }

private:
    Application& app;
    // Empty until the shaders are first asked for, which keeps "not tried" apart from "tried and
    // failed".
    std::optional<bool> compiled;
};

// Compiles the renderer's own programs and those of the render hooks, or takes them from the cache
// under the user folder. The set is stored in dxilShaders only when the whole build succeeded; on
// any failure the member keeps its former value and the caller gets false.
bool Application::compileDirect3D12Shaders() {
    const auto start = std::chrono::steady_clock::now();
    // Loaded from the program's folder by the dynamic-library step; its constructor says why it
    // cannot be used.
    DxcCompiler compiler;
    if (!compiler.available()) return false;
    std::vector<HlslProgram> programs;
    try {
        programs = fixedShaderPrograms();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    // The hook programs are read at this moment, so hooks have to be registered before setup() for
    // their shaders to be part of the build.
    for (const RenderHookProgram& program : getRenderHookPrograms()) {
        programs.push_back(hlslProgram(program.name, program.source, program.entryPoint, program.profile));
    }
    // The compiler reports errors by throwing, while the build expects the error text as a return
    // value. The exception is turned into its message here, and dxil is filled only after a
    // compile that did not throw.
    const auto compile = [&compiler](const HlslProgram& program, std::vector<uint8_t>& dxil) -> std::string {
        DxcBlob blob;
        try {
            compiler.compile(program.text, program.entryPoint, program.profile, brell::RenderShaderFormat::DXIL, blob);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        dxil = std::move(blob.bytes);
        return {};
    };
    auto shaders = std::make_unique<DxilShaders>();
    const bool built = shaders->build(programs, compile, compiler.version(), userPaths.dxilCachePath, threadCount);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "[zorv] D3D12 shaders: %u compiled, %u from the cache, %lld ms\n", shaders->compiledCount(),
                 shaders->cachedCount(), static_cast<long long>(milliseconds));
    if (!built) return false;
    dxilShaders = std::move(shaders);
    return true;
}

// The order of attempts is decided by chooseGraphicsAPI() from these facts; the trials object
// carries each attempt out on this Application. On success the last attempt's interface and device
// are already in the members, so only the outcome is left to translate.
Application::SetupResult Application::createDevice() {
    const GraphicsAPIFacts facts{.bothAPIs = rendererPlatform().createD3D12Interface != nullptr,
                                 .automatic = UserConfiguration::resolveGraphicsAPI(API::Automatic),
                                 .configured = userConfig.graphicsAPI,
                                 .dxilEmbedded = dxilEmbedded()};
    APITrials trials(*this);
    const GraphicsAPIOutcome outcome = chooseGraphicsAPI(facts, trials);
    if (outcome.note != nullptr) std::fputs(outcome.note, stderr);
    switch (outcome.attempt) {
        case APIAttempt::Device:
            return SetupResult::Success;
        case APIAttempt::NotSupported:
            return SetupResult::GraphicsAPINotSupported;
        case APIAttempt::NoInterface:
            std::fprintf(stderr, "Unable to initialize graphics API.\n");
            return SetupResult::GraphicsAPIInitFailed;
        case APIAttempt::NoDevice:
            break;
    }
    std::fprintf(stderr, "Unable to find compatible graphics device.\n");
    return SetupResult::GraphicsDeviceNotFound;
}

// Called for D3D12 only. useHardwareResolve goes in as the user's wish and comes out as what the
// driver can be given. If the driver calls for Vulkan, the interface and device are replaced, so
// pointers and references taken from the old device end here.
Application::SetupResult Application::applyDriverWorkarounds(bool& useHardwareResolve) {
    const DriverWorkaround workaround =
        decideDriverWorkaround(device->getDescription(), device->getCapabilities(), userConfig, useHardwareResolve);
    useHardwareResolve = workaround.useHardwareResolve;
    if (!workaround.fallBackToVulkan) return SetupResult::Success;
    std::printf("Falling back to Vulkan due to device workaround.\n");
    // The device has to go before the assignment below destroys the interface that made it.
    device.reset();
    renderInterface = rendererPlatform().createVulkanInterface();
    if (renderInterface == nullptr) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return SetupResult::GraphicsAPIInitFailed;
    }
    chosenGraphicsAPI = API::Vulkan;
    device = renderInterface->createDevice();
    if (device == nullptr) {
        std::fprintf(stderr, "Unable to find compatible graphics device.\n");
        return SetupResult::GraphicsDeviceNotFound;
    }
    return SetupResult::Success;
}

// Each step uses what earlier ones made, and the first failure returns its own result. Parts
// created up to that point stay in place until end() releases them. The dynamic libraries come
// first because the shader compiler used while choosing D3D12 is loaded with them.
Application::SetupResult Application::setup(uint64_t threadId) {
    if (!DynamicLibraries::load(rendererPlatform().libraries)) {
        std::fprintf(stderr,
                     "Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n");
        return SetupResult::DynamicLibrariesNotLoaded;
    }
    // A missing or unreadable file is replaced by the current configuration.
    if (!loadConfiguration()) saveConfiguration();

    displayListProcessor = std::make_unique<DisplayListProcessor>();
    state = std::make_unique<State>(core.RDRAM, core.MI_INTR_REG, core.checkInterrupts);
    displayListProcessor->setState(state.get());

    appWindow = std::make_unique<ApplicationWindow>();
    // A window supplied by the host is only attached to, together with the thread it belongs to;
    // without one the renderer opens its own.
    if (core.window != nullptr) {
        appWindow->setup(core.window, this, threadId);
    } else {
        appWindow->create("Zorv", this);
    }
    appWindow->detectRefreshRate();

    // Resolves Automatic to a concrete API. The attempts in createDevice() overwrite this with the
    // API they actually reach.
    chosenGraphicsAPI = UserConfiguration::resolveGraphicsAPI(userConfig.graphicsAPI);
    if (device == nullptr) {
        if (const SetupResult result = createDevice(); result != SetupResult::Success) return result;
    }

    const brell::RenderDeviceDescription& description = device->getDescription();
    std::printf("Device Name: %s\n", description.name.c_str());
    std::printf("Device Vendor: 0x%X\n", description.vendor);
    std::printf("Driver Version: 0x%llx\n", static_cast<unsigned long long>(description.driverVersion));

    bool useHardwareResolve = userConfig.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    if (chosenGraphicsAPI == API::D3D12) {
        if (const SetupResult result = applyDriverWorkarounds(useHardwareResolve); result != SetupResult::Success) {
            return result;
        }
    }

    std::fprintf(stderr, "[zorv] graphics API %s, device %s\n", graphicsAPIName(chosenGraphicsAPI),
                 device->getDescription().name.c_str());

    // Read only after the workaround step, since that step may have put a Vulkan device in the
    // place of the D3D12 one.
    const brell::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    // This one choice decides the colour format of the targets, the shader variants and the sample
    // counts that can be used, so the same value has to reach all of them below.
    bool usesHDR = false;
    switch (userConfig.internalColorFormat) {
        case UserConfiguration::InternalColorFormat::High:
            usesHDR = true;
            break;
        case UserConfiguration::InternalColorFormat::Automatic:
            usesHDR = capabilities.preferHDR;
            break;
        default:
            break;
    }

    // Installed before the init hook runs, so that the hook can already fetch its compiled shaders
    // by name. The lookup holds a raw pointer to the shader set, which is why end() clears it.
    if (chosenGraphicsAPI == API::D3D12 && dxilShaders != nullptr) {
        setRenderHookShaderLookup([shaders = dxilShaders.get()](std::string_view name) { return shaders->code(name); });
    }
    if (const RenderInitHook init = getRenderInitHook()) {
        init(renderInterface.get(), device.get());
        // Remembers that the init hook ran, so end() calls the deinit hook only as its
        // counterpart.
        renderHooksInitialized = true;
    }

    // The first three uploaders go to the State and the next three to the workload queue, so the
    // two never share one.
    for (std::unique_ptr<BufferUploader>& uploader : bufferUploaders) {
        uploader = std::make_unique<BufferUploader>(device.get());
    }
    using ListType = brell::RenderCommandListType;
    framebufferGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", ListType::DIRECT);
    textureDirectWorker = std::make_unique<RenderWorker>(device.get(), "Texture Direct", ListType::DIRECT);
    textureCopyWorker = std::make_unique<RenderWorker>(device.get(), "Texture Copy", ListType::COPY);
    workloadGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Workload Graphics", ListType::DIRECT);
    presentGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Present Graphics", ListType::DIRECT);

    brell::RenderSwapChainDesc swapChainDesc;
    swapChainDesc.renderWindow = appWindow->renderWindow();
    swapChainDesc.format = brell::RenderFormat::B8G8R8A8_UNORM;
    // A displayBuffering value of 1 gives three swap chain textures; any other value gives two.
    swapChainDesc.textureCount = userConfig.displayBuffering == 1 ? 3 : 2;
    swapChainDesc.presentWaitEnabled = capabilities.presentWait;
    // The latency limit counts only with present wait: 2 frames on Vulkan, 1 on D3D12, and 0 when
    // the device lacks the feature.
    swapChainDesc.maxFrameLatency = capabilities.presentWait ? (chosenGraphicsAPI == API::Vulkan ? 2 : 1) : 0;
    swapChain = presentGraphicsWorker->commandQueue->createSwapChain(swapChainDesc);

    // Antialiasing the colour and depth formats cannot both do starts as none.
    const brell::RenderSampleCounts sampleCounts = device->getSampleCounts(RenderTarget::colorBufferFormat(usesHDR)) &
                                                   device->getSampleCounts(brell::RenderFormat::D32_FLOAT);
    // The mask holds the counts that both formats allow. With a common mask of 7, a requested 8
    // gives 0 and antialiasing is turned off, while 4 gives 4 and stays. This has to come before
    // the multisampling is built and the configuration copied to the queues, or they would work
    // with a count the device refuses.
    if ((sampleCounts & userConfig.msaaSampleCount()) == 0) {
        userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    }
    const brell::RenderMultisampling multisampling =
        RasterShader::makeMultisampling(userConfig.msaaSampleCount(), capabilities.sampleLocations);

    // The library is filled first because the uber shader and the texture cache are both built
    // from it.
    shaderLibrary = std::make_unique<ShaderLibrary>(usesHDR, useHardwareResolve, dxilShaders.get());
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);

    const WorkerThreadCounts threads = workerThreadCounts(threadCount);
    shaderCache = std::make_unique<ShaderCache>(threads.shaderCompile, threads.uberShaderPipeline);
    shaderCache->setupUberShader(device.get(), renderInterface->getCapabilities().shaderFormat, *shaderLibrary,
                                 multisampling);

    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(),
                                                  threads.textureStream, shaderLibrary.get());
    textureCache->setReplacementPoolLimit(replacementPoolLimit(description.dedicatedVideoMemory));

    // Both queues are created before either is set up, since each one's setup takes a pointer to
    // the other.
    workloadQueue = std::make_unique<WorkloadQueue>();
    presentQueue = std::make_unique<PresentQueue>();
    sharedResources = std::make_unique<SharedResources>();
    SharedResources& shared = *sharedResources;
    {
        // The queues work on this copy, not on userConfig itself. userConfigChanged announces it,
        // and userConfigApplied stays false until it has been taken over, which is what a pending
        // save waits for.
        std::lock_guard lock(shared.configurationMutex);
        shared.userConfig = userConfig;
        shared.userConfigChanged = true;
        shared.discardFramebuffers = false;
        shared.userConfigApplied = false;
    }
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.emulatorConfig = emulatorConfig;
    }
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.enhancementConfig = enhancementConfig;
    }
    {
        std::lock_guard lock(shared.configurationMutex);
        // Compared first, so that the change flag is raised only when the stored size really
        // differs from the swap chain's.
        if (shared.swapChainWidth.load() != swapChain->getWidth() ||
            shared.swapChainHeight.load() != swapChain->getHeight()) {
            shared.swapChainWidth.store(swapChain->getWidth());
            shared.swapChainHeight.store(swapChain->getHeight());
            shared.swapChainSizeChanged = true;
        }
    }
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.displayRefreshRate.store(appWindow->getRefreshRate());
    }
    // Targets and pipelines have to agree on sample count and colour format, so the manager gets
    // the same two values that the shaders were built with.
    shared.renderTargetManager.setMultisampling(multisampling);
    shared.renderTargetManager.setHighPrecisionColor(usesHDR);

    const auto graphicsAPI = static_cast<uint32_t>(chosenGraphicsAPI);
    workloadQueue->setup(
        {.device = device.get(),
         .workloadGraphicsWorker = workloadGraphicsWorker.get(),
         .bufferUploaders = {bufferUploaders[3].get(), bufferUploaders[4].get(), bufferUploaders[5].get()},
         .presentQueue = presentQueue.get(),
         .sharedResources = sharedResources.get(),
         .shaderCache = shaderCache.get(),
         .textureCache = textureCache.get(),
         .shaderLibrary = shaderLibrary.get(),
         .graphicsAPI = graphicsAPI});
    presentQueue->setup({.appWindow = appWindow.get(),
                         .device = device.get(),
                         .swapChain = swapChain.get(),
                         .presentWorker = presentGraphicsWorker.get(),
                         .workloadQueue = workloadQueue.get(),
                         .sharedResources = sharedResources.get(),
                         .shaderLibrary = shaderLibrary.get(),
                         .textureCache = textureCache.get(),
                         .graphicsAPI = graphicsAPI,
                         .windowLost = core.windowLost});
    // Unlike the queues, the State gets pointers to the Application's own configurations and
    // timers and so sees edits at once. end() destroys the State before the objects it points to.
    const StateShared stateShared{
        .application = this,
        .appWindow = appWindow.get(),
        .displayListProcessor = displayListProcessor.get(),
        .device = device.get(),
        .swapChain = swapChain.get(),
        .framebufferGraphicsWorker = framebufferGraphicsWorker.get(),
        .shaderLibrary = shaderLibrary.get(),
        .bufferUploaders = {bufferUploaders[0].get(), bufferUploaders[1].get(), bufferUploaders[2].get()},
        .workloadQueue = workloadQueue.get(),
        .presentQueue = presentQueue.get(),
        .sharedResources = sharedResources.get(),
        .shaderCache = shaderCache.get(),
        .textureCache = textureCache.get(),
        .emulatorConfig = &emulatorConfig,
        .enhancementConfig = &enhancementConfig,
        .userConfig = &userConfig,
        .displayListTimer = &displayListTimer,
        .screenUpdateTimer = &screenUpdateTimer,
        .graphicsAPI = graphicsAPI,
        .inspect = [](State& drawn) { drawn.inspect(); }};
    state->setup(stateShared);
    return SetupResult::Success;
}

// The processor reads the display list through the State's bounded view of this same RDRAM.
void Application::processDisplayLists(uint8_t*, uint32_t startAddress, uint32_t endAddress, bool isTask) {
    // A paused debugger skips the list but still raises the DP interrupt in its place, and a task
    // gets its SP interrupt below as well, so the game is not left waiting for either.
    if (state->debugger.paused) {
        state->raiseDPInterrupt();
    } else if (isTask) {
        displayListTimer.logAndRestart();
        displayListProcessor->processTask(startAddress);
    } else {
        displayListProcessor->processDisplayLists(startAddress, endAddress);
    }
    if (isTask) state->raiseSPInterrupt();

    // A save waits until the workload thread has taken the edited configuration over.
    if (state->saveUserConfiguration) {
        // The flag is copied under the lock and the file is written after the lock is gone, so
        // disk access never holds up the threads that read the configuration. If the takeover has
        // not happened yet, the request stays set and is looked at again with the next list.
        bool applied = false;
        {
            std::lock_guard lock(sharedResources->configurationMutex);
            applied = sharedResources->userConfigApplied;
        }
        if (applied) {
            saveConfiguration();
            state->saveUserConfiguration = false;
        }
    }
}

void Application::updateScreen() {
    appWindow->processEvents();
    screenUpdateTimer.logAndRestart();
    // The live registers are copied once, so the State works on a single set of values. The array
    // carries no names: the entries are known by position, and the order must stay what
    // maskVIRegisters() expects.
    const uint32_t registers[14] = {*core.VI_STATUS_REG,  *core.VI_ORIGIN_REG,         *core.VI_WIDTH_REG,
                                    *core.VI_INTR_REG,    *core.VI_V_CURRENT_LINE_REG, *core.VI_TIMING_REG,
                                    *core.VI_V_SYNC_REG,  *core.VI_H_SYNC_REG,         *core.VI_LEAP_REG,
                                    *core.VI_H_START_REG, *core.VI_V_START_REG,        *core.VI_V_BURST_REG,
                                    *core.VI_X_SCALE_REG, *core.VI_Y_SCALE_REG};
    state->updateScreen(maskVIRegisters(registers), false);
    // While the debugger holds the game, no full sync comes: the screen updates draw the frames.
    if (userConfig.developerMode && state->debugger.paused) state->inspect();
}

// Rebuilds all that depends on the sample count, for use after userConfig's antialiasing changed.
// It blocks until the queues are idle and the new pipelines exist, and needs a completed setup().
// A device that cannot place samples is left untouched.
void Application::updateMultisampling() {
    if (!device->getCapabilities().sampleLocations) return;
    // Submits what is still being gathered, so that the wait on the last workload id covers it
    // too. The presents are waited for after the workloads.
    state->flushPendingWorkload();
    workloadQueue->waitForWorkloadId(state->lastWorkloadId);
    presentQueue->waitForPresentId(state->presentCounter);
    workloadQueue->waitForThreadLock();
    presentQueue->waitForThreadLock();
    // Waiting compiles are dropped and running ones finished before the cache is emptied; in the
    // other order, a shader for the old sample count could still arrive in the cleared cache.
    shaderCache->clearQueueAndWait();
    shaderCache->clearCompiledShaders();

    const brell::RenderMultisampling multisampling =
        RasterShader::makeMultisampling(userConfig.msaaSampleCount(), device->getCapabilities().sampleLocations);
    // As in setup(), the library's multisampling shaders come before the uber shader, which is
    // built from them.
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    shaderCache->setupUberShader(device.get(), renderInterface->getCapabilities().shaderFormat, *shaderLibrary,
                                 multisampling);
    // Both queues have drained and passed their locks: the workload thread is idle.
    for (FrameSlot& slot : sharedResources->frameSlots) slot.final = true;
    // The old targets go before the new sample count is set, so that none with the former count is
    // found and used with the new pipelines.
    sharedResources->renderTargetManager.destroyAll();
    sharedResources->renderTargetManager.setMultisampling(multisampling);
    workloadQueue->releaseTargets();
    state->updateMultisampling();
    // Returning only now means that the next frame finds the uber shader's pipelines ready.
    shaderCache->getUberShader()->waitForPipelineCreation();
}

// Publishes the edited configuration to the queues. Clearing userConfigApplied also holds back a
// requested save until this very version has been taken over. It needs the shared resources, so it
// can be called only after setup() succeeded.
void Application::applyUserConfiguration(bool discardFramebuffers) {
    std::lock_guard lock(sharedResources->configurationMutex);
    sharedResources->userConfig = userConfig;
    sharedResources->userConfigChanged = true;
    sharedResources->discardFramebuffers = discardFramebuffers;
    sharedResources->userConfigApplied = false;
}

// There is no change flag here, unlike for the user configuration: the copy is simply replaced
// under the lock.
void Application::applyEnhancementConfiguration() {
    std::lock_guard lock(sharedResources->configurationMutex);
    sharedResources->enhancementConfig = enhancementConfig;
}

void Application::setFullScreen(bool fullScreen) { appWindow->setFullScreen(fullScreen); }

void Application::end() {
    // Input stops first: the listener reaches into the queues torn down below.
    if (appWindow != nullptr) appWindow->detachListener();
    // The State holds raw pointers to nearly everything released below, so it goes before them.
    state.reset();
    // The workload and present threads wait on each other's ids: both stop before either goes,
    // and the present thread is joined while the workload queue it waits on still exists.
    if (workloadQueue != nullptr) workloadQueue->requestStop();
    if (presentQueue != nullptr) presentQueue->requestStop();
    if (presentQueue != nullptr) presentQueue->join();
    workloadQueue.reset();
    presentQueue.reset();
    if (renderHooksInitialized) {
        // Runs after both queues are gone but while the device and interface still exist, since
        // the hook may have resources of its own to release on them.
        if (const RenderDeinitHook deinit = getRenderDeinitHook()) deinit();
        renderHooksInitialized = false;
    }
    setRenderHookShaderLookup(nullptr);
    for (std::unique_ptr<BufferUploader>& uploader : bufferUploaders) uploader.reset();
    sharedResources.reset();
    shaderCache.reset();
    textureCache.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    // The swap chain was made by the present worker's command queue and so has to go before that
    // worker.
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    // Last of the graphics objects: everything above was made from the device, and the device from
    // the interface.
    device.reset();
    renderInterface.reset();
    // The flag pairs finish() with the constructor's initialize(), so a second call of end() does
    // not finish the dialogs twice.
    if (fileDialogsStarted) {
        FileDialog::finish();
        fileDialogsStarted = false;
    }
}

// Features 0 to 3 are the inspector, ubershaders only, the RAM view and the texture cache's debug
// mode; other numbers do nothing. The null checks matter because a key can arrive while setup() is
// still running or after it failed.
void Application::toggleDebugFeature(uint32_t feature) {
    switch (feature) {
        case 0:
            if (!userConfig.developerMode) {
                std::printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
                break;
            }
            if (presentQueue != nullptr) {
                // The event handlers take the same mutex before using the inspector, so it cannot
                // be destroyed while one of them is inside it.
                std::lock_guard lock(presentQueue->inspectorMutex);
                if (presentQueue->inspector != nullptr) {
                    presentQueue->inspector.reset();
                } else {
                    presentQueue->inspector = std::make_unique<Inspector>(
                        device.get(), swapChain.get(), static_cast<int32_t>(chosenGraphicsAPI), appWindow->sdlWindow);
                    if (!userPaths.isEmpty()) presentQueue->inspector->setIniPath(userPaths.imguiPath);
                    // Set on opening and left set when the inspector is closed again here, so it
                    // tells that one was opened, not that one is open.
                    inspectorOpened.store(true);
                }
            }
            break;
        case 1:
            if (workloadQueue != nullptr) flip(workloadQueue->ubershadersOnly);
            break;
        case 2:
            if (presentQueue != nullptr) flip(presentQueue->ramViewEnabled);
            break;
        case 3:
            if (textureCache != nullptr) flip(textureCache->debugMode);
            break;
        default:
            break;
    }
}

// Returns true when the event was used up. The inspector is asked first, so a debug key that it
// takes does not toggle anything; while a file dialog is open it is passed over, but the debug
// keys still work.
bool Application::handleSdlEvent(const SDL_Event& event) {
    if (userConfig.developerMode && presentQueue != nullptr && state != nullptr && !FileDialog::dialogOpen.load()) {
        // The lock ends with this block. toggleDebugFeature() below takes the same mutex for the
        // inspector, so holding it that far would block the thread on itself.
        std::lock_guard lock(presentQueue->inspectorMutex);
        if (presentQueue->inspector != nullptr && presentQueue->inspector->handleSdlEvent(event)) return true;
    }
    if (event.type == sdlKeyDown) {
        const auto scancode = static_cast<uint32_t>(event.key.keysym.scancode);
        if (scancode >= firstDebugScancode && scancode < firstDebugScancode + debugFeatureCount) {
            toggleDebugFeature(scancode - firstDebugScancode);
            return true;
        }
    }
    return false;
}

// The counterpart of handleSdlEvent() for native window messages, with the same order and the same
// limit on the lock.
bool Application::handleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (userConfig.developerMode && presentQueue != nullptr && state != nullptr && !FileDialog::dialogOpen.load()) {
        std::lock_guard lock(presentQueue->inspectorMutex);
        if (presentQueue->inspector != nullptr &&
            presentQueue->inspector->handleWindowMessage(message, wParam, lParam)) {
            return true;
        }
    }
    // For a key-down message wParam is the virtual key code: 0x73 (F4) gives 0x73 - 0x70 = 3,
    // while 0x74 lies past the range and is left to the window.
    if (message == windowsKeyDown && wParam >= firstDebugVirtualKey &&
        wParam < firstDebugVirtualKey + debugFeatureCount) {
        toggleDebugFeature(static_cast<uint32_t>(wParam - firstDebugVirtualKey));
        return true;
    }
    return false;
}

}  // namespace Zorv
