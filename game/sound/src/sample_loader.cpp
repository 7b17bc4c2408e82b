// The two upstream filters of every voice: the load filter, which brings a sample's bytes from
// the cartridge through the driver's DMA routine into DMEM (decoded there for ADPCM), plays its
// loop and clears past its end; and the resampler, which turns them into the envelope mixer's
// samples at the voice's pitch ratio. Both only write commands and keep their places in their
// records.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/synthesizer.h"
#include "vantor/console_math.h"
#include "vantor/rdram.h"
#include "vantor/translated_code.h"

using namespace game;

namespace {

using namespace game::audio;

constexpr std::int32_t frame_samples = WaveTable::adpcm_frame_samples;
constexpr std::int32_t frame_bytes = WaveTable::adpcm_frame_bytes;
// The bytes of a decoded frame in DMEM, and of the decoder state before a decode's output.
constexpr std::int32_t decoded_frame_bytes = 2 * frame_samples;

std::int32_t frames_for(std::int32_t samples) { return (samples + frame_samples - 1) >> 4; }

// Asks the loader's DMA routine for `bytes` from the read position; the RDRAM address (physical,
// any alignment) where they are this frame.
std::uint32_t fetch(std::uint8_t* rdram, vantor::RegisterContext* ctx, const LoadFilter& loader, std::int32_t bytes) {
    return call(rdram, ctx, loader.dma_routine().get(), loader.read_position().get(), bytes, loader.dma_state().get());
}

// Whether the `samples` asked for pass the loop end while the sample still loops.
bool reaches_loop_end(const LoadFilter& loader, std::int32_t samples) {
    return loader.loop_end().get() < static_cast<std::uint32_t>(clock_sum(samples, loader.position().get())) &&
           loader.loops_left().get() != 0;
}

// The samples of the next pass through the loop body, at most `samples`.
std::int32_t loop_pass(const LoadFilter& loader, std::int32_t samples) {
    const std::uint32_t body = loader.loop_end().get() - static_cast<std::uint32_t>(loader.loop_start().get());
    return static_cast<std::int32_t>(std::min(static_cast<std::uint32_t>(samples), body));
}

// One more pass through the loop, unless it plays for ever or no more.
void count_loop_pass(const LoadFilter& loader) {
    const std::int32_t left = loader.loops_left().get();
    if (left != -1 && left != 0) {
        loader.loops_left().set(left - 1);
    }
}

// Takes the loop fields from the table's loop record, or clears them without one.
void take_loop(std::uint8_t* rdram, const LoadFilter& loader, const WaveTable& table) {
    const SampleLoop loop{rdram, table.loop().get()};
    const bool looped = loop.address() != 0;
    loader.loop_start().set(looped ? loop.start().get() : 0);
    loader.loop_end().set(looped ? static_cast<std::uint32_t>(loop.end().get()) : 0);
    loader.loops_left().set(looped ? loop.count().get() : 0);
}

bool has_loop_record(const WaveTable& table) {
    const auto kind = static_cast<WaveKind>(table.kind().get());
    return (kind == WaveKind::adpcm || kind == WaveKind::raw16) && table.loop().get() != 0;
}

// Has decode_adpcm_chunk write one decode run of `samples` to the DMEM offset `output`, after
// loading `bytes` of frames; it takes its arguments in s0-s6 (the caller keeps a SavedRegisters).
void decode_run(std::uint8_t* rdram, vantor::RegisterContext* ctx, CommandWriter& writer, const LoadFilter& loader,
                std::int32_t bytes, std::uint32_t flags, std::int32_t output, std::int32_t samples) {
    ctx->r16 = vantor::sign_extend32(writer.position());
    ctx->r17 = bytes;
    ctx->r18 = vantor::sign_extend32(loader.address());
    ctx->r19 = 0;  // the frames' DMEM offset
    ctx->r20 = vantor::sign_extend32(flags);
    ctx->r21 = static_cast<std::int16_t>(output);
    ctx->r22 = samples;
    writer = CommandWriter{rdram, call(rdram, ctx, decode_adpcm_chunk)};
}

// Where a decode's samples start after its output offset: past the consumed part of the frame
// the state holds (all of it on a frame boundary).
std::int32_t decoded_start(std::int32_t frame_position) {
    return frame_position != 0 ? 2 * frame_position : decoded_frame_bytes;
}

// The ADPCM pull up to and through the loop end: the part up to the end, then the loop body
// again and again, each pass decoded at an aligned scratch offset past what is assembled and
// moved behind it.
void pull_adpcm_loop(std::uint8_t* rdram, vantor::RegisterContext* ctx, CommandWriter& writer,
                     const LoadFilter& loader, const WaveTable& table, const Field<std::int16_t>& output,
                     std::int32_t samples, std::int32_t carry) {
    std::int32_t want = static_cast<std::int32_t>(loader.loop_end().get()) - loader.position().get();
    std::int32_t frames = frames_for(std::max(0, want - carry));
    decode_run(rdram, ctx, writer, loader, frame_bytes * frames, static_cast<std::uint32_t>(loader.first().get()),
               output.get(), std::max(0, want - carry));
    output.set(static_cast<std::int16_t>(output.get() + decoded_start(loader.frame_position().get())));

    const std::int32_t loop_start = loader.loop_start().get();
    loader.frame_position().set(loop_start & (frame_samples - 1));
    // The frame holding the loop start comes from the loop record's state; decoding goes on after it.
    loader.read_position().set(table.base().get() +
                               static_cast<std::uint32_t>(frame_bytes * (loop_start >> 4) + frame_bytes));
    loader.position().set(loop_start);
    for (std::int32_t at = output.get(); want < samples;) {
        const std::int32_t scratch = (at + decoded_frame_bytes * (frames + 1)) & ~(decoded_frame_bytes - 1);
        const std::int32_t destination = at + 2 * want;
        samples -= want;
        count_loop_pass(loader);
        want = loop_pass(loader, samples);
        const std::int32_t frame_position = loader.frame_position().get();
        std::int32_t t = want + frame_position - frame_samples;
        if (t < 0) {
            t = 0;
            frames = 0;
        } else {
            frames = frames_for(t);
        }
        decode_run(rdram, ctx, writer, loader, frame_bytes * frames,
                   static_cast<std::uint32_t>(loader.first().get()) | flag_loop, scratch, t);
        writer.dmem_move(static_cast<std::uint32_t>(scratch + 2 * frame_position),
                         static_cast<std::uint32_t>(destination), static_cast<std::uint32_t>(2 * want));
        at = destination;
    }
    loader.frame_position().set((loader.frame_position().get() + samples) & (frame_samples - 1));
    loader.position().set(loader.position().get() + samples);
    loader.read_position().set(loader.read_position().get() + static_cast<std::uint32_t>(frame_bytes * frames));
}

// The ADPCM pull that stays before the loop end (or plays no loop): the frames it needs, with
// zeros for those past the sample's end.
void pull_adpcm(std::uint8_t* rdram, vantor::RegisterContext* ctx, CommandWriter& writer, const LoadFilter& loader,
                const WaveTable& table, const Field<std::int16_t>& output, std::int32_t samples,
                std::int32_t carry) {
    const std::int32_t frames = frames_for(std::max(0, samples - carry));
    std::int32_t bytes = frame_bytes * frames;
    const std::uint32_t end = table.base().get() + static_cast<std::uint32_t>(table.length().get());
    const std::int32_t over =
        std::max(0, static_cast<std::int32_t>(loader.read_position().get() + static_cast<std::uint32_t>(bytes) - end));
    std::int32_t zeros = frame_samples * static_cast<std::int32_t>(static_cast<std::uint32_t>(over) / frame_bytes);
    zeros = std::min(zeros, frames * frame_samples + carry);
    bytes -= over;

    const bool decoded = (zeros & ~(frame_samples - 1)) < samples;
    if (decoded) {
        const std::int32_t frame_position = loader.frame_position().get();
        decode_run(rdram, ctx, writer, loader, bytes, static_cast<std::uint32_t>(loader.first().get()), output.get(),
                   frames * frame_samples - zeros);
        output.set(static_cast<std::int16_t>(output.get() + decoded_start(frame_position)));
        loader.frame_position().set((samples + frame_position) & (frame_samples - 1));
        loader.position().set(loader.position().get() + samples);
    } else {
        loader.frame_position().set(0);
    }
    loader.read_position().set(loader.read_position().get() + static_cast<std::uint32_t>(frame_bytes * frames));
    if (zeros != 0) {
        loader.frame_position().set(0);
        const std::int32_t start = decoded ? 2 * (frames * frame_samples + carry - zeros) : 0;
        writer.clear(static_cast<std::uint32_t>(output.get() + start), static_cast<std::uint32_t>(2 * zeros));
    }
}

// Loads `bytes` of raw samples from the read position to the DMEM offset `at`; the bytes land
// `align` (the returned misalignment of their RDRAM address) further on.
std::uint32_t load_raw(std::uint8_t* rdram, vantor::RegisterContext* ctx, CommandWriter& writer,
                       const LoadFilter& loader, std::int32_t at, std::int32_t bytes) {
    const std::uint32_t address = fetch(rdram, ctx, loader, bytes);
    const std::uint32_t align = address & 7;
    writer.set_buffer(static_cast<std::uint32_t>(at), 0, ((static_cast<std::uint32_t>(bytes) + align) & ~7u) + 8);
    writer.load(address - align);
    return align;
}

// The raw pull through the loop end: up to the end, then the loop body as often as it fits, each
// pass loaded at the next 8-byte boundary and moved behind what is assembled when it lands apart.
void pull_raw_loop(std::uint8_t* rdram, vantor::RegisterContext* ctx, CommandWriter& writer, const LoadFilter& loader,
                   const WaveTable& table, const Field<std::int16_t>& output, std::int32_t samples) {
    std::int32_t want = static_cast<std::int32_t>(loader.loop_end().get()) - loader.position().get();
    const std::uint32_t align = want >= 1 ? load_raw(rdram, ctx, writer, loader, output.get(), 2 * want) : 0;
    output.set(static_cast<std::int16_t>(output.get() + static_cast<std::int32_t>(align)));
    const std::int32_t loop_start = loader.loop_start().get();
    loader.position().set(loop_start);
    loader.read_position().set(table.base().get() + 2 * static_cast<std::uint32_t>(loop_start));
    for (std::int32_t at = output.get(); want < samples;) {
        at += 2 * want;
        samples -= want;
        count_loop_pass(loader);
        want = loop_pass(loader, samples);
        const std::int32_t pad = (at & 7) != 0 ? 8 - (at & 7) : 0;
        const std::uint32_t pass_align = load_raw(rdram, ctx, writer, loader, at + pad, 2 * want);
        if (pass_align != 0 || pad != 0) {
            writer.dmem_move(static_cast<std::uint32_t>(at + pad) + pass_align, static_cast<std::uint32_t>(at),
                             static_cast<std::uint32_t>(2 * want));
        }
    }
    loader.position().set(loader.position().get() + samples);
    loader.read_position().set(loader.read_position().get() + 2 * static_cast<std::uint32_t>(samples));
}

// The raw pull before the loop end (or without a loop): the valid bytes, and zeros past the end.
void pull_raw(std::uint8_t* rdram, vantor::RegisterContext* ctx, CommandWriter& writer, const LoadFilter& loader,
              const WaveTable& table, const Field<std::int16_t>& output, std::int32_t samples) {
    const std::int32_t bytes = 2 * samples;
    const std::uint32_t end = table.base().get() + static_cast<std::uint32_t>(table.length().get());
    std::int32_t over = static_cast<std::int32_t>(loader.read_position().get() + static_cast<std::uint32_t>(bytes) - end);
    over = std::max(0, over);
    if (over > bytes) {
        over = bytes;
    }
    if (bytes - over > 0) {
        const std::uint32_t align = samples >= 1 ? load_raw(rdram, ctx, writer, loader, output.get(), bytes - over) : 0;
        output.set(static_cast<std::int16_t>(output.get() + static_cast<std::int32_t>(align)));
        loader.position().set(loader.position().get() + samples);
    }
    loader.read_position().set(loader.read_position().get() + static_cast<std::uint32_t>(bytes));
    if (over != 0) {
        writer.clear(static_cast<std::uint32_t>(output.get() + std::max(0, bytes - over)),
                     static_cast<std::uint32_t>(over));
    }
}

}  // namespace

// Sets a resampler up from the heap: at a ratio of 1.0, stopped, starting from a cleared state.
GAME_FUNCTION(init_resampler) {
    const Resampler resampler{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t heap = argument(rdram, ctx, 1);
    call(rdram, ctx, init_filter, resampler.address(), address::resampler_pull, address::func_80059160,
         FilterKind::resampler);
    resampler.state().set(allocate_from_heap(rdram, ctx, heap, 1, Resampler::state_size));
    resampler.first().set(1);
    resampler.motion().set(0);
    resampler.unity_pitch().set(0);
    resampler.reserved_a().set(0);
    resampler.reserved_b().set(0);
    resampler.carry().set(0.0f);
    resampler.ratio().set(1.0f);
}

// Sets a load filter up from the heap with the driver's DMA routine; its sample comes with the
// first start.
GAME_FUNCTION(init_load_filter) {
    const auto [loader_address, dma_setup, heap] = arguments<std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const LoadFilter loader{rdram, loader_address};
    call(rdram, ctx, init_filter, loader.address(), address::adpcm_pull, address::load_filter_set_param,
         FilterKind::load);
    loader.decoder_state().set(allocate_from_heap(rdram, ctx, heap, 1, LoadFilter::state_size));
    loader.loop_state().set(allocate_from_heap(rdram, ctx, heap, 1, LoadFilter::state_size));
    loader.dma_routine().set(call(rdram, ctx, dma_setup, loader.dma_state().address()));
    loader.frame_position().set(0);
    loader.first().set(1);
    loader.read_position().set(0);
}

// A load filter's parameters: Reset rewinds it to its sample's start (the loop count restored),
// SetWaveTable gives it a sample and the pull handler of its kind.
GAME_FUNCTION(load_filter_set_param) {
    const LoadFilter loader{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t value = argument(rdram, ctx, 2);
    switch (static_cast<FilterParam>(argument(rdram, ctx, 1))) {
        case FilterParam::reset: {
            loader.frame_position().set(0);
            loader.first().set(1);
            loader.position().set(0);
            if (const WaveTable table{rdram, loader.wave_table().get()}; table.address() != 0) {
                loader.read_position().set(table.base().get());
                if (has_loop_record(table)) {
                    loader.loops_left().set(SampleLoop{rdram, table.loop().get()}.count().get());
                }
            }
            break;
        }
        case FilterParam::set_wave_table: {
            const WaveTable table{rdram, value};
            loader.wave_table().set(table.address());
            loader.position().set(0);
            loader.read_position().set(table.base().get());
            switch (static_cast<WaveKind>(table.kind().get())) {
                case WaveKind::adpcm: {
                    loader.pull_handler().set(address::adpcm_pull);
                    table.length().set(table.length().get() / frame_bytes * frame_bytes);
                    const AdpcmBook book{rdram, table.book().get()};
                    loader.book_bytes().set(static_cast<std::int32_t>(static_cast<std::uint32_t>(book.order().get()) *
                                                                      16u *
                                                                      static_cast<std::uint32_t>(book.predictor_count().get())));
                    take_loop(rdram, loader, table);
                    if (const AdpcmLoop loop{rdram, table.loop().get()}; loop.address() != 0) {
                        call(rdram, ctx, audio_copy_bytes, loop.state_address(), loader.loop_state().get(),
                             AdpcmLoop::state_size);
                    }
                    break;
                }
                case WaveKind::raw16:
                    loader.pull_handler().set(address::raw16_pull);
                    take_loop(rdram, loader, table);
                    break;
                default:
                    break;  // no pull handler of its own: the previous one stays
            }
            break;
        }
        default:
            break;
    }
    set_result(ctx, 0);
}

// Writes the commands that bring a2 16-bit raw samples to the DMEM offset at a1 (which moves
// past the loads' misalignment): through the loop as often as it plays, zeros past the end.
GAME_FUNCTION(raw16_pull) {
    const PullArguments pull = pull_arguments(rdram, ctx);
    if (pull.samples == 0) {
        set_result(ctx, pull.commands);
        return;
    }
    const LoadFilter loader{rdram, pull.filter};
    const WaveTable table{rdram, loader.wave_table().get()};
    const Field<std::int16_t> output{rdram, pull.offset_address};
    CommandWriter writer{rdram, pull.commands};
    if (reaches_loop_end(loader, pull.samples)) {
        pull_raw_loop(rdram, ctx, writer, loader, table, output, pull.samples);
    } else {
        pull_raw(rdram, ctx, writer, loader, table, output, pull.samples);
    }
    set_result(ctx, writer.position());
}

// Writes one ADPCM decode run: the load of s1 bytes of frames to the DMEM offset s3 (none for 0),
// the loop state when the flags s4 ask for it, and the decode of s6 samples to the DMEM offset
// s5, for the loader s2 at the command address s0; v0 = the address after them.
GAME_FUNCTION(decode_adpcm_chunk) {
    CommandWriter writer{rdram, static_cast<std::uint32_t>(ctx->r16)};
    const auto bytes = static_cast<std::int32_t>(ctx->r17);
    const LoadFilter loader{rdram, static_cast<std::uint32_t>(ctx->r18)};
    const auto input = static_cast<std::uint32_t>(ctx->r19);
    const auto flags = static_cast<std::uint32_t>(ctx->r20);
    const auto output = static_cast<std::uint32_t>(ctx->r21);
    const auto samples = static_cast<std::uint32_t>(ctx->r22);
    std::uint32_t align = 0;
    if (bytes >= 1) {
        const std::uint32_t address = fetch(rdram, ctx, loader, bytes);
        align = address & 7;
        writer.set_buffer(input, 0, ((static_cast<std::uint32_t>(bytes) + align) & ~7u) + 8);
        writer.load(address - align);
    }
    if ((flags & flag_loop) != 0) {
        writer.set_loop(loader.loop_state().get() & physical_mask);
    }
    writer.set_buffer(input + align, output, 2 * (samples & 0x7FFF));
    writer.decode_adpcm(flags, loader.decoder_state().get() & physical_mask);
    loader.first().set(0);
    set_result(ctx, writer.position());
}

// Writes the commands that decode a2 ADPCM samples for the DMEM offset at a1 (which moves to
// where they start): the codebook, the frames they need, through the loop as often as it plays,
// zeros past the end.
GAME_FUNCTION(adpcm_pull) {
    const PullArguments pull = pull_arguments(rdram, ctx);
    if (pull.samples == 0) {
        set_result(ctx, pull.commands);
        return;
    }
    const SavedRegisters saved{ctx};
    const LoadFilter loader{rdram, pull.filter};
    const WaveTable table{rdram, loader.wave_table().get()};
    const Field<std::int16_t> output{rdram, pull.offset_address};
    CommandWriter writer{rdram, pull.commands};
    writer.load_table(static_cast<std::uint32_t>(loader.book_bytes().get()),
                      AdpcmBook{rdram, table.book().get()}.coefficients_address() & physical_mask);
    // Samples still waiting in the partly used frame that the decoder state holds.
    const std::int32_t carry = loader.frame_position().get() != 0 ? frame_samples - loader.frame_position().get() : 0;
    if (reaches_loop_end(loader, pull.samples)) {
        pull_adpcm_loop(rdram, ctx, writer, loader, table, output, pull.samples, carry);
    } else {
        pull_adpcm(rdram, ctx, writer, loader, table, output, pull.samples, carry);
    }
    set_result(ctx, writer.position());
}

// The resampler's parameters: its source, its pitch and unity flag; Reset and Start also reach
// the loader, and the loader's own codes pass through.
GAME_FUNCTION(func_80059160) {
    const Resampler resampler{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t code = argument(rdram, ctx, 1);
    const std::uint32_t value = argument(rdram, ctx, 2);
    const std::uint32_t source = resampler.source().get();
    const auto pass_on = [&](std::uint32_t passed_code, std::uint32_t passed_value) {
        if (source != 0) {
            set_filter_param(rdram, ctx, source, static_cast<FilterParam>(passed_code), passed_value);
        }
    };
    // The game's jump table covers SetSource to Start behind a range test.
    if (code - 1 > 8) {
        pass_on(code, value);
        set_result(ctx, 0);
        return;
    }
    switch (static_cast<FilterParam>(code)) {
        case FilterParam::set_source:
            resampler.source().set(value);
            break;
        case FilterParam::reset:
            resampler.first().set(1);
            resampler.motion().set(0);
            resampler.unity_pitch().set(0);
            resampler.carry().set(0.0f);
            pass_on(code, 0);
            break;
        case FilterParam::set_pitch:
            resampler.ratio().set(std::bit_cast<float>(value));
            break;
        case FilterParam::set_unity_pitch:
            resampler.unity_pitch().set(1);
            break;
        case FilterParam::start:
            resampler.motion().set(1);
            pass_on(code, 0);
            break;
        case FilterParam::add_source:
        case FilterParam::add_update:
        case FilterParam::set_wave_table:
        case FilterParam::set_output_address:
            pass_on(code, value);
            break;
        default:
            vantor::switch_error("func_80059160", 0x80059188, 0x800AD8D0);
    }
    set_result(ctx, 0);
}

// Writes the commands that turn the loader's samples into a2 samples at the pitch ratio for the
// DMEM offset at a1; at unity pitch the loader's samples are moved there as they are.
GAME_FUNCTION(resampler_pull) {
    const PullArguments pull = pull_arguments(rdram, ctx);
    const Resampler resampler{rdram, pull.filter};
    // The loader's output buffer.
    StackFrame frame{ctx, 0x18};
    const Field<std::int16_t> input{rdram, frame.address(0x10)};
    input.set(static_cast<std::int16_t>(dmem::voice_input));
    if (pull.samples == 0) {
        set_result(ctx, pull.commands);
        return;
    }
    const auto output = static_cast<std::uint32_t>(std::int32_t{Field<std::int16_t>{rdram, pull.offset_address}.get()});
    if (resampler.unity_pitch().get() != 0) {
        CommandWriter writer{rdram, pull_filter(rdram, ctx, resampler.source().get(), input.address(), pull.samples,
                                                pull.sample_offset, pull.commands)};
        writer.dmem_move(static_cast<std::uint32_t>(std::int32_t{input.get()}), output, pull.bytes());
        set_result(ctx, writer.position());
        return;
    }
    float ratio = resampler.ratio().get();
    if (static_cast<double>(ratio) > highest_pitch_ratio_f64_800AD8F8.get(rdram)) {
        ratio = pitch_ratio_clamp_f32_800AD900.get(rdram);
    }
    // The ratio the command carries, 1.15.
    const std::int32_t increment = vantor::trunc_to_s32(ratio * 32768.0f);
    ratio = static_cast<float>(increment) / 32768.0f;
    resampler.ratio().set(ratio);
    const float wanted = static_cast<float>(pull.samples) * ratio + resampler.carry().get();
    const std::int32_t whole = vantor::trunc_to_s32(wanted);
    resampler.carry().set(wanted - static_cast<float>(whole));

    CommandWriter writer{rdram, pull_filter(rdram, ctx, resampler.source().get(), input.address(), whole,
                                            pull.sample_offset, pull.commands)};
    writer.set_buffer(static_cast<std::uint32_t>(std::int32_t{input.get()}), output, pull.bytes());
    writer.resample(static_cast<std::uint32_t>(resampler.first().get()), static_cast<std::uint32_t>(increment),
                    physical_address(rdram, ctx, resampler.state().get()));
    resampler.first().set(0);
    set_result(ctx, writer.position());
}

// Copies a2 bytes from a0 to a1, one at a time upwards.
GAME_FUNCTION(audio_copy_bytes) {
    const auto [source, destination, count] = arguments<std::uint32_t, std::uint32_t, std::int32_t>(rdram, ctx);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto offset = static_cast<std::uint32_t>(i);
        vantor::write_u8(rdram, destination + offset, vantor::read_u8(rdram, source + offset));
    }
}
