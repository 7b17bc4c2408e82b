/*
 * Builds the option tabs and adds the game's own options to the general and graphics ones.
 * `run_program` calls it before `wire_input_mapping`, which needs the tabs.
 */
#include "main/option_tabs.h"

#include <variant>

#include "enhancements/game_options.h"
#include "vantorinput/default_mappings.h"
#include "vantorui/config_tabs.h"
#include "vantorui/mod_menu.h"

namespace vantor {

namespace {

constexpr std::uint32_t hud_placement_expand = 2;

const config::Config* game_option_store(OptionStore store) {
    return vantorui::config::find_config(store == OptionStore::general ? "general" : "graphics");
}

}  // namespace

void register_game_options() {
    namespace menus = vantorui::config;
    add_game_options(menus::create_general_tab({.rumble_option = true}, "General"), OptionStore::general);
    add_game_options(menus::create_graphics_tab("Graphics"), OptionStore::graphics);
    // Installed before the controls tab is created.
    install_port_input_defaults(vantorinput::default_mappings());
    menus::create_controls_tab("Controls");
    menus::create_sound_tab("Sound");
    menus::create_mods_tab("Mods");

    config::Config& graphics = menus::get_graphics_config();
    graphics.set_option_hidden("hr_option", true);
    menus::finalize();
    const config::ConfigValue hud = graphics.get_option_value("hr_option");
    // The option is hidden from the user but held at 2: any other number, or a value of another
    // type, is replaced and applied, while a 2 causes no write.
    if (const auto* placement = std::get_if<std::uint32_t>(&hud);
        placement == nullptr || *placement != hud_placement_expand) {
        graphics.set_option_value("hr_option", hud_placement_expand);
        graphics.apply_changes();
    }
    // Comes last, once both stores exist and the option has its value.
    set_game_option_stores(&game_option_store);
}

}  // namespace vantor
