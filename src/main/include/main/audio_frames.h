#pragma once

// The arithmetic of the audio output: how console samples become the float block handed to SDL's
// converter, how much of the converted overlap is cut, and how the output catches up when too
// much sound is already queued. Kept apart from SDL so that it can be checked on plain buffers.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantor::audio {

// Floats of converted history put before each block, so that the converter's edges overlap.
inline constexpr std::size_t history_floats = 8;
// Bytes of one float stereo frame.
inline constexpr std::size_t frame_bytes = 8;
// Longest buffer (in 16-bit samples) the game may hand over; longer ones are dropped.
inline constexpr std::size_t max_buffer_samples = 0x20000;

// Floats of the converted overlap to skip: device rate x 4 / game rate.
std::uint32_t skip_value(std::uint32_t device_rate, std::uint32_t game_rate);

// Writes the block of `count` 16-bit samples after the history at `block[0..7]` as left, right
// floats scaled by `volume` (0 to 1; full scale is +-0.5). The console keeps its left sample
// second in each host-order pair. `block` holds at least count + 8 floats.
void fill_block(std::span<float> block, const std::int16_t* samples, std::size_t count, float volume);

// The byte range of the converted block to queue: `skip` floats in, 8 x `skip` bytes shorter.
// Blocks too short to have anything left give length 0.
struct QueueRegion {
    std::size_t first_float;
    std::size_t byte_length;
};
QueueRegion queue_region(std::size_t converted_bytes, std::uint32_t skip);

// Whole 100 ms periods in `queued_bytes` of float stereo, counted at the game's rate.
std::uint32_t queued_periods(std::size_t queued_bytes, std::uint32_t game_rate);

// Keeps every 2^`periods`-th frame of the region, compacted at its start; returns the new byte
// length. Zero periods keep everything; a queue so long that no frame survives keeps none.
std::size_t keep_every_nth_frame(float* region, std::size_t byte_length, std::uint32_t periods);

// Game-rate frames still queued beyond one 60 Hz frame, 0 while at most that much is queued.
std::uint32_t frames_remaining(std::size_t queued_bytes, std::uint32_t game_rate, std::uint32_t device_rate);

}  // namespace vantor::audio
