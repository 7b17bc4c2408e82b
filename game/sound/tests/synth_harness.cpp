#include "synth_harness.h"

#include <set>
#include <utility>

#include "game/addresses.h"
#include "game/sections.h"

namespace sound_test {

using namespace game;

namespace {

constexpr std::pair<std::uint32_t, const char*> untranslated_routines[] = {
#define GAME_ROUTINE(address, name) {address, #name},
#include "game/main_section.inc"
};

std::uint32_t word(const vantor::RegisterContext* ctx, int n) { return static_cast<std::uint32_t>((&ctx->r4)[n]); }

// A fake filter's set-parameter handler: SetSource sets the source, every code is recorded.
void set_source_only(std::uint8_t* memory, vantor::RegisterContext* ctx) {
    if (static_cast<FilterParam>(word(ctx, 1)) == FilterParam::set_source) {
        AudioFilter{memory, word(ctx, 0)}.source().set(word(ctx, 2));
    }
    set_result(ctx, 0);
}

}  // namespace

SynthTest::SynthTest() {
    for (const FunctionEntry& entry : main_code_section().functions) {
        bind(entry.address, entry.function);
    }
    rdram.write_f64(voice_time_divisor_f64_800AD720.address, microseconds_per_second);
    rdram.write_f64(player_time_divisor_f64_800AD728.address, microseconds_per_second);
    rdram.write_u32(audio_list_capacity_s32_8019E978.address, list_capacity);
    rdram.write_u32(synth_driver_u32_800A9BB0.address, 0);

    const std::set<std::uint32_t> voice_filters = {
        address::init_load_filter,     address::load_filter_set_param, address::init_resampler,
        address::func_80059160,        address::init_env_mixer,        address::env_mixer_set_param,
        address::env_mixer_pull,       address::init_effect,           address::effect_set_param,
    };
    fakes.bind(address::init_load_filter, "init_load_filter");
    fakes.bind(address::load_filter_set_param, "load_filter_set_param", set_source_only);
    fakes.bind(address::init_resampler, "init_resampler");
    fakes.bind(address::func_80059160, "func_80059160", set_source_only);
    fakes.bind(address::init_env_mixer, "init_env_mixer", [](std::uint8_t* memory, vantor::RegisterContext* ctx) {
        game::call(memory, ctx, init_filter, word(ctx, 0), address::env_mixer_pull, address::env_mixer_set_param,
             FilterKind::env_mixer);
    });
    fakes.bind(address::env_mixer_set_param, "env_mixer_set_param", set_source_only);
    fakes.bind(address::env_mixer_pull, "env_mixer_pull", [this](std::uint8_t* memory, vantor::RegisterContext* ctx) {
        const auto [mixer, offset, samples, sample_offset, commands] =
            arguments<std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, std::uint32_t>(memory, ctx);
        set_result(ctx, voice_pull ? voice_pull(mixer, samples, sample_offset, commands) : commands);
    });
    fakes.bind(address::init_effect, "init_effect", [](std::uint8_t* memory, vantor::RegisterContext* ctx) {
        game::call(memory, ctx, init_filter, word(ctx, 0), 0, address::effect_set_param, FilterKind::effect);
    });
    fakes.bind(address::effect_set_param, "effect_set_param", set_source_only);
    for (const auto& [routine, name] : untranslated_routines) {
        if (!voice_filters.contains(routine)) {
            fakes.bind(routine, name, [routine_name = std::string(name)](std::uint8_t*, vantor::RegisterContext*) {
                ADD_FAILURE() << "the audio library called " << routine_name << ", which its harness does not model";
            });
        }
    }
    fakes.bind(player_handler, "player", [this](std::uint8_t* memory, vantor::RegisterContext* ctx) {
        const std::uint32_t player = word(ctx, 0);
        player_calls.push_back({player, SynthDriver{memory, synth_driver_u32_800A9BB0.get(memory)}.parameter_time().get()});
        set_result(ctx, static_cast<std::uint32_t>(player_durations_.at(player)));
    });
}

SynthDriver SynthTest::create(std::int32_t voices, std::int32_t updates, std::uint8_t effect_type) {
    const SynthConfig config{rdram.base(), config_address};
    config.voice_count().set(voices);
    config.update_count().set(updates);
    config.dma_setup().set(dma_setup_routine);
    config.heap().set(heap_address);
    config.output_rate().set(output_rate);
    config.effect_type().set(effect_type);
    call(init_sound_heap, {heap_address, heap_block, heap_length});
    call(init_audio_library, {globals_address, config_address});
    return driver();
}

PhysicalVoice SynthTest::voice(std::int32_t index) {
    // Voice i's envelope mixer is the aux bus's source i.
    return {rdram.base(), driver().aux_bus(0).source_at(index).get() - PhysicalVoice::env_mixer_offset};
}

SynthPlayer SynthTest::add_player(std::uint32_t index, std::int32_t microseconds) {
    const SynthPlayer player{rdram.base(), players_address + SynthPlayer::size * index};
    player.handler().set(player_handler);
    player_durations_[player.address()] = microseconds;
    call(add_synth_player, {globals_address, player.address()});
    return player;
}

std::uint32_t SynthTest::build_frame(std::int32_t samples, std::uint32_t output) {
    return call(build_audio_frame, {list_address, count_address, output, samples});
}

}  // namespace sound_test
