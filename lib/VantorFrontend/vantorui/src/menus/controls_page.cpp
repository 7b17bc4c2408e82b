/*
 * Builds the controls page, which shows either a grid of player cards or the list of one profile's
 * input bindings. Single-player mode stays in the binding list; multiplayer starts at the cards
 * and switches when a card's edit callback sets `editing`. Switching views goes through
 * `request_update`, and an Update event then rebuilds header, body and footer. Changed bindings
 * skip that rebuild: `update_control_mappings` reads them again into the existing rows. Each
 * Update queues the next, which lets the page poll for the end of an input scan.
 */
#include "vantorui/controls_page.h"

#include <map>

#include "menu_layout.h"
#include "vantorui/assign_players_modal.h"
#include "vantorui/config_menu.h"

namespace vantorui {

using namespace detail;

namespace {

constexpr std::size_t cards_per_row = 4;

// The page constructed last, not owned. It is null when that page has been destroyed.
ConfigPageControls* current_page = nullptr;

// Player numbers are signed in the page but unsigned in the player queries of ControlsInput; a
// negative number would wrap to a huge index.
std::size_t slot(std::int32_t player) { return static_cast<std::size_t>(player); }

// A header or footer button, made on first use, the primary focus of its part.
Button* bar_button(Button*& button, Element* part, const std::string& text, ButtonStyle style,
                   std::function<void()> pressed) {
    // `button` refers to the page's own field, so the first call fills it. Later calls ignore
    // their text, style and callback and return the existing button, which keeps the handler
    // registered once however often the header is rendered.
    if (button == nullptr) {
        button = get_current_context().create_element<Button>(part, text, style, 72u);
        button->set_as_primary_focus(true);
        button->add_pressed_callback(std::move(pressed));
    }
    return button;
}

}  // namespace

// The mode and player count are read once here and not refreshed by later renders. They have to be
// set before the three render calls, which choose their layout from them.
ConfigPageControls::ConfigPageControls(ResourceId resource_id, Element* parent) : ConfigPage(resource_id, parent, 0u) {
    const ControlsInput& input = controls_input();
    multiplayer = !input.is_single_player_mode();
    player_count = multiplayer ? input.get_max_player_count() : 1;
    // Single-player mode has no cards to pick from, so it opens directly on the bindings.
    editing = !multiplayer;
    current_page = this;
    set_as_nav_container(NavContainerType::Vertical);
    render_header();
    render_body();
    render_footer();
}

ConfigPageControls::~ConfigPageControls() {
    // A newer page may have been constructed before this one is destroyed; its pointer must then
    // stay in place.
    if (current_page == this) {
        current_page = nullptr;
    }
}

ConfigPageControls* get_current_controls_page() { return current_page; }

// In multiplayer the device follows the selected player's committed assignment; in single-player
// it is whatever the footer toggle last chose.
InputDevice ConfigPageControls::edited_device() const {
    return multiplayer ? controls_input().get_player_device(slot(selected_player), false) : device;
}

std::int32_t ConfigPageControls::single_player_profile() const {
    const ControlsInput& input = controls_input();
    return device == InputDevice::Keyboard ? input.get_sp_keyboard_profile_index()
                                           : input.get_sp_controller_profile_index();
}

void ConfigPageControls::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    // `start_scan` sets the flag and this clears it, so the rows are refreshed once per scan,
    // whichever way the scan ended. The modal's action hints are redrawn only if the scanned input
    // was a menu input.
    if (scan_pending && !controls_input().is_scanning_input()) {
        scan_pending = false;
        update_control_mappings();
        if (scanned_menu_input && config::has_config_modal()) {
            config::get_config_modal().render_action_hints();
        }
    }
    // Rebuilding here and not in the callbacks matters for the cards: `render_body` clears them,
    // and the edit callback is called from one of them. Several requests made before an update
    // lead to a single rebuild, since the rendered counter jumps straight to the requested one.
    if (requested_counter != rendered_counter) {
        rendered_counter = requested_counter;
        render_header();
        render_body();
        render_footer();
    }
    for (PlayerCard* card : player_cards) {
        card->update();
    }
    // Keeps the updates coming; without it the scan poll, the counter check and the card updates
    // above would depend on someone else queueing an update.
    queue_update();
}

// The title and both buttons are kept between renders and only hidden or shown, so that each view
// finds its own set without creating it again.
void ConfigPageControls::render_header() {
    if (!multiplayer) {
        hide_header();
        return;
    }
    ConfigHeaderFooter* header = show_header();
    header->set_as_nav_container(NavContainerType::Horizontal);
    if (editing) {
        const std::string title = "Editing: " + controls_input().get_profile_name(edited_profile);
        // `header_title_text` remembers what the label shows, and the text is written again only
        // when another profile name comes up.
        if (header_title == nullptr) {
            header_title = get_current_context().create_element<Label>(header->get_left(), title, LabelStyle::Large);
        } else if (title != header_title_text) {
            header_title->set_text(title);
        }
        header_title_text = title;
        header_title->unhide();
    } else if (header_title != nullptr) {
        header_title->hide();
    }
    if (editing) {
        bar_button(go_back_button, header->get_right(), "Go back", ButtonStyle::Tertiary, [this] {
            editing = false;
            // Tells the next `render_body_players` to put the focus back on the card whose profile
            // was being edited.
            refocus_card = true;
            request_update();
        })->unhide();
        if (assign_players_button != nullptr) {
            assign_players_button->hide();
        }
    } else {
        bar_button(assign_players_button, header->get_right(), "Assign players", ButtonStyle::Primary, [] {
            // A new assignment is started only while players are missing; with enough of them the
            // modal opens on the assignment as it stands.
            if (!controls_input().has_enough_players()) {
                controls_input().start_player_assignment();
            }
            open_assign_players_modal();
        })->unhide();
        if (go_back_button != nullptr) {
            go_back_button->hide();
        }
    }
}

void ConfigPageControls::render_body() {
    ConfigBody* body = get_body();
    if (multiplayer && !editing) {
        body->get_right()->set_display(display_none);
        render_body_players();
        return;
    }
    body->get_right()->set_display(display_flex);
    body->set_as_nav_container(NavContainerType::Horizontal);
    render_control_mappings();
    // The description element is replaced on each render, so the field has to be set again right
    // after the clearing.
    body->get_right()->clear_children();
    description = get_current_context().create_element<Element>(body->get_right(), 0u, "p", true);
    description->set_text("");
}

void ConfigPageControls::render_body_players() {
    const ContextId context = get_current_context();
    ConfigBody* body = get_body();
    body->set_as_nav_container(NavContainerType::Horizontal);
    body->set_max_height(100.0f, Unit::Percent);
    Element* left = body->get_left();
    // Cards and binding rows share this left column. Clearing it removes whichever of them was
    // there, so the raw pointers to cards, rows and wrappers are dropped along with it.
    left->clear_children();
    player_cards.clear();
    rows.clear();
    section_wrappers.clear();
    // Its element sits in the right column, which is only hidden for this view; the next binding
    // render clears that column and makes a new one.
    description = nullptr;
    left->set_display(display_block);
    left->set_padding_top(0.0f, Unit::Dp);
    left->set_padding_bottom(0.0f, Unit::Dp);
    left->set_padding_left(64.0f, Unit::Dp);
    left->set_padding_right(64.0f, Unit::Dp);
    left->set_as_nav_container(NavContainerType::VerticalGrid);
    left->set_position(position_relative);
    left->set_height_auto();
    left->set_max_height(100.0f, Unit::Percent);
    left->set_overflow_y(2);
    // Without players no row is created, and the margin reset after the loop would go through a
    // null `row`.
    if (player_count == 0) {
        return;
    }
    Element* row = nullptr;
    for (std::size_t first = 0; first < player_count; first += cards_per_row) {
        row = context.create_element<Element>(left);
        row->set_as_nav_container(NavContainerType::HorizontalGrid);
        row->set_display(display_flex);
        row->set_flex_direction(0);
        row->set_justify_content(2);
        row->set_align_items(2);
        row->set_width(100.0f, Unit::Percent);
        row->set_height_auto();
        row->set_gap(64.0f, Unit::Dp);
        row->set_margin_bottom(-64.0f, Unit::Dp);
        for (std::size_t s = first; s < first + cards_per_row; ++s) {
            // Up to four players fill one row, which simply ends after the last card. From five
            // on, the last row is padded: with 6 players the second row holds cards 4 and 5 and
            // two blanks of 256 dp.
            if (player_count < 5 && s >= player_count) {
                break;
            }
            if (s >= player_count) {
                // The last row keeps four columns.
                context.create_element<Element>(row)->set_width(256.0f, Unit::Dp);
                continue;
            }
            auto* card = context.create_element<PlayerCard>(row, static_cast<int>(s), false);
            card->set_profile_selected_callback([this](int player, int profile) { choose_profile(player, profile); });
            card->set_edit_profile_callback([this](int player) { edit_player(player); });
            card->set_as_primary_focus(s == 0);
            // Cards are added in player order and blanks are left out, so a card's index here
            // equals its player number. The refocus below relies on that.
            player_cards.push_back(card);
        }
    }
    // `row` still points at the last row, the one that must not keep the negative margin.
    row->set_margin_bottom(0.0f, Unit::Dp);
    if (refocus_card) {
        // Cleared before the range check, so a request that finds no matching card is dropped and
        // not carried into a later render.
        refocus_card = false;
        if (selected_player >= 0 && slot(selected_player) < player_cards.size()) {
            PlayerCard* card = player_cards[slot(selected_player)];
            card->request_edit_focus();
            card->queue_update();
        }
    }
}

// Unlike the header, the footer is emptied and filled anew on each render, so its callbacks are
// registered on fresh elements.
void ConfigPageControls::render_footer() {
    if (!editing) {
        hide_footer();
        return;
    }
    ConfigHeaderFooter* footer = show_footer();
    footer->set_as_nav_container(NavContainerType::Horizontal);
    const ContextId context = get_current_context();
    footer->get_left()->clear_children();
    footer->get_right()->clear_children();
    // The toggle was a child of the part just cleared; in multiplayer no new one is made and the
    // field stays null.
    device_toggle = nullptr;
    if (!multiplayer) {
        device_toggle =
            context.create_element<IconToggle>(footer->get_left(), "icons/Cont.svg", "icons/Keyboard.svg", true);
        // Set before the callback is added, so showing the current device cannot run the handler.
        device_toggle->set_checked(device == InputDevice::Keyboard);
        device_toggle->add_checked_callback([this](bool checked) {
            device = checked ? InputDevice::Keyboard : InputDevice::Controller;
            update_control_mappings();
        });
    }
    auto* reset = context.create_element<Button>(footer->get_right(), "Reset to defaults", ButtonStyle::Warning, 72u);
    reset->add_pressed_callback([this] {
        // `edited_profile` and the device must belong together. In single-player a toggle runs
        // `update_control_mappings`, which moves `edited_profile` to the new device's profile
        // before this can be pressed.
        controls_input().reset_profile_bindings(edited_profile, edited_device());
        update_control_mappings();
    });
}

// Creates one row per visible input, grouped under section wrappers, and leaves the bindings
// themselves to `update_control_mappings` at the end. The rows hold callbacks that read
// `edited_profile` when they run, so switching profiles needs no new rows.
void ConfigPageControls::render_control_mappings() {
    const ContextId context = get_current_context();
    Element* left = get_body()->get_left();
    left->clear_children();
    player_cards.clear();
    left->set_display(display_block);
    left->set_padding(0.0f, Unit::Dp);
    left->set_as_nav_container(NavContainerType::Vertical);
    left->set_position(position_relative);
    left->set_height(100.0f, Unit::Percent);
    left->set_max_height(100.0f, Unit::Percent);
    left->set_overflow_y(2);

    auto* scroll = context.create_element<Element>(left);
    scroll->set_display(display_block);
    scroll->set_width(100.0f, Unit::Percent);
    scroll->set_max_height(100.0f, Unit::Percent);
    scroll->set_overflow_y(3);
    scroll->set_as_nav_container(NavContainerType::VerticalGrid);
    scroll->set_padding_left(8.0f, Unit::Dp);
    scroll->set_padding_right(8.0f, Unit::Dp);

    rows.clear();
    // Must come before the section pointers are collected and the rows are made, because it
    // empties and refills the lists they are built from.
    build_input_sections();
    if (!multiplayer) {
        edited_profile = single_player_profile();
    }
    section_wrappers.clear();
    std::vector<const InputSection*> sections{&game_section, &menu_section};
    for (const InputSection& section : further_sections) {
        sections.push_back(&section);
    }
    for (const InputSection* section : sections) {
        // A section without inputs gets no wrapper, and so no title standing alone.
        if (section->inputs.empty()) {
            continue;
        }
        auto* wrapper = context.create_element<GameInputRowsWrapper>(scroll, section->title, section == &menu_section);
        section_wrappers.push_back(wrapper);
        for (const GameInputContext& input_context : section->inputs) {
            // Copied so that the focus callback holds a value: `input_context` refers into a list
            // that the next `build_input_sections` clears. The callback looks the description up
            // again by this input.
            const GameInput input = input_context.input;
            auto* row = context.create_element<GameInputRow>(
                wrapper, input_context,
                [this, input] {
                    if (description != nullptr) {
                        const GameInputContext* found = find_input_context(input);
                        description->set_text(found != nullptr ? found->description : "");
                    }
                },
                [this](GameInput scanned, int binding_slot) { start_scan(scanned, binding_slot); },
                [this](GameInput cleared, bool reset) {
                    // Resetting needs the device to pick the defaults for, while clearing works on
                    // the profile and input alone. Either way the rows are read again afterwards.
                    if (reset) {
                        controls_input().reset_input_binding(edited_profile, edited_device(), cleared);
                    } else {
                        controls_input().clear_input_binding(edited_profile, cleared);
                    }
                    update_control_mappings();
                });
            row->set_as_nav_container(NavContainerType::HorizontalGrid);
            rows.push_back(row);
        }
    }
    update_control_mappings();
    // Set by `edit_player` and used for one render, so a card's edit button leads straight to the
    // first binding. The focus waits until the bindings have been filled in.
    if (focus_first_binding && !rows.empty()) {
        if (!rows.front()->get_binding_buttons().empty()) {
            rows.front()->get_binding_buttons().front()->focus();
        }
        focus_first_binding = false;
    }
}

// Sorts the inputs into the game or the menu section, never both, in the order of their numeric
// values. Hidden inputs are left out, so they get no row and `find_input_context` does not find
// them.
void ConfigPageControls::build_input_sections() {
    game_section.inputs.clear();
    menu_section.inputs.clear();
    further_sections.clear();
    for (std::size_t i = 0; i < vantorinput::game_input_count; ++i) {
        const auto input = static_cast<GameInput>(i);
        if (vantorinput::is_game_input_hidden(input)) {
            continue;
        }
        GameInputContext context{vantorinput::get_game_input_name(input),
                                 vantorinput::get_game_input_description(input), input,
                                 vantorinput::is_game_input_clearable(input)};
        (vantorinput::is_menu_game_input(input) ? menu_section : game_section).inputs.push_back(std::move(context));
    }
}

// Brings the existing rows up to date after a scan, clear, reset or device change. In
// single-player it first settles which profile is edited; in multiplayer it does nothing on the
// card view, which has no rows.
void ConfigPageControls::update_control_mappings() {
    if (!multiplayer) {
        // `start_scan` passes this number on, so single-player scans are for player 0.
        selected_player = 0;
        edited_profile = single_player_profile();
    } else if (!editing) {
        return;
    }
    // The menu section is shown for controllers and hidden for the keyboard, so a device change
    // can alter which section is last.
    const bool keyboard = edited_device() == InputDevice::Keyboard;
    for (GameInputRowsWrapper* wrapper : section_wrappers) {
        wrapper->set_margin_top(0.0f, Unit::Dp);
        wrapper->set_margin_bottom(0.0f, Unit::Dp);
        if (wrapper->is_menu()) {
            if (keyboard) {
                wrapper->hide();
            } else {
                wrapper->unhide();
            }
            break;
        }
    }
    GameInputRowsWrapper* first_shown = nullptr;
    GameInputRowsWrapper* last_shown = nullptr;
    for (GameInputRowsWrapper* wrapper : section_wrappers) {
        if (wrapper->get_display() != display_none) {
            first_shown = first_shown != nullptr ? first_shown : wrapper;
            last_shown = wrapper;
        }
    }
    // The outer margins go to the sections actually visible. With game and menu shown, game gets 8
    // dp above and menu 8 dp below; with the menu hidden, game is both first and last and gets
    // both.
    if (first_shown != nullptr) {
        first_shown->set_margin_top(8.0f, Unit::Dp);
        last_shown->set_margin_bottom(8.0f, Unit::Dp);
    }

    const ControlsInput& input = controls_input();
    std::map<GameInput, std::vector<InputField>> bindings;
    const auto read = [&](const InputSection& section) {
        for (const GameInputContext& context : section.inputs) {
            // Holds two entries for each input, binding slot 0 first and slot 1 second, even where
            // a slot has nothing bound.
            bindings[context.input] = {input.get_input_binding(edited_profile, context.input, 0),
                                       input.get_input_binding(edited_profile, context.input, 1)};
        }
    };
    read(game_section);
    read(menu_section);
    for (const InputSection& section : further_sections) {
        read(section);
    }
    for (GameInputRow* row : rows) {
        // Rows come from the same sections as the map's keys, so the lookup finds an entry; a
        // missing key would insert an empty list.
        row->update_bindings(bindings[row->get_input()]);
    }
}

// The pointer leads into a section's list and holds only until the next `build_input_sections`.
// Null means that no section lists the input.
const GameInputContext* ConfigPageControls::find_input_context(GameInput input) const {
    for (const InputSection* section : {&game_section, &menu_section}) {
        for (const GameInputContext& context : section->inputs) {
            if (context.input == input) {
                return &context;
            }
        }
    }
    for (const InputSection& section : further_sections) {
        for (const GameInputContext& context : section.inputs) {
            if (context.input == input) {
                return &context;
            }
        }
    }
    return nullptr;
}

void ConfigPageControls::edit_player(int player) {
    selected_player = player;
    const InputDevice player_device = controls_input().get_player_device(slot(player), false);
    // A player without a device has no profile to look up, so the page stays on the cards.
    if (player_device == InputDevice::None) {
        return;
    }
    // Fixed when editing begins: in multiplayer `update_control_mappings` keeps this profile and
    // does not look it up again.
    edited_profile = controls_input().get_player_profile_index(slot(player), player_device);
    editing = true;
    focus_first_binding = true;
    request_update();
}

// Stores the choice for the kind of device the player holds now; without a device the choice is
// ignored.
void ConfigPageControls::choose_profile(int player, int profile) {
    const InputDevice player_device = controls_input().get_player_device(slot(player), false);
    if (player_device != InputDevice::None) {
        controls_input().set_player_profile_index(slot(player), profile, player_device);
    }
}

void ConfigPageControls::start_scan(GameInput input, int binding_slot) {
    controls_input().start_scanning_input(selected_player, input, binding_slot, edited_device());
    // The scan finishes later, so only a flag is left for `process_event`, which refreshes the
    // rows once the scan is over.
    scan_pending = true;
    scanned_menu_input = vantorinput::is_menu_game_input(input);
}

}  // namespace vantorui
