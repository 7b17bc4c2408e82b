// The sound driver's tracks, sequence player and command set, with the voice calls and the sound
// interface's start of a sound recorded: streams written as bytes play through the planted
// command table, one driver step per `step`.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "driver_harness.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/sections.h"
#include "game/sound_driver.h"
#include "testsupport/game_harness.h"

namespace {

using namespace sound_test;
using game::SoundTrack;
using Phase = game::SoundTrack::Phase;

// The streams of play() lie below this, 0x400 bytes apart per track, so running a command from
// here does not overwrite a stream that a track is reading.
constexpr std::uint32_t scratch = driver_data + 0x4000;  // a command and its arguments
// Tracks that share a header belong to the same music. Tests give a track another header to make
// it play something else.
constexpr std::uint32_t header_address = driver_data + 0x5000;
// One tick per step, so that step n runs at tick n.
constexpr std::uint16_t tick_per_step = 0x100;

std::uint8_t phase(Phase p) { return static_cast<std::uint8_t>(p); }

// Runs the game's own driver code on planted data and records the calls that would reach the
// synthesizer. Tests work at three levels: play() with step() runs whole streams, run_command()
// runs a single command handler, and direct calls reach the pitch, volume and event routines.
class DriverTest : public testsupport::GameCodeTest {
protected:
    DriverTest() {
        // The whole section is bound by address because command handlers are reached through
        // addresses read from a table in memory.
        for (const game::FunctionEntry& entry : game::main_code_section().functions) {
            bind(entry.address, entry.function);
        }
        plant_driver(rdram, tracks);
        // Note 60 of program 0 plays at ratio 1 (its pitch note is 55), so that no note falls silent.
        rdram.write_f32(driver_tunings, -55.0f);
        // Bound after the section's functions, so that these routines are recorded and not run.
        for (const auto& [routine, name] : {std::pair{game::address::start_synth_voice, "start_synth_voice"},
                                            {game::address::stop_synth_voice, "stop_synth_voice"},
                                            {game::address::set_voice_pitch, "set_voice_pitch"},
                                            {game::address::set_voice_volume, "set_voice_volume"},
                                            {game::address::set_voice_pan, "set_voice_pan"},
                                            {game::address::set_voice_effect_mix, "set_voice_effect_mix"}}) {
            fakes.bind(routine, name);
        }
        fakes.bind(game::address::start_sound, "start_sound", [this](std::uint8_t*, vantor::RegisterContext* c) {
            // The priority is noted during the call, because the command that starts a sound puts
            // it back before it returns.
            started_priority = track(0).priority().get();
            game::set_result(c, static_cast<std::uint32_t>(start_sound_handle));
        });
        // The reset works out a tempo from the steps per second, so the driver's data has to be
        // planted first.
        for (std::int32_t i = 0; i < tracks; ++i) {
            call(reset_sound_track, {track(i).address()});
        }
    }

    SoundTrack track(std::int32_t i) { return track_at(rdram, i); }

    // Plays `bytes` on track i as music start does: a reset track with its header, stream and
    // handle.
    SoundTrack play(std::int32_t i, std::initializer_list<std::uint8_t> bytes, std::uint32_t header = header_address) {
        // A stream may take up to 0x400 bytes before it reaches the next track's. With an empty
        // list there is nothing to read, so such tracks are meant for direct calls and not for
        // step().
        const SoundTrack t = track(i);
        // The reset puts the tempo back to its default, so a test that wants one tick per step
        // sets the tempo after play(). It keeps the voice flag, which a second play() on the same
        // track therefore inherits.
        call(reset_sound_track, {t.address()});
        const std::uint32_t stream = write_stream(rdram, driver_data + 0x400 * static_cast<std::uint32_t>(i), bytes);
        t.header().set(header);
        t.stream_start().set(stream);
        t.stream().set(stream);
        t.handle().set(i + 1);
        return t;
    }

    void step(int count = 1) {
        for (int n = 0; n < count; ++n) {
            // One call advances all tracks by one step. A track's clock counts 256ths of a tick
            // and grows by its tempo, so the default of 409 is about 1.6 ticks a step.
            call(sound_player_tick, {game::sound_player_8019C670});
        }
    }

    // Runs one command (its byte first) on track t through the command table; v0.
    std::uint32_t run_command(const SoundTrack& t, const std::vector<std::uint8_t>& bytes) {
        // The handler receives the address of the first argument, scratch + 1, and returns where
        // the stream goes on. A plain command of n bytes therefore returns scratch + n, and a
        // result of 0 ends the track.
        for (std::uint32_t i = 0; i < bytes.size(); ++i) {
            rdram.write_u8(scratch + i, bytes[i]);
        }
        // Command bytes start at 0x80, which is entry 0 of the table. A smaller first byte is a
        // note and would index outside it.
        const std::uint32_t handler = rdram.read_u32(game::sequence_commands_u32_800A8040[bytes.front() - 0x80u].address);
        return call(handler, {t.address(), scratch + 1});
    }

    std::vector<float> pitches_sent() const {
        std::vector<float> out;
        // The ratio is the third argument and is recorded as register bits, so it is cast back to
        // a float.
        for (const testsupport::RecordedCall& c : fakes.calls_to("set_voice_pitch")) {
            out.push_back(std::bit_cast<float>(c.a[2]));
        }
        return out;
    }
    // The third argument of each recorded call to `routine`: the wave table for a start, the level
    // for a volume, the position for a pan.
    std::vector<std::uint32_t> sent(const char* routine) const {
        std::vector<std::uint32_t> out;
        for (const testsupport::RecordedCall& c : fakes.calls_to(routine)) {
            out.push_back(c.a[2]);
        }
        return out;
    }

    static constexpr std::int32_t tracks = 3;
    testsupport::RecordingFakes fakes{rdram};
    // What the recorded start_sound returns; 0 stands for a start that failed.
    std::int32_t start_sound_handle = 0;
    std::int32_t started_priority = 0;
};

// The envelope of the tests: period 1, start 10, attack 4 to 110, decay 2 to 60, release 4.
#define TEST_ENVELOPE set_envelope, 1, 10, 4, 110, 2, 60, 4

TEST_F(DriverTest, a_reset_leaves_only_the_voice_flag_and_the_default_values) {
    // The default tempo depends on the step rate: 0x6000 / 60 = 409 and 0x6000 / 50 = 491, both
    // cut to whole numbers.
    for (const std::int32_t steps : {60, 50}) {
        SCOPED_TRACE(steps);
        rdram.write_u32(game::steps_per_second_s32_8019C6B4.address, static_cast<std::uint32_t>(steps));
        const SoundTrack t = track(0);
        // Filling the record with 0xA5 first makes any byte the reset leaves alone stand out. In
        // the expected bytes just one, the voice flag at 0xE4, keeps this value.
        for (std::uint32_t at = 0; at < SoundTrack::size; ++at) {
            rdram.write_u8(t.address() + at, 0xA5);
        }
        call(reset_sound_track, {t.address()});

        // The reset values; every other byte is 0.
        std::vector<std::uint8_t> expected(SoundTrack::size, 0);
        // Writes a value with its highest byte first, as the console stores it: 409 with width 2
        // becomes 01 99.
        const auto put = [&](std::uint32_t offset, std::uint32_t value, std::uint32_t width) {
            for (std::uint32_t b = 0; b < width; ++b) {
                expected[offset + b] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - b)));
            }
        };
        const std::uint32_t tempo = steps == 60 ? 409 : 491;
        put(0x18, 0xFFFFFFFF, 4);
        put(0x24, std::bit_cast<std::uint32_t>(-1000.0f), 4);
        put(0xB0, 0x80, 2), put(0xB2, 0x80, 2), put(0xB4, 0x80, 2), put(0xB6, 0xFFFF, 2);
        put(0xB8, tempo, 2), put(0xBA, tempo, 2), put(0xBC, 1, 2), put(0xC8, 1, 2), put(0xCA, 1, 2);
        put(0xE3, 0xFF, 1), put(0xE4, 0xA5, 1), put(0xEE, 0x7F, 1), put(0xEF, 0x7F, 1);
        put(0xF0, 0x40, 1), put(0xF1, 2, 1), put(0xF2, 0x40, 1);
        EXPECT_EQ(rdram.read_bytes(t.address(), SoundTrack::size), expected);
    }
}

TEST_F(DriverTest, the_player_steps_at_the_consoles_rate_and_counts_its_steps) {
    // The player returns the time to its next step in microseconds, 1000000 divided by the rate
    // and cut to a whole number.
    for (const auto& [steps, microseconds] : {std::pair{60, 16666u}, {50, 20000u}}) {
        rdram.write_u32(game::steps_per_second_s32_8019C6B4.address, static_cast<std::uint32_t>(steps));
        const std::int32_t before = game::driver_step_counter_s32_8019C6C8.get(rdram.base());
        EXPECT_EQ(call(sound_player_tick, {game::sound_player_8019C670}), microseconds);
        EXPECT_EQ(game::driver_step_counter_s32_8019C6C8.get(rdram.base()), before + 1);
    }
    // Stopped by the audio manager: nothing runs, and the next step is not asked for.
    const SoundTrack t = play(0, {60, held_high, held_low});
    // With the flag set the step returns 0, and the track's clock stays where it was although a
    // note is waiting.
    rdram.write_u16(game::driver_stopped_u16_8019C6D2.address, 1);
    EXPECT_EQ(call(sound_player_tick, {game::sound_player_8019C670}), 0u);
    EXPECT_EQ(t.clock().get(), 0u);
    EXPECT_EQ(fakes.calls.size(), 0u);
}

// A tempo of 120 gives 120 x 0x6000 / 120 / 60 = 409. The caller's scale of 0x40 halves this to
// 204 for both tracks with its header, even though the second has a scale of its own. The third
// track has another header and keeps its tempo.
TEST_F(DriverTest, tempo_on_music_sets_every_track_of_the_sequence_scaled_and_on_an_effect_only_its_own) {
    const SoundTrack caller = play(0, {});
    const SoundTrack same = play(1, {});
    const SoundTrack other = play(2, {}, header_address + 0x100);
    caller.tempo_scale().set(0x40);
    same.tempo_scale().set(0x100);
    EXPECT_EQ(run_command(caller, {set_tempo, 120}), scratch + 2);
    for (const SoundTrack& t : {caller, same}) {
        EXPECT_EQ(t.base_tempo().get(), 409);
        EXPECT_EQ(t.tempo().get(), (0x40 * 409) >> 7) << "the caller's scale";
    }
    EXPECT_EQ(other.tempo().get(), 409);
    EXPECT_EQ(run_command(caller, {set_tempo, 240}), scratch + 2);
    EXPECT_EQ(other.base_tempo().get(), 409);

    const SoundTrack effect = play(2, {});
    // Any sound id other than 0 makes the track an effect. It now shares the caller's header, so
    // only the id keeps its tempo command from reaching the music.
    effect.sound_id().set(7);
    effect.tempo_scale().set(0x40);
    run_command(effect, {set_tempo, 60});
    EXPECT_EQ(effect.tempo().get(), (60 * 0x6000 / 120) / 60) << "unscaled";
    EXPECT_EQ(effect.base_tempo().get(), 409) << "untouched";
    // 240 x 0x6000 / 120 / 60 = 819, from the second command on the music; the effect's tempo has
    // not replaced it.
    EXPECT_EQ(caller.base_tempo().get(), 819);
}

TEST_F(DriverTest, a_note_of_length_zero_is_followed_within_the_same_step) {
    // A byte below 0x80 is a note and is followed by its length. With length 0 the next event is
    // due at the same time, so the step goes on reading until a note takes up time.
    const SoundTrack t = play(0, {60, 0, 62, 4, end_track});
    step();
    EXPECT_EQ(t.note().get(), 62);
    EXPECT_EQ(fakes.count("start_synth_voice"), 2u);
    EXPECT_EQ(fakes.count("stop_synth_voice"), 1u) << "the second note restarts the voice";
    EXPECT_EQ(t.note_start_time().get(), 0u);
    // The second note began at time 0 and lasts 4 ticks, stored in 256ths.
    EXPECT_EQ(t.next_event_time().get(), 4u << 8);
}

TEST_F(DriverTest, a_held_note_stops_event_reading_while_envelope_vibrato_and_pitch_go_on) {
    const SoundTrack t = play(0, {TEST_ENVELOPE, vibrato, 0, 8, 50, 60, held_high, held_low, end_track});
    t.tempo().set(tick_per_step);
    step(12);
    // The envelope command takes 8 bytes, the vibrato 4, and the note with its two-byte length 3,
    // together 15. The end command after them is never reached.
    EXPECT_EQ(t.stream().get(), t.stream_start().get() + 15) << "before the end";
    // The largest signed time, which the clock does not reach, so a held note has no release of
    // its own.
    EXPECT_EQ(t.release_time().get(), 0x7FFFFFFFu);
    EXPECT_EQ(fakes.count("start_synth_voice"), 1u);
    EXPECT_GE(fakes.count("set_voice_pitch"), 10u) << "the vibrato moves the pitch";
    // Once the level rests at 60 the volume no longer changes, and an unchanged volume is not sent
    // again.
    EXPECT_EQ(fakes.count("set_voice_volume"), 7u) << "the note's start level, then 35, 60, 85, 110, 85 and 60";
    EXPECT_EQ(t.envelope_phase().get(), phase(Phase::sustain));
    EXPECT_EQ(t.note_ticks().get(), 12);
    EXPECT_EQ(t.note_ticks_float().get(), 12.0f);
}

TEST_F(DriverTest, a_fade_of_count_n_ends_the_track_in_the_step_its_count_passes_zero) {
    const SoundTrack t = play(0, {TEST_ENVELOPE, 60, held_high, held_low});
    t.tempo().set(tick_per_step);
    // The level reaches 60 in step 6, so the volume is steady when the fade begins and the fade
    // alone explains the values that follow.
    step(8);  // to the sustain level
    const std::uint32_t full = t.last_volume().get();
    t.fade_count().set(3);
    t.fade_length().set(3);
    fakes.calls.clear();
    step(3);
    // The count drops before the volume is worked out: 3 becomes 2 and gives two thirds, and the
    // third step gives 0.
    EXPECT_EQ(sent("set_voice_volume"), (std::vector<std::uint32_t>{2 * full / 3, full / 3, 0}));
    // The volume is already 0, but the track still runs; it ends one step later.
    ASSERT_NE(t.stream().get(), 0u);

    fakes.calls.clear();
    step();
    EXPECT_EQ(t.stream().get(), 0u);
    EXPECT_EQ(t.voice_active().get(), 0);
    EXPECT_EQ(t.handle().get(), 0) << "ended by the end command";
    ASSERT_EQ(fakes.calls.size(), 1u) << "no modulation in the last step";
    EXPECT_EQ(fakes.calls[0].name, "stop_synth_voice");
    // 8 + 3 + 1 steps: the tick count still goes up in the step that ends the track.
    EXPECT_EQ(t.note_ticks().get(), 12);
    EXPECT_EQ(t.note_ticks_float().get(), 12.0f);
}

TEST_F(DriverTest, a_rest_starts_the_release_at_once_and_sends_the_volume_only_off_unity_gain) {
    for (const std::int16_t gain : {std::int16_t{0x80}, std::int16_t{0x40}}) {
        SCOPED_TRACE(gain);
        const SoundTrack t = play(0, {TEST_ENVELOPE, 60, 3, 0, 5, end_track});
        t.tempo().set(tick_per_step);
        t.gain().set(gain);
        // Two steps bring the level to 60 on the way to 110, so the release has to start from a
        // level other than the sustain or the peak.
        step(2);  // in the attack
        const std::uint8_t level = t.envelope_level().get();
        // The rest is due at tick 3. Moving the clock there and calling the event routine directly
        // leaves out the step's modulation, so any call recorded comes from the rest itself.
        t.clock().set(3 << 8);
        t.last_volume().set(0xFFFF);  // so that any volume sent differs
        fakes.calls.clear();
        call(process_track_event, {t.address(), 0});
        EXPECT_EQ(t.envelope_phase().get(), phase(Phase::release));
        EXPECT_EQ(t.release_time().get(), 3u << 8);
        EXPECT_EQ(t.release_level().get(), level);
        EXPECT_EQ(t.envelope_countdown().get(), 1);
        // A gain of 0x80 is unity, and the rest then sends no volume, although the last one was
        // made to differ.
        EXPECT_EQ(fakes.count("set_voice_volume"), gain == 0x80 ? 0u : 1u);
        EXPECT_EQ(fakes.calls.size(), fakes.count("set_voice_volume")) << "a rest starts nothing";
    }
}

// The attack climbs (110 - 10) / 4 = 25 a step, the decay falls (110 - 60) / 2 = 25, and the
// release falls 60 / 4 = 15. Step 10 only enters the release, so it still shows 60, and the first
// fall shows in step 11.
TEST_F(DriverTest, the_envelope_rises_decays_holds_and_releases_at_its_gate) {
    // Length 10, released at its end; then a held rest.
    const SoundTrack t = play(0, {TEST_ENVELOPE, 60, 10, 0, held_high, held_low});
    t.tempo().set(tick_per_step);
    std::vector<int> levels;
    for (int n = 0; n < 15; ++n) {
        step();
        levels.push_back(t.envelope_level().get());
    }
    // Attack 10 + 25 w; decay 110 - 25 w; sustain; from step 10 the release 60 - 15 w.
    EXPECT_EQ(levels, (std::vector<int>{35, 60, 85, 110, 85, 60, 60, 60, 60, 60, 45, 30, 15, 0, 0}));
    EXPECT_EQ(t.envelope_phase().get(), phase(Phase::finished));
    EXPECT_EQ(t.release_level().get(), 60);
}

TEST_F(DriverTest, the_release_starts_mid_attack_when_the_clock_reaches_its_time) {
    // The gate puts the release 2 ticks after the note's start, while the attack still has two of
    // its four steps to go.
    const SoundTrack t = play(0, {TEST_ENVELOPE, gate_after_start, 0, 2, 60, 20, end_track});
    t.tempo().set(tick_per_step);
    step();
    EXPECT_EQ(t.release_time().get(), 2u << 8);
    EXPECT_EQ(t.envelope_level().get(), 35);
    step();
    EXPECT_EQ(t.envelope_phase().get(), phase(Phase::release));
    EXPECT_EQ(t.release_level().get(), 35) << "the level of that moment";
    step();
    // The release divides the level it starts from by its 4 steps. 35 - 8.75 = 26.25 is stored as
    // 26.
    EXPECT_EQ(t.envelope_level().get(), 26) << "35 - 35/4";
}

TEST_F(DriverTest, a_track_without_an_envelope_command_steps_its_envelope_every_step) {
    const SoundTrack t = play(0, {60, held_high, held_low});
    // The stream holds one endless note, so 300 steps change nothing but the track's clock and its
    // modulation. The envelope still has to settle at its sustain with the countdown back at 1.
    step(300);
    EXPECT_NE(t.stream().get(), 0u);
    EXPECT_EQ(t.envelope_countdown().get(), 1);
    EXPECT_EQ(t.envelope_phase().get(), phase(Phase::sustain));
}

TEST_F(DriverTest, loops_run_their_count_and_zero_or_0xFF_for_ever) {
    // The body is one note of one tick, so the starts count the passes. A count of 3 ends the
    // track well within the 12 steps, while the endless loops start a note in each of them.
    for (const auto& [count, notes, ended] :
         {std::tuple{1, 1u, true}, {3, 3u, true}, {0, 12u, false}, {0xFF, 12u, false}}) {
        SCOPED_TRACE(count);
        // Cleared for each count, so that the starts of the case before do not add to this one.
        fakes.calls.clear();
        const SoundTrack t = play(0, {loop_start, static_cast<std::uint8_t>(count), 60, 1, loop_end, end_track});
        t.tempo().set(tick_per_step);
        step(12);
        EXPECT_EQ(fakes.count("start_synth_voice"), notes);
        EXPECT_EQ(t.stream().get() == 0, ended);
        EXPECT_EQ(t.loop_depth().get(), ended ? 0 : 1);
    }
}

TEST_F(DriverTest, a_loop_end_restores_the_side_streams_volume_and_bend_of_its_start) {
    const SoundTrack t = play(0, {});
    const game::SideStream volume = t.volume_stream(), bend = t.bend_stream();
    // With one loop already open, the command has to save into the second place and return to
    // depth 1 at the end, which shows that nested loops keep separate records.
    t.loop_depth().set(1);  // an outer loop is open
    volume.read().set(0x80620000), volume.hold().set(3), volume.value().set(0x11);
    bend.read().set(0x80630000), bend.hold().set(4), bend.value().set(0x22);
    ASSERT_EQ(run_command(t, {loop_start, 2}), scratch + 2);
    EXPECT_EQ(t.loop_depth().get(), 2);

    // Moves both side streams away from what the loop start saved, as playing the body would. The
    // volume stream's clock moves too, but the loop end must not put that back.
    const auto wander = [&] {
        volume.read().set(0x80621000), volume.hold().set(9), volume.value().set(0x33);
        bend.read().set(0x80631000), bend.hold().set(8), bend.value().set(0x44);
        volume.clock().set(0x5000);
    };
    wander();
    // The loop start was run from scratch, so its body begins after its two bytes, at scratch + 2.
    // That address was saved then, and it holds although the loop end now overwrites the first
    // byte.
    EXPECT_EQ(run_command(t, {loop_end}), scratch + 2) << "back to the body";
    EXPECT_EQ(volume.read().get(), 0x80620000u);
    EXPECT_EQ(volume.hold().get(), 3);
    EXPECT_EQ(volume.value().get(), 0x11);
    EXPECT_EQ(bend.read().get(), 0x80630000u);
    EXPECT_EQ(bend.hold().get(), 4);
    EXPECT_EQ(bend.value().get(), 0x22);
    EXPECT_EQ(volume.clock().get(), 0x5000u) << "the clocks stay";

    // On the last pass nothing is restored: the volume value stays 0x33, the place of the loop is
    // freed, and the stream goes on.
    wander();
    EXPECT_EQ(run_command(t, {loop_end}), scratch + 1) << "the last pass goes on after the end";
    EXPECT_EQ(t.loop_depth().get(), 1);
    EXPECT_EQ(volume.value().get(), 0x33);
}

TEST_F(DriverTest, a_sixth_loop_opens_none_and_a_loop_end_without_a_loop_goes_on) {
    const SoundTrack t = play(0, {});
    // A copy of the next track's record, to show that a sixth loop does not write past the end of
    // this one.
    const std::vector<std::uint8_t> before_next = rdram.read_bytes(track(1).address(), SoundTrack::size);
    for (int n = 0; n < 5; ++n) {
        run_command(t, {loop_start, 2});
    }
    const std::vector<std::uint8_t> five_open = rdram.read_bytes(t.address(), SoundTrack::size);
    // A track has room for five open loops. A sixth start skips its two bytes and changes no byte
    // of the track, so the number of loop ends no longer matches the starts.
    EXPECT_EQ(run_command(t, {loop_start, 2}), scratch + 2);
    EXPECT_EQ(rdram.read_bytes(t.address(), SoundTrack::size), five_open);
    EXPECT_EQ(rdram.read_bytes(track(1).address(), SoundTrack::size), before_next);

    t.loop_depth().set(0);
    EXPECT_EQ(run_command(t, {loop_end}), scratch + 1);
    EXPECT_EQ(t.loop_depth().get(), 0);
}

TEST_F(DriverTest, side_streams_hold_each_value_for_its_ticks_and_catch_up_with_the_clock) {
    // The same stream format serves both routines; index 0 selects the track's volume stream and
    // index 1 its bend stream.
    for (const auto& [routine, index] : {std::pair{&step_volume_stream, 0u}, {&step_bend_stream, 1u}}) {
        SCOPED_TRACE(index);
        const SoundTrack t = play(0, {});
        const game::SideStream stream{rdram.base(), t.address(), index};
        // 0x10 for a tick, 5 for 3 + 2, 0x20 for a tick, 1 for 0x100 + 2, then 0x30.
        const std::uint32_t data = write_stream(rdram, driver_data + 0x3000, {0x10, 0x85, 0x03, 0x20, 0x81, 0x81, 0x00, 0x30});
        stream.read().set(data);
        std::vector<int> values;
        for (std::uint32_t tick = 1; tick <= 8; ++tick) {
            t.clock().set(tick << 8);
            call(routine, {t.address()});
            values.push_back(stream.value().get());
        }
        // 5 holds for ticks 2 to 6 and 0x20 for tick 7. The value 1 begins at tick 8 and lasts
        // 0x100 + 2 = 258 ticks, through tick 265.
        EXPECT_EQ(values, (std::vector<int>{0x10, 5, 5, 5, 5, 5, 0x20, 1}));
        // The clock jumps from tick 8 to 265 in one call, so the routine has to work off all the
        // ticks it missed and not just one.
        t.clock().set(265u << 8);
        call(routine, {t.address()});
        EXPECT_EQ(stream.value().get(), 1) << "tick 265";
        t.clock().set(266u << 8);
        call(routine, {t.address()});
        EXPECT_EQ(stream.value().get(), 0x30);
        EXPECT_EQ(stream.read().get(), data + 8);
    }
}

TEST_F(DriverTest, a_drum_map_note_picks_its_program_envelope_pan_and_note) {
    // Map 1 lies 0x40 after the header; its entry for note 13 (the second) names program 2,
    // envelope 1, pan 0x50 and note 70.
    const game::SequenceHeader header{rdram.base(), header_address};
    header.envelopes().set(header_address + 0x80);
    header.drum_maps().set(header_address + 0x20);
    // The table holds offsets from the header, not addresses; this is its second entry, for map 1.
    rdram.write_u32(header_address + 0x24, 0x40);
    // An envelope in the header's table takes 7 bytes, the arguments of the envelope command, so
    // envelope 1 starts at 7.
    write_stream(rdram, header_address + 0x80 + 7, {1, 10, 4, 110, 2, 60, 4});
    // A map entry takes 4 bytes, and note 13 uses the second.
    write_stream(rdram, header_address + 0x40 + 4, {2, 1, 0x50, 70});
    rdram.write_u32(driver_wave_tables + 8, 0x80640000);

    const SoundTrack t = play(0, {drum_map, 1, 13, held_high, held_low});
    step();
    EXPECT_EQ(t.drum_map().get(), header_address + 0x40);
    EXPECT_EQ(t.program().get(), 2);
    // The pan is halved as the pan command halves its argument: 0x50 becomes 0x28.
    EXPECT_EQ(t.pan().get(), 0x28);
    EXPECT_EQ(t.attack_steps().get(), 4);
    EXPECT_EQ(t.envelope_peak().get(), 110);
    EXPECT_EQ(t.note().get(), 70);
    // The pitch note lies 5 below the note played, 70 - 5 = 65, just as note 60 has pitch note 55.
    EXPECT_EQ(t.pitch_note().get(), 65);
    EXPECT_EQ(sent("start_synth_voice"), std::vector<std::uint32_t>{0x80640000});
}

TEST_F(DriverTest, legato_notes_change_pitch_but_start_no_voice) {
    // The voice is never started under legato, but each of the two notes still sends its pitch.
    // With no vibrato or trill the pitch is steady in between and is not sent again.
    const SoundTrack t = play(0, {legato_on, 60, 1, 64, held_high, held_low});
    t.tempo().set(tick_per_step);
    step(3);
    EXPECT_EQ(fakes.count("start_synth_voice"), 0u);
    EXPECT_EQ(t.voice_active().get(), 0);
    EXPECT_EQ(fakes.count("set_voice_pitch"), 2u) << "one per note, none per step";
    EXPECT_EQ(t.pitch_note().get(), 59);
}

// Each case starts from a reset track on program 1, whose tuning of -60 cancels pitch note 60, so
// the expected semitones are just what the case adds. A bend is measured from the centre 0x40:
// 0x60 is half of the way up, which with the default range of 2 gives 1 semitone. A glide of 8
// ticks from 56 has reached 58 after 4 ticks, 2 below the note.
TEST_F(DriverTest, the_pitch_sums_note_glide_transposition_modulation_tuning_bend_and_offset) {
    struct Case {
        const char* what;
        void (*set)(const SoundTrack&);
        float semitones;
    };
    const Case cases[] = {
        {"the note", [](const SoundTrack&) {}, 0.0f},
        {"transposed", [](const SoundTrack& t) { t.transpose().set(3); }, 3.0f},
        {"transposition skipped once", [](const SoundTrack& t) { t.transpose().set(3); t.skip_transpose_once().set(1); }, 0.0f},
        {"vibrato, fine tune and trill",
         [](const SoundTrack& t) { t.vibrato_offset().set(0.25f); t.fine_tune().set(0.5f); t.trill_offset().set(-2); }, -1.25f},
        {"bent", [](const SoundTrack& t) { t.bend().set(0x60); }, 1.0f},
        {"bent down over 12", [](const SoundTrack& t) { t.bend().set(0x20); t.bend_range().set(12); }, -6.0f},
        {"an octave down", [](const SoundTrack& t) { t.pitch_offset().set(-12.0f); }, -12.0f},
        {"half a glide from 4 below",
         [](const SoundTrack& t) { t.glide_time().set(8); t.glide_start().set(56.0f); t.note_ticks().set(4); t.note_ticks_float().set(4.0f); },
         -2.0f},
        {"a glide that is over",
         [](const SoundTrack& t) { t.glide_time().set(8); t.glide_start().set(56.0f); t.note_ticks().set(9); t.note_ticks_float().set(9.0f); },
         0.0f},
    };
    rdram.write_f32(driver_tunings + 4, -60.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SoundTrack t = play(0, {});
        t.program().set(1);
        t.pitch_note().set(60);
        c.set(t);
        fakes.calls.clear();
        call(update_track_pitch, {t.address(), 0});
        EXPECT_EQ(t.last_pitch().get(), c.semitones);
        // The flag is used up by the update, so a skipped transposition applies again from the
        // next one.
        EXPECT_EQ(t.skip_transpose_once().get(), 0);
        ASSERT_EQ(pitches_sent().size(), 1u);
        // The ratio is 2 to the power of semitones / 12. The game computes it with a polynomial,
        // hence the tolerance.
        EXPECT_NEAR(pitches_sent()[0], std::exp2(c.semitones / 12.0), 2e-5);
        EXPECT_EQ(fakes.calls[0].a[0], game::sound_synth_driver_8019C910);
        EXPECT_EQ(fakes.calls[0].a[1], driver_voices);
    }
    EXPECT_EQ(call_f32(exp_polynomial, {0.0f}), 1.0f);
}

TEST_F(DriverTest, a_pitch_is_sent_once_per_change_and_within_0_to_2) {
    const SoundTrack t = play(1, {});
    // Replaces the tuning the fixture planted, so that pitch note 60 is 0 semitones here.
    rdram.write_f32(driver_tunings, -60.0f);
    t.pitch_note().set(60);
    t.last_pitch().set(0.0f);  // what a reset leaves when the game constant is 0
    call(update_track_pitch, {t.address(), 1});
    EXPECT_EQ(fakes.count("set_voice_pitch"), 0u) << "equal to the last one sent";
    t.pitch_note().set(61);
    call(update_track_pitch, {t.address(), 1});
    call(update_track_pitch, {t.address(), 1});
    EXPECT_EQ(fakes.count("set_voice_pitch"), 1u);
    EXPECT_EQ(fakes.calls[0].a[1], driver_voices + game::SynthVoice::size);

    // 2 to the power of 13 / 12 is about 2.12. It is held at 2, and the velocity is set to 0 so
    // that a note out of range is not heard at a wrong pitch.
    t.pitch_note().set(73);  // 13 semitones
    t.velocity_value().set(100);
    call(update_track_pitch, {t.address(), 1});
    EXPECT_EQ(pitches_sent().back(), 2.0f);
    EXPECT_EQ(t.velocity_value().get(), 0) << "silent at the next volume update";

    // Coefficients whose sum is negative give a negative ratio.
    rdram.write_f64(game::exp_negative_coefficients_f64_800AD580[0].address, -100.0);
    t.pitch_note().set(48);
    call(update_track_pitch, {t.address(), 1});
    EXPECT_EQ(pitches_sent().back(), 0.0f);
}

// Volume, level, velocity and gain are multiplied and shifted right by 13: 100 x 50 x 90 x 128
// gives 7031. The result is held at 0x7FFF, which the last case exceeds, and is then scaled by the
// master volume.
TEST_F(DriverTest, the_volume_multiplies_level_velocity_gain_master_and_fade) {
    struct Case {
        std::uint8_t volume, level, velocity;
        std::int16_t gain;
        std::uint16_t sound;
        std::int32_t fade_count;
        std::uint32_t sent;
    };
    // Half the full level, and for effects alone: a track with a sound id gets 7031 / 2 = 3515,
    // while music with the same settings gets 7030.
    rdram.write_u16(game::effects_master_volume_u16_8019C6B8.address, 0x4000);
    for (const Case& c : {
             Case{100, 50, 90, 0x80, 0, -1, (((100 * 50 * 90 * 128) >> 13) * 0x7FFF) >> 15},
             Case{100, 50, 90, 0x80, 3, -1, 3515},
             Case{100, 50, 90, 0x80, 3, 1, 3515 / 4},
             Case{127, 127, 127, 0x100, 0, -1, (0x7FFF * 0x7FFF) >> 15},
         }) {
        const SoundTrack t = play(0, {});
        t.volume().set(c.volume);
        t.envelope_level().set(c.level);
        t.velocity_value().set(c.velocity);
        t.gain().set(c.gain);
        t.sound_id().set(c.sound);
        // A count of -1 means no fade. A count of 1 out of a length of 4 leaves a quarter of the
        // volume.
        t.fade_count().set(c.fade_count);
        t.fade_length().set(4);
        fakes.calls.clear();
        call(update_track_volume_pan, {t.address(), 0, 1});
        // The second call works out the same volume, finds it equal to the last one sent, and
        // sends nothing.
        call(update_track_volume_pan, {t.address(), 0, 1});
        ASSERT_EQ(fakes.calls.size(), 1u) << "sent once, no pan";
        EXPECT_EQ(fakes.calls[0].a[2], c.sent);
        EXPECT_EQ(fakes.calls[0].a[3], 16666u) << "ramped over a step";
        EXPECT_EQ(t.last_volume().get(), c.sent);
    }
}

TEST_F(DriverTest, in_mono_the_pan_is_sent_centred_while_the_track_keeps_its_own) {
    const SoundTrack t = play(0, {});
    t.pan().set(0x60);
    t.pan_scale().set(0x40);
    rdram.write_u16(game::mono_output_u16_8019C6D0.address, 1);
    call(update_track_volume_pan, {t.address(), 0, 0});
    EXPECT_EQ(sent("set_voice_pan"), std::vector<std::uint32_t>{0x40});
    // The track's own pan is 0x60 x 0x40 / 0x80 = 0x30. This value, not the centred one that was
    // sent, is what later updates are compared with.
    EXPECT_EQ(t.last_pan().get(), 0x30);

    rdram.write_u16(game::mono_output_u16_8019C6D0.address, 0);
    // Returning to stereo does not by itself send a pan, because the track's own is still 0x30.
    // The next real change, to 0x60, does.
    call(update_track_volume_pan, {t.address(), 0, 0});
    EXPECT_EQ(fakes.count("set_voice_pan"), 1u) << "no change, nothing sent";
    t.pan_scale().set(0x80);
    call(update_track_volume_pan, {t.address(), 0, 0});
    EXPECT_EQ(sent("set_voice_pan").back(), 0x60u);
}

TEST_F(DriverTest, vibrato_and_trill_move_the_pitch_after_their_delays) {
    // The vibrato has a delay of 2 ticks, a period of 8 and a depth of 50, in fiftieths of a
    // semitone. The trill adds 2 semitones for 3 ticks and none for 1.
    const SoundTrack t = play(0, {vibrato, 2, 8, 50, trill, 2, 3, 1, 60, held_high, held_low});
    t.tempo().set(tick_per_step);
    std::vector<float> vibrato_offsets;
    std::vector<int> trill_offsets;
    for (int n = 0; n < 8; ++n) {
        step();
        vibrato_offsets.push_back(t.vibrato_offset().get());
        trill_offsets.push_back(t.trill_offset().get());
    }
    // Depth 1 semitone, sin(pi * 2 d / 8) for d ticks past the delay of 2, from tick 3 on.
    for (std::size_t n = 0; n < vibrato_offsets.size(); ++n) {
        const int d = static_cast<int>(n) - 2;  // the note's ticks when the step runs, less the delay
        EXPECT_NEAR(vibrato_offsets[n], d > 0 ? std::sin(std::numbers::pi * 2 * d / 8) : 0.0, 1e-6) << n;
    }
    // Raised by 2 from the first step for 3 ticks, then the base pitch for 1.
    EXPECT_EQ(trill_offsets, (std::vector<int>{2, 2, 2, 0, 2, 2, 2, 0}));
}

// Each case lists the bytes a command has to write, as offset, width and value in the track
// record; bytes it does not list are not compared. A number with its top bit set takes two bytes,
// so 0x81 0x23 is program 0x123. Envelope times of 0 are stored as 1, which keeps the step sizes
// from dividing by zero. The two gate commands each clear the other's field, so only one gate is
// in force.
TEST_F(DriverTest, simple_commands_store_their_arguments_and_say_where_the_stream_goes_on) {
    struct Store {
        std::uint32_t offset, width, value;
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::vector<Store> stores;
    };
    const auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    const Case cases[] = {
        {{set_program, 0x81, 0x23}, {{0xCC, 2, 0x123}}},
        {{set_program, 0x05}, {{0xCC, 2, 5}}},
        {{set_glide, 9}, {{0xEA, 1, 9}}},
        {{glide_off}, {{0xEA, 1, 0}}},
        {{set_envelope, 0, 20, 0, 100, 3, 50, 0},
         {{0xF5, 1, 1}, {0xF6, 1, 20}, {0xFC, 1, 1}, {0x30, 4, f(1.0f)}, {0xF7, 1, 100}, {0xFD, 1, 3},
          {0x34, 4, f(static_cast<float>(1.0 / 3.0))}, {0xF8, 1, 50}, {0xFE, 1, 1}, {0x38, 4, f(1.0f)}}},
        {{gate_before_end, 7}, {{0xC4, 2, 7}, {0xC2, 2, 0}}},
        {{gate_after_start, 0x01, 0x02}, {{0xC2, 2, 0x102}, {0xC4, 2, 0}}},
        {{vibrato, 2, 8, 25}, {{0x109, 1, 2}, {0xE9, 1, 8}, {0x44, 4, f(0.5f)}}},
        {{vibrato_inverted, 2, 8, 25}, {{0x109, 1, 2}, {0xE9, 1, 8}, {0x44, 4, f(-0.5f)}}},
        {{vibrato_off}, {{0xE9, 1, 0}, {0x48, 4, 0}}},
        {{fixed_length, 0x82, 0x00}, {{0xC0, 2, 0x200}}},
        {{read_length_once}, {{0xE6, 1, 1}}},
        {{set_transpose, 0xFE}, {{0x11C, 1, 0xFE}}},
        {{skip_transpose_once}, {{0xE7, 1, 1}}},
        {{fine_tune, 0xCE}, {{0x2C, 4, f(-0.5f)}}},
        {{envelope_hold_on}, {{0xE8, 1, 1}}},
        {{envelope_hold_off}, {{0xE8, 1, 0}}},
        {{legato_on}, {{0xE5, 1, 1}}},
        {{legato_off}, {{0xE5, 1, 0}}},
        {{trill, 0xFD, 3, 5}, {{0x11D, 1, 0xFD}, {0xEB, 1, 3}, {0x10A, 1, 5}}},
        {{trill_off}, {{0xEB, 1, 0}}},
        {{velocity_in_data}, {{0xED, 1, 1}}},
        {{velocity_in_data_off}, {{0xED, 1, 0}}},
        {{default_velocity, 0x50}, {{0xED, 1, 0}, {0xEE, 1, 0x50}}},
        {{set_pan, 0xFF}, {{0xF2, 1, 0x7F}}},
        {{skip_two, 1, 2}, {}},
        {{drum_map_off}, {{0x70, 4, 0}}},
        {{effect_level, 0x33}, {{0xF3, 1, 0x33}}},
        {{set_volume, 0x44}, {{0xEF, 1, 0x44}}},
        {{bend_range, 12}, {{0xF1, 1, 12}}},
    };
    const SoundTrack t = track(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int{c.bytes.front()});
        // Refilled for each command, so that a field expected to be 0 or 1 cannot pass because an
        // earlier command left it that way.
        for (std::uint32_t at = 0; at < SoundTrack::size; ++at) {
            rdram.write_u8(t.address() + at, 0xA5);
        }
        // The stream has to go on right after the command's last argument; a handler that takes
        // one byte too many or too few would turn arguments into events.
        EXPECT_EQ(run_command(t, c.bytes), scratch + static_cast<std::uint32_t>(c.bytes.size()));
        for (const Store& s : c.stores) {
            const std::uint32_t value = s.width == 1   ? rdram.read_u8(t.address() + s.offset)
                                        : s.width == 2 ? rdram.read_u16(t.address() + s.offset)
                                                       : rdram.read_u32(t.address() + s.offset);
            EXPECT_EQ(value, s.value) << "+0x" << std::hex << s.offset;
        }
    }
}

TEST_F(DriverTest, the_end_jump_and_no_result_commands) {
    const SoundTrack t = play(0, {});
    t.stream_start().set(0x80650000);
    t.volume_stream().start().set(0x80660000);
    t.bend_stream().start().set(0x80670000);
    t.volume_stream().hold().set(7);
    // The three arguments are 16-bit offsets, high byte first, each counted from the start of its
    // own stream: 0x0110 for the notes, 4 for the volume and 8 for the bend.
    EXPECT_EQ(run_command(t, {jump, 0x01, 0x10, 0x00, 0x04, 0x00, 0x08}), 0x80650110u);
    EXPECT_EQ(t.volume_stream().read().get(), 0x80660004u);
    EXPECT_EQ(t.bend_stream().read().get(), 0x80670008u);
    // A hold of 1 replaces the 7 that was left, so the next tick already reads a value from the
    // new place.
    EXPECT_EQ(t.volume_stream().hold().get(), 1);
    EXPECT_EQ(t.bend_stream().hold().get(), 1);

    t.sound_id().set(4);
    // A result of 0 becomes the track's stream, which is how the driver recognises a track that is
    // idle.
    EXPECT_EQ(run_command(t, {end_track}), 0u);
    for (const std::uint32_t cleared : {t.volume_stream().read().get(), t.bend_stream().read().get(), t.header().get(),
                                        std::uint32_t{t.sound_id().get()}, static_cast<std::uint32_t>(t.handle().get())}) {
        EXPECT_EQ(cleared, 0u);
    }

    // v0 stays as it was; a0 and a1 go to the caller's argument area.
    ctx.r2 = 0x1234;
    const std::uint32_t sp = static_cast<std::uint32_t>(ctx.r29);
    EXPECT_EQ(run_command(t, {no_result}), 0x1234u);
    EXPECT_EQ(static_cast<std::uint32_t>(ctx.r29), sp);
    // The call makes 16 bytes of argument area below the stack pointer, and the handler stores its
    // two arguments in the first two words of it.
    EXPECT_EQ(rdram.read_u32(sp - 16), t.address());
    EXPECT_EQ(rdram.read_u32(sp - 12), scratch + 1);
}

TEST_F(DriverTest, sound_random_feeds_back_bit_27_and_scales_the_seed_to_the_range) {
    // Eight shifts move the seed's bits 27..20 into its low byte.
    EXPECT_EQ(call(sound_random, {100}), 20u);
    EXPECT_EQ(rdram.read_u32(game::sound_random_seed_u32_8019C6C0.address), 0x34567823u);
    EXPECT_EQ(call(sound_random, {10}), 3u);
    EXPECT_EQ(rdram.read_u32(game::sound_random_seed_u32_8019C6C0.address), 0x56782345u);
    // Bits 27 to 20 of this seed are 0x0F, so the shifts give 0xF000000F. Its top bit is set,
    // which makes the draw negative.
    rdram.write_u32(game::sound_random_seed_u32_8019C6C0.address, 0x00F00000);
    EXPECT_EQ(static_cast<std::int32_t>(call(sound_random, {100})), -6) << "-0.0625 x 100, truncated";
    EXPECT_EQ(rdram.read_u32(game::sound_random_seed_u32_8019C6C0.address), 0xF000000Fu);

    // The random commands add the draw to a base, as a byte.
    const SoundTrack t = play(0, {});
    // A range of 0 draws 0 whatever the seed is, so the volume is the base alone.
    run_command(t, {random_volume, 0, 0x40});
    EXPECT_EQ(t.volume().get(), 0x40);
    rdram.write_u32(game::sound_random_seed_u32_8019C6C0.address, 0x00F00000);
    run_command(t, {random_pan, 100, 3});
    EXPECT_EQ(t.pan().get(), 0xFD) << "3 - 6";
    // The same seed and range gave 20 at the start of the test, and the base of 1 makes it 21.
    rdram.write_u32(game::sound_random_seed_u32_8019C6C0.address, 0x12345678);
    EXPECT_EQ(run_command(t, {random_transpose, 100, 1}), scratch + 3);
    EXPECT_EQ(t.transpose().get(), 21);
}

TEST_F(DriverTest, a_music_stream_takes_an_idle_track_else_its_own_else_by_its_number) {
    const game::SequenceHeader header{rdram.base(), header_address};
    header.main_streams().set(header_address + 0x40);
    rdram.write_u32(header_address + 0x44, 0x80680000);  // stream 1
    for (std::int32_t i = 0; i < tracks; ++i) {
        play(i, {});
    }
    // A stream of 0 marks a track as idle.
    track(1).stream().set(0);
    EXPECT_EQ(call(choose_music_track, {header_address, 1}), 1u) << "the first idle one";
    // Any value other than 0 makes the track busy again; the choice does not follow the address.
    track(1).stream().set(1);

    track(2).stream_start().set(0x80680000);
    EXPECT_EQ(call(choose_music_track, {header_address, 1}), 2u) << "the one that plays the stream";
    // No track plays stream 5 and none is idle, so its number modulo the number of tracks decides:
    // 5 % 3 = 2.
    EXPECT_EQ(call(choose_music_track, {header_address, 5}), 5u % tracks);

    // Music of another header counts as free to take over, and this comes before the track that
    // already plays the stream. An effect does not count, as the last check shows.
    track(0).header().set(header_address + 0x100);
    EXPECT_EQ(call(choose_music_track, {header_address, 1}), 0u) << "track 0 plays other music";
    track(0).sound_id().set(3);
    EXPECT_EQ(call(choose_music_track, {header_address, 1}), 2u) << "track 0 plays an effect";
}

TEST_F(DriverTest, a_sound_effect_takes_the_next_handle_and_its_stream) {
    rdram.write_u32(game::next_sound_handle_s32_8019C6BC.address, 41);
    // The table holds one stream address of 4 bytes per sound, so sound 6 is at 24.
    rdram.write_u32(driver_sound_streams + 4 * 6, 0x80690000);
    const SoundTrack t = track(1);
    // Set before the call to show that it survives the reset inside: the voice may still be
    // sounding, and the next note has to know that it must be stopped first.
    t.voice_active().set(1);
    EXPECT_EQ(call(start_sound_track, {t.address(), 6, 0x60, 0x70, 9, -2.5f, 0x2A}), 41u);
    EXPECT_EQ(game::next_sound_handle_s32_8019C6BC.get(rdram.base()), 42);
    EXPECT_EQ(t.handle().get(), 41);
    EXPECT_EQ(t.sound_id().get(), 6);
    EXPECT_EQ(t.gain().get(), 0x60);
    EXPECT_EQ(t.pan_scale().get(), 0x70);
    EXPECT_EQ(t.priority().get(), 9);
    EXPECT_EQ(t.pitch_offset().get(), -2.5f);
    EXPECT_EQ(t.start_effect_level().get(), 0x2A);
    EXPECT_EQ(t.stream().get(), 0x80690000u);
    EXPECT_EQ(t.stream_start().get(), 0x80690000u);
    // An effect has no sequence header, unlike a track of music.
    EXPECT_EQ(t.header().get(), 0u);
    EXPECT_EQ(t.voice_active().get(), 1) << "kept by the reset";
}

TEST_F(DriverTest, a_sound_started_by_a_stream_joins_the_starting_tracks_handle) {
    const SoundTrack starter = play(0, {});
    starter.handle().set(5);
    starter.priority().set(30);
    starter.volume().set(0x55);
    starter.pan().set(0x22);
    // Track 1 already holds the handle that start_sound will return, as if the new sound had been
    // put there, and track 2 holds an unrelated one.
    track(1).handle().set(9);
    track(2).handle().set(8);

    start_sound_handle = 9;
    EXPECT_EQ(run_command(starter, {start_sound, 0x81, 0x02}), scratch + 3);
    const testsupport::RecordedCall started = fakes.calls_to("start_sound").at(0);
    // The sound number is read from two bytes, 0x81 0x02 being 0x102, and the volume and pan are
    // the starter's own.
    EXPECT_EQ(started.a, (std::array<std::uint32_t, 4>{0x102, 0x55, 0x22, 0}));
    EXPECT_EQ(started.stack[0], 30u) << "the starter's priority";
    EXPECT_EQ(started.stack[1], std::bit_cast<std::uint32_t>(0.0f));
    EXPECT_EQ(started.stack[2], 0u);
    EXPECT_EQ(started_priority, 31) << "raised while the sound starts";
    EXPECT_EQ(starter.priority().get(), 30);
    // The track with the returned handle 9 is given the starter's 5, so that both can be addressed
    // by one handle; track 2 does not match and keeps 8.
    EXPECT_EQ(track(1).handle().get(), 5);
    EXPECT_EQ(track(2).handle().get(), 8);

    // A handle of 0 is also what idle tracks carry, so after a failed start no track may be
    // renamed.
    start_sound_handle = 0;
    run_command(starter, {start_sound, 3});
    EXPECT_EQ(track(2).handle().get(), 8) << "a failed start changes no track";
    EXPECT_EQ(track(0).handle().get(), 5);
}

}  // namespace
