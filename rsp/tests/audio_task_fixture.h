#pragma once

// Test scaffolding for the audio microcode: DMEM accessors written from the byte rule independently
// of the runtime's own, and a fixture that runs command lists straight through the microcode.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rsp/n_aspMain.h"
#include "testsupport/audio_microcode_data.h"
#include "testsupport/rdram.h"
#include "vantor/rsp.h"

namespace rsp_test {

using namespace testsupport::audio_microcode;

// Writes a big-endian byte string into RDRAM at a physical address.
inline void write_rdram_bytes(testsupport::Rdram& rdram, std::uint32_t physical,
                              const std::vector<std::uint8_t>& bytes) {
    rdram.write_bytes(testsupport::kseg0_base + physical, bytes.data(), bytes.size());
}

// DMEM under the byte rule, read and written independently of the runtime's accessors.
inline std::uint8_t dmem_byte(std::uint32_t address) { return vantor::rsp::dmem[(address ^ 3u) & 0xFFFu]; }
inline void set_dmem_byte(std::uint32_t address, std::uint8_t value) {
    vantor::rsp::dmem[(address ^ 3u) & 0xFFFu] = value;
}
inline std::uint16_t dmem_half(std::uint32_t address) {
    return static_cast<std::uint16_t>(dmem_byte(address) << 8 | dmem_byte(address + 1));
}
inline void set_dmem_half(std::uint32_t address, std::uint16_t value) {
    set_dmem_byte(address, static_cast<std::uint8_t>(value >> 8));
    set_dmem_byte(address + 1, static_cast<std::uint8_t>(value));
}
inline std::uint32_t dmem_word(std::uint32_t address) {
    return std::uint32_t{dmem_half(address)} << 16 | dmem_half(address + 2);
}
inline void set_dmem_word(std::uint32_t address, std::uint32_t value) {
    set_dmem_half(address, static_cast<std::uint16_t>(value >> 16));
    set_dmem_half(address + 2, static_cast<std::uint16_t>(value));
}
inline std::vector<std::int16_t> dmem_samples(std::uint32_t address, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(dmem_half(address + 2 * static_cast<std::uint32_t>(i)));
    }
    return samples;
}
inline void set_dmem_samples(std::uint32_t address, const std::vector<std::int16_t>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        set_dmem_half(address + 2 * static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(samples[i]));
    }
}
inline std::vector<std::uint8_t> dmem_bytes(std::uint32_t address, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = dmem_byte(address + static_cast<std::uint32_t>(i));
    }
    return bytes;
}
inline void fill_dmem(std::uint32_t address, std::size_t count, std::uint8_t value) {
    for (std::size_t i = 0; i < count; ++i) {
        set_dmem_byte(address + static_cast<std::uint32_t>(i), value);
    }
}

// A fresh console memory and a DMEM holding the microcode data, with command lists run straight
// through the microcode.
class AudioTaskTest : public testsupport::RdramTest {
protected:
    static constexpr std::uint32_t list_address = 0x100000;  // physical

    void SetUp() override {
        std::memset(vantor::rsp::dmem, 0, sizeof vantor::rsp::dmem);
        const std::vector<std::uint8_t> image = microcode_data();
        for (std::uint32_t i = 0; i < image.size(); ++i) {
            set_dmem_byte(i, image[i]);
        }
    }

    void write_list(const std::vector<Command>& list, std::uint32_t address = list_address) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            rdram.write_u32(testsupport::kseg0_base + address + 8 * static_cast<std::uint32_t>(i), list[i].w0);
            rdram.write_u32(testsupport::kseg0_base + address + 8 * static_cast<std::uint32_t>(i) + 4, list[i].w1);
        }
    }

    // Runs a list of `length` bytes at `address` and returns the exit reason.
    std::int32_t run_list_bytes(std::uint32_t address, std::uint32_t length) {
        set_dmem_word(0xFF0, address);
        set_dmem_word(0xFF4, length);
        return rsp::n_aspMain(rdram.base(), 0);
    }

    void run(const std::vector<Command>& list) {
        write_list(list);
        ASSERT_EQ(run_list_bytes(list_address, static_cast<std::uint32_t>(8 * list.size())), 1);
    }

    void write_rdram_samples(std::uint32_t physical, const std::vector<std::int16_t>& samples) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            rdram.write_u16(testsupport::kseg0_base + physical + 2 * static_cast<std::uint32_t>(i),
                            static_cast<std::uint16_t>(samples[i]));
        }
    }
    std::vector<std::int16_t> rdram_samples(std::uint32_t physical, std::size_t count) {
        std::vector<std::int16_t> samples(count);
        for (std::size_t i = 0; i < count; ++i) {
            samples[i] = rdram.read_s16(testsupport::kseg0_base + physical + 2 * static_cast<std::uint32_t>(i));
        }
        return samples;
    }
};

}  // namespace rsp_test
