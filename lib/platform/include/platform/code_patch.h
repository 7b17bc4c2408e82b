#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform {

// Overwrites bytes of the program's own machine code (a function's entry) in place. The pages
// stay executable throughout, as other threads may be running them; the write is made with
// read-write-execute access over every page the bytes touch, and those pages are read-execute
// again afterwards. False, with nothing written, when the system refuses the access change.
bool patch_code(void* address, std::span<const std::uint8_t> bytes);

// The 12 bytes that jump to `target` from anywhere: `mov rax, <target>; jmp rax`.
inline constexpr std::size_t absolute_jump_size = 12;
inline std::array<std::uint8_t, absolute_jump_size> absolute_jump(const void* target) {
    std::array<std::uint8_t, absolute_jump_size> jump{0x48, 0xB8};
    const auto address = reinterpret_cast<std::uintptr_t>(target);
    std::memcpy(jump.data() + 2, &address, 8);
    jump[10] = 0xFF;
    jump[11] = 0xE0;
    return jump;
}

}  // namespace platform
