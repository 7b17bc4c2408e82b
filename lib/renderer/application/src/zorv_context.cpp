/*
 * Joins the runtime's renderer interface to the Zorv application. The constructor hands over the
 * console's memory and registers, maps the graphics settings and runs the set-up; after that,
 * graphics tasks and screen updates are passed on to the application. Apart from shutdown, the
 * methods that drive the renderer need a set-up that succeeded, because a failed one leaves no
 * application behind. Hooks and the antialiasing limit are process-wide atomics, so they can be
 * set or read without a context.
 */
#include "zorv/zorv_context.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "halvane/callbacks.h"
#include "halvane/events.h"
#include "vantor/rsp.h"
#include "vantor/runtime.h"
#include "vantorinput/sdl_events.h"
#include "vantorui/ui_state.h"
#include "zorv/application.h"
#include "zorv/display_list_processor.h"
#include "zorv/rdp.h"
#include "zorv/rsp.h"
#include "zorv/setup_rules.h"
#include "zorv/shared_resources.h"
#include "zorv/state.h"
#include "zorv/texture_cache.h"

namespace vantorui::renderer {

namespace {

using Zorv::UserConfiguration;

// The console's memories and registers the renderer has but the runtime does not keep.
struct ConsoleStorage {
    uint8_t header[64] = {};
    uint8_t dmem[4096] = {};
    uint8_t imem[4096] = {};
    uint32_t miIntr = 0;
    uint32_t dpc[8] = {};
};
// Static storage, so the pointers that make_core hands out stay good for as long as any
// application uses them.
ConsoleStorage console_storage;

std::atomic<int32_t> max_msaa{0};
std::atomic<void (*)(bool)> set_msaa_availability_hook{nullptr};
std::atomic<void (*)(int32_t)> update_refresh_rate_description_hook{nullptr};
std::atomic<void (*)()> ui_hook_registration{&vantorui::register_ui_hooks};

// Keeps the low 26 bits, which turns the console's virtual addresses into RDRAM offsets:
// 0x80123458 becomes 0x00123458.
constexpr uint32_t task_address_mask = 0x3FFFFFF;

void check_no_interrupts() {}

Zorv::Application::Core make_core(uint8_t* rdram, halvane::WindowHandle window) {
    ConsoleStorage& storage = console_storage;
    const halvane::ViRegisters* vi = halvane::get_presented_vi_state();
    // The runtime's VI registers stay at one address; they are filled before each screen update.
    auto* registers = const_cast<halvane::ViRegisters*>(vi);
    Zorv::Application::Core core;
    core.window = Zorv::ApplicationWindow::nativeWindowOf(static_cast<SDL_Window*>(window.window));
    core.HEADER = storage.header;
    core.RDRAM = rdram;
    core.DMEM = storage.dmem;
    core.IMEM = storage.imem;
    core.MI_INTR_REG = &storage.miIntr;
    // A table of pointers to the core's pointer members, so that the loop can aim each of them at
    // its own word of storage.dpc. Its order decides which word belongs to which register.
    uint32_t** dpc[] = {&core.DPC_START_REG, &core.DPC_END_REG,     &core.DPC_CURRENT_REG,  &core.DPC_STATUS_REG,
                        &core.DPC_CLOCK_REG, &core.DPC_BUFBUSY_REG, &core.DPC_PIPEBUSY_REG, &core.DPC_TMEM_REG};
    for (size_t i = 0; i < std::size(dpc); i++) *dpc[i] = &storage.dpc[i];
    core.VI_STATUS_REG = &registers->status;
    core.VI_ORIGIN_REG = &registers->origin;
    core.VI_WIDTH_REG = &registers->width;
    core.VI_INTR_REG = &registers->v_intr;
    core.VI_V_CURRENT_LINE_REG = &registers->v_current;
    core.VI_TIMING_REG = &registers->burst;
    core.VI_V_SYNC_REG = &registers->v_sync;
    core.VI_H_SYNC_REG = &registers->h_sync;
    core.VI_LEAP_REG = &registers->leap;
    core.VI_H_START_REG = &registers->h_start;
    core.VI_V_START_REG = &registers->v_start;
    core.VI_V_BURST_REG = &registers->v_burst;
    core.VI_X_SCALE_REG = &registers->x_scale;
    core.VI_Y_SCALE_REG = &registers->y_scale;
    core.checkInterrupts = &check_no_interrupts;
    // Lets the runtime end the program in its own way when the renderer loses its window.
    core.windowLost = &vantorinput::end_for_lost_window;
    return core;
}

[[noreturn]] void unhandled(const char* message) {
    std::fprintf(stderr, "%s", message);
    halvane::exit_program("lib/renderer/application/src/zorv_context", __LINE__, "ZorvContext", 1);
}

}  // namespace

uint32_t runtime_graphics_api(UserConfiguration::GraphicsAPI api) {
    // Indexed by the renderer's enum: D3D12 is 1, Vulkan 2, Metal 3 and Automatic 0 for the
    // runtime. The index is not checked here, so callers must pass a value below 4, as the
    // constructor makes sure of.
    static constexpr uint32_t runtime[] = {1, 2, 3, 0};
    return runtime[static_cast<uint32_t>(api)];
}

void map_graphics_config(const halvane::renderer::GraphicsConfig& config, UserConfiguration& user, bool include_api) {
    // An option of 0 counts as no downsampling, so the multipliers never become zero.
    const int32_t downsample = std::max(static_cast<int32_t>(config.ds_option), 1);
    switch (config.res_option) {
        case 0:
            user.resolution = UserConfiguration::Resolution::Manual;
            // The image is drawn larger by the same factor it is later reduced by. With a
            // downsample of 2, option 0 renders at 2 and ends at the game's own size; option 1
            // renders at 4 and ends at twice that size.
            user.resolutionMultiplier = downsample;
            user.downsampleMultiplier = downsample;
            break;
        case 1:
            user.resolution = UserConfiguration::Resolution::Manual;
            user.resolutionMultiplier = 2.0 * downsample;
            user.downsampleMultiplier = downsample;
            break;
        default:
            // The scale now follows the window, so resolutionMultiplier keeps its old value
            // unused; resolution_scale works the factor out from the swap chain height instead.
            user.resolution = UserConfiguration::Resolution::WindowIntegerScale;
            user.downsampleMultiplier = 1;
            break;
    }
    switch (config.hr_option) {
        case 1:
            user.extAspectRatio = UserConfiguration::AspectRatio::Manual;
            user.extAspectTarget = 16.0 / 9.0;
            break;
        case 2:
            user.extAspectRatio = UserConfiguration::AspectRatio::Expand;
            break;
        default:
            user.extAspectRatio = UserConfiguration::AspectRatio::Original;
            break;
    }
    // These casts rely on the runtime and the renderer numbering their options alike; a value
    // added on one side has to be added on the other.
    user.aspectRatio = static_cast<UserConfiguration::AspectRatio>(config.ar_option);
    user.antialiasing = static_cast<UserConfiguration::Antialiasing>(config.msaa_option);
    user.refreshRate = static_cast<UserConfiguration::RefreshRate>(config.rr_option);
    user.refreshRateTarget = config.rr_manual_value;
    using Format = UserConfiguration::InternalColorFormat;
    static constexpr Format formats[] = {Format::Automatic, Format::High, Format::Standard, static_cast<Format>(3)};
    // The mask keeps the index inside the four-entry table for any stored option value.
    user.internalColorFormat = formats[config.hpfb_option & 3];
    user.displayBuffering = 1;
    // The API is fixed once the device exists, so update_config passes false and the configuration
    // keeps what set-up was given.
    if (include_api) {
        using API = UserConfiguration::GraphicsAPI;
        switch (config.api_option) {
            case 1:
                user.graphicsAPI = API::D3D12;
                break;
            case 2:
                user.graphicsAPI = API::Vulkan;
                break;
            case 3:
                user.graphicsAPI = API::Metal;
                break;
            default:
                user.graphicsAPI = API::Automatic;
                break;
        }
    }
}

// A new field in GraphicsConfig has to be added here as well, or update_config will ignore changes
// to it.
bool same_graphics_config(const halvane::renderer::GraphicsConfig& a, const halvane::renderer::GraphicsConfig& b) {
    return a.developer_mode == b.developer_mode && a.res_option == b.res_option && a.wm_option == b.wm_option &&
           a.hr_option == b.hr_option && a.api_option == b.api_option && a.ar_option == b.ar_option &&
           a.msaa_option == b.msaa_option && a.rr_option == b.rr_option && a.hpfb_option == b.hpfb_option &&
           a.rr_manual_value == b.rr_manual_value && a.ds_option == b.ds_option;
}

float resolution_scale(const UserConfiguration& user, uint32_t swap_chain_height) {
    switch (user.resolution) {
        case UserConfiguration::Resolution::Manual:
            return static_cast<float>(user.resolutionMultiplier);
        case UserConfiguration::Resolution::WindowIntegerScale:
            if (swap_chain_height == 0) return 1.0f;
            // Rounds up to whole multiples of 240 lines: a height of 1080 gives 1319 / 240 = 5,
            // and 480 gives 719 / 240 = 2.
            return static_cast<float>(std::max(1u, (swap_chain_height + 239) / 240));
        default:
            return 1.0f;
    }
}

int32_t get_max_msaa() { return max_msaa.load(); }

void set_ui_hook_registration(void (*registration)()) { ui_hook_registration.store(registration); }

void set_graphics_tab_hooks(const GraphicsTabHooks& hooks) {
    set_msaa_availability_hook.store(hooks.set_msaa_availability);
    update_refresh_rate_description_hook.store(hooks.update_refresh_rate_description);
}

ZorvContext::ZorvContext(uint8_t* rdram, halvane::WindowHandle window, uint32_t presentation_mode,
                         bool developer_mode) {
    Zorv::ApplicationConfiguration configuration{"zorv", {}, true, false};
    // Runs before the application is made, so the UI's render hooks are in place when the renderer
    // starts. A null registration leaves them out.
    if (const auto registration = ui_hook_registration.load()) registration();
    application = std::make_unique<Zorv::Application>(make_core(rdram, window), configuration);
    Zorv::Application& app = *application;
    const halvane::renderer::GraphicsConfig graphics = halvane::renderer::current_graphics_config();
    map_graphics_config(graphics, app.userConfig, true);
    // Comes from the caller and not from the graphics settings; map_graphics_config leaves it
    // alone, so later updates do not change it.
    app.userConfig.developerMode = developer_mode;
    app.enhancementConfig.forceBranch = true;
    app.enhancementConfig.scaleLOD = true;
    app.enhancementConfig.presentationMode =
        static_cast<Zorv::EnhancementConfiguration::PresentationMode>(presentation_mode);

    const auto result = static_cast<uint32_t>(app.setup(window.thread_id));
    if (result > 4) unhandled("Unhandled `Zorv::Application::SetupResult` ?\n");
    // The result and the chosen API are stored before the failure check, so the runtime can still
    // ask why the set-up failed once the application is gone.
    setupResult = result;
    if (static_cast<uint32_t>(app.chosenGraphicsAPI) >= 4)
        unhandled("Unhandled `Zorv::UserConfiguration::GraphicsAPI` ?\n");
    chosenGraphicsAPI = runtime_graphics_api(app.chosenGraphicsAPI);
    if (result != 0) {
        application.reset();
        return;
    }

    // Full screen waits until set-up has succeeded, since a failed one has already returned above.
    if (graphics.wm_option == 1) app.setFullScreen(true);
    const bool sample_locations = app.device->getCapabilities().sampleLocations;
    int32_t msaa = 0;
    if (sample_locations) {
        // Colour and depth are drawn together, so a sample count is offered only if both formats
        // support it. Without sample locations the limit stays 0.
        msaa = Zorv::maxMsaaFromSampleCounts(app.device->getSampleCounts(brell::RenderFormat::R8G8B8A8_UNORM) &
                                             app.device->getSampleCounts(brell::RenderFormat::D32_FLOAT));
    }
    max_msaa.store(msaa);
    if (const auto hook = set_msaa_availability_hook.load()) hook(sample_locations);
}

ZorvContext::~ZorvContext() {
    texturePacks = {};
    application.reset();
}

bool ZorvContext::update_config(const halvane::renderer::GraphicsConfig& old_config,
                                const halvane::renderer::GraphicsConfig& new_config) {
    if (same_graphics_config(old_config, new_config)) return false;
    Zorv::Application& app = *application;
    // The window mode is not part of the user configuration, so it is changed directly and only
    // when it differs.
    if (old_config.wm_option != new_config.wm_option) app.setFullScreen(new_config.wm_option == 1);
    map_graphics_config(new_config, app.userConfig, false);
    // Called after the mapping, because it hands on what userConfig holds by then. The argument is
    // true for the options that change the size or samples of the framebuffers, which must then be
    // discarded; a new refresh rate, for example, keeps them.
    app.applyUserConfiguration(
        old_config.res_option != new_config.res_option || old_config.ar_option != new_config.ar_option ||
        old_config.ds_option != new_config.ds_option || old_config.msaa_option != new_config.msaa_option);
    if (old_config.msaa_option != new_config.msaa_option) app.updateMultisampling();
    return true;
}

void ZorvContext::enable_instant_present() {
    application->enhancementConfig.presentationMode = Zorv::EnhancementConfiguration::PresentationMode::PresentEarly;
    application->applyEnhancementConfiguration();
}

void ZorvContext::apply_texture_pack_actions() {
    std::optional<std::vector<Zorv::TexturePackSource>> sources = take_texture_pack_actions(texturePacks);
    // Without queued actions the texture cache is left alone, which keeps the usual task cheap.
    if (!sources) return;
    if (sources->empty()) {
        application->textureCache->clearReplacements();
    } else {
        application->textureCache->loadReplacementDirectories(*sources);
    }
}

void ZorvContext::send_dl(const vantor::OSTask* task) {
    // Pack changes are taken at the start of a task, so one display list does not mix the old
    // packs with the new.
    apply_texture_pack_actions();
    Zorv::Application& app = *application;
    // The RSP state is cleared first so that nothing carries over from the previous task, and the
    // microcode is loaded before the list because it decides how the commands are read.
    app.state->rsp->reset();
    app.displayListProcessor->loadMicrocode(task->ucode & task_address_mask, task->ucode_data & task_address_mask,
                                            true);
    app.processDisplayLists(app.core.RDRAM, task->data_ptr & task_address_mask, 0, true);
}

void ZorvContext::send_dummy_workload(uint32_t framebuffer) {
    Zorv::State& state = *application->state;
    state.beginDisplayListTiming();
    // A 320 x 240 16-bit image, filled with the RDP's fill colour in fill cycles. A fill
    // rectangle's lower-right edge is inclusive: (319, 239) is its last pixel, so that the fill
    // stays off the other placeholder framebuffer right behind this one.
    state.rdp->setColorImage(0, 2, 320, framebuffer);
    state.rdp->setOtherMode(0x382C30, 0);
    // Rectangle coordinates are in quarter pixels: 319 * 4 = 1276 and 239 * 4 = 956.
    state.rdp->fillRect(0, 0, 319 * 4, 239 * 4);
    // The full sync closes the workload; without it the fill would not be handed on as a finished
    // frame.
    state.fullSync();
    state.endDisplayListTiming();
}

void ZorvContext::update_screen() {
    const auto rate = static_cast<int32_t>(application->sharedResources->displayRefreshRate.load());
    if (rate != lastDisplayRefreshRate) {
        // A rate of 0 is remembered but not reported, so the menu keeps its last text until a real
        // rate is known.
        if (rate != 0) {
            if (const auto hook = update_refresh_rate_description_hook.load()) hook(rate);
        }
        lastDisplayRefreshRate = rate;
    }
    application->updateScreen();
}

void ZorvContext::shutdown() {
    // The null check lets the runtime shut down a context whose set-up failed.
    if (application != nullptr) application->end();
}

int32_t ZorvContext::get_display_framerate() {
    return static_cast<int32_t>(application->sharedResources->displayRefreshRate.load());
}

float ZorvContext::get_resolution_scale() {
    return resolution_scale(application->userConfig, application->sharedResources->swapChainHeight.load());
}

std::unique_ptr<ZorvContext> create_zorv_context(uint8_t* rdram, halvane::WindowHandle window,
                                                 uint32_t presentation_mode, bool developer_mode) {
    return std::make_unique<ZorvContext>(rdram, window, presentation_mode, developer_mode);
}

}  // namespace vantorui::renderer
