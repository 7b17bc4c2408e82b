#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "mod_lines.h"
#include "vantor/app_folder.h"
#include "vantor/mods.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

// Both are usable before any dynamic initialisation: the manager may be asked for from another
// file's static initialisers.
constinit std::mutex global_mod_mutex;
ModManager* the_manager = nullptr;

void destroy_manager() { delete std::exchange(the_manager, nullptr); }

// Built during static initialisation, so its save thread runs before `main`.
[[maybe_unused]] ModManager& manager_built_before_main = manager();

// The folder's mods back the running game's code, so they stay while it runs.
bool refused_while_loaded(const char* action) {
    if (!manager().mods_loaded()) {
        return false;
    }
    std::printf("Cannot %s mods while a game's mods are loaded\n", action);
    return true;
}

}  // namespace

std::mutex& mod_mutex() { return global_mod_mutex; }

ModManager& manager() {
    [[maybe_unused]] static const bool built = [] {
        the_manager = new ModManager;
        std::atexit(destroy_manager);
        return true;
    }();
    return *the_manager;
}

void init_mod_system() {
    const fs::path folder = get_app_folder();
    for (const char* name : {"mods", "mod_config"}) {
        const fs::path path = folder / name;
        std::error_code error;
        fs::create_directories(path, error);
        if (error) {
            throw fs::filesystem_error("create_directories", path, error);
        }
    }
    manager().set_mod_list_path(folder / "mods.json");
    manager().set_mod_config_folder(folder / "mod_config");
}

bool refresh_mods() {
    std::vector<ModOpenFailure> failures;
    {
        std::lock_guard lock{global_mod_mutex};
        if (refused_while_loaded("refresh")) {
            return false;
        }
        failures = manager().scan_mods_folder(get_mods_folder());
        // Under the global mod mutex too, so no menu sees the mods before their list is applied.
        manager().apply_mod_list();
    }
    for (const ModOpenFailure& failure : failures) {
        print_open_failure(failure);
    }
    return true;
}

bool close_mods() {
    std::lock_guard lock{global_mod_mutex};
    if (refused_while_loaded("close")) {
        return false;
    }
    manager().close_all_mods();
    return true;
}

void finish_mod_saving() {
    std::lock_guard lock{global_mod_mutex};
    manager().stop_save_thread();
}

fs::path get_mods_folder() { return get_app_folder() / "mods"; }

std::string describe_mod_load_error(std::uint32_t error) { return "Mod load error " + std::to_string(error); }

}  // namespace vantor::mods
