#pragma once

// The stage for tests of the audio library: every translated function of the program bound at its
// game address, the fake console OS, every routine not yet translated failing the test by name,
// and builders for a synthesiser, its players and its frames.
//
// The voices' filters and the delay-line effect are either recording fakes, so that the
// synthesiser's own work is seen alone (the fake envelope mixer of each voice writes what
// `voice_pull` writes: nothing by default, a voice that does not play), or the real ones over
// the game data a test can work results out from: an equal-power table of cosines, the ramp
// logarithms that let a ramp reach its target in its length, and a test DMA routine that reads a
// sample window of the cartridge from RDRAM.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "command_list_text.h"
#include "game/synthesizer.h"
#include "testsupport/game_harness.h"

namespace sound_test {

// The fixture's memory, clear of the game's own sound areas.
inline constexpr std::uint32_t globals_address = 0x80300000;  // the SynthDriver first
inline constexpr std::uint32_t config_address = 0x80300100;
inline constexpr std::uint32_t heap_address = 0x80300200;
inline constexpr std::uint32_t count_address = 0x80300300;
inline constexpr std::uint32_t players_address = 0x80300400;  // SynthPlayer::size apart
inline constexpr std::uint32_t heap_block = 0x80310000;
inline constexpr std::uint32_t heap_length = 0x20000;
inline constexpr std::uint32_t list_address = 0x80340000;
inline constexpr std::uint32_t output_address = 0x80350000;
inline constexpr std::uint32_t microcode_data_address = 0x80360000;
// Where the fake players' handler is bound.
inline constexpr std::uint32_t player_handler = 0x80400000;
// Handed to the synthesiser as its DMA set-up routine. With fake filters it is a token; with the
// real ones it answers `dma_routine`, which reads the cartridge's sample window.
inline constexpr std::uint32_t dma_setup_routine = 0x80400100;
inline constexpr std::uint32_t dma_routine = 0x80400200;
// The cartridge's sample window and where its bytes lie in RDRAM.
inline constexpr std::uint32_t sample_rom = 0x00400000;
inline constexpr std::uint32_t sample_rom_size = 0x80000;
inline constexpr std::uint32_t sample_bank = 0x80500000;

constexpr std::uint32_t physical(std::uint32_t address) { return address & 0x1FFFFFFF; }
// Where the sample window's byte at cartridge address `rom` lies in RDRAM.
constexpr std::uint32_t sample_rdram(std::uint32_t rom) { return sample_bank + (rom - sample_rom); }

// The divisors planted in place of the game image's: microseconds per second.
inline constexpr double microseconds_per_second = 1000000.0;
inline constexpr std::int32_t list_capacity = 4096;
inline constexpr std::int32_t output_rate = 44100;
// The highest pitch ratio and its clamp, planted.
inline constexpr double highest_ratio = 1.99996;

enum class VoiceFilters { faked, real };

// The equal-power gain the tests plant for a pan or mix value.
std::int16_t equal_power_gain(std::int32_t index);

// The game data the synthesiser reads (its divisors, the list capacity, no driver yet) and, for
// the real voice filters, the data they read: the equal-power table of cosines, the ramp
// logarithms log2((8 + k) / 16) with the factors ln 2 and 65536, and the highest pitch ratio.
void plant_synth_data(testsupport::Rdram& rdram);
void plant_voice_data(testsupport::Rdram& rdram);

// The synthesiser's DMA set-up routine (answers `dma_routine`) and the DMA routine, which finds
// the sample window's bytes in RDRAM.
void sample_dma_setup(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void sample_dma(std::uint8_t* rdram, vantor::RegisterContext* ctx);

class SynthTest : public testsupport::GameCodeTest {
protected:
    explicit SynthTest(VoiceFilters filters = VoiceFilters::faked);

    // A synthesiser created through init_audio_library from a configuration and a fresh heap (with
    // the real filters a cleared one, as the game's cleared memory gives it).
    game::SynthDriver create(std::int32_t voices, std::int32_t updates, std::uint8_t effect_type = 0);
    game::SynthDriver driver() { return {rdram.base(), globals_address}; }
    game::PhysicalVoice voice(std::int32_t index);  // of the array create made

    // Player `index` (0, 1, ...), linked at the head of the player list; its handler returns
    // `microseconds` and records the parameter time it sees, after running `on_call` when given.
    game::SynthPlayer add_player(std::uint32_t index, std::int32_t microseconds, std::function<void()> on_call = {});

    // build_audio_frame into the fixture's list and count word; v0.
    std::uint32_t build_frame(std::int32_t samples, std::uint32_t output = output_address);
    std::uint32_t frame_count() const { return rdram.read_u32(count_address); }
    std::vector<std::string> frame_text() const { return command_list_text(rdram, list_address, frame_count()); }

    testsupport::FakeConsoleOs os{rdram};
    testsupport::RecordingFakes fakes{rdram};

    // What a faked voice's envelope mixer writes when it is pulled: from its mixer record, for
    // `samples` samples from `sample_offset` on, at `commands`; returns the address after its
    // commands.
    std::function<std::uint32_t(std::uint32_t mixer, std::int32_t samples, std::int32_t sample_offset,
                                std::uint32_t commands)>
        voice_pull;
    // The players' calls: which player, and the parameter time it saw.
    struct PlayerCall {
        std::uint32_t player;
        std::int32_t parameter_time;
    };
    std::vector<PlayerCall> player_calls;

private:
    struct Player {
        std::int32_t microseconds;
        std::function<void()> on_call;
    };
    std::map<std::uint32_t, Player> players_;
    bool real_filters_ = false;
};

// Runs command lists as the audio manager's tasks do, through the translated audio microcode with
// its synthetic data image (planted at microcode_data_address).
class AudioTaskRunner {
public:
    explicit AudioTaskRunner(testsupport::Rdram& rdram);
    ~AudioTaskRunner();
    AudioTaskRunner(const AudioTaskRunner&) = delete;
    AudioTaskRunner& operator=(const AudioTaskRunner&) = delete;

    // True when the microcode ran the list to its end.
    bool run(std::uint32_t list, std::uint32_t commands);

private:
    testsupport::Rdram& rdram_;
};

}  // namespace sound_test
