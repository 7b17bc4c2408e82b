// The synthesiser: its creation as a fixed pull graph of filter records from the sound heap, and
// the audio frame, which runs the players due within the frame and then pulls the graph's output
// filter chunk by chunk into the frame's audio command list.

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "game/addresses.h"
#include "game/call.h"
#include "game/synthesizer.h"
#include "vantor/rdram.h"

using namespace game;

namespace {

// The player due soonest (the first of those due equally soon), whose time becomes the driver's
// parameter time.
SynthPlayer next_player(std::uint8_t* rdram, const SynthDriver& driver) {
    SynthPlayer chosen{rdram, driver.players().get()};
    std::int32_t soonest = 0x7FFFFFFF;
    for (std::uint32_t at = driver.players().get(); at != 0;) {
        const SynthPlayer player{rdram, at};
        const std::int32_t due = clock_difference(player.next_time().get(), driver.sample_clock().get());
        if (due < soonest) {
            soonest = due;
            chosen = player;
        }
        at = player.next().get();
    }
    driver.parameter_time().set(chosen.next_time().get());
    return chosen;
}

// Calls every player due before the end of the next `samples` samples, in time order, so that
// the changes they queue fall inside the frame; each sees its call time, in steps of 16, as the
// parameter time.
void run_players(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SynthDriver& driver, std::int32_t samples) {
    for (SynthPlayer player = next_player(rdram, driver);
         clock_difference(driver.parameter_time().get(), driver.sample_clock().get()) < samples;
         player = next_player(rdram, driver)) {
        driver.parameter_time().set(driver.parameter_time().get() & ~0xF);
        const auto microseconds = static_cast<std::int32_t>(call(rdram, ctx, player.handler().get(), player.address()));
        const std::int32_t wait =
            samples_in(driver.output_rate().get(), microseconds, player_time_divisor_f64_800AD728.get(rdram));
        player.next_time().set(clock_sum(player.next_time().get(), wait));
    }
}

// The end of a command list of `capacity` commands from `list`.
std::uint32_t list_end(std::uint32_t list, std::int32_t capacity) {
    const std::uint64_t end = std::uint64_t{list} + 8 * static_cast<std::uint64_t>(std::max(capacity, 0));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, 0xFFFFFFFF));
}

}  // namespace

// Creates the synthesiser once: a0 becomes the driver the audio library works with.
GAME_FUNCTION(init_audio_library) {
    if (synth_driver_u32_800A9BB0.get(rdram) == 0) {
        const std::uint32_t driver = argument(rdram, ctx, 0);
        synth_driver_u32_800A9BB0.set(rdram, driver);
        call(rdram, ctx, create_synthesizer, driver, argument(rdram, ctx, 1));
    }
}

// An empty routine of the library that nothing calls.
GAME_FUNCTION(audio_stub_a) {
    (void)rdram;
    (void)ctx;
}

// Moves a voice to the driver's released list, from which it is free again after the frame.
GAME_FUNCTION(release_voice) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t voice = argument(rdram, ctx, 1);
    call(rdram, ctx, unlink_node, voice);
    call(rdram, ctx, link_node_after, voice, driver.released_voices().address());
}

// Frees the voices released during the frame.
GAME_FUNCTION(collect_released_voices) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    while (const std::uint32_t voice = driver.released_voices().next().get()) {
        call(rdram, ctx, unlink_node, voice);
        call(rdram, ctx, link_node_after, voice, driver.free_voices().address());
    }
}

// Gives an applied update back to the driver's free list.
GAME_FUNCTION(free_param_update) {
    const SynthDriver driver{rdram, synth_driver_u32_800A9BB0.get(rdram)};
    const ParamUpdate update{rdram, argument(rdram, ctx, 0)};
    update.next().set(driver.free_updates().get());
    driver.free_updates().set(update.address());
}

// An empty routine of the library that nothing calls.
GAME_FUNCTION(audio_stub_b) {
    (void)rdram;
    (void)ctx;
}

// Builds one audio frame of a3 samples: runs the players due within it, then writes the command
// list at a0 that leaves the frame's stereo samples at a2, in chunks of at most 160 samples.
// Stores the number of commands at a1; v0 = the address after the last one. The list holds at
// most the audio manager's capacity: a frame that needs more stops there.
GAME_FUNCTION(build_audio_frame) {
    const auto [list, count_address, output, samples] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t>(rdram, ctx);
    const SynthDriver driver{rdram, synth_driver_u32_800A9BB0.get(rdram)};
    // The DMEM offset where the output filter is asked to produce; nothing in the graph moves it.
    StackFrame frame{ctx, 0x18};
    const Field<std::int16_t> chunk_offset{rdram, frame.address(0x10)};
    chunk_offset.set(0);
    if (driver.players().get() == 0) {
        vantor::write_u32(rdram, count_address, 0);
        set_result(ctx, list);
        return;
    }
    run_players(rdram, ctx, driver, samples);
    driver.parameter_time().set(driver.parameter_time().get() & ~0xF);

    const std::int32_t capacity = audio_list_capacity_s32_8019E978.get(rdram);
    const audio::CommandListBounds bounds{list_end(list, capacity)};
    const std::uint32_t output_filter = driver.output_filter().get();
    std::uint32_t commands = list;
    std::uint32_t chunk_output = output;
    // The chunk that fills the list is the last one: the clock has moved on only by what was
    // pulled, so the rest of the graph's work waits for the next frame.
    for (std::int32_t left = samples; left > 0 && !bounds.full();) {
        const std::int32_t chunk = std::min(driver.chunk_size().get(), left);
        audio::CommandWriter writer{rdram, commands};
        writer.segment(0, 0);
        set_filter_param(rdram, ctx, output_filter, FilterParam::set_output_address, chunk_output);
        commands = pull_filter(rdram, ctx, output_filter, chunk_offset.address(), chunk,
                               driver.sample_clock().get(), writer.position());
        left -= chunk;
        chunk_output += 4 * static_cast<std::uint32_t>(chunk);
        driver.sample_clock().set(clock_sum(driver.sample_clock().get(), chunk));
    }
    // Said once: a frame too long for its list stays too long.
    static bool reported_full = false;
    if (bounds.full() && !reported_full) {
        reported_full = true;
        std::fprintf(stderr, "[sound] an audio frame needs more than %d commands; the rest of it is dropped\n",
                     capacity);
    }
    vantor::write_u32(rdram, count_address, static_cast<std::uint32_t>(static_cast<std::int32_t>(commands - list) >> 3));
    call(rdram, ctx, collect_released_voices, driver.address());
    set_result(ctx, commands);
}

// Builds the synthesiser's graph from the sound heap: the output filter, the aux and main buses
// (with the effect between them when the configuration names one), the physical voices with
// their filter chains, all in the free list and each pulled by the aux bus, and the pool of
// parameter updates.
GAME_FUNCTION(create_synthesizer) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    const SynthConfig config{rdram, argument(rdram, ctx, 1)};
    const std::uint32_t heap = config.heap().get();
    const auto allocate = [&](std::int32_t count, std::uint32_t size) {
        return allocate_from_heap(rdram, ctx, heap, count, size);
    };

    driver.players().set(0);
    driver.sample_clock().set(0);
    driver.parameter_time().set(0);
    driver.voice_count().set(config.voice_count().get());
    driver.chunk_size().set(SynthDriver::chunk_samples);
    driver.output_rate().set(config.output_rate().get());
    driver.dma_setup().set(config.dma_setup().get());

    const std::uint32_t output = allocate(1, OutputFilter::size);
    call(rdram, ctx, init_output_filter, output);
    driver.output_filter().set(output);

    const std::int32_t voice_count = config.voice_count().get();
    const std::uint32_t aux = allocate(1, AuxBus::size);
    driver.aux_buses().set(aux);
    driver.aux_bus_count().set(1);
    const std::uint32_t aux_sources = allocate(voice_count, 4);
    call(rdram, ctx, init_aux_bus, aux, aux_sources, voice_count);

    const std::uint32_t main = allocate(1, MainBus::size);
    driver.main_bus().set(main);
    const std::uint32_t main_sources = allocate(voice_count, 4);
    call(rdram, ctx, init_main_bus, main, main_sources, voice_count);

    if (config.effect_type().get() != 0) {
        call(rdram, ctx, attach_effect, driver.address(), 0, config.address(), heap);
    } else {
        call(rdram, ctx, main_bus_set_param, main, FilterParam::add_source, aux);
    }

    for (const ListNode& list : {driver.free_voices(), driver.released_voices(), driver.allocated_voices()}) {
        list.next().set(0);
        list.previous().set(0);
    }
    const std::uint32_t voices = allocate(voice_count, PhysicalVoice::size);
    for (std::int32_t i = 0; i < config.voice_count().get(); ++i) {
        const PhysicalVoice voice{rdram, voices + PhysicalVoice::size * static_cast<std::uint32_t>(i)};
        const std::uint32_t loader = voice.load_filter().address();
        const std::uint32_t resampler = voice.resampler().address();
        const std::uint32_t mixer = voice.env_mixer().address();
        call(rdram, ctx, link_node_after, voice.address(), driver.free_voices().address());
        voice.owner().set(0);
        call(rdram, ctx, address::init_load_filter, loader, driver.dma_setup().get(), heap);
        call(rdram, ctx, address::load_filter_set_param, loader, FilterParam::set_source, 0);
        call(rdram, ctx, address::init_resampler, resampler, heap);
        call(rdram, ctx, address::func_80059160, resampler, FilterParam::set_source, loader);
        call(rdram, ctx, address::init_env_mixer, mixer, heap);
        call(rdram, ctx, address::env_mixer_set_param, mixer, FilterParam::set_source, resampler);
        call(rdram, ctx, aux_bus_set_param, driver.aux_buses().get(), FilterParam::add_source, mixer);
        voice.parameter_entry().set(mixer);
    }

    call(rdram, ctx, output_filter_set_param, output, FilterParam::set_source, driver.main_bus().get());

    const std::int32_t update_count = config.update_count().get();
    const std::uint32_t updates = allocate(update_count, ParamUpdate::size);
    driver.free_updates().set(0);
    for (std::int32_t i = 0; i < update_count; ++i) {
        const ParamUpdate update{rdram, updates + ParamUpdate::size * static_cast<std::uint32_t>(i)};
        update.next().set(driver.free_updates().get());
        driver.free_updates().set(update.address());
    }
    driver.heap().set(heap);
}

// Stops calling every player.
GAME_FUNCTION(clear_synth_players) { SynthDriver{rdram, argument(rdram, ctx, 0)}.players().set(0); }

// Sets a filter's header up: no source, its two handlers and its kind.
GAME_FUNCTION(init_filter) {
    const auto [filter_address, pull, set_param, kind] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t>(rdram, ctx);
    const AudioFilter filter{rdram, filter_address};
    filter.source().set(0);
    filter.pull_handler().set(pull);
    filter.set_param_handler().set(set_param);
    filter.input().set(0);
    filter.output().set(0);
    filter.kind().set(kind);
}
