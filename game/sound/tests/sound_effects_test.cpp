// The sound effects' slots, the driver's sound entries and the music player, on the booted sound
// of the stage with its 17 real tracks.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "driver_harness.h"
#include "game/flow.h"
#include "game/sound_driver.h"
#include "sound_stage.h"

namespace {

using namespace sound_test;
using namespace game;

// Exercises effects and single sounds on a freshly booted driver, since gtest builds a new fixture
// for each test. A test plants an effect's entry, plays it through the game's functions, then
// reads the slot. The slot's word packs the effect number with one bit per source, and its handle
// leads to the tracks that sound. A track keeps its handle while it fades, so a test that wants to
// see a replaced sound must save the handle before the slot is overwritten.
class SoundEffects : public SoundStage {
protected:
    SoundEffects() { boot_sound(); }

    // The result tells what became of the request: 0 started in a free slot, 1 started in a fixed
    // slot or restarted, 2 source added to the sound already playing, 3 took a lower or equal
    // slot, -1 outranked, -3 refused. The cast to signed is what lets the negative ones compare.
    std::int32_t play(std::int32_t source, std::int32_t effect) {
        return static_cast<std::int32_t>(call(play_sound_effect, {source, effect, 0x80}));
    }
    // Returns 0 when a slot was found for the effect, even if other sources keep it playing, and 1
    // when no slot plays it.
    std::int32_t stop(std::int32_t source, std::int32_t effect) {
        return static_cast<std::int32_t>(call(stop_sound_effect, {source, effect}));
    }
    // The tracks that carry a handle.
    std::vector<SoundTrack> tracks_of(std::int32_t handle) {
        std::vector<SoundTrack> out;
        // The bound is the driver's own track count in console memory, so the search follows what
        // the boot set up. Asking for handle 0 would return the idle tracks.
        for (std::int32_t k = 0; k < track_count_s32_8019C698.get(rdram.base()); ++k) {
            if (track_at(rdram, k).handle().get() == handle) {
                out.push_back(track_at(rdram, k));
            }
        }
        return out;
    }
    // Copies 0x60 bytes, 24 words, from the start of the sound state, so that a comparison also
    // catches changes to fields a test does not name.
    std::vector<std::uint32_t> slot_memory() {
        std::vector<std::uint32_t> out;
        for (std::uint32_t at = sound_state_80199FF0; at < sound_state_80199FF0 + 0x60; at += 4) {
            out.push_back(rdram.read_u32(at));
        }
        return out;
    }
};

TEST_F(SoundEffects, ids_0_to_2_share_two_general_slots_and_take_a_taken_one_only_at_its_priority_or_above) {
    plant_effect(10, 50);
    plant_effect(11, 60);
    ASSERT_EQ(play(0, 10), 0);
    ASSERT_EQ(play(0, 11), 0);
    // Saved now because the steal below replaces the handle in slot 0, and the fading track can
    // then be found only by the old one.
    const std::int32_t first = state().slot_handle(0).get();

    // Slots 0 and 1 hold priorities 50 and 60, so 49 loses to both. Slot 2 is free, but ids 0 to 2
    // may not use it; effect 3 gets it below with a priority of just 1.
    plant_effect(2, 49);
    EXPECT_EQ(play(1, 2), -1) << "every slot it may use outranks it";
    EXPECT_EQ(state().slot_word(2).get(), 0u) << "and it takes no third slot";
    plant_effect(3, 1);
    EXPECT_EQ(play(1, 3), 0);
    EXPECT_EQ(slot_effect(state().slot_word(2).get()), 3);

    // Planting effect 2 again only changes its priority: 50 now equals slot 0's 50 and is still
    // under slot 1's 60, so slot 0 is taken.
    plant_effect(2, 50);
    EXPECT_EQ(play(1, 2), 3) << "an equal priority takes the lowest slot";
    EXPECT_EQ(slot_effect(state().slot_word(0).get()), 2);
    EXPECT_EQ(state().slot_word(0).get() & slot_sources, slot_source(1)) << "the old sources are gone";
    ASSERT_EQ(tracks_of(first).size(), 1u);
    EXPECT_EQ(tracks_of(first)[0].gain().get(), 0) << "the stolen sound is silenced and fades";
    EXPECT_EQ(tracks_of(first)[0].fade_count().get(), 1);
}

TEST_F(SoundEffects, the_same_effect_restarts_in_its_slot_unless_its_lockout_runs) {
    // The last argument is the lockout: 0 lets a repeat restart the sound at once, while 4 makes a
    // repeat join the one that plays. No driver step runs between the calls, so the 4 has not run
    // down.
    plant_effect(12, 30, 0x80, 0);
    plant_effect(13, 30, 0x80, 4);
    ASSERT_EQ(play(0, 12), 0);
    const std::int32_t handle = state().slot_handle(0).get();
    EXPECT_EQ(play(1, 12), 1);
    EXPECT_NE(state().slot_handle(0).get(), handle) << "restarted with a new handle";
    ASSERT_EQ(play(0, 13), 0);
    EXPECT_EQ(play(2, 13), 2);
    EXPECT_EQ(state().slot_word(1).get() & slot_sources, slot_source(0) | slot_source(2));

    // A free slot before the one that plays it is taken: the effect then plays twice.
    call(stop_sound_effect, {0, 12});
    EXPECT_EQ(play(3, 13), 0);
    EXPECT_EQ(slot_effect(state().slot_word(0).get()), 13);
    EXPECT_EQ(slot_effect(state().slot_word(1).get()), 13);
}

TEST_F(SoundEffects, muted_effects_and_bad_sources_return_minus_3_and_touch_no_slot) {
    plant_effect(12, 30);
    // One snapshot serves both kinds of refusal, the mute and the bad source, as it is compared
    // only at the end.
    const std::vector<std::uint32_t> before = slot_memory();
    sound_mute_u8_800E8837.set(rdram.base(), 1);
    for (const std::int32_t effect : {12, 33, 24, 6, 20, 51}) {
        EXPECT_EQ(play(0, effect), -3) << effect;
    }
    // The mute must be off again here, or the -3 for source 7 would prove nothing about the
    // source.
    sound_mute_u8_800E8837.set(rdram.base(), 0);
    EXPECT_EQ(play(7, 12), -3);
    EXPECT_EQ(slot_memory(), before);
}

TEST_F(SoundEffects, effect_51_is_always_stopped_in_slot_7_whatever_plays_there) {
    plant_effect(40, 30);
    // Puts effect 40 straight into slot 7, so that the stop of 51 meets a slot playing something
    // else.
    ASSERT_EQ(call(play_sound_effect_in_slot, {7, 4, 40, 0x80}), 1u);
    const std::int32_t handle = state().slot_handle(7).get();
    EXPECT_EQ(stop(0, 51), 0);
    EXPECT_EQ(state().slot_word(7).get(), 0u);
    EXPECT_EQ(state().slot_handle(7).get(), 0);
    ASSERT_EQ(tracks_of(handle).size(), 1u);
    EXPECT_EQ(tracks_of(handle)[0].fade_count().get(), 0) << "it ends at the next driver step";
    EXPECT_EQ(stop(0, 52), 1) << "an effect no slot plays";
}

TEST_F(SoundEffects, a_held_effect_plays_until_every_source_that_asked_for_it_lets_go) {
    // A lockout of 255 marks the effect as held: each stop removes only its own source's bit, and
    // the slot and handle are cleared when the last bit goes.
    plant_effect(12, 30, 0x80, 255);
    ASSERT_EQ(play(1, 12), 0);
    ASSERT_EQ(play(2, 12), 2) << "held: the second source is added";
    EXPECT_EQ(stop(1, 12), 0);
    EXPECT_EQ(slot_effect(state().slot_word(0).get()), 12);
    EXPECT_NE(state().slot_handle(0).get(), 0);
    EXPECT_EQ(stop(2, 12), 0);
    EXPECT_EQ(state().slot_word(0).get(), 0u);
    EXPECT_EQ(state().slot_handle(0).get(), 0);
}

TEST_F(SoundEffects, pausing_stops_effects_and_engine_voices_and_resuming_replays_effect_24) {
    plant_effect(24, 30);
    plant_effect(12, 30);
    ASSERT_EQ(play(0, 24), 1) << "a fixed slot";
    ASSERT_EQ(play(0, 12), 0);
    const EngineVoice voice = state().engine_voice(0);
    voice.state().set(EngineVoice::running);
    // The voice borrows the handle of effect 12's sound, which gives the pause a live sound to
    // stop without running an engine.
    voice.handle().set(state().slot_handle(0).get());
    // Makes a queue of 6 messages; its buffer starts 0x18 bytes on, right behind the queue
    // structure.
    call(address::os_create_message_queue, {0x8019A378, 0x8019A390, 6});

    call(stop_all_sounds);
    EXPECT_EQ(state().car_sounds_suspended().get(), 1);
    EXPECT_EQ(state().replay_effect_24().get(), 1);
    for (std::int32_t slot = 0; slot < SoundState::slot_count; ++slot) {
        EXPECT_EQ(state().slot_handle(slot).get(), 0);
    }
    EXPECT_EQ(voice.handle().get(), 0);
    // The running flag survives the pause beside the pending one, so the state still records that
    // the engine was on.
    EXPECT_EQ(voice.state().get(), EngineVoice::running | EngineVoice::restart_pending);

    call(resume_sounds);
    EXPECT_EQ(state().car_sounds_suspended().get(), 0);
    EXPECT_EQ(state().replay_effect_24().get(), 0);
    // Effect 24 comes back in slot 4, its fixed slot, under a new start; the replay flag is used
    // up by the resume.
    EXPECT_EQ(slot_effect(state().slot_word(4).get()), 24);
    EXPECT_NE(state().slot_handle(4).get(), 0);
}

TEST_F(SoundEffects, the_tempo_scale_is_limited_to_1_to_256) {
    plant_effect(12, 30);
    ASSERT_EQ(play(0, 12), 0);
    const std::int32_t handle = state().slot_handle(0).get();
    // The track is a view of console memory, so the reads in the loop see each new value. at(0)
    // throws if no track carries the handle, which fails the test cleanly.
    const SoundTrack track = tracks_of(handle).at(0);
    for (const auto& [scale, used] : {std::pair{0, 1}, {-5, 1}, {300, 256}, {0x40, 0x40}}) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(call(set_sound_tempo_scale, {handle, scale}), 1u);
        EXPECT_EQ(track.tempo_scale().get(), used);
        // The scale is in 128ths: 0x80 leaves the base tempo, 256 doubles it, 0x40 halves it, and
        // the floor of 1 gives a 128th, rounded down.
        EXPECT_EQ(track.tempo().get(), (track.base_tempo().get() * used) >> 7);
    }
}

TEST_F(SoundEffects, every_handle_entry_with_handle_0_changes_nothing_and_returns_0) {
    // Idle tracks carry handle 0 themselves.
    ASSERT_EQ(track_at(rdram, 0).handle().get(), 0);
    // Arguments travel as integer words, so the float is passed by its bit pattern.
    const std::uint32_t pitch = std::bit_cast<std::uint32_t>(2.0f);
    // A plain search for handle 0 would match the idle tracks and alter them. The 5 differs from
    // the idle values checked below, so a stray write would show.
    for (vantor::GameFunction* entry : {fade_out_sound, count_sound_tracks, set_sound_gain, set_sound_pan_scale,
                                        set_sound_tempo_scale, set_sound_effect_level}) {
        EXPECT_EQ(call(entry, {0, 5}), 0u);
    }
    EXPECT_EQ(call(set_sound_pitch_offset, {0, pitch}), 0u);
    const SoundTrack track = track_at(rdram, 0);
    EXPECT_EQ(track.fade_count().get(), -1);
    EXPECT_EQ(track.gain().get(), 0x80);
    EXPECT_EQ(track.pan_scale().get(), 0x80);
    EXPECT_EQ(track.tempo_scale().get(), 0x80);
    EXPECT_EQ(track.pitch_offset().get(), 0.0f);
}

TEST_F(SoundEffects, a_fade_of_0_ends_at_the_next_step_with_length_1) {
    plant_effect(12, 30);
    ASSERT_EQ(play(0, 12), 0);
    const std::int32_t handle = state().slot_handle(0).get();
    EXPECT_EQ(call(fade_out_sound, {handle, 0}), 1u);
    EXPECT_EQ(tracks_of(handle).at(0).fade_count().get(), 0);
    // Count and length part here: the count keeps the requested 0, while the length is raised to
    // 1.
    EXPECT_EQ(tracks_of(handle).at(0).fade_length().get(), 1u);
}

TEST_F(SoundEffects, a_full_driver_takes_the_first_weakest_effect_track_below_the_priority) {
    // Every track plays: priorities 20 + k, track 5 the weakest at 3, track 9 music at 0.
    for (std::int32_t k = 0; k < 17; ++k) {
        const SoundTrack track = track_at(rdram, k);
        track.stream().set(held_note_stream);
        track.sound_id().set(k == 9 ? 0 : 1);
        track.priority().set(k == 5 ? 3 : (k == 9 ? 0 : 20 + k));
    }
    EXPECT_EQ(call(::start_sound, {2, 0x80, 0x80, 0, 3, 0, 0}), 0u) << "an equal priority is not taken, nor music";
    // Priority 4 beats track 5's 3. Track 9 is lower still at 0, but its sound id 0 marks it as
    // music and it is passed over.
    const std::uint32_t handle = call(::start_sound, {2, 0x80, 0x80, 0, 4, 0, 0});
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(track_at(rdram, 5).handle().get(), static_cast<std::int32_t>(handle));
    EXPECT_EQ(track_at(rdram, 5).sound_id().get(), 2);
    // With the reuse flag, the track of the same sound id is taken at once.
    EXPECT_NE(call(::start_sound, {2, 0x80, 0x80, 1, 0, 0, 0}), 0u);
    // Track 5 held sound 2 at priority 4, yet a request at priority 0 took it: the reuse flag
    // skips the priority comparison.
    EXPECT_EQ(track_at(rdram, 5).priority().get(), 0);
}

// Plants a tiny piece of music in the cartridge before the boot, then drives the player through
// the game's functions.
class Music : public SoundStage {
protected:
    // Music 1's header in the cartridge: one track whose stream is the held note.
    Music() {
        // The offsets count from the header's start: 0x18 points to word 6, which holds 0x40,
        // where the stream lies. The nine words end at 0x24, clear of it.
        const std::uint32_t header[] = {1, 0x18, 0x1C, 0x20, 0, 0, 0x40, 0, 0};
        for (std::uint32_t i = 0; i < std::size(header); ++i) {
            rom.write_u32(music_rom(1) + 4 * i, header[i]);
        }
        const std::uint8_t stream[] = {set_envelope, 1, 127, 1, 127, 1, 127, 1, 60, held_high, held_low};
        rom.write(music_rom(1) + 0x40, stream);
        // Must come last, because the boot itself reads music 1 from the cartridge; the loading
        // test finds it already there without a transfer.
        boot_sound();
    }
    // Returns 0 when the music starts, 1 when this player already plays, 2 when another does, and
    // -1 for an unknown player.
    std::int32_t start(std::int32_t player) { return static_cast<std::int32_t>(call(start_music, {player})); }
};

TEST_F(Music, the_one_player_starts_once_reports_who_plays_and_stops_once) {
    EXPECT_EQ(start(2), -1) << "no such player";
    EXPECT_EQ(start(1), 0);
    const std::int32_t handle = state().music_handle().get();
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(state().music_playing());
    const SoundTrack track = track_at(rdram, 0);
    EXPECT_EQ(track.handle().get(), handle);
    EXPECT_EQ(track.sound_id().get(), 0) << "a music track";
    EXPECT_EQ(track.header().get(), music_buffer_80191490);
    EXPECT_EQ(track.stream().get(), music_buffer_80191490 + 0x40) << "the header's offsets became addresses";
    EXPECT_EQ(start(1), 1) << "it plays already";
    // Player 2 gave -1 while nothing played and gives 2 now, so the check for playing music comes
    // before the check of the player.
    EXPECT_EQ(start(2), 2) << "another player plays";

    call(set_music_volume, {255});
    EXPECT_EQ(track.gain().get(), 127);
    EXPECT_EQ(call(stop_music), 0u);
    EXPECT_EQ(track.gain().get(), 0);
    EXPECT_EQ(track.fade_count().get(), 1);
    EXPECT_FALSE(state().music_playing());
    EXPECT_EQ(state().music_handle().get(), 0);
    EXPECT_EQ(call(stop_music), 1u);
    call(set_music_volume, {255});
    EXPECT_EQ(track.gain().get(), 0) << "no music plays";

    EXPECT_EQ(start(1), 0) << "started again";
    // The offsets were turned into addresses inside the buffer, which is not reloaded. Converting
    // again would add the buffer's address twice.
    EXPECT_EQ(track_at(rdram, 0).stream().get(), music_buffer_80191490 + 0x40) << "without a second conversion";
}

TEST_F(Music, music_2_comes_with_music_4_and_loading_a_loaded_music_reads_nothing) {
    const struct {
        std::int32_t music;
        std::uint32_t result, transfers;
    } steps[] = {{1, 1, 0}, {4, 0, 3}, {2, 0, 0}, {4, 0, 3}, {3, 0, 1}, {2, 0, 1}};
    // Music 4 is one read, music 2's share two (0x1BD0 bytes).
    for (const auto& step : steps) {
        SCOPED_TRACE(step.music);
        // The counter runs on from the boot, so each step compares only its own difference.
        const std::uint32_t before = os.dma_count;
        EXPECT_EQ(call(load_music, {step.music}), step.result);
        EXPECT_EQ(os.dma_count - before, step.transfers);
        EXPECT_EQ(state().loaded_music().get(), step.music);
    }
}

}  // namespace
