/*
 * Installs dropped mods in two phases. install_dropped_mods stages each package next to its final
 * name, with ".new" added, and collects in a ModInstallState the entries to install and the
 * messages for what was refused. The caller then passes that same state either to
 * commit_mod_installation, which renames the staged files into place, or to
 * cancel_mod_installation, which deletes them. Files already installed are not touched before the
 * commit. The state holds final paths only, and the staged names are worked out from them again
 * whenever they are needed.
 */
#include "vantor/mods/installer.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <system_error>

#include "mod_lines.h"
#include "platform/dynamic_library.h"
#include "vantor/file_io.h"
#include "vantor/mods.h"
#include "vantor/mods/file_handle.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

constexpr char packed_mod_extension[] = ".nvm";
constexpr char texture_pack_extension[] = ".zvk";
constexpr std::string_view manifest_entry = "mod.json";
constexpr std::string_view texture_pack_database = "zorv.json";
// Entry names are read into this many bytes at most; a longer one is passed over rather than cut.
constexpr std::size_t entry_name_limit = 1023;

constexpr char refused_unpacked_drop[] =
    "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP file(s) "
    "directly.";
constexpr char unable_to_write[] = "Unable to write to mod directory.";

// Stands for a version that is not known. A texture pack found inside an archive gets it too, as
// it has no manifest to read one from.
Version unset_version() { return {-1, -1, -1, {}}; }

// The suffix goes after the whole name, so "a.nvm" becomes "a.nvm.new" and its extension is then
// ".new". Code that judges a staged file by its extension must therefore be given the final path.
fs::path with_suffix(fs::path path, const char* suffix) { return path += suffix; }
fs::path staging_path(const fs::path& path) { return with_suffix(path, ".new"); }

std::string file_name_text(const fs::path& path) { return display_text(path.filename()); }

// The comparison is exact, so a dropped file ending in ".NVM" is not a package and is treated as
// an archive to search.
bool is_package(const fs::path& path) {
    return path.extension() == packed_mod_extension || path.extension() == texture_pack_extension;
}

// A status that cannot be read counts as nothing there.
bool is_there(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// A file that is not there is no error for fs::remove, so callers need not check first whether
// anything was staged.
void remove_quietly(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
}

struct Package {
    bool recognised = false;
    std::string mod_id;
    std::string display_name;
    Version version = unset_version();
};

// What the package open in `handle`, to be installed as `path`, is.
Package recognise(ZipModFileHandle& handle, const fs::path& path, const Version& texture_pack_version) {
    bool found = false;
    const std::vector<std::uint8_t> bytes = handle.read_entry(manifest_entry, found, max_manifest_size);
    if (found) {
        ModManifest manifest;
        std::string error_param;
        // A manifest that does not parse settles the matter: the package is not tried as a texture
        // pack afterwards.
        if (parse_mod_manifest(manifest, bytes, error_param, nullptr) != ModOpenError::Good) {
            return {};
        }
        return {true, std::move(manifest.mod_id), std::move(manifest.display_name), std::move(manifest.version)};
    }
    // A manifest that is there but cannot be read makes no texture pack either.
    if (!handle.has_entry(manifest_entry) && path.extension() == texture_pack_extension &&
        handle.has_entry_ignoring_case(texture_pack_database)) {
        // With no manifest, the file name has to serve as both id and display name: "Forest.zvk"
        // gives "Forest".
        const std::string name = display_text(path.stem());
        return {true, name, name, texture_pack_version};
    }
    return {};
}

// Adds the message of a package in the blocked-mods table, recognised or not; true when it is.
bool report_blocked(const Package& package, const fs::path& path, ModInstallState& state) {
    if (!is_mod_version_blocked(package.mod_id, package.version)) {
        return false;
    }
    state.errors.push_back("Ignoring " + file_name_text(path) + " for installation. " +
                           describe_mod_block_reason(get_mod_block_reason(package.mod_id)));
    return true;
}

// The entry starts without extra paths. Its last field tells whether the install would replace a
// file, as seen at staging time; stage_mod_archive may still turn it true for a library.
ModInstallEntry make_entry(Package package, const fs::path& install_path) {
    return {std::move(package.mod_id), std::move(package.display_name), std::move(package.version), install_path, {},
            is_there(install_path)};
}

// The two failures are kept apart because stage_mod_archive words them differently for a package.
enum class Extraction { done, not_created, failed };

// Writes the entry as `staging`, a new file in place of whatever lay at that name (a left-over
// file, a pipe, a link, which is never written through); a failed one is deleted again.
Extraction extract_entry(const ZipModFileHandle& handle, const zip::Entry& entry, const fs::path& staging) {
    OutputFileStream stream;
    if (!stream.create(staging).empty()) {
        return Extraction::not_created;
    }
    const bool extracted =
        handle.archive().extract_to(entry, [&stream](std::uint64_t offset, std::span<const std::uint8_t> piece) {
            return write_extracted_bytes(stream, offset, piece.data(), piece.size()) == piece.size();
        });
    // Closing writes the last buffered bytes, which a full disk refuses.
    if (stream.close() || !extracted) {
        // The stream is closed by now even if extraction failed, as close() comes first in the
        // condition. Windows would refuse to delete the file while it is open.
        remove_quietly(staging);
        return Extraction::failed;
    }
    return Extraction::done;
}

}  // namespace

bool has_dll_extension(const fs::path& path) { return path.extension() == platform::native_library_extension; }

// Returns either the full length or 0, never a partial count. Once the stream has failed it stays
// failed, so later pieces are refused as well.
std::size_t write_extracted_bytes(std::ostream& stream, std::uint64_t offset, const void* bytes, std::size_t length) {
    stream.seekp(static_cast<std::streamoff>(offset));
    stream.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    return stream ? length : 0;
}

// Turns an entry name into a path under `folder`, taking both slashes as separators on every
// platform. Empty parts and "." are dropped, so "a//./b.nvm" gives folder/a/b.nvm. A leading
// separator, a ".." part, a colon (a drive or stream name on Windows) or a NUL gives no path at
// all, so that the result cannot point outside the folder.
std::optional<fs::path> archive_entry_path(const fs::path& folder, std::string_view name) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (name.empty() || separator(name.front()) || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    fs::path path = folder;
    bool named = false;
    // Running up to and including name.size() is fine: after "a/" the last turn starts at 2, where
    // substr yields an empty part that is skipped. The final `begin` is one past the size and ends
    // the loop.
    for (std::size_t begin = 0; begin <= name.size();) {
        std::size_t end = begin;
        while (end < name.size() && !separator(name[end])) {
            ++end;
        }
        const std::string_view part = name.substr(begin, end - begin);
        if (part == ".." || part.find(':') != std::string_view::npos) {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            // Going through u8string makes the path read the bytes as UTF-8 and not in the
            // system's code page.
            path /= fs::path{std::u8string{part.begin(), part.end()}};
            named = true;
        }
        begin = end + 1;
    }
    // A name such as "./" has no real part and would otherwise yield the folder itself.
    if (!named) {
        return std::nullopt;
    }
    return path;
}

// Entries of an earlier drop must be committed or cancelled before this is called, since clearing
// the state forgets which staged files belong to them. A path that fails adds its message and the
// remaining paths are still handled.
void install_dropped_mods(const std::vector<fs::path>& paths, ModInstallState& state) {
    state.errors.clear();
    state.entries.clear();
    // All paths are looked at before any is staged, so one loose library refuses the whole drop
    // and leaves no files behind.
    if (std::ranges::any_of(paths, has_dll_extension)) {
        state.errors.emplace_back(refused_unpacked_drop);
        return;
    }
    for (const fs::path& path : paths) {
        ModOpenError error = ModOpenError::Good;
        ZipModFileHandle handle{path, error};
        if (error != ModOpenError::Good) {
            state.errors.push_back(file_name_text(path) + " is not a valid zip or mod.");
        } else if (is_package(path)) {
            stage_mod_file(path, handle, state);
        } else {
            stage_mod_archive(path, handle, state);
        }
    }
}

void stage_mod_file(const fs::path& source, ZipModFileHandle& handle, ModInstallState& state) {
    // Only the file name is kept, so the package lands directly in the mods folder wherever it was
    // dropped from.
    const fs::path install_path = get_mods_folder() / source.filename();
    const fs::path staging = staging_path(install_path);
    Package package = recognise(handle, source, Version{});
    if (report_blocked(package, source, state)) {
        return;
    }
    if (!package.recognised) {
        state.errors.push_back(display_text(source) + " is not a mod.");
        // Nothing has been copied at this point; this can only delete a staged file that was
        // already lying there.
        remove_quietly(staging);
        return;
    }
    // A staged file left from an earlier drop is not overwritten: the copy fails.
    std::error_code error;
    fs::copy_file(source, staging, fs::copy_options::none, error);
    if (error) {
        state.errors.push_back("Unable to install " + file_name_text(source) + " to mod directory.");
        return;
    }
    state.entries.push_back(make_entry(std::move(package), install_path));
}

// Stages each package and native library of the archive. A package can only be judged once
// extracted, so a refused one is deleted again. Libraries wait in `libraries` until the loop ends,
// because the packed mod they go with may come later in the archive.
void stage_mod_archive(const fs::path& source, ZipModFileHandle& handle, ModInstallState& state) {
    const fs::path mods_folder = get_mods_folder();
    const std::string archive_name = file_name_text(source);
    const std::string failed_install = "Failed to install " + archive_name + " to mod directory.";
    bool held_package = false;
    // An index and not a pointer, as adding entries may move the vector's elements. The list can
    // already hold entries from other dropped files.
    std::optional<std::size_t> first_packed_mod;  // in state.entries
    std::vector<fs::path> libraries;

    for (const zip::Entry& entry : handle.archive().entries()) {
        if (entry.name.size() > entry_name_limit) {
            continue;
        }
        const fs::path name{std::u8string{entry.name.begin(), entry.name.end()}};
        const bool package = is_package(name);
        const bool library = has_dll_extension(name);
        if (!package && !library) {
            continue;
        }
        // Set before anything can fail, so an archive whose packages were all refused is not also
        // reported as holding no mods.
        held_package = held_package || package;
        const std::optional<fs::path> final_path = archive_entry_path(mods_folder, entry.name);
        if (!final_path) {
            state.errors.emplace_back(unable_to_write);
            continue;
        }
        const fs::path staging = staging_path(*final_path);
        const Extraction extraction = extract_entry(handle, entry, staging);

        if (library) {
            if (extraction == Extraction::done) {
                libraries.push_back(*final_path);
            } else {
                state.errors.push_back(failed_install);
            }
            continue;
        }
        if (extraction != Extraction::done) {
            state.errors.push_back(extraction == Extraction::not_created ? std::string{unable_to_write}
                                                                         : failed_install);
            continue;
        }

        // Stays empty when the extracted file cannot be opened as a ZIP; that case ends in the
        // "Invalid mod" message like an unrecognised package.
        std::optional<Package> staged_package;
        {
            // The enclosing block destroys the handle before the staged file may be removed below,
            // which Windows would refuse while it is open.
            ModOpenError error = ModOpenError::Good;
            ZipModFileHandle staged{staging, error};
            if (error == ModOpenError::Good) {
                staged_package = recognise(staged, *final_path, unset_version());
            }
        }
        const bool blocked = staged_package && report_blocked(*staged_package, *final_path, state);
        if (staged_package && staged_package->recognised) {
            if (blocked) {
                remove_quietly(staging);
                continue;
            }
            // Only a packed mod can own the libraries, never a texture pack. The size is read
            // before the entry is added, so it is that entry's index: with one entry present, the
            // new one is 1.
            if (!first_packed_mod && final_path->extension() == packed_mod_extension) {
                first_packed_mod = state.entries.size();
            }
            state.entries.push_back(make_entry(std::move(*staged_package), *final_path));
            continue;
        }
        state.errors.push_back("Invalid mod (" + file_name_text(*final_path) + ") in " + archive_name + ".");
        remove_quietly(staging);
    }

    if (first_packed_mod) {
        ModInstallEntry& owner = state.entries[*first_packed_mod];
        for (fs::path& library : libraries) {
            // Asked before the path is moved away. One library that would overwrite a file is
            // enough to mark the whole entry as replacing.
            owner.replaces_existing = owner.replaces_existing || is_there(library);
            owner.extra_paths.push_back(std::move(library));
        }
    } else {
        // Without a packed mod to load them, the libraries have no use.
        for (const fs::path& library : libraries) {
            remove_quietly(staging_path(library));
        }
    }
    if (!held_package) {
        state.errors.push_back("No mods found in " + archive_name + ".");
    }
}

// Puts one staged file in place so that a failure leaves the former file installed where possible.
// For "a.nvm" the present file becomes "a.nvm.old", "a.nvm.new" becomes "a.nvm", and only then is
// the old one deleted.
void commit_staged_file(const fs::path& final_path, std::vector<std::string>& errors) {
    const fs::path old_path = with_suffix(final_path, ".old");
    const fs::path new_path = staging_path(final_path);
    const std::string failure = "Unable to rename " + file_name_text(final_path) + ".";
    if (is_there(final_path)) {
        remove_quietly(old_path);
        std::error_code aside_error;
        fs::rename(final_path, old_path, aside_error);
        if (aside_error) {
            // The installed file could not be moved and is still in place, so only the staged one
            // is dropped.
            remove_quietly(new_path);
            errors.push_back(failure);
            return;
        }
    }
    std::error_code error;
    fs::rename(new_path, final_path, error);
    if (!error) {
        remove_quietly(old_path);
        return;
    }
    // The new file did not get its name: it is deleted and the former one, if it was set aside, is
    // moved back.
    remove_quietly(new_path);
    fs::rename(old_path, final_path, error);  // there is nothing more to do when this fails too
    errors.push_back(failure);
}

// Each file is committed on its own. A failure adds a message but neither stops the rest nor takes
// back files already in place.
void commit_mod_installation(const ModInstallState& state, std::vector<std::string>& errors) {
    errors.clear();
    for (const ModInstallEntry& entry : state.entries) {
        commit_staged_file(entry.install_path, errors);
        for (const fs::path& extra : entry.extra_paths) {
            commit_staged_file(extra, errors);
        }
    }
}

// Touches only the ".new" names, so installed files stay as they are. After a commit no staged
// files are left under these names and nothing happens.
void cancel_mod_installation(const ModInstallState& state) {
    for (const ModInstallEntry& entry : state.entries) {
        remove_quietly(staging_path(entry.install_path));
        for (const fs::path& extra : entry.extra_paths) {
            remove_quietly(staging_path(extra));
        }
    }
}

}  // namespace vantor::mods
