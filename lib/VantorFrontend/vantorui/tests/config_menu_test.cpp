// The configuration modal and the program's option tabs as start-up builds them: the order of
// loading and building, what a fresh or hand-edited settings folder gives, the accessors, the
// Graphics page's notes and availability texts, and the changes other threads queue for the UI.

#include "vantorui/config_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "halvane/renderer_context.h"
#include "menus_fixture.h"
#include "vantor/games.h"
#include "vantordoc/layout.h"
#include "vantorui/config_option.h"
#include "vantorui/config_tabs.h"
#include "vantorui/engine.h"
#include "vantorui/game_option.h"
#include "vantorui/options_page.h"
#include "vantorui/prompt.h"
#include "vantorui/tabs.h"
#include "vantorui/value_widgets.h"

namespace vantorui {
namespace {

using vantor::config::OptionChangeContext;

// The text of the std::runtime_error that `action` throws, or "" when it throws none.
template <typename Action>
std::string error_text(Action action) {
    // Only std::runtime_error is caught, so an exception of another type leaves the helper and
    // fails the test. An error with an empty text would look the same as no error, so callers
    // compare against the full message.
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Drives the modal the way a running program does: a helper changes the config or queues input,
// frame() lets the UI act on it, and the test then reads the widgets, the stored files or the
// renderer's runtime config. The helpers that look into the modal or the launcher need
// start_menus() to have run.
class ConfigMenus : public testing::MenusUi {
protected:
    // Parses the file anew at each call, so a test sees what is on disk at that moment and not the
    // values held in memory. Text that is not valid JSON throws.
    nlohmann::json stored(const char* name) const { return nlohmann::json::parse(testsupport::read_file(app / name)); }
    // Gives the applied value, not an edit still pending on the page: after
    // set_option_value("res_option", 1) it goes on returning 2 until the edit is applied. It fits
    // options held as std::uint32_t; for one of another type std::get throws.
    std::uint32_t graphics_value(const char* id) const {
        return std::get<std::uint32_t>(config::get_graphics_config().get_option_value(id));
    }

    // The modal open on a tab, its page built and laid out.
    void open_on(const std::string& tab_id) {
        // The modal must exist by now, because selecting a tab before it is built throws. The
        // frames afterwards are part of the contract: row() finds nothing until the page's
        // elements have been made.
        config::select_config_tab(tab_id);
        config::open_config_modal();
        frame();
        frame();
    }
    // Whether each choice of the option's row can be chosen.
    std::vector<bool> enabled_choices(const std::string& option_id) {
        // The states come in the order the row lists its choices, so {true, true, false} means the
        // last one is disabled. The row is used without a null check, so the option's page has to
        // be open.
        std::vector<bool> states;
        for (const RadioOption* option : row(option_id)->get_radio()->get_options()) {
            states.push_back(option->is_enabled());
        }
        return states;
    }
    // Searches the enum rows in the modal's context. An option shown by another kind of widget, or
    // one whose page is not built, gives nullptr. Tests call this again after each change rather
    // than hold on to a row, so a rebuilt page does no harm.
    ConfigOptionEnum* row(const std::string& option_id) {
        for (auto* option : find_all<ConfigOptionEnum>(config::get_config_modal_context())) {
            if (option->get_option_id() == option_id) {
                return option;
            }
        }
        return nullptr;
    }
    // Feeds the input engine directly, past the event queue, and runs no frame, so the caller must
    // call frame() before it checks what the click led to. The point is the middle of the border
    // box: x 100 and width 40 click at 120.
    void click(const Element* element) {
        const vantordoc::Rect box = vantordoc::document_border_box(*element->get_base());
        get_engine_input()->mouse_move(box.x + box.width / 2.0f, box.y + box.height / 2.0f);
        get_engine_input()->mouse_down(0);
        get_engine_input()->mouse_up(0);
    }
    // The user's pointer, through the window's events: onto the middle of the element, then
    // (when `press`) a click there; one frame.
    void pointer_on(const Element* element, bool press = false) {
        // Takes the box after transforms, since window events carry positions as they appear on
        // screen. The middle is truncated to whole pixels: x 10 and width 25 give 22.5, sent as
        // 22.
        const vantordoc::Rect box = vantordoc::transformed_bounding_box(*element->get_base());
        const int x = static_cast<int>(box.x + box.width / 2.0f);
        const int y = static_cast<int>(box.y + box.height / 2.0f);
        queue_event(testing::mouse_motion(x, y));
        if (press) {
            SDL_Event button{};
            button.type = SDL_MOUSEBUTTONDOWN;
            button.button.button = SDL_BUTTON_LEFT;
            button.button.x = x;
            button.button.y = y;
            queue_event(button);
            // The release reuses the press event with just its type changed, so both fall on the
            // same pixel. Both are queued before the frame below, which handles motion, press and
            // release together.
            button.type = SDL_MOUSEBUTTONUP;
            queue_event(button);
        }
        frame();
    }
    // Finds the entry by the text it shows, so the title must match exactly. No match gives
    // nullptr, which callers must check before they point at it.
    GameOption* launcher_entry(const std::string& title) {
        for (GameOption* option : find_all<GameOption>(get_launcher_context())) {
            if (testing::shown_text(option) == title) {
                return option;
            }
        }
        return nullptr;
    }
    // A game of the id for the launcher to offer.
    static std::string launcher_game(const std::string& game_id) {
        // Hands the id back so that the call can stand as the argument of start_menus(). The game
        // is thereby registered before the menus start. Each test passes an id of its own.
        vantor::GameEntry entry;
        entry.game_id = game_id;
        entry.mod_game_id = "test";
        entry.display_name = "Test Game";
        vantor::register_game(entry);
        return game_id;
    }
    // Settings opened from the launcher with a click, its page built and laid out.
    void click_settings() {
        // The assertions here return from this helper alone, so a test goes on after a failure in
        // it. The frames after the click give the page time to be built before a caller looks for
        // its widgets.
        GameOption* settings = launcher_entry("Settings");
        ASSERT_NE(settings, nullptr);
        pointer_on(settings, true);
        frame();
        frame();
        ASSERT_TRUE(is_context_shown(config::get_config_modal_context()));
    }
};

// Walks the start-up order: create the tabs, load the stores with finalize(), then build the
// modal. Each step taken too early or twice must throw its own message. start_menus() builds the
// modal, which is why init_modal() is refused after it.
TEST_F(ConfigMenus, the_modal_needs_the_stores_loaded_and_is_built_once_with_the_tabs_in_order) {
    config::create_general_tab({.rumble_option = true}, "General");
    config::create_graphics_tab("Graphics");
    config::create_controls_tab("Controls");
    config::create_sound_tab("Sound");
    EXPECT_EQ(error_text([] { config::init_modal(); }),
              "Configurations have not been loaded. Call vantorui::config::finalize() first.");
    // The Graphics page has been created at this point, yet its tab is in no modal, so even a
    // correct id is refused.
    EXPECT_EQ(error_text([] { config::select_config_tab("graphics"); }),
              "No tab with ID 'graphics' has been added to the config modal.");
    config::finalize();
    EXPECT_EQ(error_text([] { config::finalize(); }), "Configurations have already been loaded.");

    start_menus();
    std::vector<std::string> names;
    for (const TabContext& tab : config::get_config_modal().get_tabs()) {
        names.push_back(tab.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"General", "Graphics", "Controls", "Sound"}));
    EXPECT_EQ(config::get_config_modal().get_tab_set()->get_active_index(), 0);
    EXPECT_FALSE(is_context_shown(config::get_config_modal_context()));
    EXPECT_EQ(error_text([] { config::init_modal(); }), "Config modal has already been initialized.");
    // Once the modal exists, an unknown id is ignored instead of throwing, and the active tab
    // stays where it was, at index 0.
    config::select_config_tab("no-such-tab");
    EXPECT_EQ(config::get_config_modal().get_tab_set()->get_active_index(), 0);
}

// Checks the defaults in three places: through the accessors, in the files written while loading,
// and in the renderer's runtime config. Enum options are stored by name, so "Auto" in the file is
// value 2 in memory, while ds_option is stored as a plain number.
TEST_F(ConfigMenus, a_fresh_folder_reads_the_defaults_and_stores_them) {
    build_tabs();
    EXPECT_EQ(config::get_rumble_strength(), 25.0);
    EXPECT_EQ(config::get_joystick_deadzone(), 5.0);
    EXPECT_TRUE(config::get_background_input_mode());
    EXPECT_FALSE(config::get_debug_mode());
    EXPECT_EQ(config::get_main_volume(), 100.0);
    EXPECT_FALSE(config::has_mouse_sensitivity_option());
    // std::bad_variant_access is not a std::runtime_error, so error_text() would not catch it and
    // the type is checked here instead.
    EXPECT_THROW(config::get_mouse_sensitivity(), std::bad_variant_access);

    const nlohmann::json graphics = stored("graphics.json");
    EXPECT_EQ(graphics["ds_option"], 0);
    EXPECT_EQ(graphics["res_option"], "Auto");
    EXPECT_EQ(stored("sound.json")["main_volume"], 100);
    EXPECT_EQ(halvane::renderer::current_graphics_config().res_option, 2u) << "the defaults reached the runtime";
}

TEST_F(ConfigMenus, a_downsampling_value_that_is_no_factor_takes_the_default_with_one_log_line) {
    // One bad value must not spoil the rest of the file. The string "2x" is no number and falls
    // back to 0, while "Original2x" still loads as value 1 and 59.9 still reaches the runtime as
    // 59.
    app.write_file(
        "graphics.json",
        R"({"ds_option": "2x", "res_option": "Original2x", "rr_option": "Manual", "rr_manual_value": 59.9})");
    ::testing::internal::CaptureStderr();
    // Loading happens in here, so the capture of stderr has to start before this call and end
    // after it. The exact comparison below also proves that nothing else was logged.
    build_tabs();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(graphics_value("ds_option"), 0u);
    EXPECT_EQ(graphics_value("res_option"), 1u) << "the other options load as stored";
    EXPECT_EQ(log, "[config] graphics: \"ds_option\" holds \"2x\", which is no downsampling factor: using 0\n");
    const halvane::renderer::GraphicsConfig runtime = halvane::renderer::current_graphics_config();
    EXPECT_EQ(runtime.rr_manual_value, 59) << "truncated toward zero";
    EXPECT_EQ(runtime.ds_option, 0u);
}

TEST_F(ConfigMenus, a_downsampling_number_beyond_a_doubles_range_is_logged_as_the_file_spells_it) {
    // A double ends near 1.8e308, so -2e400 has no finite value that could be printed back. The
    // log line must therefore quote the number as written in the file, and without the quotation
    // marks a string gets.
    app.write_file("graphics.json", R"({"ds_option": -2e400})");
    ::testing::internal::CaptureStderr();
    build_tabs();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(graphics_value("ds_option"), 0u);
    EXPECT_EQ(log, "[config] graphics: \"ds_option\" holds -2e400, which is no downsampling factor: using 0\n");
}

// Creating one page satisfies that page's accessors and no others. The volume is readable as soon
// as the Sound page is created, even before finalize(), and clear_config_tabs() takes it away
// again, after which the accessor throws like one whose page was never made.
TEST_F(ConfigMenus, each_accessor_needs_its_own_page) {
    config::create_sound_tab("Sound");
    EXPECT_EQ(error_text([] { config::get_rumble_strength(); }),
              "General config has not been created yet. Call create_general_tab() first.");
    EXPECT_EQ(error_text([] { config::get_graphics_config(); }),
              "Graphics config has not been created yet. Call create_graphics_tab() first.");
    EXPECT_EQ(config::get_main_volume(), 100.0);
    config::clear_config_tabs();
    EXPECT_EQ(error_text([] { config::get_main_volume(); }),
              "sound config has not been created yet. Call create_sound_tab() first.");
}

// General has no apply step: the accessor returns 12 right after the edit. The file is written
// later, when another tab is selected and a frame has run.
TEST_F(ConfigMenus, a_general_edit_takes_effect_at_once_and_is_saved_when_the_tab_is_left) {
    build_tabs();
    start_menus();
    open_on("general");
    config::get_general_config().set_option_value("joystick_deadzone", 12.0);
    EXPECT_EQ(config::get_joystick_deadzone(), 12.0);
    config::select_config_tab("sound");
    frame();
    EXPECT_EQ(stored("general.json")["joystick_deadzone"], 12);
}

TEST_F(ConfigMenus, the_downsampling_note_follows_the_pending_choices_before_they_are_applied) {
    build_tabs();
    start_menus();
    open_on("graphics");
    // Resolution starts at 2, Auto, where downsampling has no meaning, so all three choices are
    // disabled and the note says why.
    EXPECT_EQ(enabled_choices("ds_option"), (std::vector<bool>{false, false, false})) << "Auto resolution";
    EXPECT_EQ(testing::shown_text(row("ds_option")->get_note_label()),
              "Downsampling is not available at auto resolution");

    vantor::config::Config& graphics = config::get_graphics_config();
    // These edits stay pending, and the note and the enabled choices must be worked out from them:
    // resolution 1 with factor 4 gives the 4K to 480p text. The applied value and the renderer's
    // config both still hold 2 afterwards.
    graphics.set_option_value("res_option", std::uint32_t{1});
    graphics.set_option_value("ds_option", std::uint32_t{4});
    frame();
    EXPECT_EQ(testing::shown_text(row("ds_option")->get_note_label()), "Rendered in 4K and scaled to 480p");
    EXPECT_EQ(enabled_choices("ds_option"), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(graphics_value("res_option"), 2u) << "nothing applied yet";
    EXPECT_EQ(halvane::renderer::current_graphics_config().res_option, 2u);
}

// The renderer may report from another thread, so both calls just queue their change. Reading the
// description before the next frame must show the old text, and after it the new one.
TEST_F(ConfigMenus, the_renderers_reports_reach_the_page_at_the_next_frame) {
    build_tabs();
    start_menus();
    open_on("graphics");
    config::update_refresh_rate_description(144);
    // Without support for sample positions the second argument does not matter: a maximum of 2 is
    // reported, yet every choice ends up disabled.
    config::set_msaa_availability(false, 2);
    const std::string rate_text = config::get_graphics_config().get_option(5).description;
    EXPECT_EQ(rate_text.find("144"), std::string::npos) << "queued for the UI thread";

    frame();
    for (const char* id : {"rr_option", "rr_manual_value"}) {
        // Both refresh rate rows must end with the detected rate. The comparison cuts off as many
        // characters as the expected ending has; a description shorter than that would make substr
        // throw.
        const std::string description = config::get_graphics_config().get_option_by_id(id).description;
        const std::string ending = "Detected display refresh rate: 144hz</vantor-color>";
        EXPECT_EQ(description.substr(description.size() - ending.size()), ending) << id;
    }
    frame();
    // The config took the report in the first frame; the row's radio and note are read after one
    // more, so that the widgets have caught up with it.
    EXPECT_EQ(enabled_choices("msaa_option"), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(testing::shown_text(row("msaa_option")->get_note_label()),
              "Not available (missing sample positions support)");
    EXPECT_EQ(graphics_value("msaa_option"), 1u) << "the stored choice stays";
}

TEST_F(ConfigMenus, a_device_up_to_2x_disables_only_the_4x_choice) {
    build_tabs();
    start_menus();
    // The second argument is the highest choice the device can use. With 1, value 1 (2x) stays
    // open and value 2 (4x) is closed, and the option as a whole stays usable.
    config::set_msaa_availability(true, 1);
    frame();
    const vantor::config::Config& graphics = config::get_graphics_config();
    const std::size_t msaa = 7;
    // The queries below take a position, not an id. This assertion stops the test if the options
    // are ever reordered, instead of letting it check the wrong one.
    ASSERT_EQ(graphics.get_option(msaa).id, "msaa_option");
    EXPECT_FALSE(graphics.is_enum_value_disabled(msaa, 1));
    EXPECT_TRUE(graphics.is_enum_value_disabled(msaa, 2));
    EXPECT_FALSE(graphics.is_option_disabled(msaa));
}

TEST_F(ConfigMenus, the_fullscreen_key_applies_only_the_window_mode_at_the_next_frame) {
    build_tabs();
    start_menus();
    vantor::config::Config& graphics = config::get_graphics_config();
    // Leaves an unapplied resolution edit, 2 to 0, in place. The fullscreen key must apply the
    // window mode by itself, so afterwards wm_option is 1 in the config and the runtime while the
    // resolution still reads 2 in both.
    graphics.set_option_value("res_option", std::uint32_t{0});
    config::toggle_fullscreen();
    EXPECT_EQ(graphics_value("wm_option"), 0u) << "queued for the UI thread";

    frame();
    EXPECT_EQ(graphics_value("wm_option"), 1u);
    EXPECT_EQ(halvane::renderer::current_graphics_config().wm_option, 1u);
    EXPECT_EQ(graphics_value("res_option"), 2u);
    EXPECT_TRUE(graphics.has_pending_changes()) << "the resolution edit is still pending";
    EXPECT_EQ(halvane::renderer::current_graphics_config().res_option, 2u);
}

// The key, or the window reporting a change its manager or SDL made: the row shows the mode and
// the file keeps it at the next frame.
TEST_F(ConfigMenus, the_window_mode_row_and_file_follow_the_key_and_the_windows_own_changes) {
    build_tabs();
    start_menus();
    open_on("graphics");
    // Looks the row up at each call, so it reads the widget that is on the page at that moment.
    const auto shown = [&] { return row("wm_option")->get_radio()->get_index(); };

    config::toggle_fullscreen();
    frame();
    EXPECT_EQ(shown(), 1u);
    EXPECT_EQ(stored("graphics.json")["wm_option"], "Fullscreen");

    // A report from the window is taken over like a choice that has been applied: row, file and
    // runtime all go back to windowed, value 0.
    config::window_mode_changed(false);
    frame();
    EXPECT_EQ(shown(), 0u);
    EXPECT_EQ(stored("graphics.json")["wm_option"], "Windowed");
    EXPECT_EQ(halvane::renderer::current_graphics_config().wm_option, 0u);

    // The key flips the mode in effect, the window's, not a choice left pending in the row.
    config::window_mode_changed(true);
    frame();
    // Window fullscreen (1), row pending windowed (0). Flipping the mode in effect gives 0;
    // flipping the pending choice would give 1. As the result equals the pending choice, nothing
    // is left to apply.
    config::get_graphics_config().set_option_value("wm_option", std::uint32_t{0});
    config::toggle_fullscreen();
    frame();
    EXPECT_EQ(graphics_value("wm_option"), 0u);
    EXPECT_EQ(shown(), 0u);
    EXPECT_FALSE(config::get_graphics_config().has_pending_changes());
}

// The renderer's own change comes back as a report of the mode in effect; reports queued before a
// frame count by the latest. Either way nothing is stored, and so nothing is applied again.
TEST_F(ConfigMenus, a_report_of_the_window_mode_in_effect_stores_nothing) {
    build_tabs();
    start_menus();
    config::toggle_fullscreen();
    frame();
    // With the file gone, its absence at the end shows that no save took place, since a save would
    // create it again.
    std::filesystem::remove(app / "graphics.json");

    config::window_mode_changed(true);
    frame();
    // Two reports before one frame. The latest, fullscreen, matches the mode in effect, so nothing
    // may be stored; acting on each report in turn would switch to windowed and write the file.
    config::window_mode_changed(false);
    config::window_mode_changed(true);
    frame();
    EXPECT_FALSE(std::filesystem::exists(app / "graphics.json"));
    EXPECT_EQ(graphics_value("wm_option"), 1u);
}

TEST_F(ConfigMenus, closing_with_pending_graphics_edits_asks_with_discard_focused_and_discard_closes) {
    build_tabs();
    start_menus();
    open_on("graphics");
    config::get_graphics_config().set_option_value("ar_option", std::uint32_t{0});
    const std::vector<IconButton*> header_buttons = find_all<IconButton>(config::get_config_modal_context());
    ASSERT_EQ(header_buttons.size(), 2u);
    // Clicking X with an edit pending must not close the modal. It opens a prompt, which then
    // stands last in the list of shown contexts because it is on top.
    click(header_buttons[1]);  // X
    frame();

    const ContextId prompt = get_shown_contexts().back();
    std::vector<std::string> labels;
    for (Label* label : find_all<Label>(prompt)) {
        labels.push_back(testing::shown_text(label));
    }
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Graphics options have unapplied changes."), labels.end());
    const std::vector<Button*> buttons = find_all<Button>(prompt);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(get_engine_input()->focused_element(), buttons[1]->get_base()) << "Discard";

    // Return presses the focused Discard button. The edit of ar_option to 0 is dropped, the
    // applied value stays 1, and the modal, which had been waiting for the answer, closes.
    queue_event(testing::key_down(SDL_SCANCODE_RETURN));
    frame();
    EXPECT_FALSE(config::get_graphics_config().has_pending_changes());
    EXPECT_EQ(graphics_value("ar_option"), 1u);
    EXPECT_FALSE(is_context_shown(config::get_config_modal_context()));
}

// Covers focus on a button that disables itself: clicking Apply focuses it, and applying leaves
// nothing pending, so it turns disabled while focused. The arrow keys must then find a new element
// from there without throwing.
TEST_F(ConfigMenus, arrow_keys_after_apply_clicked_on_its_text_move_the_focus_instead_of_ending_the_program) {
    build_tabs();
    start_menus();
    open_on("graphics");
    config::get_graphics_config().set_option_value("ar_option", std::uint32_t{0});
    frame();
    Button* apply = nullptr;
    for (Button* button : find_all<Button>(config::get_config_modal_context())) {
        if (testing::shown_text(button) == "Apply") {
            apply = button;
        }
    }
    ASSERT_NE(apply, nullptr);
    // Apply is enabled while something is pending, so the frame after the edit is needed before
    // this holds and the click below can work.
    ASSERT_TRUE(apply->is_enabled());
    ASSERT_FALSE(apply->get_children().empty());
    click(apply->get_children().front());  // the label in the middle
    frame();
    EXPECT_FALSE(apply->is_enabled()) << "applied";
    EXPECT_EQ(get_engine_input()->focused_element(), apply->get_base()) << "the button, not its label";

    for (SDL_Scancode key : {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}) {
        queue_event(testing::key_down(key));
        EXPECT_NO_THROW(frame()) << SDL_GetScancodeName(key);
        const vantordoc::Element* focused = get_engine_input()->focused_element();
        ASSERT_NE(focused, nullptr) << SDL_GetScancodeName(key);
        EXPECT_NE(focused, apply->get_base()) << "a disabled button keeps no focus";
    }

    // The same again from a controller: the D-pad and the stick send the arrows.
    config::get_graphics_config().set_option_value("ar_option", std::uint32_t{1});
    frame();
    click(apply->get_children().front());
    frame();
    queue_event(testing::controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true));
    queue_event(testing::controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false));
    EXPECT_NO_THROW(frame());
    queue_event(testing::stick(SDL_CONTROLLER_AXIS_LEFTX, -1.0f));
    EXPECT_NO_THROW(frame());
    EXPECT_NE(get_engine_input()->focused_element(), nullptr);
}

// Hovering a control takes the focus a click left elsewhere; the hint bar's "Close: [ESC]" holds
// all the same.
TEST_F(ConfigMenus, escape_closes_the_settings_with_the_pointer_resting_on_a_choice) {
    build_tabs();
    start_menus(launcher_game("test.escape_closes_the_settings"));
    // Each closer gets its own round from the launcher, so the second also shows that the settings
    // can be opened again after being closed.
    const struct {
        const char* name;
        std::vector<SDL_Event> events;
    } closers[] = {
        {"Escape", {testing::key_down(SDL_SCANCODE_ESCAPE)}},
        {"the controller's Back, bound to the menu toggle",
         {testing::controller_button(SDL_CONTROLLER_BUTTON_BACK, true),
          testing::controller_button(SDL_CONTROLLER_BUTTON_BACK, false)}},
    };
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.name);
        click_settings();
        const std::vector<ConfigOptionEnum*> rows = find_all<ConfigOptionEnum>(config::get_config_modal_context());
        ASSERT_FALSE(rows.empty());
        pointer_on(rows.front()->get_radio()->get_options().back());
        // The precondition of this test: with no element focused, the closing key has no focused
        // control to go through and must still work.
        ASSERT_EQ(get_engine_input()->focused_element(), nullptr) << "the hover let the tab's focus go";

        for (const SDL_Event& event : closer.events) {
            queue_event(event);
        }
        frame();
        EXPECT_FALSE(is_context_shown(config::get_config_modal_context()));
        frame();
        EXPECT_TRUE(is_context_shown(get_launcher_context()));
    }
}

// A window taller than wide keeps the header's tabs and buttons apart.
TEST_F(ConfigMenus, the_tabs_and_header_buttons_stay_apart_in_a_tall_window) {
    build_tabs();
    start_menus(launcher_game("test.tall_window"));
    click_settings();
    for (int i = 0; i < 3; ++i) {
        // The narrow size is passed to each frame, and several are run so that the layout has
        // settled before positions are read.
        frame(640, 720);
    }
    const std::vector<Tab*> tabs = find_all<Tab>(config::get_config_modal_context());
    const std::vector<IconButton*> buttons = find_all<IconButton>(config::get_config_modal_context());
    ASSERT_EQ(tabs.size(), 4u);
    ASSERT_EQ(buttons.size(), 2u);
    // Puts the tabs and then the buttons in one list, left to right, so that the loop also
    // compares the last tab with the first button. The half pixel allows for rounding: a right
    // edge at 200.4 passes against a left edge at 200.
    std::vector<Element*> row(tabs.begin(), tabs.end());
    row.insert(row.end(), buttons.begin(), buttons.end());
    for (std::size_t i = 1; i < row.size(); ++i) {
        EXPECT_LE(row[i - 1]->get_absolute_left() + row[i - 1]->get_client_width(), row[i]->get_absolute_left() + 0.5f)
            << "element " << i;
    }
}

// The keys are the prompt's while it is on top, so none reaches the X the click left focused
// beneath it; Escape closes the prompt alone, and the edits stay pending on the open page.
TEST_F(ConfigMenus, keys_over_the_unapplied_changes_prompt_reach_nothing_beneath_it_and_escape_closes_it) {
    build_tabs();
    start_menus(launcher_game("test.keys_over_the_unapplied_changes_prompt"));
    click_settings();
    config::select_config_tab("graphics");
    frame();
    frame();
    config::get_graphics_config().set_option_value("ar_option", std::uint32_t{0});
    const std::vector<IconButton*> header_buttons = find_all<IconButton>(config::get_config_modal_context());
    ASSERT_EQ(header_buttons.size(), 2u);
    pointer_on(header_buttons[1], true);  // X
    const ContextId prompt = get_shown_contexts().back();
    ASSERT_NE(prompt, config::get_config_modal_context()) << "the prompt asks first";

    queue_event(testing::key_down(SDL_SCANCODE_RETURN));
    frame();
    // Comparing the whole list catches both ways Return could leak to the X: a second prompt on
    // top, or a closed modal.
    EXPECT_EQ(get_shown_contexts(), (std::vector<ContextId>{config::get_config_modal_context(), prompt}));
    EXPECT_TRUE(config::get_graphics_config().has_pending_changes());

    // Escape takes away one layer, the prompt. The modal below must stay shown and keep the edit,
    // since Escape answers neither Apply nor Discard.
    queue_event(testing::key_down(SDL_SCANCODE_ESCAPE));
    frame();
    EXPECT_EQ(get_shown_contexts(), std::vector<ContextId>{config::get_config_modal_context()});
    EXPECT_TRUE(config::get_graphics_config().has_pending_changes()) << "neither applied nor discarded";
}

}  // namespace
}  // namespace vantorui
