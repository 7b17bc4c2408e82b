#pragma once

// The configuration tabs as start-up needs them until the menus land: the option stores of the
// "General", "Graphics" and "Sound" pages and the order of all five tabs, loaded from the
// application folder by `finalize`. Only the options that the rest of the program reads are
// defined here: the graphics page's "hr_option" and the sound page's "main_volume"; the pages'
// other options, rules and widgets come with the menus.
//
// Start-up creates the tabs on the main thread before any game code runs; afterwards the stores
// are only looked up, from any thread (each store guards itself).

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/config/config.h"

namespace vantorinput {
class InputStore;
}

namespace vantor {

class ConfigTabs {
public:
    ConfigTabs() = default;
    ConfigTabs(const ConfigTabs&) = delete;
    ConfigTabs& operator=(const ConfigTabs&) = delete;

    // Each creator adds its tab; those with a page return its store ("general" and "sound" apply
    // edits at once, "graphics" keeps them pending until applied).
    config::Config& create_general_tab(std::string_view tab_name);
    config::Config& create_graphics_tab(std::string_view tab_name);
    void create_controls_tab(std::string_view tab_name);
    config::Config& create_sound_tab(std::string_view tab_name);
    void create_mods_tab(std::string_view tab_name);

    // Loads every store from its file, then the input profiles from "controls.json" in the
    // application folder. Throws std::runtime_error "Configurations have already been loaded."
    // on a second call, before it loads anything.
    void finalize(vantorinput::InputStore& inputs);
    bool loaded() const { return loaded_; }

    // Throw std::runtime_error "General config has not been created yet. Call
    // create_general_tab() first." (and the same for graphics) before the tab exists.
    config::Config& general_config() const;
    config::Config& graphics_config() const;
    // The store, or null before its tab exists; never throws.
    config::Config* find_general_config() const { return general_.load(std::memory_order_acquire); }
    config::Config* find_graphics_config() const { return graphics_.load(std::memory_order_acquire); }

    const std::vector<std::string>& tab_names() const { return tab_names_; }

private:
    config::Config& add_store(std::string_view tab_name, std::string id, bool requires_confirmation);

    std::vector<std::string> tab_names_;
    std::vector<std::unique_ptr<config::Config>> stores_;  // in creation order; never moved
    std::atomic<config::Config*> general_{nullptr};
    std::atomic<config::Config*> graphics_{nullptr};
    bool loaded_ = false;
};

// The process's tabs.
ConfigTabs& config_tabs();

}  // namespace vantor
