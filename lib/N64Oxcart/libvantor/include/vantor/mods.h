#pragma once

// The mod system as the rest of the program uses it: the global mod mutex, the one mod manager,
// and the operations of start-up, the menus, the launcher and the mod exports. Mods live in the
// application folder: packed ".nvm" files and folders in "mods", their configurations in
// "mod_config", the mod list in "mods.json".
//
// Unless said otherwise, each function takes the global mod mutex for its whole call and returns
// copies; unknown mod ids give empty results. Functions that take an opened-mod index (the mod's
// place among the opened mods, which a loaded mod is known by) end the program when no opened
// mod has that index, but for get_mod_config_value.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/file_io.h"
#include "vantor/mods/manager.h"

namespace vantor::mods {

struct ModImportNames {
    std::string dependency_id;
    std::string function_name;
};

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

// Opens the mods of the "mods" folder again and applies the mod list, printing "Error opening
// mod ..." for each that fails. False, with a line on standard output, while a game's mods are
// loaded: they are left in place, as the running game's code depends on them.
bool refresh_mods();

// Closes every mod, for replacing installed mod files. Refused like refresh_mods while a game's
// mods are loaded.
bool close_mods();

// The application folder's "mods" folder. Takes no lock.
std::filesystem::path get_mods_folder();

// The texts of a mod load error code and of a mod code error code.
std::string describe_mod_load_error(ModLoadFailureCode error);
std::string describe_mod_code_error(ModCodeError error);

// At exit: the save thread writes what it has gathered and ends, so no change is lost.
void finish_mod_saving();

// At runtime start, before any mod is loaded: what the renderer is told of mods' texture packs.
void set_texture_pack_callbacks(TexturePackCallbacks callbacks);

// Enabling. Disabling a mod keeps the mods it needs while other enabled mods need them.
void set_mod_enabled(std::string_view mod_id, bool enabled);
bool is_mod_enabled(std::string_view mod_id);       // by the player
bool is_mod_auto_enabled(std::string_view mod_id);  // needed by an enabled mod
bool is_mod_version_blocked(std::string_view mod_id, const Version& version);
std::int32_t get_mod_block_reason(std::string_view mod_id);
// The text of a block reason; "Reason is unknown" for any other code, 0 included. Takes no lock.
std::string describe_mod_block_reason(std::int32_t reason);

// Queries of the menus and the launcher.
config::ConfigSchema get_mod_config_schema(std::string_view mod_id);
// The mod's configuration store, which the menus edit. Valid until the next close or refresh of
// the mods; null for an unknown id.
config::Config* get_mod_config(std::string_view mod_id);
std::vector<std::uint8_t> get_mod_thumbnail(std::string_view mod_id);
std::string get_latest_game_mode();
// The id of the opened mod whose file or folder has this name (the path's last part, exactly).
std::string find_mod_id_by_path(const std::filesystem::path& file_name);
std::filesystem::path get_mod_path(std::string_view mod_id);
// The mod's place in the load order; -1 for an unknown id.
std::int64_t get_mod_index(std::string_view mod_id);
std::optional<ModDetails> get_mod_details_by_id(std::string_view mod_id);
// The opened mods for the game, in load order: all of them for an empty game id.
std::vector<ModDetails> get_mod_details(std::string_view mod_game_id);
// The mods for the game that bring a game mode of their own; only the enabled and auto-enabled
// ones unless `all`.
std::int64_t count_custom_gamemode_mods(std::string_view mod_game_id, bool all);
// Moves the mod to `position` among the mods for the game; see ModManager::set_mod_position.
void set_mod_position(std::string_view mod_game_id, std::string_view mod_id, std::uint64_t position);

// Queries of the mod exports, by opened-mod index.
// Empty for an index no opened mod has, or an unknown option.
config::ConfigValue get_mod_config_value(std::size_t mod_index, std::string_view option_id);
Version get_mod_version(std::size_t mod_index);
std::string get_mod_id(std::size_t mod_index);
std::string get_mod_display_name(std::size_t mod_index);
std::filesystem::path get_mod_file_path(std::size_t mod_index);
// The dependency id and the function name of the mod's import `import_index`; an import the
// mod's code does not have ends the program too.
ModImportNames get_mod_import_names(std::size_t mod_index, std::size_t import_index);

// Whether a dependency of the mod is there in the running game.
inline constexpr std::int32_t dependency_met = 0;
inline constexpr std::int32_t dependency_not_declared = 1;  // not in the mod's manifest
inline constexpr std::int32_t dependency_not_loaded = 2;
inline constexpr std::int32_t dependency_too_old = 3;  // loaded in a version below the one declared
std::int32_t is_dependency_met(std::size_t mod_index, std::string_view dependency_id);

// At runtime start, before any mod is loaded: the exports through which mods read their own
// configuration and version, move the game's save file to one of their own, ask for paths, and ask
// whether a dependency is there.
void register_mod_exports();

// The code interface version a mod's code declares: 0 for the one this program offers (1),
// api_version_missing for -1 (none declared), else api_version_unsupported with the version as
// an unsigned number in `text`. Takes no lock.
inline constexpr std::int32_t mod_api_version = 1;
inline constexpr std::int32_t api_version_missing = 22;
inline constexpr std::int32_t api_version_unsupported = 23;
std::int32_t check_api_version(std::int32_t version, std::string& text);

// The stored ROM. Take no lock.
// Whether the XXH3-64 digest (seed 0) of the bytes is `expected`.
bool rom_digest_matches(std::span<const std::uint8_t> bytes, std::uint64_t expected);
// Writes the bytes as the file, in place of an old one only once every byte reached the disk:
// not saved, with the old file kept and the reason, when a write, the flush or the close fails
// (a full disk) or the temporary name cannot be had.
FileWrite write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace vantor::mods
