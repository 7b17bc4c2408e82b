// The controls page in single-player mode, with a row for each of the 24 game inputs, at 1080p,
// headless: the CPU time of building it into a context and destroying it again (goal: within one
// 16.7 ms frame), with the median and the 99th percentile as counters.

#include "headless_frame.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"
#include "vantorui/controls_page.h"
#include "vantorui/document.h"

namespace {

using namespace vantorui::benchmarks;

struct ControlsUi {
    ControlsUi() {
        vantorui::ui_init_headless(render);
        vantorinput::set_single_player_mode(true);
        vantorinput::input_store().add_builtin_profiles();
    }
    NullRender render;
    Ui ui;
};

void BM_ControlsPageBuildAndDestroy(benchmark::State& state) {
    ControlsUi controls;
    const vantorui::ContextId context = vantorui::create_context();
    run_frames(state, [&] {
        return timed_ms([&] {
            context.open();
            auto* page = context.create_element<vantorui::ConfigPageControls>(context.get_root_element());
            benchmark::DoNotOptimize(page->get_rows().size());
            context.destroy_element(page);
            context.close();
        });
    });
}
BENCHMARK(BM_ControlsPageBuildAndDestroy)->Unit(benchmark::kMillisecond)->Iterations(200)->UseManualTime();

}  // namespace
