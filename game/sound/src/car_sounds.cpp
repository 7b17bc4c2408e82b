// The car sounds: engine voices, the surface sound and the sound of the nearest car, in address
// order.

#include <bit>

#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/sound.h"
#include "sound_internal.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

constexpr std::int32_t engine_cars = 2;
constexpr float lowest_engine_value = 200.0f;
constexpr std::int16_t mode_with_fixed_types = 4;  // the two cars use engine types 0 and 2
constexpr std::uint32_t engine_pan = 0x80;
constexpr std::uint32_t engine_priority = 255;
constexpr std::int16_t surface_effect = 20;
constexpr std::int32_t surface_slot = 6;
constexpr std::int16_t surface_gain_step = 12;
constexpr std::int32_t car_effect_slot = 7;
constexpr std::int32_t car_effect_source = 4;
constexpr std::int16_t alike_group = 6;

EngineVoice engine_voice(std::uint8_t* rdram, std::int32_t car) { return SoundState{rdram}.engine_voice(car); }

bool car_sounds_suspended(std::uint8_t* rdram) { return SoundState{rdram}.car_sounds_suspended().get() != 0; }

// The engine step record for step n: the first of at most 64 whose threshold is at or below n.
EngineSoundStep engine_step(std::uint8_t* rdram, const EngineSoundRecord& record, std::int16_t n) {
    const std::uint32_t steps = record.steps().get();
    std::int32_t k = 0;
    while (k < EngineSoundStep::most &&
           EngineSoundStep{rdram, steps + EngineSoundStep::size * static_cast<std::uint32_t>(k)}.threshold().get() > n) {
        ++k;
    }
    return {rdram, steps + EngineSoundStep::size * static_cast<std::uint32_t>(k)};
}

}  // namespace

// Starts car a0's engine voice with engine type a1; v0 = 0, -1 already running, -2 muted or no
// such voice.
GAME_FUNCTION(start_car_engine_sound) {
    const auto [car, requested_type] = arguments<std::int16_t, std::int16_t>(rdram, ctx);
    if (effects_muted(rdram) || car >= engine_cars) {
        set_result(ctx, -2);
        return;
    }
    const EngineVoice voice = engine_voice(rdram, car);
    if (voice.is_running()) {
        set_result(ctx, -1);
        return;
    }
    const std::int32_t type = game_mode_s16_800E884C.get(rdram) == mode_with_fixed_types ? 2 * car : requested_type;
    voice.state().set((voice.state().get() & EngineVoice::restart_pending) | EngineVoice::running |
                      EngineVoice::no_sound << 20 | (static_cast<std::uint32_t>(type) & 0xF) << 16);
    voice.sound_record().set(EngineSoundRecord::table + EngineSoundRecord::size * static_cast<std::uint32_t>(type));
    voice.handle().set(0);
    voice.effect_level().set(0);
    voice.volume_boost().set(0);
    voice.pitch_offset().set(0.0f);
    call(rdram, ctx, update_car_engine_sound, car, lowest_engine_value);
    set_result(ctx, 0);
}

// Follows car a0's engine value a1 (float): the step's driver sound, a pitch that moves on
// within the step, the volume; a change of sound restarts the voice. v0 = -1 when it does not run.
GAME_FUNCTION(update_car_engine_sound) {
    auto [car, value] = arguments<std::int16_t, float>(rdram, ctx);
    const EngineVoice voice = engine_voice(rdram, car);
    if (!voice.is_running()) {
        set_result(ctx, -1);
        return;
    }
    if (static_cast<double>(value) < 200.0) {
        value = lowest_engine_value;
    }
    if (static_cast<double>(value) > engine_value_limit_f64_800AD510.get(rdram)) {
        value = engine_value_above_limit_f32_800AD518.get(rdram);
    }
    voice.engine_value().set(value);
    const double scaled = (static_cast<double>(value) - 200.0) * engine_step_numerator_f64_800AD520.get(rdram) /
                          engine_step_denominator_f64_800AD528.get(rdram);
    const auto n = static_cast<std::int16_t>(vantor::trunc_to_s32(scaled));
    voice.engine_step().set(n);

    const EngineSoundRecord record{rdram, voice.sound_record().get()};
    const EngineSoundStep step = engine_step(rdram, record, n);
    const std::int32_t volume =
        vantor::trunc_to_s32(record.volume_base().get() + record.volume_per_step().get() * static_cast<float>(n));
    const std::uint32_t volume_part = volume < 0 ? 255u : static_cast<std::uint32_t>(volume) & 0xFF;
    std::uint32_t state = (voice.state().get() & ~0xFF00u) | volume_part << 8;
    const auto into_step = static_cast<std::int16_t>(n - step.threshold().get());
    const double per_step = step.pitch_per_step().get();
    const double pitch = static_cast<double>(step.pitch_base().get()) + per_step * into_step + per_step * (scaled - n);
    voice.pitch_offset().set(static_cast<float>(pitch));
    const std::uint32_t sound =
        (state & EngineVoice::alternate_sound) != 0 ? step.alternate_sound_id().get() : step.sound_id().get();
    if (sound != (state >> 20 & EngineVoice::no_sound)) {
        state = (state & ~(EngineVoice::no_sound << 20)) | sound << 20 | EngineVoice::restart_pending;
    }
    voice.state().set(state);
    set_result(ctx, 0);
    if (car_sounds_suspended(rdram)) {
        return;
    }

    const std::uint32_t gain = voice.volume_part() + voice.volume_boost().get() + step.volume_add().get();
    if ((state & EngineVoice::restart_pending) == 0) {
        call(rdram, ctx, address::set_sound_pitch_offset, voice.handle().get(), voice.pitch_offset().get());
        call(rdram, ctx, address::set_sound_gain, voice.handle().get(), gain);
        return;
    }
    voice.state().set(state & ~EngineVoice::restart_pending);
    if (const std::int32_t handle = voice.handle().get(); handle != 0) {
        call(rdram, ctx, address::set_sound_gain, handle, 0);
        call(rdram, ctx, address::fade_out_sound, handle, 1);
    }
    voice.handle().set(static_cast<std::int32_t>(call(rdram, ctx, address::start_sound, voice.sound_id(), gain,
                                                      engine_pan, 0, engine_priority, voice.pitch_offset().get(),
                                                      std::uint32_t{voice.effect_level().get()})));
}

// Stops car a0's engine voice; v0 = -1 when it does not run.
GAME_FUNCTION(stop_car_engine_sound) {
    const EngineVoice voice = engine_voice(rdram, static_cast<std::int16_t>(argument(rdram, ctx, 0)));
    if (!voice.is_running()) {
        set_result(ctx, -1);
        return;
    }
    voice.state().set(voice.state().get() & ~EngineVoice::running);
    if (const std::int32_t handle = voice.handle().get(); handle != 0) {
        call(rdram, ctx, address::fade_out_sound, handle, 0);
        voice.handle().set(0);
    }
    set_result(ctx, 0);
}

// Stops both engine voices; v0 = car 1's result.
GAME_FUNCTION(stop_engine_voices) {
    call(rdram, ctx, stop_car_engine_sound, 0);
    call(rdram, ctx, stop_car_engine_sound, 1);
}

// Ramps car a0's effect level and volume boost towards a special section's (inside: up to 127
// and 16) or back down (a1 = 1, leaving: down to 1 and 0), one step per call.
GAME_FUNCTION(update_car_sound_state) {
    const EngineVoice voice = engine_voice(rdram, static_cast<std::int16_t>(argument(rdram, ctx, 0)));
    const auto mode = static_cast<std::uint8_t>(argument(rdram, ctx, 1));
    if (!voice.is_running()) {
        return;
    }
    std::uint8_t level = voice.effect_level().get();
    std::uint8_t boost = voice.volume_boost().get();
    if (mode == 1) {
        if (level == 1) {
            return;
        }
        level = static_cast<std::uint8_t>(level - 16);
        boost = static_cast<std::uint8_t>(boost - 2);
        // Below 2, or wrapped below zero.
        if (level < 2 || level >= 128) {
            level = 1;
            boost = 0;
        }
    } else {
        if (level == 127) {
            return;
        }
        level = static_cast<std::uint8_t>(level + 16);
        boost = static_cast<std::uint8_t>(boost + 2);
        if (level >= 127) {
            level = 127;
            boost = 16;
        }
    }
    voice.effect_level().set(level);
    voice.volume_boost().set(boost);
    call(rdram, ctx, address::set_sound_gain, voice.handle().get(), voice.volume_part() + boost);
    call(rdram, ctx, address::set_sound_effect_level, voice.handle().get(), std::uint32_t{level});
}

// Registers car a0 for the surface sound; registering a car again starts a new set of cars.
GAME_FUNCTION(reset_car_sound_slot) {
    const auto car = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    if (car > 1) {
        return;
    }
    const SoundState state{rdram};
    const auto bit = static_cast<std::uint8_t>(1u << car);
    if ((state.surface_cars().get() & bit) != 0) {
        state.surface_cars().set(0);
    }
    state.surface_gain().set(0);
    state.surface_target().set(0);
    state.surface_cars().set(static_cast<std::uint8_t>(state.surface_cars().get() | bit));
    state.surface_type().set(0);
    state.surface_reports().set(0);
}

// Car a0 reports the surface under progress index a1; once every registered car has reported,
// the surface sound's gain moves 12 towards 50 per surface type of the roughest surface.
GAME_FUNCTION(update_car_surface_sound) {
    const auto [car, progress] = arguments<std::int32_t, std::int16_t>(rdram, ctx);
    const SoundState state{rdram};
    if (car_sounds_suspended(rdram) || car >= engine_cars) {
        return;
    }
    state.surface_reports().set(static_cast<std::uint8_t>(state.surface_reports().get() | 1u << car));
    const auto surface = static_cast<std::int32_t>(call(rdram, ctx, address::get_track_surface_type, progress));
    if (surface > state.surface_type().get()) {
        state.surface_type().set(static_cast<std::uint8_t>(surface));
    }
    if (state.surface_reports().get() != state.surface_cars().get()) {
        return;
    }
    const auto target = static_cast<std::int16_t>(state.surface_type().get() * 50);
    state.surface_target().set(target);
    std::int16_t gain = state.surface_gain().get();
    if (target > gain) {
        gain = static_cast<std::int16_t>(gain + surface_gain_step > target ? target : gain + surface_gain_step);
    } else if (target < gain) {
        gain = static_cast<std::int16_t>(gain - surface_gain_step < target ? target : gain - surface_gain_step);
    }
    state.surface_gain().set(gain);
    if (state.slot_handle(surface_slot).get() == 0) {
        call(rdram, ctx, address::play_sound_effect, car, surface_effect, 0x80);
    }
    if (const std::int32_t handle = state.slot_handle(surface_slot).get(); handle != 0) {
        call(rdram, ctx, address::set_sound_gain, handle, gain / 2);
    }
    state.surface_type().set(0);
    state.surface_reports().set(0);
}

// Plays, in slot 7, the sound of the nearest other car's group a1 (or group 6 when it sounds
// like this car's group a2), louder as its distance f12 shrinks.
GAME_FUNCTION(update_car_effect_sound) {
    auto [distance, group, own_group] = arguments<float, std::int16_t, std::int16_t>(rdram, ctx);
    if (game_mode_s16_800E884C.get(rdram) == mode_with_fixed_types || car_sounds_suspended(rdram)) {
        return;
    }
    if (static_cast<std::uint32_t>(static_cast<std::int32_t>(group)) >= 7) {
        group = 0;
    }
    std::int16_t gain = 0;
    const auto d = static_cast<double>(distance);
    if (d > 0.0 && d < car_effect_distance_f64_800AD530.get(rdram)) {
        gain = static_cast<std::int16_t>(
            105 - static_cast<std::int16_t>(vantor::trunc_to_s32(d * car_effect_distance_factor_f64_800AD538.get(rdram))));
    }
    if (car_effect_keys_s16_80095A64[static_cast<std::uint32_t>(own_group)].get(rdram) ==
        car_effect_keys_s16_80095A64[static_cast<std::uint32_t>(group)].get(rdram)) {
        group = alike_group;
    }

    const SoundState state{rdram};
    if (group != state.slot7_group().get()) {
        if (const std::int32_t handle = state.slot_handle(car_effect_slot).get(); handle != 0) {
            call(rdram, ctx, address::fade_out_sound, handle, 0);
        }
        state.slot_lockout(car_effect_slot).set(0);
        state.slot_word(car_effect_slot).set(0);
        state.slot_handle(car_effect_slot).set(0);
        state.slot7_group().set(group);
    }
    if (state.slot_handle(car_effect_slot).get() == 0) {
        call(rdram, ctx, address::play_sound_effect_in_slot, car_effect_slot, car_effect_source,
             car_effect_ids_s16_80095A54[static_cast<std::uint32_t>(group)].get(rdram), 0x80);
        if (state.slot_handle(car_effect_slot).get() == 0) {
            return;
        }
    }
    call(rdram, ctx, address::set_sound_gain, state.slot_handle(car_effect_slot).get(), gain);
}
