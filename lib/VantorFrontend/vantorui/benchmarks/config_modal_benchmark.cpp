// The configuration modal as start-up builds it, headless at 1080p: the CPU time of switching
// from the General tab to the Graphics tab, which leaves (and saves) the General page, destroys
// it, builds the Graphics page and styles, lays out and paints it in the first frame that shows
// it (goal: within one 16.7 ms frame), with the median and the 99th percentile as counters.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "headless_frame.h"
#include "vantor/app_folder.h"
#include "vantorui/config_tabs.h"
#include "vantorui/menus.h"
#include "vantorui/ui_context.h"

namespace {

using namespace vantorui::benchmarks;

// The tabs over a folder of their own, forgotten once the UI is gone (its pages point at them).
struct Tabs {
    Tabs() {
        vantor::set_app_folder(folder);
        vantorui::programconfig::set_program_name("Velorix Vantorized");
    }
    ~Tabs() {
        vantorui::config::clear_config_tabs();
        vantor::set_app_folder({});
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantorui-bench-" + std::to_string(getpid()));
};

// The tabs, then the UI with the menus and the modal open on General.
struct MenusUi {
    MenusUi() {
        vantorui::config::create_general_tab({.rumble_option = true}, "General");
        vantorui::config::create_graphics_tab("Graphics");
        vantorui::config::create_controls_tab("Controls");
        vantorui::config::create_sound_tab("Sound");
        vantorui::config::finalize();
        vantorui::install_menus();
        vantorui::ui_init_headless(render);
        vantorui::hide_all_contexts();
        vantorui::config::open_config_modal();
        for (int i = 0; i < warm_up_frames; ++i) {
            vantorui::ui_frame_headless(width, height);
        }
    }
    Tabs tabs;
    NullRender render;
    Ui ui;
};

void BM_ConfigTabSwitch(benchmark::State& state) {
    MenusUi menus;
    run_frames(state, [] {
        const double switch_ms = timed_ms([] {
            vantorui::config::select_config_tab("graphics");
            vantorui::ui_frame_headless(width, height);
        });
        vantorui::config::select_config_tab("general");
        vantorui::ui_frame_headless(width, height);
        return switch_ms;
    });
}
BENCHMARK(BM_ConfigTabSwitch)->Unit(benchmark::kMillisecond)->Iterations(100)->UseManualTime();

}  // namespace
