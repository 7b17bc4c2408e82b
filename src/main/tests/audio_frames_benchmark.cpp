/*
 * Measures the two per-buffer steps of the audio path, filling a float block from 16-bit samples
 * and thinning out queued frames in place. Buffers are allocated outside the timed loops, so only
 * the conversion work is counted.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "main/audio_frames.h"

namespace {

using namespace vantor::audio;

// One game audio buffer of a 60 Hz frame at 48 kHz: 800 stereo frames.
constexpr std::size_t samples_per_buffer = 1600;

void BM_fill_block(benchmark::State& state) {
    std::vector<std::int16_t> samples(samples_per_buffer);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(i * 37);
    }
    // The extra floats are the history in front of the converted samples.
    std::vector<float> block(samples_per_buffer + history_floats);
    for (auto _ : state) {
        fill_block(block, samples.data(), samples.size(), 0.8f);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples_per_buffer));
}
BENCHMARK(BM_fill_block);

void BM_keep_every_second_frame(benchmark::State& state) {
    std::vector<float> region(samples_per_buffer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(keep_every_nth_frame(region.data(), region.size() * sizeof(float), 1));
    }
    // Counts stereo frames, 800 per pass, where the benchmark above counts 1600 single samples.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples_per_buffer / 2));
}
BENCHMARK(BM_keep_every_second_frame);

}  // namespace
