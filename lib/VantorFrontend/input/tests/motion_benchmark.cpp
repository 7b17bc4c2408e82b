/*
 * Measures two operations: fusing one motion sample, and reading one port from held keys. Set-up
 * runs before the timed loops, and DoNotOptimize keeps the results from being discarded. The
 * second benchmark changes the library's shared profiles, mode and input source and does not
 * restore them.
 */
#include <benchmark/benchmark.h>

#include <array>

#include "vantorinput/console_input.h"
#include "vantorinput/motion.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"

namespace {

// One sensor event's worth of fusion, on a controller that is being turned.
void process_motion_sample(benchmark::State& state) {
    vantorinput::MotionState motion;
    int i = 0;
    for (auto _ : state) {
        // Cycles through 64 values from 0 to 15.75, so the x rate moves between 12 and 27.75.
        const float wobble = static_cast<float>(i++ % 64) * 0.25f;
        vantorinput::process_motion(motion, 12.0f + wobble, -3.0f, 0.5f * wobble, 0.02f, 0.98f, -0.05f, 0.004f);
        benchmark::DoNotOptimize(motion.calibrated_gyro);
    }
}
BENCHMARK(process_motion_sample);

// One port read from the built-in profiles with keys held and no pad open.
void read_one_port(benchmark::State& state) {
    // Static so that the lambda below can use it without a capture and the pointer it returns
    // stays valid after this function ends.
    static std::array<uint8_t, 512> keys{};
    keys[7] = 1;   // D
    keys[27] = 1;  // X
    vantorinput::set_host_input_source({[](int* count) -> const uint8_t* {
                                            *count = static_cast<int>(keys.size());
                                            return keys.data();
                                        },
                                        [] { return 0u; }, [] { return 0u; }});
    // Must come before the single-player keyboard index is asked for, which is no_profile until
    // then; the reset fills that profile with the default keys.
    vantorinput::input_store().add_builtin_profiles();
    vantorinput::reset_profile_bindings(vantorinput::get_sp_keyboard_profile_index(),
                                        vantorinput::InputDevice::Keyboard);
    vantorinput::set_single_player_mode(true);
    vantorinput::poll_input();
    for (auto _ : state) {
        uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        vantorinput::get_n64_input(0, &buttons, &x, &y);
        benchmark::DoNotOptimize(buttons);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(read_one_port);

}  // namespace
