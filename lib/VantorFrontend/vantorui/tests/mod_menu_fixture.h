/*
 * Replaces the mod menu's services with lambdas over the fixture's own members: a test fills the
 * containers to describe its mods and reads back the counters and lists that the menu's calls
 * change. Services not replaced keep their defaults. A test normally sets up its mods, calls
 * start_with_mods_tab or open_mods_tab, then delivers events in the modal's context. The lambdas
 * hold `this`, so the UI is shut down and the defaults are restored before the members go.
 */
#pragma once

// The menus with the Mods tab over headless frames and a fake mod system: mods the test lists,
// enabled, needed by others (so auto-enabled), blocked, configured; the calls the menu makes are
// recorded. The installer is the mod system's own, over the temporary application folder, so
// drops stage and commit real files.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "menus_fixture.h"
#include "vantor/mods.h"
#include "vantorui/config_menu.h"
#include "vantorui/mod_entries.h"
#include "vantorui/mod_menu.h"
#include "vantorui/mod_services.h"

namespace vantorui::testing {

inline constexpr char mod_game[] = "velorix";

inline vantor::mods::ModDetails fake_mod(const std::string& id, const std::string& version = "1.0.0") {
    vantor::mods::ModDetails mod;
    mod.mod_id = id;
    mod.display_name = "Mod " + id;
    mod.short_description = "About " + id;
    mod.description = "All about " + id;
    vantor::Version::from_string(version, mod.version);
    return mod;
}

class ModMenuUi : public MenusUi {
protected:
    ModMenuUi() {
        ModMenuServices fake = default_mod_menu_services();
        fake.is_game_started = [this] { return game_started; };
        fake.refresh_mods = [this] { ++rescans; };
        fake.close_mods = [this] { ++closes; };
        fake.get_mods_folder = [this] { return app / "mods"; };
        fake.get_mod_details = [this](const std::string&) { return listed; };
        fake.get_mod_details_by_id = [this](const std::string& id) -> std::optional<vantor::mods::ModDetails> {
            const auto found = std::ranges::find(listed, id, &vantor::mods::ModDetails::mod_id);
            return found == listed.end() ? std::nullopt : std::optional{*found};
        };
        fake.find_mod_id_by_path = [this](const std::filesystem::path& name) {
            const auto found = owners.find(name.string());
            return found == owners.end() ? std::string{} : found->second;
        };
        fake.get_mod_thumbnail = [](const std::string&) { return std::vector<std::uint8_t>{}; };
        fake.is_mod_enabled = [this](const std::string& id) { return enabled.contains(id); };
        // Enabling a mod by hand ends its auto-enabled state. With a need from a to b and only a
        // enabled, b is auto-enabled; once b is enabled too, it no longer is.
        fake.is_mod_auto_enabled = [this](const std::string& id) { return !enabled.contains(id) && needed(id); };
        fake.set_mod_enabled = [this](const std::string& id, bool on) {
            if (on) {
                enabled.insert(id);
            } else {
                enabled.erase(id);
            }
        };
        // The version is ignored: an id in `blocked` is blocked in every version.
        fake.is_mod_version_blocked = [this](const std::string& id, const vantor::Version&) {
            return blocked.contains(id);
        };
        fake.get_mod_block_reason = [this](const std::string& id) {
            const auto found = blocked.find(id);
            return found == blocked.end() ? 0 : found->second;
        };
        fake.get_mod_config_schema = [this](const std::string& id) {
            const auto found = configs.find(id);
            return found == configs.end() ? vantor::config::ConfigSchema{} : found->second.get_schema();
        };
        // The pointer leads into `configs`, whose map nodes stay in place when other
        // configurations are added.
        fake.get_mod_config = [this](const std::string& id) -> vantor::config::Config* {
            const auto found = configs.find(id);
            return found == configs.end() ? nullptr : &found->second;
        };
        // The id must be in `listed`, and the position counts after the removal: moving m1 to 2 in
        // m1, m2, m3 leaves m2, m3 and then inserts at the end, giving m2, m3, m1.
        fake.set_mod_position = [this](const std::string& game, const std::string& id, std::uint64_t position) {
            positions.emplace_back(game, id, position);
            const auto found = std::ranges::find(listed, id, &vantor::mods::ModDetails::mod_id);
            vantor::mods::ModDetails moved = *found;
            listed.erase(found);
            listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(position), moved);
        };
        fake.is_texture_pack_option = [](const vantor::config::ConfigOption& option) {
            return option.id == "__vantor_texture_pack_enabled";
        };
        fake.enable_texture_pack = [this](const std::string& id) { texture_packs.push_back("+" + id); };
        fake.disable_texture_pack = [this](const std::string& id) { texture_packs.push_back("-" + id); };
        // Goes through the member at each call, so a test can replace `opened_folder` after
        // construction.
        fake.open_folder = [this](const std::filesystem::path& folder) { return opened_folder(folder); };
        set_mod_menu_services(std::move(fake));
        std::filesystem::create_directories(app / "mods");
        std::filesystem::create_directories(app / "mod_config");
    }
    // The base destructor would run only after this class's members are destroyed, so the UI has
    // to stop here. Clearing `started` keeps the base destructors from shutting it down again.
    ~ModMenuUi() override {
        if (started) {
            ui_shutdown_hook();
            started = false;
        }
        set_mod_menu_services(default_mod_menu_services());
        update_game_mod_id("");
    }

    // Start-up's tabs with the Mods tab last and the UI over them, on the launcher.
    void start_with_mods_tab() {
        config::create_general_tab({.rumble_option = true}, "General");
        config::create_graphics_tab("Graphics");
        config::create_controls_tab("Controls");
        config::create_sound_tab("Sound");
        config::create_mods_tab("Mods");
        config::finalize();
        start_menus();
        // start_menus is given no game here, so the mod game id is set by hand.
        update_game_mod_id(mod_game);
    }
    // The same with the modal open on "mods".
    void open_mods_tab() {
        start_with_mods_tab();
        config::select_config_tab("mods");
        config::open_config_modal();
        frame();
    }

    // Mods "m1" to "m<count>", enabled.
    void list_mods(int count) {
        for (int i = 1; i <= count; ++i) {
            listed.push_back(fake_mod(std::string{"m"}.append(std::to_string(i))));
            enabled.insert(listed.back().mod_id);
        }
    }

    // A mod configuration under the mod's id, saved in the application folder's "mod_config".
    vantor::config::Config& add_config(const std::string& mod_id) {
        // The first call for an id creates the configuration and later ones return the same
        // object; the reference stays valid as others are added.
        vantor::config::Config& config = configs[mod_id];
        config.set_id(mod_id);
        return config;
    }

    static ContextId modal_context() { return config::get_config_modal_context(); }
    static ModMenu& menu() { return *get_mod_menu(); }
    // An event delivered as the engine delivers it: with the element's context open.
    static void deliver(ContextId context, Element* element, const Event& event) {
        const ContextScope scope{context};
        element->handle_event(event);
    }
    static void press(Element* element) { deliver(modal_context(), element, Event::click(0.0f, 0.0f)); }

    // Read from the labels on screen rather than from `listed`, so a test can compare what the
    // menu shows with what the services gave it.
    std::vector<std::string> entry_names() const {
        std::vector<std::string> names;
        for (const ModEntryButton* button : menu().get_entry_buttons()) {
            names.push_back(shown_text(button->get_view()->get_name_label()));
        }
        return names;
    }

    // Looks one step deep: if a needs b, b needs c and only a is enabled, b is needed but c is
    // not.
    bool needed(const std::string& id) const {
        return std::ranges::any_of(needs, [&](const auto& need) { return need.second == id && enabled.contains(need.first); });
    }

    std::vector<vantor::mods::ModDetails> listed;
    std::set<std::string> enabled;
    std::multimap<std::string, std::string> needs;  // mod -> the mod it needs
    // Mod id to the block reason; an id not in the map reports 0.
    std::map<std::string, std::int32_t> blocked;
    std::map<std::string, vantor::config::Config> configs;
    std::map<std::string, std::string> owners;  // file name -> the opened mod it belongs to
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> positions;
    // Enables and disables share one list, as "+id" and "-id", so their order can be checked.
    std::vector<std::string> texture_packs;
    std::function<bool(const std::filesystem::path&)> opened_folder = [](const std::filesystem::path&) { return true; };
    bool game_started = false;
    int rescans = 0;
    int closes = 0;
};

}  // namespace vantorui::testing
