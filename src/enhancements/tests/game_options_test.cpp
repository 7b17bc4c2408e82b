/*
 * Checks the path of an option from its definition through a config page to the getter that game
 * code calls, and the default input bindings. The fixture holds a General and a Graphics store in
 * a temporary application folder, and StoredGameOptions looks the stores up through a callback.
 * Tests call add_options before they expect stored values; without it the getter falls back to
 * defaults and logs that. The binding test instead installs the defaults into the mappings and
 * loads profiles from them.
 */
#include "enhancements/game_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "log_capture.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/config/config.h"
#include "vantorinput/controls_file.h"
#include "vantorinput/default_mappings.h"
#include "vantorinput/input_store.h"

namespace {

using vantor::GameOption;
using vantorinput::GameInput;
using vantorinput::InputField;
using vantorinput::InputType;

// Keeps the schema's order, so comparing the result also checks the order of options on the page.
std::vector<std::string> option_ids(const vantor::config::Config& store) {
    std::vector<std::string> ids;
    for (const auto& option : store.get_schema().options) {
        ids.push_back(option.id);
    }
    return ids;
}

// The port's options on fresh General and Graphics stores over a temporary application folder.
class GameOptions : public ::testing::Test {
protected:
    // The application folder is a setting of the whole process. The destructor clears it while the
    // temporary folder still exists, so that later tests do not inherit a path that is gone.
    GameOptions() { vantor::set_app_folder(folder.path() / "app"); }
    ~GameOptions() override { vantor::set_app_folder({}); }

    void add_options() {
        vantor::add_game_options(general, vantor::OptionStore::general);
        vantor::add_game_options(graphics, vantor::OptionStore::graphics);
    }
    std::uint32_t value(GameOption option) const { return options.value(option); }
    // Returns both binding slots of an input from the keyboard profile, with an unused slot as an
    // empty InputField.
    std::vector<InputField> keyboard(GameInput input) const {
        const std::int32_t profile = inputs.get_sp_keyboard_profile_index();
        return {inputs.get_input_binding(profile, input, 0), inputs.get_input_binding(profile, input, 1)};
    }

    testsupport::TempDir folder;
    vantor::config::Config general{"General", "general", false};
    vantor::config::Config graphics{"Graphics", "graphics", true};
    // Set to false, it makes the callback below return null, as when the pages have not been
    // created yet.
    bool stores_exist = true;
    vantorinput::DefaultMappings mappings;
    vantorinput::InputStore inputs{mappings};
    LogCapture log;
    // The callback reads stores_exist through this, so a test can make the stores appear after the
    // getter has already been used.
    vantor::StoredGameOptions options{[this](vantor::OptionStore store) -> const vantor::config::Config* {
                                          if (!stores_exist) {
                                              return nullptr;
                                          }
                                          return store == vantor::OptionStore::general ? &general : &graphics;
                                      },
                                      log.file()};
};

TEST_F(GameOptions, each_page_gets_its_options_in_order_with_the_port_defaults) {
    add_options();
    EXPECT_EQ(option_ids(general), (std::vector<std::string>{"analog_triggers", "auto_gearbox", "slip_rumble",
                                                             "reduce_ai_aggression", "traction_control"}));
    EXPECT_EQ(option_ids(graphics),
              (std::vector<std::string>{"frame_rate", "draw_distance", "hd_wheels", "depth_of_field", "motion_blur"}));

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
    // An empty log shows that each value came from a store. The fallback gives the same numbers
    // but would have logged a line.
    EXPECT_EQ(log.take(), "");

    // The frame rate is hidden from the page by its schema flag.
    EXPECT_TRUE(graphics.get_option_by_id("frame_rate").hidden);
    EXPECT_FALSE(graphics.get_option_by_id("draw_distance").hidden);
    const vantor::config::ConfigOption option = general.get_option_by_id("auto_gearbox");
    const auto& gearbox = std::get<vantor::config::EnumOptionData>(option.data);
    // Key and displayed name differ for this choice, so mixing them up fails here.
    EXPECT_EQ(gearbox.choices[1].key, "Custom");
    EXPECT_EQ(gearbox.choices[1].name, "RobotBox");
}

TEST_F(GameOptions, the_port_defaults_bind_the_pedals_to_the_triggers_and_keys) {
    // The defaults must be installed before the profiles are loaded: the new temporary folder has
    // no controls.json, so the bindings can only come from the mappings.
    vantor::install_port_input_defaults(mappings);
    vantorinput::load_input_profiles(inputs, folder.path() / "controls.json");
    EXPECT_EQ(keyboard(GameInput::A), (std::vector<InputField>{{InputType::Keyboard, 27}, {InputType::Keyboard, 44}}));
    EXPECT_EQ(keyboard(GameInput::B), (std::vector<InputField>{{InputType::Keyboard, 29}, {InputType::Keyboard, 225}}));
    EXPECT_EQ(keyboard(GameInput::DPAD_UP), (std::vector<InputField>{{InputType::Keyboard, 82}, {}}));
    // Controller defaults are read straight from the mappings, not through a loaded profile as the
    // keyboard ones are.
    EXPECT_EQ(mappings.get(vantorinput::InputDevice::Controller, GameInput::A),
              (std::vector<InputField>{{InputType::ControllerAnalog, 6}, {InputType::ControllerDigital, 0}}));
    EXPECT_EQ(mappings.get(vantorinput::InputDevice::Controller, GameInput::C_UP).size(), 2u) << "left as built in";
    EXPECT_EQ(vantorinput::get_game_input_description(GameInput::L), "Shift down (manual transmission).");
    EXPECT_EQ(vantorinput::get_game_input_description(GameInput::START), "Pause.");
}

TEST_F(GameOptions, an_applied_change_reaches_the_getter_at_the_next_call) {
    add_options();
    general.set_option_value("auto_gearbox", std::uint32_t{1});
    EXPECT_EQ(value(GameOption::auto_gearbox), 1u) << "the general page applies at once";
    graphics.set_option_value("draw_distance", std::uint32_t{0});
    // The store already holds the new choice 0, but the getter must keep giving the default 2
    // until apply_changes runs.
    EXPECT_EQ(value(GameOption::draw_distance), 2u) << "pending on the graphics page";
    graphics.apply_changes();
    EXPECT_EQ(value(GameOption::draw_distance), 0u);
}

TEST_F(GameOptions, a_getter_without_a_choice_value_gives_the_default_and_says_so_once) {
    // With no store the getter returns the definition's default. Two calls give one line, so a
    // getter called each frame cannot flood the log.
    stores_exist = false;
    EXPECT_EQ(value(GameOption::motion_blur), 1u);
    EXPECT_EQ(value(GameOption::motion_blur), 1u);
    EXPECT_EQ(log.take(), "[options] motion_blur has no choice value (its page does not exist yet): using 1\n");

    stores_exist = true;
    add_options();
    // Stores a bool where the getter needs a choice number. The value cannot be used, so the
    // result is the default 0 and not 1.
    general.set_option_value("traction_control", true);
    EXPECT_EQ(value(GameOption::traction_control), 0u);
    EXPECT_EQ(value(GameOption::traction_control), 0u);
    // The earlier message for motion_blur does not silence this one: the limit of one message
    // holds for each option separately.
    EXPECT_EQ(log.take(), "[options] traction_control has no choice value: using 0\n");
}

}  // namespace
