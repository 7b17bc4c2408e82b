#pragma once

// Readable bindings in test failure messages.

#include <ostream>

#include "vantorinput/game_input.h"

namespace vantorinput {

inline void PrintTo(const InputField& field, std::ostream* out) {
    *out << "{type " << static_cast<uint32_t>(field.input_type) << ", id " << field.input_id << "}";
}

}  // namespace vantorinput
