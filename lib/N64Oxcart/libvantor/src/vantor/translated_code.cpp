/*
 * Backs translated code's accesses to the status register and its fatal stops; a status write may
 * change one bit only, which moves the odd single floats.
 */
#include "vantor/translated_code.h"

#include "fatal.h"

namespace vantor {

namespace {
constexpr std::uint32_t status_fr_bit = 0x04000000u;
}

void cop0_status_write(RegisterContext* ctx, std::uint32_t value) {
    std::uint32_t changed = ctx->status_reg ^ value;
    if (changed & status_fr_bit) {
        const bool fr = (value & status_fr_bit) != 0;
        // FR clear: odd singles are the upper halves of the even slots; FR set: each has its own slot.
        ctx->f_odd = fr ? &ctx->f1.u32l : &ctx->f0.u32h;
        ctx->mips3_float_mode = fr ? 1 : 0;
        changed &= ~status_fr_bit;
    }
    // The handled bit is already cleared here: going from 0 to 0x04000001 leaves 0x00000001 and is
    // fatal, while 0 to 0x04000000 leaves nothing.
    if (changed != 0) {
        detail::exit_with_message(stdout, "Unhandled status register bits changed: 0x%08X\n", changed);
    }
    ctx->status_reg = value;
}

// Sign-extended as a 32-bit value in a 64-bit MIPS register: 0x80000000 reads as
// 0xFFFFFFFF80000000.
std::int64_t cop0_status_read(RegisterContext* ctx) { return static_cast<std::int32_t>(ctx->status_reg); }

void switch_error(const char* function_name, std::uint32_t address, std::uint32_t jump_table) {
    detail::exit_with_message(stdout, "Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n",
                              function_name, address, jump_table);
}

void do_break(std::uint32_t address) {
    detail::exit_with_message(stdout, "Encountered break at original vram 0x%08X\n", address);
}

}  // namespace vantor
