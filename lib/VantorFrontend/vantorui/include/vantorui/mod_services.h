#pragma once

// What the mod menu, its details panel, its configuration dialog and the installer of dropped
// files ask of the mod system, the runtime, the renderer and the desktop shell. The defaults call
// the mod system and the runtime; the renderer's texture-pack actions are installed by start-up,
// as the menus do not link the renderer. Tests put fakes in their place.
//
// Set before the UI starts; read on the UI thread and on the thread that delivers a drop.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vantor/config/config.h"
#include "vantor/mods/installer.h"
#include "vantor/mods/manifest.h"

namespace vantorui {

struct ModMenuServices {
    // The runtime.
    std::function<bool()> is_game_started;

    // The opened mods.
    std::function<void()> refresh_mods;
    std::function<void()> close_mods;
    std::function<std::filesystem::path()> get_mods_folder;
    std::function<std::vector<vantor::mods::ModDetails>(const std::string& mod_game_id)> get_mod_details;
    std::function<std::optional<vantor::mods::ModDetails>(const std::string& mod_id)> get_mod_details_by_id;
    std::function<std::string(const std::filesystem::path& file_name)> find_mod_id_by_path;
    std::function<std::vector<std::uint8_t>(const std::string& mod_id)> get_mod_thumbnail;
    std::function<bool(const std::string& mod_id)> is_mod_enabled;
    std::function<bool(const std::string& mod_id)> is_mod_auto_enabled;
    std::function<void(const std::string& mod_id, bool enabled)> set_mod_enabled;
    std::function<bool(const std::string& mod_id, const vantor::Version& version)> is_mod_version_blocked;
    std::function<std::int32_t(const std::string& mod_id)> get_mod_block_reason;
    std::function<vantor::config::ConfigSchema(const std::string& mod_id)> get_mod_config_schema;
    // Null when the mod has no configuration.
    std::function<vantor::config::Config*(const std::string& mod_id)> get_mod_config;
    std::function<void(const std::string& mod_game_id, const std::string& mod_id, std::uint64_t position)>
        set_mod_position;

    // The installer's two phases.
    std::function<void(const std::vector<std::filesystem::path>& paths, vantor::mods::ModInstallState& state)>
        install_dropped_mods;
    std::function<void(const vantor::mods::ModInstallState& state, std::vector<std::string>& errors)>
        commit_mod_installation;
    std::function<void(const vantor::mods::ModInstallState& state)> cancel_mod_installation;

    // The renderer: whether the option switches its mod's texture pack (reporting a misshapen
    // one), and the switch itself. Empty: there is no renderer, and no option is that one.
    std::function<bool(const vantor::config::ConfigOption& option)> is_texture_pack_option;
    std::function<void(const std::string& mod_id)> enable_texture_pack;
    std::function<void(const std::string& mod_id)> disable_texture_pack;

    // The desktop shell; runs on a thread of its own and may take its time. False when no
    // program could open the folder.
    std::function<bool(const std::filesystem::path& folder)> open_folder;
};

ModMenuServices default_mod_menu_services();
void set_mod_menu_services(ModMenuServices services);
const ModMenuServices& mod_menu_services();

}  // namespace vantorui
