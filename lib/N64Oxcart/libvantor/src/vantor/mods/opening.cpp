/*
 * Opens one mod, from a path or from bytes in memory, and hands it to the mod manager. The two
 * entry points build a file handle and put it into a manifest; open_mod_from_handle then does the
 * shared work of settling the manifest, id, games, content types and config and checking the
 * entries. The first step that fails ends the opening with its ModOpenError, and error_param
 * carries the detail, such as the id or the game that was refused. add_opened_mod comes last, so a
 * refused mod is not added, although its id may already stand in opened_mod_ids.
 */
#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "vantor/mods/file_handle.h"
#include "vantor/mods/manager.h"

namespace vantor::mods {

namespace fs = std::filesystem;
using enum ModOpenError;

namespace {

constexpr std::string_view manifest_entry = "mod.json";
constexpr std::string_view thumbnail_entries[] = {"thumb.dds", "thumb.png"};
// Read when the mod loads beside its symbol file, which is a content type.
constexpr std::string_view code_image_entry = "mod_binary.bin";

// What a mod without "mod.json" is: named after its file and for every game.
ModOpenError fill_default_manifest(ModManifest& manifest, const config::IdMap<std::uint64_t>& games,
                                   std::string& error_param) {
    // The stem drops the folder and the last extension, so "mods/my_mod.zip" gives the id
    // "my_mod". open_mod_from_memory sets no root path, so the id tried here is then empty.
    manifest.mod_id = manifest.root_path.stem().string();
    if (!is_valid_mod_id(manifest.mod_id)) {
        error_param = "id";
        return InvalidManifestSchema;
    }
    manifest.display_name = manifest.mod_id;
    manifest.authors = {"Unknown"};
    // The map goes from game id to index. Sorting the swapped pairs puts the ids in index order
    // instead of the map's own: {"a": 1, "b": 0} gives "b", "a".
    std::vector<std::pair<std::uint64_t, std::string>> by_index;
    by_index.reserve(games.size());
    for (const auto& [game_id, index] : games) {
        by_index.emplace_back(index, game_id);
    }
    std::ranges::sort(by_index);
    for (auto& [index, game_id] : by_index) {
        manifest.game_ids.push_back(std::move(game_id));
    }
    return Good;
}

// The first thumbnail there is; false, with the reason, when it is there but cannot be read.
bool read_thumbnail(ModFileHandle& handle, std::vector<std::uint8_t>& thumbnail, std::string& error) {
    // The names are tried in array order, so "thumb.dds" wins when both exist.
    for (const std::string_view name : thumbnail_entries) {
        bool found = false;
        thumbnail = handle.read_entry(name, found, max_mod_entry_size, &error);
        if (found) {
            return true;
        }
        // read_entry leaves `found` false for a missing entry and for one it could not read;
        // has_entry tells the two apart. A damaged "thumb.dds" therefore fails the mod instead of
        // falling back to "thumb.png", while having neither is no error.
        if (handle.has_entry(name)) {
            return false;
        }
    }
    return true;
}

}  // namespace

ModOpenError ModManager::open_mod_from_path(const fs::path& path, std::string& error_param,
                                            const std::vector<std::size_t>& content_type_indices,
                                            bool requires_manifest) {
    // The string may still hold the detail of an earlier call, and returns such as
    // NotAFileOrFolder set none of their own.
    error_param.clear();
    ModManifest manifest;
    manifest.root_path = path;

    std::error_code status_error;
    // This overload reports a failure through the error code instead of throwing. It also follows
    // symbolic links, so a link to a folder is opened as a folder.
    const fs::file_status status = fs::status(path, status_error);
    if (status_error) {
        return DoesNotExist;
    }
    ModOpenError handle_error = Good;
    if (fs::is_regular_file(status)) {
        auto zip = std::make_unique<ZipModFileHandle>(path, handle_error);
        // Read before the move below, which leaves `zip` null.
        error_param = zip->open_error();
        manifest.file_handle = std::move(zip);
    } else if (fs::is_directory(status)) {
        auto folder = std::make_unique<LooseModFileHandle>(path, handle_error);
        error_param = folder->open_error();
        manifest.file_handle = std::move(folder);
    } else {
        return NotAFileOrFolder;
    }
    if (handle_error != Good) {
        return handle_error;
    }
    return open_mod_from_handle(std::move(manifest), error_param, content_type_indices, requires_manifest);
}

ModOpenError ModManager::open_mod_from_memory(std::span<const std::uint8_t> bytes, std::string& error_param,
                                              const std::vector<std::size_t>& content_type_indices,
                                              bool requires_manifest) {
    error_param.clear();
    ModManifest manifest;
    ModOpenError handle_error = Good;
    auto zip = std::make_unique<ZipModFileHandle>(bytes, handle_error);
    // Whatever error the handle gives, bytes in memory are reported as InvalidZip; a path passes
    // the handle's own error on.
    if (handle_error != Good) {
        error_param = zip->open_error();
        return InvalidZip;
    }
    manifest.file_handle = std::move(zip);
    return open_mod_from_handle(std::move(manifest), error_param, content_type_indices, requires_manifest);
}

ModOpenError ModManager::open_mod_from_handle(ModManifest manifest, std::string& error_param,
                                              const std::vector<std::size_t>& content_type_indices,
                                              bool requires_manifest) {
    // Refers to the handle itself, not to the manifest's pointer, so the pointer must be set by
    // now.
    ModFileHandle& handle = *manifest.file_handle;
    config::Config config;

    bool found = false;
    const std::vector<std::uint8_t> manifest_bytes =
        handle.read_entry(manifest_entry, found, max_manifest_size, &error_param);
    if (found) {
        if (const ModOpenError error = parse_mod_manifest(manifest, manifest_bytes, error_param, &config);
            error != Good) {
            return error;
        }
    } else if (handle.has_entry(manifest_entry)) {
        // There, but too large or damaged; the parameter says which.
        return FileError;
    } else if (requires_manifest) {
        // Without this demand the mod gets the default manifest, which lists the games of
        // game_indices.
        return NoManifest;
    } else if (const ModOpenError error = fill_default_manifest(manifest, game_indices, error_param); error != Good) {
        return error;
    }

    // The id stays taken even when a later check fails, so a second mod of that id is refused too.
    if (!opened_mod_ids.insert(manifest.mod_id).second) {
        error_param = manifest.mod_id;
        return DuplicateMod;
    }

    std::vector<std::uint64_t> mod_games;
    mod_games.reserve(manifest.game_ids.size());
    for (const std::string& game_id : manifest.game_ids) {
        const auto game = game_indices.find(game_id);
        // One unknown game refuses the whole mod, even when its other games are known.
        if (game == game_indices.end()) {
            error_param = game_id;
            return WrongGame;
        }
        mod_games.push_back(game->second);
    }

    std::vector<std::size_t> found_types;
    const auto probe = [&](std::size_t type) {
        if (handle.has_entry(content_types[type].name)) {
            found_types.push_back(type);
        }
    };
    // An empty list means that the whole of content_types is probed. Otherwise the caller's
    // indices, which must be valid positions in content_types, are probed in their given order,
    // and found_types keeps that order.
    if (content_type_indices.empty()) {
        for (std::size_t type = 0; type < content_types.size(); ++type) {
            probe(type);
        }
    } else {
        std::ranges::for_each(content_type_indices, probe);
    }

    config.set_id(manifest.mod_id);
    config.set_mod_version(manifest.version.to_string());
    parse_mod_config_storage(manifest.mod_id, config);

    // The code and data the mod loads must be whole now, or it would load damaged later.
    std::vector<std::string_view> loaded_entries{code_image_entry};
    for (const std::size_t type : found_types) {
        loaded_entries.push_back(content_types[type].name);
    }
    for (const std::string_view name : loaded_entries) {
        // The has_entry test matters for the code image, which a mod may lack; the content types
        // were already found by the probe.
        if (handle.has_entry(name) && !handle.check_entry(name, error_param)) {
            return FileError;
        }
    }
    std::vector<std::uint8_t> thumbnail;
    if (!read_thumbnail(handle, thumbnail, error_param)) {
        return FileError;
    }

    // The manifest takes the file handle along, so the entries have to be read and checked before
    // this call.
    add_opened_mod(std::move(manifest), std::move(config), std::move(mod_games), std::move(found_types),
                   std::move(thumbnail));
    return Good;
}

}  // namespace vantor::mods
