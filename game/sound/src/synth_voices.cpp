// The services under the sound driver and the audio manager: the byte fill, the sound heap, the
// list routines, player registration, voice allocation by priority with stealing, and the voice
// calls, which never change a voice themselves but queue a timed ParamUpdate on its envelope
// mixer.

#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/synthesizer.h"
#include "vantor/rdram.h"

using namespace game;

namespace {

// A stolen voice fades out over this many samples less 64, stops after it, and its new owner's
// changes wait as long.
constexpr std::int32_t takeover_samples = 0x200;
constexpr std::int32_t takeover_fade_samples = takeover_samples - 0x40;

// Hands an update to the voice's parameter entry (its envelope mixer), which queues it.
void queue_update(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PhysicalVoice& voice,
                  const ParamUpdate& update) {
    set_filter_param(rdram, ctx, voice.parameter_entry().get(), FilterParam::add_update, update.address());
}

// The voice calls: on a voice that holds a physical voice, and only while an update is free,
// queues `code` at the driver's parameter time plus the voice's start offset, with the data that
// `fill` writes.
template <typename Fill>
void queue_voice_call(std::uint8_t* rdram, vantor::RegisterContext* ctx, FilterParam code, Fill fill) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    const SynthVoice voice{rdram, argument(rdram, ctx, 1)};
    const PhysicalVoice physical{rdram, voice.physical_voice().get()};
    if (physical.address() == 0) {
        return;
    }
    const ParamUpdate update{rdram, call(rdram, ctx, new_param_update)};
    if (update.address() == 0) {
        return;
    }
    update.next().set(0);
    update.time().set(clock_sum(driver.parameter_time().get(), physical.start_offset().get()));
    update.code().set(static_cast<std::uint16_t>(code));
    fill(update);
    queue_update(rdram, ctx, physical, update);
}

// Moves the first voice of `list` to the driver's allocated list; its address, or 0 when the
// list is empty.
std::uint32_t take_first_voice(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ListNode& list,
                               const SynthDriver& driver) {
    const std::uint32_t voice = list.next().get();
    if (voice != 0) {
        call(rdram, ctx, unlink_node, voice);
        call(rdram, ctx, link_node_after, voice, driver.allocated_voices().address());
    }
    return voice;
}

}  // namespace

// Fills a2 bytes from a0 with the low byte of a1; v0 = the address after them.
GAME_FUNCTION(fill_memory) {
    const auto [start, value, count] = arguments<std::uint32_t, std::uint32_t, std::int32_t>(rdram, ctx);
    for (std::int32_t i = 0; i < count; ++i) {
        vantor::write_u8(rdram, start + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(value));
    }
    set_result(ctx, start + static_cast<std::uint32_t>(count));
}

// Sets a heap up over a block: its base moves up to a multiple of 16, its length stays as given.
GAME_FUNCTION(init_sound_heap) {
    const auto [heap_address, block, length] = arguments<std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const SoundHeap heap{rdram, heap_address};
    const std::uint32_t base = (block & 0xF) == 0 ? block : block + 16 - (block & 0xF);
    heap.base().set(base);
    heap.next_free().set(base);
    heap.length().set(length);
    heap.count().set(0);
}

// Takes count x size bytes (rounded up to 16) from the heap; v0 = their address, or 0 when they
// do not fit (the heap is then unchanged). a0 and a1 are not used.
GAME_FUNCTION(sound_heap_alloc) {
    const SoundHeap heap{rdram, argument(rdram, ctx, 2)};
    const std::uint32_t count = argument(rdram, ctx, 3);
    const std::uint32_t size = argument(rdram, ctx, 4);
    const std::uint32_t bytes = (count * size + 15) & ~15u;
    const std::uint32_t next = heap.next_free().get();
    if (heap.base().get() + heap.length().get() < next + bytes) {
        set_result(ctx, 0);
        return;
    }
    heap.next_free().set(next + bytes);
    set_result(ctx, next);
}

// Registers a player at the head of the driver's player list, due at once.
GAME_FUNCTION(add_synth_player) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    const SynthPlayer player{rdram, argument(rdram, ctx, 1)};
    const std::uint32_t mask = call(rdram, ctx, address::os_set_interrupt_mask, 1);
    player.next_time().set(driver.sample_clock().get());
    player.next().set(driver.players().get());
    driver.players().set(player.address());
    call(rdram, ctx, address::os_set_interrupt_mask, mask);
}

// Finds a physical voice for a priority: a released one, else a free one, else the last in the
// allocated list whose owner has the lowest priority not above it and that is not already being
// taken over. Stores it through a1; v0 = 1 when it is taken from another owner.
GAME_FUNCTION(take_physical_voice) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t result_address = argument(rdram, ctx, 1);
    std::int32_t priority = static_cast<std::int16_t>(argument(rdram, ctx, 2));
    for (const ListNode& list : {driver.released_voices(), driver.free_voices()}) {
        if (const std::uint32_t voice = take_first_voice(rdram, ctx, list, driver); voice != 0) {
            vantor::write_u32(rdram, result_address, voice);
            set_result(ctx, 0);
            return;
        }
    }
    std::uint32_t stolen = 0;
    for (std::uint32_t at = driver.allocated_voices().next().get(); at != 0;) {
        const PhysicalVoice voice{rdram, at};
        const std::int32_t owner_priority = SynthVoice{rdram, voice.owner().get()}.priority().get();
        if (priority >= owner_priority && voice.start_offset().get() == 0) {
            vantor::write_u32(rdram, result_address, at);
            priority = owner_priority;
            stolen = 1;
        }
        at = voice.node().next().get();
    }
    set_result(ctx, stolen);
}

// Gives a driver voice a physical voice by its configuration; a stolen one fades out and stops
// first, and the new owner's changes wait until it has. v0 = 1 when the voice got one.
GAME_FUNCTION(allocate_synth_voice) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    const SynthVoice voice{rdram, argument(rdram, ctx, 1)};
    const VoiceConfig config{rdram, argument(rdram, ctx, 2)};
    voice.priority().set(config.priority().get());
    voice.reserved_word().set(0);
    voice.unity_pitch().set(config.unity_pitch().get());
    voice.reserved_half().set(0);
    voice.physical_voice().set(0);
    voice.effect_bus().set(config.effect_bus().get());

    StackFrame frame{ctx, 0x18};
    const Field<std::uint32_t> taken{rdram, frame.address(0x10)};
    taken.set(0);
    const std::uint32_t stolen = call(rdram, ctx, take_physical_voice, driver.address(), taken.address(),
                                      static_cast<std::int32_t>(config.priority().get()));
    const PhysicalVoice physical{rdram, taken.get()};
    if (physical.address() == 0) {
        set_result(ctx, 0);
        return;
    }
    if (stolen == 0) {
        physical.start_offset().set(0);
    } else {
        physical.start_offset().set(takeover_samples);
        SynthVoice{rdram, physical.owner().get()}.physical_voice().set(0);
        // Without a free update there is nothing to queue the fade and the stop in (the console
        // would write them at address 0); the voice changes owner all the same.
        const ParamUpdate fade{rdram, call(rdram, ctx, new_param_update)};
        if (fade.address() != 0) {
            fade.code().set(static_cast<std::uint16_t>(FilterParam::set_volume));
            fade.data(0).set(0);
            fade.time().set(driver.parameter_time().get());
            fade.data(1).set(takeover_fade_samples);
            queue_update(rdram, ctx, physical, fade);
            const ParamUpdate stop{rdram, call(rdram, ctx, new_param_update)};
            if (stop.address() != 0) {
                stop.code().set(static_cast<std::uint16_t>(FilterParam::stop_voice));
                stop.next().set(0);
                stop.time().set(clock_sum(driver.parameter_time().get(), takeover_samples));
                queue_update(rdram, ctx, physical, stop);
            }
        }
    }
    physical.owner().set(voice.address());
    voice.physical_voice().set(physical.address());
    set_result(ctx, 1);
}

// Stops the voice's sound at the parameter time.
GAME_FUNCTION(stop_synth_voice) {
    queue_voice_call(rdram, ctx, FilterParam::stop_voice, [](const ParamUpdate&) {});
}

// Sets the voice's effect send (0..127, the low byte of a2).
GAME_FUNCTION(set_voice_effect_mix) {
    const std::uint32_t mix = argument(rdram, ctx, 2) & 0xFF;
    queue_voice_call(rdram, ctx, FilterParam::set_effect_mix, [&](const ParamUpdate& update) { update.data(0).set(mix); });
}

// Starts the voice on the wave table a2, at unity pitch when the voice asks for it.
GAME_FUNCTION(start_synth_voice) {
    const std::uint32_t wave_table = argument(rdram, ctx, 2);
    const SynthVoice voice{rdram, argument(rdram, ctx, 1)};
    queue_voice_call(rdram, ctx, FilterParam::start_voice, [&](const ParamUpdate& update) {
        update.data(0).set(wave_table);
        update.unity_pitch().set(voice.unity_pitch().get());
    });
}

// Ramps the voice's volume to a2 (signed 16 bits) over a3 microseconds.
GAME_FUNCTION(set_voice_volume) {
    const auto [driver, voice, level, microseconds] =
        arguments<std::uint32_t, std::uint32_t, std::int16_t, std::uint32_t>(rdram, ctx);
    queue_voice_call(rdram, ctx, FilterParam::set_volume, [&](const ParamUpdate& update) {
        update.data(0).set(static_cast<std::uint32_t>(std::int32_t{level}));
        update.data(1).set(call(rdram, ctx, microseconds_to_samples, driver, microseconds));
    });
}

// Sets the voice's pan (0 left to 127 right, the low byte of a2).
GAME_FUNCTION(set_voice_pan) {
    const std::uint32_t pan = argument(rdram, ctx, 2) & 0xFF;
    queue_voice_call(rdram, ctx, FilterParam::set_pan, [&](const ParamUpdate& update) { update.data(0).set(pan); });
}

// Sets the voice's pitch ratio (a2, a single's bits).
GAME_FUNCTION(set_voice_pitch) {
    const std::uint32_t ratio = argument(rdram, ctx, 2);
    queue_voice_call(rdram, ctx, FilterParam::set_pitch, [&](const ParamUpdate& update) { update.data(0).set(ratio); });
}

// Takes a node out of its list; its own links stay as they were.
GAME_FUNCTION(unlink_node) {
    const ListNode node{rdram, argument(rdram, ctx, 0)};
    if (const std::uint32_t next = node.next().get(); next != 0) {
        ListNode{rdram, next}.previous().set(node.previous().get());
    }
    if (const std::uint32_t previous = node.previous().get(); previous != 0) {
        ListNode{rdram, previous}.next().set(node.next().get());
    }
}

// Links node a0 into a list right after node a1.
GAME_FUNCTION(link_node_after) {
    const ListNode node{rdram, argument(rdram, ctx, 0)};
    const ListNode after{rdram, argument(rdram, ctx, 1)};
    node.next().set(after.next().get());
    node.previous().set(after.address());
    if (const std::uint32_t next = after.next().get(); next != 0) {
        ListNode{rdram, next}.previous().set(node.address());
    }
    after.next().set(node.address());
}

// Ends the audio library: no player is called any more and no driver is set.
GAME_FUNCTION(close_audio_library) {
    if (synth_driver_u32_800A9BB0.get(rdram) != 0) {
        call(rdram, ctx, clear_synth_players, argument(rdram, ctx, 0));
        synth_driver_u32_800A9BB0.set(rdram, 0);
    }
}

// The samples in a1 microseconds at the driver's output rate, in whole steps of 16.
GAME_FUNCTION(microseconds_to_samples) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    const auto microseconds = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    const std::int32_t samples =
        samples_in(driver.output_rate().get(), microseconds, voice_time_divisor_f64_800AD720.get(rdram));
    set_result(ctx, static_cast<std::uint32_t>(samples) & ~0xFu);
}

// Takes an update from the driver's free list, cleared of its link; v0 = 0 when none is free.
GAME_FUNCTION(new_param_update) {
    const SynthDriver driver{rdram, synth_driver_u32_800A9BB0.get(rdram)};
    const ParamUpdate update{rdram, driver.free_updates().get()};
    if (update.address() != 0) {
        driver.free_updates().set(update.next().get());
        update.next().set(0);
    }
    set_result(ctx, update.address());
}
