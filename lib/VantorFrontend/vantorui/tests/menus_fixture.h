#pragma once

// The menus as start-up builds them, over headless frames: the option tabs in the program's order
// over a temporary application folder, the launcher for a test game, and the launcher's services
// replaced by recording fakes (no game really starts, no mod system is asked).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "headless_ui.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/mods/manifest.h"
#include "vantor/runtime.h"
#include "vantor/version.h"
#include "vantorui/config_tabs.h"
#include "vantorui/launcher.h"
#include "vantorui/menus.h"

namespace vantorui::testing {

class MenusUi : public HeadlessUi {
protected:
    MenusUi() {
        vantor::set_app_folder(app.path());
        vantor::Version version;
        vantor::Version::from_string("0.1.0", version);
        vantor::set_project_version(version);
        programconfig::set_program_name("Velorix Vantorized");
        LauncherServices fake;
        fake.count_enabled_game_modes = [this](const std::string&) {
            std::int64_t count = 0;
            for (const auto& mod : mods) {
                count += mod.first.custom_gamemode && mod.second ? 1 : 0;
            }
            return count;
        };
        fake.get_mod_details = [this](const std::string&) {
            std::vector<vantor::mods::ModDetails> details;
            for (const auto& mod : mods) {
                details.push_back(mod.first);
            }
            return details;
        };
        fake.is_mod_enabled_or_auto = [this](const std::string& id) {
            for (const auto& mod : mods) {
                if (mod.first.mod_id == id) {
                    return mod.second;
                }
            }
            return false;
        };
        fake.get_mod_thumbnail = [](const std::string&) { return std::vector<std::uint8_t>{}; };
        fake.get_latest_game_mode = [this] { return latest_game_mode; };
        fake.start_game = [this](const std::string& game, const std::string& mode) { starts.emplace_back(game, mode); };
        fake.quit = [this] { ++quits; };
        set_launcher_services(std::move(fake));
    }
    ~MenusUi() override {
        // The pages point at the stores: the UI goes first.
        if (started) {
            ui_shutdown_hook();
            started = false;
        }
        config::clear_config_tabs();
        set_launcher_services(default_launcher_services());
        set_launcher_callback(nullptr);
        vantor::set_app_folder({});
    }

    // Start-up's option step: the tabs in the program's order, then the stored settings.
    void build_tabs() {
        config::create_general_tab({.rumble_option = true}, "General");
        config::create_graphics_tab("Graphics");
        config::create_controls_tab("Controls");
        config::create_sound_tab("Sound");
        config::finalize();
    }

    // The UI starts with the menus, offering `game_id`, and runs its first frame.
    void start_menus(const std::string& game_id = "") {
        set_launcher_game(game_id);
        install_menus();
        start(menu_hooks());
        frame();
    }

    // Every element of the context's tree with the type, in tree order.
    template <typename T>
    static std::vector<T*> find_all(ContextId context) {
        std::vector<T*> found;
        const std::function<void(Element*)> walk = [&](Element* element) {
            if (auto* match = dynamic_cast<T*>(element)) {
                found.push_back(match);
            }
            for (Element* child : element->get_children()) {
                walk(child);
            }
        };
        walk(context.get_root_element());
        return found;
    }

    testsupport::TempDir app;
    std::vector<std::pair<vantor::mods::ModDetails, bool>> mods;  // and whether enabled
    std::string latest_game_mode;
    std::vector<std::pair<std::string, std::string>> starts;
    int quits = 0;
};

inline vantor::mods::ModDetails game_mode_mod(const std::string& id, const std::string& name) {
    vantor::mods::ModDetails details;
    details.mod_id = id;
    details.display_name = name;
    details.custom_gamemode = true;
    return details;
}

}  // namespace vantorui::testing
