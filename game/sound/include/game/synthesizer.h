#pragma once

// The game's copy of the console's audio library: the sound heap, the list routines, the
// synthesiser's players and voices with the voice calls that queue timed changes, the
// synthesiser's creation and its audio frame, the voices' filters (sample loader and resampler,
// envelope mixer), the buses, the delay-line effect and the output filter (game/synth_records.h
// holds the records, game/audio_commands.h the command list they write).

#include <cstdint>

#include <algorithm>

#include "game/addresses.h"
#include "game/audio_commands.h"
#include "game/call.h"
#include "game/function.h"
#include "game/synth_records.h"
#include "vantor/console_math.h"

namespace game {

// Has `filter` write the commands for `samples` more samples at `commands`; returns the address
// after them. `offset_address` holds the signed DMEM offset halfword where the caller wants the
// output; `sample_offset` is the driver's sample clock at the start of the chunk.
GAME_HELPER std::uint32_t pull_filter(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t filter,
                                      std::uint32_t offset_address, std::int32_t samples, std::int32_t sample_offset,
                                      std::uint32_t commands) {
    return call(rdram, ctx, AudioFilter{rdram, filter}.pull_handler().get(), filter, offset_address, samples,
                sample_offset, commands);
}

GAME_HELPER void set_filter_param(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t filter,
                                  FilterParam param, std::uint32_t value) {
    call(rdram, ctx, AudioFilter{rdram, filter}.set_param_handler().get(), filter, param, value);
}

// A pull handler's arguments.
struct PullArguments {
    std::uint32_t filter;
    std::uint32_t offset_address;  // of the signed DMEM offset halfword
    std::int32_t samples;
    std::int32_t sample_offset;
    std::uint32_t commands;

    std::uint32_t bytes() const { return 2 * static_cast<std::uint32_t>(samples); }  // of one channel
};

GAME_HELPER PullArguments pull_arguments(const std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    const auto [filter, offset_address, samples, sample_offset, commands] =
        arguments<std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, std::uint32_t>(rdram, ctx);
    return {filter, offset_address, samples, sample_offset, commands};
}

// The physical address of a game address, as the commands carry state blocks and RDRAM spans.
GAME_HELPER std::uint32_t physical_address(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address) {
    return call(rdram, ctx, address::os_virtual_to_physical, address);
}

// The saved registers s0-s7 of a routine that sets some of them to call one that takes its
// arguments there: its prologue and epilogue keep its caller's values.
class SavedRegisters {
public:
    explicit SavedRegisters(vantor::RegisterContext* ctx) : ctx_(ctx) { std::copy_n(&ctx->r16, 8, saved_); }
    ~SavedRegisters() { std::copy_n(saved_, 8, &ctx_->r16); }
    SavedRegisters(const SavedRegisters&) = delete;
    SavedRegisters& operator=(const SavedRegisters&) = delete;

private:
    vantor::RegisterContext* ctx_;
    std::int64_t saved_[8];
};

// Sums and differences of sample times, which wrap at 32 bits as the console's registers do.
GAME_HELPER std::int32_t clock_sum(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
GAME_HELPER std::int32_t clock_difference(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The samples in `microseconds` at `rate`: the single-precision product, widened and divided by
// the game's divisor, plus a half, rounded to single precision and truncated.
GAME_HELPER std::int32_t samples_in(std::int32_t rate, std::int32_t microseconds, double divisor) {
    const float product = static_cast<float>(rate) * static_cast<float>(microseconds);
    return vantor::trunc_to_s32(static_cast<float>(static_cast<double>(product) / divisor + 0.5));
}

}  // namespace game

// The sound heap, the lists, players and voices.
GAME_FUNCTION(fill_memory);
GAME_FUNCTION(init_sound_heap);
GAME_FUNCTION(sound_heap_alloc);
GAME_FUNCTION(add_synth_player);
GAME_FUNCTION(take_physical_voice);
GAME_FUNCTION(allocate_synth_voice);
GAME_FUNCTION(stop_synth_voice);
GAME_FUNCTION(set_voice_effect_mix);
GAME_FUNCTION(start_synth_voice);
GAME_FUNCTION(set_voice_volume);
GAME_FUNCTION(set_voice_pan);
GAME_FUNCTION(set_voice_pitch);
GAME_FUNCTION(unlink_node);
GAME_FUNCTION(link_node_after);
GAME_FUNCTION(close_audio_library);
GAME_FUNCTION(microseconds_to_samples);
GAME_FUNCTION(new_param_update);

// The synthesiser and its audio frame.
GAME_FUNCTION(init_audio_library);
GAME_FUNCTION(audio_stub_a);
GAME_FUNCTION(release_voice);
GAME_FUNCTION(collect_released_voices);
GAME_FUNCTION(free_param_update);
GAME_FUNCTION(audio_stub_b);
GAME_FUNCTION(build_audio_frame);
GAME_FUNCTION(create_synthesizer);
GAME_FUNCTION(clear_synth_players);
GAME_FUNCTION(init_filter);

// The sample loader and the resampler.
GAME_FUNCTION(init_resampler);
GAME_FUNCTION(init_load_filter);
GAME_FUNCTION(load_filter_set_param);
GAME_FUNCTION(raw16_pull);
GAME_FUNCTION(decode_adpcm_chunk);
GAME_FUNCTION(adpcm_pull);
GAME_FUNCTION(func_80059160);
GAME_FUNCTION(resampler_pull);
GAME_FUNCTION(audio_copy_bytes);

// The envelope mixer.
GAME_FUNCTION(init_env_mixer);
GAME_FUNCTION(scale_by_power_of_two);
GAME_FUNCTION(split_exponent);
GAME_FUNCTION(env_mixer_set_param);
GAME_FUNCTION(compute_ramp_rate);
GAME_FUNCTION(env_mixer_pull_chunk);
GAME_FUNCTION(ramp_volume);
GAME_FUNCTION(env_mixer_pull);

// The delay-line effect.
GAME_FUNCTION(init_lowpass);
GAME_FUNCTION(init_effect);
GAME_FUNCTION(modulate_chorus);
GAME_FUNCTION(emit_lowpass);
GAME_FUNCTION(save_delay_line);
GAME_FUNCTION(load_delay_line);
GAME_FUNCTION(load_delay_output);
GAME_FUNCTION(effect_set_delay_param);
GAME_FUNCTION(effect_set_param);
GAME_FUNCTION(effect_pull);

// The buses and the output filter.
GAME_FUNCTION(init_output_filter);
GAME_FUNCTION(init_main_bus);
GAME_FUNCTION(init_aux_bus);
GAME_FUNCTION(attach_effect);
GAME_FUNCTION(main_bus_set_param);
GAME_FUNCTION(main_bus_pull);
GAME_FUNCTION(aux_bus_set_param);
GAME_FUNCTION(aux_bus_pull);
GAME_FUNCTION(output_filter_set_param);
GAME_FUNCTION(output_filter_pull);

namespace game {

// `count` x `size` bytes from a sound heap (sound_heap_alloc); 0 when they do not fit.
GAME_HELPER std::uint32_t allocate_from_heap(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t heap,
                                             std::int32_t count, std::uint32_t size) {
    return call(rdram, ctx, sound_heap_alloc, 0, 0, heap, count, size);
}

}  // namespace game
