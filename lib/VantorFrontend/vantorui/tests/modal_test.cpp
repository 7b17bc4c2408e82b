// Modals over headless frames: opening and closing, menu actions, the tabbed modal's tab changes,
// vetoes and pages, and the hint bar for the current device.

#include "vantorui/modal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_ui.h"
#include "testsupport/temp_dir.h"
#include "vantordoc/events.h"
#include "vantordoc/input.h"
#include "vantordoc/layout.h"
#include "vantorinput/controls_file.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"
#include "vantorui/engine.h"

namespace vantorui {
namespace {

using vantordoc::KeyIdentifier;
using vantorinput::GameInput;
using vantorinput::InputField;
using vantorinput::InputType;

// Fixture for the modal tests. It drives a running headless engine through its input controller,
// and the tabs it builds append to pages and calls. A test performs an action, runs frame() where
// layout or page building is needed, and compares those records.
class Modals : public testing::HeadlessUi {
protected:
    void SetUp() override { start(); }

    vantordoc::InputController& engine_input() { return *get_engine_input(); }
    // Sends a full press and release to the centre of the element's border box. The box comes from
    // layout, so a frame must have run since the modal opened or the pointer lands in the wrong
    // place.
    void click(const Element* element) {
        const vantordoc::Rect box = vantordoc::document_border_box(*element->get_base());
        engine_input().mouse_move(box.x + box.width / 2.0f, box.y + box.height / 2.0f);
        engine_input().mouse_down(0);
        engine_input().mouse_up(0);
    }
    bool has_focus(const Element* element) { return engine_input().focused_element() == element->get_base(); }

    // Three tabs that record every call; tab 1 refuses to be left while `tab1_refuses`.
    TabbedModal* three_tabs() {
        TabbedModal* modal = create_tabbed_modal(ModalType::Default);
        for (int tab = 0; tab < 3; ++tab) {
            // The callbacks capture the loop index by value because they run long after the loop
            // has ended, while the records and the refusal flag are reached through this.
            modal->add_tab(
                "Tab " + std::to_string(tab), "tab" + std::to_string(tab),
                [this, tab](ContextId, Element* body) {
                    pages.push_back(tab);
                    body->clear_children();
                },
                [this, tab](TabCloseContext why) {
                    // An entry reads callback, tab, reason, with the reason as its enum number. In
                    // these tests 0 accompanies a tab change or an opening and 1 accompanies
                    // closing the modal, so "can_close 1 1" is tab 1 being asked while the modal
                    // closes.
                    calls.push_back("can_close " + std::to_string(tab) + " " + std::to_string(static_cast<int>(why)));
                    // The flag is read at call time, so a test can switch the refusal on and off
                    // after the tabs are built.
                    return !(tab == 1 && tab1_refuses);
                },
                [this, tab](TabCloseContext why) {
                    calls.push_back("on_close " + std::to_string(tab) + " " + std::to_string(static_cast<int>(why)));
                });
        }
        return modal;
    }
    // Tabs are found by their position in the tab bar, which is the order of the add_tab calls.
    // The index is not checked, so it must be from 0 to 2 for a modal from three_tabs().
    Tab* tab(TabbedModal* modal, int index) {
        return modal->get_tab_set()->get_tabs()[static_cast<std::size_t>(index)];
    }

    // Gains one tab index per page build, so a page built twice would show up as a repeated
    // number.
    std::vector<int> pages;
    std::vector<std::string> calls;
    bool tab1_refuses = false;
};

TEST_F(Modals, a_modal_is_created_hidden_and_opens_and_closes_with_its_context) {
    Modal* modal = create_modal(ModalType::Default);
    int closes = 0;
    modal->set_close_callback([&] { ++closes; });
    EXPECT_FALSE(is_context_shown(modal->get_context()));
    EXPECT_EQ(modal->get_display(), 0u);
    modal->open();
    modal->open();  // shown once only
    EXPECT_EQ(get_shown_contexts(), std::vector<ContextId>{modal->get_context()});
    EXPECT_TRUE(modal->is_open());
    EXPECT_EQ(modal->get_display(), 1u);
    frame();
    EXPECT_TRUE(get_ui_frame_stats().drew);

    // Escape is the Toggle action, which closes.
    Element* target = modal->get_window();
    // The key press is delivered to the focused element, so the window has to accept focus and
    // hold it before Escape can reach the modal.
    target->enable_focus();
    ASSERT_TRUE(target->focus());
    engine_input().key_down(KeyIdentifier::Escape);
    EXPECT_FALSE(is_context_shown(modal->get_context()));
    EXPECT_FALSE(modal->is_open());
    EXPECT_EQ(closes, 1);
    // Closing a modal that is already closed still succeeds and runs the close callback again,
    // which takes the count from 1 to 2.
    EXPECT_TRUE(modal->close());
    EXPECT_EQ(closes, 2);
}

TEST_F(Modals, a_menu_action_runs_its_latest_callback_and_one_without_an_entry_nothing) {
    Modal* modal = create_modal(ModalType::Default);
    std::vector<std::string> ran;
    modal->add_menu_action(
        MenuAction::Apply, [&] { ran.push_back("first"); }, "Apply");
    // The second registration replaces the first callback even though its label is empty, so one
    // Apply event must add "second" and nothing else.
    modal->add_menu_action(
        MenuAction::Apply, [&] { ran.push_back("second"); }, "");
    modal->add_menu_action(MenuAction::Accept, {}, "Select");
    modal->handle_event(Event::menu_action(MenuAction::Apply));
    // Back was never registered here, so the event has to pass without running another action's
    // callback.
    modal->handle_event(Event::menu_action(MenuAction::Back));
    modal->handle_event(Event::menu_action(MenuAction::Accept));  // an entry without a callback
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
}

TEST_F(Modals, a_tab_that_refuses_keeps_its_tab_and_the_modal_open) {
    TabbedModal* modal = three_tabs();
    modal->select_tab(1);
    EXPECT_TRUE(calls.empty());  // no tab was current yet
    modal->open();
    frame();
    EXPECT_EQ(pages, std::vector<int>{1});
    // Drops whatever selecting and opening recorded, so the next expectation sees the click alone.
    calls.clear();

    tab1_refuses = true;
    // The tab bar reports a move from 1 to 2, tab 1 refuses, and the bar is set back to 1. A snap
    // back treated as another change would add a second can_close entry, and a refused change must
    // not reach on_close.
    click(tab(modal, 2));
    EXPECT_EQ(calls, std::vector<std::string>{"can_close 1 0"});  // one change, no second for the snap back
    EXPECT_EQ(modal->get_tab_set()->get_active_index(), 1);
    EXPECT_TRUE(tab(modal, 1)->is_active_tab());
    // Closing the modal asks the current tab as well, so the same refusal makes close() return
    // false and leaves the context shown.
    EXPECT_FALSE(modal->close());
    EXPECT_TRUE(is_context_shown(modal->get_context()));
    EXPECT_TRUE(modal->is_open());

    tab1_refuses = false;
    calls.clear();
    EXPECT_TRUE(modal->close());
    // Once the tab agrees, can_close comes first and on_close follows, both with reason 1.
    EXPECT_EQ(calls, (std::vector<std::string>{"can_close 1 1", "on_close 1 1"}));
    EXPECT_FALSE(is_context_shown(modal->get_context()));
    frame();
    // Page 1 is still the sole build: neither the refused move to tab 2 nor the frame after
    // closing built another.
    EXPECT_EQ(pages, std::vector<int>{1});
}

TEST_F(Modals, opening_leaves_the_current_tab_once_and_a_tab_chosen_before_the_first_update_is_built_once) {
    TabbedModal* modal = three_tabs();
    // The modal's current tab starts at -1 although the tab bar already has tab 0 active. The two
    // indices agree only after the modal opens or a tab change goes through.
    EXPECT_EQ(modal->get_current_tab(), -1);
    modal->select_tab(0);  // already the tab bar's active tab: no change
    EXPECT_TRUE(calls.empty());
    modal->open();
    EXPECT_TRUE(calls.empty());  // no current tab to leave yet
    EXPECT_EQ(modal->get_current_tab(), 0);
    modal->close();
    calls.clear();

    modal->open();
    // Closing left tab 0 as the current tab, so the second opening leaves it first, with reason 0
    // as in a tab change.
    EXPECT_EQ(calls, (std::vector<std::string>{"can_close 0 0", "on_close 0 0"}));
    modal->select_tab_by_id("tab2");
    // An unknown id is ignored and the earlier choice of tab 2 stands.
    modal->select_tab_by_id("no such tab");
    frame();
    frame();
    // No frame ran between the first opening and this choice, so page 0 was never built, and the
    // second frame does not build page 2 again.
    EXPECT_EQ(pages, std::vector<int>{2});
    EXPECT_TRUE(has_focus(tab(modal, 0)));  // opening focused the active tab of the time
}

TEST_F(Modals, tab_left_on_the_first_enabled_tab_wraps_to_the_last_and_focuses_it) {
    TabbedModal* modal = three_tabs();
    modal->open();
    frame();
    ASSERT_TRUE(has_focus(tab(modal, 0)));
    // F16 steps left and F17 steps right here. From tab 0 the left step wraps to 2, and from tab 2
    // the right step wraps back to 0.
    engine_input().key_down(KeyIdentifier::F16);
    EXPECT_EQ(modal->get_current_tab(), 2);
    EXPECT_TRUE(has_focus(tab(modal, 2)));
    engine_input().key_down(KeyIdentifier::F17);
    EXPECT_EQ(modal->get_current_tab(), 0);

    // With one enabled tab the step stays on it and focuses it; Back focuses the active tab too.
    modal->set_tab_enabled("tab1", false);
    modal->set_tab_enabled("tab2", false);
    frame();
    // Focus is removed before each action so that finding it on tab 0 afterwards proves the action
    // put it there. The events go straight to the modal because no element holds focus to receive
    // a key.
    engine_input().blur();
    modal->handle_event(Event::menu_action(MenuAction::TabRight));
    EXPECT_TRUE(has_focus(tab(modal, 0)));
    engine_input().blur();
    modal->handle_event(Event::menu_action(MenuAction::Back));
    EXPECT_TRUE(has_focus(tab(modal, 0)));
}

// The hint bar -----------------------------------------------------------------------------------

class HintBar : public Modals {
protected:
    void SetUp() override {
        Modals::SetUp();
        // Single-player mode is global, so the old value is saved for TearDown. It is read before
        // the assertion below because GoogleTest runs TearDown even when SetUp fails fatally.
        was_single_player = vantorinput::is_single_player_mode();
        vantorinput::set_single_player_mode(true);
        vantorinput::load_input_profiles(folder / "controls.json");
        keyboard = vantorinput::get_sp_keyboard_profile_index();
        ASSERT_GE(keyboard, 0);
        // All six menu inputs on keys; Back also on F15, which stands for a controller button.
        const std::pair<GameInput, int> keys[] = {
            {GameInput::ACCEPT_MENU, SDL_SCANCODE_RETURN}, {GameInput::BACK_MENU, SDL_SCANCODE_BACKSPACE},
            {GameInput::TOGGLE_MENU, SDL_SCANCODE_ESCAPE}, {GameInput::TAB_LEFT_MENU, SDL_SCANCODE_Q},
            {GameInput::TAB_RIGHT_MENU, SDL_SCANCODE_E},   {GameInput::APPLY_MENU, SDL_SCANCODE_F}};
        for (const auto& [input, key] : keys) {
            vantorinput::set_input_binding(keyboard, input, 0, {InputType::Keyboard, key});
            // The second slot is emptied so that no default binding adds a glyph to the counts.
            vantorinput::set_input_binding(keyboard, input, 1, {});
        }
        // This must follow the loop, which would otherwise empty the slot again. The tests still
        // expect one glyph for Back, so the F15 binding must not be drawn.
        vantorinput::set_input_binding(keyboard, GameInput::BACK_MENU, 1, {InputType::Keyboard, SDL_SCANCODE_F15});
    }
    void TearDown() override { vantorinput::set_single_player_mode(was_single_player); }

    // Each hint's label and glyph count, in the bar's order.
    std::vector<std::pair<std::string, std::size_t>> hints(const Modal* modal) {
        frame();
        std::vector<std::pair<std::string, std::size_t>> shown;
        for (const Element* span : modal->get_hint_bar()->get_children()) {
            shown.emplace_back(testing::shown_text(span->get_children()[0]), span->get_children().size() - 1);
        }
        return shown;
    }

    testsupport::TempDir folder;
    std::int32_t keyboard = -1;
    bool was_single_player = false;
};

TEST_F(HintBar, shows_each_labelled_action_with_bindings_in_the_fixed_order) {
    TabbedModal* modal = three_tabs();
    modal->add_menu_action(
        MenuAction::Accept, [] {}, "Select");
    modal->open();
    using Hints = std::vector<std::pair<std::string, std::size_t>>;
    // Accept was registered last yet comes first, so registration order does not matter. Apply has
    // a key but no entry in this modal, so it gets no hint.
    EXPECT_EQ(hints(modal),
              (Hints{{"Select:", 1}, {"Back:", 1}, {"Close:", 1}, {"Previous Tab:", 1}, {"Next Tab:", 1}}));
    EXPECT_EQ(modal->get_hint_device(), 1);
    EXPECT_EQ(modal->get_hint_profile(), keyboard);
    const Element* glyph = modal->get_hint_bar()->get_children()[0]->get_children()[1];
    EXPECT_EQ(glyph->get_base()->local_property(vantordoc::PropertyId::FontFamily)->string_value(), "promptfont");

    // A label replaced shows at once; an action whose bindings are all gone shows none.
    modal->add_menu_action(
        MenuAction::Accept, [] {}, "Choose");
    vantorinput::clear_input_binding(keyboard, GameInput::TAB_RIGHT_MENU);
    // The bar is rendered again explicitly after the binding was cleared; "Next Tab:" drops out
    // and the other hints keep their order.
    modal->render_action_hints();
    EXPECT_EQ(hints(modal), (Hints{{"Choose:", 1}, {"Back:", 1}, {"Close:", 1}, {"Previous Tab:", 1}}));
}

TEST_F(HintBar, in_multiplayer_without_player_0_the_bar_is_empty) {
    Modal* modal = create_modal(ModalType::Default);
    modal->open();
    EXPECT_EQ(hints(modal).size(), 1u);  // "Close"
    vantorinput::set_single_player_mode(false);
    frame();  // an open modal notices the change at its update
    EXPECT_TRUE(hints(modal).empty());
    EXPECT_EQ(modal->get_hint_device(), 2);
    // With no player 0 there is no profile to read bindings from, so the index falls back to -1
    // and no hint can be drawn.
    EXPECT_EQ(modal->get_hint_profile(), -1);
}

}  // namespace
}  // namespace vantorui
