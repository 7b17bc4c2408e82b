/*
 * Checks the text shown for bindings and the fixed facts about game inputs: names, descriptions,
 * and which inputs can be cleared or belong to the menu. Binding text falls back to UNKNOWN for
 * ids it cannot name, whereas name and description lookups throw for an input past the last one.
 * Descriptions can be changed at run time and are shared by the whole process, so a test that
 * changes one has to put it back.
 */
#include "vantorinput/game_input.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "input_printers.h"

namespace vantorinput {
namespace {

struct TextCase {
    InputField field;
    std::string_view text;
};

TEST(BindingText, every_kind_of_binding_reads_as_its_glyph_or_unknown) {
    // Several rows sit on either side of a range's edge, such as digital ids 20 and 21 or analog
    // ids 6 and 7. An analog id carries its direction in the sign: 1 and -1 read differently, and
    // 0, which has no sign, is UNKNOWN.
    const TextCase cases[] = {
        {{InputType::None, 0}, ""},
        {{InputType::Mouse, 1}, "UNKNOWN"},
        {{InputType::Keyboard, 4}, "\xEF\xBC\xA1"},   // A, fullwidth
        {{InputType::Keyboard, 39}, "\xEF\xBC\x90"},  // 0 comes after 9
        {{InputType::Keyboard, 58}, "\xE2\x91\xA0"},  // F1
        {{InputType::Keyboard, 82}, "\xE2\x8F\xB6"},  // Up arrow
        {{InputType::Keyboard, 104}, "F13"},
        {{InputType::Keyboard, 115}, "F24"},
        {{InputType::Keyboard, 225}, "L\xE2\x90\xA9"},  // Left Shift
        {{InputType::Keyboard, 224}, "UNKNOWN"},        // Left Control has no text
        {{InputType::Keyboard, -1}, "UNKNOWN"},
        {{InputType::Keyboard, 100000}, "UNKNOWN"},
        {{InputType::ControllerDigital, 0}, "\xE2\x86\xA7"},
        {{InputType::ControllerDigital, 20}, "\xE2\x87\xA7"},
        {{InputType::ControllerDigital, 21}, "UNKNOWN"},
        {{InputType::ControllerDigital, -1}, "UNKNOWN"},
        {{InputType::ControllerAnalog, 1}, "\xE2\x87\x80"},
        {{InputType::ControllerAnalog, -1}, "\xE2\x86\xBC"},
        {{InputType::ControllerAnalog, 6}, "\xE2\x86\x97"},
        {{InputType::ControllerAnalog, -6}, "\xE2\x87\x9D"},
        {{InputType::ControllerAnalog, 0}, "UNKNOWN"},
        {{InputType::ControllerAnalog, 7}, "UNKNOWN"},
        {{InputType::ControllerAnalog, -7}, "UNKNOWN"},
        {{static_cast<InputType>(9), 1}, "UNKNOWN"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(get_input_field_text(c.field), c.text)
            << "type " << static_cast<uint32_t>(c.field.input_type) << " id " << c.field.input_id;
    }
}

TEST(GameInputs, only_toggle_menu_and_accept_cannot_be_cleared_and_menu_inputs_are_18_to_23) {
    // Runs one past the last input, 23. For 24 the three predicates answer instead of throwing:
    // clearable, not a menu input, not hidden.
    for (uint32_t value = 0; value <= 24; ++value) {
        const auto input = static_cast<GameInput>(value);
        EXPECT_EQ(is_game_input_clearable(input), value != 18 && value != 19) << value;
        EXPECT_EQ(is_menu_game_input(input), value >= 18 && value <= 23) << value;
        EXPECT_FALSE(is_game_input_hidden(input)) << value;
    }
}

TEST(GameInputs, names_are_fixed_and_inputs_past_23_are_out_of_range) {
    EXPECT_STREQ(get_game_input_json_name(GameInput::TAB_RIGHT_MENU), "TAB_RIGHT_MENU");
    EXPECT_STREQ(get_game_input_json_name(GameInput::Y_AXIS_POS), "Y_AXIS_POS");
    EXPECT_EQ(get_game_input_name(GameInput::START), "Start");
    EXPECT_EQ(get_game_input_name(GameInput::DPAD_RIGHT), "D-Pad Right");
    EXPECT_EQ(get_game_input_description(GameInput::A), "");
    EXPECT_EQ(get_game_input_description(GameInput::BACK_MENU),
              "In the vantor interface, returns to the header or backs out to a previous menu.");

    EXPECT_THROW(get_game_input_name(GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(get_game_input_description(GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(get_game_input_json_name(GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(set_game_input_description(GameInput::COUNT, "x"), std::out_of_range);
}

TEST(GameInputs, a_new_description_reads_back_and_leaves_the_name) {
    // A copy, because the stored text is about to be replaced and the old value is needed for the
    // restore at the end.
    const std::string before = get_game_input_description(GameInput::A);
    set_game_input_description(GameInput::A, "Accelerate. Confirm in menus.");
    EXPECT_EQ(get_game_input_description(GameInput::A), "Accelerate. Confirm in menus.");
    EXPECT_EQ(get_game_input_name(GameInput::A), "A");

    // Passing the stored text itself keeps it.
    set_game_input_description(GameInput::A, get_game_input_description(GameInput::A));
    EXPECT_EQ(get_game_input_description(GameInput::A), "Accelerate. Confirm in menus.");
    // Without this the new text would stay for the rest of the process, and the test above, which
    // expects an empty description for A, would fail when tests run shuffled or repeated.
    set_game_input_description(GameInput::A, before);
}

}  // namespace
}  // namespace vantorinput
