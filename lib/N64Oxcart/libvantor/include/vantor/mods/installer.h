#pragma once

// The mod installer: puts the packed mods (".nvm"), texture packs (".zvk") and downloaded zip
// archives of mods that the player drops on the window, or picks in the install dialog, into the
// "mods" folder. It works in two phases, so that the player can be asked before an installed mod
// is replaced:
//
//  1. install_dropped_mods stages every accepted file beside its final name, with ".new"
//     appended, and gathers one message per problem;
//  2. commit_mod_installation gives each staged file its final name (a file it replaces waits as
//     ".old" until the swap has succeeded), or cancel_mod_installation deletes them.
//
// A package is a mod when it holds a valid "mod.json", and a texture pack when it is a ".zvk"
// without one that holds "zorv.json" (any letter case). Of another zip archive the packages and
// native libraries are taken, the libraries going with its first packed mod; an entry is written
// only below the mods folder. A drop holding a native library is refused whole: it shows that an
// archive was unpacked. The installer neither opens nor loads mods: callers close the opened mods
// before a commit that replaces files, and refresh them after it. No lock is taken but for the
// blocked-mods queries.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/version.h"

namespace vantor::mods {

class ZipModFileHandle;

// One staged mod or texture pack.
struct ModInstallEntry {
    std::string mod_id;  // the manifest's, or a texture pack's file name without its extension
    std::string display_name;
    // The manifest's; 0.0.0 for a texture pack file, and three 0xFFFFFFFF (-1) for a texture pack
    // taken from an archive.
    Version version;
    std::filesystem::path install_path;              // in the mods folder; staged with ".new" appended
    std::vector<std::filesystem::path> extra_paths;  // the native libraries that came with it, staged alike
    bool replaces_existing = false;                  // a file or folder of one of the paths exists
};

struct ModInstallState {
    std::vector<std::string> errors;  // in the order met
    std::vector<ModInstallEntry> entries;
};

// Empties the state, then stages every path.
void install_dropped_mods(const std::vector<std::filesystem::path>& paths, ModInstallState& state);
// Puts every staged file in place; `errors` is emptied, then receives a message for each that
// could not be.
void commit_mod_installation(const ModInstallState& state, std::vector<std::string>& errors);
// Deletes every staged file.
void cancel_mod_installation(const ModInstallState& state);

// The steps.

// The path has the native library extension of the system (".dll" on Windows, ".so" here).
bool has_dll_extension(const std::filesystem::path& path);
// Stages a packed mod or texture pack file, open in `handle`, by copying it.
void stage_mod_file(const std::filesystem::path& source, ZipModFileHandle& handle, ModInstallState& state);
// Stages the packages and native libraries of another zip archive, open in `handle`.
void stage_mod_archive(const std::filesystem::path& source, ZipModFileHandle& handle, ModInstallState& state);
// Gives "<final_path>.new" its final name.
void commit_staged_file(const std::filesystem::path& final_path, std::vector<std::string>& errors);
// Writes `length` bytes at `offset` of the stream; `length`, or 0 when the stream has gone bad.
std::size_t write_extracted_bytes(std::ostream& stream, std::uint64_t offset, const void* bytes, std::size_t length);
// Where the archive entry `name` is written: `folder` joined with the name's components, split at
// "/" and at "\" on every system (archives made on Windows use either). None for a name that could
// lead out of the folder, on this system or on Windows: a ".." component, a root ("/x", "\x"), a
// ':' in a component (a drive, "C:x", or a stream), a NUL, or no component at all.
std::optional<std::filesystem::path> archive_entry_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace vantor::mods
