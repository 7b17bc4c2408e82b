#pragma once

// The vocabulary of the input mapping: the bindable game inputs, one physical input (a binding),
// the device classes, and the texts the controls page shows for them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorinput {

// The inputs of one console controller plus the six inputs that drive the configuration UI.
enum class GameInput : uint32_t {
    Y_AXIS_POS = 0,
    Y_AXIS_NEG,
    X_AXIS_NEG,
    X_AXIS_POS,
    A,
    B,
    Z,
    L,
    R,
    START,
    C_UP,
    C_DOWN,
    C_LEFT,
    C_RIGHT,
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT,
    TOGGLE_MENU,
    ACCEPT_MENU,
    BACK_MENU,
    APPLY_MENU,
    TAB_LEFT_MENU,
    TAB_RIGHT_MENU,
    COUNT,  // one past the last input; also stands for "no input" where an input is optional
};

inline constexpr std::size_t game_input_count = static_cast<std::size_t>(GameInput::COUNT);

// The kind of physical input, which gives `InputField::input_id` its meaning.
enum class InputType : uint32_t {
    None = 0,               // input_id 0: the empty binding
    Keyboard = 1,           // an SDL scancode
    Mouse = 2,              // a mouse button number, 1 to 32
    ControllerDigital = 3,  // an SDL game-controller button, 0 to 20
    ControllerAnalog = 4,   // +(axis + 1) for the axis's positive direction, -(axis + 1) for its negative one
};

// One binding. Both members 0 is the empty binding.
struct InputField {
    InputType input_type = InputType::None;
    int32_t input_id = 0;

    friend bool operator==(const InputField&, const InputField&) = default;
};

enum class InputDevice : uint32_t {
    Controller = 0,
    Keyboard = 1,
    None = 2,  // no device, where a device is optional
};

// Display name, description and JSON name take inputs 0 to 23 and throw std::out_of_range otherwise.
const std::string& get_game_input_name(GameInput input);
const std::string& get_game_input_description(GameInput input);
// Only during start-up, before the configuration UI exists: descriptions are read without a lock.
void set_game_input_description(GameInput input, std::string description);
const char* get_game_input_json_name(GameInput input);

bool is_game_input_hidden(GameInput input);
// Toggle Menu and Accept must stay bound, or the menus could not be reached.
bool is_game_input_clearable(GameInput input);
bool is_menu_game_input(GameInput input);

// The prompt-font text of a binding; "UNKNOWN" for what has none. The view stays valid for the process.
std::string_view get_input_field_text(const InputField& field);

}  // namespace vantorinput
