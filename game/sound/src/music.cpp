// The game's one music player, in address order.

#include "game/addresses.h"
#include "game/call.h"
#include "game/sound.h"
#include "game/sound_driver.h"

using namespace game;

namespace {

constexpr std::int32_t the_music_player = 1;
constexpr std::uint8_t music_plays = 0x80;

std::uint32_t music_place(std::uint8_t* rdram, std::int32_t music) {
    const std::int16_t offset = music_offsets_s16_800958C0[static_cast<std::uint32_t>(music - 1)].get(rdram);
    return music_buffer_80191490 + 4 * static_cast<std::uint32_t>(static_cast<std::int32_t>(offset));
}

void restore_default_tables(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, set_program_tables, default_note_offsets_800953A8, default_tunings_800953F8);
}

void mark_music_stopped(const SoundState& state) {
    state.music_player().set(0);
    state.music_flags().set(static_cast<std::uint8_t>(state.music_flags().get() & ~music_plays));
}

}  // namespace

// Loads music a0 (1..8) into the music buffer; v0 = 1 when it is loaded already, else 0. Music 4
// brings music 2 along, so music 2 after music 4 reads nothing.
GAME_FUNCTION(load_music) {
    const auto music = static_cast<std::int16_t>(argument(rdram, ctx, 0));
    const SoundState state{rdram};
    const std::uint16_t loaded = state.loaded_music().get();
    if (loaded == static_cast<std::uint16_t>(music)) {
        set_result(ctx, 1);
        return;
    }
    const MusicEntry entry{rdram, music};
    if (!(loaded == 4 && music == 2)) {
        call(rdram, ctx, read_rom_dma, entry.rom_start().get(), music_place(rdram, music),
             entry.rom_end().get() - entry.rom_start().get());
        if (music == 4) {
            call(rdram, ctx, read_rom_dma, music_2_rom_with_4, music_place(rdram, 2), music_2_size_with_4);
        }
    }
    state.loaded_music().set(static_cast<std::uint16_t>(music));
    state.music_note_offsets().set(entry.note_offsets().get());
    state.music_tunings().set(entry.tunings().get());
    set_result(ctx, 0);
}

// Starts the loaded music on player a0; v0 = 0 started (or tried), 1 this player already plays,
// 2 another one does, -1 no such player.
GAME_FUNCTION(start_music) {
    const auto player = static_cast<std::int16_t>(argument(rdram, ctx, 0));
    const SoundState state{rdram};
    if (const std::uint8_t playing = state.music_player().get(); playing != 0) {
        set_result(ctx, playing == player ? 1 : 2);
        return;
    }
    if (player != the_music_player) {
        set_result(ctx, -1);
        return;
    }
    const auto handle = static_cast<std::int32_t>(
        call(rdram, ctx, start_music_sequence, music_place(rdram, state.loaded_music().get())));
    state.music_handle().set(handle);
    if (handle != 0) {
        state.music_player().set(static_cast<std::uint8_t>(player));
        state.music_flags().set(static_cast<std::uint8_t>(state.music_flags().get() | music_plays));
        call(rdram, ctx, set_program_tables, state.music_note_offsets().get(), state.music_tunings().get());
    } else {
        mark_music_stopped(state);
        restore_default_tables(rdram, ctx);
    }
    set_result(ctx, 0);
}

// Stops the music at once (silent now, its tracks end within two driver steps); v0 = 1 when none
// was playing.
GAME_FUNCTION(stop_music) {
    const SoundState state{rdram};
    if (!state.music_playing()) {
        set_result(ctx, 1);
        return;
    }
    if (const std::int32_t handle = state.music_handle().get(); handle != 0) {
        call(rdram, ctx, set_sound_gain, handle, 0);
        call(rdram, ctx, fade_out_sound, handle, 1);
        state.music_handle().set(0);
    }
    mark_music_stopped(state);
    restore_default_tables(rdram, ctx);
    set_result(ctx, 0);
}

// Sets the playing music's volume from a0 (0..255, half of it as the gain).
GAME_FUNCTION(set_music_volume) {
    const SoundState state{rdram};
    if (state.music_playing()) {
        call(rdram, ctx, set_sound_gain, state.music_handle().get(), (argument(rdram, ctx, 0) & 0xFF) >> 1);
    }
}

// Starts the music sequence whose header is at a0 on tracks of its own (turning the header's
// offsets into addresses the first time); v0 = its new handle.
GAME_FUNCTION(start_music_sequence) {
    const SequenceHeader header{rdram, argument(rdram, ctx, 0)};
    const std::int32_t handle = next_sound_handle_s32_8019C6BC.get(rdram);
    next_sound_handle_s32_8019C6BC.set(rdram, handle + 1);
    const auto streams = static_cast<std::uint32_t>(header.track_count().get());
    // A header converted by an earlier start holds an RDRAM address here.
    if (header.main_streams().get() < 0x400) {
        for (std::uint32_t i = 0; i < 3 * streams + 5; ++i) {
            const Field<std::uint32_t> word{rdram, header.address() + 4 + 4 * i};
            if (word.get() != 0) {
                word.set(word.get() + header.address());
            }
        }
    }
    for (std::uint32_t i = 0; i < streams; ++i) {
        const std::uint32_t main = header.main_stream(i).get();
        if (main == 0) {
            continue;
        }
        const auto index = static_cast<std::int32_t>(call(rdram, ctx, choose_music_track, header.address(), i));
        const SoundTrack track = sound_track(rdram, index);
        call(rdram, ctx, reset_sound_track, track.address());
        track.header().set(header.address());
        const std::uint32_t volume = load<std::uint32_t>(rdram, header.volume_streams().get() + 4 * i);
        track.volume_stream().start().set(volume);
        track.volume_stream().read().set(volume);
        const std::uint32_t bend = load<std::uint32_t>(rdram, header.bend_streams().get() + 4 * i);
        track.bend_stream().start().set(bend);
        track.bend_stream().read().set(bend);
        track.handle().set(handle);
        track.stream_start().set(main);
        track.stream().set(main);
    }
    set_result(ctx, static_cast<std::uint32_t>(handle));
}

// Puts the per-program note-offset (a0) and tuning (a1) tables into use.
GAME_FUNCTION(set_program_tables) {
    note_offsets_u32_8019C6A0.set(rdram, argument(rdram, ctx, 0));
    program_tunings_u32_8019C6A4.set(rdram, argument(rdram, ctx, 1));
}
