#pragma once

// One 64-bit display-list command as it lies in RDRAM: two words in host byte order, w0 first,
// the opcode in w0's top byte. A field written w0[a:b], bits a down to b, is bits0(b, a - b + 1).

#include <cstdint>

namespace Zorv {

class State;

struct DisplayListCommand {
    uint32_t w0 = 0;
    uint32_t w1 = 0;

    constexpr uint8_t opcode() const { return static_cast<uint8_t>(w0 >> 24); }
    // (word >> shift) masked to `width` bits, 1 to 31.
    constexpr uint32_t bits0(uint32_t shift, uint32_t width) const { return (w0 >> shift) & ((1u << width) - 1); }
    constexpr uint32_t bits1(uint32_t shift, uint32_t width) const { return (w1 >> shift) & ((1u << width) - 1); }
};

static_assert(sizeof(DisplayListCommand) == 8);

// A command's handler. The cursor points at the command; leaving it continues with the next one,
// storing a command's address minus one command continues at that command, and null ends the
// display list.
using DisplayListHandler = void (*)(State& state, DisplayListCommand*& cursor);

}  // namespace Zorv
