/*
 * Turns the two words of an audio command into a line of text that tests can compare. The top byte
 * of the first word selects the wording, and the remaining bits are split into flags and 16-bit
 * fields that each opcode reads in its own way. Every line starts with the raw words, so two
 * commands that read alike still differ if any bit does. A list is walked in steps of eight bytes,
 * one line per command.
 */
#include "command_list_text.h"

#include <cstdarg>
#include <cstdio>

#include <platform/printf_format.h>

namespace sound_test {

namespace {

// The attribute lets the compiler check the values against the pattern. Text beyond 159 characters
// is cut off, and the returned string is a copy, so the local buffer may go.
PLATFORM_PRINTF_FORMAT(1, 2) std::string format(const char* pattern, ...) {
    char text[160];
    va_list values;
    va_start(values, pattern);
    std::vsnprintf(text, sizeof text, pattern, values);
    va_end(values);
    return text;
}

// Names are passed with a leading space, so a clear flag leaves no gap in the line.
const char* flag(std::uint32_t flags, std::uint32_t bit, const char* name) { return (flags & bit) != 0 ? name : ""; }

// Example: 0A000800 06C00140 has opcode 0x0A, parameter 0x800, high 0x6C0 and low 0x140, and reads
// "move 0x800 to 0x6C0, 320 bytes".
std::string describe(std::uint32_t w0, std::uint32_t w1) {
    const std::uint32_t flags = (w0 >> 16) & 0xFF;
    const std::uint32_t parameter = w0 & 0xFFFF;
    const std::uint32_t high = w1 >> 16;
    const std::uint32_t low = w1 & 0xFFFF;
    switch (w0 >> 24) {
        case 0x01:
            return format("decode adpcm%s%s, state %08X", flag(flags, 0x01, " init"), flag(flags, 0x02, " loop"), w1);
        case 0x02:
            return format("clear 0x%03X, %u bytes", parameter, low);
        case 0x03:
            return format("envelope mix%s%s, state %08X", flag(flags, 0x08, " aux"), flag(flags, 0x01, " init"), w1);
        case 0x04:
            return format("load from %08X", w1);
        case 0x05:
            return format("resample%s, pitch 0x%04X, state %08X", flag(flags, 0x01, " init"), parameter, w1);
        case 0x06:
            return format("save to %08X", w1);
        case 0x07:
            return format("segment %u = 0x%06X", w1 >> 24, w1 & 0xFFFFFF);
        case 0x08:
            // Flag 0x08 gives this opcode a second meaning, with three buffer offsets and no byte
            // count.
            if ((flags & 0x08) != 0) {
                return format("set aux buffers: main right 0x%03X, aux left 0x%03X, aux right 0x%03X", parameter, high,
                              low);
            }
            return format("set buffer in 0x%03X, out 0x%03X, %u bytes", parameter, high, low);
        case 0x09: {
            const auto level = static_cast<std::int16_t>(parameter);
            // The order of the tests matters: 0x08 selects the dry and wet form whatever the other
            // flags are, then 0x04 separates a volume from a target, and 0x02 picks the side for
            // both.
            if ((flags & 0x08) != 0) {
                return format("set dry %d, wet %d", level, static_cast<std::int16_t>(low));
            }
            const char* side = (flags & 0x02) != 0 ? "left" : "right";
            if ((flags & 0x04) != 0) {
                return format("set %s volume %d", side, level);
            }
            // The rate is a signed whole part plus a fraction that always adds: FFFF8000 prints as
            // -1 + 0x8000/65536, which is -0.5.
            return format("set %s target %d, rate %d + 0x%04X/65536", side, level, static_cast<std::int16_t>(high), low);
        }
        case 0x0A:
            return format("move 0x%03X to 0x%03X, %u bytes", parameter, high, low);
        case 0x0B:
            return format("load table of %u bytes from %08X", parameter, w1);
        case 0x0C:
            return format("mix 0x%03X into 0x%03X, gain 0x%04X", high, low, parameter);
        case 0x0D:
            return format("interleave 0x%03X and 0x%03X", high, low);
        case 0x0E:
            return format("pole filter%s, gain %d, state %08X", flag(flags, 0x01, " init"),
                          static_cast<std::int16_t>(parameter), w1);
        case 0x0F:
            return format("set loop state %08X", w1);
        // Other opcodes still get a line, so line numbers keep matching command numbers.
        default:
            return format("opcode 0x%02X", w0 >> 24);
    }
}

}  // namespace

std::string command_text(std::uint32_t w0, std::uint32_t w1) { return format("%08X %08X  ", w0, w1) + describe(w0, w1); }

std::vector<std::string> command_list_text(const testsupport::Rdram& rdram, std::uint32_t list, std::uint32_t count) {
    std::vector<std::string> lines;
    for (std::uint32_t i = 0; i < count; ++i) {
        lines.push_back(command_text(rdram.read_u32(list + 8 * i), rdram.read_u32(list + 8 * i + 4)));
    }
    return lines;
}

}  // namespace sound_test
