/*
 * Stateless arithmetic for the audio output: it turns 16-bit samples into floats, picks the part
 * of a converted block to queue, thins that part when much is already queued, and reports the
 * queue's length in game frames.
 */
#include "main/audio_frames.h"

namespace vantor::audio {

std::uint32_t skip_value(std::uint32_t device_rate, std::uint32_t game_rate) {
    return game_rate == 0 ? 0 : static_cast<std::uint32_t>(std::uint64_t{device_rate} * 4 / game_rate);
}

// Swaps the two samples of each pair and scales them to half range: -32768 at volume 1 becomes
// -0.5. The first `history_floats` floats are the caller's to fill.
void fill_block(std::span<float> block, const std::int16_t* samples, std::size_t count, float volume) {
    float* out = block.data() + history_floats;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        out[i] = samples[i + 1] / 65536.0f * volume;
        out[i + 1] = samples[i] / 65536.0f * volume;
    }
    // An odd count leaves its last sample without a partner; it still takes its slot.
    if (count % 2 != 0) {
        out[count - 1] = 0.0f;
    }
}

// A skip of 4 starts 4 floats (16 bytes) in and cuts 32 bytes in all, so 16 bytes also go from the
// end.
QueueRegion queue_region(std::size_t converted_bytes, std::uint32_t skip) {
    const std::size_t cut = std::size_t{8} * skip;
    return {skip, converted_bytes > cut ? converted_bytes - cut : 0};
}

std::uint32_t queued_periods(std::size_t queued_bytes, std::uint32_t game_rate) {
    if (game_rate == 0) {
        return 0;
    }
    const std::uint64_t queued_us = std::uint64_t{queued_bytes / frame_bytes} * 1'000'000 / game_rate;
    return static_cast<std::uint32_t>(queued_us / 100'000);
}

std::size_t keep_every_nth_frame(float* region, std::size_t byte_length, std::uint32_t periods) {
    if (periods == 0) {
        return byte_length;
    }
    // A shift as wide as the length itself leaves nothing; wider shifts are not defined.
    if (periods >= sizeof(std::size_t) * 8) {
        return 0;
    }
    const std::size_t step = std::size_t{1} << periods;
    const std::size_t frames = (byte_length / step) / frame_bytes;
    // Frame 0 is already in place, and each read lies ahead of its write. With `periods` 2, 8
    // frames shrink to frames 0 and 4.
    for (std::size_t j = 1; j < frames; ++j) {
        region[2 * j] = region[2 * j * step];
        region[2 * j + 1] = region[2 * j * step + 1];
    }
    return frames * frame_bytes;
}

// Holds back one sixtieth of a second: 9600 bytes at game rate 32000 and device rate 48000 scale
// to 6400, less 8 * 533 leaves 2136, so 267 frames.
std::uint32_t frames_remaining(std::size_t queued_bytes, std::uint32_t game_rate, std::uint32_t device_rate) {
    if (device_rate == 0) {
        return 0;
    }
    const std::uint64_t game_bytes = std::uint64_t{queued_bytes} * game_rate * 2 / device_rate;
    const std::uint64_t halves = game_bytes / 2;
    const std::uint64_t one_frame = std::uint64_t{8} * (game_rate / 60);
    if (halves <= one_frame) {
        return 0;
    }
    return static_cast<std::uint32_t>((halves - one_frame) / 8);
}

}  // namespace vantor::audio
