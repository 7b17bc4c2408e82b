#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "vantorinput/game_input.h"

namespace vantorinput {

// The input as a table index; std::out_of_range for a value above 23.
inline std::size_t checked_game_input_index(GameInput input) {
    const auto index = static_cast<std::size_t>(input);
    if (index >= game_input_count) {
        throw std::out_of_range("game input " + std::to_string(index) + " is out of range");
    }
    return index;
}

}  // namespace vantorinput
