/*
 * Carries texture pack changes from the mod system to the renderer through a lock-free queue. The
 * mod callbacks only enqueue actions; the renderer later drains them into its own TexturePacks
 * sets and turns the active mod ids into folders to load. A pack is active when it is enabled and
 * not also switched off by the secondary set.
 */
#include "zorv/texture_packs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "halvane/callbacks.h"
#include "vantor/mods.h"

namespace vantorui::renderer {

namespace {

std::atomic<ModPathLookup> mod_path_lookup{nullptr};

// Through the runtime's error record, which the UI fills with its message box.
void show_error(const std::string& message) {
    if (const auto show = halvane::get_error_callbacks().show_error) {
        show(message.c_str());
    } else {
        std::fprintf(stderr, "[ERROR] %s\n", message.c_str());
    }
}

}  // namespace

moodycamel::ConcurrentQueue<TexturePackAction>& texture_pack_actions() {
    // Allocated once and left alive on purpose, so that a thread still enqueuing while the program
    // exits does not meet a destroyed queue.
    static auto* queue = new moodycamel::ConcurrentQueue<TexturePackAction>();
    return *queue;
}

void enable_texture_pack(const std::string& mod_id) { texture_pack_actions().enqueue(TexturePackEnableAction{mod_id}); }

void disable_texture_pack(const std::string& mod_id) {
    texture_pack_actions().enqueue(TexturePackDisableAction{mod_id});
}

void update_texture_packs() { texture_pack_actions().enqueue(TexturePackUpdateAction{}); }

void secondary_enable_texture_pack(const std::string& mod_id) {
    texture_pack_actions().enqueue(TexturePackSecondaryEnableAction{mod_id});
}

void secondary_disable_texture_pack(const std::string& mod_id) {
    texture_pack_actions().enqueue(TexturePackSecondaryDisableAction{mod_id});
}

void set_mod_path_lookup(ModPathLookup lookup) { mod_path_lookup.store(lookup); }

void install_mod_texture_packs() {
    // From here on, enabling or disabling a mod that holds a pack ends up in the queue.
    vantor::mods::set_texture_pack_callbacks({&enable_texture_pack, &disable_texture_pack, &update_texture_packs});
    set_mod_path_lookup([](const std::string& mod_id) { return vantor::mods::get_mod_path(mod_id); });
}

void TexturePacks::apply(const TexturePackAction& action) {
    struct Visitor {
        TexturePacks& packs;
        void operator()(const TexturePackEnableAction& a) const { packs.enabledTexturePacks.insert(a.modId); }
        void operator()(const TexturePackDisableAction& a) const { packs.enabledTexturePacks.erase(a.modId); }
        // The secondary switch is kept as a set of disabled ids, so a pack counts as switched on
        // until told otherwise, and the two switches can change in either order.
        void operator()(const TexturePackSecondaryEnableAction& a) const {
            packs.secondaryDisabledTexturePacks.erase(a.modId);
        }
        void operator()(const TexturePackSecondaryDisableAction& a) const {
            packs.secondaryDisabledTexturePacks.insert(a.modId);
        }
        // Changes neither set, but its presence in the queue still makes take_texture_pack_actions
        // build the sources again.
        void operator()(const TexturePackUpdateAction&) const {}
    };
    std::visit(Visitor{*this}, action);
}

std::vector<std::string> TexturePacks::activeIds() const {
    std::vector<std::string> ids;
    for (const std::string& id : enabledTexturePacks) {
        if (!secondaryDisabledTexturePacks.contains(id)) ids.push_back(id);
    }
    // Sorting makes the load order depend on the ids alone, not on the order of the set.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// No value means that nothing was queued and the loaded packs stay; an empty list means that
// something changed and no pack is left. The caller must keep the two apart.
std::optional<std::vector<Zorv::TexturePackSource>> take_texture_pack_actions(TexturePacks& packs) {
    bool changed = false;
    TexturePackAction action;
    while (texture_pack_actions().try_dequeue(action)) {
        packs.apply(action);
        changed = true;
    }
    if (!changed) return std::nullopt;
    std::vector<Zorv::TexturePackSource> sources;
    const ModPathLookup lookup = mod_path_lookup.load();
    for (const std::string& id : packs.activeIds()) {
        std::filesystem::path path = lookup != nullptr ? lookup(id) : std::filesystem::path();
        // Ids without a known folder are left out, and with no lookup installed that is every id.
        if (!path.empty()) sources.push_back({std::move(path), std::string()});
    }
    return sources;
}

bool is_texture_pack_enable_config_option(const vantor::config::ConfigOption& option, bool report_errors) {
    using Type = vantor::config::ConfigOptionType;
    // Other options are not an error: they return false without a message, whatever report_errors
    // says.
    if (option.id != texture_pack_option_id) return false;
    if (option.type == Type::Bool) return true;
    const std::string opening = "Mod has the special config option id for enabling an HD texture pack (\"" + option.id +
                                "\"), but the config option ";
    if (option.type == Type::Enum) {
        const auto* data = std::get_if<vantor::config::EnumOptionData>(&option.data);
        if (data != nullptr && data->choices.size() == 2) return true;
        if (report_errors) show_error(opening + "doesn't have exactly 2 values.");
        return false;
    }
    if (report_errors) show_error(opening + "is not an enum.");
    return false;
}

}  // namespace vantorui::renderer
