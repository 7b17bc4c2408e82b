// The car sounds on the booted sound of the stage: the engine voices over a planted engine table
// of two steps, the special-section ramp, the surface sound and the sound of the nearest car.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "game/addresses.h"
#include "game/flow.h"
#include "game/sound_driver.h"
#include "sound_stage.h"

namespace {

using namespace sound_test;
using namespace game;

// Start of the planted step table in the game's memory. The engine record's steps field is set to
// this address, so write_step has to write here for the game's code to find the entries.
constexpr std::uint32_t engine_steps = 0x80700000;

class CarSounds : public SoundStage {
protected:
    CarSounds() {
        boot_sound();
        // Engine type 0: volume 10 + 1 per step; steps from 5 on play sound 7, below sound 6.
        const EngineSoundRecord record{rdram.base(), EngineSoundRecord::table};
        // An engine update with these numbers gives a gain of 10 + step + the chosen entry's
        // volume add: step 0 yields 10 + 0 + 2 = 12 and step 5 yields 10 + 5 + 3 = 18, before any
        // boost.
        record.volume_base().set(10.0f);
        record.volume_per_step().set(1.0f);
        record.steps().set(engine_steps);
        // Entries run from the highest threshold down, and the last has threshold 0 so that steps
        // below 5 still find one. The pitch is the entry's base plus its slope times the part of a
        // step reached: 720 is 5.2 steps, so 1.0 + 0.5 * 0.2 = 1.1.
        write_step(0, 5, 7, 8, 3, 1.0f, 0.5f);
        write_step(1, 0, 6, 9, 2, 0.0f, 0.25f);
        // Steps of the engine value: (value - 200) / 100.
        rdram.write_f64(engine_value_limit_f64_800AD510.address, 10000.0);
        // The limit lies far above the largest engine value passed in these tests, 730, so it
        // shapes none of the expected results.
        rdram.write_f32(engine_value_above_limit_f32_800AD518.address, 10000.0f);
        rdram.write_f64(engine_step_numerator_f64_800AD520.address, 1.0);
        rdram.write_f64(engine_step_denominator_f64_800AD528.address, 100.0);
        // The nearest car's sound: group q plays effect 40 + q; groups 3 and 5 sound alike.
        rdram.write_f64(car_effect_distance_f64_800AD530.address, 1000.0);
        rdram.write_f64(car_effect_distance_factor_f64_800AD538.address, 0.1);
        // The id says which effect a group plays, the key which groups count as alike. Groups 3
        // and 5 share key 3, so a group 3 car near a group 5 car is expected to play 46, the
        // effect of group 6, instead of 43.
        for (std::uint32_t q = 0; q < 7; ++q) {
            rdram.write_u16(car_effect_ids_s16_80095A54[q].address, static_cast<std::uint16_t>(40 + q));
            rdram.write_u16(car_effect_keys_s16_80095A64[q].address, static_cast<std::uint16_t>(q == 5 ? 3 : q));
            plant_effect(static_cast<std::int32_t>(40 + q), 30);
        }
        // The surface test expects this effect in slot 6.
        plant_effect(20, 30);
    }

    void write_step(std::uint32_t index, std::uint8_t threshold, std::uint8_t sound, std::uint8_t alternate,
                    std::uint8_t volume_add, float pitch, float per_step) {
        const EngineSoundStep step{rdram.base(), engine_steps + EngineSoundStep::size * index};
        step.threshold().set(threshold);
        step.sound_id().set(sound);
        step.alternate_sound_id().set(alternate);
        step.volume_add().set(volume_add);
        step.pitch_base().set(pitch);
        step.pitch_per_step().set(per_step);
    }

    EngineVoice voice() { return state().engine_voice(0); }
    // The first track of a handle.
    SoundTrack track_of(std::int32_t handle) {
        for (std::int32_t k = 0; k < track_count_s32_8019C698.get(rdram.base()); ++k) {
            if (sound_track(rdram.base(), k).handle().get() == handle) {
                return sound_track(rdram.base(), k);
            }
        }
        // A miss marks the test as failed but doesn't stop it, so track 0 is returned to give the
        // caller something readable.
        ADD_FAILURE() << "no track carries handle " << handle;
        return sound_track(rdram.base(), 0);
    }
    // The float travels as its bit pattern in the second argument. Passing it as a number would
    // convert 250.0f to the integer 250, whose bits read as a float are almost zero.
    void update_engine(float value) { call(update_car_engine_sound, {0, std::bit_cast<std::uint32_t>(value)}); }
};

TEST_F(CarSounds, the_engine_voice_follows_the_engine_value_and_restarts_when_the_steps_sound_changes) {
    ASSERT_EQ(call(start_car_engine_sound, {0, 0}), 0u);
    const std::int32_t first = voice().handle().get();
    ASSERT_NE(first, 0) << "the first update starts the voice";
    EXPECT_EQ(track_of(first).sound_id().get(), 6);

    // The rows form one run, not separate cases: each starts from the voice the row before left
    // behind. That is why 730 expects no restart, as sound 7 is already playing after 720.
    const struct {
        float value;
        float kept;
        std::int16_t step;
        std::uint32_t sound;
        float pitch;
        std::int16_t gain;
        bool restarted;
    } cases[] = {
        {150.0f, 200.0f, 0, 6, 0.0f, 12, false},    // below 200 acts as 200
        {250.0f, 250.0f, 0, 6, 0.125f, 12, false},  // within a step the pitch moves on by its slope
        {720.0f, 720.0f, 5, 7, 1.1f, 18, true},     // another step, another sound
        {730.0f, 730.0f, 5, 7, 1.15f, 18, false},
    };
    // Holds the handle the voice should have now, and moves on when a row restarts the sound.
    std::int32_t handle = first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        update_engine(c.value);
        EXPECT_EQ(voice().engine_value().get(), c.kept);
        EXPECT_EQ(voice().engine_step().get(), c.step);
        EXPECT_EQ(voice().sound_id(), c.sound);
        EXPECT_FLOAT_EQ(voice().pitch_offset().get(), c.pitch);
        EXPECT_EQ(voice().state().get() & EngineVoice::restart_pending, 0u);
        // The old track has to be examined while handle still names it, so the new handle is
        // stored last. A restart leaves the old sound a fade count of 1, whereas a plain stop
        // leaves 0.
        if (c.restarted) {
            EXPECT_NE(voice().handle().get(), handle);
            EXPECT_EQ(track_of(handle).gain().get(), 0) << "the old sound is silenced and fades";
            EXPECT_EQ(track_of(handle).fade_count().get(), 1);
            handle = voice().handle().get();
        }
        // In rows without a restart this proves that the running sound was kept and merely
        // retuned.
        ASSERT_EQ(voice().handle().get(), handle);
        EXPECT_EQ(track_of(handle).sound_id().get(), c.sound);
        EXPECT_FLOAT_EQ(track_of(handle).pitch_offset().get(), c.pitch);
        EXPECT_EQ(track_of(handle).gain().get(), c.gain) << "volume part + boost + the step's add";
    }
}

TEST_F(CarSounds, engine_voices_start_once_and_stop_once) {
    // The results tell the refusals apart: -2 for car 2 or while sound is muted, -1 when the voice
    // already runs. Neither refusal may leave the voice started, or the start after unmuting would
    // not return 0.
    EXPECT_EQ(static_cast<std::int32_t>(call(start_car_engine_sound, {2, 0})), -2);
    sound_mute_u8_800E8837.set(rdram.base(), 1);
    EXPECT_EQ(static_cast<std::int32_t>(call(start_car_engine_sound, {0, 0})), -2);
    sound_mute_u8_800E8837.set(rdram.base(), 0);
    EXPECT_EQ(call(start_car_engine_sound, {0, 0}), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(call(start_car_engine_sound, {0, 0})), -1);
    // Read before the stop, which zeroes the voice's handle; without this copy the old track could
    // not be looked up afterwards.
    const std::int32_t handle = voice().handle().get();
    EXPECT_EQ(call(stop_engine_voices), 0xFFFFFFFFu) << "car 1's result: it did not run";
    EXPECT_FALSE(voice().is_running());
    EXPECT_EQ(voice().handle().get(), 0);
    EXPECT_EQ(track_of(handle).fade_count().get(), 0);
    EXPECT_EQ(static_cast<std::int32_t>(call(stop_car_engine_sound, {0})), -1);
    EXPECT_EQ(static_cast<std::int32_t>(call(update_car_engine_sound, {0, std::bit_cast<std::uint32_t>(300.0f)})), -1);
}

TEST_F(CarSounds, while_car_sounds_are_suspended_updates_keep_their_values_and_change_no_sound) {
    ASSERT_EQ(call(start_car_engine_sound, {0, 0}), 0u);
    const std::int32_t handle = voice().handle().get();
    state().car_sounds_suspended().set(1);
    // 720 selects sound 7 while the track still plays sound 6. The voice records the choice and
    // marks the restart as pending, but the handle and the track's pitch stay as they were.
    update_engine(720.0f);
    EXPECT_EQ(voice().sound_id(), 7u);
    EXPECT_NE(voice().state().get() & EngineVoice::restart_pending, 0u);
    EXPECT_EQ(voice().handle().get(), handle);
    EXPECT_EQ(track_of(handle).pitch_offset().get(), 0.0f);
    state().car_sounds_suspended().set(0);
    // The value is the same as before, so the selection doesn't change in this update; the restart
    // can come only from the mark left during the suspension.
    update_engine(720.0f);
    EXPECT_NE(voice().handle().get(), handle) << "the first update after resuming restarts the voice";
}

TEST_F(CarSounds, eight_updates_inside_a_special_section_ramp_up_and_eight_outside_ramp_back) {
    ASSERT_EQ(call(start_car_engine_sound, {0, 0}), 0u);
    const SoundTrack track = track_of(voice().handle().get());
    const struct {
        std::uint32_t mode;
        // Rows are cumulative. Each update moves the level by 16 and the boost by 2: seven give
        // 112 and 14, the eighth would give 128 but stops at 127. On the way back 127 - 7 * 16 =
        // 15, and the next update ends at 1, not 0. The repeated rows show that both ends hold.
        int updates;
        std::uint8_t level, boost;
    } ramps[] = {{0x7F, 7, 112, 14}, {0x7F, 1, 127, 16}, {0x7F, 1, 127, 16}, {1, 7, 15, 2}, {1, 1, 1, 0}, {1, 1, 1, 0}};
    for (const auto& ramp : ramps) {
        for (int i = 0; i < ramp.updates; ++i) {
            call(update_car_sound_state, {0, ramp.mode});
        }
        EXPECT_EQ(voice().effect_level().get(), ramp.level);
        EXPECT_EQ(voice().volume_boost().get(), ramp.boost);
        EXPECT_EQ(track.start_effect_level().get(), ramp.level);
        EXPECT_EQ(track.gain().get(), 10 + ramp.boost) << "the volume part and the boost, without the step's add";
    }
}

TEST_F(CarSounds, the_surface_gain_reaches_750_from_0_in_63_cycles_of_12) {
    fakes.bind(address::get_track_surface_type, "get_track_surface_type",
               [](std::uint8_t*, vantor::RegisterContext* ctx) { set_result(ctx, 15); });
    // With one car registered, each update completes a cycle, so the loop below counts cycles
    // directly.
    call(reset_car_sound_slot, {0});
    int cycles = 0;
    // The bound of 100 ends the loop if the gain never arrives, and the count check then fails.
    while (state().surface_gain().get() < 750 && cycles < 100) {
        call(update_car_surface_sound, {0, 100});
        ++cycles;
        // 62 * 12 = 744; another full 12 would make 756, so the last step is cut to land on the
        // target of 750.
        if (cycles == 62) {
            EXPECT_EQ(state().surface_gain().get(), 744);
        }
    }
    EXPECT_EQ(cycles, 63);
    EXPECT_EQ(state().surface_target().get(), 750);
    EXPECT_EQ(fakes.calls_to("get_track_surface_type").at(0).a[0], 100u);
    const std::int32_t handle = state().slot_handle(6).get();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(slot_effect(state().slot_word(6).get()), 20);
    // The track gets half the surface gain: 750 / 2.
    EXPECT_EQ(track_of(handle).gain().get(), 375);
}

TEST_F(CarSounds, a_cycle_waits_for_every_registered_car) {
    fakes.bind(address::get_track_surface_type, "get_track_surface_type",
               [](std::uint8_t*, vantor::RegisterContext* ctx) { set_result(ctx, 2); });
    call(reset_car_sound_slot, {0});
    call(reset_car_sound_slot, {1});
    // Two cars are registered, so the first car's update leaves the gain alone and the second
    // one's completes the cycle and adds 12.
    call(update_car_surface_sound, {0, 0});
    EXPECT_EQ(state().surface_gain().get(), 0);
    call(update_car_surface_sound, {1, 0});
    EXPECT_EQ(state().surface_gain().get(), 12);
    call(reset_car_sound_slot, {0});
    EXPECT_EQ(state().surface_cars().get(), 1) << "registering a car again starts a new set";
}

TEST_F(CarSounds, the_nearest_cars_sound_grows_louder_as_it_comes_closer) {
    const struct {
        float distance;
        std::int16_t group;
        std::int32_t effect;
        std::int16_t gain;
    } cases[] = {
        {0.0f, 1, 41, 0}, {-5.0f, 1, 41, 0},  // no distance: silent, but started
        {100.0f, 1, 41, 95}, {2000.0f, 2, 42, 0}, {100.0f, 9, 40, 95},  // a group past 6 is group 0
        {100.0f, 3, 46, 95},  // group 3 sounds like this car's group 5
    };
    std::int32_t handle = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // The last argument is this car's own group, 5. It matters in the row with group 3, whose
        // key equals that of group 5.
        call(update_car_effect_sound, {c.distance, c.group, 5});
        const std::int32_t now = state().slot_handle(7).get();
        ASSERT_NE(now, 0);
        EXPECT_EQ(slot_effect(state().slot_word(7).get()), c.effect);
        EXPECT_EQ(track_of(now).gain().get(), c.gain);
        // Zero means that no row has run yet. Rows that stay in one group may keep their handle,
        // so the old track is checked just when the handle has changed.
        if (handle != 0 && now != handle) {
            EXPECT_EQ(track_of(handle).fade_count().get(), 0) << "a new group ends the old sound";
        }
        handle = now;
    }
}

}  // namespace
