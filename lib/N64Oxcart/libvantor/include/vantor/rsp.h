#pragma once

// The RSP as the runtime reproduces it for non-graphics tasks: its 4 KiB data memory (DMEM), the
// two lookup tables of its vector unit, and the runner that loads a task into DMEM and calls the
// task's translated microcode.

#include <array>
#include <cstdint>
#include <cstring>

namespace vantor {

// The console's 64-byte RSP task record: sixteen words in the console's order. Records in RDRAM
// keep their words in host order, so a pointer into RDRAM reads one in place.
struct OSTask {
    std::uint32_t type;  // 1 graphics, 2 audio
    std::uint32_t flags;
    std::uint32_t boot_ucode;
    std::uint32_t boot_ucode_size;
    std::uint32_t ucode;
    std::uint32_t ucode_size;
    std::uint32_t ucode_data;
    std::uint32_t ucode_data_size;
    std::uint32_t stack;
    std::uint32_t stack_size;
    std::uint32_t output_buffer;
    std::uint32_t output_buffer_size;
    std::uint32_t data_ptr;
    std::uint32_t data_size;
    std::uint32_t yield_data;
    std::uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);

namespace rsp {

// A translated microcode: runs the task that the runner put into DMEM and returns the exit reason.
using Microcode = std::int32_t(std::uint8_t* rdram, std::uint32_t ucode_address);

inline constexpr std::int32_t exit_reason_done = 1;
inline constexpr std::int32_t exit_reason_unhandled_jump = 3;

}  // namespace rsp

// The platform's RSP record: the microcode that runs a task, or null when it has none.
struct rsp_callbacks {
    rsp::Microcode* (*get_rsp_microcode)(const OSTask* task);
};

namespace rsp {

inline constexpr std::uint32_t dmem_size = 0x1000;
inline constexpr std::uint32_t dmem_mask = dmem_size - 1;

// DMEM under the RDRAM byte rule: words in host order, the byte at A at A XOR 3, the halfword at
// an even A at A XOR 2. Every address wraps at 4096. Only the task thread touches it, one task at
// a time, and nothing clears it between tasks.
alignas(16) extern std::uint8_t dmem[dmem_size];

inline std::uint8_t dmem_read_u8(std::uint32_t address) { return dmem[(address ^ 3u) & dmem_mask]; }
inline void dmem_write_u8(std::uint32_t address, std::uint8_t value) { dmem[(address ^ 3u) & dmem_mask] = value; }

// Halfwords and words are big-endian at any address: an aligned one is a single host access, any
// other is put together from its bytes (it straddles words, or wraps past 0xFFF).
inline std::uint16_t dmem_read_u16(std::uint32_t address) {
    address &= dmem_mask;
    if ((address & 1u) == 0) {
        std::uint16_t value;
        std::memcpy(&value, dmem + (address ^ 2u), sizeof value);
        return value;
    }
    return static_cast<std::uint16_t>(dmem_read_u8(address) << 8 | dmem_read_u8(address + 1));
}
inline void dmem_write_u16(std::uint32_t address, std::uint16_t value) {
    address &= dmem_mask;
    if ((address & 1u) == 0) {
        std::memcpy(dmem + (address ^ 2u), &value, sizeof value);
        return;
    }
    dmem_write_u8(address, static_cast<std::uint8_t>(value >> 8));
    dmem_write_u8(address + 1, static_cast<std::uint8_t>(value));
}
inline std::uint32_t dmem_read_u32(std::uint32_t address) {
    address &= dmem_mask;
    if ((address & 3u) == 0) {
        std::uint32_t value;
        std::memcpy(&value, dmem + address, sizeof value);
        return value;
    }
    return std::uint32_t{dmem_read_u16(address)} << 16 | dmem_read_u16(address + 2);
}
inline void dmem_write_u32(std::uint32_t address, std::uint32_t value) {
    address &= dmem_mask;
    if ((address & 3u) == 0) {
        std::memcpy(dmem + address, &value, sizeof value);
        return;
    }
    dmem_write_u16(address, static_cast<std::uint16_t>(value >> 16));
    dmem_write_u16(address + 2, static_cast<std::uint16_t>(value));
}

// Keeps the platform's RSP record for `run_task`. Set once by the runtime start, before the task
// thread exists.
void set_callbacks(const rsp_callbacks& callbacks);

// Builds the reciprocal and inverse-square-root tables of the vector unit.
void init();

// The tables as `init` built them (zero before).
const std::array<std::uint16_t, 512>& reciprocal_table();
const std::array<std::uint16_t, 512>& inverse_sqrt_table();

// Runs one non-graphics task: the task record to DMEM 0xFC0, 0xF80 bytes of the microcode's data
// to DMEM 0, then the microcode. False (with a message on standard error) when there is no
// microcode for the task or it ends abnormally.
bool run_task(std::uint8_t* rdram, const OSTask* task);

}  // namespace rsp
}  // namespace vantor
