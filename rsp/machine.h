#pragma once

// The scalar side of the audio microcode: its registers, the command words, the command variables
// in DMEM and the addresses of the program's entry points.

#include <cstdint>

#include "vector_unit.h"

namespace rsp {

// Instruction-memory addresses that the dispatch accepts: the command handlers, the loop's own
// entry points, the return points after a command's transfer, and the continuations after a
// command has loaded its state.
namespace at {
inline constexpr std::uint32_t after_first_chunk = 0x10C0;
inline constexpr std::uint32_t command_loop = 0x1130;
inline constexpr std::uint32_t chunk_loaded = 0x1178;

inline constexpr std::uint32_t no_operation = 0x1118;
inline constexpr std::uint32_t clearbuff = 0x11DC;
inline constexpr std::uint32_t loadbuff = 0x1214;
inline constexpr std::uint32_t loadbuff_done = 0x1240;
inline constexpr std::uint32_t savebuff = 0x1254;
inline constexpr std::uint32_t savebuff_done = 0x1280;
inline constexpr std::uint32_t loadadpcm = 0x1294;
inline constexpr std::uint32_t loadadpcm_done = 0x12BC;
inline constexpr std::uint32_t segment = 0x12D0;
inline constexpr std::uint32_t setbuff = 0x12EC;
inline constexpr std::uint32_t setvol = 0x1328;
inline constexpr std::uint32_t interleave = 0x138C;
inline constexpr std::uint32_t dmemmove = 0x140C;
inline constexpr std::uint32_t setloop = 0x144C;
inline constexpr std::uint32_t adpcm = 0x1470;
inline constexpr std::uint32_t adpcm_state_loaded = 0x14FC;
inline constexpr std::uint32_t adpcm_done = 0x16F8;
inline constexpr std::uint32_t polef = 0x170C;
inline constexpr std::uint32_t polef_state_loaded = 0x1790;
inline constexpr std::uint32_t polef_done = 0x1868;
inline constexpr std::uint32_t resample = 0x187C;
inline constexpr std::uint32_t resample_state_loaded = 0x18C8;
inline constexpr std::uint32_t resample_done = 0x1B24;
inline constexpr std::uint32_t envmixer = 0x1B38;
inline constexpr std::uint32_t envmixer_state_loaded = 0x1B8C;
inline constexpr std::uint32_t envmixer_done = 0x1E10;
inline constexpr std::uint32_t mixer = 0x1E24;
}  // namespace at

// Command variables (DMEM, big-endian halfwords unless noted).
namespace var {
inline constexpr std::uint32_t in = 0x360;
inline constexpr std::uint32_t out = 0x362;
inline constexpr std::uint32_t count = 0x364;
inline constexpr std::uint32_t left_volume = 0x366;
inline constexpr std::uint32_t right_volume = 0x368;
inline constexpr std::uint32_t dry_right = 0x36A;
inline constexpr std::uint32_t wet_left = 0x36C;
inline constexpr std::uint32_t wet_right = 0x36E;
inline constexpr std::uint32_t left_target = 0x370;
inline constexpr std::uint32_t loop_state = 0x370;  // word: shares its bytes with the left target and rate
inline constexpr std::uint32_t left_rate = 0x372;   // word
inline constexpr std::uint32_t right_target = 0x376;
inline constexpr std::uint32_t right_rate = 0x378;  // word
inline constexpr std::uint32_t dry_gain = 0x37C;
inline constexpr std::uint32_t wet_gain = 0x37E;
}  // namespace var

// Other fixed DMEM places.
namespace mem {
inline constexpr std::uint32_t constants = 0x000;  // C000: element 4 ADPCM output scale, 5 input scale, 6 mix scale
inline constexpr std::uint32_t handler_table = 0x010;
inline constexpr std::uint32_t nibble_masks = 0x030;
inline constexpr std::uint32_t nibble_multipliers = 0x038;
inline constexpr std::uint32_t segments = 0x320;
inline constexpr std::uint32_t command_buffer = 0x380;
inline constexpr std::uint32_t codebook = 0x4C0;
inline constexpr std::uint32_t buffers = 0x5C0;
inline constexpr std::uint32_t staging = 0xF90;
inline constexpr std::uint32_t resample_state_address = 0xFD0;
inline constexpr std::uint32_t wet_sink = 0xFE0;
inline constexpr std::uint32_t list_address = 0xFF0;
inline constexpr std::uint32_t list_length = 0xFF4;
}  // namespace mem

inline constexpr std::uint32_t command_buffer_bytes = 320;

// Flag bits of a command's second byte.
inline constexpr std::uint32_t flag_init = 0x01;
inline constexpr std::uint32_t flag_loop = 0x02;          // ADPCM
inline constexpr std::uint32_t flag_continuation = 0x02;  // RESAMPLE
inline constexpr std::uint32_t flag_left = 0x02;          // SETVOL
inline constexpr std::uint32_t flag_volume = 0x04;        // SETVOL
inline constexpr std::uint32_t flag_aux = 0x08;           // SETBUFF, SETVOL, ENVMIXER

struct Machine {
    std::uint8_t* rdram;
    std::uint32_t r[32];

    // Fixed roles the command loop gives its registers (the failure dump shows them).
    std::uint32_t& w1() { return r[25]; }
    std::uint32_t& w0() { return r[26]; }
    std::uint32_t& unfetched() { return r[27]; }     // list bytes not yet fetched (signed)
    std::uint32_t& list_cursor() { return r[28]; }   // RDRAM address of the next list byte
    std::uint32_t& command() { return r[29]; }       // DMEM address of the next command
    std::uint32_t& buffered() { return r[30]; }      // bytes left in the command buffer (signed)
    std::uint32_t& return_point() { return r[31]; }  // where the last transfer call returned

    std::uint32_t flags() const { return (r[26] >> 16) & 0xFF; }
    std::uint16_t parameter() const { return static_cast<std::uint16_t>(r[26]); }
    std::uint16_t w1_high() const { return static_cast<std::uint16_t>(r[25] >> 16); }
    std::uint16_t w1_low() const { return static_cast<std::uint16_t>(r[25]); }

    // The RDRAM address of a segmented word: the segment's base (the whole top byte numbers it)
    // plus the 24-bit offset.
    std::uint32_t segmented(std::uint32_t word) const {
        return dmem_read_u32(mem::segments + 4 * (word >> 24)) + (word & 0xFFFFFF);
    }

    void transfer_in(std::uint32_t dram_address, std::uint32_t dmem_address, std::uint32_t length,
                     std::uint32_t returns_to) {
        dma_to_dmem(rdram, dram_address, dmem_address, length);
        r[31] = returns_to;
    }
    void transfer_out(std::uint32_t dram_address, std::uint32_t dmem_address, std::uint32_t length,
                      std::uint32_t returns_to) {
        dma_from_dmem(rdram, dram_address, dmem_address, length);
        r[31] = returns_to;
    }
};

// A buffer offset of a command names DMEM (offset + 0x5C0), computed in 16 bits.
RSP_INLINE std::uint16_t buffer_address(std::uint16_t offset) {
    return static_cast<std::uint16_t>(offset + mem::buffers);
}

}  // namespace rsp
