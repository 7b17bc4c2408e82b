#pragma once

// The RSP audio command list that the synthesiser writes and the audio microcode runs: 8-byte
// commands (w0 with the opcode in bits 24-31, then w1), the DMEM buffers the synthesiser names
// (offsets from the microcode's buffer area, as the commands carry them), and the writer every
// filter appends its commands with.

#include <cstdint>

#include "game/function.h"

namespace game::audio {

enum class Opcode : std::uint8_t {
    decode_adpcm = 0x01,
    clear = 0x02,
    envelope_mix = 0x03,
    load = 0x04,
    resample = 0x05,
    save = 0x06,
    segment = 0x07,
    set_buffer = 0x08,
    set_volume = 0x09,
    dmem_move = 0x0A,
    load_table = 0x0B,
    mix = 0x0C,
    interleave = 0x0D,
    pole_filter = 0x0E,
    set_loop = 0x0F,
};

// DMEM buffers. One chunk of one channel fills a mix buffer (160 samples, 320 bytes).
namespace dmem {
// Compressed data to decode; a voice's resampled samples; effect work buffer 0.
inline constexpr std::uint16_t voice_output = 0x000;
// The same buffer as the frame's interleaved output before it is saved.
inline constexpr std::uint16_t interleaved_output = 0x000;
// A voice's decoded samples (the resampler's input); effect work buffer 1.
inline constexpr std::uint16_t voice_input = 0x140;
inline constexpr std::uint16_t chorus_span = 0x280;
inline constexpr std::uint16_t main_left = 0x440;
inline constexpr std::uint16_t main_right = 0x580;
inline constexpr std::uint16_t aux_left = 0x6C0;  // the effect send; after the effect, its output
inline constexpr std::uint16_t aux_right = 0x800;
}  // namespace dmem

// A mix gain of 1 (Q15).
inline constexpr std::int16_t unity_gain = 0x7FFF;
// What the commands' state and table addresses keep of a game address (its physical address).
inline constexpr std::uint32_t physical_mask = 0x1FFFFFFF;
// A resample pitch of one input sample per output sample (1.15).
inline constexpr std::uint32_t unity_pitch = 0x8000;

// Flags of the commands that keep a state between frames.
inline constexpr std::uint32_t flag_first = 0x01;  // start from a cleared state
inline constexpr std::uint32_t flag_loop = 0x02;   // decode: predict from the loop start's state
inline constexpr std::uint32_t flag_aux = 0x08;    // envelope mix: into the aux buffers too

// What a set-volume command sets.
enum class VolumeSetting : std::uint8_t {
    right_target = 0x00,  // with the right rate
    left_target = 0x02,   // with the left rate
    right_level = 0x04,
    left_level = 0x06,
    dry_wet = 0x08,
};

// Appends commands at a command-list address (a pull handler's stack word), as the game's
// filters do; `position` is then the address to return.
class CommandWriter {
public:
    CommandWriter(std::uint8_t* rdram, std::uint32_t at) : rdram_(rdram), at_(at) {}

    std::uint32_t position() const { return at_; }

    // One command, unless it would pass the end of the list being built (CommandListBounds): the
    // writer then stays where it is and the list is full.
    void write(std::uint32_t w0, std::uint32_t w1);

    // Decodes the last set-buffer's count bytes of samples from its in (ADPCM frames) to its out,
    // after the 32-byte decoder state kept at `state` (physical).
    GAME_HELPER void decode_adpcm(std::uint32_t flags, std::uint32_t state) {
        write(word0(Opcode::decode_adpcm) | (flags & 0xFF) << 16, state);
    }
    GAME_HELPER void clear(std::uint32_t buffer, std::uint32_t bytes) {
        write(word0(Opcode::clear) | (buffer & 0xFFFFFF), bytes);
    }
    // Mixes the last set-buffer's in into the main and aux buffers under the volume envelope,
    // whose 80-byte state is kept at `state` (physical).
    GAME_HELPER void envelope_mix(std::uint32_t flags, std::uint32_t state) {
        write(word0(Opcode::envelope_mix) | (flags & 0xFF) << 16, state);
    }
    // The last set-buffer's count bytes from RDRAM (8-byte aligned) to its in.
    GAME_HELPER void load(std::uint32_t address) { write(word0(Opcode::load), address); }
    // The last set-buffer's count bytes of output at `pitch` input samples per output sample
    // (0x8000 = unity), with the 32-byte state kept at `state` (physical).
    GAME_HELPER void resample(std::uint32_t flags, std::uint32_t pitch, std::uint32_t state) {
        write(word0(Opcode::resample) + ((flags & 0xFF) << 16) + (pitch & 0xFFFF), state);
    }
    // The last set-buffer's count bytes from its out to RDRAM.
    GAME_HELPER void save(std::uint32_t address) { write(word0(Opcode::save), address); }
    GAME_HELPER void segment(std::uint32_t number, std::uint32_t base) {
        write(word0(Opcode::segment), number << 24 | (base & 0xFFFFFF));
    }
    // `in`, `out` and `count` for the commands that follow.
    GAME_HELPER void set_buffer(std::uint32_t in, std::uint32_t out, std::uint32_t count) {
        write(word0(Opcode::set_buffer) | (in & 0xFFFF), out << 16 | (count & 0xFFFF));
    }
    // The envelope mix's other three outputs.
    GAME_HELPER void set_aux_buffers(std::uint32_t main_right, std::uint32_t aux_left, std::uint32_t aux_right) {
        write(word0(Opcode::set_buffer) | set_buffer_aux | (main_right & 0xFFFF), aux_left << 16 | (aux_right & 0xFFFF));
    }
    // One of the envelope mix's levels, with its second word (a rate, the wet amount, or 0).
    GAME_HELPER void set_volume(VolumeSetting setting, std::uint32_t level, std::uint32_t w1) {
        write(word0(Opcode::set_volume) | std::uint32_t{static_cast<std::uint8_t>(setting)} << 16 | (level & 0xFFFF),
              w1);
    }
    GAME_HELPER void dmem_move(std::uint32_t source, std::uint32_t destination, std::uint32_t bytes) {
        write(word0(Opcode::dmem_move) | (source & 0xFFFFFF), destination << 16 | (bytes & 0xFFFF));
    }
    // `bytes` of a table (an ADPCM codebook, a low-pass's coefficients) from RDRAM (physical).
    GAME_HELPER void load_table(std::uint32_t bytes, std::uint32_t address) {
        write(word0(Opcode::load_table) | (bytes & 0xFFFFFF), address);
    }
    // out += in x gain, over the last set-buffer's count.
    GAME_HELPER void mix(std::int16_t gain, std::uint32_t in, std::uint32_t out) {
        write(word0(Opcode::mix) | static_cast<std::uint16_t>(gain), in << 16 | (out & 0xFFFF));
    }
    // Left and right samples in turn into the last set-buffer's out, count bytes of each channel.
    GAME_HELPER void interleave(std::uint32_t left, std::uint32_t right) {
        write(word0(Opcode::interleave), left << 16 | (right & 0xFFFF));
    }
    // Filters the last set-buffer's in into its out by the loaded table, with the 8-byte state
    // kept at `state` (physical).
    GAME_HELPER void pole_filter(std::uint32_t flags, std::int16_t gain, std::uint32_t state) {
        write(word0(Opcode::pole_filter) | (flags & 0xFF) << 16 | static_cast<std::uint16_t>(gain), state);
    }
    // The decoder state at a loop's start (physical), for the next decode with the loop flag.
    GAME_HELPER void set_loop(std::uint32_t state) { write(word0(Opcode::set_loop), state); }

private:
    GAME_HELPER static std::uint32_t word0(Opcode opcode) { return std::uint32_t{static_cast<std::uint8_t>(opcode)} << 24; }
    static constexpr std::uint32_t set_buffer_aux = 0x08 << 16;

    std::uint8_t* rdram_;
    std::uint32_t at_;
};

// The end of the command list that a frame is being built into, while the frame lives: every
// CommandWriter drops a command that would pass it, and the list is then full. The game's own
// writers never check the end of the buffer; this keeps a frame that needs more commands than the
// audio manager's list holds from overwriting the sound heap after the list. Frames are built one
// at a time (game threads run one at a time); outside a frame writers are not bounded.
class CommandListBounds {
public:
    explicit CommandListBounds(std::uint32_t end);
    ~CommandListBounds();
    CommandListBounds(const CommandListBounds&) = delete;
    CommandListBounds& operator=(const CommandListBounds&) = delete;

    // True once a command was dropped.
    bool full() const;
};

}  // namespace game::audio
