// The sound effects' slots, pausing and resuming, in address order.

#include "game/addresses.h"
#include "game/call.h"
#include "game/sound.h"
#include "sound_internal.h"

using namespace game;

namespace {

constexpr std::int32_t source_count = 7;
constexpr std::int32_t unity_pan = 0x80;
constexpr std::int16_t pause_effect = 24;
constexpr std::int16_t car_effect_slot_effect = 51;

// The effects that play in a slot of their own.
struct FixedSlot {
    std::int16_t effect;
    std::int32_t slot;
};
constexpr FixedSlot fixed_slots[] = {{33, 3}, {pause_effect, 4}, {6, 5}, {20, 6}, {car_effect_slot_effect, 7}};

// Empties a slot and ends its sound.
void clear_effect_slot(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SoundState& state, std::int32_t slot) {
    state.slot_word(slot).set(0);
    state.slot_lockout(slot).set(0);
    if (const std::int32_t handle = state.slot_handle(slot).get(); handle != 0) {
        call(rdram, ctx, fade_out_sound, handle, 0);
        state.slot_handle(slot).set(0);
    }
}

void add_source(const SoundState& state, std::int32_t slot, std::int32_t source) {
    state.slot_word(slot).set(state.slot_word(slot).get() | slot_source(source));
}

void clear_sources(const SoundState& state, std::int32_t slot) {
    state.slot_word(slot).set(state.slot_word(slot).get() & ~slot_sources);
}

// The first slot that plays effect e with a sound, or -1.
std::int32_t sounding_slot(const SoundState& state, std::int32_t effect) {
    for (std::int32_t slot = 0; slot < SoundState::slot_count; ++slot) {
        if (slot_effect(state.slot_word(slot).get()) == effect && state.slot_handle(slot).get() != 0) {
            return slot;
        }
    }
    return -1;
}

// Has the sound of the first slot that plays effect a0 changed by `entry` with a1; v0 = the
// tracks changed, 8 when no slot plays it.
void change_sounding_effect(std::uint8_t* rdram, vantor::RegisterContext* ctx, vantor::GameFunction* entry,
                            std::uint32_t value) {
    const SoundState state{rdram};
    const std::int32_t slot = sounding_slot(state, static_cast<std::int32_t>(argument(rdram, ctx, 0)));
    if (slot < 0) {
        set_result(ctx, SoundState::slot_count);
        return;
    }
    set_result(ctx, call(rdram, ctx, entry, state.slot_handle(slot).get(), value));
}

}  // namespace

// Plays effect a1 for source a0 with pan scale a2 in its fixed slot or a general one, stealing a
// general slot of lower or equal priority when all are taken; v0 = -3 muted or a bad source,
// -2 no track, -1 every slot outranks it, 0 started in a free slot, 1 restarted in its slot (or a
// fixed slot started), 2 its lockout runs, 3 started in a taken slot.
GAME_FUNCTION(play_sound_effect) {
    const auto [source, effect, pan] = arguments<std::int16_t, std::int16_t, std::int16_t>(rdram, ctx);
    if (source >= source_count || effects_muted(rdram)) {
        set_result(ctx, -3);
        return;
    }
    for (const FixedSlot& fixed : fixed_slots) {
        if (fixed.effect == effect) {
            set_result(ctx, call(rdram, ctx, play_sound_effect_in_slot, fixed.slot, source, effect, pan));
            return;
        }
    }

    const SoundState state{rdram};
    const std::int32_t candidates = effect < 3 ? 2 : 3;
    std::uint32_t lowest = 255;
    std::int32_t lowest_slot = 0;
    std::int32_t chosen = -1;
    std::int32_t code = 0;
    for (std::int32_t slot = 0; slot < candidates && chosen < 0; ++slot) {
        const std::uint32_t word = state.slot_word(slot).get();
        if (slot_effect(word) == 0) {
            clear_sources(state, slot);
            chosen = slot;
            code = 0;
        } else if (slot_effect(word) == effect) {
            add_source(state, slot, source);
            if (state.slot_lockout(slot).get() != 0) {
                set_result(ctx, 2);
                return;
            }
            chosen = slot;
            code = 1;
        } else if (slot_priority(word) < lowest) {
            lowest = slot_priority(word);
            lowest_slot = slot;
        }
    }
    if (chosen < 0) {
        if (lowest > EffectEntry{rdram, effect}.priority().get()) {
            set_result(ctx, -1);
            return;
        }
        chosen = lowest_slot;
        if (const std::int32_t handle = state.slot_handle(chosen).get(); handle != 0) {
            call(rdram, ctx, set_sound_gain, handle, 0);
            call(rdram, ctx, fade_out_sound, handle, 1);
        }
        clear_sources(state, chosen);
        code = 3;
    }
    const auto started = static_cast<std::int32_t>(call(rdram, ctx, start_effect_slot, chosen, source, effect, pan));
    set_result(ctx, started != 0 ? started : code);
}

// Plays effect a2 for source a1 in slot a0, whatever the slot holds, unless its lockout runs;
// v0 = 1 started, 2 lockout running, -2 no track.
GAME_FUNCTION(play_sound_effect_in_slot) {
    const auto [slot, source, effect, pan] = arguments<std::int32_t, std::int32_t, std::int32_t, std::int32_t>(rdram, ctx);
    const SoundState state{rdram};
    add_source(state, slot, source);
    if (state.slot_lockout(slot).get() != 0) {
        set_result(ctx, 2);
        return;
    }
    const auto started = static_cast<std::int32_t>(call(rdram, ctx, start_effect_slot, slot, source, effect, pan));
    set_result(ctx, started == 0 ? 1 : started);
}

// Fills slot a0 with effect a2 for source a1 and starts its sound; v0 = 0, or -2 (and the slot
// cleared) when the driver has no track for it.
GAME_FUNCTION(start_effect_slot) {
    const auto [slot, source, effect, pan] = arguments<std::int32_t, std::int32_t, std::int32_t, std::int32_t>(rdram, ctx);
    const SoundState state{rdram};
    const EffectEntry entry{rdram, effect};
    std::uint32_t word = state.slot_word(slot).get() | slot_started | slot_source(source);
    word &= ~(0x7800u | slot_effect_bits | 0xFF0000u);
    word |= (static_cast<std::uint32_t>(effect) & 0x3FF) << 1 | std::uint32_t{entry.priority().get()} << 16;
    state.slot_word(slot).set(word);
    state.slot_lockout(slot).set(entry.lockout().get());
    const auto handle = static_cast<std::int32_t>(call(rdram, ctx, start_sound, std::uint32_t{entry.sound_id().get()},
                                                       std::uint32_t{entry.gain().get()}, pan, 1,
                                                       std::int32_t{entry.priority().get()}, 0.0f, 0));
    state.slot_handle(slot).set(handle);
    if (handle != 0) {
        set_result(ctx, 0);
        return;
    }
    state.slot_word(slot).set(0);
    state.slot_lockout(slot).set(0);
    set_result(ctx, -2);
}

// Source a0 lets go of effect a1: a held effect plays on while another source holds it; any
// other is stopped. Effect 51 is always slot 7's. v0 = 1 when no slot plays it.
GAME_FUNCTION(stop_sound_effect) {
    const auto [source, effect] = arguments<std::int16_t, std::int16_t>(rdram, ctx);
    const SoundState state{rdram};
    std::int32_t slot = effect == car_effect_slot_effect ? 7 : -1;
    for (std::int32_t i = 0; slot < 0 && i < 7; ++i) {
        if (slot_effect(state.slot_word(i).get()) == effect) {
            slot = i;
        }
    }
    if (slot < 0) {
        set_result(ctx, 1);
        return;
    }
    const EffectEntry playing{rdram, slot_effect(state.slot_word(slot).get())};
    if (playing.lockout().get() == SoundState::held) {
        state.slot_word(slot).set(state.slot_word(slot).get() & ~slot_source(source));
        if ((state.slot_word(slot).get() & slot_sources) != 0) {
            set_result(ctx, 0);
            return;
        }
    }
    if (effect == pause_effect) {
        state.replay_effect_24().set(0);
    }
    clear_effect_slot(rdram, ctx, state, slot);
    set_result(ctx, 0);
}

// Stops every effect slot; v0 = 8.
GAME_FUNCTION(stop_all_sound_effects) {
    const SoundState state{rdram};
    for (std::int32_t slot = 0; slot < SoundState::slot_count; ++slot) {
        clear_effect_slot(rdram, ctx, state, slot);
    }
    state.replay_effect_24().set(0);
    set_result(ctx, SoundState::slot_count);
}

// Whether effect a0 sounds: v0 = 0 in a slot marked started, 2 in one not marked, 1 not at all.
GAME_FUNCTION(query_sound_effect) {
    const SoundState state{rdram};
    const std::int32_t slot = sounding_slot(state, static_cast<std::int32_t>(argument(rdram, ctx, 0)));
    if (slot < 0) {
        set_result(ctx, 1);
        return;
    }
    set_result(ctx, (state.slot_word(slot).get() & slot_started) != 0 ? 0 : 2);
}

// Pauses the sounds: every effect stops (effect 24 to be replayed), the engine voices go silent
// until they restart, the car sounds stop updating, and the rumble stops. The music plays on.
GAME_FUNCTION(stop_all_sounds) {
    const SoundState state{rdram};
    state.car_sounds_suspended().set(1);
    const bool pause_effect_sounds = state.slot_handle(4).get() != 0;
    call(rdram, ctx, stop_all_sound_effects);
    if (pause_effect_sounds) {
        state.replay_effect_24().set(1);
    }
    for (std::int32_t car = 0; car < 2; ++car) {
        const EngineVoice voice = state.engine_voice(car);
        if (voice.is_running() && voice.handle().get() != 0) {
            call(rdram, ctx, fade_out_sound, voice.handle().get(), 0);
            voice.handle().set(0);
            voice.state().set(voice.state().get() | EngineVoice::restart_pending);
        }
    }
    call(rdram, ctx, address::stop_all_rumble);
}

// Resumes the sounds: the car sounds update again and effect 24 plays again if it was stopped.
GAME_FUNCTION(resume_sounds) {
    const SoundState state{rdram};
    const std::int16_t replay = state.replay_effect_24().get();
    state.car_sounds_suspended().set(0);
    if (replay != 0) {
        call(rdram, ctx, play_sound_effect, 4, pause_effect, unity_pan);
        state.replay_effect_24().set(0);
    }
}

// Sets mono output (every pan sent centred) while a0 is non-zero.
GAME_FUNCTION(set_sound_mono) { call(rdram, ctx, set_mono_output, argument(rdram, ctx, 0) & 0xFFFF); }

// Sets the volume (a1, 0..255) of the sound that plays effect a0; v0 = the tracks changed, 8
// when no slot plays it.
GAME_FUNCTION(set_sound_effect_volume) {
    change_sounding_effect(rdram, ctx, set_sound_gain, (argument(rdram, ctx, 1) & 0xFF) >> 1);
}

// Sets the pitch offset (a1, float semitones) of the sound that plays effect a0; v0 as above.
GAME_FUNCTION(set_sound_effect_pitch) { change_sounding_effect(rdram, ctx, set_sound_pitch_offset, argument(rdram, ctx, 1)); }

// Source a0 lets go of every held effect; the ones no source holds any more stop. v0 = the held
// slots visited.
GAME_FUNCTION(release_held_effects) {
    const auto source = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    const SoundState state{rdram};
    std::int16_t held = 0;
    for (std::int32_t slot = 0; slot < SoundState::slot_count; ++slot) {
        if (state.slot_lockout(slot).get() != SoundState::held) {
            continue;
        }
        ++held;
        state.slot_word(slot).set(state.slot_word(slot).get() & ~slot_source(source));
        if ((state.slot_word(slot).get() & slot_sources) == 0) {
            clear_effect_slot(rdram, ctx, state, slot);
        }
    }
    set_result(ctx, static_cast<std::uint32_t>(held));
}
