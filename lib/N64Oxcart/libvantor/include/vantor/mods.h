#pragma once

// The mod system as the rest of the program uses it: the global mod mutex, the one mod manager,
// and the operations of start-up and the mod menu. Mods live in the application folder: packed
// ".nvm" files and folders in "mods", their configurations in "mod_config", the mod list in
// "mods.json".

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "vantor/mods/manager.h"

namespace vantor::mods {

// Guards the manager; taken before the manager's own mutexes. The runtime start takes its
// current-game mutex before this one.
std::mutex& mod_mutex();

// Built before `main` runs, destroyed by an exit handler (processes that end with _Exit or
// quick_exit never destroy it). Used only under `mod_mutex()`.
ModManager& manager();

// At runtime start, before refresh_mods: creates the "mods" and "mod_config" folders in the
// application folder and points the manager at its files there. Throws
// std::filesystem::filesystem_error when a folder cannot be created.
void init_mod_system();

// Opens the mods of the "mods" folder again, printing "Error opening mod ..." for each that
// fails. False, with a line on standard output, while a game's mods are loaded: they are left
// in place, as the running game's code depends on them.
bool refresh_mods();

// Closes every mod, for replacing installed mod files. Refused like refresh_mods while a game's
// mods are loaded.
bool close_mods();

// The application folder's "mods" folder.
std::filesystem::path get_mods_folder();

// The text of a mod load error code.
std::string describe_mod_load_error(std::uint32_t error);

}  // namespace vantor::mods
