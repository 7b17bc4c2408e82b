// Start-up's option step: tabs, the port's options, default bindings, help texts, stored settings.
// Kept apart from the getters so that code which only reads options does not pull in the input
// mapping.

#include <filesystem>
#include <variant>
#include <vector>

#include "enhancements/config_tabs.h"
#include "enhancements/game_options.h"
#include "vantor/app_folder.h"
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

constexpr std::uint32_t hud_placement_expand = 2;

// Each store copies the texts; the choice lists are built once per store kind.
void add_options(config::Config& store, OptionStore kind) {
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

void create_app_folder() {
    const std::filesystem::path folder = get_app_folder();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
}

}  // namespace

void register_game_options(ConfigTabs& tabs, vantorinput::DefaultMappings& mappings, vantorinput::InputStore& inputs) {
    create_app_folder();
    add_options(tabs.create_general_tab("General"), OptionStore::general);
    config::Config& graphics = tabs.create_graphics_tab("Graphics");
    add_options(graphics, OptionStore::graphics);

    for (const DefaultBinding& entry : controller_defaults()) {
        mappings.set_controller(entry.input, entry.bindings);
    }
    for (const DefaultBinding& entry : keyboard_defaults()) {
        mappings.set_keyboard(entry.input, entry.bindings);
    }
    for (const HelpText& help : help_texts) {
        vantorinput::set_game_input_description(help.input, help.text);
    }

    tabs.create_controls_tab("Controls");
    tabs.create_sound_tab("Sound");
    tabs.create_mods_tab("Mods");
    graphics.set_option_hidden("hr_option", true);
    tabs.finalize(inputs);

    // The HUD is always placed for the window's own aspect ratio, whatever the file said.
    const config::ConfigValue hud = graphics.get_option_value("hr_option");
    const auto* placement = std::get_if<std::uint32_t>(&hud);
    if (placement == nullptr || *placement != hud_placement_expand) {
        graphics.set_option_value("hr_option", hud_placement_expand);
        graphics.apply_changes();
    }
}

void register_game_options() {
    register_game_options(config_tabs(), vantorinput::default_mappings(), vantorinput::input_store());
}

}  // namespace vantor
