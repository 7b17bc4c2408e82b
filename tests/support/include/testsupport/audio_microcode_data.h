#pragma once

// A synthetic data image for the audio microcode, as the microcode's own tests, its benchmark and
// the tests of the game's synthesiser give it: a handler table with the game's opcode numbers,
// ADPCM nibble masks and multipliers, constant vectors and a resampling coefficient table, plus
// builders of command words.

#include <cmath>
#include <cstdint>
#include <vector>

namespace testsupport::audio_microcode {

// The game's opcode numbers.
enum Opcode : std::uint8_t {
    op_nop = 0x00,
    op_adpcm = 0x01,
    op_clearbuff = 0x02,
    op_envmixer = 0x03,
    op_loadbuff = 0x04,
    op_resample = 0x05,
    op_savebuff = 0x06,
    op_segment = 0x07,
    op_setbuff = 0x08,
    op_setvol = 0x09,
    op_dmemmove = 0x0A,
    op_loadadpcm = 0x0B,
    op_mixer = 0x0C,
    op_interleave = 0x0D,
    op_polef = 0x0E,
    op_setloop = 0x0F,
};

inline constexpr std::uint16_t handler_addresses[16] = {
    0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
    0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C,
};

inline constexpr std::uint32_t buffers = 0x5C0;
inline constexpr std::uint32_t coefficient_table = 0x0C0;  // 64 rows of four coefficients

// Constant vectors as the tests (and the benchmark) configure them. Resampling lanes step by the
// pitch (a 0.16 fraction of an input sample) with C040 - C050 = 1, 2, ... 8.
inline constexpr std::int16_t output_scale = 0x0020;  // C000[4]: sums shifted right by 11
inline constexpr std::int16_t input_scale = 0x0800;   // C000[5]: nibbles shifted left by 11
inline constexpr std::int16_t mix_scale = 0x7FFF;     // C000[6]

inline void put_u16(std::vector<std::uint8_t>& image, std::uint32_t address, std::uint16_t value) {
    image[address] = static_cast<std::uint8_t>(value >> 8);
    image[address + 1] = static_cast<std::uint8_t>(value);
}

inline void put_vector(std::vector<std::uint8_t>& image, std::uint32_t address, const std::int16_t (&v)[8]) {
    for (int e = 0; e < 8; ++e) {
        put_u16(image, address + 2 * e, static_cast<std::uint16_t>(v[e]));
    }
}

// Catmull-Rom weights of the four taps around position `f` between taps 1 and 2.
inline void interpolation_row(double f, std::int16_t (&c)[4]) {
    const double w[4] = {
        0.5 * (-f + 2 * f * f - f * f * f),
        0.5 * (2 - 5 * f * f + 3 * f * f * f),
        0.5 * (f + 4 * f * f - 3 * f * f * f),
        0.5 * (-f * f + f * f * f),
    };
    for (int i = 0; i < 4; ++i) {
        c[i] = static_cast<std::int16_t>(std::lround(w[i] * 32767.0));
    }
}

// The 0xF80 bytes of microcode data, in console byte order (byte i is DMEM byte i).
inline std::vector<std::uint8_t> microcode_data() {
    std::vector<std::uint8_t> image(0xF80, 0);
    put_vector(image, 0x000, {0, 0, 0, 0, output_scale, input_scale, mix_scale, 0});
    for (int op = 0; op < 16; ++op) {
        put_u16(image, 0x010 + 2 * op, handler_addresses[op]);
    }
    const std::uint16_t masks[4] = {0xF000, 0x0F00, 0x00F0, 0x000F};
    const std::uint16_t multipliers[4] = {1, 16, 256, 4096};
    for (int i = 0; i < 4; ++i) {
        put_u16(image, 0x030 + 2 * i, masks[i]);
        put_u16(image, 0x038 + 2 * i, multipliers[i]);
    }
    put_vector(image, 0x040, {2, 3, 4, 5, 6, 7, 8, 9});
    put_vector(image, 0x050, {1, 1, 1, 1, 1, 1, 1, 1});
    put_vector(image, 0x060, {0, 0, 2, 0, 8, 0, 0, 0});
    for (int j = 0; j < 4; ++j) {
        std::int16_t select[8] = {};
        select[j] = 1;
        select[j + 4] = 1;
        put_vector(image, 0x070 + 0x10 * j, select);
    }
    put_vector(
        image, 0x0B0,
        {0x2000, 0x4000, 0x6000, static_cast<std::int16_t>(0x8000), static_cast<std::int16_t>(0xA000),
         static_cast<std::int16_t>(0xC000), static_cast<std::int16_t>(0xE000), static_cast<std::int16_t>(0xFFFF)});
    for (int row = 0; row < 64; ++row) {
        std::int16_t c[4];
        interpolation_row(row / 64.0, c);
        for (int i = 0; i < 4; ++i) {
            put_u16(image, coefficient_table + 8 * row + 2 * i, static_cast<std::uint16_t>(c[i]));
        }
    }
    return image;
}

struct Command {
    std::uint32_t w0;
    std::uint32_t w1;
};

inline Command command(Opcode op, std::uint32_t flags, std::uint32_t parameter, std::uint32_t w1) {
    return {std::uint32_t{op} << 24 | (flags & 0xFF) << 16 | (parameter & 0xFFFF), w1};
}
inline Command setbuff(std::uint16_t in, std::uint16_t out, std::uint16_t count) {
    return command(op_setbuff, 0, in, std::uint32_t{out} << 16 | count);
}
inline Command setbuff_aux(std::uint16_t dry_right, std::uint16_t wet_left, std::uint16_t wet_right) {
    return command(op_setbuff, 0x08, dry_right, std::uint32_t{wet_left} << 16 | wet_right);
}

}  // namespace testsupport::audio_microcode
