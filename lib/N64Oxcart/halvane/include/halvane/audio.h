#pragma once

// The game's audio interface calls, passed straight to the platform's audio record. Game threads
// only, one at a time, so nothing here is locked.

#include <cstdint>

namespace halvane {

inline constexpr std::uint32_t default_audio_rate = 48000;

// The audio record's `set_frequency`, then the runtime's audio rate.
void set_audio_frequency(std::uint32_t rate);
// The same with 48000, at the runtime's preparation.
void init_audio_frequency();
std::uint32_t get_audio_rate();

// Queues `byte_count / 2` 16-bit samples from the buffer; fewer than 2 bytes queue nothing.
void queue_audio_buffer(std::uint8_t* rdram, std::uint32_t address, std::uint32_t byte_count);

// Bytes still queued beyond the lead the game keeps (one 60 Hz frame at the audio rate); 0 when
// fewer are queued, never a wrapped figure.
std::uint32_t get_remaining_audio_bytes();

}  // namespace halvane
