// Pedal shaping on the car harness: the throttle's ramps, the engine speeds' floor, the re-press
// sound, the out-of-fuel hold, the brake's curve and decay with the braking sound and the brake
// light, the brake force, and the port's traction-control hooks around each shaper.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"

namespace {

namespace address = game::address;

// Any sound must carry this car index as its first argument.
constexpr std::uint16_t source = 2;

// Starts with both pedals up, no sound timer running and the engine speeds at 1000, above the
// floor of 800. Most steps are binary fractions, so the ramps can be compared exactly.
class Pedals : public car_test::OneCarTest {
protected:
    Pedals() {
        object.state().set(0);
        object.effect_requests().set(0);
        car.car_index().set(source);
        car.throttle().set(0.0);
        car.brake().set(0.0);
        car.throttle_repress_timer().set(0);
        car.road_speed().set(0.0);
        // The list holds accessors rather than numbers, so each set writes through to the car's
        // memory.
        for (const auto& rpm : {car.engine_speed(), car.free_engine_speed(), car.sound_engine_speed()}) {
            rpm.set(1000.0);
        }
        plant({
            {game::rpm_floor_f64_800AB320, 800.0},
            {game::throttle_rise_f64_800AB328, 0.25},
            {game::throttle_fall_f64_800AB330, 0.25},
            {game::repress_rpm_f64_800AB338, 5000.0},
            {game::brake_curve_divisor_f64_800AB348, 1.0},
            {game::brake_curve_radians_f64_800AB350, 1.0},
            {game::brake_rise_f64_800AB358, 0.5},
            {game::brake_decay_f64_800AB360, 0.5},
            {game::brake_cutoff_f64_800AB368, 0.1},
        });
    }

    // The free engine speed is written again on every frame. Its default of 1000 is below the 5000
    // that starts the re-press timer, so only a frame given a higher speed can start it.
    void throttle_frame(bool pressed, double free_engine_speed = 1000.0) {
        car.controls().accelerator().set(pressed ? 256 : 0);
        car.free_engine_speed().set(free_engine_speed);
        call(address::throttle_pedal_step, {car.address()});
    }
    void brake_frame(bool pressed) {
        car.controls().brake().set(pressed ? 256 : 0);
        call(address::brake_pedal_step, {car.address()});
    }
};

// A rise of 0.3 reaches 0.9 after three frames and would overshoot to 1.2 on the fourth, so it
// shows the clamp to 1. The fall stays at 0.25 and reaches 0 on its fourth frame. Each round ends
// at 0, where the next one begins.
TEST_F(Pedals, the_throttle_ramps_to_exactly_1_and_back_to_exactly_0) {
    for (const double rise : {0.25, 0.3}) {
        rdram.write_f64(game::throttle_rise_f64_800AB328.address, rise);
        std::vector<double> positions;
        for (const bool pressed : {true, true, true, true, true, false, false, false, false, false}) {
            throttle_frame(pressed);
            positions.push_back(car.throttle().get());
        }
        EXPECT_EQ(positions[3], 1.0) << rise;
        EXPECT_EQ(positions[4], 1.0) << rise;
        EXPECT_EQ(positions[8], 0.0) << rise;
        EXPECT_EQ(positions[9], 0.0) << rise;
    }
    EXPECT_EQ(car.throttle().get(), 0.0);
}

// 100 and 799 are lifted to 800, while 900 is already above the floor and stays.
TEST_F(Pedals, the_engine_speeds_are_kept_above_their_floor_while_there_is_fuel) {
    car.engine_speed().set(100.0);
    car.sound_engine_speed().set(799.0);
    throttle_frame(false, 900.0);
    EXPECT_EQ(car.engine_speed().get(), 800.0);
    EXPECT_EQ(car.free_engine_speed().get(), 900.0);
    EXPECT_EQ(car.sound_engine_speed().get(), 800.0);
}

// The release at 6000 leaves the timer at 59, and 24 more released frames bring it to 35, inside
// the window. The press plays the sound and clears the timer, so holding the pedal for another
// frame finds nothing to play.
TEST_F(Pedals, a_press_20_to_40_frames_after_a_release_at_high_revolutions_plays_the_repress_sound_once) {
    throttle_frame(false, 6000.0);
    EXPECT_EQ(car.throttle_repress_timer().get(), 59);
    for (int frame = 1; frame < 25; ++frame) {
        throttle_frame(false);
    }
    EXPECT_EQ(car.throttle_repress_timer().get(), 35);
    throttle_frame(true);
    EXPECT_EQ(car.throttle_repress_timer().get(), 0);
    ASSERT_EQ(fakes.count("play_sound_effect"), 1u);
    const testsupport::RecordedCall sound = fakes.calls_to("play_sound_effect").front();
    EXPECT_EQ(sound.a[0], source);
    EXPECT_EQ(sound.a[1], 15u);
    EXPECT_EQ(sound.a[2], 128u);
    EXPECT_EQ(object.effect_requests().get(), game::effect_request::anchored);
    throttle_frame(true);
    EXPECT_EQ(fakes.count("play_sound_effect"), 1u);
}

// Ten released frames leave the timer at 50, too early for the sound. The press still clears it,
// so waiting longer with the pedal down cannot bring the sound back.
TEST_F(Pedals, a_press_outside_the_window_only_clears_the_repress_timer) {
    throttle_frame(false, 6000.0);
    for (int frame = 1; frame < 10; ++frame) {
        throttle_frame(false);
    }
    EXPECT_EQ(car.throttle_repress_timer().get(), 50);
    throttle_frame(true);
    EXPECT_EQ(car.throttle_repress_timer().get(), 0);
    EXPECT_EQ(fakes.count("play_sound_effect"), 0u);
    EXPECT_EQ(object.effect_requests().get(), 0u);
}

// Without fuel the pedal is ignored: the throttle drops from 0.5 to 0 in one frame, the timer
// counts down instead of being cleared by the press, and the engine speed of 100 is not lifted to
// the floor.
TEST_F(Pedals, out_of_fuel_the_throttle_stays_shut_and_a_standing_car_is_marked) {
    object.state().set(game::car_state::out_of_fuel);
    const game::Global<std::int16_t> mark = game::stalled_car_mark_s16_8015FD16[1];
    mark.set(rdram.base(), 0);
    car.throttle().set(0.5);
    car.throttle_repress_timer().set(10);
    // A road speed of -1.0 still counts as moving and leaves the mark at 0. At 0.99 the car counts
    // as standing and the mark becomes -2.
    car.road_speed().set(-1.0);
    car.engine_speed().set(100.0);
    throttle_frame(true);
    EXPECT_EQ(car.throttle().get(), 0.0);
    EXPECT_EQ(car.throttle_repress_timer().get(), 9);
    EXPECT_EQ(car.engine_speed().get(), 100.0);
    EXPECT_EQ(mark.get(rdram.base()), 0);
    car.road_speed().set(0.99);
    throttle_frame(true);
    EXPECT_EQ(mark.get(rdram.base()), -2);
    EXPECT_EQ(car.throttle_repress_timer().get(), 8);
}

TEST_F(Pedals, the_brake_rises_along_its_cosine_to_exactly_1_and_decays_to_exactly_0) {
    brake_frame(true);
    EXPECT_EQ(car.brake().get(), 0.5);
    brake_frame(true);
    // The cosine is narrowed to single precision before the double arithmetic, to match the game's
    // result bit for bit.
    EXPECT_EQ(car.brake().get(), 0.5 + static_cast<double>(static_cast<float>(std::cos(0.5))) * 0.5);
    for (int frame = 0; frame < 8; ++frame) {
        brake_frame(true);
    }
    EXPECT_EQ(car.brake().get(), 1.0);
    std::vector<double> decay;
    for (int frame = 0; frame < 5; ++frame) {
        brake_frame(false);
        decay.push_back(car.brake().get());
    }
    // Each released frame halves the brake. After 0.125 comes 0.0625, which is under the cutoff of
    // 0.1 and becomes 0.
    EXPECT_EQ(decay, (std::vector<double>{0.5, 0.25, 0.125, 0.0, 0.0}));
}

// The sound goes by the size of the speed, so -5.0 plays it as 5.0 does. The light follows the
// pedal alone: at 4.9 it is lit without the sound.
TEST_F(Pedals, braking_plays_its_sound_from_a_speed_of_5_and_lights_the_brake_light) {
    const struct {
        bool pressed;
        double road_speed;
        const char* sound;
    } cases[] = {
        {true, 4.9, "stop_sound_effect"},
        {true, 5.0, "play_sound_effect"},
        {true, -5.0, "play_sound_effect"},
        {false, 50.0, "stop_sound_effect"},
    };
    for (const auto& c : cases) {
        fakes.calls.clear();
        car.road_speed().set(c.road_speed);
        brake_frame(c.pressed);
        const std::vector<testsupport::RecordedCall> sounds = fakes.calls_to(c.sound);
        ASSERT_EQ(sounds.size(), 1u) << c.road_speed;
        EXPECT_EQ(sounds.front().a[0], source);
        EXPECT_EQ(sounds.front().a[1], 33u);
        EXPECT_EQ(object.state().get(), c.pressed ? game::car_state::brake_light : 0u) << c.road_speed;
    }
    // The calls are cleared at the start of each row, so this looks at the last one only: a
    // released brake at speed 50 plays nothing.
    EXPECT_EQ(fakes.calls_to("play_sound_effect").size(), 0u);
}

TEST_F(Pedals, the_traction_control_hooks_follow_each_shaper_on_its_pedal) {
    std::vector<double> capped;
    // Records the pedal's position as the cap hook finds it. The 0.25 and 0.5 expected below are
    // the values after one step, which shows that the caps come after the shaping.
    hook_actions["apply_pedal_caps"] = [&](const testsupport::RecordedCall& call) {
        capped.push_back(call.a[0] == 0 ? car.throttle().get() : car.brake().get());
    };
    throttle_frame(true);
    brake_frame(true);
    std::vector<std::string> hooks;
    for (const testsupport::RecordedCall& call : fakes.calls) {
        if (call.name == "set_pedal_car" || call.name == "apply_pedal_caps") {
            hooks.push_back(call.name + " " + std::to_string(call.a[0]));
        }
    }
    const std::string car_word = std::to_string(car.address());
    EXPECT_EQ(hooks, (std::vector<std::string>{"set_pedal_car " + car_word, "apply_pedal_caps 0",
                                               "set_pedal_car " + car_word, "apply_pedal_caps 1"}));
    EXPECT_EQ(capped, (std::vector<double>{0.25, 0.5}));
}

TEST_F(Pedals, the_brake_force_is_the_brake_position_times_the_cars_full_brake) {
    plant({{game::brake_force_scale_f64_800AB340, 3.0},
           {game::brake_product_factor_f64_800AB950, 2.0},
           {game::brake_product_divisor_f64_800AB958, 1.0}});
    car.mass().set(100.0f);
    car.brake().set(0.5);
    // With these numbers the full brake is 2 * 100 * 3 / 1 / 4 = 150, and half the pedal gives 75.
    EXPECT_EQ(call_f64(address::brake_force_from_pedal, {car.address()}), 0.5 * (2.0 * 100.0 * 3.0 / 1.0 / 4.0));
}

}  // namespace
