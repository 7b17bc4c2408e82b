// One step of the game's sound driver: 17 music tracks each looping a phrase of notes with an
// envelope and a vibrato, so that every step moves each track's envelope and pitch and a note
// starts every few steps. The voice calls are empty here (the frame benchmark measures the
// synthesiser); every command and call goes through the function lookup as in the program.
// Reports how many times faster than real time (60 steps a second) it runs.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "driver_harness.h"
#include "game/call.h"
#include "game/sections.h"
#include "game/sound_driver.h"
#include "testsupport/game_harness.h"
#include "vantor/overlays.h"

namespace {

using namespace sound_test;

constexpr std::int32_t tracks = 17;

void no_voice_call(std::uint8_t*, vantor::RegisterContext*) {}

void driver_step(benchmark::State& state) {
    testsupport::Rdram rdram;
    vantor::RegisterContext ctx{};
    for (const game::FunctionEntry& entry : game::main_code_section().functions) {
        vantor::set_function_at(entry.address, entry.function);
    }
    for (const std::uint32_t routine :
         {game::address::start_synth_voice, game::address::stop_synth_voice, game::address::set_voice_pitch,
          game::address::set_voice_volume, game::address::set_voice_pan, game::address::set_voice_effect_mix}) {
        vantor::set_function_at(routine, no_voice_call);
    }
    vantor::reset_register_context(ctx);
    ctx.r29 = static_cast<std::int32_t>(testsupport::harness_stack_top);
    plant_driver(rdram, tracks);
    rdram.write_f32(driver_tunings, -55.0f);

    const std::uint32_t stream = write_stream(rdram, driver_data, {set_envelope, 1, 20, 6, 120, 10, 80, 8, vibrato, 2, 12, 40,
                                                                   loop_start, 0, 60, 6, 64, 6, 67, 6, 72, 12, loop_end});
    for (std::int32_t i = 0; i < tracks; ++i) {
        const game::SoundTrack track = track_at(rdram, i);
        game::call(rdram.base(), &ctx, reset_sound_track, track.address());
        track.header().set(driver_data + 0x100);
        track.stream_start().set(stream);
        track.stream().set(stream);
        track.transpose().set(static_cast<std::int8_t>(i - 8));
        track.clock().set(static_cast<std::uint32_t>(i) * 97);  // out of step with each other
        track.next_event_time().set(static_cast<std::uint32_t>(i) * 97);
    }
    for (auto _ : state) {
        game::call(rdram.base(), &ctx, sound_player_tick, game::sound_player_8019C670);
    }
    state.counters["times_real_time"] = benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate);
    for (const game::FunctionEntry& entry : game::main_code_section().functions) {
        vantor::set_function_at(entry.address, nullptr);
    }
}
BENCHMARK(driver_step);

}  // namespace
