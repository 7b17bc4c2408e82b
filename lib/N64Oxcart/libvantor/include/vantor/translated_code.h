#pragma once

// What translated game code calls besides memory and function lookup: the coprocessor-0 status
// register and the two traps. Mods receive these same functions by address.

#include <cstdint>

#include "vantor/register_context.h"

// Every translated game function stays a real function of its own: never inlined, cloned or
// folded with another, since hooks compare host entries and mods patch them.
#define VANTOR_GAME_FUNCTION __attribute__((noipa))

namespace vantor {

// mtc0 to the status register. Only the FR bit (26) may change: it moves `f_odd` and
// `mips3_float_mode`. Any other changed bit ends the process with status 1.
void cop0_status_write(RegisterContext* ctx, std::uint32_t value);

// mfc0 from the status register: the stored value, sign-extended.
std::int64_t cop0_status_read(RegisterContext* ctx);

// A jump-table index out of range; ends the process with status 1.
[[noreturn]] void switch_error(const char* function_name, std::uint32_t address, std::uint32_t jump_table);

// A MIPS break instruction at `address`; ends the process with status 1.
[[noreturn]] void do_break(std::uint32_t address);

}  // namespace vantor
