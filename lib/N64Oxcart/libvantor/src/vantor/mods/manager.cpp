/*
 * Keeps the list of opened mods with the tables that index it, and owns the thread that saves mod
 * settings. A scan empties the list, opens what lies in a folder and then the mods held in memory.
 * Content types carry optional hooks, which prepare_mod_for_load runs once a mod has passed its
 * version check. The save thread reads the opened mods, the paths and the game mode, so methods
 * that replace or extend these hold `mutex`, and save requests reach it through a queue.
 */
#include "vantor/mods/manager.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "mod_lines.h"
#include "vantor/mods/code_handle.h"
#include "vantor/mods/file_handle.h"
#include "vantor/runtime.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

void on_texture_pack_enabled(ModManager& manager, OpenedMod& mod) {
    if (const auto enable = manager.texture_pack_callbacks.enable) enable(mod.manifest.mod_id);
}

void on_texture_pack_disabled(ModManager& manager, OpenedMod& mod) {
    if (const auto disable = manager.texture_pack_callbacks.disable) disable(mod.manifest.mod_id);
}

void on_texture_packs_reordered(ModManager& manager) {
    if (const auto reorder = manager.texture_pack_callbacks.reorder) reorder();
}

}  // namespace

OpenedMod::OpenedMod(ModManifest manifest, config::Config config, std::vector<std::uint64_t> game_indices,
                     std::vector<std::size_t> content_types, std::vector<std::uint8_t> thumbnail,
                     bool runtime_toggleable)
    : manifest(std::move(manifest)),
      config(std::move(config)),
      content_types(std::move(content_types)),
      thumbnail(std::move(thumbnail)),
      game_indices(std::move(game_indices)),
      runtime_toggleable(runtime_toggleable) {}

OpenedMod::OpenedMod(OpenedMod&&) noexcept = default;
OpenedMod& OpenedMod::operator=(OpenedMod&&) noexcept = default;
OpenedMod::~OpenedMod() = default;

ModManager::ModManager(ModSaveClock& save_clock) : save_clock(save_clock) {
    // Each index is the size of the list just before its push; starting from an empty list, the
    // symbol file gets 0, the ROM patch 1 and the texture pack 2.
    symbol_file_content_type = content_types.size();
    content_types.push_back({"mod_syms.bin", false, on_symbol_file_enabled, nullptr, nullptr});
    rom_patch_content_type = content_types.size();
    content_types.push_back({"patch.bps", false, nullptr, nullptr, nullptr});
    texture_pack_content_type = content_types.size();
    content_types.push_back(
        {"zorv.json", true, on_texture_pack_enabled, on_texture_pack_disabled, on_texture_packs_reordered});
    register_container_extension("nvm", {}, true);
    // Started last, once everything it may touch is built.
    save_thread = std::thread{mod_config_thread, std::ref(*this)};
}

// Destroying a std::thread that is still joinable ends the program, and the thread works on this
// manager by reference, so it must finish before the members go.
ModManager::~ModManager() { stop_save_thread(); }

void ModManager::queue_message(ModConfigQueueMessage message) {
    save_queue.enqueue(std::move(message));
    save_clock.queued();
}

void ModManager::stop_save_thread() {
    // False once the thread has been joined, so a second call does nothing. The join waits for the
    // thread's last write.
    if (save_thread.joinable()) {
        queue_message(ModConfigQueueEnd{});
        save_thread.join();
    }
}

void ModManager::add_game(std::string_view mod_game_id) {
    // The index is the number of games known so far: two new ids get 0 and 1, and adding the first
    // one again leaves its 0 alone.
    game_indices.try_emplace(std::string{mod_game_id}, game_indices.size());
}

// The save thread reads both under `mutex`.
void ModManager::set_mod_list_path(fs::path path) {
    std::lock_guard lock{mutex};
    mod_list_path = std::move(path);
}

void ModManager::set_mod_config_folder(fs::path path) {
    std::lock_guard lock{mutex};
    mod_config_folder = std::move(path);
}

bool ModManager::register_container_extension(std::string_view extension, std::vector<std::size_t> content_type_indices,
                                              bool requires_manifest) {
    const bool known_types =
        std::ranges::all_of(content_type_indices, [this](std::size_t type) { return type < content_types.size(); });
    // The extension comes without its dot: "nvm" is taken, ".nvm" is refused. The dot is added
    // below because path.extension(), used for the lookup in scan_entry, returns it too.
    if (!known_types || extension.find('.') != std::string_view::npos) {
        return false;
    }
    std::string key{"."};
    key += extension;
    return container_extensions
        .try_emplace(std::move(key), ContainerExtension{std::move(content_type_indices), requires_manifest})
        .second;
}

std::optional<ModOpenFailure> ModManager::scan_entry(const fs::directory_entry& entry) {
    const fs::path& path = entry.path();
    // Whatever an entry is, it costs at most its own mod: a link that loops, a name that no
    // conversion takes or a file that cannot be read is one failure line, never the scan.
    try {
        std::error_code status_error;
        const fs::file_status status = entry.status(status_error);
        // status() follows links, so a link to a folder counts as a folder. A missing target may
        // set the error code as well; it passes here and is skipped further down.
        if (status_error && status.type() != fs::file_type::not_found) {
            return ModOpenFailure{path, ModOpenError::FileError, status_error.message()};
        }

        std::string error_param;
        ModOpenError error = ModOpenError::Good;
        if (fs::is_regular_file(status)) {
            const auto extension = container_extensions.find(path.extension().string());
            if (extension == container_extensions.end()) {
                print_skipped(path);
                return std::nullopt;
            }
            print_opening(path);
            error = open_mod_from_path(path, error_param, extension->second.content_types,
                                       extension->second.requires_manifest);
        } else if (fs::is_directory(status)) {
            print_opening(path);
            error = open_mod_from_path(path, error_param, {}, true);
        } else {
            // Dangling links, devices, sockets.
            print_skipped(path);
            return std::nullopt;
        }
        if (error != ModOpenError::Good) {
            return ModOpenFailure{path, error, std::move(error_param)};
        }
        return std::nullopt;
    } catch (const std::system_error& error) {
        // std::system_error derives from std::exception, so its handler has to come first; its
        // code gives the plain system message.
        return ModOpenFailure{path, ModOpenError::FileError, error.code().message()};
    } catch (const std::exception& error) {
        return ModOpenFailure{path, ModOpenError::FileError, error.what()};
    }
}

std::vector<ModOpenFailure> ModManager::scan_mods_folder(const fs::path& folder) {
    close_all_mods();
    std::vector<ModOpenFailure> failures;

    // A folder that is gone lists as empty; one we may not read says so, or the user would see
    // every mod missing without a word.
    std::error_code list_error;
    fs::directory_iterator entries{folder, list_error};
    // An error from increment() ends the loop, and the mods opened up to then stay open.
    for (; !list_error && entries != fs::directory_iterator{}; entries.increment(list_error)) {
        if (std::optional<ModOpenFailure> failure = scan_entry(*entries)) {
            failures.push_back(std::move(*failure));
        }
    }
    if (list_error && list_error != std::errc::no_such_file_or_directory) {
        print_unreadable_mods_folder(folder, list_error);
    }

    for (const auto& [mod_id, bytes] : memory_mods) {
        // A mod from the folder wins over a memory mod with the same id.
        if (opened_mod_indices.contains(mod_id)) {
            continue;
        }
        std::string error_param;
        if (const ModOpenError error = open_mod_from_memory(bytes, error_param, {}, true);
            error != ModOpenError::Good) {
            failures.push_back({fs::path{mod_id}, error, std::move(error_param)});
        }
    }
    return failures;
}

void ModManager::close_all_mods() {
    std::lock_guard lock{mutex};
    // The tables refer to opened_mods by index, so they are emptied together with it under one
    // lock; a leftover index would point at the wrong mod after the next scan.
    opened_mod_indices.clear();
    opened_mod_file_names.clear();
    opened_mods.clear();
    mod_order.clear();
    mod_positions.clear();
    opened_mod_ids.clear();
    enabled_mods.clear();
    auto_enabled_mods.clear();
}

void ModManager::add_opened_mod(ModManifest manifest, config::Config config, std::vector<std::uint64_t> mod_games,
                                std::vector<std::size_t> content_type_indices, std::vector<std::uint8_t> thumbnail) {
    // One content type that forbids it is enough: a texture pack alone can be toggled at runtime,
    // a texture pack with a symbol file cannot. An empty list gives true. Must run before
    // content_type_indices is moved from.
    const bool runtime_toggleable = std::ranges::all_of(
        content_type_indices, [this](std::size_t type) { return content_types[type].allow_runtime_toggle; });

    std::lock_guard lock{mutex};
    const std::size_t index = opened_mods.size();
    // Both tables take their keys from the manifest, so they are filled before it is moved into
    // opened_mods. The index is the slot the mod is about to get.
    opened_mod_indices.try_emplace(manifest.mod_id, index);
    opened_mod_file_names.try_emplace(manifest.root_path.filename().native(), index);
    opened_mods.emplace_back(std::move(manifest), std::move(config), std::move(mod_games),
                             std::move(content_type_indices), std::move(thumbnail), runtime_toggleable);
    // mod_positions follows once the mod list has been applied to every opened mod.
    mod_order.push_back(index);
}

void ModManager::rebuild_mod_positions() {
    // Inverts mod_order: an order of 2, 0, 1 gives the positions 1, 2, 0. Takes no lock itself,
    // and the entries of mod_order must be valid indices into opened_mods.
    mod_positions.assign(opened_mods.size(), 0);
    for (std::size_t position = 0; position < mod_order.size(); ++position) {
        mod_positions[mod_order[position]] = position;
    }
}

bool ModManager::supports_game(const OpenedMod& mod, std::string_view mod_game_id) const {
    // An empty id means no filter, while an id that has no entry in game_indices matches no mod.
    if (mod_game_id.empty()) {
        return true;
    }
    const auto game = game_indices.find(mod_game_id);
    return game != game_indices.end() && std::ranges::find(mod.game_indices, game->second) != mod.game_indices.end();
}

std::int32_t ModManager::prepare_mod_for_load(OpenedMod& mod, std::string& text) {
    mod.section_addresses.clear();
    const Version& minimum = mod.manifest.minimum_vantor_version;
    // Stops before any hook has run when the runtime is older than the mod's minimum; `text` then
    // carries the version needed.
    if (compare_numbers(get_project_version(), minimum) < 0) {
        text = minimum.to_string();
        return mod_needs_newer_runtime;
    }
    for (const std::size_t type : mod.content_types) {
        if (const ModHook hook = content_types[type].on_enabled; hook != nullptr) {
            hook(*this, mod);
        }
    }
    return 0;
}

void ModManager::set_latest_game_mode(std::string_view game_mode) {
    std::lock_guard lock{mutex};
    latest_game_mode = game_mode;
    // The message carries no name: write_pending copies latest_game_mode when it writes, so
    // changes that follow each other within the quiet time end in one write of the last value.
    queue_message(ModConfigSetLatestGamemode{});
}

void on_symbol_file_enabled(ModManager& manager, OpenedMod& mod) {
    const auto loaded = manager.loaded_mod_indices.find(mod.manifest.mod_id);
    // A mod that has no entry in loaded_mod_indices is passed over, so that entry must exist
    // before prepare_mod_for_load runs this hook.
    if (loaded != manager.loaded_mod_indices.end()) {
        manager.symbol_file_mods.push_back(loaded->second);
    }
}

}  // namespace vantor::mods
