/*
 * Builds the settings tabs and loads their saved values. Each create method records its tab's name
 * in order of creation, and the general, graphics and sound tabs also get a config store with an
 * id of its own. Once the tabs exist, finalize loads the stores and the input profiles, and it
 * succeeds only once. The general and graphics stores are also published through atomic pointers,
 * from which the accessors fetch them.
 */
#include "enhancements/config_tabs.h"

#include <stdexcept>

#include "vantor/app_folder.h"
#include "vantorinput/controls_file.h"

namespace vantor {

namespace {

const std::vector<config::EnumChoice>& hud_placement_choices() {
    static const std::vector<config::EnumChoice> choices{
        {0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}};
    return choices;
}

// Has to remain the value of one of the choices above, as it is the default.
constexpr std::uint32_t hud_placement_16x9 = 1;
constexpr double full_volume = 100.0;

}  // namespace

config::Config& ConfigTabs::add_store(std::string_view tab_name, std::string id, bool requires_confirmation) {
    tab_names_.emplace_back(tab_name);
    // Each store is allocated separately, so the references handed out stay valid when the vector
    // grows.
    stores_.push_back(std::make_unique<config::Config>(std::string{tab_name}, std::move(id), requires_confirmation));
    return *stores_.back();
}

config::Config& ConfigTabs::create_general_tab(std::string_view tab_name) {
    config::Config& general = add_store(tab_name, "general", false);
    general_.store(&general, std::memory_order_release);
    return general;
}

config::Config& ConfigTabs::create_graphics_tab(std::string_view tab_name) {
    config::Config& graphics = add_store(tab_name, "graphics", true);
    graphics.add_enum_option("hr_option", "HUD Placement",
                             "Adjusts the placement of HUD elements to fit the selected aspect ratio. "
                             "<vantor-color primary>Expand</vantor-color> will use the aspect ratio of the game's "
                             "output window.",
                             hud_placement_choices(), hud_placement_16x9);
    // Published after the option is added, so a thread that reads the pointer with acquire order
    // also sees the option.
    graphics_.store(&graphics, std::memory_order_release);
    return graphics;
}

// Gets a name but no store; finalize reads the controls from controls.json instead.
void ConfigTabs::create_controls_tab(std::string_view tab_name) { tab_names_.emplace_back(tab_name); }

config::Config& ConfigTabs::create_sound_tab(std::string_view tab_name) {
    config::Config& sound = add_store(tab_name, "sound", false);
    sound.add_percent_option("main_volume", "Main Volume", "Controls the main volume of the game.", full_volume);
    return sound;
}

void ConfigTabs::create_mods_tab(std::string_view tab_name) { tab_names_.emplace_back(tab_name); }

// Stores have to be created before this call, since a second call throws instead of loading later
// ones. The flag is set last, so an exception while loading leaves it false and the call can be
// repeated.
void ConfigTabs::finalize(vantorinput::InputStore& inputs) {
    if (loaded_) {
        throw std::runtime_error("Configurations have already been loaded.");
    }
    for (const auto& store : stores_) {
        store->load_config();
    }
    vantorinput::load_input_profiles(inputs, get_app_folder() / "controls.json");
    loaded_ = true;
}

// Throws when the tab does not exist yet; find_general_config reports that case as null.
config::Config& ConfigTabs::general_config() const {
    if (config::Config* general = find_general_config()) {
        return *general;
    }
    throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
}

config::Config& ConfigTabs::graphics_config() const {
    if (config::Config* graphics = find_graphics_config()) {
        return *graphics;
    }
    throw std::runtime_error("Graphics config has not been created yet. Call create_graphics_tab() first.");
}

ConfigTabs& config_tabs() {
    // Constructed on the first call, so it does not depend on the order of static initialisation.
    static ConfigTabs tabs;
    return tabs;
}

}  // namespace vantor
