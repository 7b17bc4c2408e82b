#pragma once

// The stage for tests of the sound interface: the whole program's translated functions bound
// with the real voice filters, the game data the sound code reads planted (the driver's command
// table and constants, a sound stream per driver sound, the effect, music, engine and car-effect
// tables), a cartridge image with a sound bank of one looped sine program, and the sound booted
// as the game boots it (`boot_sound`: its memory cleared as the boot leaves it, then init_sound).
// `play_audio` plays the game's scheduler for the audio manager: retrace messages, each audio
// task run through the audio microcode, and its reply.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game/sound.h"
#include "synth_harness.h"
#include "testsupport/synthetic_rom.h"

namespace sound_test {

// The bank's one program: a 64-sample sine period as raw 16-bit samples, looped from sample 19.
inline constexpr int sine_period = 64;
inline constexpr std::int16_t sine_amplitude = 16000;
// The driver sound every stream of the planted table plays: a held note at full envelope levels;
// its pitch is the program's (note 60 with the default tuning of -55 semitones is pitch 0).
inline constexpr std::uint32_t held_note_stream = 0x80610000;
inline constexpr std::uint32_t sound_command_queue_slots = 0x80620000;
// Music in the cartridge: music n has 0x100 bytes at 0x10000 + 0x1000 n.
inline constexpr std::uint32_t music_rom(std::int32_t n) { return 0x10000 + 0x1000 * static_cast<std::uint32_t>(n); }
inline constexpr std::uint32_t music_bytes = 0x100;

class SoundStage : public SynthTest {
protected:
    SoundStage();

    // v0 of init_sound, after the boot's clearing (with `tv_type` as the boot leaves it).
    std::int32_t boot_sound(std::uint32_t tv_type = 1);

    // Effect `effect`'s entry in the effect table; its driver sound has the effect's number.
    void plant_effect(std::int32_t effect, std::uint8_t priority, std::uint8_t gain = 0x80, std::uint8_t lockout = 0);

    game::SoundState state() { return game::SoundState{rdram.base()}; }
    const testsupport::FakeThread& thread_at(std::uint32_t record) const;

    // Plays the scheduler for the audio manager thread for `retraces` retrace messages.
    void play_audio(int retraces);
    // The queued output's left channel, from sample `from` on.
    std::vector<double> queued_left(std::size_t from = 0) const;

    testsupport::SyntheticRom rom;
};

}  // namespace sound_test
