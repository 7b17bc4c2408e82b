/*
 * Holds the process-wide mod manager and the mutex that serialises work on it, and turns load and
 * code error values into text. The manager is built on the first call of manager(), at the latest
 * during this file's static initialisation, and deleted by an exit handler. init_mod_system gives
 * it its paths and has to run before refresh_mods, which scans the mods folder and then applies
 * the saved list. Refreshing and closing hold mod_mutex() throughout and are refused while a
 * game's mods are loaded.
 */
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <system_error>
#include <utility>

#include "mod_lines.h"
#include "vantor/app_folder.h"
#include "vantor/mods.h"
#include "vantor/mods/code_handle.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

// Usable before any dynamic initialisation: the manager may be asked for from another file's
// static initialisers (the mutex through `mod_mutex`, which makes it on first use).
ModManager* the_manager = nullptr;

// The pointer is cleared before the delete, so a repeated call deletes null and does nothing.
// manager() does not build a second instance, so it must not be called after this.
void destroy_manager() { delete std::exchange(the_manager, nullptr); }

// Built during static initialisation, so its save thread runs before `main`.
[[maybe_unused]] ModManager& manager_built_before_main = manager();

// The folder's mods back the running game's code, so they stay while it runs.
bool refused_while_loaded(const char* action) {
    // Returns true when the action must not go ahead. Both callers already hold mod_mutex() and
    // keep it until their work is done.
    if (!manager().mods_loaded()) {
        return false;
    }
    std::printf("Cannot %s mods while a game's mods are loaded\n", action);
    return true;
}

}  // namespace

std::mutex& mod_mutex() {
    // Not recursive: code running under refresh_mods, close_mods or finish_mod_saving must not
    // lock it again on the same thread.
    static std::mutex mutex;
    return mutex;
}

ModManager& manager() {
    // The language runs this initialiser once even when threads race for it; the ModManager
    // constructor must not call manager() itself, as re-entering it is undefined.
    [[maybe_unused]] static const bool built = [] {
        the_manager = new ModManager;
        // Registered after the constructor has finished, so function statics completed during
        // construction are destroyed only after the manager is.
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
        // A folder that already exists is no error. On a real failure the throw comes before
        // either path is set on the manager.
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
        // The lock covers the scan and the list but ends before the failures are printed, so slow
        // output does not hold up other users of the mutex.
        std::lock_guard lock{mod_mutex()};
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
    // True means the refresh took place, even if some mods failed to open; false means only that
    // it was refused.
    return true;
}

bool close_mods() {
    std::lock_guard lock{mod_mutex()};
    if (refused_while_loaded("close")) {
        return false;
    }
    manager().close_all_mods();
    return true;
}

void finish_mod_saving() {
    // Waits for a refresh or close in progress, so the save thread is not stopped in the middle of
    // one.
    std::lock_guard lock{mod_mutex()};
    manager().stop_save_thread();
}

// The same "mods" folder that init_mod_system creates; the two names must stay equal.
fs::path get_mods_folder() { return get_app_folder() / "mods"; }

std::string describe_mod_load_error(ModLoadFailureCode error) {
    switch (error) {
        case ModLoadFailureCode::Good:
            return "Good";
        case ModLoadFailureCode::InvalidGame:
            return "Invalid game";
        case ModLoadFailureCode::MinimumVersionFailed:
            return "Mod requires a newer version of this project";
        case ModLoadFailureCode::MissingDependency:
            return "Missing dependency";
        case ModLoadFailureCode::WrongDependencyVersion:
            return "Wrong dependency version";
        case ModLoadFailureCode::FailedToLoadCode:
            return "Failed to load mod code";
        case ModLoadFailureCode::RomPatchConflict:
            return "ROM patch mod conflict";
        case ModLoadFailureCode::FailedToLoadPatch:
            return "Invalid ROM patch";
    }
    // Reached only by a value outside the cases above, and shows its number.
    return "Unknown mod loading error " + std::to_string(static_cast<std::uint32_t>(error));
}

std::string describe_mod_code_error(ModCodeError error) {
    // Indexed by the numeric value of ModCodeError, so the order must follow the enum: 19 gives
    // "Conflicts with other mod", and 24, one past the end, falls through to the unknown text.
    static constexpr const char* texts[] = {
        "Good",
        "Code mod loading internal error",
        "Mod has a symbol file but no binary file",
        "Mod has a binary file but no symbol file",
        "Failed to parse mod symbol file",
        "Dependency is present in mod symbols but not in the manifest",
        "Failed to load offline mod library",
        "Failed to load mod library",
        "Failed to find native export",
        "Failed to vantorize mod",
        "Reference symbol does not exist",
        "Imported function not found",
        "Event for callback not found",
        "Function to be replaced does not exist",
        "Function hooks are currently unavailable in this project",
        "Function to be hooked does not exist",
        "Function is not hookable",
        "Failed to find replacement function",
        "Attempted to replace a function that's been patched by the base vantor",
        "Conflicts with other mod",
        "Duplicate exports in mod",
        "Offline vantorized mod has a function hooked by another mod",
        "Mod DLL does not specify an API version",
        "Mod DLL has an unsupported API version",
    };
    // As an unsigned index a negative code becomes huge and fails the one bound check; -1 is then
    // printed as -1.
    const auto code = static_cast<std::size_t>(error);
    if (code < std::size(texts)) {
        return texts[code];
    }
    return "Unknown mod code error " + std::to_string(static_cast<std::int32_t>(error));
}

}  // namespace vantor::mods
