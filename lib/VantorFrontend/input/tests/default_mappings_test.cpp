/*
 * Pins the default binding lists through their two phases: setters may replace a list until the
 * first read, and after that both tables are fixed. Each test builds its own DefaultMappings, so a
 * table frozen in one test does not affect the next. For an input outside the table a read gives
 * an empty list, while a setter throws.
 */
#include "vantorinput/default_mappings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "input_printers.h"

namespace vantorinput {
namespace {

using Bindings = std::vector<InputField>;

constexpr InputField key(int32_t scancode) { return {InputType::Keyboard, scancode}; }
constexpr InputField button(int32_t id) { return {InputType::ControllerDigital, id}; }
constexpr InputField axis(int32_t id) { return {InputType::ControllerAnalog, id}; }

TEST(DefaultMappings, built_in_lists_give_one_binding_or_two_for_the_c_buttons_and_apply) {
    DefaultMappings defaults;
    EXPECT_EQ(defaults.get(InputDevice::Keyboard, GameInput::A), Bindings{key(44)});
    EXPECT_EQ(defaults.get(InputDevice::Keyboard, GameInput::TAB_RIGHT_MENU), Bindings{key(108)});
    EXPECT_EQ(defaults.get(InputDevice::Controller, GameInput::Y_AXIS_POS), Bindings{axis(-2)});
    EXPECT_EQ(defaults.get(InputDevice::Controller, GameInput::C_UP), (Bindings{axis(-4), button(8)}));
    EXPECT_EQ(defaults.get(InputDevice::Controller, GameInput::APPLY_MENU), (Bindings{button(3), button(6)}));
    EXPECT_TRUE(defaults.get(InputDevice::Controller, GameInput::COUNT).empty());
}

TEST(DefaultMappings, the_first_read_of_any_device_freezes_both_tables) {
    DefaultMappings defaults;
    // This device has no list to return, yet the read alone is enough to freeze the keyboard and
    // controller tables.
    EXPECT_TRUE(defaults.get(InputDevice::None, GameInput::A).empty());

    try {
        defaults.set_keyboard(GameInput::A, {key(27)});
        FAIL() << "a setter after the first read must throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot set default mapping after it has been used.");
    }
    EXPECT_THROW(defaults.set_controller(GameInput::A, {}), std::runtime_error);
    // The rejected setter must leave the built-in 44 in place, not 27.
    EXPECT_EQ(defaults.get(InputDevice::Keyboard, GameInput::A), Bindings{key(44)});
}

TEST(DefaultMappings, setters_before_the_first_read_replace_whole_lists) {
    DefaultMappings defaults;
    defaults.set_keyboard(GameInput::A, {key(27), key(44)});
    defaults.set_controller(GameInput::B, {});
    defaults.set_controller(GameInput::Z, {button(1), button(2), button(3)});
    // Checked while setters are still allowed, so what shows is the range error and not the
    // runtime_error of a frozen table.
    EXPECT_THROW(defaults.set_keyboard(GameInput::COUNT, {}), std::out_of_range);

    EXPECT_EQ(defaults.get(InputDevice::Keyboard, GameInput::A), (Bindings{key(27), key(44)}));
    EXPECT_TRUE(defaults.get(InputDevice::Controller, GameInput::B).empty());
    // A default list may be longer than the two slots of a profile; all three entries are kept
    // here.
    EXPECT_EQ(defaults.get(InputDevice::Controller, GameInput::Z).size(), 3u);
}

}  // namespace
}  // namespace vantorinput
