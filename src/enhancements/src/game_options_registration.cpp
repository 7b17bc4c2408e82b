// What start-up's option step adds: the port's options on their pages, default bindings, help
// texts. Kept apart from the getters so that code which only reads options does not pull in the
// input mapping.

#include <string>
#include <vector>

#include "enhancements/game_options.h"
#include "vantor/config/config.h"
#include "vantorinput/default_mappings.h"
#include "vantorinput/game_input.h"
#include "vantorinput/profiles.h"

namespace vantor {

namespace {

using vantorinput::GameInput;
using vantorinput::InputField;
using vantorinput::InputType;

constexpr InputField button(std::int32_t id) { return {InputType::ControllerDigital, id}; }
constexpr InputField axis(std::int32_t id) { return {InputType::ControllerAnalog, id}; }
constexpr InputField key(std::int32_t scancode) { return {InputType::Keyboard, scancode}; }

struct DefaultBinding {
    GameInput input;
    std::vector<InputField> bindings;
};

// SDL game-controller buttons, signed axis numbers (SDL axis + 1) and SDL scancodes; the orders
// are the order in which the port installs them.
const std::vector<DefaultBinding>& controller_defaults() {
    static const std::vector<DefaultBinding> table = {
        {GameInput::A, {axis(+6), button(0)}},  // right trigger, A button
        {GameInput::B, {axis(+5), button(2)}},  // left trigger, X button
        {GameInput::R, {button(10)}},           // right shoulder
        {GameInput::Z, {button(9)}},            // left shoulder
        {GameInput::L, {button(9)}},            // left shoulder
        {GameInput::C_DOWN, {axis(+4)}},        // right stick down
    };
    return table;
}

const std::vector<DefaultBinding>& keyboard_defaults() {
    static const std::vector<DefaultBinding> table = {
        {GameInput::DPAD_LEFT, {key(80)}},    // Left
        {GameInput::DPAD_RIGHT, {key(79)}},   // Right
        {GameInput::DPAD_UP, {key(82)}},      // Up
        {GameInput::DPAD_DOWN, {key(81)}},    // Down
        {GameInput::A, {key(27), key(44)}},   // X, Space
        {GameInput::B, {key(29), key(225)}},  // Z, left Shift
        {GameInput::R, {key(8)}},             // E
        {GameInput::Z, {key(20)}},            // Q
        {GameInput::L, {key(20)}},            // Q
        {GameInput::C_LEFT, {key(13)}},       // J
        {GameInput::C_RIGHT, {key(15)}},      // L
        {GameInput::C_UP, {key(12)}},         // I
        {GameInput::C_DOWN, {key(14)}},       // K
    };
    return table;
}

struct HelpText {
    GameInput input;
    const char* text;
};

constexpr HelpText help_texts[] = {
    {GameInput::A, "Accelerate. Confirm in menus."},     {GameInput::B, "Brake. Back in menus."},
    {GameInput::R, "Shift up (manual transmission)."},   {GameInput::Z, "Shift down (manual transmission)."},
    {GameInput::L, "Shift down (manual transmission)."}, {GameInput::START, "Pause."},
};

}  // namespace

// Each store copies the texts.
void add_game_options(config::Config& store, OptionStore kind) {
    for (std::size_t i = 0; i < game_option_count; ++i) {
        const GameOptionDefinition& option = game_option_definition(static_cast<GameOption>(i));
        if (option.store != kind) {
            continue;
        }
        std::vector<config::EnumChoice> choices;
        for (const GameOptionChoice& choice : option.choices) {
            choices.push_back({choice.value, std::string{choice.key}, std::string{choice.label}});
        }
        store.add_enum_option(std::string{option.id}, std::string{option.label}, std::string{option.description},
                              std::move(choices), option.default_value, option.hidden);
    }
}

void install_port_input_defaults(vantorinput::DefaultMappings& mappings) {
    for (const DefaultBinding& entry : controller_defaults()) {
        mappings.set_controller(entry.input, entry.bindings);
    }
    for (const DefaultBinding& entry : keyboard_defaults()) {
        mappings.set_keyboard(entry.input, entry.bindings);
    }
    for (const HelpText& help : help_texts) {
        vantorinput::set_game_input_description(help.input, help.text);
    }
}

}  // namespace vantor
