/*
 * Runs the player assignment dialog in a UI context of its own, with one shared instance that init
 * creates and that open and close show and hide. While it is open, each Update event refreshes the
 * cards and buttons from controls_input() and queues the next update, so the dialog polls the
 * assignment rather than being told of changes. An invisible focus holder keeps the focus off the
 * footer buttons until enough players have joined. Building and display changes run with the
 * modal's context open, while showing and hiding that context happen outside it.
 */
#include "vantorui/assign_players_modal.h"

#include <string>

#include "menu_layout.h"
#include "vantorui/controls_input.h"
#include "vantorui/document.h"
#include "vantorui/ui_state.h"

namespace vantorui {

using namespace detail;

namespace {

constexpr std::size_t cards_per_row = 4;
// Beyond this many slots the card area becomes a scrolling box.
constexpr std::size_t cards_without_scrolling = 12;

// Set by init and reset by release. The modal pointer below is filled by the constructor and does
// not own the element.
ContextId modal_context = no_context;
AssignPlayersModal* modal = nullptr;

Button* footer_button(Element* box, const std::string& text, ButtonStyle style, const char* id,
                      std::function<void()> pressed) {
    auto* button = get_current_context().create_element<Button>(box, text, style, 72u);
    button->set_id(id);
    // Starts disabled; update_buttons and the Update event decide when it may be pressed.
    button->set_enabled(false);
    button->add_pressed_callback(std::move(pressed));
    return button;
}

}  // namespace

AssignPlayersModal::AssignPlayersModal(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, event_mask(EventType::MenuAction), "div", false) {
    modal = this;
    const ContextId context = get_current_context();
    set_display(display_flex);
    set_flex_direction(1);
    set_background_color(theme::Color::Transparent);
    // Stays hidden until open_assign_players_modal sets another display value.
    set_display(display_none);
    set_as_nav_container(NavContainerType::Free);
    set_id("AssignPlayersModal");

    Element* centring = detail::add_dimmed_centring(this);

    auto* window = context.create_element<Element>(centring);
    window->set_display(display_flex);
    window->set_position(position_relative);
    window->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    window->set_flex_direction(1);
    window->set_width(100.0f, Unit::Percent);
    window->set_gap(20.0f, Unit::Dp);
    window->set_max_width(700.0f, Unit::Dp);
    window->set_height_auto();
    window->set_margin_auto();
    window->set_border_width(theme::border_width, Unit::Dp);
    window->set_border_radius(theme::border_radius_large, Unit::Dp);
    window->set_border_color(theme::Color::Border);
    window->set_background_color(theme::Color::ModalOverlay);

    // A zero-sized, fully transparent button that can still take the focus. It has no pressed
    // callback, so a joining press that lands on it sets nothing off.
    focus_holder = context.create_element<Element>(window, 0u, "button", false);
    focus_holder->set_position(position_absolute);
    focus_holder->set_width(0.0f, Unit::Dp);
    focus_holder->set_height(0.0f, Unit::Dp);
    focus_holder->set_opacity(0.0f);
    focus_holder->enable_focus();

    auto* title_box = context.create_element<Element>(window);
    title_box->set_display(display_block);
    title_box->set_width(100.0f, Unit::Percent);
    title_box->set_height_auto();
    title_box->set_padding_top(16.0f, Unit::Dp);
    title_box->set_padding_left(20.0f, Unit::Dp);
    title_box->set_padding_right(20.0f, Unit::Dp);
    context.create_element<Label>(title_box, "Assign Players", theme::Typography::Heading3);

    cards_area = context.create_element<Element>(window);
    cards_area->set_width(100.0f, Unit::Percent);
    cards_area->set_padding_left(20.0f, Unit::Dp);
    cards_area->set_padding_right(20.0f, Unit::Dp);
    cards_area->set_padding_top(0.0f, Unit::Dp);
    cards_area->set_padding_bottom(0.0f, Unit::Dp);

    auto* footer = context.create_element<Element>(window);
    footer->set_display(display_flex);
    footer->set_position(position_relative);
    footer->set_flex_direction(0);
    footer->set_as_nav_container(NavContainerType::Horizontal);
    footer->set_align_items(2);
    footer->set_justify_content(3);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_height_auto();
    footer->set_padding_top(0.0f, Unit::Dp);
    footer->set_padding_bottom(20.0f, Unit::Dp);
    footer->set_padding_left(20.0f, Unit::Dp);
    footer->set_padding_right(20.0f, Unit::Dp);
    const auto make_box = [&](std::uint32_t justify) {
        auto* box = context.create_element<Container>(footer, 0u, justify);
        box->set_align_items(2);
        box->set_width_auto();
        box->set_height_auto();
        box->set_flex_basis_auto();
        box->set_gap(12.0f, Unit::Dp);
        return box;
    };
    Container* left = make_box(0);
    Container* right = make_box(1);
    keep_button = footer_button(left, "Keep players", ButtonStyle::Tertiary, "KeepPlayersButton",
                                [] { controls_input().cancel_player_assignment(); });
    retry_button =
        footer_button(right, "Retry", ButtonStyle::Warning, "RetryPlayerAssignmentButton", [this] { restart(); });
    confirm_button = footer_button(right, "Confirm", ButtonStyle::Primary, "ConfirmPlayerAssignmentButton",
                                   [] { controls_input().commit_player_assignment(); });
}

AssignPlayersModal::~AssignPlayersModal() {
    // The check leaves the pointer alone if it already refers to another instance or was cleared
    // by release.
    if (modal == this) {
        modal = nullptr;
    }
}

// Rebuilds the grid for the current maximum player count. The cards list holds plain pointers to
// elements under cards_area, so both are cleared together; otherwise later updates would reach
// removed cards. Twelve slots still use the plain layout, thirteen switch to the scrolling one.
void AssignPlayersModal::build_cards() {
    cards_area->clear_children();
    cards.clear();
    const ContextId context = get_current_context();
    const std::size_t count = controls_input().get_max_player_count();
    const bool scrolling = count > cards_without_scrolling;
    cards_area->set_overflow_y(2);
    if (scrolling) {
        cards_area->set_max_height(528.0f, Unit::Dp);
        cards_area->set_padding_top(20.0f, Unit::Dp);
        cards_area->set_padding_bottom(20.0f, Unit::Dp);
        cards_area->set_border_top_width(theme::border_width, Unit::Dp);
        cards_area->set_border_bottom_width(theme::border_width, Unit::Dp);
        cards_area->set_border_color(theme::Color::Border);
    } else {
        cards_area->set_max_height(1080.0f, Unit::Dp);
        cards_area->set_padding_top(0.0f, Unit::Dp);
        cards_area->set_padding_bottom(0.0f, Unit::Dp);
        cards_area->set_border_top_width(0.0f, Unit::Dp);
        cards_area->set_border_bottom_width(0.0f, Unit::Dp);
        cards_area->set_border_color(theme::Color::Transparent);
    }
    Element* row = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % cards_per_row == 0) {
            row = context.create_element<Element>(cards_area);
            row->set_display(display_flex);
            row->set_flex_direction(0);
            row->set_justify_content(3);
            row->set_align_items(2);
            row->set_width(100.0f, Unit::Percent);
            row->set_gap(12.0f, Unit::Dp);
            row->set_as_nav_container(NavContainerType::Horizontal);
            row->set_id("PlayerCardRowWrapper" + std::to_string(i / cards_per_row));
        }
        auto* card = context.create_element<PlayerCard>(row, static_cast<int>(i), true);
        if (scrolling) {
            card->set_margin_top(-20.0f, Unit::Dp);
            card->set_padding_top(20.0f, Unit::Dp);
            card->set_padding_bottom(20.0f, Unit::Dp);
        } else if (i + cards_per_row < count) {
            // In the plain layout a card gets a bottom margin only if another sits below it: with
            // 8 cards, 0 to 3 have one and 4 to 7 do not.
            card->set_margin_bottom(20.0f, Unit::Dp);
        }
        cards.push_back(card);
    }
    // The last row keeps the columns of the rows above.
    if (count > cards_per_row && count % cards_per_row != 0) {
        // With 6 cards the last row holds 2, so two empty 128 dp elements fill it up. A single
        // short row has none above to line up with and gets no fillers.
        for (std::size_t i = count % cards_per_row; i < cards_per_row; ++i) {
            context.create_element<Element>(row)->set_width(128.0f, Unit::Dp);
        }
    }
}

// Lays the footer out for one of two modes. During an assignment, Keep is hidden and Retry waits,
// disabled, for the Update event to enable it along with Confirm. Otherwise Confirm is hidden,
// Retry reads "Reassign", and the focus goes to Keep if there are enough players, else to Retry.
void AssignPlayersModal::update_buttons() {
    const ControlsInput& input = controls_input();
    if (input.is_assigning_players()) {
        keep_button->set_display(display_none);
        keep_button->set_enabled(false);
        retry_button->set_enabled(false);
        retry_button->set_text("Retry");
        confirm_button->set_display(display_flex);
        return;
    }
    keep_button->set_display(display_flex);
    retry_button->set_enabled(true);
    retry_button->set_text("Reassign");
    const bool enough = input.has_enough_players();
    keep_button->set_enabled(enough);
    (enough ? keep_button : retry_button)->focus();
    confirm_button->set_display(display_none);
}

// The focus moves to the holder first, since update_buttons disables the Retry button that was
// just pressed. The assignment must start before update_buttons, which reads is_assigning_players.
void AssignPlayersModal::restart() {
    engage_focus_holder();
    controls_input().start_player_assignment();
    update_buttons();
}

void AssignPlayersModal::engage_focus_holder() {
    focus_holder->set_enabled(true);
    focus_holder->set_focusable(true);
    focus_holder->focus();
}

// Disables the holder only after the focus has gone elsewhere, so the focus is not left on a
// disabled element. The Update event calls this again each time until it succeeds.
void AssignPlayersModal::release_focus_holder() {
    if (!focus_holder->is_enabled()) {
        return;
    }
    if (get_current_context().get_focused_element() != focus_holder) {
        focus_holder->set_enabled(false);
        focus_holder->set_focusable(false);
    }
}

void AssignPlayersModal::process_event(const Event& event) {
    // Also ends the update loop: a closed modal returns before queue_update, and opening queues a
    // new one.
    if (!is_open) {
        return;
    }
    ControlsInput& input = controls_input();
    switch (event.type) {
        case EventType::MenuAction: {
            // While an assignment still takes players, keys and buttons are joining ones.
            if (input.can_add_pending_player()) {
                return;
            }
            if (std::get<EventMenuAction>(event.variant).action == MenuAction::Back) {
                // Back cancels only when Keep already has the focus; otherwise it first sends the
                // focus there.
                if (get_current_context().get_focused_element() == keep_button) {
                    input.cancel_player_assignment();
                } else {
                    keep_button->focus();
                }
            }
            break;
        }
        case EventType::Update: {
            // The maximum can differ from the one the grid was built for, so the grid is rebuilt
            // before the cards are updated.
            if (cards.empty() || cards.size() != input.get_max_player_count()) {
                build_cards();
            }
            for (PlayerCard* card : cards) {
                card->update();
            }
            if (input.is_assigning_players()) {
                // Falling below the needed number of pending players brings the holder back and
                // disables both buttons again.
                const bool enough = input.has_enough_pending_players();
                if (enough) {
                    release_focus_holder();
                } else {
                    engage_focus_holder();
                }
                confirm_button->set_enabled(enough);
                retry_button->set_enabled(enough);
            } else {
                release_focus_holder();
            }
            queue_update();
            break;
        }
        default:
            break;
    }
}

void init_assign_players_modal() {
    const ContextStepOut step_out;
    modal_context = create_context();
    modal_context.open();
    // The result is not stored here because the constructor sets modal.
    modal_context.create_element<AssignPlayersModal>(modal_context.get_root_element());
    modal_context.close();
}

// Only forgets the modal and its context; afterwards open and close return at once.
void release_assign_players_modal() {
    modal = nullptr;
    modal_context = no_context;
}

void open_assign_players_modal() {
    if (modal == nullptr) {
        return;
    }
    const ContextStepOut step_out;
    if (!is_context_shown(modal_context)) {
        show_context(modal_context);
    }
    modal_context.open();
    // Must precede the queued update, since process_event ignores events while is_open is false.
    modal->set_open(true);
    modal->set_display(display_block);
    modal->build_cards();
    modal->update_buttons();
    modal->queue_update();
    modal_context.close();
}

void close_assign_players_modal() {
    if (modal == nullptr) {
        return;
    }
    if (is_context_shown(modal_context)) {
        {
            // The inner block ends this scope before hide_context is called.
            const ContextScope scope{modal_context};
            modal->set_display(display_none);
        }
        // The UI-state lock comes before any context's.
        const ContextStepOut step_out;
        hide_context(modal_context);
    }
    // Runs even when the context was not shown, so the update loop ends in either case.
    modal->set_open(false);
}

ContextId get_assign_players_modal_context() { return modal_context; }
// Null before init and after release.
AssignPlayersModal* get_assign_players_modal() { return modal; }

}  // namespace vantorui
