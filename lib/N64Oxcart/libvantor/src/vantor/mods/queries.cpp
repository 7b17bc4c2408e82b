// The queries of the menus, the launcher and the mod exports, and moving mods in the load order.

#include <xxhash.h>

#include <cstdio>
#include <ostream>

#include "../fatal.h"
#include "vantor/file_io.h"
#include "vantor/mods.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

// The opened mod of an id, or null; under the global mod mutex.
const OpenedMod* find_opened_mod(std::string_view mod_id) {
    // The pointer leads into opened_mods, so the callers take what they return from it while they
    // still hold the mutex. Null is an ordinary answer that they turn into an empty result.
    const ModManager& mods = manager();
    const auto found = mods.opened_mod_indices.find(mod_id);
    return found == mods.opened_mod_indices.end() ? nullptr : &mods.opened_mods[found->second];
}

// Callers pass the index a loaded mod was given, so another one is a fault of the program.
const OpenedMod& opened_mod_at(std::size_t mod_index, const char* operation) {
    const ModManager& mods = manager();
    // With 3 opened mods the indices 0 to 2 pass and 3 is refused. The return below relies on
    // exit_with_message not coming back.
    if (mod_index >= mods.opened_mods.size()) {
        detail::exit_with_message(stderr, "%s: no opened mod has the index %zu (%zu are opened)\n", operation,
                                  mod_index, mods.opened_mods.size());
    }
    return mods.opened_mods[mod_index];
}

ModDetails details_of(const OpenedMod& mod) {
    const ModManifest& manifest = mod.manifest;
    // The values are matched by position, so their order must follow ModDetails. Whether the mod
    // can be toggled at run time comes from the opened mod, not from its manifest.
    return ModDetails{manifest.mod_id,
                      manifest.display_name,
                      manifest.description,
                      manifest.short_description,
                      manifest.version,
                      manifest.authors,
                      manifest.dependencies,
                      mod.runtime_toggleable,
                      manifest.enabled_by_default,
                      manifest.custom_gamemode};
}

}  // namespace

// Takes no lock itself; get_mod_details_by_id holds the global mod mutex around it.
std::optional<ModDetails> ModManager::find_mod_details(std::string_view mod_id) const {
    const auto found = opened_mod_indices.find(mod_id);
    if (found == opened_mod_indices.end()) {
        return std::nullopt;
    }
    return details_of(opened_mods[found->second]);
}

void ModManager::set_mod_position(std::string_view mod_game_id, std::string_view mod_id, std::uint64_t position) {
    std::lock_guard lock{mutex};
    const auto found = opened_mod_indices.find(mod_id);
    if (found == opened_mod_indices.end()) {
        return;
    }
    // This is the mod's index in opened_mods, which stays the same; the move changes mod_order
    // alone.
    const std::size_t moved = found->second;
    // Taken out first, so that `position` counts the other mods and the moved one cannot count
    // itself.
    std::erase(mod_order, moved);
    // Before the mod of the game now at `position`; the places of other games' mods do not count.
    auto at = mod_order.begin();
    // The counter advances only at mods of the game, because && skips it for the others. Take the
    // order {4, 7, 2, 9}, where 7 is of another game, and move 9 to position 1: {4, 7, 2} remains,
    // 4 counts as 0, 7 is passed over and 2 counts as 1, which gives {4, 7, 9, 2}. A position past
    // the last such mod ends the loop at end(), so the mod goes last.
    for (std::uint64_t counted = 0; at != mod_order.end(); ++at) {
        if (supports_game(opened_mods[*at], mod_game_id) && counted++ == position) {
            break;
        }
    }
    mod_order.insert(at, moved);
    // Must follow the insertion, and comes before the hooks so that they are given a manager whose
    // positions match the new order.
    rebuild_mod_positions();
    for (const std::size_t type : opened_mods[moved].content_types) {
        // A content type without a hook has nothing to do on a move. Just the moved mod's types
        // are told, not those of the mods it passed.
        if (const ReorderHook hook = content_types[type].on_reordered; hook != nullptr) {
            hook(*this);
        }
    }
    // Saving is left to whoever handles the message. An unknown mod id returned earlier, so it
    // queues no save.
    queue_message(ModConfigQueueSave{});
}

void set_mod_position(std::string_view mod_game_id, std::string_view mod_id, std::uint64_t position) {
    // The global mutex is taken before the manager's own, which the member function locks.
    std::lock_guard lock{mod_mutex()};
    manager().set_mod_position(mod_game_id, mod_id, position);
}

config::ConfigSchema get_mod_config_schema(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    const OpenedMod* mod = find_opened_mod(mod_id);
    return mod == nullptr ? config::ConfigSchema{} : mod->config.get_schema();
}

config::Config* get_mod_config(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    const auto found = manager().opened_mod_indices.find(mod_id);
    // The lock ends with this call, while the pointer still leads to the config inside the
    // opened_mods entry. It can be used only as long as that entry stays in place.
    return found == manager().opened_mod_indices.end() ? nullptr : &manager().opened_mods[found->second].config;
}

std::vector<std::uint8_t> get_mod_thumbnail(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    const OpenedMod* mod = find_opened_mod(mod_id);
    return mod == nullptr ? std::vector<std::uint8_t>{} : mod->thumbnail;
}

std::string get_latest_game_mode() {
    std::lock_guard lock{mod_mutex()};
    return manager().latest_game_mode;
}

std::string find_mod_id_by_path(const fs::path& file_name) {
    std::lock_guard lock{mod_mutex()};
    const ModManager& mods = manager();
    // The native text of the path is looked up as it is given, with no normalising, so it has to
    // be spelled like the stored key. No match gives an empty id.
    const auto found = mods.opened_mod_file_names.find(file_name.native());
    return found == mods.opened_mod_file_names.end() ? std::string{} : mods.opened_mods[found->second].manifest.mod_id;
}

fs::path get_mod_path(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    const OpenedMod* mod = find_opened_mod(mod_id);
    return mod == nullptr ? fs::path{} : mod->manifest.root_path;
}

std::int64_t get_mod_index(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    const ModManager& mods = manager();
    const auto found = mods.opened_mod_indices.find(mod_id);
    // The map holds the index in opened_mods, and get_mod_position turns it into the value
    // returned. The result is signed to leave room for -1, an id that is not opened.
    return found == mods.opened_mod_indices.end() ? -1
                                                  : static_cast<std::int64_t>(mods.get_mod_position(found->second));
}

std::optional<ModDetails> get_mod_details_by_id(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    return manager().find_mod_details(mod_id);
}

std::vector<ModDetails> get_mod_details(std::string_view mod_game_id) {
    std::lock_guard lock{mod_mutex()};
    const ModManager& mods = manager();
    std::vector<ModDetails> details;
    // Follows the load order and uses the same supports_game test that set_mod_position counts by.
    // A mod of this game moved to position 2 there is thus at index 2 of this list afterwards, if
    // the list is that long.
    for (const std::size_t index : mods.mod_order) {
        if (mods.supports_game(mods.opened_mods[index], mod_game_id)) {
            details.push_back(details_of(mods.opened_mods[index]));
        }
    }
    return details;
}

std::int64_t count_custom_gamemode_mods(std::string_view mod_game_id, bool all) {
    std::lock_guard lock{mod_mutex()};
    const ModManager& mods = manager();
    std::int64_t count = 0;
    for (const OpenedMod& mod : mods.opened_mods) {
        const std::string& id = mod.manifest.mod_id;
        // The condition adds 0 or 1. With `all` set, a mod counts whether it is enabled or not;
        // otherwise being enabled or auto-enabled is enough.
        count += mod.manifest.custom_gamemode && mods.supports_game(mod, mod_game_id) &&
                 (all || mods.is_mod_enabled(id) || mods.is_mod_auto_enabled(id));
    }
    return count;
}

config::ConfigValue get_mod_config_value(std::size_t mod_index, std::string_view option_id) {
    std::lock_guard lock{mod_mutex()};
    ModManager& mods = manager();
    // Unlike the getters below, which end the program, this one answers a bad index with an empty
    // value.
    if (mod_index >= mods.opened_mods.size()) {
        return {};
    }
    // Taken inside the mod mutex, so other code that needs both locks must keep this order.
    std::lock_guard config_lock{mods.config_mutex};
    return mods.opened_mods[mod_index].config.get_option_value(option_id);
}

Version get_mod_version(std::size_t mod_index) {
    std::lock_guard lock{mod_mutex()};
    return opened_mod_at(mod_index, "get_mod_version").manifest.version;
}

std::string get_mod_id(std::size_t mod_index) {
    std::lock_guard lock{mod_mutex()};
    return opened_mod_at(mod_index, "get_mod_id").manifest.mod_id;
}

std::string get_mod_display_name(std::size_t mod_index) {
    std::lock_guard lock{mod_mutex()};
    return opened_mod_at(mod_index, "get_mod_display_name").manifest.display_name;
}

fs::path get_mod_file_path(std::size_t mod_index) {
    std::lock_guard lock{mod_mutex()};
    return opened_mod_at(mod_index, "get_mod_file_path").manifest.root_path;
}

ModImportNames get_mod_import_names(std::size_t mod_index, std::size_t import_index) {
    std::lock_guard lock{mod_mutex()};
    const N64Vantor::CodeContext& context = opened_mod_at(mod_index, "get_mod_import_names").code_context;
    if (import_index >= context.imports.size()) {
        detail::exit_with_message(stderr, "get_mod_import_names: the mod has no import %zu (%zu are listed)\n",
                                  import_index, context.imports.size());
    }
    const N64Vantor::ImportedFunction& import = context.imports[import_index];
    // The import stores the number of its dependency, which at() looks up in the same context and
    // checks, throwing when it is not there.
    return {context.dependencies.at(import.dependency), import.name};
}

std::int32_t is_dependency_met(std::size_t mod_index, std::string_view dependency_id) {
    std::lock_guard lock{mod_mutex()};
    const ModManager& mods = manager();
    const ModManifest& manifest = opened_mod_at(mod_index, "is_dependency_met").manifest;
    const auto declared = manifest.dependencies_by_id.find(std::string{dependency_id});
    if (declared == manifest.dependencies_by_id.end()) {
        return dependency_not_declared;
    }
    // Looks among the loaded mods, so a dependency that is merely opened still counts as not
    // loaded.
    const auto loaded = mods.loaded_mod_indices.find(dependency_id);
    if (loaded == mods.loaded_mod_indices.end()) {
        return dependency_not_loaded;
    }
    const Version& wanted = manifest.dependencies[declared->second].version;
    // The wanted version is a minimum: with 1.2.0 wanted, 1.1.0 compares below zero and is too
    // old, while an equal version compares as zero and is met.
    return compare_numbers(mods.opened_mods[loaded->second].manifest.version, wanted) < 0 ? dependency_too_old
                                                                                          : dependency_met;
}

std::int32_t check_api_version(std::int32_t version, std::string& text) {
    if (version == mod_api_version) {
        return 0;
    }
    // A version of -1 stands for a missing one. `text` is written only in the unsupported case and
    // keeps its old content otherwise.
    if (version == -1) {
        return api_version_missing;
    }
    // Shown as the unsigned word, so -2 reads "4294967294".
    text = std::to_string(static_cast<std::uint32_t>(version));
    return api_version_unsupported;
}

bool rom_digest_matches(std::span<const std::uint8_t> bytes, std::uint64_t expected) {
    return XXH3_64bits(bytes.data(), bytes.size()) == expected;
}

FileWrite write_file_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    return write_output_file(
        path,
        [bytes](std::ostream& stream) {
            stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        },
        Backup::none);
}

}  // namespace vantor::mods
