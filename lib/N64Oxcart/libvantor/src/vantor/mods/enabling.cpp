/*
 * Switches mods on and off and carries the change through to the mods they depend on. enabled_mods
 * holds the ids switched on directly, and auto_enabled_mods those that collect_dependencies()
 * reached from them. enable_locked() changes both sets and, while the game runs, calls the hooks
 * of the content types concerned. The block list can refuse a toggle and also keeps a dependency
 * from being followed. The free functions at the end take mod_mutex() and then work on the one
 * manager(), where enable_mod() takes the manager's own mutex as well.
 */
#include <algorithm>
#include <vector>

#include "vantor/mods.h"

namespace vantor::mods {

namespace {

// The marker is -1 in all three numbers with an empty label. A version with only some of these is
// compared as an ordinary one.
bool blocks_every_version(const Version& version) {
    return version.major == -1 && version.minor == -1 && version.patch == -1 && version.label.empty();
}

using HookOf = ModHook ModContentType::*;

// `which` picks the hook, so enabling and disabling share this loop. Content types are visited in
// the mod's own order, and a null hook is skipped. Coming from enable_mod(), the hooks run with
// the manager's mutex held.
void call_hooks(ModManager& manager, OpenedMod& mod, HookOf which) {
    for (const std::size_t type : mod.content_types) {
        if (const ModHook hook = manager.content_types[type].*which; hook != nullptr) {
            hook(manager, mod);
        }
    }
}

}  // namespace

// The listed version is the highest one blocked: an entry for 1.2.0 blocks 1.1.9 and 1.2.0 and
// lets 1.2.1 through.
bool ModManager::is_mod_version_blocked(std::string_view mod_id, const Version& version) const {
    const auto found = blocked_mods.find(mod_id);
    // An entry whose reason is block_reason_none counts as no entry.
    if (found == blocked_mods.end() || found->second.reason == block_reason_none) {
        return false;
    }
    const Version& highest = found->second.version;
    // This has to come before the comparison, where -1.-1.-1 would rank below ordinary versions
    // and block none of them.
    if (blocks_every_version(highest)) {
        return true;
    }
    return compare_numbers(version, highest) <= 0;
}

// The version plays no part here, so a mod can have a reason while the version at hand is not
// blocked.
std::int32_t ModManager::get_mod_block_reason(std::string_view mod_id) const {
    const auto found = blocked_mods.find(mod_id);
    return found == blocked_mods.end() ? block_reason_none : found->second.reason;
}

void ModManager::enable_mod(std::string_view mod_id, bool enable, bool queue_save) {
    std::lock_guard lock{mutex};
    enable_locked(mod_id, enable, queue_save);
}

// The caller must hold `mutex`. An unknown id, a toggle not possible now or a blocked version
// returns silently, with no change and no save queued.
void ModManager::enable_locked(std::string_view mod_id, bool enable, bool queue_save) {
    const auto found = opened_mod_indices.find(mod_id);
    if (found == opened_mod_indices.end()) {
        return;
    }
    OpenedMod& mod = opened_mods[found->second];
    const bool game_running = mods_loaded();
    // Once mods are loaded, only a mod marked runtime_toggleable that also lists the active game
    // can change. Before that, either kind can.
    if (game_running &&
        (!mod.runtime_toggleable ||
         std::ranges::find(mod.game_indices, static_cast<std::uint64_t>(active_game)) == mod.game_indices.end())) {
        return;
    }
    // This check stands before the branch, so it refuses disabling as well as enabling.
    if (is_mod_version_blocked(mod.manifest.mod_id, mod.manifest.version)) {
        return;
    }

    if (enable) {
        // insert() reports whether the id is new, so enabling a mod twice neither repeats its
        // hooks nor walks its dependencies again.
        if (enabled_mods.insert(mod.manifest.mod_id).second) {
            if (game_running) {
                call_hooks(*this, mod, &ModContentType::on_enabled);
            }
            collect_dependencies(mod.manifest.mod_id, auto_enabled_mods, game_running);
        }
    } else if (enabled_mods.erase(mod.manifest.mod_id) != 0) {
        if (game_running) {
            call_hooks(*this, mod, &ModContentType::on_disabled);
        }
        // What is still needed is worked out afresh, because mods can share a dependency. If A and
        // B both need C, disabling A keeps C, and disabling B as well drops it. The hooks stay off
        // during this walk, as nothing is being enabled.
        IdSet still_needed;
        for (const std::string& id : enabled_mods) {
            collect_dependencies(id, still_needed, false);
        }
        if (game_running) {
            // The old set must be compared before it is replaced below, since the difference
            // between the two is what gets on_disabled.
            for (const std::string& id : auto_enabled_mods) {
                const auto opened = opened_mod_indices.find(id);
                if (!still_needed.contains(id) && opened != opened_mod_indices.end()) {
                    call_hooks(*this, opened_mods[opened->second], &ModContentType::on_disabled);
                }
            }
        }
        auto_enabled_mods = std::move(still_needed);
    }

    if (queue_save) {
        queue_message(ModConfigQueueSave{});
    }
}

// Walks the dependencies with a stack of its own. `into` doubles as the visited set, so a cycle
// ends: if A and B need each other, starting at A adds B, then A, then finds B already there. Ids
// present in `into` beforehand are neither walked nor given hooks again.
void ModManager::collect_dependencies(std::string_view mod_id, IdSet& into, bool call_hooks_of_new) {
    std::vector<std::string> stack{std::string{mod_id}};
    while (!stack.empty()) {
        const std::string id = std::move(stack.back());
        stack.pop_back();
        const auto opened = opened_mod_indices.find(id);
        if (opened == opened_mod_indices.end()) {
            continue;  // a missing dependency needs nothing further that we could know of
        }
        for (const ModDependency& dependency : opened_mods[opened->second].manifest.dependencies) {
            // The version tested against the block list is the one the dependency asks for, not
            // that of the opened mod.
            if (dependency.optional || into.contains(dependency.mod_id) ||
                is_mod_version_blocked(dependency.mod_id, dependency.version)) {
                continue;
            }
            // The id is recorded even when no such mod is opened; only the hook call below needs
            // an opened one.
            into.insert(dependency.mod_id);
            stack.push_back(dependency.mod_id);
            const auto needed = opened_mod_indices.find(dependency.mod_id);
            if (call_hooks_of_new && needed != opened_mod_indices.end()) {
                call_hooks(*this, opened_mods[needed->second], &ModContentType::on_enabled);
            }
        }
    }
}

void set_texture_pack_callbacks(TexturePackCallbacks callbacks) {
    std::lock_guard lock{mod_mutex()};
    manager().texture_pack_callbacks = callbacks;
}

// A change made through here also queues a save of the configuration, even if the mod was already
// in the wanted state.
void set_mod_enabled(std::string_view mod_id, bool enabled) {
    std::lock_guard lock{mod_mutex()};
    manager().enable_mod(mod_id, enabled, true);
}

bool is_mod_enabled(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    return manager().is_mod_enabled(mod_id);
}

bool is_mod_auto_enabled(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    return manager().is_mod_auto_enabled(mod_id);
}

bool is_mod_version_blocked(std::string_view mod_id, const Version& version) {
    std::lock_guard lock{mod_mutex()};
    return manager().is_mod_version_blocked(mod_id, version);
}

std::int32_t get_mod_block_reason(std::string_view mod_id) {
    std::lock_guard lock{mod_mutex()};
    return manager().get_mod_block_reason(mod_id);
}

// Any reason without a case of its own gets the last text, so callers always have something to
// show.
std::string describe_mod_block_reason(std::int32_t reason) {
    switch (reason) {
        case block_reason_integrated:
            return "This mod has already been integrated into the game";
        case block_reason_update:
            return "This version of the mod is known to cause issues. Please update it";
        case block_reason_uninstall:
            return "This mod is known to cause issues. Please uninstall it";
        default:
            return "Reason is unknown";
    }
}

}  // namespace vantor::mods
