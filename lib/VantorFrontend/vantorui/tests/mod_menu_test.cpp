// The Mods tab over headless frames with a fake mod system: the list and its selection, the
// enabled looks, drag reordering, what a running game still allows, the details panel, the gap's
// slide, the configuration dialog and the folder opener.

#include "vantorui/mod_menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "mod_menu_fixture.h"
#include "vantor/mods/mod_config.h"
#include "vantordoc/input.h"
#include "vantordoc/layout.h"
#include "vantordoc/property.h"
#include "vantorui/button.h"
#include "vantorui/mod_details_panel.h"
#include "vantorui/mod_entries.h"
#include "vantorui/modal.h"
#include "vantorui/toggle.h"
#include "vantorui/value_widgets.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;

// Drives the Mods tab over a faked mod system and checks both what the page shows and what the
// fake recorded, such as `positions`, `rescans` and `texture_packs`. A test fills the fake's
// state, opens the page, then acts on it in one of two ways: by delivering events straight to an
// element in the modal context, or by mouse and key input through the engine's input controller.
// Tests that alter the fake's state after opening call `refresh_mod_menu` or `update_mod_list`
// before they check. A second, parameterised fixture sends number options from a mod's schema
// through the same page and the stored result back through the loader.
class ModMenuTest : public testing::ModMenuUi {
protected:
    // Reads the value set on the view itself and dereferences it unchecked, so an entry needs its
    // opacity written even when it is fully opaque.
    static float opacity(const ModEntryButton* button) {
        return button->get_view()->get_base()->local_property(P::Opacity)->number_value();
    }
    // One value per button in list order, so a single comparison also catches a missing or an
    // extra entry.
    std::vector<float> opacities() const {
        std::vector<float> found;
        for (const ModEntryButton* button : menu().get_entry_buttons()) {
            found.push_back(opacity(button));
        }
        return found;
    }
    // Sends the drag straight to the button, without the mouse. `y` is the pointer's position, not
    // a distance: a test passes 500 to start and 500 plus the offset to move. The button is looked
    // up on each call, since a drop may change the list in between.
    static void drag(std::uint32_t index, float y, DragPhase phase) {
        deliver(modal_context(), menu().get_entry_buttons()[index], Event::drag(0.0f, y, phase));
    }
    static ModDetailsPanel& panel() { return *menu().get_details_panel(); }
};

TEST_F(ModMenuTest, without_mods_only_the_notice_and_the_footer_show_and_nothing_is_selected) {
    open_mods_tab();
    EXPECT_EQ(menu().get_body()->get_display(), 0u);
    EXPECT_NE(menu().get_empty_container()->get_display(), 0u);
    EXPECT_NE(menu().get_footer()->get_display(), 0u);
    EXPECT_EQ(testing::shown_text(menu().get_empty_container()), "You have no mods. Go get some!");
    EXPECT_EQ(menu().get_selected_index(), -1);
    EXPECT_TRUE(menu().get_entry_buttons().empty());
}

TEST_F(ModMenuTest, the_first_mod_is_selected_and_disabled_mods_are_dimmed_until_enabling_reaches_them) {
    list_mods(5);
    enabled.erase("m2");
    enabled.erase("m4");
    needs.emplace("m2", "m4");
    open_mods_tab();
    EXPECT_EQ(menu().get_selected_index(), 0);
    EXPECT_TRUE(menu().get_entry_buttons()[0]->get_view()->is_style_enabled("checked"));
    EXPECT_EQ(testing::shown_text(panel().get_title_label()), "Mod m1");
    EXPECT_EQ(entry_names(), (std::vector<std::string>{"Mod m1", "Mod m2", "Mod m3", "Mod m4", "Mod m5"}));
    // Enabled entries stand at 1.0 and disabled ones at 0.5, so the dimmed places 1 and 3 are m2
    // and m4.
    EXPECT_EQ(opacities(), (std::vector<float>{1.0f, 0.5f, 1.0f, 0.5f, 1.0f}));

    // Focus moving to the second entry: lost by the first, gained by the second.
    deliver(modal_context(), menu().get_entry_buttons()[0], Event::focus(false));
    deliver(modal_context(), menu().get_entry_buttons()[1], Event::focus(true));
    EXPECT_EQ(menu().get_selected_index(), 1);
    EXPECT_FALSE(menu().get_entry_buttons()[0]->get_view()->is_style_enabled("checked"));
    EXPECT_FALSE(panel().get_enable_toggle()->is_checked());

    // The player switches m2 on; m4, which it needs, comes on with it.
    {
        // The setter is called directly rather than through `deliver`, so the test opens the
        // modal's context itself.
        const ContextScope scope{modal_context()};
        panel().get_enable_toggle()->set_checked_full(true, false, false, true);
    }
    // The switch has to reach the mod system and not just change its own look. The opacities below
    // then show that m4's entry was brightened too, though nothing touched it directly.
    EXPECT_TRUE(enabled.contains("m2"));
    EXPECT_EQ(opacities(), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(ModMenuTest, clicking_an_entry_on_its_name_or_its_description_selects_that_mod) {
    list_mods(3);
    open_mods_tab();
    vantordoc::InputController& input = *get_engine_input();
    // Aims 2 units inside the label's left edge at half its height, so that even a short text is
    // hit. The press lands on a label inside the entry and must still select the entry around it.
    // The frame at the end lets the page catch up before the test reads it.
    const auto click_on = [&](const Element* part) {
        const vantordoc::Rect box = vantordoc::document_border_box(*part->get_base());
        input.mouse_move(box.x + 2.0f, box.y + box.height / 2.0f);
        input.mouse_down(0);
        input.mouse_up(0);
        frame();
    };
    // The first entry is already selected, so the clicks go to the third and then the second, and
    // each must change both the index and the panel.
    click_on(menu().get_entry_buttons()[2]->get_view()->get_name_label());
    EXPECT_EQ(menu().get_selected_index(), 2);
    EXPECT_EQ(testing::shown_text(panel().get_title_label()), "Mod m3");
    click_on(menu().get_entry_buttons()[1]->get_view()->get_description_label());
    EXPECT_EQ(menu().get_selected_index(), 1);
    EXPECT_EQ(testing::shown_text(panel().get_title_label()), "Mod m2");
}

TEST_F(ModMenuTest, arrow_keys_while_an_entry_is_dragged_by_its_name_keep_the_focus_on_a_listed_target) {
    list_mods(3);
    open_mods_tab();
    vantordoc::InputController& input = *get_engine_input();
    const vantordoc::Rect name =
        vantordoc::document_border_box(*menu().get_entry_buttons()[0]->get_view()->get_name_label()->get_base());
    input.mouse_move(name.x + 2.0f, name.y + name.height / 2.0f);
    input.mouse_down(0);
    // Moving 40 units with the button held is enough to turn the press into a drag, which the
    // assertion after the frame confirms.
    input.mouse_move(name.x + 2.0f, name.y + name.height / 2.0f + 40.0f);
    frame();
    ASSERT_EQ(menu().get_entry_buttons()[0]->get_display(), 0u) << "dragging";
    // The pressed entry is out of the layout here, so navigation runs with a hidden entry in the
    // list. Each key gets a frame of its own, so a failure names the key that caused it.
    for (SDL_Scancode key : {SDL_SCANCODE_DOWN, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT}) {
        queue_event(testing::key_down(key));
        EXPECT_NO_THROW(frame()) << SDL_GetScancodeName(key);
        EXPECT_NE(input.focused_element(), nullptr);
    }
    input.mouse_up(0);
    frame();
    EXPECT_NE(menu().get_entry_buttons()[0]->get_display(), 0u) << "dropped";
}

TEST_F(ModMenuTest, a_dragged_entry_opens_the_gap_where_it_would_land_and_the_drop_moves_and_selects_it) {
    const struct {
        std::uint32_t from;
        // Far beyond the list either way, so the target is held at the first or last place
        // whatever height the entries have.
        float dy;
        // The index in the finished order, which is not the spacer's index when moving down: entry
        // 0 dragged below five entries ends at 4, while the gap opens at spacer 5, the one after
        // the last entry.
        std::uint32_t to;
        std::size_t gap;  // the spacer that opens: before the target, or after it below the dragged entry
        std::vector<std::string> order;
    } cases[] = {
        {2, -5000.0f, 0, 0, {"Mod m3", "Mod m1", "Mod m2", "Mod m4", "Mod m5"}},
        {0, 5000.0f, 4, 5, {"Mod m2", "Mod m3", "Mod m4", "Mod m5", "Mod m1"}},
    };
    list_mods(5);
    open_mods_tab();
    // A copy, because each case starts again from this order after the previous drop has changed
    // it.
    const std::vector<vantor::mods::ModDetails> original = listed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        listed = original;
        positions.clear();
        update_mod_list(false);
        frame();
        const float start_y = 500.0f;
        drag(c.from, start_y, DragPhase::Start);
        EXPECT_EQ(menu().get_entry_buttons()[c.from]->get_display(), 0u) << "the floating copy stands in for it";
        EXPECT_NE(menu().get_drag_view()->get_display(), 0u);
        // The current height is checked here, with no frame in between: the spacer takes the
        // entry's place at once instead of sliding open, so the entries below do not jump when the
        // button is hidden.
        EXPECT_FLOAT_EQ(menu().get_entry_spacers()[c.from]->get_current_height(), 128.0f);
        frame();
        drag(c.from, start_y + c.dy, DragPhase::Move);
        // Only the targets change at once during a move; the heights slide there over later
        // frames. The gap at the old place has to close while the new one opens.
        EXPECT_FLOAT_EQ(menu().get_entry_spacers()[c.gap]->get_target_height(), 128.0f);
        EXPECT_FLOAT_EQ(menu().get_entry_spacers()[c.from]->get_target_height(), 0.0f);
        drag(c.from, start_y + c.dy, DragPhase::End);
        frame();

        // `positions` was cleared for this case, so the comparison also proves that one drop
        // reports exactly one move, by mod id and final index.
        EXPECT_EQ(positions, (std::vector<std::tuple<std::string, std::string, std::uint64_t>>{
                                 {"velorix", original[c.from].mod_id, c.to}}));
        EXPECT_EQ(entry_names(), c.order);
        // The selection follows the mod, not the place: with m3 moved from 2 to 0, index 0 is
        // selected and the panel shows m3.
        EXPECT_EQ(menu().get_selected_index(), static_cast<int>(c.to));
        EXPECT_EQ(testing::shown_text(panel().get_title_label()), c.order[c.to]);
        // The button at the old index now shows another mod, m2 in the first case, and must not
        // stay hidden because of the finished drag.
        EXPECT_NE(menu().get_entry_buttons()[c.from]->get_display(), 0u);
        EXPECT_EQ(menu().get_drag_view()->get_display(), 0u);
        for (const ModEntrySpacer* spacer : menu().get_entry_spacers()) {
            EXPECT_FLOAT_EQ(spacer->get_target_height(), 0.0f);
        }
    }
}

TEST_F(ModMenuTest, an_entry_dropped_where_it_started_keeps_the_order) {
    list_mods(5);
    open_mods_tab();
    drag(2, 500.0f, DragPhase::Start);
    drag(2, 500.0f, DragPhase::End);
    frame();
    // The drop is reported even though nothing moves, with the entry's own index. The selection
    // still goes from the first entry to the dropped one.
    EXPECT_EQ(positions, (std::vector<std::tuple<std::string, std::string, std::uint64_t>>{{"velorix", "m3", 2}}));
    EXPECT_EQ(entry_names(), (std::vector<std::string>{"Mod m1", "Mod m2", "Mod m3", "Mod m4", "Mod m5"}));
    EXPECT_EQ(menu().get_selected_index(), 2);
}

TEST_F(ModMenuTest, while_a_game_runs_only_the_folder_and_switches_of_runtime_toggleable_mods_stay_usable) {
    list_mods(2);
    // Only m2 may be switched during a game, so the two entries cover both answers.
    listed[1].runtime_toggleable = true;
    open_mods_tab();
    // The game starts after the page was opened, so the refresh has to lock controls that are
    // already shown.
    game_started = true;
    refresh_mod_menu();
    frame();
    EXPECT_FALSE(menu().get_install_button()->is_enabled());
    EXPECT_FALSE(menu().get_refresh_button()->is_enabled());
    EXPECT_TRUE(menu().get_folder_button()->is_enabled());
    // The selected mod is still m1, which cannot be switched at runtime. Selecting m2 below has to
    // work out the switch's state again for that mod.
    EXPECT_FALSE(panel().get_enable_toggle()->is_enabled());

    deliver(modal_context(), menu().get_entry_buttons()[1], Event::focus(true));
    EXPECT_TRUE(panel().get_enable_toggle()->is_enabled());
    // Pressing the disabled button shows that it is locked in effect and not just in looks.
    press(menu().get_refresh_button());
    EXPECT_EQ(rescans, 0) << "a running game's mods stay in place";
}

TEST_F(ModMenuTest, update_mod_list_rescans_only_when_asked_and_does_nothing_without_a_page) {
    // Asked for before any page exists. The count of 0 after opening shows that the request was
    // dropped and not kept for later.
    update_mod_list(true);
    list_mods(1);
    open_mods_tab();
    EXPECT_EQ(rescans, 0);
    update_mod_list(false);
    frame();
    EXPECT_EQ(rescans, 0);
    listed.push_back(testing::fake_mod("late"));
    update_mod_list(true);
    frame();
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(entry_names(), (std::vector<std::string>{"Mod m1", "Mod late"}));
}

TEST_F(ModMenuTest, the_details_panel_shows_authors_the_lock_notes_and_whether_there_is_anything_to_configure) {
    list_mods(3);
    listed[0].authors = {"a", "b", "c"};
    needs.emplace("m3", "m2");  // m2 is needed by the enabled m3
    enabled.erase("m2");
    // With this entry the panel locks m3's switch and shows the note about its version.
    blocked["m3"] = 2;
    add_config("m1").add_bool_option("fast", "Fast", "", true);
    // A configuration with no options in it. Configure has to stay disabled here just as for m3,
    // which has no configuration at all.
    add_config("m2");
    open_mods_tab();
    const struct {
        std::size_t index;
        std::string authors;
        // What the switch shows, which is not the same as what `enabled` holds: m2 was erased from
        // it, yet shows as on because the enabled m3 requires it. Its switch is locked at the same
        // time, so that it cannot be turned off under m3.
        bool checked;
        bool toggle;
        std::string note;  // empty: no note shown
        bool configure;
    } cases[] = {
        {0, "Authors: a, b, c", true, true, "", true},
        {1, "Authors:", true, false, "A currently enabled mod requires this mod", false},
        {2, "Authors:", true, false, "This version of the mod is known to cause issues. Please update it", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        deliver(modal_context(), menu().get_entry_buttons()[c.index], Event::focus(true));
        frame();
        EXPECT_EQ(testing::shown_text(panel().get_authors_label()), c.authors);
        EXPECT_EQ(panel().get_enable_toggle()->is_checked(), c.checked);
        EXPECT_EQ(panel().get_enable_toggle()->is_enabled(), c.toggle);
        EXPECT_EQ(panel().get_note_label()->get_display() != 0u, !c.note.empty());
        if (!c.note.empty()) {
            EXPECT_EQ(testing::shown_text(panel().get_note_label()), c.note);
        }
        EXPECT_EQ(panel().get_configure_button()->is_enabled(), c.configure);
    }
}

TEST_F(ModMenuTest, showing_a_mod_runs_no_toggle_callback) {
    list_mods(1);
    open_mods_tab();
    int toggles = 0;
    const ContextScope scope{modal_context()};
    panel().set_mod_toggled_callback([&](bool) { ++toggles; });
    vantor::mods::ModDetails off = testing::fake_mod("off");
    // The panel goes from the enabled m1 to a disabled mod and then back to m1, so the switch
    // changes in both directions. Neither change comes from the player, so neither may count as a
    // toggle.
    panel().set_mod_details(off, mod_thumbnail_name(off), false, true, false, false, 0);
    panel().set_mod_details(listed[0], mod_thumbnail_name(listed[0]), true, true, false, false, 0);
    EXPECT_EQ(toggles, 0);
    EXPECT_TRUE(panel().get_enable_toggle()->is_checked());
}

TEST_F(ModMenuTest, the_gap_slides_at_a_thousand_dp_a_second_and_settles) {
    // Time moves only when the test sets it, so each height below follows from the milliseconds
    // given and not from how fast the test runs.
    testing::TestClock clock{0};
    list_mods(1);
    open_mods_tab();
    ModEntrySpacer* spacer = menu().get_entry_spacers()[0];
    {
        const ContextScope scope{modal_context()};
        spacer->set_target_height(128.0f);
    }
    testing::TestClock::set_ms(64);
    frame();
    // At 1000 dp a second a millisecond is worth 1 dp, so 64 ms bring the gap from 0 to 64 and
    // another 64 ms to its target of 128.
    EXPECT_NEAR(spacer->get_current_height(), 64.0f, 0.01f);
    testing::TestClock::set_ms(128);
    frame();
    EXPECT_FLOAT_EQ(spacer->get_current_height(), 128.0f);
    testing::TestClock::set_ms(200);
    frame();
    EXPECT_FLOAT_EQ(spacer->get_current_height(), 128.0f) << "no update was queued after it settled";

    // Within 0.01 is taken at once; after a long pause the next step reaches the target.
    {
        const ContextScope scope{modal_context()};
        spacer->set_target_height(128.005f);
        EXPECT_FLOAT_EQ(spacer->get_current_height(), 128.005f);
        spacer->set_target_height(0.0f);
    }
    // 59.8 seconds after the last frame, a step at full speed would be 59800 dp. The slide has to
    // stop at the target of 0 and not run past it.
    testing::TestClock::set_ms(60'000);
    frame();
    EXPECT_FLOAT_EQ(spacer->get_current_height(), 0.0f);
}

TEST_F(ModMenuTest, closing_the_configuration_dialog_applies_once_switches_the_texture_pack_and_focuses_configure) {
    list_mods(2);
    vantor::config::Config& config = add_config("m1");
    // The id marks this option as the texture pack's switch: closing the dialog passes its value
    // on to the mod system.
    config.add_bool_option("__vantor_texture_pack_enabled", "HD textures", "", true);
    int saves = 0;
    config.set_on_save([&] { ++saves; });
    open_mods_tab();

    press(panel().get_configure_button());
    Modal* dialog = get_mod_config_modal();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->is_open());
    frame();
    // The text of the whole left side of the header, so the back button's label and the mod's
    // title run together.
    EXPECT_EQ(testing::shown_text(dialog->get_header()->get_left()), "BackMod m1");
    // Changed in the configuration itself, past the widgets, so closing has to go by the stored
    // value.
    config.set_option_value("__vantor_texture_pack_enabled", false);
    {
        const ContextScope scope{dialog->get_context()};
        // The back button is the first child on the left and holds the focus when the dialog
        // opens.
        Element* back = dialog->get_header()->get_left()->get_children().at(0);
        EXPECT_EQ(dialog->get_context().get_focused_element(), back);
        dialog->handle_event(Event::menu_action(MenuAction::Back));
    }
    EXPECT_FALSE(dialog->is_open());
    EXPECT_EQ(saves, 1);
    // The leading minus is how the fake records a pack being switched off. One entry shows that
    // closing applied the change once.
    EXPECT_EQ(texture_packs, std::vector<std::string>{"-m1"});
    // The focus is asked for in the page's context, because the dialog's own is closed by now.
    const ContextScope scope{modal_context()};
    EXPECT_EQ(modal_context().get_focused_element(), panel().get_configure_button());
}

// A number option as a mod's schema may write it: the text its slider shows when the page opens,
// the keys and the press a user then gives it, and the value that is stored.
struct SchemaSlider {
    // Also the last part of the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    std::string option;  // the option's members after its id, name and type
    const char* shown;
    std::vector<SDL_Scancode> keys;
    // Empty when the case makes no press.
    std::optional<float> pressed_at;  // where on the bar, 0 to 1
    // Expected twice: in the configuration after the input, and in a fresh one read back from
    // storage.
    double stored;
};

// GoogleTest finds this through the argument's namespace and prints the case by its name instead
// of as raw bytes.
void PrintTo(const SchemaSlider& c, std::ostream* out) { *out << c.what; }

// Pairs the page's fixture with a case, so that each case runs the full path: schema to
// configuration, configuration to slider, input to stored value, and storage back into a fresh
// configuration.
class ModSchemaSlider : public testing::ModMenuUi, public ::testing::WithParamInterface<SchemaSlider> {
protected:
    // The mod's manifest through the mod system's own reader, into `config`.
    static void read_schema(const std::string& option, vantor::config::Config& config) {
        // The option's text goes in right after the type's comma, so a case gives a list of
        // members with no comma before or after it.
        const std::string text = R"({"game_id": "velorix", "id": "m1", "display_name": "Mod m1", "version": "1.0.0",
            "authors": [], "minimum_vantor_version": "0.1.0", "config_schema": {"options": [
            {"id": "n", "name": "N", "type": "Number", )" +
                                 option + "}]}}";
        vantor::mods::ModManifest manifest;
        std::string param;
        const std::span bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
        // On failure `param` is printed, so the message also carries the detail the reader gave
        // back.
        ASSERT_EQ(vantor::mods::parse_mod_manifest(manifest, bytes, param, &config), vantor::mods::ModOpenError::Good)
            << param;
    }
};

// The schema is taken as the mod wrote it; whatever it says, the page opens at once, its text is
// a number, and the slider stores only what the next load of the file takes.
TEST_P(ModSchemaSlider, shows_a_number_and_stores_only_what_the_next_load_takes) {
    const SchemaSlider& c = GetParam();
    list_mods(1);
    vantor::config::Config& config = add_config("m1");
    // Read before the page opens, so that the dialog is built from the mod's own option.
    read_schema(c.option, config);
    open_mods_tab();
    press(menu().get_details_panel()->get_configure_button());
    Modal* dialog = get_mod_config_modal();
    frame();
    const std::vector<Slider*> sliders = find_all<Slider>(dialog->get_context());
    ASSERT_EQ(sliders.size(), 1u);
    Slider* slider = sliders[0];
    // The slider's first child is its text and the second its bar; the press below relies on the
    // same order.
    EXPECT_EQ(testing::shown_text(slider->get_children()[0]), c.shown);

    {
        const ContextScope scope{dialog->get_context()};
        // Keys go to the focused element, so the slider must have the focus before they are
        // queued.
        ASSERT_TRUE(slider->focus());
    }
    for (const SDL_Scancode key : c.keys) {
        // A frame per key makes each press a step of its own.
        queue_event(testing::key_down(key));
        frame();
    }
    if (c.pressed_at) {
        const Element* bar = slider->get_children()[1];
        // A fraction of the bar's width counted from its left edge. For the range 0 to 10 a press
        // at 0.9 asks for 9.
        const float x = bar->get_absolute_left() + *c.pressed_at * bar->get_client_width();
        const vantordoc::Rect box = vantordoc::document_border_box(*bar->get_base());
        vantordoc::InputController& input = *get_engine_input();
        input.mouse_move(x, box.y + box.height / 2.0f);
        input.mouse_down(0);
        input.mouse_up(0);
        frame();
    }
    EXPECT_EQ(config.get_option_value("n"), vantor::config::ConfigValue{c.stored});
    // Whatever the schema did to the value, the text must still hold a digit and not read like inf
    // or nan.
    EXPECT_NE(testing::shown_text(slider->get_children()[0]).find_first_of("0123456789"), std::string::npos);
    {
        const ContextScope scope{dialog->get_context()};
        // Closing comes before the reread below, which looks for the values stored under the id
        // m1.
        dialog->close();
    }

    // Holds nothing but the schema's defaults until the storage is parsed, so a value that differs
    // from the default can only come from there.
    vantor::config::Config reread;
    reread.set_id("m1");
    read_schema(c.option, reread);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(vantor::mods::parse_mod_config_storage("m1", reread));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the stored value is taken";
    EXPECT_EQ(reread.get_option_value("n"), vantor::config::ConfigValue{c.stored});
}

// A key moves by one step: 0.5 plus 0.25 is 0.75. A precision of 200000000 shows six decimals and
// one of -3 shows none, so 0.75 reads as 1 but is stored unrounded. Bounds of 10 and 0 act as 0 to
// 10, where seven steps down from 5 stop at 0. Adding 1e-300 to 5e9 changes nothing in a double,
// and a step of -5 leaves 7 alone. With a step of 5 between 1 and 2, left from 2 ends at the
// minimum.
INSTANTIATE_TEST_SUITE_P(
    Schemas, ModSchemaSlider,
    ::testing::Values(SchemaSlider{"a_precision_of_two_hundred_million_decimals",
                                   R"("min": 0, "max": 1, "step": 0.25, "precision": 200000000, "default": 0.5)",
                                   "0.500000",
                                   {SDL_SCANCODE_RIGHT},
                                   std::nullopt,
                                   0.75},
                      SchemaSlider{"a_negative_precision",
                                   R"("min": 0, "max": 1, "precision": -3, "default": 0.75)",
                                   "1",
                                   {},
                                   std::nullopt,
                                   0.75},
                      SchemaSlider{"a_minimum_above_the_maximum", R"("min": 10, "max": 0, "step": 1, "default": 5)",
                                   "5", std::vector<SDL_Scancode>(7, SDL_SCANCODE_LEFT), std::nullopt, 0.0},
                      SchemaSlider{"a_minimum_above_the_maximum_pressed_near_the_end",
                                   R"("min": 10, "max": 0, "step": 1, "default": 5)",
                                   "5",
                                   {},
                                   0.9f,
                                   9.0},
                      SchemaSlider{"a_step_of_which_the_value_holds_more_than_a_double_counts",
                                   R"("min": 0, "max": 1e10, "step": 1e-300, "precision": 1, "default": 5e9)",
                                   "5000000000.0",
                                   {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT},
                                   std::nullopt,
                                   5e9},
                      SchemaSlider{"a_negative_step",
                                   R"("min": 0, "max": 10, "step": -5, "default": 7)",
                                   "7",
                                   {SDL_SCANCODE_RIGHT, SDL_SCANCODE_RIGHT},
                                   std::nullopt,
                                   7.0},
                      SchemaSlider{"a_step_whose_multiples_leave_the_range",
                                   R"("min": 1, "max": 2, "step": 5, "default": 2)",
                                   "2",
                                   {SDL_SCANCODE_LEFT},
                                   std::nullopt,
                                   1.0}),
    [](const ::testing::TestParamInfo<SchemaSlider>& info) { return std::string{info.param.what}; });

TEST_F(ModMenuTest, a_dialog_closed_for_a_mod_without_a_configuration_applies_nothing) {
    list_mods(1);
    open_mods_tab();
    {
        const ContextScope scope{modal_context()};
        // Configure is disabled for such a mod, so the request is made on the menu directly to
        // reach the dialog at all.
        menu().mod_configure_requested();
    }
    Modal* dialog = get_mod_config_modal();
    {
        const ContextScope scope{dialog->get_context()};
        dialog->close();
    }
    EXPECT_TRUE(texture_packs.empty());
}

TEST_F(ModMenuTest, open_mods_folder_returns_at_once_and_the_opener_gets_the_mods_folder) {
    // One promise holds the opener back until the press has returned, and the other hands the
    // folder out of it.
    std::promise<void> release;
    std::promise<std::filesystem::path> opened;
    // A plain future can only be moved and would make the lambda move-only as well; the shared one
    // keeps it copyable.
    opened_folder = [&, gate = release.get_future().share()](const std::filesystem::path& folder) {
        gate.wait();
        opened.set_value(folder);
        return true;
    };
    list_mods(1);
    open_mods_tab();
    press(menu().get_folder_button());  // would never return if it waited for the opener
    release.set_value();
    // Blocks until the opener has run, so the locals it refers to are still there when it uses
    // them.
    EXPECT_EQ(opened.get_future().get(), app / "mods");
}

TEST_F(ModMenuTest, without_a_program_to_open_it_the_mods_folder_is_named_in_a_prompt) {
    std::promise<void> tried;
    opened_folder = [&](const std::filesystem::path&) {
        tried.set_value();
        // Reports that nothing could open the folder, which is what brings up the prompt.
        return false;
    };
    list_mods(1);
    open_mods_tab();
    press(menu().get_folder_button());
    // Waits for the attempt itself, so the frames below are spent only on the prompt's arrival.
    tried.get_future().wait();
    // The opener's thread opens the prompt; the frames show it.
    const std::string expected = "No program could open the mods folder. You will find it at " + (app / "mods").string();
    bool shown = false;
    // At most 600 tries 50 ms apart, about 30 seconds, ending with the first frame that shows the
    // prompt.
    for (int attempt = 0; attempt < 600 && !shown; ++attempt) {
        frame();
        // Looked up again after each frame, because the prompt becomes the top context only once
        // it has opened.
        const ContextId top = get_shown_contexts().back();
        for (Label* label : find_all<Label>(top)) {
            shown |= testing::shown_text(label) == expected;
        }
        if (!shown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace vantorui
