#pragma once

// A mod's manifest, "mod.json": who the mod is, which games and program versions it is for, what
// it needs, and the options of its configuration. Also the error codes of opening a mod, which
// the manifest reader shares with the container opener.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantor/version.h"

namespace vantor::config {
class Config;
}

namespace vantor::mods {

class ModFileHandle;

// Why a mod could not be opened. Parsing gives 6 to 15 and 18 to 20, the opener the rest.
enum class ModOpenError : std::int32_t {
    Good = 0,
    DoesNotExist = 1,
    NotAFileOrFolder = 2,
    FileError = 3,
    InvalidZip = 4,
    NoManifest = 5,
    FailedToParseManifest = 6,
    InvalidManifestSchema = 7,
    IncorrectManifestFieldType = 8,
    MissingConfigSchemaField = 9,
    IncorrectConfigSchemaType = 10,
    InvalidConfigSchemaDefault = 11,
    InvalidVersionString = 12,
    InvalidMinimumVersionString = 13,
    InvalidDependencyString = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    WrongGame = 17,
    InvalidDisableOptionDependency = 18,
    InvalidHiddenOptionDependency = 19,
    DuplicateEnumStrings = 20,
};

// The text of a code; "Unknown mod opening error: <code>" outside the table.
std::string describe_mod_open_error(ModOpenError error);

struct ModDependency {
    std::string mod_id;
    Version version;  // the oldest acceptable; 0.0.0 accepts any
    bool optional = false;
};

// One member of "native_libraries": a library beside the mod (name without extension) and the
// functions the mod takes from it.
struct NativeLibraryManifest {
    std::string name;
    std::vector<std::string> function_names;
};

struct ModManifest {
    ModManifest();
    ~ModManifest();
    ModManifest(ModManifest&&) noexcept;
    ModManifest& operator=(ModManifest&&) noexcept;

    std::filesystem::path root_path;  // the mod's file or folder; empty for a mod held in memory
    std::vector<std::string> game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<ModDependency> dependencies;  // required ones, then optional ones, in file order
    std::unordered_map<std::string, std::size_t> dependencies_by_id;  // first occurrence of each id
    Version minimum_vantor_version;
    Version version;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
    std::vector<NativeLibraryManifest> native_libraries;  // by name, in byte order
    std::unique_ptr<ModFileHandle> file_handle;
};

// What the menus show of one opened mod.
struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<ModDependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
};

// Reads "mod.json" into fields 2 to 14 of `manifest`, stopping at the first fault, whose key or
// text goes to `error_param`. With `config`, the options of "config_schema" and their
// "disabled_from"/"hidden_from" rules are added to it; without, the options are only checked
// and the rules are not looked at. Never throws for bad input.
ModOpenError parse_mod_manifest(ModManifest& manifest, std::span<const std::uint8_t> bytes, std::string& error_param,
                                config::Config* config);

// "id" or "id:version". The id is "*", "." or a C identifier; the version as Version::from_string
// reads it. Fills `out` (not its `optional`) only on success.
bool parse_dependency_string(std::string_view text, ModDependency& out);

// Mod ids name files and folders ("mod_config/<id>.json", "saves/<id>/"), so an id must not be
// empty, begin with ".", hold "..", a path separator, a drive colon or a NUL.
bool is_valid_mod_id(std::string_view id);

}  // namespace vantor::mods
