// The Mods tab over a fake mod system at 1080p: headless with 50 mods, the CPU time of one frame
// of the open page with the focused entry pulsing (goal: under 1 ms); on the device (lavapipe),
// with 20 mods whose thumbnails are 256 x 256 PNG files, the longest frame hook among the first
// frames after the tab opens, while the thumbnails are decoded and uploaded. The median and the
// 99th percentile are counters.
//
// On lavapipe: tests/support/run-with-display.sh build/lib/VantorFrontend/vantorui/benchmarks/vantorui_mod_menu_benchmark

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <algorithm>
#include <memory>

#include "brell/vulkan.h"
#include "headless_frame.h"
#include "png_bytes.h"
#include "presented_frame.h"
#include "vantor/app_folder.h"
#include "vantorui/config_tabs.h"
#include "vantorui/mod_entries.h"
#include "vantorui/mod_menu.h"
#include "vantorui/mod_services.h"
#include "vantorui/menus.h"
#include "vantorui/ui_context.h"

namespace {

using namespace vantorui::benchmarks;

// Every mod enabled, none configured, with the thumbnail given (empty: none).
vantorui::ModMenuServices fake_mods(const std::vector<vantor::mods::ModDetails>& mods,
                                    const std::vector<std::uint8_t>& thumbnail) {
    vantorui::ModMenuServices fake = vantorui::default_mod_menu_services();
    fake.is_game_started = [] { return false; };
    fake.get_mod_details = [&mods](const std::string&) { return mods; };
    fake.get_mod_thumbnail = [&thumbnail](const std::string&) { return thumbnail; };
    fake.is_mod_enabled = [](const std::string&) { return true; };
    fake.is_mod_auto_enabled = [](const std::string&) { return false; };
    fake.is_mod_version_blocked = [](const std::string&, const vantor::Version&) { return false; };
    fake.get_mod_block_reason = [](const std::string&) { return 0; };
    fake.get_mod_config_schema = [](const std::string&) { return vantor::config::ConfigSchema{}; };
    return fake;
}

// A 256 x 256 PNG of a colour gradient, so that decoding has real work to do.
std::vector<std::uint8_t> thumbnail_png() {
    constexpr int side = 256;
    std::vector<std::uint8_t> rgba(side * side * 4);
    for (int i = 0; i < side * side; ++i) {
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(i % side);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(i / side);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>((i * 7) % 251);
        rgba[i * 4 + 3] = 255;
    }
    return vantorui::testing::png_of(rgba, side, side);
}

// The tabs (General, then Mods) over a folder of their own with the mods listed, forgotten once
// the UI is gone (its pages point at them).
struct ModTabs {
    ModTabs(int mod_count, std::vector<std::uint8_t> thumbnail_bytes) : thumbnail(std::move(thumbnail_bytes)) {
        vantor::set_app_folder(folder);
        vantorui::programconfig::set_program_name("Velorix Vantorized");
        for (int i = 0; i < mod_count; ++i) {
            vantor::mods::ModDetails& mod = mods.emplace_back();
            mod.mod_id = "mod_" + std::to_string(i);
            mod.display_name = "Mod number " + std::to_string(i);
            mod.short_description = "What mod " + std::to_string(i) + " changes in the game, in a line or two.";
        }
        vantorui::set_mod_menu_services(fake_mods(mods, thumbnail));
        vantorui::update_game_mod_id("velorix");
        vantorui::config::create_general_tab({.rumble_option = true}, "General");
        vantorui::config::create_mods_tab("Mods");
        vantorui::config::finalize();
        vantorui::install_menus();
    }
    ~ModTabs() {
        vantorui::config::clear_config_tabs();
        vantorui::set_mod_menu_services(vantorui::default_mod_menu_services());
        vantor::set_app_folder({});
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantorui-mods-bench-" + std::to_string(getpid()));
    std::vector<vantor::mods::ModDetails> mods;
    std::vector<std::uint8_t> thumbnail;
};

struct ModsUi {
    ModsUi() {
        vantorui::ui_init_headless(render);
        vantorui::hide_all_contexts();
        vantorui::config::select_config_tab("mods");
        vantorui::config::open_config_modal();
        vantorui::ui_frame_headless(width, height);
        {
            const vantorui::ContextScope scope{vantorui::config::get_config_modal_context()};
            vantorui::get_mod_menu()->get_entry_buttons().front()->focus();
        }
        for (int i = 0; i < warm_up_frames; ++i) {
            vantorui::ui_frame_headless(width, height);
        }
    }
    ModTabs tabs{50, {}};
    NullRender render;
    Ui ui;
};

void BM_ModMenuFrame(benchmark::State& state) {
    ModsUi mods;
    run_frames(state, [] { return timed_ms([] { vantorui::ui_frame_headless(width, height); }); });
}
BENCHMARK(BM_ModMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->UseManualTime();

constexpr int frames_after_opening = 10;

void BM_ModMenuThumbnailsOnDevice(benchmark::State& state) {
    std::unique_ptr<brell::RenderInterface> interface = brell::createVulkanInterface();
    std::unique_ptr<brell::RenderDevice> device = interface ? interface->createDevice() : nullptr;
    vantorui::testing::PresentedFrame presented;
    if (!device || !presented.create(*device, width, height, brell::RenderFormat::B8G8R8A8_UNORM)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        ModTabs tabs{20, thumbnail_png()};
        Ui ui;
        vantorui::ui_init_hook(interface.get(), device.get());
        vantorui::hide_all_contexts();
        vantorui::config::open_config_modal();
        // The renderer's present step: the hook, then the list run and waited for.
        const auto present = [&] {
            presented.begin({0.0f, 0.0f, 0.0f, 1.0f});
            const double elapsed =
                timed_ms([&] { vantorui::ui_frame_hook(presented.list.get(), presented.framebuffer.get()); });
            presented.submit();
            return elapsed;
        };
        for (int i = 0; i < warm_up_frames; ++i) {
            present();
        }
        // Each visit queues the thumbnails again, which replaces their bytes and decodes them anew.
        run_frames(state, [&] {
            vantorui::config::select_config_tab("mods");
            double longest = 0.0;
            for (int i = 0; i < frames_after_opening; ++i) {
                longest = std::max(longest, present());
            }
            vantorui::config::select_config_tab("general");
            present();
            return longest;
        });
    }
    presented.reset();
    device.reset();
}
BENCHMARK(BM_ModMenuThumbnailsOnDevice)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

}  // namespace
