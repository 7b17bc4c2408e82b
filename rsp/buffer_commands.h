/*
 * Each function carries out one audio command from the machine's command words, and the commands
 * pass data to each other only through DMEM. The setters leave addresses, counts, gains and rates
 * in variables there, which hold until the next setter overwrites them. Loads, saves and
 * interleaving take their count and a buffer address from those variables, so `setbuff_command`
 * has to run before them. Clearing and moving read everything from their own command words.
 */
#pragma once

// Commands that configure the others and move bytes without signal arithmetic: segment bases,
// buffer and volume variables, the loop address, the codebook, buffer loads and saves, clearing,
// copying and interleaving.

#include "machine.h"

namespace rsp {

// The top byte of w1 picks the 4-byte slot and the low 24 bits are the base: 0x02123456 stores
// 0x123456 at `mem::segments` + 8.
RSP_INLINE void segment_command(Machine& m) { dmem_write_u32(mem::segments + 4 * (m.w1() >> 24), m.w1() & 0xFFFFFF); }

RSP_INLINE void setbuff_command(Machine& m) {
    if (m.flags() & flag_aux) {
        dmem_write_u16(var::dry_right, buffer_address(m.parameter()));
        dmem_write_u16(var::wet_left, buffer_address(m.w1_high()));
        dmem_write_u16(var::wet_right, buffer_address(m.w1_low()));
        return;
    }
    dmem_write_u16(var::in, buffer_address(m.parameter()));
    dmem_write_u16(var::out, buffer_address(m.w1_high()));
    // A byte length, not an address, so it is stored without `buffer_address`.
    dmem_write_u16(var::count, m.w1_low());
}

RSP_INLINE void setvol_command(Machine& m) {
    const std::uint32_t flags = m.flags();
    // The order of the tests matters: aux wins over volume, and the left flag alone selects a
    // target and rate only when both are clear.
    if (flags & flag_aux) {
        dmem_write_u16(var::dry_gain, m.parameter());
        dmem_write_u16(var::wet_gain, m.w1_low());
    } else if (flags & flag_volume) {
        dmem_write_u16(flags & flag_left ? var::left_volume : var::right_volume, m.parameter());
    } else if (flags & flag_left) {
        dmem_write_u16(var::left_target, m.parameter());
        dmem_write_u32(var::left_rate, m.w1());
    } else {
        dmem_write_u16(var::right_target, m.parameter());
        dmem_write_u32(var::right_rate, m.w1());
    }
}

// The address is resolved now; `adpcm_command` later uses the stored value as it is.
RSP_INLINE void setloop_command(Machine& m) { dmem_write_u32(var::loop_state, m.segmented(m.w1())); }

RSP_INLINE void loadadpcm_command(Machine& m) {
    if (const std::uint32_t length = m.parameter(); length != 0) {
        m.transfer_in(m.segmented(m.w1()), mem::codebook, length, at::loadadpcm_done);
    }
}

RSP_INLINE void loadbuff_command(Machine& m) {
    if (const std::uint32_t length = dmem_read_u16(var::count); length != 0) {
        m.transfer_in(m.segmented(m.w1()), dmem_read_u16(var::in), length, at::loadbuff_done);
    }
}

RSP_INLINE void savebuff_command(Machine& m) {
    if (const std::uint32_t length = dmem_read_u16(var::count); length != 0) {
        m.transfer_out(m.segmented(m.w1()), dmem_read_u16(var::out), length, at::savebuff_done);
    }
}

// Rounds up, so 0 gives no blocks, 16 gives one and 17 gives two; callers may touch up to 15 bytes
// past the length asked for.
RSP_INLINE std::uint32_t blocks_of_16(std::uint32_t bytes) { return (bytes + 15) / 16; }

RSP_INLINE void clearbuff_command(Machine& m) {
    const std::uint32_t blocks = blocks_of_16(m.w1_low());
    std::uint32_t address = buffer_address(m.parameter());
    const Vector zero{};
    for (std::uint32_t b = 0; b < blocks; ++b, address += 16) {
        store_vector(address, zero);
    }
}

// Block by block upwards: with overlapping ranges a block may read what an earlier one wrote.
RSP_INLINE void dmemmove_command(Machine& m) {
    const std::uint32_t blocks = blocks_of_16(m.w1_low());
    std::uint32_t source = buffer_address(m.parameter());
    std::uint32_t destination = buffer_address(m.w1_high());
    for (std::uint32_t b = 0; b < blocks; ++b, source += 16, destination += 16) {
        store_vector(destination, load_vector(source));
    }
}

// The count is in bytes per input channel, so the output takes twice as much.
RSP_INLINE void interleave_command(Machine& m) {
    const std::uint32_t blocks = blocks_of_16(dmem_read_u16(var::count));
    std::uint32_t left = buffer_address(m.w1_high());
    std::uint32_t right = buffer_address(m.w1_low());
    std::uint32_t out = dmem_read_u16(var::out);
    for (std::uint32_t b = 0; b < blocks; ++b, left += 16, right += 16, out += 32) {
        // Both inputs are read before either store, but the 32 bytes stored can still overwrite
        // later input blocks if the ranges overlap.
        const Vector l = load_vector(left);
        const Vector r = load_vector(right);
        Vector low, high;
        for (int e = 0; e < lanes / 2; ++e) {
            low[2 * e] = l[e];
            low[2 * e + 1] = r[e];
            high[2 * e] = l[e + 4];
            high[2 * e + 1] = r[e + 4];
        }
        store_vector(out, low);
        store_vector(out + 16, high);
    }
}

}  // namespace rsp
