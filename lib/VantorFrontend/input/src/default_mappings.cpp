/*
 * Holds the bindings that each game input starts with, one list per device, and lets them be
 * replaced until they are first read. The constructor fills two tables from a built-in list, the
 * setters swap in other lists, and the first get freezes both tables for good. Custom defaults
 * must therefore be set before anything reads or resets a binding. The free functions at the end
 * work on one shared instance, while InputStore uses the instance passed to its constructor.
 */
#include "vantorinput/default_mappings.h"

#include <stdexcept>

#include "game_input_index.h"

namespace vantorinput {

namespace {

constexpr InputField button(int32_t id) { return {InputType::ControllerDigital, id}; }
// The size of the id picks the axis, counted from 1, and its sign gives the direction: -2 is the
// second axis pushed negative. Zero has no sign, so it names no axis.
constexpr InputField axis(int32_t id) { return {InputType::ControllerAnalog, id}; }
constexpr InputField key(int32_t scancode) { return {InputType::Keyboard, scancode}; }

struct BuiltInDefault {
    GameInput input;
    std::vector<InputField> controller;
    InputField keyboard;
};

// BACK_MENU and the tab inputs default to F15 to F17, which ordinary keyboards lack; the UI maps
// its own back and tab keys onto them.
const std::vector<BuiltInDefault>& built_in_defaults() {
    // InputStore copies at most two fields of a list into a binding, so a third field here would
    // be dropped. Inputs may share a field: button 0 serves both A and ACCEPT_MENU, and key 40
    // both START and ACCEPT_MENU.
    static const std::vector<BuiltInDefault> table = {
        {GameInput::Y_AXIS_POS, {axis(-2)}, key(26)},
        {GameInput::Y_AXIS_NEG, {axis(+2)}, key(22)},
        {GameInput::X_AXIS_NEG, {axis(-1)}, key(4)},
        {GameInput::X_AXIS_POS, {axis(+1)}, key(7)},
        {GameInput::A, {button(0)}, key(44)},
        {GameInput::B, {button(2)}, key(225)},
        {GameInput::Z, {axis(+5)}, key(20)},
        {GameInput::L, {button(9)}, key(8)},
        {GameInput::R, {axis(+6)}, key(21)},
        {GameInput::START, {button(6)}, key(40)},
        {GameInput::C_UP, {axis(-4), button(8)}, key(82)},
        {GameInput::C_DOWN, {axis(+4), button(10)}, key(81)},
        {GameInput::C_LEFT, {axis(-3), button(3)}, key(80)},
        {GameInput::C_RIGHT, {axis(+3), button(1)}, key(79)},
        {GameInput::DPAD_UP, {button(11)}, key(12)},
        {GameInput::DPAD_DOWN, {button(12)}, key(14)},
        {GameInput::DPAD_LEFT, {button(13)}, key(13)},
        {GameInput::DPAD_RIGHT, {button(14)}, key(15)},
        {GameInput::TOGGLE_MENU, {button(4)}, key(41)},
        {GameInput::ACCEPT_MENU, {button(0)}, key(40)},
        {GameInput::BACK_MENU, {button(2)}, key(106)},
        {GameInput::APPLY_MENU, {button(3), button(6)}, key(9)},
        {GameInput::TAB_LEFT_MENU, {button(9)}, key(107)},
        {GameInput::TAB_RIGHT_MENU, {button(10)}, key(108)},
    };
    return table;
}

// Lives as long as the program, so get can return a reference to it for an unknown input or
// device.
const std::vector<InputField> no_bindings;

}  // namespace

DefaultMappings::DefaultMappings() {
    for (const BuiltInDefault& entry : built_in_defaults()) {
        const auto index = static_cast<std::size_t>(entry.input);
        controller_[index] = entry.controller;
        keyboard_[index] = {entry.keyboard};
    }
}

const std::vector<InputField>& DefaultMappings::get(InputDevice device, GameInput input) {
    {
        // Freezing under the lock is what allows the unlocked reads below: a set has either
        // finished by now or will find frozen_ true and throw. Any call freezes, even one that
        // ends up returning no_bindings.
        std::lock_guard lock(mutex_);
        frozen_ = true;
    }
    const auto index = static_cast<std::size_t>(input);
    if (index >= game_input_count) {
        return no_bindings;
    }
    switch (device) {
        case InputDevice::Controller:
            return controller_[index];
        case InputDevice::Keyboard:
            return keyboard_[index];
        default:
            return no_bindings;
    }
}

void DefaultMappings::set_controller(GameInput input, std::vector<InputField> bindings) {
    set(controller_, input, std::move(bindings));
}

void DefaultMappings::set_keyboard(GameInput input, std::vector<InputField> bindings) {
    set(keyboard_, input, std::move(bindings));
}

// The frozen check comes first, so a late call throws std::runtime_error even for an invalid
// input. Before the freeze, an invalid input throws std::out_of_range and leaves the table
// unchanged.
void DefaultMappings::set(Table& table, GameInput input, std::vector<InputField> bindings) {
    std::lock_guard lock(mutex_);
    if (frozen_) {
        throw std::runtime_error("Cannot set default mapping after it has been used.");
    }
    table[checked_game_input_index(input)] = std::move(bindings);
}

DefaultMappings& default_mappings() {
    static DefaultMappings tables;
    return tables;
}

const std::vector<InputField>& get_default_mapping(InputDevice device, GameInput input) {
    return default_mappings().get(device, input);
}

void set_default_controller_mapping(GameInput input, std::vector<InputField> bindings) {
    default_mappings().set_controller(input, std::move(bindings));
}

void set_default_keyboard_mapping(GameInput input, std::vector<InputField> bindings) {
    default_mappings().set_keyboard(input, std::move(bindings));
}

}  // namespace vantorinput
