/*
 * Plays the game's sample buffers through an SDL device that is fed by queueing. One shared state
 * holds the device, both rates, the converter and the tail of the last block. `init_audio_output`
 * must succeed before samples are queued, and `set_frequency` rebuilds the converter whenever the
 * game changes its rate. Each buffer is then joined to the previous tail, scaled by the volume,
 * converted in place, trimmed, thinned if the queue is long, and queued.
 */
#include "main/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "enhancements/diagnostics.h"
#include "main/audio_frames.h"
#include "platform/folders.h"
#include "platform/output_file.h"

namespace vantor::audio {

namespace {

struct AudioOutput {
    SDL_AudioDeviceID device = 0;
    std::uint32_t device_rate = 48000;
    std::uint32_t game_rate = 48000;
    SDL_AudioCVT converter{};
    std::uint32_t skip = 4;
    float history[history_floats] = {};
    std::vector<float> buffer;  // reused by every block; grows only
    bool length_warned = false;
    bool dump_checked = false;
    std::FILE* dump = nullptr;  // "VX_AUDIO_DUMP", kept open for the process
};

// Start-up sets it; the game's audio thread reads it for every buffer.
std::atomic<double (*)()> volume_reader{nullptr};

AudioOutput& output() {
    static auto* state = new AudioOutput;  // lives until the process ends, like the device
    return *state;
}

// Needed after a change of either rate, because the converter and `skip` both depend on the pair:
// 32000 to 48000 gives a skip of 6. Throws when SDL cannot build the conversion.
void rebuild_converter(AudioOutput& out) {
    if (SDL_BuildAudioCVT(&out.converter, AUDIO_F32, 2, static_cast<int>(out.game_rate), AUDIO_F32, 2,
                          static_cast<int>(out.device_rate)) < 0) {
        std::printf("Error creating SDL audio converter: %s\n", SDL_GetError());
        throw std::runtime_error("Error creating SDL audio converter");
    }
    out.skip = skip_value(out.device_rate, out.game_rate);
}

void dump_buffer(AudioOutput& out, const std::int16_t* samples, std::size_t count) {
    if (!out.dump_checked) {
        // Set before the attempt, so a missing variable or a file that cannot be opened is not
        // tried again for every buffer.
        out.dump_checked = true;
        if (const std::optional<std::filesystem::path> path = platform::environment_path("VX_AUDIO_DUMP");
            path && !path->empty()) {
            out.dump = platform::open_c_file(*path, "wb");
        }
    }
    if (out.dump != nullptr) {
        std::fwrite(samples, sizeof(std::int16_t), count, out.dump);
        std::fflush(out.dump);
    }
}

}  // namespace

std::string init_audio_output(std::uint32_t rate) {
    AudioOutput& out = output();
    SDL_AudioSpec desired{};
    desired.freq = static_cast<int>(rate);
    desired.format = AUDIO_F32LSB;
    desired.channels = 2;
    desired.samples = 256;
    desired.callback = nullptr;
    SDL_AudioSpec obtained{};
    // With no allowed changes SDL converts to the hardware's format itself, so the device takes
    // exactly `desired` and `rate` can be kept as the device rate. An empty string returned from
    // here means success.
    out.device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
    if (out.device == 0) {
        return std::string{
                   "No audio device could be found. Please make sure an audio device is available.\n"
                   "Error opening audio device: "} +
               SDL_GetError();
    }
    // SDL opens a device paused; queued audio would not play without this.
    SDL_PauseAudioDevice(out.device, 0);
    out.device_rate = rate;
    rebuild_converter(out);
    return {};
}

void set_volume_reader(double (*reader)()) { volume_reader.store(reader); }

void set_frequency(std::uint32_t rate) {
    AudioOutput& out = output();
    out.game_rate = rate;
    rebuild_converter(out);
}

std::size_t get_queued_audio_bytes() { return SDL_GetQueuedAudioSize(output().device); }

std::uint32_t get_frames_remaining() {
    const AudioOutput& out = output();
    return frames_remaining(SDL_GetQueuedAudioSize(out.device), out.game_rate, out.device_rate);
}

void queue_samples(std::int16_t* samples, std::size_t count) {
    AudioOutput& out = output();
    // An oversized buffer is dropped before the count, the dump or the history sees it; only the
    // first one is logged.
    if (count > max_buffer_samples) {
        if (!out.length_warned) {
            out.length_warned = true;
            std::fprintf(stderr, "Dropped an audio buffer with an invalid length (%zu samples)\n", count);
        }
        return;
    }
    count_audio_samples(static_cast<std::uint32_t>(count));
    dump_buffer(out, samples, count);

    const std::size_t block_floats = count + history_floats;
    // SDL converts in place and may need `len_mult` times the input length. The maximum keeps room
    // for the block itself even if the multiplier is 0, as in a converter not yet built.
    const std::size_t needed = std::max(block_floats, block_floats * static_cast<std::size_t>(out.converter.len_mult));
    if (out.buffer.size() < needed) {
        out.buffer.resize(needed, 0.0f);
    }
    std::copy(std::begin(out.history), std::end(out.history), out.buffer.begin());
    double (*const reader)() = volume_reader.load();
    // The reader gives a percentage, so 50 becomes 0.5; without a reader the volume is full.
    const float volume = reader != nullptr ? static_cast<float>(reader() / 100.0) : 1.0f;
    fill_block(out.buffer, samples, count, volume);
    // Saves the block's last floats for the next call. This has to come before the conversion,
    // which overwrites the buffer.
    std::copy_n(out.buffer.begin() + static_cast<std::ptrdiff_t>(count), history_floats, out.history);

    // Set for every block, since a resize can move the storage and a rebuild resets the converter.
    out.converter.buf = reinterpret_cast<Uint8*>(out.buffer.data());
    out.converter.len = static_cast<int>(block_floats * sizeof(float));
    if (SDL_ConvertAudio(&out.converter) < 0) {
        std::printf("Error using SDL audio converter: %s\n", SDL_GetError());
        throw std::runtime_error("Error using SDL audio converter");
    }

    const QueueRegion region = queue_region(static_cast<std::size_t>(out.converter.len_cvt), out.skip);
    float* first = out.buffer.data() + region.first_float;
    const std::uint32_t periods = queued_periods(SDL_GetQueuedAudioSize(out.device), out.game_rate);
    // Each full 100 ms that `queued_periods` finds waiting halves the frames kept, so a backlog of
    // 250 ms keeps one frame in four and the queue can drain.
    const std::size_t length = keep_every_nth_frame(first, region.byte_length, periods);
    if (length > 0) {
        SDL_QueueAudio(out.device, first, static_cast<Uint32>(length));
    }
}

}  // namespace vantor::audio
