#pragma once

// The default bindings of every game input for controllers and for the keyboard. Start-up code
// may replace entries until the first read; the first read freezes both tables for good, so that
// readers can keep references into them without a lock.

#include <array>
#include <mutex>
#include <vector>

#include "vantorinput/game_input.h"

namespace vantorinput {

class DefaultMappings {
public:
    // Filled with the built-in defaults.
    DefaultMappings();
    DefaultMappings(const DefaultMappings&) = delete;
    DefaultMappings& operator=(const DefaultMappings&) = delete;

    // Freezes the tables, whatever the arguments. A device other than Controller or Keyboard, or an
    // input above 23, gives an empty list. List order is slot order.
    const std::vector<InputField>& get(InputDevice device, GameInput input);

    // Throw std::runtime_error once the tables are frozen, and std::out_of_range for an input above 23.
    void set_controller(GameInput input, std::vector<InputField> bindings);
    void set_keyboard(GameInput input, std::vector<InputField> bindings);

private:
    using Table = std::array<std::vector<InputField>, game_input_count>;
    void set(Table& table, GameInput input, std::vector<InputField> bindings);

    // Guards `frozen_` and the writes before the freeze; after it the tables are read-only.
    std::mutex mutex_;
    bool frozen_ = false;
    Table controller_;
    Table keyboard_;
};

// The process-wide tables.
DefaultMappings& default_mappings();

const std::vector<InputField>& get_default_mapping(InputDevice device, GameInput input);
void set_default_controller_mapping(GameInput input, std::vector<InputField> bindings);
void set_default_keyboard_mapping(GameInput input, std::vector<InputField> bindings);

}  // namespace vantorinput
