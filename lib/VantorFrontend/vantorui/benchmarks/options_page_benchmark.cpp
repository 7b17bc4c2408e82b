// An options page of 40 rows (ten of each kind) at 1080p, headless: the CPU time of building it
// into a new context (goal: within one 16.7 ms frame; the first frame that shows it, which styles
// and lays it out from nothing, as a counter), and of one frame with it shown (goal: under 1 ms),
// with the median and the 99th percentile as counters.

#include <string>

#include "headless_frame.h"
#include "vantor/config/config.h"
#include "vantorui/document.h"
#include "vantorui/options_page.h"

namespace {

using namespace vantorui::benchmarks;

constexpr int rows_per_kind = 10;

void add_options(vantor::config::Config& config) {
    for (int i = 0; i < rows_per_kind; ++i) {
        const std::string n = std::to_string(i);
        config.add_enum_option("enum" + n, "Choice " + n, "Picks one of three.",
                               {{0, "off", "Off"}, {1, "low", "Low"}, {2, "high", "High"}}, 1);
        config.add_number_option("number" + n, "Number " + n, "A value from 0 to 10.", 0.0, 10.0, 0.5, 1, false, 5.0);
        config.add_option({"string" + n, "Text " + n, "Free text.", false, vantor::config::ConfigOptionType::String,
                           vantor::config::StringOptionData{"Some text"}});
        config.add_bool_option("bool" + n, "Switch " + n, "On or off.", i % 2 == 0);
    }
}

vantorui::ContextId build_page(vantor::config::Config& config) {
    const vantorui::ContextId context = vantorui::create_context();
    context.open();
    context.create_element<vantorui::ConfigPageOptionsMenu>(context.get_root_element(), &config, 1);
    context.close();
    return context;
}

// The headless UI and a Config of 40 options, which outlives the UI's pages; the render
// interface outlives the UI's teardown, which releases textures through it.
struct OptionsUi {
    OptionsUi() {
        vantorui::ui_init_headless(render);
        add_options(config);
    }
    vantor::config::Config config{"Options", "options", true};
    NullRender render;
    Ui ui;
};

void BM_OptionsPageBuild(benchmark::State& state) {
    OptionsUi options;
    std::vector<double> first_frames;
    run_frames(state, [&] {
        vantorui::ContextId context;
        const double build_ms = timed_ms([&] { context = build_page(options.config); });
        vantorui::show_context(context);
        first_frames.push_back(timed_ms([] { vantorui::ui_frame_headless(width, height); }));
        vantorui::hide_context(context);
        return build_ms;
    });
    std::sort(first_frames.begin(), first_frames.end());
    state.counters["first_frame_median_ms"] = first_frames[first_frames.size() / 2];
}
BENCHMARK(BM_OptionsPageBuild)->Unit(benchmark::kMillisecond)->Iterations(100)->UseManualTime();

void BM_OptionsPageFrame(benchmark::State& state) {
    OptionsUi options;
    vantorui::show_context(build_page(options.config));
    for (int i = 0; i < warm_up_frames; ++i) {
        vantorui::ui_frame_headless(width, height);
    }
    run_frames(state, [] { return timed_ms([] { vantorui::ui_frame_headless(width, height); }); });
    state.counters["draws"] = static_cast<double>(vantorui::get_ui_frame_stats().draws);
}
BENCHMARK(BM_OptionsPageFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->UseManualTime();

}  // namespace
