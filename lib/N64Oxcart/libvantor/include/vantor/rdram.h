#pragma once

// The RDRAM addressing rule. Game addresses are 32-bit KSEG0 values; the aligned 32-bit word at
// game address a lives at rdram + (a - 0x80000000) in host byte order, a halfword at a XOR 2, a
// byte at a XOR 3, and a 64-bit value is two words with the high word first. The same rule
// holds for every copy of console bytes the runtime keeps (RSP memory, ROM reads, save buffers).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantor {

inline constexpr std::uint32_t kseg0_base = 0x80000000u;

// The console memory is this much committed memory at the start of a far larger reservation, so
// a game address that comes from outside input (a mod, a file) must be checked before it becomes
// a host pointer. Translated code itself uses the plain accessors below.
inline constexpr std::size_t rdram_committed_size = 0x20000000u;

// True when the `size` bytes from game address `address` lie inside the committed console memory.
constexpr bool rdram_range_valid(std::uint32_t address, std::size_t size) {
    if (address < kseg0_base) {
        return false;
    }
    const std::size_t offset = address - kseg0_base;
    return offset <= rdram_committed_size && size <= rdram_committed_size - offset;
}

// Host address of the aligned word (or the first byte of a block in host layout) at `address`.
inline std::uint8_t* host_address(std::uint8_t* rdram, std::uint32_t address) { return rdram + (address - kseg0_base); }

// Host address of `size` bytes at `address`, or null when they do not lie inside console memory.
inline std::uint8_t* checked_host_address(std::uint8_t* rdram, std::uint32_t address, std::size_t size) {
    return rdram_range_valid(address, size) ? host_address(rdram, address) : nullptr;
}

inline std::uint8_t read_u8(const std::uint8_t* rdram, std::uint32_t address) {
    return rdram[(address ^ 3u) - kseg0_base];
}
inline std::uint16_t read_u16(const std::uint8_t* rdram, std::uint32_t address) {
    std::uint16_t value;
    std::memcpy(&value, rdram + ((address ^ 2u) - kseg0_base), sizeof value);
    return value;
}
inline std::uint32_t read_u32(const std::uint8_t* rdram, std::uint32_t address) {
    std::uint32_t value;
    std::memcpy(&value, rdram + (address - kseg0_base), sizeof value);
    return value;
}
inline std::uint64_t read_u64(const std::uint8_t* rdram, std::uint32_t address) {
    return (std::uint64_t{read_u32(rdram, address)} << 32) | read_u32(rdram, address + 4);
}
inline std::int8_t read_s8(const std::uint8_t* rdram, std::uint32_t address) {
    return static_cast<std::int8_t>(read_u8(rdram, address));
}
inline std::int16_t read_s16(const std::uint8_t* rdram, std::uint32_t address) {
    return static_cast<std::int16_t>(read_u16(rdram, address));
}
inline std::int32_t read_s32(const std::uint8_t* rdram, std::uint32_t address) {
    return static_cast<std::int32_t>(read_u32(rdram, address));
}
inline float read_f32(const std::uint8_t* rdram, std::uint32_t address) {
    return std::bit_cast<float>(read_u32(rdram, address));
}
inline double read_f64(const std::uint8_t* rdram, std::uint32_t address) {
    return std::bit_cast<double>(read_u64(rdram, address));
}

inline void write_u8(std::uint8_t* rdram, std::uint32_t address, std::uint8_t value) {
    rdram[(address ^ 3u) - kseg0_base] = value;
}
inline void write_u16(std::uint8_t* rdram, std::uint32_t address, std::uint16_t value) {
    std::memcpy(rdram + ((address ^ 2u) - kseg0_base), &value, sizeof value);
}
inline void write_u32(std::uint8_t* rdram, std::uint32_t address, std::uint32_t value) {
    std::memcpy(rdram + (address - kseg0_base), &value, sizeof value);
}
inline void write_u64(std::uint8_t* rdram, std::uint32_t address, std::uint64_t value) {
    write_u32(rdram, address, static_cast<std::uint32_t>(value >> 32));
    write_u32(rdram, address + 4, static_cast<std::uint32_t>(value));
}
inline void write_f32(std::uint8_t* rdram, std::uint32_t address, float value) {
    write_u32(rdram, address, std::bit_cast<std::uint32_t>(value));
}
inline void write_f64(std::uint8_t* rdram, std::uint32_t address, double value) {
    write_u64(rdram, address, std::bit_cast<std::uint64_t>(value));
}

// Block copies between console memory and a plain byte array (a ROM image, a file): byte i of
// the array is console byte (address + i).
inline void copy_to_rdram(std::uint8_t* rdram, std::uint32_t address, const void* source, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    for (std::size_t i = 0; i < count; ++i) {
        write_u8(rdram, address + static_cast<std::uint32_t>(i), bytes[i]);
    }
}
inline void copy_from_rdram(const std::uint8_t* rdram, std::uint32_t address, void* destination, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(destination);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = read_u8(rdram, address + static_cast<std::uint32_t>(i));
    }
}

}  // namespace vantor
