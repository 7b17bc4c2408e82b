// One audio frame of the game's synthesiser: 17 voices playing a looped ADPCM sample at pitch
// ratios from 0.5 to 2.0 through the delay-line effect (a chorus section and a low-passed one),
// 736 samples at 44100 Hz. The frame's build (build_audio_frame, every call through the function
// lookup as in the program) and, in the same run, the audio microcode running the list it built.
// Each reports the commands per frame and how many times faster than real time it runs.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>

#include "game/sections.h"
#include "game/synthesizer.h"
#include "synth_harness.h"
#include "vantor/overlays.h"

namespace {

using namespace sound_test;

constexpr std::int32_t voices = 17;
constexpr std::int32_t frame_samples = 736;
constexpr double frame_seconds = frame_samples / static_cast<double>(output_rate);

constexpr std::uint32_t synth_voices = 0x80320000;  // SynthVoice::size apart
constexpr std::uint32_t voice_config = 0x80320200;
constexpr std::uint32_t wave_table = 0x80380000;
constexpr std::uint32_t sample_loop = 0x80380040;
constexpr std::uint32_t sample_book = 0x80380080;
constexpr std::int32_t sample_frames = 64;

class Stage;
Stage* stage = nullptr;

// The synthesiser over a bank of one looped ADPCM sample, its voices started by a player.
class Stage {
public:
    Stage() {
        stage = this;
        for (const game::FunctionEntry& entry : game::main_code_section().functions) {
            vantor::set_function_at(entry.address, entry.function);
        }
        vantor::set_function_at(dma_setup_routine, sample_dma_setup);
        vantor::set_function_at(dma_routine, sample_dma);
        vantor::set_function_at(player_handler, start_voices);
        vantor::reset_register_context(ctx_);
        ctx_.r29 = static_cast<std::int32_t>(testsupport::harness_stack_top);
        plant_synth_data(rdram_);
        plant_voice_data(rdram_);
        write_bank();
        write_effect();

        const game::SynthConfig config{rdram_.base(), config_address};
        config.voice_count().set(voices);
        config.update_count().set(8 * voices);
        config.dma_setup().set(dma_setup_routine);
        config.heap().set(heap_address);
        config.output_rate().set(output_rate);
        config.effect_type().set(2);
        for (std::uint32_t at = heap_block; at < heap_block + heap_length; at += 4) {
            rdram_.write_u32(at, 0);
        }
        call(init_sound_heap, heap_address, heap_block, heap_length);
        call(init_audio_library, globals_address, config_address);
        const game::SynthPlayer player{rdram_.base(), players_address};
        player.handler().set(player_handler);
        call(add_synth_player, globals_address, player.address());
    }
    ~Stage() {
        for (const game::FunctionEntry& entry : game::main_code_section().functions) {
            vantor::set_function_at(entry.address, nullptr);
        }
        stage = nullptr;
    }

    void build() { call(build_audio_frame, list_address, count_address, output_address, frame_samples); }
    std::uint32_t commands() const { return rdram_.read_u32(count_address); }
    bool run_list() { return tasks_.run(list_address, commands()); }

private:
    template <typename... Args>
    std::uint32_t call(vantor::GameFunction* function, Args... args) {
        return game::call(rdram_.base(), &ctx_, function, args...);
    }

    // 64 frames of noise at moderate scales under a gentle second-order predictor, looped from
    // inside its first frame.
    void write_bank() {
        std::mt19937 random(2024);
        const game::AdpcmBook book{rdram_.base(), sample_book};
        book.order().set(2);
        book.predictor_count().set(1);
        const std::int16_t coefficients[16] = {-1800, -1500, -1200, -900, -700, -500, -300, -200,
                                               2600, 1800, 1200, 800, 500, 300, 200, 100};
        for (std::uint32_t i = 0; i < 16; ++i) {
            rdram_.write_u16(book.coefficients_address() + 2 * i, static_cast<std::uint16_t>(coefficients[i]));
        }
        for (std::uint32_t i = 0; i < 9 * sample_frames; ++i) {
            const auto byte = static_cast<std::uint8_t>(random());
            rdram_.write_u8(sample_rdram(sample_rom) + i, i % 9 == 0 ? static_cast<std::uint8_t>((6 + byte % 4) << 4) : byte);
        }
        const game::AdpcmLoop loop{rdram_.base(), sample_loop};
        loop.start().set(5);
        loop.end().set(16 * sample_frames - 3);
        loop.count().set(-1);
        for (std::uint32_t i = 0; i < 16; ++i) {
            rdram_.write_u16(loop.state_address() + 2 * i, static_cast<std::uint16_t>(random() % 4000));
        }
        const game::WaveTable table{rdram_.base(), wave_table};
        table.base().set(sample_rom);
        table.length().set(9 * sample_frames);
        table.kind().set(static_cast<std::uint8_t>(game::WaveKind::adpcm));
        table.loop().set(loop.address());
        table.book().set(book.address());
    }

    // Effect type 2: a chorused section with feedback and feed-forward, and a low-passed one.
    void write_effect() {
        const std::int32_t preset[] = {2, 2000, 0, 800, 0x1000, 0x2000, 0x3000, 500, 20, 0,
                                       400, 1200, 0x1800, 0, 0x2000, 0, 0, 0x3000};
        for (std::uint32_t i = 0; i < std::size(preset); ++i) {
            rdram_.write_u32(game::effect_preset_type2_800A9D68 + 4 * i, static_cast<std::uint32_t>(preset[i]));
        }
        rdram_.write_f64(game::chorus_depth_divisor_f64_800AD8C8.address, 1000.0);
    }

    // The player: starts every voice at its pitch on its first call.
    static void start_voices(std::uint8_t*, vantor::RegisterContext* ctx) {
        Stage& s = *stage;
        if (!s.started_) {
            s.started_ = true;
            const game::VoiceConfig config{s.rdram_.base(), voice_config};
            config.priority().set(1);
            config.effect_bus().set(0);
            config.unity_pitch().set(0);
            for (std::int32_t v = 0; v < voices; ++v) {
                const std::uint32_t voice = synth_voices + game::SynthVoice::size * static_cast<std::uint32_t>(v);
                const float ratio = 0.5f + 1.5f * static_cast<float>(v) / (voices - 1);
                s.call(allocate_synth_voice, globals_address, voice, voice_config);
                s.call(start_synth_voice, globals_address, voice, wave_table);
                s.call(set_voice_pitch, globals_address, voice, std::bit_cast<std::uint32_t>(ratio));
                s.call(set_voice_volume, globals_address, voice, 0x5000, 10000);
                s.call(set_voice_pan, globals_address, voice, 8 * v);
                s.call(set_voice_effect_mix, globals_address, voice, 40);
            }
        }
        game::set_result(ctx, 1000000);
    }

    testsupport::Rdram rdram_;
    vantor::RegisterContext ctx_{};
    testsupport::FakeConsoleOs os_{rdram_};
    AudioTaskRunner tasks_{rdram_};
    bool started_ = false;
};

void report(benchmark::State& state, const Stage& s) {
    state.counters["commands"] = s.commands();
    state.counters["times_real_time"] = benchmark::Counter(frame_seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void build_frame(benchmark::State& state) {
    Stage s;
    for (auto _ : state) {
        s.build();
    }
    report(state, s);
}
BENCHMARK(build_frame);

void run_frame_through_the_microcode(benchmark::State& state) {
    Stage s;
    for (int frame = 0; frame < 4; ++frame) {  // into the steady state: loops, ramps and the line
        s.build();
        s.run_list();
    }
    for (auto _ : state) {
        if (!s.run_list()) {
            state.SkipWithError("the microcode did not finish the list");
        }
    }
    report(state, s);
}
BENCHMARK(run_frame_through_the_microcode);

}  // namespace
