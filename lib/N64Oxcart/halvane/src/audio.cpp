#include "halvane/audio.h"

#include <algorithm>

#include "halvane/callbacks.h"
#include "vantor/rdram.h"

namespace halvane {

namespace {
std::uint32_t audio_rate = default_audio_rate;
// How much of a 60 Hz frame the game is told to keep ahead, counted twice.
constexpr float latency_factor = 0.5f;
}  // namespace

void set_audio_frequency(std::uint32_t rate) {
    if (const auto set_frequency = get_audio_callbacks().set_frequency) {
        set_frequency(rate);
    }
    audio_rate = rate;
}

void init_audio_frequency() { set_audio_frequency(default_audio_rate); }

std::uint32_t get_audio_rate() { return audio_rate; }

void queue_audio_buffer(std::uint8_t* rdram, std::uint32_t address, std::uint32_t byte_count) {
    const auto queue_samples = get_audio_callbacks().queue_samples;
    if (byte_count < 2 || queue_samples == nullptr) {
        return;
    }
    queue_samples(reinterpret_cast<std::int16_t*>(vantor::host_address(rdram, address)), byte_count / 2);
}

std::uint32_t get_remaining_audio_bytes() {
    const auto frames_remaining = get_audio_callbacks().get_frames_remaining;
    const std::uint64_t queued = frames_remaining != nullptr ? std::uint64_t{4} * frames_remaining() : 100;
    const std::uint32_t frame = audio_rate / 60;
    const auto lead = static_cast<std::uint32_t>(static_cast<float>(frame) * (latency_factor + latency_factor));
    if (queued < lead) {
        return 0;
    }
    // The game sizes its next frame as (samples per frame - remaining / 4 + 256), its samples per
    // frame being at least rate / 60: more than one frame reported would wrap that size past its
    // range, so the figure stops at one frame of stereo samples.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(queued - lead, std::uint64_t{4} * frame));
}

}  // namespace halvane
