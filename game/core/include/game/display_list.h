#pragma once

// Writes display-list commands (w0, w1 word pairs) through a display-list pointer that lives in
// RDRAM, as the game's code does: the pointer word moves on with every command.

#include <cstdint>

#include "vantor/rdram.h"

namespace game {

class DisplayListWriter {
public:
    // `pointer` is the game address of the word holding the next command's address.
    DisplayListWriter(std::uint8_t* rdram, std::uint32_t pointer) : rdram_(rdram), pointer_(pointer) {}

    void write(std::uint32_t w0, std::uint32_t w1) const {
        const std::uint32_t at = vantor::read_u32(rdram_, pointer_);
        vantor::write_u32(rdram_, at, w0);
        vantor::write_u32(rdram_, at + 4, w1);
        vantor::write_u32(rdram_, pointer_, at + 8);
    }
    std::uint32_t next() const { return vantor::read_u32(rdram_, pointer_); }
    // Moves the pointer back over the last command, so that the next one takes its place.
    void step_back() const { vantor::write_u32(rdram_, pointer_, next() - 8); }

private:
    std::uint8_t* rdram_;
    std::uint32_t pointer_;
};

}  // namespace game
