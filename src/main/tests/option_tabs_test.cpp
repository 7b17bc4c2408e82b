// Start-up's option step over a temporary application folder: the tabs in their order with the
// port's options after the pages' own, and the HUD placement kept at "Expand".

#include "main/option_tabs.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "enhancements/game_options.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantorui/config_tabs.h"

namespace vantor {
namespace {

// Checks the option pages from both sides: the live stores that register_game_options() fills, and
// the JSON files they leave on disk. The fixture points the application folder at a directory of
// its own before a test body runs, so a test must write any starting file before it registers the
// options. The stores and the folder setting outlive a test, so the fixture's destructor resets
// them.
std::vector<std::string> option_ids(const config::Config& store) {
    std::vector<std::string> ids;
    for (const auto& option : store.get_schema().options) {
        ids.push_back(option.id);
    }
    return ids;
}

class OptionTabs : public ::testing::Test {
protected:
    OptionTabs() { set_app_folder(app.path()); }
    ~OptionTabs() override {
        set_game_option_stores(nullptr);
        vantorui::config::clear_config_tabs();
        set_app_folder({});
    }
    // Parses the file anew at each call, so it shows what was saved, not what the store holds in
    // memory.
    nlohmann::json stored(const char* name) const { return nlohmann::json::parse(testsupport::read_file(app / name)); }

    testsupport::TempDir app;
};

TEST_F(OptionTabs, the_port_options_follow_each_pages_own_and_the_getters_read_the_pages) {
    register_game_options();
    EXPECT_EQ(option_ids(vantorui::config::get_general_config()),
              (std::vector<std::string>{"debug_mode", "rumble_strength", "joystick_deadzone", "background_input_mode",
                                        "analog_triggers", "auto_gearbox", "slip_rumble", "reduce_ai_aggression",
                                        "traction_control"}));
    const std::vector<std::string> graphics = option_ids(vantorui::config::get_graphics_config());
    // Only the last five ids are compared, so the page's own options ahead of them may change
    // freely.
    EXPECT_EQ(std::vector<std::string>(graphics.end() - 5, graphics.end()),
              (std::vector<std::string>{"frame_rate", "draw_distance", "hd_wheels", "depth_of_field", "motion_blur"}));
    EXPECT_EQ(stored("general.json")["auto_gearbox"], "Original");

    // Choices are set by index but saved by name: index 1 here, "Original" in the file above.
    vantorui::config::get_general_config().set_option_value("auto_gearbox", std::uint32_t{1});
    EXPECT_EQ(get_auto_gearbox(), 1u);
}

TEST_F(OptionTabs, a_stored_hud_placement_comes_back_as_expand_hidden_with_the_file_rewritten_once) {
    app.write_file("graphics.json", R"({"hr_option": "Clamp16x9", "frame_rate": "60"})");
    register_game_options();
    const config::Config& graphics = vantorui::config::get_graphics_config();
    EXPECT_EQ(std::get<std::uint32_t>(graphics.get_option_value("hr_option")), 2u);
    EXPECT_TRUE(graphics.is_option_hidden(8));
    // Ties position 8, used in the hidden check above, to this option; a reordered page fails
    // here.
    ASSERT_EQ(graphics.get_option(8).id, "hr_option");
    EXPECT_EQ(stored("graphics.json")["hr_option"], "Expand");
    EXPECT_EQ(stored("graphics.json")["frame_rate"], "60") << "a hidden option keeps its stored value";
    // The backup holds the text from before the last write; a second write would have left
    // "Expand" here.
    EXPECT_EQ(stored("graphics.json.bak")["hr_option"], "Clamp16x9") << "one write only";
}

}  // namespace
}  // namespace vantor
