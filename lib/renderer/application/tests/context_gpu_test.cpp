// The renderer context as the runtime drives it, on lavapipe under the validation layer: set-up,
// dummy frames and screen updates presented by the renderer's threads, and teardown; then the
// set-ups that fail, one per cause.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "halvane/renderer_context.h"
#include "testsupport/display_list_harness.h"
#include "testsupport/environment.h"
#include "testsupport/gbi_encoders.h"
#include "testsupport/physical_rdram.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"
#include "validation.h"
#include "vantor/mods.h"
#include "vantor/rsp.h"
#include "vulkan_interface.h"
#include "zorv/application.h"
#include "zorv/inspector.h"
#include "zorv/present_queue.h"
#include "zorv/render_hooks.h"
#include "zorv/renderer_platform.h"
#include "zorv/setup_rules.h"
#include "zorv/shared_resources.h"
#include "zorv/state.h"
#include "zorv/texture_cache.h"
#include "zorv/texture_packs.h"
#include "zorv/workload_queue.h"
#include "zorv/zorv_context.h"

namespace Zorv {
namespace {

namespace fs = std::filesystem;
using vantorui::renderer::ZorvContext;

// Same interface as the default one, but loaded through the validation layer, whose messages the
// fixture turns into test failures in TearDown.
std::unique_ptr<brell::RenderInterface> validatedVulkan() {
    return brell::createVulkanInterface(brell::validation::validatedLoader());
}

// Asks for a library name that no system has, so creating the interface fails the way it does on a
// machine without Vulkan.
std::unique_ptr<brell::RenderInterface> vulkanWithoutLoader() {
    brell::VulkanLoaderOptions options;
    options.libraryName = "libvulkan-not-installed.so.1";
    return brell::createVulkanInterface(options);
}

// One entry that cannot be loaded is enough to stop the set-up at its very first step.
constexpr DynamicLibraries::Library missingLibrary[] = {{"zorv-not-installed.so", true}};

// The platform's own record, with Vulkan under the validation layer.
const RendererPlatform validatedPlatform{{}, defaultRendererPlatform().createD3D12Interface, &validatedVulkan};

// The names of this process's threads that begin with "Zorv", as the system keeps them.
std::vector<std::string> zorvThreads() {
    std::vector<std::string> names;
    // Linux lists each thread of the process as a folder here, with the thread's name in its comm
    // file. That file holds at most 15 characters, so longer names would be cut; the 13 of "Zorv
    // Workload" fit.
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("Zorv", 0) == 0) names.push_back(name);
    }
    return names;
}

// Threads name themselves once they run: waits until `count` of them have.
std::vector<std::string> zorvThreadsOnceNamed(size_t count) {
    std::vector<std::string> names;
    testsupport::wait_until([&] {
        names = zorvThreads();
        // At least, not exactly: surplus threads end the wait too, and the exact counts that the
        // test makes per name then report them.
        return names.size() >= count;
    });
    return names;
}

size_t countOf(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

// What the menus and the UI would see.
std::vector<bool> msaaAvailability;
// A global because the render hook is a plain function pointer and cannot carry the fixture. SetUp
// sets it back to 0 for each test.
uint32_t drawHookCalls = 0;
void recordMsaaAvailability(bool available) { msaaAvailability.push_back(available); }
void countDraw(brell::RenderCommandList*, brell::RenderFramebuffer*) { drawHookCalls++; }

class ContextOnLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        // The renderer's user folder goes into the test's own folder (not on Windows).
        userFolderMoved = testsupport::move_user_data_folder(dataHome.path());
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        msaaAvailability.clear();
        drawHookCalls = 0;
        // The second hook is null, which update_screen checks for, so refresh rate changes pass
        // without a report.
        vantorui::renderer::set_graphics_tab_hooks({&recordMsaaAvailability, nullptr});
        // The tests install their own render hooks.
        vantorui::renderer::set_ui_hook_registration(nullptr);
    }

    void TearDown() override {
        // Platform, render hooks and tab hooks are process-wide, so what one test installs would
        // reach the next if it were not put back here.
        setRendererPlatform(defaultRendererPlatform());
        setRenderHooks(nullptr, nullptr, nullptr);
        vantorui::renderer::set_graphics_tab_hooks({});
        // The test body's context is a local variable and is already destroyed at this point, so
        // the window outlives the renderer that draws to it.
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
        // Read last, so that messages from destroying the device and the swap chain count as
        // failures too.
        for (const std::string& message : brell::validation::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
    }

    void openWindow() {
        window = SDL_CreateWindow("game", 0, 0, 640, 480, SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }

    // A context in developer mode on the window, under the validation layer.
    std::unique_ptr<ZorvContext> createInDeveloperMode() {
        openWindow();
        setRendererPlatform(validatedPlatform);
        // The constructor reads the current graphics configuration, so it must be applied before
        // the context is created, here as in create.
        halvane::renderer::apply_graphics_config({});
        return vantorui::renderer::create_zorv_context(rdram.base(), {window, 0}, 0, true);
    }

    std::unique_ptr<ZorvContext> create(const halvane::renderer::GraphicsConfig& config) {
        halvane::renderer::apply_graphics_config(config);
        // The missing library test calls this with no window open; its set-up ends before one is
        // needed.
        const halvane::WindowHandle handle{window, 0};
        return vantorui::renderer::create_zorv_context(rdram.base(), handle, 0, false);
    }

    testsupport::TempDir dataHome;
    bool userFolderMoved = false;
    testsupport::PhysicalRdram rdram;
    SDL_Window* window = nullptr;
};

// The placeholder frames the runtime shows before a game runs: 320 x 240, 16-bit, at two
// addresses in turn, with the VI registers of the console's default NTSC mode.
constexpr uint32_t placeholderFrames[2] = {0x80700000, 0x80725800};

// Stands in for the runtime, which fills the VI registers before a screen update. The writes go
// through the core's pointers, so they land in the same registers that make_core connected. The
// origin is one line of 320 pixels at 2 bytes past the image: 0x80700000 becomes 0x700000 + 640 =
// 0x700280.
void showPlaceholderVI(Application& app, uint32_t frame) {
    const Application::Core& core = app.core;
    *core.VI_STATUS_REG = 0x3202;
    // The VI reads one line ahead of the image's start.
    *core.VI_ORIGIN_REG = (frame & 0xFFFFFF) + 640;
    *core.VI_WIDTH_REG = 320;
    *core.VI_INTR_REG = 2;
    *core.VI_V_CURRENT_LINE_REG = 0;
    *core.VI_TIMING_REG = 0x03E52239;
    *core.VI_V_SYNC_REG = 0x20D;
    *core.VI_H_SYNC_REG = 0xC15;
    *core.VI_LEAP_REG = 0x0C150C15;
    *core.VI_H_START_REG = 0x006C02EC;
    *core.VI_V_START_REG = 0x002501FF;
    *core.VI_V_BURST_REG = 0x000E0204;
    *core.VI_X_SCALE_REG = 0x200;
    *core.VI_Y_SCALE_REG = 0x400;
}

TEST_F(ContextOnLavapipe, sets_up_presents_dummy_frames_and_joins_its_threads_at_shutdown) {
    if (!userFolderMoved) GTEST_SKIP() << "finds the user folder in the test's own and the threads in /proc";
    openWindow();
    setRendererPlatform(validatedPlatform);
    setRenderHooks(nullptr, &countDraw, nullptr);
    halvane::renderer::GraphicsConfig config;
    config.res_option = 0;   // the game's own resolution
    config.hpfb_option = 2;  // standard colour
    config.rr_option = 2;    // paced to a manual rate
    config.rr_manual_value = 120;

    // Only the creation is captured, so the comparison sees the set-up's own three lines. They
    // name the lavapipe build, and another build of it would print other text.
    testing::internal::CaptureStdout();
    std::unique_ptr<ZorvContext> context = create(config);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Device Name: llvmpipe (LLVM 15.0.6, 256 bits)\nDevice Vendor: 0x10005\nDriver Version: 0x1\n");
    ASSERT_TRUE(context->valid());
    EXPECT_EQ(context->get_setup_result(), 0u);
    EXPECT_EQ(context->get_chosen_api(), 2u);  // Vulkan
    Application& app = *context->get_application();
    EXPECT_EQ(app.swapChain->getTextureCount(), 3u);
    // lavapipe cannot place samples: no antialiasing to offer.
    EXPECT_EQ(vantorui::renderer::get_max_msaa(), 0);
    EXPECT_EQ(msaaAvailability, std::vector<bool>{false});
    EXPECT_TRUE(fs::is_directory(dataHome / "zorv"));
    EXPECT_FALSE(fs::exists(dataHome / "zorv" / "zorv.json"));

    // hardware_concurrency may return 0 when the number is unknown; the test then expects what one
    // thread gives.
    const WorkerThreadCounts workers = workerThreadCounts(std::max(std::thread::hardware_concurrency(), 1u));
    // The 16 are the twelve buffer threads and the four threads that exist once each, all checked
    // below; the worker counts depend on the machine.
    const std::vector<std::string> running = zorvThreadsOnceNamed(16 + workers.shaderCompile + workers.textureStream);
    // Three for the state and one for its framebuffer renderer, three for the workload queue and
    // one for its framebuffer renderer, one for each interpolation stage.
    EXPECT_EQ(countOf(running, "Zorv Buffer"), 12u);
    for (const char* name : {"Zorv Workload", "Zorv Idle", "Zorv Present", "Zorv Texture"}) {
        EXPECT_EQ(countOf(running, name), 1u) << name;
    }
    EXPECT_EQ(countOf(running, "Zorv Shader"), workers.shaderCompile);
    EXPECT_EQ(countOf(running, "Zorv Stream"), workers.textureStream);

    // Each VI shows the other placeholder, so each screen update presents. Waiting for each present
    // keeps the present thread from dropping one for a newer one.
    constexpr uint32_t cycles = 60;
    // The two placeholders alternate because a VI that shows the same image again queues no
    // present, and the wait for that present id would then have nothing to wait for. Ids count
    // from 1, hence i + 1.
    for (uint32_t i = 0; i < cycles; i++) {
        const uint32_t frame = placeholderFrames[i % 2];
        context->send_dummy_workload(frame);
        showPlaceholderVI(app, frame);
        context->update_screen();
        app.presentQueue->waitForPresentId(i + 1);
    }
    EXPECT_EQ(app.presentQueue->lastPresentedId(), cycles);
    EXPECT_EQ(app.workloadQueue->lastProcessedWorkloadId(), cycles);
    // Paced to 120 over the game's 60: each game frame is shown once, or twice with a frame
    // interpolated after it once the workload thread has drawn the image the VI shows.
    EXPECT_GE(drawHookCalls, cycles);
    EXPECT_LE(drawHookCalls, 2 * cycles);
    // The last cycle is number 59, which is odd, so the VI ends on the second placeholder:
    // 0x725800 + 640.
    EXPECT_EQ(app.state->lastVI.origin, (placeholderFrames[1] & 0xFFFFFF) + 640);
    {
        // The renderer's threads also use the shared configuration, so the flag is read under its
        // mutex. The swap chain height is atomic and could be read without it.
        std::lock_guard lock(app.sharedResources->configurationMutex);
        EXPECT_TRUE(app.sharedResources->userConfigApplied);
        EXPECT_NE(app.sharedResources->swapChainHeight.load(), 0u);
    }

    context->shutdown();
    // Checked while the context still exists, which shows that shutdown itself joins the threads
    // and does not leave that to the destructor.
    EXPECT_EQ(zorvThreads(), std::vector<std::string>{});
    context.reset();
}

TEST_F(ContextOnLavapipe, a_placeholder_frame_fills_its_320_by_240_pixels_and_not_the_framebuffer_behind_it) {
    openWindow();
    setRendererPlatform(validatedPlatform);
    std::unique_ptr<ZorvContext> context = create({});
    ASSERT_TRUE(context->valid());
    // Both placeholders hold a pattern that the fill colour (0 until a game sets one) is not.
    constexpr uint32_t pixels = 320 * 240;
    constexpr uint16_t pattern = 0xA5C3;
    // Drops the top byte of the console address and steps 2 bytes a pixel: pixel 1 of the second
    // placeholder is at 0x725802.
    const auto offset = [](uint32_t frame, uint32_t pixel) { return (frame & 0xFFFFFF) + 2 * pixel; };
    for (uint32_t frame : placeholderFrames)
        for (uint32_t pixel = 0; pixel < pixels; pixel++) rdram.write16(offset(frame, pixel), pattern);

    // The frame is drawn into RDRAM before the call returns.
    context->send_dummy_workload(placeholderFrames[0]);

    // Counting first gives one failure with a total instead of up to 76800 separate ones.
    uint32_t filled = 0, untouched = 0;
    for (uint32_t pixel = 0; pixel < pixels; pixel++) {
        filled += rdram.read16(offset(placeholderFrames[0], pixel)) == 0 ? 1 : 0;
        untouched += rdram.read16(offset(placeholderFrames[1], pixel)) == pattern ? 1 : 0;
    }
    EXPECT_EQ(filled, pixels);
    // The second placeholder starts where the first one ends, 320 * 240 * 2 = 0x25800 bytes on. A
    // fill one row too tall would therefore overwrite its pattern.
    EXPECT_EQ(untouched, pixels);
    context->shutdown();
}

TEST_F(ContextOnLavapipe, vi_registers_reach_the_state_masked_to_the_bits_the_vi_has) {
    openWindow();
    setRendererPlatform(validatedPlatform);
    std::unique_ptr<ZorvContext> context = create({});
    ASSERT_TRUE(context->valid());
    Application& app = *context->get_application();
    // Taken from the core, so the test also covers the wiring in make_core: a register connected
    // to the wrong member would not show its expected mask below.
    uint32_t* const registers[] = {app.core.VI_STATUS_REG,  app.core.VI_ORIGIN_REG,         app.core.VI_WIDTH_REG,
                                   app.core.VI_INTR_REG,    app.core.VI_V_CURRENT_LINE_REG, app.core.VI_TIMING_REG,
                                   app.core.VI_V_SYNC_REG,  app.core.VI_H_SYNC_REG,         app.core.VI_LEAP_REG,
                                   app.core.VI_H_START_REG, app.core.VI_V_START_REG,        app.core.VI_V_BURST_REG,
                                   app.core.VI_X_SCALE_REG, app.core.VI_Y_SCALE_REG};
    // With all bits set, each field of the state shows exactly the mask it went through: 24 bits
    // for the origin, 12 for the width and 10 for the interrupt, current line and vertical sync.
    for (uint32_t* reg : registers) *reg = 0xFFFFFFFF;
    context->update_screen();

    const VI& vi = app.state->lastVI;
    EXPECT_EQ(vi.status, 0xFFFFFFFFu);
    EXPECT_EQ(vi.origin, 0x00FFFFFFu);
    EXPECT_EQ(vi.width, 0xFFFu);
    EXPECT_EQ(vi.intr, 0x3FFu);
    EXPECT_EQ(vi.current, 0x3FFu);
    EXPECT_EQ(vi.burst, 0xFFFFFFFFu);
    EXPECT_EQ(vi.vSync, 0x3FFu);
    EXPECT_EQ(vi.yScale, 0xFFFFFFFFu);
    context->shutdown();
}

TEST_F(ContextOnLavapipe, configuration_changes_apply_and_discard_only_what_they_must) {
    openWindow();
    setRendererPlatform(validatedPlatform);
    halvane::renderer::GraphicsConfig config;
    std::unique_ptr<ZorvContext> context = create(config);
    ASSERT_TRUE(context->valid());
    Application& app = *context->get_application();
    SharedResources& shared = *app.sharedResources;
    // Reads the flag under the mutex that guards the shared configuration, as the renderer's
    // threads may use it at the same time.
    const auto discarded = [&] {
        std::lock_guard lock(shared.configurationMutex);
        return shared.discardFramebuffers;
    };

    // Equal settings must return false and leave the renderer alone.
    EXPECT_FALSE(context->update_config(config, config));

    halvane::renderer::GraphicsConfig paced = config;
    paced.rr_option = 2;
    EXPECT_TRUE(context->update_config(config, paced));
    // A new refresh rate changes when frames are shown, not how large they are, so the
    // framebuffers stay.
    EXPECT_FALSE(discarded());
    {
        std::lock_guard lock(shared.configurationMutex);
        EXPECT_EQ(shared.userConfig.refreshRate, UserConfiguration::RefreshRate::Manual);
        EXPECT_TRUE(shared.userConfigChanged);
    }

    // Starts from the paced settings, so the resolution is the one option that differs and must be
    // what causes the discard.
    halvane::renderer::GraphicsConfig doubled = paced;
    doubled.res_option = 1;
    EXPECT_TRUE(context->update_config(paced, doubled));
    EXPECT_TRUE(discarded());
    // Option 1 means twice the original size, with a downsample factor of 1.
    EXPECT_EQ(context->get_resolution_scale(), 2.0f);
    context->shutdown();
}

// Fills in only the type and the scancode; the rest of the event stays zero.
SDL_Event keyDown(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = scancode;
    return event;
}

TEST_F(ContextOnLavapipe, in_developer_mode_f1_to_f4_toggle_the_inspector_and_the_debug_switches) {
    if (!userFolderMoved) GTEST_SKIP() << "finds the inspector's settings in the test's own user folder";
    std::unique_ptr<ZorvContext> context = createInDeveloperMode();
    ASSERT_TRUE(context->valid());
    Application& app = *context->get_application();
    EXPECT_TRUE(app.wantsMessages());

    EXPECT_TRUE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F1)));
    // The first F1 creates the inspector and the second destroys it, so the pointer itself tells
    // whether it is open.
    ASSERT_NE(app.presentQueue->inspector, nullptr);
    EXPECT_TRUE(app.inspectorOpened.load());
    EXPECT_EQ(app.presentQueue->inspector->getIniPath(), dataHome / "zorv" / "zorv-imgui.ini");
    EXPECT_TRUE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F1)));
    EXPECT_EQ(app.presentQueue->inspector, nullptr);

    EXPECT_TRUE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F2)));
    EXPECT_TRUE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F3)));
    EXPECT_TRUE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F4)));
    EXPECT_TRUE(app.workloadQueue->ubershadersOnly.load());
    EXPECT_TRUE(app.presentQueue->ramViewEnabled.load());
    EXPECT_TRUE(app.textureCache->debugMode.load());
    // A second press turns a switch off again, so the key toggles it and does not merely set it.
    EXPECT_TRUE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F3)));
    EXPECT_FALSE(app.presentQueue->ramViewEnabled.load());

    // A key without a function must return false, so that it can go on to the game or the UI.
    EXPECT_FALSE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F5)));
    EXPECT_FALSE(app.handleWindowMessage(0x0100, 0x74, 0));  // F5
    EXPECT_TRUE(app.handleWindowMessage(0x0100, 0x71, 0));   // F2
    // The window message flips the same switch as the SDL event did: F2 turned it on above, and
    // this second press turns it off.
    EXPECT_FALSE(app.workloadQueue->ubershadersOnly.load());

    // Without developer mode F1 only says why; the key still counts as handled.
    app.userConfig.developerMode = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F1)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(app.presentQueue->inspector, nullptr);
    context->shutdown();
}

// A graphics task of the microcode whose display list starts at the RDRAM offset.
vantor::OSTask graphicsTask(const testsupport::Microcode& microcode, uint32_t displayList) {
    // Builds the addresses the way a game gives them, with the top bit set; send_dl masks that bit
    // away again, so 0x80200000 is read at offset 0x200000.
    vantor::OSTask task{};
    task.type = 1;
    task.ucode = 0x80000000 | microcode.textAddress;
    task.ucode_data = 0x80000000 | microcode.dataAddress;
    task.data_ptr = 0x80000000 | displayList;
    return task;
}

// The lookup is a plain function pointer and cannot capture the test's folder, so packOf reads it
// from this global. It has to be set before the lookup is used.
std::filesystem::path packsFolder;
std::filesystem::path packOf(const std::string& modId) { return packsFolder / modId; }

TEST_F(ContextOnLavapipe, a_graphics_task_applies_pack_actions_and_raises_the_sp_interrupt) {
    openWindow();
    setRendererPlatform(validatedPlatform);
    std::unique_ptr<ZorvContext> context = create({});
    ASSERT_TRUE(context->valid());
    Application& app = *context->get_application();
    testsupport::TempDir packs;
    packs.write_file("modA/zorv.json", "{}");
    packsFolder = packs.path();
    vantorui::renderer::set_mod_path_lookup(&packOf);
    // Queued straight away, as the mod system's callback would do it; nothing is loaded until the
    // next task drains the queue.
    vantorui::renderer::texture_pack_actions().enqueue(vantorui::renderer::TexturePackEnableAction{"modA"});

    vantor::OSTask task{};
    task.type = 1;
    task.ucode = 0x80123458;
    // Masked to 26 bits this is 0xBCDEF8, which is above the 0x800000 bytes of console memory.
    task.ucode_data = 0x84BCDEF8;
    task.data_ptr = 0x80200000;
    *app.core.MI_INTR_REG = 0;
    testing::internal::CaptureStderr();
    context->send_dl(&task);
    const std::string errors = testing::internal::GetCapturedStderr();
    // The data segment lies past the console's 8 MiB: it reads as zeros and matches nothing.
    EXPECT_EQ(errors,
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
              "[zorv] unknown microcode (text 0x123458, data 0xBCDEF8)\n"
              "[zorv] task 0x00200000 skipped: unknown microcode\n");
    // The interrupt is raised although the task was skipped. A game waits for it, and would hang
    // on an unknown microcode without it.
    EXPECT_EQ(*app.core.MI_INTR_REG, 0x01u);
    const std::vector<ReplacementDirectory> loaded = app.textureCache->replacementDirectories();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].path, packs / "modA");

    // The mod stays in the enabled set, but the secondary set now hides it. The list of sources is
    // then empty, not absent, and that is what makes the context clear the replacements.
    vantorui::renderer::secondary_disable_texture_pack("modA");
    context->send_dl(&task);
    EXPECT_TRUE(app.textureCache->replacementDirectories().empty());
    // The lookup outlives the test while the folder behind it does not, so it is removed.
    vantorui::renderer::set_mod_path_lookup(nullptr);
    context->shutdown();
}

// A mod folder holding a texture pack: the mod system, joined to the renderer as the program joins
// them, enables it while a game runs; the next graphics task loads its pack, whose image then
// replaces the texture of the hash it lists.
TEST_F(ContextOnLavapipe, enabling_a_mod_that_holds_a_texture_pack_replaces_its_texture) {
    openWindow();
    setRendererPlatform(validatedPlatform);
    std::unique_ptr<ZorvContext> context = create({});
    ASSERT_TRUE(context->valid());
    Application& app = *context->get_application();

    // The same value as the "00000000000000ab" that the pack lists, which is how the texture and
    // its replacement are matched.
    constexpr uint64_t hash = 0x00000000000000ABull;
    testsupport::TempDir mods;
    mods.write_file("modA/mod.json", R"({"game_id": "velorix", "id": "modA", "display_name": "Mod A",)"
                                     R"( "version": "1.0.0", "authors": ["Me"], "minimum_vantor_version": "0.1.0"})");
    mods.write_file("modA/zorv.json",
                    R"({"textures": [{"path": "tex", "operation": "preload", "hashes": {"zorv": "00000000000000ab"}}]})");
    const uint32_t image[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    // The image is 3 by 2 pixels with 4 channels, so one row takes 3 * 4 = 12 bytes.
    ASSERT_NE(stbi_write_png((mods / "modA/tex.png").string().c_str(), 3, 2, 4, image, 12), 0);
    // Must come before enable_mod: the mod manager reports the pack through these callbacks, and a
    // pack enabled earlier would not reach the queue.
    vantorui::renderer::install_mod_texture_packs();
    {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        vantor::mods::ModManager& manager = vantor::mods::manager();
        manager.add_game("velorix");
        std::string detail;
        ASSERT_EQ(manager.open_mod_from_path(mods / "modA", detail, {}, true), vantor::mods::ModOpenError::Good)
            << detail;
        // The game has to be registered and active before the mod is enabled, because the pack is
        // meant to be switched on while that game runs.
        manager.active_game = static_cast<int64_t>(manager.game_indices.at("velorix"));
        manager.enable_mod("modA", true, false);
    }

    vantor::OSTask task{};
    task.type = 1;
    task.data_ptr = 0x80200000;
    testing::internal::CaptureStderr();
    context->send_dl(&task);  // an unknown microcode: only the pack actions take effect
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.textureCache->hasReplacementHash(hash));

    // Uploads a texture under the hash without any texel data; the test is only after the entry in
    // the cache to which the replacement can be attached.
    app.textureCache->queueGPUUploadTMEM(hash, 1, nullptr, 0, 3, 2, 0, {}, false);
    app.textureCache->waitForUploadQueue();
    TextureUse use;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The replacement arrives from another thread some time after the upload, so the loop asks
    // every 5 ms. The deadline of 20 seconds turns a replacement that never comes into a failure
    // and not an endless test.
    while (!(app.textureCache->useTexture(hash, 1, use) && use.hasReplacement) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(use.hasReplacement);
    EXPECT_EQ(use.dimensions[0], 3.0f);
    EXPECT_EQ(use.dimensions[1], 2.0f);

    {
        std::lock_guard lock{vantor::mods::mod_mutex()};
        vantor::mods::ModManager& manager = vantor::mods::manager();
        // Disabling goes through the callbacks once more and queues the action that the next task
        // takes up, so it has to happen before they are cleared.
        manager.enable_mod("modA", false, false);
        manager.active_game = -1;
        manager.close_all_mods();
        manager.texture_pack_callbacks = {};
    }
    // Also drains the queue, which is process-wide, so no action of this test is left for the next
    // one.
    context->send_dl(&task);
    EXPECT_TRUE(app.textureCache->replacementDirectories().empty()) << "disabling the mod drops its pack";
    vantorui::renderer::set_mod_path_lookup(nullptr);
    context->shutdown();
}

// The road of a frame through the real display-list processor: an identified microcode, a called
// list whose full sync closes the workload, then a VI that hands it to the workload thread.
TEST_F(ContextOnLavapipe, a_task_of_a_known_microcode_closes_a_workload_that_the_workload_thread_takes) {
    openWindow();
    setRendererPlatform(validatedPlatform);
    std::unique_ptr<ZorvContext> context = create({});
    ASSERT_TRUE(context->valid());
    Application& app = *context->get_application();
    // teachMicrocode adds to the global databases, so copies are kept and put back afterwards.
    const std::vector<GBIDatabaseEntry> text = gbiTextDatabase;
    const std::vector<GBIDatabaseEntry> data = gbiDataDatabase;
    const testsupport::Microcode microcode =
        testsupport::teachMicrocode(rdram, "F3DEX2.fifo 2.08", 0x100000, 0x108000);
    namespace gbi = testsupport::gbi;
    // The task's list calls a second one 0x100 bytes further on and then ends. The full sync sits
    // in the called list, so it takes effect only if the call is followed.
    const testsupport::GBICommand task[] = {gbi::f3dex2::displayList(0x200100), gbi::f3dex2::endDisplayList()};
    const testsupport::GBICommand called[] = {gbi::rdp::fullSync(), gbi::f3dex2::endDisplayList()};
    rdram.writeCommands(0x200000, task);
    rdram.writeCommands(0x200100, called);

    const vantor::OSTask osTask = graphicsTask(microcode, 0x200000);
    *app.core.MI_INTR_REG = 0;
    testing::internal::CaptureStderr();
    context->send_dl(&osTask);
    const std::string errors = testing::internal::GetCapturedStderr();
    // Restored before the first ASSERT after the task, which could leave the test early and keep
    // the taught entry for later tests.
    gbiTextDatabase = text;
    gbiDataDatabase = data;
    EXPECT_EQ(errors, "");
    ASSERT_NE(app.displayListProcessor->currentGBI, nullptr);
    EXPECT_EQ(app.displayListProcessor->currentGBI->family, GBIFamily::F3DEX2);
    // Two bits together: 0x20 from the full sync and 0x01 from the end of the task.
    EXPECT_EQ(*app.core.MI_INTR_REG, 0x21u);  // DP from the full sync, SP after the task
    EXPECT_EQ(app.state->workloadCounter, 1u);
    // Back to 0, so the called list returned to its caller and the outer list ended as well.
    EXPECT_EQ(app.state->displayListDepth, 0u);

    context->update_screen();
    // The workload was closed by the task but reaches the thread with the screen update, so
    // waiting before update_screen would not end.
    app.workloadQueue->waitForWorkloadId(1);
    EXPECT_EQ(app.workloadQueue->lastProcessedWorkloadId(), 1u);
    context->shutdown();
}

TEST_F(ContextOnLavapipe, with_the_inspector_open_each_frame_builds_the_game_editor_and_each_present_draws_it) {
    std::unique_ptr<ZorvContext> context = createInDeveloperMode();
    ASSERT_TRUE(context->valid());
    Application& app = *context->get_application();
    ASSERT_TRUE(app.handleSdlEvent(keyDown(SDL_SCANCODE_F1)));
    ASSERT_TRUE(app.inspectorOpened.load());

    const std::vector<GBIDatabaseEntry> text = gbiTextDatabase;
    const std::vector<GBIDatabaseEntry> data = gbiDataDatabase;
    const testsupport::Microcode microcode =
        testsupport::teachMicrocode(rdram, "F3DEX2.fifo 2.08", 0x100000, 0x108000);
    namespace gbi = testsupport::gbi;
    const testsupport::GBICommand task[] = {gbi::rdp::fullSync(), gbi::f3dex2::endDisplayList()};
    rdram.writeCommands(0x200000, task);
    const vantor::OSTask osTask = graphicsTask(microcode, 0x200000);
    for (uint32_t frame = 0; frame < 2; frame++) {
        context->send_dl(&osTask);
        // Each frame shows a different placeholder, so that both screen updates find a changed VI
        // and present.
        showPlaceholderVI(app, placeholderFrames[frame]);
        context->update_screen();
    }
    gbiTextDatabase = text;
    gbiDataDatabase = data;
    // Opening the inspector sets the flag; building its window for the first time clears it.
    EXPECT_FALSE(app.inspectorOpened.load()) << "the window's first frame takes the flag";
    ASSERT_GT(app.state->presentCounter, 0u);
    // The counter holds the id of the last present that was queued, so waiting for it covers
    // everything the two frames caused. The check above makes sure that there was at least one.
    app.presentQueue->waitForPresentId(app.state->presentCounter);
    EXPECT_EQ(app.presentQueue->lastPresentedId(), app.state->presentCounter);
    context->shutdown();
}

struct FailedSetup {
    const char* name;
    // 0 is automatic, 1 Direct3D 12, 2 Vulkan and 3 Metal, as map_graphics_config reads them.
    uint32_t apiOption;  // the runtime's numbering
    RendererPlatform platform;
    uint32_t result;
    uint32_t chosenAPI;
    const char* messages;  // on standard error
    bool withoutDirect3D12 = false;  // what a platform without Direct3D 12 (Linux) gives
};

// GoogleTest finds this by the type of its argument and prints the row's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const FailedSetup& setup, std::ostream* stream) { *stream << setup.name; }

class FailedSetups : public ContextOnLavapipe, public ::testing::WithParamInterface<FailedSetup> {};

TEST_P(FailedSetups, give_their_result_and_api_and_no_renderer) {
    const FailedSetup& setup = GetParam();
#if defined(_WIN32)
    if (setup.withoutDirect3D12) GTEST_SKIP() << "these rows are what a platform without Direct3D 12 gives";
#endif
    openWindow();
    // Only the platform record differs from a working set-up, so the failure comes from the cause
    // that the row names.
    setRendererPlatform(setup.platform);
    halvane::renderer::GraphicsConfig config;
    config.api_option = setup.apiOption;
    testing::internal::CaptureStderr();
    std::unique_ptr<ZorvContext> context = create(config);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(context->valid());
    // Both values are read from a context that has already dropped its application, which works
    // because the constructor stores them first.
    EXPECT_EQ(context->get_setup_result(), setup.result);
    EXPECT_EQ(context->get_chosen_api(), setup.chosenAPI);
    // Searched for and not compared whole, since the graphics libraries may write lines of their
    // own to standard error.
    EXPECT_NE(errors.find(setup.messages), std::string::npos) << errors;
    // No row may try a second API: an explicit choice is final, and an automatic one has nothing
    // to turn to when the platform offers a single API.
    EXPECT_EQ(errors.find("Falling back"), std::string::npos) << errors;
}

// Vulkan fails for lack of its loader, while Direct3D 12 stays whatever the platform gives, which
// is nothing outside Windows.
const RendererPlatform withoutVulkan{{}, defaultRendererPlatform().createD3D12Interface, &vulkanWithoutLoader};

// The last two numbers of a row are the set-up result and the API reported. In the automatic row
// option 0 comes back as 2, because the context names the API that was tried and not the setting.
INSTANTIATE_TEST_SUITE_P(
    Causes, FailedSetups,
    ::testing::Values(FailedSetup{"metal", 3, withoutVulkan, 2, 3,
                                  "Metal is not supported on this platform. Please select a different Graphics API.\n"},
                      FailedSetup{"vulkan_without_loader", 2, withoutVulkan, 3, 2,
                                  "Unable to initialize graphics API.\n"},
                      // Vulkan is all this platform has: no fall-back, and the failure names Vulkan.
                      FailedSetup{"automatic_without_loader", 0, withoutVulkan, 3, 2,
                                  "Unable to initialize graphics API.\n", true},
                      // This platform has no Direct3D 12.
                      FailedSetup{"d3d12", 1, withoutVulkan, 3, 1, "Unable to initialize graphics API.\n", true}),
    [](const ::testing::TestParamInfo<FailedSetup>& info) { return std::string(info.param.name); });

TEST_F(ContextOnLavapipe, a_missing_library_fails_the_set_up_before_any_window_is_made) {
    // The graphics interfaces in this record would work, so the missing library is the one reason
    // left for the set-up to fail.
    setRendererPlatform({missingLibrary, defaultRendererPlatform().createD3D12Interface, &validatedVulkan});
    // Window ids count up: a window made in between would take the next one.
    SDL_Window* before = SDL_CreateWindow("before", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    testing::internal::CaptureStderr();
    std::unique_ptr<ZorvContext> context = create({});
    const std::string errors = testing::internal::GetCapturedStderr();
    SDL_Window* after = SDL_CreateWindow("after", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    // Ids are given out in order, so a window made and destroyed during the set-up would still
    // leave a gap between these two.
    EXPECT_EQ(SDL_GetWindowID(after), SDL_GetWindowID(before) + 1);
    // The fixture destroys only its own window, so these two have to go here.
    SDL_DestroyWindow(after);
    SDL_DestroyWindow(before);

    EXPECT_FALSE(context->valid());
    EXPECT_EQ(context->get_setup_result(), 1u);
    EXPECT_NE(errors.find("Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's "
                          "DLL.\n"),
              std::string::npos)
        << errors;
}

}  // namespace
}  // namespace Zorv
