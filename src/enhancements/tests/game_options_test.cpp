#include "enhancements/game_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "enhancements/config_tabs.h"
#include "log_capture.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantorinput/default_mappings.h"
#include "vantorinput/input_store.h"

namespace {

using vantor::GameOption;
using vantorinput::GameInput;
using vantorinput::InputField;
using vantorinput::InputType;

std::vector<std::string> option_ids(const vantor::config::Config& store) {
    std::vector<std::string> ids;
    for (const auto& option : store.get_schema().options) {
        ids.push_back(option.id);
    }
    return ids;
}

// Start-up's option step on fresh tabs and input tables over a temporary application folder.
class GameOptions : public ::testing::Test {
protected:
    GameOptions() { vantor::set_app_folder(folder.path() / "app"); }
    ~GameOptions() override { vantor::set_app_folder({}); }

    void register_options() { vantor::register_game_options(tabs, mappings, inputs); }
    std::uint32_t value(GameOption option) const { return options.value(option); }
    std::vector<InputField> keyboard(GameInput input) const {
        const std::int32_t profile = inputs.get_sp_keyboard_profile_index();
        return {inputs.get_input_binding(profile, input, 0), inputs.get_input_binding(profile, input, 1)};
    }
    nlohmann::json stored(const char* name) const {
        return nlohmann::json::parse(testsupport::read_file(folder.path() / "app" / name));
    }

    testsupport::TempDir folder;
    vantor::ConfigTabs tabs;
    vantorinput::DefaultMappings mappings;
    vantorinput::InputStore inputs{mappings};
    LogCapture log;
    vantor::StoredGameOptions options{tabs, log.file()};
};

TEST_F(GameOptions, a_fresh_folder_gets_the_port_defaults_after_the_tabs_own_options) {
    register_options();
    EXPECT_EQ(tabs.tab_names(), (std::vector<std::string>{"General", "Graphics", "Controls", "Sound", "Mods"}));
    EXPECT_EQ(option_ids(tabs.general_config()),
              (std::vector<std::string>{"analog_triggers", "auto_gearbox", "slip_rumble", "reduce_ai_aggression",
                                        "traction_control"}));
    EXPECT_EQ(option_ids(tabs.graphics_config()),
              (std::vector<std::string>{"hr_option", "frame_rate", "draw_distance", "hd_wheels", "depth_of_field",
                                        "motion_blur"}));

    const struct {
        GameOption option;
        std::uint32_t value;
    } defaults[] = {
        {GameOption::analog_triggers, 1},      {GameOption::auto_gearbox, 0},     {GameOption::slip_rumble, 1},
        {GameOption::reduce_ai_aggression, 1}, {GameOption::traction_control, 0}, {GameOption::frame_rate, 0},
        {GameOption::draw_distance, 2},        {GameOption::hd_wheels, 1},        {GameOption::depth_of_field, 1},
        {GameOption::motion_blur, 1},
    };
    for (const auto& d : defaults) {
        EXPECT_EQ(value(d.option), d.value) << vantor::game_option_definition(d.option).id;
    }
    EXPECT_EQ(log.take(), "");

    // Hidden from the page: the frame rate by its schema flag, the HUD placement by start-up.
    const vantor::config::Config& graphics = tabs.graphics_config();
    EXPECT_TRUE(graphics.get_option_by_id("frame_rate").hidden);
    EXPECT_TRUE(graphics.is_option_hidden(0));
    EXPECT_FALSE(graphics.get_option_by_id("draw_distance").hidden);
    EXPECT_EQ(stored("graphics.json")["hr_option"], "Expand");
    EXPECT_EQ(stored("general.json")["auto_gearbox"], "Original");

    const vantor::config::ConfigOption option = tabs.general_config().get_option_by_id("auto_gearbox");
    const auto& gearbox = std::get<vantor::config::EnumOptionData>(option.data);
    EXPECT_EQ(gearbox.choices[1].key, "Custom");
    EXPECT_EQ(gearbox.choices[1].name, "RobotBox");
}

TEST_F(GameOptions, the_port_defaults_bind_the_pedals_to_the_triggers_and_keys) {
    register_options();
    EXPECT_EQ(keyboard(GameInput::A), (std::vector<InputField>{{InputType::Keyboard, 27}, {InputType::Keyboard, 44}}));
    EXPECT_EQ(keyboard(GameInput::B), (std::vector<InputField>{{InputType::Keyboard, 29}, {InputType::Keyboard, 225}}));
    EXPECT_EQ(keyboard(GameInput::DPAD_UP), (std::vector<InputField>{{InputType::Keyboard, 82}, {}}));
    EXPECT_EQ(mappings.get(vantorinput::InputDevice::Controller, GameInput::A),
              (std::vector<InputField>{{InputType::ControllerAnalog, 6}, {InputType::ControllerDigital, 0}}));
    EXPECT_EQ(mappings.get(vantorinput::InputDevice::Controller, GameInput::C_UP).size(), 2u) << "left as built in";
    EXPECT_EQ(vantorinput::get_game_input_description(GameInput::L), "Shift down (manual transmission).");
    EXPECT_EQ(vantorinput::get_game_input_description(GameInput::START), "Pause.");
}

TEST_F(GameOptions, a_stored_hud_placement_comes_back_as_expand_with_the_file_rewritten_once) {
    for (const char* placement : {"Original", "Clamp16x9"}) {
        testsupport::TempDir app;
        vantor::set_app_folder(app.path());
        app.write_file("graphics.json", std::string{R"({"hr_option": ")"} + placement + R"(", "frame_rate": "60"})");
        vantor::ConfigTabs fresh_tabs;
        vantorinput::DefaultMappings fresh_mappings;
        vantorinput::InputStore fresh_inputs{fresh_mappings};
        vantor::register_game_options(fresh_tabs, fresh_mappings, fresh_inputs);

        EXPECT_EQ(std::get<std::uint32_t>(fresh_tabs.graphics_config().get_option_value("hr_option")), 2u);
        const auto saved = nlohmann::json::parse(testsupport::read_file(app / "graphics.json"));
        EXPECT_EQ(saved["hr_option"], "Expand");
        EXPECT_EQ(saved["frame_rate"], "60") << "a hidden option keeps its stored value";
        // The backup holds the file as it was: one write only.
        const auto before = nlohmann::json::parse(testsupport::read_file(app / "graphics.json.bak"));
        EXPECT_EQ(before["hr_option"], placement);
        EXPECT_EQ(vantor::StoredGameOptions(fresh_tabs, log.file()).value(GameOption::frame_rate), 1u);
    }
}

TEST_F(GameOptions, an_applied_change_reaches_the_getter_at_the_next_call) {
    register_options();
    tabs.general_config().set_option_value("auto_gearbox", std::uint32_t{1});
    EXPECT_EQ(value(GameOption::auto_gearbox), 1u) << "the general page applies at once";
    tabs.graphics_config().set_option_value("draw_distance", std::uint32_t{0});
    EXPECT_EQ(value(GameOption::draw_distance), 2u) << "pending on the graphics page";
    tabs.graphics_config().apply_changes();
    EXPECT_EQ(value(GameOption::draw_distance), 0u);
}

TEST_F(GameOptions, a_getter_without_a_choice_value_gives_the_default_and_says_so_once) {
    EXPECT_EQ(value(GameOption::motion_blur), 1u);
    EXPECT_EQ(value(GameOption::motion_blur), 1u);
    EXPECT_EQ(log.take(), "[options] motion_blur has no choice value (its page does not exist yet): using 1\n");

    register_options();
    tabs.general_config().set_option_value("traction_control", true);
    EXPECT_EQ(value(GameOption::traction_control), 0u);
    EXPECT_EQ(value(GameOption::traction_control), 0u);
    EXPECT_EQ(log.take(), "[options] traction_control has no choice value: using 0\n");
}

// The text of the std::runtime_error that `action` throws, or "" when it throws none.
template <typename Action>
std::string error_text(Action action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST_F(GameOptions, the_stores_load_once_and_their_getters_need_their_tabs) {
    EXPECT_EQ(error_text([&] { tabs.general_config(); }),
              "General config has not been created yet. Call create_general_tab() first.");
    EXPECT_EQ(error_text([&] { tabs.graphics_config(); }),
              "Graphics config has not been created yet. Call create_graphics_tab() first.");
    register_options();
    EXPECT_EQ(error_text([&] { tabs.finalize(inputs); }), "Configurations have already been loaded.");
}

TEST_F(GameOptions, an_application_folder_that_cannot_be_made_stops_the_start) {
    folder.write_file("app", "a file where the folder belongs");
    EXPECT_THROW(register_options(), std::filesystem::filesystem_error);
}

}  // namespace
