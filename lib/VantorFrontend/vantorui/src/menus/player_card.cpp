/*
 * Draws one player's card in one of two forms. The settings form shows the committed device, a
 * profile selector and an edit button; the smaller assignment form shows who has joined while
 * players are being assigned. Both read their state from the shared controls input and keep none
 * of it beyond the icon state. Calls to update() refresh icon, rotation, keyboard pill and
 * colours, while process_event handles only focus. The card changes no profile itself: selections
 * and edit requests go to callbacks that its user sets.
 */
#include "vantorui/player_card.h"

#include <string>

#include "menu_layout.h"
#include "vantorui/controls_input.h"
#include "vantorui/ui_clock.h"

namespace vantorui {

using namespace detail;

namespace {

// Side lengths in dp of the square frame and of the icon centred in it.
struct CardSize {
    float frame;
    float icon;
};
constexpr CardSize settings_size{256.0f, 128.0f};
constexpr CardSize assignment_size{128.0f, 64.0f};

// The icon jumps when the device reports activity and settles back over this long.
constexpr double pulse_seconds = 0.25;

// The input functions take an unsigned index, so the player must not be negative: -1 would turn
// into a huge slot number.
std::size_t slot(int player) { return static_cast<std::size_t>(player); }

}  // namespace

// An assignment card returns halfway through, so its profile selector and edit button stay unset
// and later code must test for them. The number on the card counts from 1, so player 0 is shown as
// Player 1 or P1.
PlayerCard::PlayerCard(ResourceId resource_id, Element* parent, int player_index, bool assignment)
    : Element(resource_id, parent, event_mask(EventType::Focus), "div", false),
      player(player_index),
      is_assignment(assignment) {
    const CardSize& size = is_assignment ? assignment_size : settings_size;
    const ContextId context = get_current_context();
    const std::string number = std::to_string(player + 1);
    set_display(display_flex);
    set_flex_direction(1);
    set_align_items(0);
    set_justify_content(0);
    set_width(size.frame, Unit::Dp);
    set_height_auto();
    set_gap(8.0f, Unit::Dp);
    if (!is_assignment) {
        set_as_nav_container(NavContainerType::VerticalGrid);
        set_padding_top(64.0f, Unit::Dp);
        set_padding_bottom(64.0f, Unit::Dp);
        context.create_element<Label>(this, "Player " + number, LabelStyle::Normal);
    }

    frame = context.create_element<Element>(this);
    frame->set_display(display_flex);
    frame->set_position(position_relative);
    frame->set_flex_direction(1);
    frame->set_align_items(2);
    frame->set_justify_content(2);
    frame->set_width(size.frame, Unit::Dp);
    frame->set_height(size.frame, Unit::Dp);
    frame->set_border_color(theme::Color::BorderSoft);
    frame->set_border_width(theme::border_width, Unit::Dp);
    frame->set_border_radius(theme::border_radius_small, Unit::Dp);
    frame->set_background_color(theme::Color::Transparent);
    if (is_assignment) {
        auto* tag = context.create_element<Label>(frame, "P" + number, LabelStyle::Small);
        tag->set_position(position_absolute);
        tag->set_top(8.0f, Unit::Dp);
        tag->set_left(8.0f, Unit::Dp);
        tag->set_color(theme::Color::TextDim);
    }
    icon = context.create_element<Svg>(frame, "icons/RecordBorder.svg");
    icon->set_width(size.icon, Unit::Dp);
    icon->set_height(size.icon, Unit::Dp);
    icon->set_image_color(theme::Color::TextDim);
    // Hidden for now: a settings card sets its icon a few lines below, an assignment card at its
    // first update().
    icon->set_display(display_none);
    if (is_assignment) {
        return;
    }

    update_icon();
    const ControlsInput& input = controls_input();
    const bool assigned = input.is_player_index_assigned(slot(player), false);
    auto* profile_label = context.create_element<Label>(this, "Profile", LabelStyle::Normal);
    profile_label->set_margin_top(8.0f, Unit::Dp);
    // A player without a device is treated as a keyboard player, so the selector has a profile to
    // show although it is disabled. profile_choices makes the same choice, which keeps the
    // selected value and the list on one kind of device.
    const InputDevice kind = input.get_player_device(slot(player), false) == InputDevice::Controller
                                 ? InputDevice::Controller
                                 : InputDevice::Keyboard;
    profile_select = context.create_element<Select>(this, profile_choices(),
                                                    std::to_string(input.get_player_profile_index(slot(player), kind)));
    profile_select->set_width(100.0f, Unit::Percent);
    profile_select->set_enabled(assigned);
    profile_select->add_change_callback([this](SelectOption& option, int) {
        // The option values are profile indices that profile_choices wrote as text, so they
        // convert back without a check.
        const int profile = std::stoi(option.value);
        if (profile_selected_callback) {
            profile_selected_callback(player, profile);
        }
    });
    edit_profile_button = context.create_element<Button>(this, "Edit Profile", ButtonStyle::Secondary, 48u);
    edit_profile_button->set_width(100.0f, Unit::Percent);
    edit_profile_button->set_enabled(assigned);
    edit_profile_button->add_pressed_callback([this] {
        // Tested at the time of the press, so the callback can be set after the card is created.
        if (edit_profile_callback) {
            edit_profile_callback(player);
        }
    });
}

PlayerCard::~PlayerCard() = default;

// Lists the player's own profile, then the single-player one, then the custom ones. With own
// profile 5, single-player profile 1 and custom profiles 7 and 8, the values are "5", "1", "7" and
// "8". For a player not on a controller, asking for the own profile can create it, so building the
// list is not a pure read.
std::vector<SelectOption> PlayerCard::profile_choices() const {
    ControlsInput& input = controls_input();
    const bool controller = input.get_player_device(slot(player), false) == InputDevice::Controller;
    std::vector<SelectOption> choices;
    const auto offer = [&](std::int32_t profile) {
        choices.push_back({input.get_profile_name(profile), std::to_string(profile), 0});
    };
    const std::int32_t own = controller ? input.get_player_controller_profile_index(slot(player))
                                        : input.get_or_create_keyboard_mp_profile(slot(player));
    // A negative index means there is no own profile, and the list then starts with the
    // single-player one.
    if (own >= 0) {
        offer(own);
    }
    offer(controller ? input.get_sp_controller_profile_index() : input.get_sp_keyboard_profile_index());
    for (const std::int32_t custom :
         input.get_custom_profile_indices(controller ? InputDevice::Controller : InputDevice::Keyboard)) {
        offer(custom);
    }
    return choices;
}

// Only an assignment card reads the pending players, and only while an assignment is running; at
// other times it shows the committed ones.
bool PlayerCard::reads_pending() const { return is_assignment && controls_input().is_assigning_players(); }

// An assigned player gets the icon of the device. Without one, a settings card hides the icon,
// while an assignment card shows a spinner if this slot is the next to be filled and an empty ring
// if not.
void PlayerCard::update_icon() {
    const ControlsInput& input = controls_input();
    const bool pending = reads_pending();
    if (input.is_player_index_assigned(slot(player), pending)) {
        const bool controller = input.get_player_device(slot(player), pending) == InputDevice::Controller;
        icon_state = controller ? PlayerIconState::Controller : PlayerIconState::Keyboard;
        icon->set_src(controller ? "icons/Cont.svg" : "icons/Keyboard.svg");
        icon->set_display(display_block);
    } else if (!is_assignment) {
        icon_state = PlayerIconState::Hidden;
        icon->set_display(display_none);
    } else {
        const bool next = input.is_next_pending_player(slot(player));
        icon_state = next ? PlayerIconState::Waiting : PlayerIconState::Empty;
        icon->set_src(next ? "icons/RecordSpinner.svg" : "icons/RecordBorder.svg");
        icon->set_display(display_block);
    }
}

// Called at each update with the present state; was_next holds the previous one. The card scrolls
// into view only when it becomes next, so the user can scroll away while the slot is still
// waiting.
void PlayerCard::update_next_slot(bool next) {
    if (next) {
        // The pill appears only once a keyboard player has joined, and offers to add another. The
        // null test keeps later updates from creating a second one.
        if (controls_input().pending_has_keyboard_player() && add_keyboard_pill == nullptr) {
            add_keyboard_pill = get_current_context().create_element<PillButton>(frame, "", "icons/PlusKeyboard.svg",
                                                                                 ButtonStyle::Tertiary, 32u);
            add_keyboard_pill->set_position(position_absolute);
            add_keyboard_pill->set_right(4.0f, Unit::Dp);
            add_keyboard_pill->set_bottom(4.0f, Unit::Dp);
            add_keyboard_pill->set_id("AddMultiplayerPill");
            add_keyboard_pill->add_pressed_callback([] { controls_input().add_pending_keyboard_player(); });
        }
        if (!was_next) {
            scroll_into_view(true);
        }
    } else if (add_keyboard_pill != nullptr) {
        frame->remove_child(add_keyboard_pill->get_resource_id(), true);
        // The pointer must be cleared with the element, or the next turn as waiting slot would
        // take the removed pill for a live one.
        add_keyboard_pill = nullptr;
    }
    was_next = next;
}

void PlayerCard::update_colours(bool next) {
    const ControlsInput& input = controls_input();
    const bool pending = reads_pending();
    if (input.is_player_index_assigned(slot(player), pending)) {
        frame->set_background_color(theme::Color::PrimaryA20);
        // A settings card shows the committed players' activity, not that of an assignment.
        const double idle = static_cast<double>(input.get_player_idle_time(slot(player), pending)) / 1e9;
        // An idle time of exactly zero does not count as activity. The pulse fades in a straight
        // line: 0.0625 s after input g is 0.75, which gives scale 1.1125 and colour value 241; at
        // 0.25 s it would be scale 1 and 200, the resting values below, so the end shows no jump.
        if (idle > 0.0 && idle < pulse_seconds) {
            const double g = 1.0 - idle / pulse_seconds;
            const auto scale = static_cast<float>(1.0 + 0.15 * g);
            icon->set_scale_2D(scale, scale);
            icon->set_image_color(theme::Color::Text, static_cast<int>(200.0 + g * 55.0));
        } else {
            icon->set_scale_2D(1.0f, 1.0f);
            icon->set_image_color(theme::Color::Text, 200);
        }
    } else if (next) {
        // A waiting slot is drawn slightly enlarged and highlighted. Each branch sets scale, frame
        // and icon colour, because the same elements are reused when the slot changes state.
        icon->set_scale_2D(1.1f, 1.1f);
        frame->set_background_color(theme::Color::PrimaryL, 51);
        icon->set_image_color(theme::Color::PrimaryL);
    } else {
        icon->set_scale_2D(1.0f, 1.0f);
        frame->set_background_color(theme::Color::Transparent);
        icon->set_image_color(theme::Color::TextDim);
    }
}

// update_icon has to run first, since the rotation depends on the icon state it sets. The pill and
// the colours then share one reading of whether this slot is next.
void PlayerCard::update() {
    update_icon();
    if (icon_state == PlayerIconState::Waiting) {
        // Half a turn a second; the whole turns are dropped, so the angle keeps its precision.
        const std::int64_t ms = ui_clock_ns() / 1'000'000;
        // At 2500 ms the remainder is 500, which gives 90 degrees; at 1999 it is just under 360,
        // so the return to 0 is not visible.
        icon->set_rotation(static_cast<float>(static_cast<double>(ms % 2000) * 0.001 * 180.0));
    } else {
        // The same element shows the device icons, which would otherwise keep the angle at which
        // the spinner stopped.
        icon->set_rotation(0.0f);
    }
    const bool next = controls_input().is_next_pending_player(slot(player));
    update_next_slot(next);
    update_colours(next);
}

void PlayerCard::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Update:
            // A request to focus the edit button waits for an update and is cleared before it is
            // served, so it is carried out once. On an assignment card, which has no such button,
            // it is simply dropped.
            if (focus_edit_requested) {
                focus_edit_requested = false;
                if (edit_profile_button != nullptr) {
                    // Set before the call, so that the focus event it causes finds the flag
                    // already in place.
                    focus_is_programmatic = true;
                    edit_profile_button->focus();
                }
            }
            break;
        case EventType::Focus:
            if (!is_assignment && std::get<EventFocus>(event.variant).active) {
                // Focus moved by the user and focus set by the card pass different values to the
                // scroll. The flag is then reset, so it affects one focus event only.
                scroll_into_view(!focus_is_programmatic);
                focus_is_programmatic = false;
            }
            break;
        default:
            break;
    }
}

}  // namespace vantorui
