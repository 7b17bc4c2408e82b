// The overlay's load and unload through the ROM-read hook with a lookup of every listed function,
// beside the same inserts, finds and erases on a plain std::unordered_map; and one frame of the
// main menu, of the two-player car page, of the mode-5 menu and of the two-player result screen
// at rest on the screen rig.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unordered_map>

#include "enhancements/game_hooks.h"
#include "front_end_fixture.h"
#include "game/flow.h"
#include "game/loader.h"
#include "game/race.h"
#include "game/sections.h"
#include "vantor/overlays.h"

namespace {

constexpr std::uint32_t overlay_rom = 0xC7920;
constexpr std::uint32_t overlay_ram = 0x801A2520;

void overlay_load_lookups_unload(benchmark::State& state) {
    game::register_code_sections();
    vantor::overlays::init_overlays();
    vantor::overlays::load_section(0x1000, 0x80000400);
    vantor::GameHooks hooks{{}};
    const auto functions = game::overlay_code_section().functions;
    for (auto _ : state) {
        hooks.rom_read(overlay_rom, overlay_ram, 0x28BE0);
        for (const game::FunctionEntry& entry : functions) {
            benchmark::DoNotOptimize(vantor::get_function(entry.address));
        }
        hooks.rom_read(0xF0500, overlay_ram, 0x39200);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(functions.size()));
    vantor::overlays::init_overlays();
}
BENCHMARK(overlay_load_lookups_unload);

// The same work on a map that already holds the main section, as the function map does.
void unordered_map_reference(benchmark::State& state) {
    std::unordered_map<std::uint32_t, vantor::GameFunction*> map;
    for (const game::FunctionEntry& entry : game::main_code_section().functions) {
        map.emplace(entry.address, entry.function);
    }
    const auto functions = game::overlay_code_section().functions;
    for (auto _ : state) {
        for (const game::FunctionEntry& entry : functions) {
            map[entry.address] = entry.function;
        }
        for (const game::FunctionEntry& entry : functions) {
            benchmark::DoNotOptimize(map.find(entry.address)->second);
        }
        for (const game::FunctionEntry& entry : functions) {
            map.erase(entry.address);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(functions.size()));
}
BENCHMARK(unordered_map_reference);

// The overlay on the screen rig with its ROM data, the model routines recorded.
// The memory and registers come first: the rig sets its state up in them.
struct Machine {
    Machine() {
        testsupport::poison(rdram, testsupport::kseg0_base, static_cast<std::uint32_t>(rdram.size()));
        vantor::reset_register_context(ctx);
        ctx.r29 = static_cast<std::int32_t>(testsupport::harness_stack_top);
    }
    testsupport::Rdram rdram;
    vantor::RegisterContext ctx;
};

struct OverlayRig : Machine {
    OverlayRig() {
        for (const front_end_test::Listed& listed : front_end_test::overlay_functions()) {
            rig.bind(listed.address, listed.function);
        }
        for (const front_end_test::Listed& recorder : front_end_test::model_recorders(rig.fakes)) {
            rig.bind(recorder.address, recorder.function);
        }
        front_end_test::write_rom_data(rig.fakes);
    }
    void run(benchmark::State& state) {
        for (auto _ : state) {
            rig.run_frame();
            rig.fakes.forget_frames();
        }
    }
    testsupport::ScreenRig rig{rdram, ctx};
};

void main_menu_frame(benchmark::State& state) {
    OverlayRig overlay;
    overlay.rig.create(game::address::start_front_end_menus, front_end_test::entry_id);
    overlay.rig.run_frames(21);
    overlay.run(state);
}
BENCHMARK(main_menu_frame);

// The busiest page: both sides with their car models (six parts each), strips and previews.
void two_player_car_page_frame(benchmark::State& state) {
    OverlayRig overlay;
    const game::PageScroller page{overlay.rdram.base(),
                                  overlay.rig.create(game::address::slide_to_two_player_car_page,
                                                     front_end_test::entry_id)};
    page.set_x(576.0);
    page.set_target(576.0);
    for (std::uint32_t car = 0; car < 15; ++car) {
        overlay.rdram.write_u8(0x801C0DD4 + car, 1);
    }
    overlay.rig.run_frames(40);
    const auto& calls = overlay.rig.fakes.frame().calls;
    state.counters["models"] = static_cast<double>(std::count_if(
        calls.begin(), calls.end(), [](const auto& call) { return call.routine == "add_model_to_render_list"; }));
    overlay.run(state);
}
BENCHMARK(two_player_car_page_frame);

// The mode menu with the most pictures: the page of game mode 5 with its list, row marker,
// condition picture and car preview, waiting for input.
void mode_menu_frame(benchmark::State& state) {
    OverlayRig overlay;
    game::game_mode_s16_800E884C.set(overlay.rdram.base(), 5);
    game::player_model_u16_800E8850[0].set(overlay.rdram.base(), 3);
    overlay.rig.create(game::address::start_mode_menu, front_end_test::entry_id);
    overlay.rig.run_frames(30);
    state.counters["elements"] = static_cast<double>(overlay.rig.fakes.frame().elements.size());
    overlay.run(state);
}
BENCHMARK(mode_menu_frame);

// The busiest screen after a race: the winner's turning car with its badge, the lap list and
// the two-choice prompt over the background, the banner and the event picture.
void result_screen_frame(benchmark::State& state) {
    OverlayRig overlay;
    std::uint8_t* rdram = overlay.rdram.base();
    game::game_mode_s16_800E884C.set(rdram, 4);
    game::race_outcome_s16_80160910.set(rdram, 1);
    game::player_model_u16_800E8850[0].set(rdram, 3);
    game::replay_frames_left_s32_800E8848.set(rdram, 1);
    game::race_class_s16_8015FC38.set(rdram, 5);
    overlay.rig.create(game::address::dispatch_mode_screen, front_end_test::entry_id);
    overlay.rig.run_frames(30);
    state.counters["elements"] = static_cast<double>(overlay.rig.fakes.frame().elements.size());
    overlay.run(state);
}
BENCHMARK(result_screen_frame);

}  // namespace
