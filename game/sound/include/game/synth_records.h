#pragma once

// The records of the game's audio library in RDRAM: the sound heap, the synthesiser driver and its
// configuration, players, physical voices and their timed parameter changes, the filter header
// that every node of the synthesiser's pull graph starts with, the two buses and the output
// filter, and the driver's voices with their configuration. The sound driver, the audio manager
// and mods read and write the same records, so every offset is binding.

#include <cstdint>

#include "game/globals.h"

namespace game {

// The synthesiser's globals record, whose first member is its SynthDriver; 0 while no audio
// library runs.
inline constexpr GlobalU32 synth_driver_u32_800A9BB0{0x800A9BB0};
// Divisors that turn an output rate times microseconds into samples: for the voice calls' ramp
// times and for the players' call times.
inline constexpr GlobalF64 voice_time_divisor_f64_800AD720{0x800AD720};
inline constexpr GlobalF64 player_time_divisor_f64_800AD728{0x800AD728};
// The most commands the audio manager's command lists hold.
inline constexpr GlobalS32 audio_list_capacity_s32_8019E978{0x8019E978};

// A bump allocator over one block; nothing is ever given back.
class SoundHeap : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 16;

    Field<std::uint32_t> base() const { return field<std::uint32_t>(0x00); }  // the block's start, rounded up to 16
    Field<std::uint32_t> next_free() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> length() const { return field<std::uint32_t>(0x08); }  // as given, even when rounded
    Field<std::uint32_t> count() const { return field<std::uint32_t>(0x0C); }   // 0, never changed
};

// A node of a doubly linked list (next, previous), and the head of such a list, which has the
// same shape. 0 ends a list in both directions.
class ListNode : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::uint32_t> next() const { return field<std::uint32_t>(0x00); }
    Field<std::uint32_t> previous() const { return field<std::uint32_t>(0x04); }
};

// The header of every filter of the synthesiser's graph. The handlers are game addresses, called
// through the function lookup: pull (a0 filter, a1 address of the DMEM offset halfword, a2
// samples, a3 sample clock, stack word the command address; v0 the address after its commands)
// and set-parameter (a0 filter, a1 FilterParam, a2 parameter word; v0 0).
class AudioFilter : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t header_size = 20;

    Field<std::uint32_t> source() const { return field<std::uint32_t>(0x00); }  // the filter pulled from
    Field<std::uint32_t> pull_handler() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> set_param_handler() const { return field<std::uint32_t>(0x08); }
    Field<std::int16_t> input() const { return field<std::int16_t>(0x0C); }   // 0, not read
    Field<std::int16_t> output() const { return field<std::int16_t>(0x0E); }  // 0, not read
    Field<std::int32_t> kind() const { return field<std::int32_t>(0x10); }    // a FilterKind
};

enum class FilterKind : std::int32_t {
    load = 0,
    resampler = 1,
    output = 3,
    env_mixer = 4,
    effect = 5,
    aux_bus = 6,
    main_bus = 7,
};

// What a set-parameter handler is asked to do, and the change a ParamUpdate carries.
enum class FilterParam : std::uint32_t {
    free_voice = 0,
    set_source = 1,
    add_source = 2,
    add_update = 3,
    reset = 4,
    set_wave_table = 5,
    set_output_address = 6,
    set_pitch = 7,
    set_unity_pitch = 8,
    start = 9,
    set_volume = 11,
    set_pan = 12,
    start_voice_with_params = 13,
    start_voice = 14,
    stop_voice = 15,
    set_effect_mix = 16,
};

// A bus: a filter that pulls a table of sources.
class FilterBus : public AudioFilter {
public:
    using AudioFilter::AudioFilter;

    Field<std::int32_t> source_count() const { return field<std::int32_t>(0x14); }
    Field<std::int32_t> capacity() const { return field<std::int32_t>(0x18); }  // not checked
    Field<std::uint32_t> source_table() const { return field<std::uint32_t>(0x1C); }
    Field<std::uint32_t> source_at(std::int32_t index) const {
        return {rdram(), source_table().get() + 4 * static_cast<std::uint32_t>(index)};
    }
};

// The aux bus: every voice's envelope mixer, mixed into the aux (effect send) buffers. The
// delay-line effect, when there is one, lives inside it.
class AuxBus : public FilterBus {
public:
    using FilterBus::FilterBus;
    static constexpr std::uint32_t size = 76;

    std::uint32_t effect_address() const { return address() + 0x20; }
};

// The main bus: its one source (the aux bus, or the effect), mixed into the main buffers.
class MainBus : public FilterBus {
public:
    using FilterBus::FilterBus;
    static constexpr std::uint32_t size = 32;
};

// The graph's end: interleaves the main buffers and saves them where the frame says.
class OutputFilter : public AudioFilter {
public:
    using AudioFilter::AudioFilter;
    static constexpr std::uint32_t size = 28;

    Field<std::uint32_t> output_address() const { return field<std::uint32_t>(0x14); }  // a game address
    Field<std::int32_t> created() const { return field<std::int32_t>(0x18); }           // 1, not read
};

// A timed change of a voice, queued on its envelope mixer and applied at its sample time.
class ParamUpdate : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 28;

    Field<std::uint32_t> next() const { return field<std::uint32_t>(0x00); }
    Field<std::int32_t> time() const { return field<std::int32_t>(0x04); }  // on the driver's sample clock
    Field<std::uint16_t> code() const { return field<std::uint16_t>(0x08); }  // a FilterParam
    Field<std::uint16_t> unity_pitch() const { return field<std::uint16_t>(0x0A); }
    // The change's four data words (their meaning by code is the envelope mixer's).
    Field<std::uint32_t> data(std::uint32_t index) const { return field<std::uint32_t>(0x0C + 4 * index); }
};

// One voice of the synthesiser: a member of one of the driver's voice lists, with its chain of
// filters (envelope mixer -> resampler -> load filter).
class PhysicalVoice : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 220;
    static constexpr std::uint32_t env_mixer_offset = 0x8C;

    ListNode node() const { return record<ListNode>(0x00); }
    Field<std::uint32_t> owner() const { return field<std::uint32_t>(0x08); }  // its SynthVoice, 0 when free
    // The filter that takes the voice's updates (its envelope mixer).
    Field<std::uint32_t> parameter_entry() const { return field<std::uint32_t>(0x0C); }
    AudioFilter load_filter() const { return record<AudioFilter>(0x10); }
    AudioFilter resampler() const { return record<AudioFilter>(0x58); }
    AudioFilter env_mixer() const { return record<AudioFilter>(env_mixer_offset); }
    // Samples added to the time of every update queued on the voice; non-zero while the voice is
    // being taken over from another owner.
    Field<std::int32_t> start_offset() const { return field<std::int32_t>(0xD8); }
};

// A client of the synthesiser, called while a frame is built; its handler returns the
// microseconds until it wants to be called again.
class SynthPlayer : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 20;

    Field<std::uint32_t> next() const { return field<std::uint32_t>(0x00); }
    Field<std::uint32_t> client_data() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> handler() const { return field<std::uint32_t>(0x08); }
    Field<std::int32_t> next_time() const { return field<std::int32_t>(0x10); }  // on the driver's sample clock
};

// The synthesiser: its players, its voices in three lists, its clocks and its graph.
class SynthDriver : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0x4C;
    static constexpr std::int32_t chunk_samples = 160;  // one pass through the graph: a mix buffer's worth

    Field<std::uint32_t> players() const { return field<std::uint32_t>(0x00); }
    ListNode free_voices() const { return record<ListNode>(0x04); }
    ListNode allocated_voices() const { return record<ListNode>(0x0C); }
    // Voices freed during a frame; they join the free list at the frame's end.
    ListNode released_voices() const { return record<ListNode>(0x14); }
    // The sample time of the running player call, a multiple of 16: the voice calls stamp their
    // updates with it.
    Field<std::int32_t> parameter_time() const { return field<std::int32_t>(0x1C); }
    Field<std::int32_t> sample_clock() const { return field<std::int32_t>(0x20); }  // samples produced
    Field<std::uint32_t> dma_setup() const { return field<std::uint32_t>(0x24); }
    Field<std::uint32_t> heap() const { return field<std::uint32_t>(0x28); }
    Field<std::uint32_t> free_updates() const { return field<std::uint32_t>(0x2C); }  // linked through +0x00
    Field<std::uint32_t> main_bus() const { return field<std::uint32_t>(0x30); }
    Field<std::uint32_t> aux_buses() const { return field<std::uint32_t>(0x34); }  // an array of aux_bus_count
    Field<std::uint32_t> output_filter() const { return field<std::uint32_t>(0x38); }
    Field<std::int32_t> voice_count() const { return field<std::int32_t>(0x3C); }
    Field<std::int32_t> aux_bus_count() const { return field<std::int32_t>(0x40); }
    Field<std::int32_t> output_rate() const { return field<std::int32_t>(0x44); }
    Field<std::int32_t> chunk_size() const { return field<std::int32_t>(0x48); }

    AuxBus aux_bus(std::int32_t index) const {
        return {rdram(), aux_buses().get() + AuxBus::size * static_cast<std::uint32_t>(index)};
    }
};

// What the synthesiser is built from (the fields it reads; its builder owns the rest).
class SynthConfig : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::int32_t> voice_count() const { return field<std::int32_t>(0x04); }
    Field<std::int32_t> update_count() const { return field<std::int32_t>(0x08); }
    Field<std::uint32_t> dma_setup() const { return field<std::uint32_t>(0x10); }
    Field<std::uint32_t> heap() const { return field<std::uint32_t>(0x14); }
    Field<std::int32_t> output_rate() const { return field<std::int32_t>(0x18); }
    // 0 none, 1 to 5 the built-in presets, 6 the custom list, other values the null preset.
    Field<std::uint8_t> effect_type() const { return field<std::uint8_t>(0x1C); }
    Field<std::uint32_t> custom_effect() const { return field<std::uint32_t>(0x20); }
};

// A voice of the sound driver, which holds a physical voice while it owns one.
class SynthVoice : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 28;

    Field<std::uint32_t> physical_voice() const { return field<std::uint32_t>(0x08); }  // 0 when it has none
    Field<std::uint32_t> reserved_word() const { return field<std::uint32_t>(0x0C); }   // cleared, not read
    Field<std::uint16_t> reserved_half() const { return field<std::uint16_t>(0x14); }   // cleared, not read
    Field<std::int16_t> priority() const { return field<std::int16_t>(0x16); }
    Field<std::uint16_t> effect_bus() const { return field<std::uint16_t>(0x18); }
    Field<std::uint16_t> unity_pitch() const { return field<std::uint16_t>(0x1A); }  // passed with each start
};

// How a SynthVoice is allocated.
class VoiceConfig : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::int16_t> priority() const { return field<std::int16_t>(0x00); }
    Field<std::uint16_t> effect_bus() const { return field<std::uint16_t>(0x02); }
    Field<std::uint8_t> unity_pitch() const { return field<std::uint8_t>(0x04); }
};

}  // namespace game
