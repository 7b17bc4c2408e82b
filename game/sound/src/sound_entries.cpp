// The sound driver's entries: the start of a sound on a track, and the entries that change every
// track of a handle, in address order.

#include "game/call.h"
#include "game/sound.h"
#include "game/sound_driver.h"

using namespace game;

namespace {

constexpr std::uint32_t effect_tracks = 1;
constexpr std::uint32_t music_tracks = 2;

std::int32_t track_count(const std::uint8_t* rdram) { return track_count_s32_8019C698.get(rdram); }

std::int32_t sound_priority(const std::uint8_t* rdram, std::uint32_t sound) {
    return load<std::int32_t>(rdram, sound_priorities_u32_8019C6AC.get(rdram) + 4 * sound);
}

// The first idle track; else, when none is idle, the first effect track of the lowest priority
// below p (music tracks and tracks of p or more are never taken); -1 when there is none.
std::int32_t free_or_weaker_track(std::uint8_t* rdram, std::int32_t priority) {
    std::int32_t lowest = priority + 1;
    std::int32_t weakest = -1;
    for (std::int32_t k = 0; k < track_count(rdram); ++k) {
        const SoundTrack track = sound_track(rdram, k);
        if (track.stream().get() == 0) {
            return k;
        }
        if (track.sound_id().get() != 0 && track.priority().get() < lowest) {
            lowest = track.priority().get();
            weakest = k;
        }
    }
    return lowest < priority ? weakest : -1;
}

bool of_kinds(const SoundTrack& track, std::uint32_t kinds) {
    const bool effect = track.sound_id().get() != 0;
    return ((kinds & effect_tracks) != 0 && effect) || ((kinds & music_tracks) != 0 && !effect);
}

// Runs `change` on every track of handle a0; v0 = the tracks changed, 0 at once for handle 0.
template <typename Change>
void change_tracks_of_handle(std::uint8_t* rdram, vantor::RegisterContext* ctx, Change change) {
    const auto handle = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    std::uint32_t changed = 0;
    if (handle != 0) {
        for (std::int32_t k = 0; k < track_count(rdram); ++k) {
            const SoundTrack track = sound_track(rdram, k);
            if (track.handle().get() == handle) {
                change(track);
                ++changed;
            }
        }
    }
    set_result(ctx, changed);
}

void set_fade(const SoundTrack& track, std::int32_t count) {
    track.fade_count().set(count);
    track.fade_length().set(count == 0 ? 1u : static_cast<std::uint32_t>(count));
}

}  // namespace

// Starts sound a0 at unity gain and pan with its own priority on a free or weaker track; v0 = its
// handle, 0 when no track was found.
GAME_FUNCTION(start_sound_with_defaults) {
    const std::uint32_t sound = argument(rdram, ctx, 0);
    const std::int32_t priority = sound_priority(rdram, sound);
    const std::int32_t k = free_or_weaker_track(rdram, priority);
    if (k < 0) {
        set_result(ctx, 0);
        return;
    }
    set_result(ctx, call(rdram, ctx, start_sound_track, sound_track(rdram, k).address(), sound, 0x80, 0x80, priority,
                         0.0f, 0));
}

// Starts sound a0 with gain a1, pan scale a2, a priority (-1: the sound's own), a pitch offset
// and an effect level; with the reuse flag a3 on the track that already has that sound, else on
// a free or weaker track. v0 = its handle, 0 when no track was found.
GAME_FUNCTION(start_sound) {
    const auto [sound, gain, pan, reuse, requested_priority, pitch, level] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, float, std::uint32_t>(rdram,
                                                                                                                  ctx);
    const std::int32_t priority = requested_priority == -1 ? sound_priority(rdram, sound) : requested_priority;
    std::int32_t k = -1;
    if (reuse != 0) {
        for (std::int32_t i = 0; i < track_count(rdram) && k < 0; ++i) {
            if (sound_track(rdram, i).sound_id().get() == static_cast<std::uint16_t>(sound)) {
                k = i;
            }
        }
    }
    if (k < 0) {
        k = free_or_weaker_track(rdram, priority);
    }
    if (k < 0) {
        set_result(ctx, 0);
        return;
    }
    set_result(ctx, call(rdram, ctx, start_sound_track, sound_track(rdram, k).address(), sound, gain, pan, priority,
                         pitch, level));
}

// Fades out every track of the kinds a0 (bit 0 effects, bit 1 music) over a1 driver steps,
// playing or not; v0 = the fade length.
GAME_FUNCTION(fade_sounds_by_kind) {
    const std::uint32_t kinds = argument(rdram, ctx, 0);
    const auto count = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    for (std::int32_t k = 0; k < track_count(rdram); ++k) {
        if (const SoundTrack track = sound_track(rdram, k); of_kinds(track, kinds)) {
            set_fade(track, count);
        }
    }
    set_result(ctx, count == 0 ? 1u : static_cast<std::uint32_t>(count));
}

// v0 = the playing tracks of the kinds a0.
GAME_FUNCTION(count_active_tracks) {
    const std::uint32_t kinds = argument(rdram, ctx, 0);
    std::uint32_t playing = 0;
    for (std::int32_t k = 0; k < track_count(rdram); ++k) {
        if (const SoundTrack track = sound_track(rdram, k); track.stream().get() != 0 && of_kinds(track, kinds)) {
            ++playing;
        }
    }
    set_result(ctx, playing);
}

// Fades the sound a0 out over a1 driver steps (0: it ends at the next step).
GAME_FUNCTION(fade_out_sound) {
    const auto count = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    change_tracks_of_handle(rdram, ctx, [&](const SoundTrack& track) { set_fade(track, count); });
}

// v0 = the tracks that still play sound a0.
GAME_FUNCTION(count_sound_tracks) {
    change_tracks_of_handle(rdram, ctx, [](const SoundTrack&) {});
}

// Sets the gain (a1, 0x80 unity) of sound a0.
GAME_FUNCTION(set_sound_gain) {
    const auto gain = static_cast<std::int16_t>(argument(rdram, ctx, 1));
    change_tracks_of_handle(rdram, ctx, [&](const SoundTrack& track) { track.gain().set(gain); });
}

// Sets the pan scale (a1, 0x80 unity) of sound a0.
GAME_FUNCTION(set_sound_pan_scale) {
    const auto scale = static_cast<std::int16_t>(argument(rdram, ctx, 1));
    change_tracks_of_handle(rdram, ctx, [&](const SoundTrack& track) { track.pan_scale().set(scale); });
}

// Sets the pitch offset (a1, float semitones) of sound a0.
GAME_FUNCTION(set_sound_pitch_offset) {
    const auto offset = std::bit_cast<float>(argument(rdram, ctx, 1));
    change_tracks_of_handle(rdram, ctx, [&](const SoundTrack& track) { track.pitch_offset().set(offset); });
}

// Sets the tempo scale (a1, limited to 1..256; 0x80 unity) of sound a0.
GAME_FUNCTION(set_sound_tempo_scale) {
    auto scale = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    scale = scale < 1 ? 1 : (scale > 256 ? 256 : scale);
    change_tracks_of_handle(rdram, ctx, [&](const SoundTrack& track) {
        track.tempo_scale().set(static_cast<std::int16_t>(scale));
        track.tempo().set(static_cast<std::uint16_t>((std::int32_t{track.base_tempo().get()} * scale) >> 7));
    });
}

// Sets mono output while a0 is non-zero.
GAME_FUNCTION(set_mono_output) { mono_output_u16_8019C6D0.set(rdram, static_cast<std::uint16_t>(argument(rdram, ctx, 0))); }

// Sets the effect level (the low byte of a1) that sound a0's tracks start their notes with.
GAME_FUNCTION(set_sound_effect_level) {
    const auto level = static_cast<std::uint8_t>(argument(rdram, ctx, 1));
    change_tracks_of_handle(rdram, ctx, [&](const SoundTrack& track) { track.start_effect_level().set(level); });
}
