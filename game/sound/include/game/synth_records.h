#pragma once

// The records of the game's audio library in RDRAM: the sound heap, the synthesiser driver and its
// configuration, players, physical voices and their timed parameter changes, the filter header
// that every node of the synthesiser's pull graph starts with, the voices' filters (sample
// loader, resampler, envelope mixer) over the sound banks' samples, the two buses, the
// delay-line effect and the output filter, and the driver's voices with their configuration. The
// sound driver, the audio manager and mods read and write the same records, so every offset is
// binding.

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

// Game-image data of the voices' filters and the effect, read at each use.
// Pitch ratios above the highest are played at the clamp.
inline constexpr GlobalF64 highest_pitch_ratio_f64_800AD8F8{0x800AD8F8};
inline constexpr GlobalF32 pitch_ratio_clamp_f32_800AD900{0x800AD900};
// Gains by pan or effect mix v (0..127): entry v for the left (dry) side, 127 - v for the right
// (wet) one.
inline constexpr GlobalArray<std::int16_t> equal_power_gains_s16_800A9E90{0x800A9E90, 128};
// log2 of the mantissas 8/16 .. 15/16, and the two factors of a ramp's rate.
inline constexpr GlobalArray<double> ramp_log2_mantissas_f64_800A9F90{0x800A9F90, 8};
inline constexpr GlobalF64 ramp_log_factor_f64_800AD910{0x800AD910};
inline constexpr GlobalF64 ramp_fraction_scale_f64_800AD918{0x800AD918};
// Divisors of a chorus's depth: at the effect's creation, and when a depth parameter changes.
inline constexpr GlobalF64 chorus_depth_divisor_f64_800AD8C8{0x800AD8C8};
inline constexpr GlobalF64 chorus_depth_update_divisor_f64_800AD9F0{0x800AD9F0};
// The effect presets by effect type (EffectParameters lists); every type without one of its own
// takes the null preset.
inline constexpr std::uint32_t effect_preset_type1_800A9D00 = 0x800A9D00;
inline constexpr std::uint32_t effect_preset_type2_800A9D68 = 0x800A9D68;
inline constexpr std::uint32_t effect_preset_type3_800A9E18 = 0x800A9E18;
inline constexpr std::uint32_t effect_preset_type4_800A9E40 = 0x800A9E40;
inline constexpr std::uint32_t effect_preset_type5_800A9DF0 = 0x800A9DF0;
inline constexpr std::uint32_t effect_preset_null_800A9E68 = 0x800A9E68;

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
    // StartVoiceWithParams packs its volume, pan and effect mix into the second data word.
    Field<std::int16_t> start_volume() const { return field<std::int16_t>(0x10); }
    Field<std::uint8_t> start_pan() const { return field<std::uint8_t>(0x12); }
    Field<std::uint8_t> start_effect_mix() const { return field<std::uint8_t>(0x13); }
};

// The loop of a sample: its start and end in samples, and how often it plays (-1 for ever).
class SampleLoop : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::int32_t> start() const { return field<std::int32_t>(0x00); }
    Field<std::int32_t> end() const { return field<std::int32_t>(0x04); }
    Field<std::int32_t> count() const { return field<std::int32_t>(0x08); }
};

// An ADPCM loop also holds the decoder's state at the loop start: the 16 samples of the frame
// that holds it.
class AdpcmLoop : public SampleLoop {
public:
    using SampleLoop::SampleLoop;
    static constexpr std::uint32_t state_size = 32;

    std::uint32_t state_address() const { return address() + 0x0C; }
};

// The predictors of an ADPCM sample: order x 16 x count signed halfwords.
class AdpcmBook : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::int32_t> order() const { return field<std::int32_t>(0x00); }
    Field<std::int32_t> predictor_count() const { return field<std::int32_t>(0x04); }
    std::uint32_t coefficients_address() const { return address() + 0x08; }
};

enum class WaveKind : std::uint8_t {
    adpcm = 0,  // 9-byte frames of 16 samples
    raw16 = 1,
};

// A sample of the sound banks (game data).
class WaveTable : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t adpcm_frame_bytes = 9;
    static constexpr std::int32_t adpcm_frame_samples = 16;

    Field<std::uint32_t> base() const { return field<std::uint32_t>(0x00); }  // cartridge address of the data
    // In bytes; an ADPCM table's is cut to whole frames when it is set on a voice.
    Field<std::int32_t> length() const { return field<std::int32_t>(0x04); }
    Field<std::uint8_t> kind() const { return field<std::uint8_t>(0x08); }  // a WaveKind
    Field<std::uint8_t> flags() const { return field<std::uint8_t>(0x09); }
    Field<std::uint32_t> loop() const { return field<std::uint32_t>(0x0C); }  // 0 = none
    Field<std::uint32_t> book() const { return field<std::uint32_t>(0x10); }  // ADPCM only
};

// A voice's first filter upstream: brings the sample's bytes through the driver's DMA routine
// into DMEM (decoding ADPCM there), plays its loop and fills with zeros past its end.
class LoadFilter : public AudioFilter {
public:
    using AudioFilter::AudioFilter;
    static constexpr std::uint32_t size = 72;
    static constexpr std::uint32_t state_size = 32;

    Field<std::uint32_t> decoder_state() const { return field<std::uint32_t>(0x14); }  // a 32-byte block
    Field<std::uint32_t> loop_state() const { return field<std::uint32_t>(0x18); }     // a 32-byte block
    Field<std::int32_t> loop_start() const { return field<std::int32_t>(0x1C); }
    Field<std::uint32_t> loop_end() const { return field<std::uint32_t>(0x20); }  // compared unsigned
    Field<std::int32_t> loops_left() const { return field<std::int32_t>(0x24); }  // -1 for ever, 0 no more
    Field<std::uint32_t> wave_table() const { return field<std::uint32_t>(0x28); }
    Field<std::int32_t> book_bytes() const { return field<std::int32_t>(0x2C); }
    Field<std::uint32_t> dma_routine() const { return field<std::uint32_t>(0x30); }
    Field<std::uint32_t> dma_state() const { return field<std::uint32_t>(0x34); }  // the DMA routine's own
    Field<std::int32_t> position() const { return field<std::int32_t>(0x38); }  // samples produced since the start
    // ADPCM: the next sample's place in its frame (0 = on a frame boundary).
    Field<std::int32_t> frame_position() const { return field<std::int32_t>(0x3C); }
    Field<std::int32_t> first() const { return field<std::int32_t>(0x40); }  // 1: decode from a cleared state
    Field<std::uint32_t> read_position() const { return field<std::uint32_t>(0x44); }  // cartridge address
};

// Plays a voice's samples at its pitch ratio; also the chorus of a delay-line section.
class Resampler : public AudioFilter {
public:
    using AudioFilter::AudioFilter;
    static constexpr std::uint32_t size = 52;
    static constexpr std::uint32_t state_size = 32;

    Field<std::uint32_t> state() const { return field<std::uint32_t>(0x14); }  // a 32-byte block
    Field<float> ratio() const { return field<float>(0x18); }  // input samples per output sample
    Field<std::int32_t> unity_pitch() const { return field<std::int32_t>(0x1C); }  // 1: pass samples through
    Field<float> carry() const { return field<float>(0x20); }  // the input fraction left for the next chunk
    Field<std::int32_t> first() const { return field<std::int32_t>(0x24); }  // 1: resample from a cleared state
    Field<std::uint32_t> reserved_a() const { return field<std::uint32_t>(0x28); }  // 0, not read
    Field<std::uint32_t> reserved_b() const { return field<std::uint32_t>(0x2C); }  // 0, not read
    Field<std::int32_t> motion() const { return field<std::int32_t>(0x30); }  // 1 playing, not read by the pull
};

// One side of an envelope mixer's running ramp: its 16.16 factor per 8 samples and its target.
class VolumeRamp : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::uint16_t> rate_fraction() const { return field<std::uint16_t>(0x00); }
    Field<std::int16_t> rate() const { return field<std::int16_t>(0x02); }  // the integer part
    Field<std::int16_t> target() const { return field<std::int16_t>(0x04); }
};

// A voice's last filter and its entry for changes: walks its queue of timed updates and mixes
// the voice into the main (dry, panned) and aux (wet) buffers with ramped volumes.
class EnvMixer : public AudioFilter {
public:
    using AudioFilter::AudioFilter;
    static constexpr std::uint32_t size = 76;
    static constexpr std::uint32_t state_size = 80;

    Field<std::uint32_t> state() const { return field<std::uint32_t>(0x14); }  // an 80-byte block
    Field<std::int16_t> pan() const { return field<std::int16_t>(0x18); }       // 0 left to 127 right
    Field<std::int16_t> volume() const { return field<std::int16_t>(0x1A); }    // squared
    Field<std::int16_t> left_level() const { return field<std::int16_t>(0x1C); }
    Field<std::int16_t> right_level() const { return field<std::int16_t>(0x1E); }
    Field<std::int16_t> dry() const { return field<std::int16_t>(0x20); }
    Field<std::int16_t> wet() const { return field<std::int16_t>(0x22); }
    VolumeRamp left_ramp() const { return record<VolumeRamp>(0x24); }
    VolumeRamp right_ramp() const { return record<VolumeRamp>(0x2A); }
    Field<std::int32_t> ramp_position() const { return field<std::int32_t>(0x30); }  // samples into the ramp
    Field<std::int32_t> ramp_length() const { return field<std::int32_t>(0x34); }
    // 1: the next span sends the levels and rates afresh.
    Field<std::int32_t> first() const { return field<std::int32_t>(0x38); }
    Field<std::uint32_t> queue_head() const { return field<std::uint32_t>(0x3C); }  // ParamUpdates, 0 = none
    Field<std::uint32_t> queue_tail() const { return field<std::uint32_t>(0x40); }
    Field<std::uint32_t> reserved() const { return field<std::uint32_t>(0x44); }  // 0, not read
    Field<std::int32_t> motion() const { return field<std::int32_t>(0x48); }      // 1 playing
};

// The one-pole low-pass of a delay-line section.
class LowPass : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 48;
    static constexpr std::uint32_t state_size = 8;
    static constexpr std::uint32_t coefficient_count = 16;

    Field<std::int16_t> cutoff() const { return field<std::int16_t>(0x00); }
    Field<std::int16_t> gain() const { return field<std::int16_t>(0x02); }
    Field<std::int16_t> coefficient(std::uint32_t index) const { return field<std::int16_t>(0x08 + 2 * index); }
    Field<std::uint32_t> state() const { return field<std::uint32_t>(0x28); }  // an 8-byte block
    Field<std::int32_t> first() const { return field<std::int32_t>(0x2C); }
};

// One section of the delay-line effect: two taps behind the write position, fed forward and back
// between them, its output tap optionally swept by a chorus and low-passed, added into the result.
class DelaySection : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 40;

    Field<std::uint32_t> input_tap() const { return field<std::uint32_t>(0x00); }  // samples behind
    Field<std::uint32_t> output_tap() const { return field<std::uint32_t>(0x04); }
    Field<std::int16_t> feed_forward() const { return field<std::int16_t>(0x08); }
    Field<std::int16_t> feedback() const { return field<std::int16_t>(0x0A); }
    Field<std::int16_t> gain() const { return field<std::int16_t>(0x0C); }
    Field<float> chorus_rate() const { return field<float>(0x10); }  // modulator step per sample
    Field<float> modulator() const { return field<float>(0x14); }    // a sawtooth between -2 and 2
    Field<std::int32_t> chorus_drift() const { return field<std::int32_t>(0x18); }  // samples the tap moved
    Field<float> chorus_depth() const { return field<float>(0x1C); }                // in samples
    Field<std::uint32_t> lowpass() const { return field<std::uint32_t>(0x20); }     // a LowPass, 0 = none
    Field<std::uint32_t> chorus() const { return field<std::uint32_t>(0x24); }      // a Resampler, 0 = none
};

// The delay-line effect between the aux bus (its source) and the main bus.
class EffectUnit : public AudioFilter {
public:
    using AudioFilter::AudioFilter;
    static constexpr std::uint32_t size = 44;

    Field<std::uint32_t> delay_line() const { return field<std::uint32_t>(0x14); }  // length halfwords
    Field<std::uint32_t> write_position() const { return field<std::uint32_t>(0x18); }  // an address in the line
    Field<std::uint32_t> length() const { return field<std::uint32_t>(0x1C); }          // in samples
    Field<std::uint32_t> sections() const { return field<std::uint32_t>(0x20); }
    Field<std::uint8_t> section_count() const { return field<std::uint8_t>(0x24); }
    Field<std::uint32_t> section_param_handler() const { return field<std::uint32_t>(0x28); }

    DelaySection section(std::uint32_t index) const { return {rdram(), sections().get() + DelaySection::size * index}; }
    std::uint32_t line_end() const { return delay_line().get() + 2 * length().get(); }
};

// An effect's parameters (a preset of the game image, or the configuration's custom list): the
// section count, the line length and eight words per section.
class EffectParameters : public RecordView {
public:
    using RecordView::RecordView;

    class Section : public RecordView {
    public:
        using RecordView::RecordView;

        Field<std::int32_t> input_tap() const { return field<std::int32_t>(0x00); }
        Field<std::int32_t> output_tap() const { return field<std::int32_t>(0x04); }
        Field<std::int32_t> feedback() const { return field<std::int32_t>(0x08); }
        Field<std::int32_t> feed_forward() const { return field<std::int32_t>(0x0C); }
        Field<std::int32_t> gain() const { return field<std::int32_t>(0x10); }
        Field<std::int32_t> chorus_rate() const { return field<std::int32_t>(0x14); }   // 0 = no chorus
        Field<std::int32_t> chorus_depth() const { return field<std::int32_t>(0x18); }
        Field<std::int32_t> cutoff() const { return field<std::int32_t>(0x1C); }  // 0 = no low-pass
    };

    Field<std::int32_t> section_count() const { return field<std::int32_t>(0x00); }
    Field<std::int32_t> length() const { return field<std::int32_t>(0x04); }
    Section section(std::uint32_t index) const { return record<Section>(0x08 + 0x20 * index); }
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
    LoadFilter load_filter() const { return record<LoadFilter>(0x10); }
    Resampler resampler() const { return record<Resampler>(0x58); }
    EnvMixer env_mixer() const { return record<EnvMixer>(env_mixer_offset); }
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

    Field<std::int32_t> driver_voice_count() const { return field<std::int32_t>(0x00); }  // not read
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
