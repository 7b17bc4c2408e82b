/*
 * Times the two config calls whose cost matters while a game runs: reading one enum option, alone
 * and from several threads, and setting an option that 40 rules depend on.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "vantor/config/config.h"

namespace {

using namespace vantor::config;

// A page the size of the port's graphics page; game hooks read one option per call.
Config make_page() {
    Config config{"Graphics", "graphics", true};
    for (int i = 0; i < 40; ++i) {
        config.add_bool_option("option_" + std::to_string(i), "Option", "", false);
    }
    config.add_enum_option("motion_blur", "Motion blur", "", {{0, "Off", "Off"}, {1, "On", "On"}}, 1);
    return config;
}

void read_an_enum_option(benchmark::State& state) {
    // Static, so the threads of one run all read the same page.
    static Config config = make_page();
    for (auto _ : state) {
        benchmark::DoNotOptimize(config.get_option_value("motion_blur"));
    }
}
BENCHMARK(read_an_enum_option)->ThreadRange(1, 4);

void set_an_option_with_rules(benchmark::State& state) {
    Config config = make_page();
    for (int i = 0; i < 40; ++i) {
        config.add_disabled_from_rule("option_" + std::to_string(i), "motion_blur", 0);
    }
    std::uint32_t value = 0;
    for (auto _ : state) {
        // Alternates 1, 0, 1, 0, so from the second pass on the value really changes.
        config.set_option_value("motion_blur", value ^= 1);
        // The queue is emptied on every second pass so that updates do not pile up over the run.
        if (value == 0) {
            benchmark::DoNotOptimize(config.take_ui_updates());
        }
    }
}
BENCHMARK(set_an_option_with_rules);

}  // namespace
