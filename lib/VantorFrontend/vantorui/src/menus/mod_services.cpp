/*
 * Gives the mod menu a table of callables for the mods module, the runtime and the platform's file
 * manager, so menu code need not call them directly. One table serves the whole program: it starts
 * with defaults that forward each call, can be replaced as a whole, and is read through a const
 * reference.
 */
#include "vantorui/mod_services.h"

#include <utility>

#include "platform/folders.h"
#include "vantor/mods.h"
#include "vantor/runtime.h"

namespace vantorui {

namespace {

// Built on the first call, not at program start, so code that runs during static initialisation
// can use it too.
ModMenuServices& services() {
    static ModMenuServices installed = default_mod_menu_services();
    return installed;
}

}  // namespace

// Each call builds a fresh table, so a caller can take the defaults, change a few entries and
// install the result.
ModMenuServices default_mod_menu_services() {
    namespace mods = vantor::mods;
    ModMenuServices defaults;
    defaults.is_game_started = [] { return vantor::is_game_started(); };
    defaults.refresh_mods = [] { mods::refresh_mods(); };
    defaults.close_mods = [] { mods::close_mods(); };
    defaults.get_mods_folder = [] { return mods::get_mods_folder(); };
    defaults.get_mod_details = [](const std::string& game) { return mods::get_mod_details(game); };
    defaults.get_mod_details_by_id = [](const std::string& id) { return mods::get_mod_details_by_id(id); };
    defaults.find_mod_id_by_path = [](const std::filesystem::path& name) { return mods::find_mod_id_by_path(name); };
    defaults.get_mod_thumbnail = [](const std::string& id) { return mods::get_mod_thumbnail(id); };
    defaults.is_mod_enabled = [](const std::string& id) { return mods::is_mod_enabled(id); };
    defaults.is_mod_auto_enabled = [](const std::string& id) { return mods::is_mod_auto_enabled(id); };
    defaults.set_mod_enabled = [](const std::string& id, bool enabled) { mods::set_mod_enabled(id, enabled); };
    defaults.is_mod_version_blocked = [](const std::string& id, const vantor::Version& version) {
        return mods::is_mod_version_blocked(id, version);
    };
    defaults.get_mod_block_reason = [](const std::string& id) { return mods::get_mod_block_reason(id); };
    defaults.get_mod_config_schema = [](const std::string& id) { return mods::get_mod_config_schema(id); };
    defaults.get_mod_config = [](const std::string& id) { return mods::get_mod_config(id); };
    defaults.set_mod_position = [](const std::string& game, const std::string& id, std::uint64_t position) {
        mods::set_mod_position(game, id, position);
    };
    // Takes the state as mutable, while commit and cancel below take it as const.
    defaults.install_dropped_mods = [](const std::vector<std::filesystem::path>& paths,
                                       mods::ModInstallState& state) { mods::install_dropped_mods(paths, state); };
    defaults.commit_mod_installation = [](const mods::ModInstallState& state, std::vector<std::string>& errors) {
        mods::commit_mod_installation(state, errors);
    };
    defaults.cancel_mod_installation = [](const mods::ModInstallState& state) {
        mods::cancel_mod_installation(state);
    };
    // The shell's answer is not waited for: a folder that cannot be opened is ignored.
    defaults.open_folder = [](const std::filesystem::path& folder) { return platform::open_in_file_manager(folder); };
    return defaults;
}

// Replaces the whole table: an entry left unset in the replacement is not filled in from the
// defaults.
void set_mod_menu_services(ModMenuServices replacement) { services() = std::move(replacement); }

// Replacement assigns into the same object, so a reference kept from here stays valid but then
// shows the new entries.
const ModMenuServices& mod_menu_services() { return services(); }

}  // namespace vantorui
