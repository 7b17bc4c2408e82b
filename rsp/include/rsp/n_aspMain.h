#pragma once

// The game's audio microcode, translated: runs the audio task (type 2) that the RSP runner has
// loaded into DMEM.

#include <cstdint>

namespace rsp {

// Executes the task's audio command list (RDRAM address at DMEM 0xFF0, length in bytes at 0xFF4).
// Returns 1 when the list is consumed, 3 after a jump to an address the program does not have.
// The microcode address is not used.
std::int32_t n_aspMain(std::uint8_t* rdram, std::uint32_t ucode_address);

}  // namespace rsp
