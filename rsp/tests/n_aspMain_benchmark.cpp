// One audio frame as the game's synthesiser builds it: 17 ADPCM voices decoded, resampled and
// envelope-mixed into the main and aux buses, the aux bus mixed into the main one, and the result
// interleaved and saved, in chunks of at most 160 samples, for a 736-sample stereo frame at
// 44100 Hz. Reports how many times faster than real time the task runs.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "rsp/n_aspMain.h"
#include "testsupport/audio_microcode_data.h"
#include "vantor/rdram.h"
#include "vantor/rsp.h"

namespace {

using namespace testsupport::audio_microcode;

constexpr int voices = 17;
// The frame splits into chunks of 160, 160, 160, 160 and 96 samples, so the short last chunk is
// measured too.
constexpr int frame_samples = 736;
constexpr double output_rate = 44100.0;

// Physical RDRAM layout of the benchmark.
constexpr std::uint32_t ucode_data = 0x010000;
constexpr std::uint32_t list_base = 0x020000;
constexpr std::uint32_t output = 0x040000;
constexpr std::uint32_t codebooks = 0x050000;  // 128 bytes per voice
constexpr std::uint32_t states = 0x060000;     // 256 bytes per voice: ADPCM, resampler, envelope
// Seventeen voices end at 0x210000, well inside the 8 MiB of `AudioFrame::rdram`.
constexpr std::uint32_t samples = 0x100000;    // 64 KiB of ADPCM frames per voice

// DMEM buffers of the synthesiser (offsets from 0x5C0).
constexpr std::uint16_t compressed = 0x000, decoded = 0x140, resampled = 0x000;
// Each bus takes 0x140 bytes, which is 160 samples of 16 bits: main_left ends at 0x580, where
// main_right begins. A longer chunk would run one bus into the next.
constexpr std::uint16_t main_left = 0x440, main_right = 0x580, aux_left = 0x6C0, aux_right = 0x800;

struct AudioFrame {
    std::vector<std::uint8_t> rdram = std::vector<std::uint8_t>(8u << 20);
    vantor::OSTask task{};

    void write_u32(std::uint32_t physical, std::uint32_t value) {
        vantor::write_u32(rdram.data(), vantor::kseg0_base + physical, value);
    }
    void write_bytes(std::uint32_t physical, const std::vector<std::uint8_t>& bytes) {
        vantor::copy_to_rdram(rdram.data(), vantor::kseg0_base + physical, bytes.data(), bytes.size());
    }

    // Builds everything a run needs once: codebooks and ADPCM data per voice, then the command
    // list, then the task that points at it.
    AudioFrame() {
        // The fixed seed gives every run the same data, so timings can be compared.
        std::mt19937 random(2024);
        write_bytes(ucode_data, microcode_data());
        for (int v = 0; v < voices; ++v) {
            // Four predictors of a gentle second-order filter, and random frames at moderate scales.
            std::vector<std::uint8_t> book(128);
            // 64 coefficients are four predictors of two rows of eight, stored high byte first: -2
            // becomes FF FE.
            for (int i = 0; i < 64; ++i) {
                const int value = std::uniform_int_distribution<int>(-2500, 2500)(random);
                book[2 * i] = static_cast<std::uint8_t>(value >> 8);
                book[2 * i + 1] = static_cast<std::uint8_t>(value);
            }
            write_bytes(codebooks + 128 * v, book);
            std::vector<std::uint8_t> frames(0x10000);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                frames[i] = static_cast<std::uint8_t>(random());
                // Every ninth byte is a frame header: the scale, 0 to 9, in the upper four bits
                // and the predictor in the lower. The predictor must stay below 4, the number the
                // codebook holds.
                if (i % 9 == 0) {
                    frames[i] = static_cast<std::uint8_t>((random() % 10) << 4 | (random() % 4));
                }
            }
            write_bytes(samples + 0x10000 * v, frames);
        }

        std::vector<Command> list;
        // Bytes of ADPCM consumed per voice, kept across chunks and always a multiple of 9 so that
        // a chunk starts on a frame header.
        std::uint32_t read_position[voices] = {};
        for (int done = 0, chunk = 0; done < frame_samples; ++chunk) {
            const int k = std::min(160, frame_samples - done);
            const auto bytes = static_cast<std::uint16_t>(2 * k);
            list.push_back(command(op_segment, 0, 0, 0));
            // The voices add into these buses, so they must be silent before the first voice of
            // each chunk.
            for (std::uint16_t bus : {main_left, main_right, aux_left, aux_right}) {
                list.push_back(command(op_clearbuff, 0, bus, bytes));
            }
            for (int v = 0; v < voices; ++v) {
                const std::uint32_t state = states + 256 * v;
                // From 0x6000 (0.75 input samples per output sample) for voice 0 to 0xF000 (1.875)
                // for voice 16, which still fits 16 bits.
                const std::uint16_t pitch = static_cast<std::uint16_t>(0x6000 + v * 0x0900);
                // Voice 0 in a full chunk: 160 * 0.75 + 4 = 124 samples, rounded up to 8 frames of
                // 16, or 72 bytes. Voice 16 needs 304 samples, 19 frames, and their 608 decoded
                // bytes fit between 0x140 and 0x440.
                const std::uint32_t needed = (static_cast<std::uint32_t>(k) * pitch >> 15) + 4;  // 1.15
                const std::uint32_t frame_count = (needed + 15) / 16;
                const std::uint32_t source = samples + 0x10000 * v + read_position[v];
                read_position[v] += 9 * frame_count;
                const bool first = chunk == 0;

                list.push_back(command(op_loadadpcm, 0, 128, codebooks + 128 * v));
                // The extra 15 before rounding down leaves room for the up to 7 bytes that come
                // before `source` once its address is aligned: 72 bytes become 80.
                list.push_back(setbuff(compressed, 0, static_cast<std::uint16_t>((9 * frame_count + 15) & ~7u)));
                // DMA ignores the low three address bits, so the load starts at the aligned
                // address and the next command adds the remainder back. Voice 1 uses 81 bytes in
                // its first chunk, so its second loads from byte 80 and decodes from DMEM offset
                // 1.
                list.push_back(command(op_loadbuff, 0, 0, source & ~7u));
                list.push_back(setbuff(static_cast<std::uint16_t>(compressed + (source & 7)), decoded,
                                       static_cast<std::uint16_t>(32 * frame_count)));
                // The flag 0x01 goes only with a voice's first chunk; later ones carry on from the
                // state saved at this address.
                list.push_back(command(op_adpcm, first ? 0x01 : 0x00, 0, state));
                // The resampled output goes over the compressed bytes at offset 0, which are
                // finished with once the voice is decoded.
                list.push_back(setbuff(decoded + 32, resampled, bytes));
                list.push_back(command(op_resample, first ? 0x01 : 0x00, pitch, state + 0x20));
                list.push_back(setbuff(resampled, main_left, bytes));
                list.push_back(setbuff_aux(main_right, aux_left, aux_right));
                // Volumes are sent in the first chunk only. Later chunks depend on the envelope
                // state at `state + 0x40`, so that address must stay the same for a voice and
                // differ between voices.
                if (first) {
                    list.push_back(command(op_setvol, 0x06, 0x3000 + 0x100 * v, 0));
                    list.push_back(command(op_setvol, 0x04, 0x2800 + 0x80 * v, 0));
                    list.push_back(command(op_setvol, 0x02, 0x7000, 0x00010200));
                    list.push_back(command(op_setvol, 0x00, 0x1000, 0x0000F800));
                    list.push_back(command(op_setvol, 0x08, 0x6000, 0x2000));
                }
                list.push_back(command(op_envmixer, first ? 0x09 : 0x08, 0, state + 0x40));
            }
            // Only the count matters here, since the mixer commands carry their own addresses:
            // source in the upper half, destination in the lower.
            list.push_back(setbuff(0, 0, bytes));
            list.push_back(command(op_mixer, 0, 0x7FFF, std::uint32_t{aux_left} << 16 | main_left));
            list.push_back(command(op_mixer, 0, 0x7FFF, std::uint32_t{aux_right} << 16 | main_right));
            list.push_back(setbuff(0, 0, bytes));
            // Interleaving writes up to 640 bytes from offset 0, over the voice buffers but short
            // of main_left at 0x440, so it must come after the last voice.
            list.push_back(command(op_interleave, 0, 0, std::uint32_t{main_left} << 16 | main_right));
            list.push_back(setbuff(0, 0, static_cast<std::uint16_t>(2 * bytes)));
            // A stereo sample is 4 bytes, so chunks land back to back: the second, at sample 160,
            // goes to output + 640.
            list.push_back(command(op_savebuff, 0, 0, output + 4 * done));
            done += k;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            write_u32(list_base + 8 * static_cast<std::uint32_t>(i), list[i].w0);
            write_u32(list_base + 8 * static_cast<std::uint32_t>(i) + 4, list[i].w1);
        }

        task.type = 2;
        task.ucode_data = ucode_data;
        task.data_ptr = list_base;
        task.data_size = static_cast<std::uint32_t>(8 * list.size());
    }
};

void audio_frame_of_17_voices(benchmark::State& state) {
    // The microcode is chosen without looking at the task; registration must come before the first
    // `run_task`.
    vantor::rsp::set_callbacks({[](const vantor::OSTask*) -> vantor::rsp::Microcode* { return &rsp::n_aspMain; }});
    // Built outside the loop, so making the data and the list is not timed.
    AudioFrame frame;
    for (auto _ : state) {
        if (!vantor::rsp::run_task(frame.rdram.data(), &frame.task)) {
            state.SkipWithError("the audio task failed");
            // `SkipWithError` does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(frame.rdram.data());
        benchmark::ClobberMemory();
    }
    state.counters["commands"] = static_cast<double>(frame.task.data_size / 8);
    // Seconds of audio per frame, as a rate over the measured time: times faster than real time.
    state.counters["x_realtime"] =
        benchmark::Counter(frame_samples / output_rate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(audio_frame_of_17_voices)->Unit(benchmark::kMicrosecond);

}  // namespace
