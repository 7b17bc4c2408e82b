/*
 * Wraps the engine's select element in a styled drop-down with its own focus border, caret and
 * option rows. The constructor puts the select inside a wrapper, styles the parts the engine
 * supplies and builds the rows from the option list. A choice arrives as a Text event carrying the
 * option's value; change then finds the match, moves the active mark and runs the callbacks.
 * Update events keep the caret turned to match the open or closed list. Rows and options share the
 * same indices, which is what lets change go from one to the other.
 */
#include "vantorui/select.h"

#include <algorithm>
#include <cstdio>

#include "vantorui/pseudo_border.h"
#include "widget_states.h"

namespace vantorui {

namespace {

constexpr float w = theme::border_width;

constexpr std::uint32_t option_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                        event_mask(EventType::Hover) | event_mask(EventType::Enable);
constexpr std::uint32_t select_events = option_events | event_mask(EventType::Text);

constexpr std::uint32_t display_block = 1;
constexpr std::uint32_t position_absolute = 0;
constexpr std::uint32_t position_relative = 1;

// The dimmed look of a disabled select or option.
void style_disabled(Style& style) {
    style.set_color(theme::Color::TextDim, 128);
    style.set_background_color(theme::Color::Transparent);
    style.set_cursor(0);
}

// Centred vertically in the positioned parent.
void centre_vertically(Style& style) {
    style.set_position(position_absolute);
    style.set_top(50.0f, Unit::Percent);
    style.set_translate_2D(0.0f, -50.0f, Unit::Percent);
}

}  // namespace

// Option -------------------------------------------------------------------------------------------

Option::Option(ResourceId resource_id, Element* parent, const SelectOption& select_option)
    : Element(resource_id, parent, option_events, "option", false), option(select_option) {
    // Value and text are separate: Select::change compares the value, while the label below shows
    // the text.
    set_input_text(option.value);
    set_position(position_relative);
    auto* label = get_current_context().create_element<Label>(this, option.text, theme::Typography::Label4);
    label->set_padding_left(8.0f, Unit::Dp);

    // The bar has its full width from the start and is only transparent, so colouring it for the
    // active option does not shift the label.
    set_border_left_width(4.0f, Unit::Dp);
    set_border_left_color(theme::Color::Transparent);
    set_color(theme::Color::TextDim);
    set_padding(12.0f, Unit::Dp);
    set_height_auto();
    set_width_auto();
    set_overflow(1);
    set_min_width(128.0f, Unit::Dp);
    set_typography(theme::Typography::Label4);
    set_background_color(theme::Color::Transparent);
    set_cursor(1);

    for (Style* style : {&hover_style, &focus_style}) {
        style->set_color(theme::Color::TextActive);
        style->set_background_color(theme::Color::Elevated);
        style->set_border_left_color(theme::Color::Elevated);
    }
    style_disabled(disabled_style);
    disabled_style.set_border_left_color(theme::Color::Transparent);
    active_style.set_border_left_color(theme::Color::PrimaryL);
    active_style.set_color(theme::Color::PrimaryL);
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&active_style, "active");
}

Option::~Option() = default;

// Changes this row alone. Keeping a single row active is the job of Select::change, which calls
// this on each of them.
void Option::set_active(bool is_active) {
    active = is_active;
    set_style_enabled("active", is_active);
}

// Clicks have no case here: the active mark changes when the select gets a Text event, not through
// the row.
void Option::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus:
            set_style_enabled("focus", std::get<EventFocus>(event.variant).active);
            break;
        case EventType::Hover:
            std::printf("Option hovered: %s\n", option.text.c_str());
            detail::show_pointer_state(*this, event);
            break;
        case EventType::Enable:
            detail::show_pointer_state(*this, event);
            break;
        default:
            break;
    }
}

// Select -------------------------------------------------------------------------------------------

Select::Select(ResourceId resource_id, Element* parent, std::vector<SelectOption> select_options,
               std::string initial_value)
    : Element(resource_id, parent, select_events, "select", false),
      value(std::move(initial_value)),
      options(std::move(select_options)) {
    const ContextId context = get_current_context();
    // The wrapper takes the select's place under the original parent and the select moves into it.
    // The focus border and the caret then sit beside the select as children of the wrapper, not
    // inside it.
    wrapper = context.create_element<Element>(parent);
    reparent(wrapper);
    wrapper->set_display(display_block);
    wrapper->set_height(48.0f, Unit::Dp);
    wrapper->set_width(100.0f, Unit::Percent);
    wrapper->set_position(position_relative);
    // FocusBorder reads the focus style of its parent, here the wrapper, which is why
    // process_event sets that style on the wrapper as well as on the select.
    auto* focus_border = context.create_element<FocusBorder>(wrapper, true);
    focus_border->set_border_radius(4.0f * w + 12.0f, Unit::Dp);

    set_display(display_block);
    set_text_align(0);
    set_position(position_relative);
    set_padding_right(16.0f, Unit::Dp);
    set_padding_left(16.0f, Unit::Dp);
    set_height(48.0f, Unit::Dp);
    set_width(100.0f, Unit::Percent);
    set_min_width(192.0f, Unit::Dp);
    set_border_width(w, Unit::Dp);
    set_border_radius(theme::border_radius_medium, Unit::Dp);
    set_border_color(theme::Color::ElevatedBorder);
    set_typography(theme::Typography::Body);
    enable_focus();
    set_color(theme::Color::Text);
    set_background_color(theme::Color::Transparent);
    set_cursor(1);
    for (const NavDirection direction :
         {NavDirection::Up, NavDirection::Right, NavDirection::Down, NavDirection::Left}) {
        set_nav_auto(direction);
    }

    for (Style* style : {&hover_style, &focus_style}) {
        style->set_color(theme::Color::TextActive);
        style->set_background_color(theme::Color::Elevated);
    }
    hover_style.set_border_color(theme::Color::ElevatedBorder);
    focus_style.set_border_color(theme::Color::ElevatedBorderHard);
    // Hovered and disabled can hold together, so the pair gets the same dimmed look instead of the
    // hover colours.
    for (Style* style : {&disabled_style, &hover_disabled_style}) {
        style_disabled(*style);
        style->set_border_color(theme::Color::ElevatedBorder);
    }

    // The box, the value and the arrow are not created here; they are looked up by tag within the
    // select and styled in place.
    Element box = get_element_by_tag("selectbox");
    box.set_margin_top(4.0f, Unit::Dp);
    box.set_width_auto();
    box.set_padding_top(8.0f, Unit::Dp);
    box.set_padding_bottom(8.0f, Unit::Dp);
    box.set_background_color(theme::Color::Background3);
    box.set_border_width(w, Unit::Dp);
    box.set_border_radius(theme::border_radius_small, Unit::Dp);
    box.set_border_color(theme::Color::BorderSoft);
    Element shown = get_element_by_tag("selectvalue");
    shown.set_display(display_block);
    centre_vertically(shown);
    shown.set_left(16.0f, Unit::Dp);
    shown.set_width_auto();
    shown.set_height_auto();
    // The engine's arrow gives way to the caret created below.
    get_element_by_tag("selectarrow").set_display(0);

    create_options();

    // Belongs to the wrapper, so the clear_children call in create_options does not remove it.
    caret = context.create_element<Svg>(wrapper, "icons/Caret.svg");
    caret->set_display(display_block);
    centre_vertically(*caret);
    caret->set_right(16.0f, Unit::Dp);
    caret->set_width(24.0f, Unit::Dp);
    caret->set_height(24.0f, Unit::Dp);
    caret->set_color(theme::Color::TextDim);
    // The caret lies over the select, so it lets the pointer through; otherwise a click on it
    // would not reach the select.
    caret->set_pointer_events(false);

    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&hover_disabled_style, {"hover", "disabled"});
    wrapper->add_style(&wrapper_focus_style, "focus");
}

Select::~Select() = default;

// Rebuilds the rows from the option list and marks the one that matches value, without running the
// change callbacks. An empty value selects nothing, even if an option's own value is empty.
void Select::create_options() {
    clear_children();
    // These pointers refer to the rows just cleared, so they must go before new ones are added.
    option_elements.clear();
    const ContextId context = get_current_context();
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto* element = context.create_element<Option>(this, options[i]);
        option_elements.push_back(element);
        // There is no break: if two options share the value, both are marked active and
        // selected_index ends on the later one.
        if (!value.empty() && value == options[i].value) {
            set_select_value(value);
            selected_index = static_cast<int>(i);
            element->set_active(true);
        }
    }
}

void Select::add_change_callback(std::function<void(SelectOption&, int)> callback) {
    change_callbacks.push_back(std::move(callback));
}

void Select::change(const std::string& new_value) {
    // Taking the smaller size keeps both lookups in range if the two lists differ in length.
    const std::size_t count = std::min(option_elements.size(), options.size());
    int found = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const bool chosen = options[i].value == new_value;
        // Every row is set, not just the match, which also clears the previous mark. With values
        // a, b, c and new value b, the rows get false, true, false and found becomes 1.
        option_elements[i]->set_active(chosen);
        if (chosen) {
            found = static_cast<int>(i);
        }
    }
    // An unknown value has cleared the marks by now, but selected_index stays as it was and no
    // callback runs.
    if (found == -1) {
        return;
    }
    // Stored before the callbacks run, so they see the new index. Each gets a reference to the
    // stored option itself, so a change made through it stays in the list.
    selected_index = found;
    for (auto& callback : change_callbacks) {
        callback(options[static_cast<std::size_t>(found)], found);
    }
}

// The engine's list marks its shown value while it is open; the caret follows it frame by frame.
void Select::follow_list() {
    const bool now_open = get_element_by_tag("selectvalue").is_pseudo_class_set("checked");
    // The caret is turned only when the state flips, not on each frame.
    if (now_open != open) {
        open = now_open;
        caret->set_rotation(open ? 180.0f : 0.0f);
    }
    // Asks for the next update, which brings process_event back here; without it the caret would
    // stop following the list.
    queue_update();
}

void Select::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            set_style_enabled("focus", active);
            // The wrapper's copy drives the focus border, so the two must change together.
            wrapper->set_style_enabled("focus", active);
            break;
        }
        case EventType::Hover:
        case EventType::Enable:
            detail::show_pointer_state(*this, event);
            break;
        case EventType::Text:
            change(std::get<EventText>(event.variant).text);
            break;
        case EventType::Update:
            follow_list();
            break;
        default:
            break;
    }
}

}  // namespace vantorui
