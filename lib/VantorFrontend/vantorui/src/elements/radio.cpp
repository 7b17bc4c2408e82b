/*
 * Implements a row of mutually exclusive text choices. The radio creates its options, gives each
 * its index and callbacks, and links neighbours for left and right navigation. A click on an
 * enabled option runs the callback set by add_option, which focuses the option and passes the
 * index to set_index_internal; that moves the checked style and tells the listeners. Navigation
 * set on the radio is handed to the options at its edges, so it has to be set after they are
 * added.
 */
#include "vantorui/value_widgets.h"
#include "widget_states.h"

namespace vantorui {

namespace {

constexpr float w = theme::border_width;

constexpr std::uint32_t option_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                        event_mask(EventType::Hover) | event_mask(EventType::Enable) |
                                        event_mask(EventType::Update) | event_mask(EventType::MouseButton);
constexpr std::uint32_t radio_events =
    event_mask(EventType::Focus) | event_mask(EventType::Enable) | event_mask(EventType::Update);

}  // namespace

// RadioOption --------------------------------------------------------------------------------------

RadioOption::RadioOption(ResourceId resource_id, Element* parent, std::string_view text, std::uint32_t option_index)
    : Element(resource_id, parent, option_events, "label", true), index(option_index) {
    enable_focus();
    set_text(text);
    set_cursor(1);
    set_typography(theme::Typography::Label3);
    // Zero alpha hides the underline while its width still takes up space, so the checked and
    // focus styles can colour it without moving the text.
    set_border_color(theme::Color::Text, 0);
    set_border_bottom_width(w, Unit::Dp);
    set_color(theme::Color::TextInactive);
    set_padding_top(8.0f, Unit::Dp);
    // The underline is w thick, so padding and border together make 8 dp below the text, the same
    // as the padding above it.
    set_padding_bottom(8.0f - w, Unit::Dp);
    set_text_transform(2);
    set_height_auto();
    set_opacity(1.0f);

    hover_style.set_color(theme::Color::WhiteA80);
    checked_style.set_color(theme::Color::White);
    checked_style.set_border_color(theme::Color::Text);
    focus_style.set_border_color(theme::Color::SecondaryA80);
    disabled_style.set_color(theme::Color::TextInactive);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(0);
    add_style(&hover_style, "hover");
    add_style(&checked_style, "checked");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
}

RadioOption::~RadioOption() = default;

void RadioOption::process_event(const Event& event) {
    if (detail::show_pointer_state(*this, event)) {
        return;
    }
    switch (event.type) {
        case EventType::Click:
            // The engine clicks disabled elements too; a choice made unavailable must not be
            // chosen by the pointer either.
            if (is_enabled()) {
                // Called without a test for empty, so an option needs its pressed callback before
                // it can be clicked; add_option sets it right after creation. The focus callback,
                // in contrast, is optional.
                pressed_callback(index);
            }
            break;
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            detail::show_focus(*this, active);
            if (focus_callback) {
                focus_callback(active);
            }
            break;
        }
        case EventType::Update:
            detail::pulse_focus_text(*this, focus_style);
            break;
        default:
            break;
    }
}

// Radio --------------------------------------------------------------------------------------------

Radio::Radio(ResourceId resource_id, Element* parent) : Container(resource_id, parent, 0, 0, radio_events) {
    set_gap(24.0f, Unit::Dp);
    set_align_items(0);
    // Also enters the radio in the list of the nearest container above it, so it must already have
    // its parent here.
    set_as_nav_container(NavContainerType::Horizontal);
}

Radio::~Radio() = default;

void Radio::add_option(std::string_view text) {
    // The size before the push is the new option's index: the third option gets 2.
    const auto option_index = static_cast<std::uint32_t>(options.size());
    auto* option = get_current_context().create_element<RadioOption>(this, text, option_index);
    option->set_pressed_callback([this, option](std::uint32_t pressed) {
        option->focus();
        set_index_internal(pressed, false, true);
    });
    // Reads the radio's focus_callback when the event arrives, not now, so a callback set after
    // the options were added still works.
    option->set_focus_callback([this](bool active) {
        if (focus_callback) {
            focus_callback(active);
        }
    });
    options.push_back(option);
    if (options.size() == 1) {
        // The first option becomes the choice without telling listeners. Force is needed because
        // index may already be 0, and the equality test would then leave the option unchecked. The
        // option must be in the list by now, or the bounds test would skip it.
        set_index_internal(0, true, false);
    } else {
        // For the third option, options[1] gets it as right neighbour and it gets options[1] as
        // left. This replaces any outward right target that options[1] had as the last one, and
        // the new option does not inherit it.
        RadioOption* previous = options[options.size() - 2];
        previous->set_nav(NavDirection::Right, option);
        option->set_nav(NavDirection::Left, previous);
    }
}

// Does nothing for an unchanged index unless forced, so pressing the checked option again notifies
// nobody. An index past the end is stored but leaves no option checked.
void Radio::set_index_internal(std::uint32_t new_index, bool force, bool notify) {
    if (!force && new_index == index) {
        return;
    }
    // The old option is cleared before the new one is set; in the other order, a forced call with
    // the same index would end up unchecked.
    if (index < options.size()) {
        options[index]->set_style_enabled("checked", false);
        options[index]->set_as_primary_focus(false);
    }
    if (new_index < options.size()) {
        options[new_index]->set_style_enabled("checked", true);
        options[new_index]->set_as_primary_focus(true);
    }
    // Stored before the listeners run, so one that reads the radio back sees the new choice.
    index = new_index;
    if (notify) {
        for (const auto& callback : index_changed_callbacks) {
            callback(index);
        }
    }
}

void Radio::add_index_changed_callback(std::function<void(std::uint32_t)> callback) {
    index_changed_callbacks.push_back(std::move(callback));
}

void Radio::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

void Radio::set_input_value(const InputValue& new_value) {
    // An empty value leaves the current choice alone.
    if (!std::holds_alternative<std::monostate>(new_value)) {
        set_index(input_value_as_u32(new_value));
    }
}

template <typename Apply>
void Radio::pass_nav_on(NavDirection direction, Apply&& apply) {
    if (options.empty()) {
        return;
    }
    // Up and down leave the row from any option, so all get the setting. Right leaves only from
    // the last and left only from the first; the links between neighbours stay as add_option made
    // them.
    switch (direction) {
        case NavDirection::Up:
        case NavDirection::Down:
            for (RadioOption* option : options) {
                apply(*option);
            }
            break;
        case NavDirection::Right:
            apply(*options.back());
            break;
        case NavDirection::Left:
            apply(*options.front());
            break;
    }
}

void Radio::set_nav_auto(NavDirection direction) {
    Container::set_nav_auto(direction);
    pass_nav_on(direction, [direction](Element& option) { option.set_nav_auto(direction); });
}

void Radio::set_nav_none(NavDirection direction) {
    Container::set_nav_none(direction);
    pass_nav_on(direction, [direction](Element& option) { option.set_nav_none(direction); });
}

void Radio::set_nav(NavDirection direction, Element* target) {
    Container::set_nav(direction, target);
    pass_nav_on(direction, [direction, target](Element& option) { option.set_nav(direction, target); });
}

void Radio::set_nav_manual(NavDirection direction, std::string target) {
    // The string is passed on without a move because the options still need it in the next call.
    Container::set_nav_manual(direction, target);
    pass_nav_on(direction, [direction, &target](Element& option) { option.set_nav_manual(direction, target); });
}

// The options follow the radio's enabled state through the element tree, which keeps each one's
// own flag: a choice disabled on its own stays disabled when the radio is enabled again.
void Radio::process_event(const Event& event) {
    // A radio without options reports no focus, since there is nothing in it to act on.
    if (event.type == EventType::Focus && !options.empty() && focus_callback) {
        focus_callback(std::get<EventFocus>(event.variant).active);
    }
}

}  // namespace vantorui
