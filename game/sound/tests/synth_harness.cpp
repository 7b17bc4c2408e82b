/*
 * Sets the stage for tests of the audio library and supplies the pieces that stand in for the rest
 * of the console. The SynthTest constructor binds the translated functions, plants the data they
 * read and then binds fakes or sample DMA routines according to the chosen filters. After that a
 * test calls create, adds players and builds frames, and a frame's command list can be handed to
 * AudioTaskRunner. The state shared between these steps lies in the emulated RDRAM at the fixed
 * addresses of the header, with the players' scripts kept on the host side.
 */
#include "synth_harness.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "game/addresses.h"
#include "game/sections.h"
#include "rsp/n_aspMain.h"
#include "testsupport/audio_microcode_data.h"
#include "vantor/rsp.h"

namespace sound_test {

using namespace game;

namespace {

// Each GAME_ROUTINE line of the included list becomes one pair, its name turned into text by the
// macro, so the constructor can bind a failing fake per entry.
constexpr std::pair<std::uint32_t, const char*> untranslated_routines[] = {
#define GAME_ROUTINE(address, name) {address, #name},
#include "game/main_section.inc"
};

// Argument n as its low 32 bits, counted from r4, the first argument register. The indexing relies
// on the registers lying next to each other in the context.
std::uint32_t word(const vantor::RegisterContext* ctx, int n) { return static_cast<std::uint32_t>((&ctx->r4)[n]); }

// A fake filter's set-parameter handler: SetSource sets the source, every code is recorded.
void set_source_only(std::uint8_t* memory, vantor::RegisterContext* ctx) {
    if (static_cast<FilterParam>(word(ctx, 1)) == FilterParam::set_source) {
        AudioFilter{memory, word(ctx, 0)}.source().set(word(ctx, 2));
    }
    set_result(ctx, 0);
}

vantor::rsp::Microcode* audio_microcode(const vantor::OSTask*) { return &rsp::n_aspMain; }

}  // namespace

// A quarter of a cosine: index 0 gives 32767, 64 gives 23026 and 127 gives 0. Indexes i and 127 -
// i are the two sides of a pan, whose squares add up to full power.
std::int16_t equal_power_gain(std::int32_t index) {
    return static_cast<std::int16_t>(std::lround(32767.0 * std::cos(index / 127.0 * std::numbers::pi / 2)));
}

void plant_synth_data(testsupport::Rdram& rdram) {
    rdram.write_f64(voice_time_divisor_f64_800AD720.address, microseconds_per_second);
    rdram.write_f64(player_time_divisor_f64_800AD728.address, microseconds_per_second);
    rdram.write_u32(audio_list_capacity_s32_8019E978.address, list_capacity);
    // Zero means that no library is running. init_audio_library leaves everything alone when this
    // pointer is already set.
    rdram.write_u32(synth_driver_u32_800A9BB0.address, 0);
}

void plant_voice_data(testsupport::Rdram& rdram) {
    for (std::int32_t i = 0; i < 128; ++i) {
        rdram.write_u16(equal_power_gains_s16_800A9E90[static_cast<std::uint32_t>(i)].address,
                        static_cast<std::uint16_t>(equal_power_gain(i)));
    }
    for (std::uint32_t k = 0; k < 8; ++k) {
        // The entries run from log2(8/16) = -1 for k = 0 to log2(15/16), about -0.093, for k = 7.
        rdram.write_f64(ramp_log2_mantissas_f64_800A9F90[k].address, std::log2((8.0 + k) / 16.0));
    }
    rdram.write_f64(ramp_log_factor_f64_800AD910.address, std::numbers::ln2);
    rdram.write_f64(ramp_fraction_scale_f64_800AD918.address, 65536.0);
    rdram.write_f64(highest_pitch_ratio_f64_800AD8F8.address, highest_ratio);
    rdram.write_f32(pitch_ratio_clamp_f32_800AD900.address, static_cast<float>(highest_ratio));
}

void sample_dma_setup(std::uint8_t*, vantor::RegisterContext* ctx) { set_result(ctx, dma_routine); }

void sample_dma(std::uint8_t*, vantor::RegisterContext* ctx) {
    const std::uint32_t rom = word(ctx, 0);
    const std::uint32_t bytes = word(ctx, 1);
    // The first test keeps the unsigned subtraction from wrapping. A read may end exactly at the
    // window's end: 0x10 bytes from offset 0x7FFF0 pass, 0x11 do not.
    EXPECT_TRUE(rom >= sample_rom && rom - sample_rom + bytes <= sample_rom_size)
        << "a sample DMA of " << bytes << " bytes from " << std::hex << rom << " leaves the sample window";
    // The answer is a physical address: cartridge address 0x00401000 lies at 0x80501000 and is
    // returned as 0x00501000.
    set_result(ctx, physical(sample_rdram(rom)));
}

SynthTest::SynthTest(VoiceFilters filters) {
    // These go in before the fakes, so that a fake bound later at the same address stands in for
    // the translated function.
    for (const FunctionEntry& entry : main_code_section().functions) {
        bind(entry.address, entry.function);
    }
    plant_synth_data(rdram);

    if (filters == VoiceFilters::faked) {
        fakes.bind(address::init_load_filter, "init_load_filter");
        fakes.bind(address::load_filter_set_param, "load_filter_set_param", set_source_only);
        fakes.bind(address::init_resampler, "init_resampler");
        fakes.bind(address::func_80059160, "func_80059160", set_source_only);
        // Unlike the other voice fakes this one still runs init_filter, because the aux bus
        // reaches the mixer through the handlers stored in its record.
        fakes.bind(address::init_env_mixer, "init_env_mixer", [](std::uint8_t* memory, vantor::RegisterContext* ctx) {
            game::call(memory, ctx, init_filter, word(ctx, 0), address::env_mixer_pull, address::env_mixer_set_param,
                       FilterKind::env_mixer);
        });
        fakes.bind(address::env_mixer_set_param, "env_mixer_set_param", set_source_only);
        fakes.bind(address::env_mixer_pull, "env_mixer_pull", [this](std::uint8_t* memory, vantor::RegisterContext* ctx) {
            const auto [mixer, offset, samples, sample_offset, commands] =
                arguments<std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, std::uint32_t>(memory, ctx);
            // Returning `commands` unchanged tells the caller that nothing was written.
            // `voice_pull` is looked up at each pull, so a test may set or change it after
            // construction.
            set_result(ctx, voice_pull ? voice_pull(mixer, samples, sample_offset, commands) : commands);
        });
        // The record gets 0 as its pull handler: with fakes an effect can be created and wired,
        // but it has no routine to pull.
        fakes.bind(address::init_effect, "init_effect", [](std::uint8_t* memory, vantor::RegisterContext* ctx) {
            game::call(memory, ctx, init_filter, word(ctx, 0), 0, address::effect_set_param, FilterKind::effect);
        });
        fakes.bind(address::effect_set_param, "effect_set_param", set_source_only);
    } else {
        plant_voice_data(rdram);
        fakes.bind(dma_setup_routine, "dma_setup", sample_dma_setup);
        fakes.bind(dma_routine, "dma", sample_dma);
    }
    for (const auto& [routine, name] : untranslated_routines) {
        // The closure keeps its own copy of the name for the failure message.
        fakes.bind(routine, name, [routine_name = std::string(name)](std::uint8_t*, vantor::RegisterContext*) {
            ADD_FAILURE() << "the audio library called " << routine_name << ", which its harness does not model";
        });
    }
    fakes.bind(player_handler, "player", [this](std::uint8_t* memory, vantor::RegisterContext* ctx) {
        const std::uint32_t player = word(ctx, 0);
        const Player& script = players_.at(player);
        // The call is recorded before the script runs, so `on_call` already finds its own entry at
        // the end of `player_calls`.
        player_calls.push_back({player, SynthDriver{memory, synth_driver_u32_800A9BB0.get(memory)}.parameter_time().get()});
        if (script.on_call) {
            script.on_call();
        }
        set_result(ctx, static_cast<std::uint32_t>(script.microseconds));
    });
    real_filters_ = filters == VoiceFilters::real;
}

SynthDriver SynthTest::create(std::int32_t voices, std::int32_t updates, std::uint8_t effect_type) {
    const SynthConfig config{rdram.base(), config_address};
    config.voice_count().set(voices);
    config.update_count().set(updates);
    config.dma_setup().set(dma_setup_routine);
    config.heap().set(heap_address);
    config.output_rate().set(output_rate);
    config.effect_type().set(effect_type);
    if (real_filters_) {
        // This has to happen before init_audio_library builds its graph in the same block.
        for (std::uint32_t at = heap_block; at < heap_block + heap_length; at += 4) {
            rdram.write_u32(at, 0);
        }
    }
    call(init_sound_heap, {heap_address, heap_block, heap_length});
    // Has no effect while a driver is set, so a test that creates a second synthesiser must first
    // write 0 to the driver pointer.
    call(init_audio_library, {globals_address, config_address});
    return driver();
}

// Steps back from the mixer record to the start of the voice that contains it. `index` must be
// below the voice count given to create.
PhysicalVoice SynthTest::voice(std::int32_t index) {
    // Voice i's envelope mixer is the aux bus's source i.
    return {rdram.base(), driver().aux_bus(0).source_at(index).get() - PhysicalVoice::env_mixer_offset};
}

SynthPlayer SynthTest::add_player(std::uint32_t index, std::int32_t microseconds, std::function<void()> on_call) {
    const SynthPlayer player{rdram.base(), players_address + SynthPlayer::size * index};
    player.handler().set(player_handler);
    // Keyed by the record's address, which is what the handler receives as its first argument.
    // Adding the same index again replaces its script.
    players_[player.address()] = {microseconds, std::move(on_call)};
    call(add_synth_player, {globals_address, player.address()});
    return player;
}

std::uint32_t SynthTest::build_frame(std::int32_t samples, std::uint32_t output) {
    return call(build_audio_frame, {list_address, count_address, output, samples});
}

AudioTaskRunner::AudioTaskRunner(testsupport::Rdram& rdram) : rdram_(rdram) {
    const std::vector<std::uint8_t> image = testsupport::audio_microcode::microcode_data();
    rdram_.write_bytes(microcode_data_address, image.data(), image.size());
    // The callbacks are shared by the whole process and the destructor clears them, so two runners
    // must not overlap.
    vantor::rsp::set_callbacks({&audio_microcode});
}

AudioTaskRunner::~AudioTaskRunner() { vantor::rsp::set_callbacks({}); }

bool AudioTaskRunner::run(std::uint32_t list, std::uint32_t commands) {
    vantor::OSTask task{};
    task.type = 2;
    task.ucode_data = physical(microcode_data_address);
    task.ucode_data_size = 0x800;
    task.data_ptr = physical(list);
    // A command takes 8 bytes, so a list of 100 commands is 800 bytes long.
    task.data_size = 8 * commands;
    return vantor::rsp::run_task(rdram_.base(), &task);
}

}  // namespace sound_test
