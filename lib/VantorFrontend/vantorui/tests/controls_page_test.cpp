// The controls page, the player cards and the player-assignment modal over a stand-in for the
// input mapping: what each mode shows, the binding scan, the way back to the cards, and the
// modal's rows, buttons and focus.

#include "vantorui/controls_page.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "menus_fixture.h"
#include "vantordoc/form_controls.h"
#include "vantordoc/layout.h"
#include "vantordoc/layout_box.h"
#include "vantorinput/frontend_hooks.h"
#include "vantorinput/player_assignment.h"
#include "vantorui/assign_players_modal.h"
#include "vantorui/config_menu.h"
#include "vantorui/config_option.h"
#include "vantorui/config_page.h"
#include "vantorui/engine.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;
using vantorinput::InputType;

// Players, profiles and bindings held here. Profiles: 0 the single-player keyboard one, 1 the
// single-player controller one, 10 + p player p's controller profile, 20 + p its keyboard one.
class FakeControls : public ControlsInput {
public:
    bool is_single_player_mode() const override { return single_player; }
    std::size_t get_max_player_count() const override { return single_player ? 1 : max_players; }

    // Players are packed from index 0 without gaps: with two entries in the chosen list, players 0
    // and 1 are assigned and player 2 is not.
    bool is_player_index_assigned(std::size_t player, bool pending) const override {
        return player < list(pending).size();
    }
    InputDevice get_player_device(std::size_t player, bool pending) const override {
        return player < list(pending).size() ? list(pending)[player] : InputDevice::None;
    }
    // One idle time in nanoseconds serves a whole list, so the index is ignored. Keeping the
    // committed and the pending value apart lets a test see which of the two a card reads.
    std::uint64_t get_player_idle_time(std::size_t, bool pending) const override {
        return pending ? pending_idle_ns : committed_idle_ns;
    }
    bool has_enough_players() const override { return !committed.empty(); }
    bool has_enough_pending_players() const override { return !pending.empty(); }
    bool can_add_pending_player() const override { return assigning && pending.empty(); }
    bool is_assigning_players() const override { return assigning; }
    // The next slot is the first index past the pending players: with one pending it is 1, and
    // adding another moves it to 2. Outside an assignment no slot is next.
    bool is_next_pending_player(std::size_t player) const override { return assigning && player == pending.size(); }
    bool pending_has_keyboard_player() const override {
        return std::find(pending.begin(), pending.end(), InputDevice::Keyboard) != pending.end();
    }
    // Besides noting the call this empties the pending list, so player 0 is the next slot
    // afterwards. The committed players stay as they are.
    void start_player_assignment() override {
        calls.push_back("start assignment");
        assigning = true;
        pending.clear();
    }
    // Cancelling and committing leave assigning and both lists untouched; the recorded call is
    // their one effect.
    void cancel_player_assignment() override { calls.push_back("cancel assignment"); }
    void commit_player_assignment() override { calls.push_back("commit assignment"); }
    void add_pending_keyboard_player() override { pending.push_back(InputDevice::Keyboard); }

    std::string get_profile_name(std::int32_t profile) const override { return "Profile " + std::to_string(profile); }
    std::int32_t get_sp_controller_profile_index() const override { return 1; }
    std::int32_t get_sp_keyboard_profile_index() const override { return 0; }
    // Player 1 with a keyboard gets 20 + 1 = 21 and with a controller 10 + 1 = 11, so the number
    // tells which player and device the caller asked about.
    std::int32_t get_player_profile_index(std::size_t player, InputDevice device) const override {
        if (device == InputDevice::None) {
            return -1;
        }
        return static_cast<std::int32_t>((device == InputDevice::Controller ? 10 : 20) + player);
    }
    // The call is recorded as player, profile and device number, but the choice is not stored:
    // get_player_profile_index() goes on returning the computed profile.
    void set_player_profile_index(std::size_t player, std::int32_t profile, InputDevice device) override {
        calls.push_back("profile " + std::to_string(player) + " " + std::to_string(profile) + " " +
                        std::to_string(static_cast<int>(device)));
    }
    std::int32_t get_player_controller_profile_index(std::size_t player) const override {
        return static_cast<std::int32_t>(10 + player);
    }
    // Nothing is created here; the result is the number get_player_profile_index() gives for the
    // same player's keyboard.
    std::int32_t get_or_create_keyboard_mp_profile(std::size_t player) override {
        return static_cast<std::int32_t>(20 + player);
    }
    std::vector<std::int32_t> get_custom_profile_indices(InputDevice) const override { return {}; }

    // A slot missing from the map reads as a default-made InputField, the unbound state, so tests
    // fill in just the bindings they look at.
    InputField get_input_binding(std::int32_t profile, GameInput input, std::size_t slot) const override {
        const auto found = bindings.find({profile, input, slot});
        return found != bindings.end() ? found->second : InputField{};
    }
    void clear_input_binding(std::int32_t profile, GameInput input) override {
        bindings.erase({profile, input, 0});
        bindings.erase({profile, input, 1});
    }
    void reset_input_binding(std::int32_t, InputDevice, GameInput) override {}
    void reset_profile_bindings(std::int32_t, InputDevice) override {}
    // Nothing in this class ends the scan: a test clears scanning itself and so decides at which
    // frame the page finds it over.
    void start_scanning_input(std::int32_t player, GameInput input, std::int32_t slot, InputDevice device) override {
        calls.push_back("scan " + std::to_string(player) + " " + std::to_string(static_cast<int>(input)) + " " +
                        std::to_string(slot) + " " + std::to_string(static_cast<int>(device)));
        scanning = true;
    }
    bool is_scanning_input() const override { return scanning; }

    bool single_player = true;
    std::size_t max_players = 4;
    std::vector<InputDevice> committed;
    std::vector<InputDevice> pending;
    bool assigning = false;
    bool scanning = false;
    std::uint64_t committed_idle_ns = 0;
    std::uint64_t pending_idle_ns = 0;
    // Keyed by profile, input and slot: {1, GameInput::B, 1} is the second binding of B in the
    // single-player controller profile.
    std::map<std::tuple<std::int32_t, GameInput, std::size_t>, InputField> bindings;
    std::vector<std::string> calls;

private:
    const std::vector<InputDevice>& list(bool from_pending) const { return from_pending ? pending : committed; }
};

// A controller field and a keyboard field, so that the text on a button shows which profile it was
// read from.
const InputField pad_a{InputType::ControllerDigital, 0};
const InputField key_a{InputType::Keyboard, 4};

class ControlsPage : public testing::MenusUi {
protected:
    // The input is set before the menus start, since the pages read it. Members are constructed
    // before this body runs, so fake already exists.
    ControlsPage() { set_controls_input(&fake); }
    ~ControlsPage() override {
        // The UI goes before the stand-in does.
        if (started) {
            // The destructor's body runs before fake is destroyed, so the menus shut down while
            // the input they read is still there and still set.
            ui_shutdown_hook();
            started = false;
        }
        set_controls_input(nullptr);
    }

    // The menus started with the controls tab shown, its page built and laid out.
    ConfigPageControls* open_controls() {
        // A test may have started the menus with tabs of its own; a second call in one test also
        // finds them started and goes straight to the tab switch.
        if (!started) {
            build_tabs();
            start_menus();
        }
        // Going through the general tab makes the later selection a real change of tab even if the
        // controls tab was already shown. Tests that loop over player counts need this to get a
        // page built from the changed fake.
        config::select_config_tab("general");
        config::open_config_modal();
        frame();
        config::select_config_tab("controls");
        frame();
        frame();
        return get_current_controls_page();
    }
    // Pressed as the pointer does, in the element's context.
    static void press(Element* element) {
        // The event goes straight to the element, with no hit test, so the position 0, 0 need not
        // lie on it. The scope makes the modal's context the current one while the callbacks run.
        const ContextScope scope{config::get_config_modal_context()};
        element->handle_event(Event::click(0, 0));
    }
    static std::string text_of(const BindingButton* button) { return button->get_binding_text(); }
    static GameInputRow* row_of(ConfigPageControls* page, GameInput input) {
        for (GameInputRow* row : page->get_rows()) {
            if (row->get_input() == input) {
                return row;
            }
        }
        // Callers dereference the result at once, so they may ask only for inputs that have a row
        // on the page.
        return nullptr;
    }
    static GameInputRowsWrapper* menu_wrapper(ConfigPageControls* page) {
        for (GameInputRowsWrapper* wrapper : page->get_section_wrappers()) {
            if (wrapper->is_menu()) {
                return wrapper;
            }
        }
        return nullptr;
    }
    // Focus belongs to a context, and this reads the config modal's. AssignPlayers hides it with a
    // function of the same name for its own modal.
    static Element* focused() {
        const ContextScope scope{config::get_config_modal_context()};
        return config::get_config_modal_context().get_focused_element();
    }

    FakeControls fake;
};

TEST_F(ControlsPage, the_long_list_of_rows_leaves_the_tab_bar_and_the_footer_their_own_height) {
    // The bars that show, the modal's tab bar first, laid out at the window's size: each height,
    // and whether what it holds fits in it.
    const auto bars = [this] {
        frame(1600, 900);
        std::vector<std::pair<float, bool>> found;
        for (ConfigHeaderFooter* bar : find_all<ConfigHeaderFooter>(config::get_config_modal_context())) {
            if (bar->get_display() != 0u) {
                const vantordoc::LayoutBox& box = bar->get_base()->layout_box();
                // Content taller than the box gives a larger scroll height, so the flag turns
                // false as soon as something spills over.
                found.emplace_back(box.height, box.scroll_height <= box.height);
            }
        }
        return found;
    };
    open_controls();
    const std::vector<std::pair<float, bool>> controls = bars();
    config::select_config_tab("graphics");
    frame();
    // The graphics tab is the measure: a tab bar squeezed by the long list of rows would come out
    // lower on the controls tab than here.
    const std::vector<std::pair<float, bool>> graphics = bars();
    ASSERT_EQ(controls.size(), 2u);
    ASSERT_EQ(graphics.size(), 2u);
    EXPECT_FLOAT_EQ(controls[0].first, graphics[0].first) << "the tab bar";
    EXPECT_TRUE(controls[0].second && controls[1].second) << "nothing spills out of the bars";
}

TEST_F(ControlsPage, the_mouse_wheel_scrolls_the_controls_and_graphics_lists_under_the_pointer_by_its_fractions_too) {
    // The scroll offsets above a point of the element after half a wheel notch down there, as a
    // high-resolution wheel sends it.
    const auto scrolled_under = [this](const Element* inside) {
        frame(1600, 900);
        const vantordoc::Rect box = vantordoc::document_border_box(*inside->get_base());
        // The whole-notch field y stays 0 from the initialisation, and only preciseY carries the
        // movement, negative for down. A handler that reads whole notches would leave the list
        // where it is.
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.preciseY = -0.5f;
        // The pointer moves first, because the wheel acts on what lies under it; 4 px in from the
        // corner is inside the element's box.
        queue_event(testing::mouse_motion(static_cast<int>(box.x + 4), static_cast<int>(box.y + 4)));
        queue_event(wheel);
        frame(1600, 900);
        float offset = 0.0f;
        // The element that scrolls is some ancestor of the row or option. Summing the offsets up
        // to the root spares the test from knowing which one.
        for (const vantordoc::Element* e = inside->get_base(); e != nullptr; e = e->parent()) {
            offset += e->scroll_top();
        }
        return offset;
    };
    // The program's tabs: its own options make the graphics list longer than the page.
    config::create_general_tab({.rumble_option = true}, "General");
    vantor::config::Config& graphics = config::create_graphics_tab("Graphics");
    for (int n = 0; n < 6; ++n) {
        graphics.add_bool_option("port_option_" + std::to_string(n), "Option " + std::to_string(n), "", false);
    }
    config::create_controls_tab("Controls");
    config::create_sound_tab("Sound");
    config::finalize();
    // Starting the menus here makes open_controls() skip build_tabs(), so the tabs created above
    // are the ones shown.
    start_menus();
    ConfigPageControls* page = open_controls();
    ASSERT_FALSE(page->get_rows().empty());
    EXPECT_GT(scrolled_under(page->get_rows().front()), 0.0f) << "the controls list";

    config::select_config_tab("graphics");
    frame();
    const std::vector<ConfigOptionEnum*> options = find_all<ConfigOptionEnum>(config::get_config_modal_context());
    ASSERT_FALSE(options.empty());
    EXPECT_GT(scrolled_under(options.front()), 0.0f) << "the graphics list";
}

TEST_F(ControlsPage, single_player_has_no_header_and_the_keyboard_switch_hides_the_menu_inputs) {
    // Input A is bound to a different field in each single-player profile, so the text on its
    // button reveals the profile in use.
    fake.bindings[{1, GameInput::A, 0}] = pad_a;
    fake.bindings[{0, GameInput::A, 0}] = key_a;
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->get_header()->get_display(), 0u);
    ASSERT_EQ(page->get_section_wrappers().size(), 2u);
    EXPECT_EQ(page->get_edited_profile(), 1);
    BindingButton* first = row_of(page, GameInput::A)->get_binding_buttons()[0];
    EXPECT_EQ(text_of(first), vantorinput::get_input_field_text(pad_a));

    // Both directions are covered: profile 0 with the menu section hidden, then profile 1 with it
    // shown again. The pointer first is used throughout, so the switch must keep the rows and
    // change just their texts.
    for (const bool keyboard : {true, false}) {
        {
            const ContextScope scope{config::get_config_modal_context()};
            page->get_device_toggle()->set_checked_full(keyboard, false, false, true);
        }
        EXPECT_EQ(page->get_edited_profile(), keyboard ? 0 : 1);
        EXPECT_EQ(menu_wrapper(page)->get_display(), keyboard ? 0u : 1u);
        EXPECT_EQ(text_of(first), vantorinput::get_input_field_text(keyboard ? key_a : pad_a));
    }
}

TEST_F(ControlsPage, a_binding_button_starts_a_scan_and_the_texts_change_once_it_is_over) {
    ConfigPageControls* page = open_controls();
    BindingButton* second = row_of(page, GameInput::B)->get_binding_buttons()[1];
    press(second);
    // Player 0, input B with the number 5, slot 1 for the second button, and device 0, the
    // controller that the page edits at first.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"scan 0 5 1 0"});
    EXPECT_TRUE(second->is_recording());

    // The binding is already stored while the scan still runs; the page must hold back the new
    // text and keep the recording mark until scanning turns false.
    fake.bindings[{1, GameInput::B, 1}] = pad_a;
    frame();
    EXPECT_EQ(text_of(second), "");
    EXPECT_TRUE(second->is_recording());
    fake.scanning = false;
    frame();
    EXPECT_EQ(text_of(second), vantorinput::get_input_field_text(pad_a));
    EXPECT_FALSE(second->is_recording());
}

TEST_F(ControlsPage, binding_a_menu_input_renders_the_modal_hints_again) {
    // The mode belongs to the input mapping, outside the fixture, so the old value is kept and put
    // back at the end for the tests that follow.
    const bool was_single_player = vantorinput::is_single_player_mode();
    vantorinput::set_single_player_mode(true);  // the hints read the mapping's own profiles
    ConfigPageControls* page = open_controls();
    // Hints rendered anew are new elements with new ids, so the first child's id tells whether
    // that happened. An empty bar gives no_resource, which the assertion below rules out as a
    // starting point.
    const auto first_hint = [] {
        const Element* bar = config::get_config_modal().get_hint_bar();
        return bar->get_children().empty() ? no_resource : bar->get_children()[0]->get_resource_id();
    };
    const ResourceId before = first_hint();
    ASSERT_NE(before, no_resource);
    // B has to go first: both passes compare with the same earlier id, so once ACCEPT_MENU has
    // replaced the hints, a pass for B could no longer show them unchanged.
    for (const GameInput input : {GameInput::B, GameInput::ACCEPT_MENU}) {
        press(row_of(page, input)->get_binding_buttons()[0]);
        fake.scanning = false;
        frame();
        EXPECT_EQ(first_hint() != before, input == GameInput::ACCEPT_MENU);
    }
    vantorinput::set_single_player_mode(was_single_player);
}

TEST_F(ControlsPage, multiplayer_shows_four_cards_a_row_and_keeps_the_columns_of_the_last) {
    fake.single_player = false;
    struct Case {
        std::size_t players;
        std::vector<std::size_t> cards_per_row;
        std::size_t spacers;
    };
    // Six players make a full row and a row of two cards, which two spacers fill up to four
    // columns; four players fill their row and need none.
    for (const Case& c : {Case{4, {4}, 0}, Case{6, {4, 2}, 2}}) {
        fake.max_players = c.players;
        ConfigPageControls* page = open_controls();
        EXPECT_NE(page->get_header()->get_display(), 0u);
        EXPECT_EQ(page->get_body()->get_right()->get_display(), 0u);
        const std::vector<Element*>& rows = page->get_body()->get_left()->get_children();
        ASSERT_EQ(rows.size(), c.cards_per_row.size()) << c.players;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::size_t cards = 0;
            std::size_t spacers = 0;
            for (const Element* slot : rows[r]->get_children()) {
                if (dynamic_cast<const PlayerCard*>(slot) != nullptr) {
                    ++cards;
                } else {
                    EXPECT_FLOAT_EQ(slot->get_base()->local_property(P::Width)->number_value(), 256.0f);
                    ++spacers;
                }
            }
            EXPECT_EQ(cards, c.cards_per_row[r]) << c.players;
            EXPECT_EQ(spacers, r + 1 == rows.size() ? c.spacers : 0u) << c.players;
        }
    }
}

TEST_F(ControlsPage, editing_a_keyboard_player_and_going_back_focuses_that_players_card) {
    fake.single_player = false;
    fake.committed = {InputDevice::Controller, InputDevice::Keyboard};
    ConfigPageControls* page = open_controls();
    press(page->get_player_cards()[1]->get_edit_profile_button());
    frame();
    ASSERT_TRUE(page->is_editing());
    // The card takes the device from the committed list, where player 1 has a keyboard, so the
    // profile is 20 + 1 = 21.
    EXPECT_EQ(page->get_edited_profile(), 21);
    EXPECT_EQ(testing::shown_text(page->get_header_title()), "Editing: Profile 21");
    // The player's own device decides here, so the page has no switch, and a keyboard player sees
    // no menu inputs, just as in single-player keyboard mode.
    EXPECT_EQ(page->get_device_toggle(), nullptr);
    EXPECT_EQ(menu_wrapper(page)->get_display(), 0u);
    EXPECT_EQ(focused(), page->get_rows().front()->get_binding_buttons()[0]);

    press(page->get_go_back_button());
    frame();
    frame();
    EXPECT_FALSE(page->is_editing());
    ASSERT_EQ(page->get_player_cards().size(), 4u);
    // The cards are asked for again instead of being kept from before the edit, since rendering
    // the page makes new ones.
    EXPECT_EQ(focused(), page->get_player_cards()[1]->get_edit_profile_button());

    // A profile chosen on a card goes to the player's committed device.
    {
        const ContextScope scope{config::get_config_modal_context()};
        Select* select = page->get_player_cards()[1]->get_profile_select();
        // The select's values are profile numbers written as text; "0" is the single-player
        // keyboard profile.
        select->handle_event(Event::text("0"));
    }
    // Player 1, profile 0 and device 1, the keyboard that this player holds in the committed list.
    EXPECT_EQ(fake.calls.back(), "profile 1 0 1");
}

TEST_F(ControlsPage, assign_players_starts_an_assignment_only_without_committed_players) {
    fake.single_player = false;
    for (const bool committed : {false, true}) {
        fake.committed.assign(committed ? 1 : 0, InputDevice::Controller);
        fake.calls.clear();
        ConfigPageControls* page = open_controls();
        press(page->get_assign_players_button());
        // The modal opens in both passes, but with a committed player the press must not start an
        // assignment, since that would empty the pending list before the user has chosen to
        // reassign.
        EXPECT_EQ(fake.calls, committed ? std::vector<std::string>{} : std::vector<std::string>{"start assignment"});
        EXPECT_TRUE(is_context_shown(get_assign_players_modal_context()));
        EXPECT_TRUE(get_assign_players_modal()->get_open());
        close_assign_players_modal();
    }
}

TEST_F(ControlsPage, the_input_mappings_hooks_close_the_modal_and_render_the_page_again) {
    fake.single_player = false;
    fake.committed = {InputDevice::Controller};
    ConfigPageControls* page = open_controls();
    press(page->get_assign_players_button());
    ASSERT_TRUE(is_context_shown(get_assign_players_modal_context()));
    // Kept for its address alone: the frame below may destroy this card, so the pointer is
    // compared afterwards and not dereferenced.
    PlayerCard* card = page->get_player_cards()[0];
    fake.committed = {InputDevice::Controller, InputDevice::Keyboard};
    // The main thread asks; the UI thread closes and renders at its next frame.
    vantorinput::frontend_hooks().close_assign_players_modal();
    vantorinput::frontend_hooks().request_controls_update();
    // The hooks just leave a request and touch no element, so the modal and the old card are
    // unchanged until the next frame.
    EXPECT_TRUE(is_context_shown(get_assign_players_modal_context()));
    EXPECT_EQ(page->get_player_cards()[0], card);
    frame();
    EXPECT_FALSE(is_context_shown(get_assign_players_modal_context()));
    EXPECT_FALSE(get_assign_players_modal()->get_open());
    EXPECT_NE(page->get_player_cards()[0], card);
    EXPECT_TRUE(page->get_player_cards()[1]->get_edit_profile_button()->is_enabled());
}

// The player-assignment modal ------------------------------------------------------------------------

class AssignPlayers : public ControlsPage {
protected:
    // Opens the modal directly instead of through the page's button, so start_player_assignment()
    // does not run; a test sets assigning, pending and committed itself beforehand.
    AssignPlayersModal* open_modal(std::size_t players) {
        fake.single_player = false;
        fake.max_players = players;
        if (!started) {
            build_tabs();
            start_menus();
        }
        open_assign_players_modal();
        frame();
        return get_assign_players_modal();
    }
    static void back(AssignPlayersModal* modal) {
        const ContextScope scope{get_assign_players_modal_context()};
        modal->handle_event(Event::menu_action(MenuAction::Back));
    }
    static Element* focused() {
        const ContextScope scope{get_assign_players_modal_context()};
        return get_assign_players_modal_context().get_focused_element();
    }
};

TEST_F(AssignPlayers, cards_fill_rows_of_four_and_many_slots_scroll_in_a_bordered_area) {
    struct Case {
        std::size_t players;
        std::size_t rows;
        std::size_t spacers;
        float max_height;
        float border;
    };
    // Thirteen players fill rows of 4, 4, 4 and 1, which leaves three spacers in the last. That
    // case alone has the lower area, 528 against 1080, and the border.
    for (const Case c :
         {Case{4, 1, 0, 1080.0f, 0.0f}, Case{6, 2, 2, 1080.0f, 0.0f}, Case{13, 4, 3, 528.0f, theme::border_width}}) {
        AssignPlayersModal* modal = open_modal(c.players);
        const Element* area = modal->get_cards_area();
        ASSERT_EQ(area->get_children().size(), c.rows) << c.players;
        EXPECT_EQ(area->get_children()[0]->get_id(), "PlayerCardRowWrapper0");
        EXPECT_EQ(area->get_children().back()->get_id(), "PlayerCardRowWrapper" + std::to_string(c.rows - 1));
        std::size_t spacers = 0;
        for (const Element* slot : area->get_children().back()->get_children()) {
            if (dynamic_cast<const PlayerCard*>(slot) == nullptr) {
                EXPECT_FLOAT_EQ(slot->get_base()->local_property(P::Width)->number_value(), 128.0f);
                ++spacers;
            }
        }
        EXPECT_EQ(spacers, c.spacers) << c.players;
        EXPECT_EQ(modal->get_cards().size(), c.players);
        EXPECT_FLOAT_EQ(area->get_base()->local_property(P::MaxHeight)->number_value(), c.max_height);
        EXPECT_FLOAT_EQ(area->get_base()->local_property(P::BorderTopWidth)->number_value(), c.border);
        close_assign_players_modal();
    }
}

TEST_F(AssignPlayers, until_a_player_joins_only_the_invisible_focus_holder_takes_the_focus) {
    // With an assignment running and nobody pending, has_enough_pending_players() is false, which
    // leaves both buttons disabled and the focus with the holder.
    fake.assigning = true;
    AssignPlayersModal* modal = open_modal(4);
    frame();
    EXPECT_FALSE(modal->get_confirm_button()->is_enabled());
    EXPECT_FALSE(modal->get_retry_button()->is_enabled());
    EXPECT_EQ(focused(), modal->get_focus_holder());
    back(modal);  // a joining key
    // No cancel is recorded: while nobody has joined, Back has no effect, because the same key may
    // be the one a player joins with.
    EXPECT_TRUE(fake.calls.empty());

    fake.pending = {InputDevice::Controller};
    frame();
    EXPECT_TRUE(modal->get_confirm_button()->is_enabled());
    EXPECT_TRUE(modal->get_retry_button()->is_enabled());
}

TEST_F(AssignPlayers, back_first_focuses_keep_players_and_only_then_cancels) {
    // A committed player and no running assignment: the modal offers to keep the players, and its
    // keep button has the focus from the start.
    fake.committed = {InputDevice::Controller};
    AssignPlayersModal* modal = open_modal(4);
    EXPECT_EQ(testing::shown_text(modal->get_retry_button()), "Reassign");
    EXPECT_EQ(focused(), modal->get_keep_button());
    {
        const ContextScope scope{get_assign_players_modal_context()};
        // The focus is moved off the keep button so that the first Back has something to bring
        // back; the second finds it there already and cancels.
        modal->get_retry_button()->focus();
    }
    back(modal);
    EXPECT_EQ(focused(), modal->get_keep_button());
    EXPECT_TRUE(fake.calls.empty());
    back(modal);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"cancel assignment"});
}

// Player cards -------------------------------------------------------------------------------------

class PlayerCards : public testing::UiTest {
protected:
    void SetUp() override {
        // A card contains a select, so the engine's factory must know the form controls before the
        // first card is created.
        vantordoc::register_form_controls(engine.factory());
        set_controls_input(&fake);
        fake.single_player = false;
        context = open_new_context();
    }
    void TearDown() override {
        // The cards go with their context while the input is still set, the same order as in the
        // destructor of ControlsPage.
        close_current_context();
        set_controls_input(nullptr);
    }
    // The flag picks the players a card reads: the pending ones for an assignment card, the
    // committed ones for a settings card.
    PlayerCard* card(int player, bool assignment) {
        return context.create_element<PlayerCard>(context.get_root_element(), player, assignment);
    }
    static int icon_alpha(const PlayerCard* card) {
        return card->get_icon()->get_base()->local_property(P::ImageColor)->colour_value().alpha;
    }

    FakeControls fake;
    testing::TestClock clock;
    ContextId context;
};

TEST_F(PlayerCards, the_next_slot_waits_with_a_turning_icon) {
    fake.assigning = true;
    PlayerCard* next = card(0, true);
    PlayerCard* later = card(1, true);
    // The icon turns 0.18 degrees per millisecond: 0, 90 and 180 degrees at these times, so a full
    // turn takes 2 s.
    for (const std::int64_t ms : {0, 500, 1000}) {
        clock.set_ms(ms);
        next->update();
        later->update();
        EXPECT_EQ(next->get_icon_state(), PlayerIconState::Waiting);
        EXPECT_FLOAT_EQ(testing::transform_part<vantordoc::Rotate2D>(next->get_icon())->degrees,
                        static_cast<float>(ms) * 0.18f);
        EXPECT_EQ(later->get_icon_state(), PlayerIconState::Empty);
    }
}

TEST_F(PlayerCards, activity_makes_the_icon_jump_and_a_settings_card_reads_the_committed_players) {
    fake.committed = {InputDevice::Controller};
    fake.committed_idle_ns = 100'000'000;  // 0.1 s
    // The pending list is empty, so a settings card that read it by mistake would find no device
    // and could not show the controller icon.
    fake.pending_idle_ns = 0;
    PlayerCard* settings = card(0, false);
    settings->update();
    EXPECT_EQ(settings->get_icon_state(), PlayerIconState::Controller);
    // At 0.1 s of idle time the jump is still visible, as a scale of 1.09 and an alpha of 233; at
    // 0.3 s the icon is back at rest with 1.0 and 200.
    EXPECT_NEAR(testing::transform_part<vantordoc::Scale2D>(settings->get_icon())->x, 1.09f, 1e-5f);
    EXPECT_EQ(icon_alpha(settings), 233);

    fake.committed_idle_ns = 300'000'000;
    settings->update();
    EXPECT_FLOAT_EQ(testing::transform_part<vantordoc::Scale2D>(settings->get_icon())->x, 1.0f);
    EXPECT_EQ(icon_alpha(settings), 200);
}

TEST_F(PlayerCards, the_add_keyboard_pill_shows_only_on_the_next_slot_once_a_keyboard_player_is_pending) {
    fake.assigning = true;
    fake.pending = {InputDevice::Controller};
    std::vector<PlayerCard*> cards{card(0, true), card(1, true), card(2, true)};
    // update() is what adds or removes the pill, so each card is updated before it is asked; the
    // pointer is null on a card without one.
    const auto pills = [&] {
        std::vector<bool> shown;
        for (PlayerCard* each : cards) {
            each->update();
            shown.push_back(each->get_add_keyboard_pill() != nullptr);
        }
        return shown;
    };
    EXPECT_EQ(pills(), (std::vector<bool>{false, false, false}));
    // Player 1 was the next slot before this too, but with a controller pending. The keyboard in
    // the list is what brings the pill out.
    fake.pending = {InputDevice::Keyboard};
    EXPECT_EQ(pills(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(cards[1]->get_add_keyboard_pill()->get_id(), "AddMultiplayerPill");
    // The click adds a second pending keyboard player, so the next slot moves from 1 to 2 and the
    // pill with it.
    cards[1]->get_add_keyboard_pill()->handle_event(Event::click(0, 0));
    EXPECT_EQ(pills(), (std::vector<bool>{false, false, true}));
}

TEST_F(PlayerCards, a_settings_card_of_an_unassigned_player_offers_nothing) {
    PlayerCard* settings = card(2, false);
    settings->update();
    EXPECT_EQ(settings->get_icon_state(), PlayerIconState::Hidden);
    EXPECT_EQ(settings->get_icon()->get_display(), 0u);
    EXPECT_FALSE(settings->get_profile_select()->is_enabled());
    EXPECT_FALSE(settings->get_edit_profile_button()->is_enabled());
    // The keyboard choices: the player's own profile, then the single-player one.
    std::vector<std::string> values;
    for (const SelectOption& option : settings->get_profile_select()->get_options()) {
        values.push_back(option.value);
    }
    // Player 2's own keyboard profile is 20 + 2 = 22, and 0 is the single-player one. The fake has
    // no custom profiles, so nothing follows them.
    EXPECT_EQ(values, (std::vector<std::string>{"22", "0"}));
}

}  // namespace
}  // namespace vantorui
