#pragma once

// A synthetic console memory for tests, with accessors that follow the RDRAM addressing rule:
// game addresses are KSEG0 (0x80000000 + offset), 32-bit words are kept in host byte order,
// a halfword lives at its address XOR 2, a byte at its address XOR 3, and a 64-bit value is two
// words with the high word first. Written independently of the runtime's own accessors so that
// tests check one against the other.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr std::uint32_t kseg0_base = 0x80000000u;

class Rdram {
public:
    explicit Rdram(std::size_t size = 8u << 20) : bytes_(size, 0) {}

    std::uint8_t* base() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

    // Host offset of the byte the game addresses as `address`.
    std::size_t byte_offset(std::uint32_t address) const { return check(address ^ 3u, 1); }

    std::uint8_t read_u8(std::uint32_t address) const { return bytes_[check(address ^ 3u, 1)]; }
    std::uint16_t read_u16(std::uint32_t address) const { return load<std::uint16_t>(address ^ 2u); }
    std::uint32_t read_u32(std::uint32_t address) const { return load<std::uint32_t>(address); }
    std::uint64_t read_u64(std::uint32_t address) const {
        return (std::uint64_t{read_u32(address)} << 32) | read_u32(address + 4);
    }
    std::int8_t read_s8(std::uint32_t address) const { return static_cast<std::int8_t>(read_u8(address)); }
    std::int16_t read_s16(std::uint32_t address) const { return static_cast<std::int16_t>(read_u16(address)); }
    std::int32_t read_s32(std::uint32_t address) const { return static_cast<std::int32_t>(read_u32(address)); }
    float read_f32(std::uint32_t address) const { return std::bit_cast<float>(read_u32(address)); }
    double read_f64(std::uint32_t address) const { return std::bit_cast<double>(read_u64(address)); }

    void write_u8(std::uint32_t address, std::uint8_t value) { bytes_[check(address ^ 3u, 1)] = value; }
    void write_u16(std::uint32_t address, std::uint16_t value) { store(address ^ 2u, value); }
    void write_u32(std::uint32_t address, std::uint32_t value) { store(address, value); }
    void write_u64(std::uint32_t address, std::uint64_t value) {
        write_u32(address, static_cast<std::uint32_t>(value >> 32));
        write_u32(address + 4, static_cast<std::uint32_t>(value));
    }
    void write_f32(std::uint32_t address, float value) { write_u32(address, std::bit_cast<std::uint32_t>(value)); }
    void write_f64(std::uint32_t address, double value) { write_u64(address, std::bit_cast<std::uint64_t>(value)); }

    // Copies bytes in game order (as the console sees a byte string) to or from RDRAM.
    void write_bytes(std::uint32_t address, const void* data, std::size_t count) {
        const auto* in = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < count; ++i) {
            write_u8(address + static_cast<std::uint32_t>(i), in[i]);
        }
    }
    std::vector<std::uint8_t> read_bytes(std::uint32_t address, std::size_t count) const {
        std::vector<std::uint8_t> out(count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = read_u8(address + static_cast<std::uint32_t>(i));
        }
        return out;
    }
    void write_string(std::uint32_t address, const std::string& text) {
        write_bytes(address, text.c_str(), text.size() + 1);
    }
    std::string read_string(std::uint32_t address) const {
        std::string out;
        for (std::uint8_t c; (c = read_u8(address)) != 0; ++address) {
            out.push_back(static_cast<char>(c));
        }
        return out;
    }

private:
    // Host offset of an access of `width` bytes at (already swizzled) game address `address`.
    std::size_t check(std::uint32_t address, std::size_t width) const {
        const std::uint32_t offset = address - kseg0_base;
        if (address < kseg0_base || offset > bytes_.size() || width > bytes_.size() - offset) {
            throw std::out_of_range("RDRAM access outside the test memory at 0x" + hex(address));
        }
        return offset;
    }

    template <typename T>
    T load(std::uint32_t address) const {
        T value;
        std::memcpy(&value, &bytes_[check(address, sizeof(T))], sizeof(T));
        return value;
    }

    template <typename T>
    void store(std::uint32_t address, T value) {
        std::memcpy(&bytes_[check(address, sizeof(T))], &value, sizeof(T));
    }

    static std::string hex(std::uint32_t value) {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", value);
        return text;
    }

    std::vector<std::uint8_t> bytes_;
};

// A test with a fresh 8 MiB console memory.
class RdramTest : public ::testing::Test {
protected:
    Rdram rdram;
};

}  // namespace testsupport
