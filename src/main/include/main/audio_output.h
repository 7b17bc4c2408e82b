#pragma once

// The audio output: one SDL playback device in queue mode, fed float stereo at its own rate
// through SDL's converter from whatever rate the game sets. The game's audio services call the
// record's operations one at a time, so the output keeps no lock.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor::audio {

// Opens the default device at `rate` (float stereo, 256-frame periods). Empty when it opened,
// else the text for the user that says why not.
std::string init_audio_output(std::uint32_t rate);

// The audio record's operations.
void queue_samples(std::int16_t* samples, std::size_t count);
std::uint32_t get_frames_remaining();
void set_frequency(std::uint32_t rate);

// What the output's volume follows (0 to 100, the sound page's main volume); full volume until
// one is set.
void set_volume_reader(double (*reader)());

// Bytes queued in SDL for the device (for the per-VI diagnostics).
std::size_t get_queued_audio_bytes();

}  // namespace vantor::audio
