#pragma once

// The parallel interface: the game's cartridge DMA becomes host copies from the ROM image into
// console memory, and to and from the SRAM save memory through the save buffer.

#include <cstdint>
#include <span>

#include "vantor/games.h"  // the ROM image that cartridge DMA reads
#include "vantor/rdram.h"
#include "vantor/register_context.h"

namespace vantor {

inline constexpr std::uint32_t pi_sram_base = 0x08000000u;
inline constexpr std::uint32_t pi_rom_base = 0x10000000u;
inline constexpr std::uint32_t cart_handle_address = 0x80800000u;

// One cartridge transfer: direction 0 reads from the device at `physical` into console memory at
// `ram`, any other value writes to the device. The completion message 0 goes to `queue` once the
// bytes are in place; unknown regions copy nothing and post nothing.
void do_dma(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t ram, std::uint32_t physical, std::uint32_t length,
            std::uint32_t direction);

// The ROM copy of `do_dma` alone: no save-type check, no message. Bytes past the end of the ROM
// image read as 0.
void do_rom_read(std::uint8_t* rdram, std::uint32_t ram, std::uint32_t physical, std::uint32_t length);

}  // namespace vantor

void osPiDmaStart_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osCartRomInit_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
