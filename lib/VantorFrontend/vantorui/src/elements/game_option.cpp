/*
 * Builds a full-width menu row that holds a text label and runs a callback when clicked. The
 * constructor sets the base look and registers the styles for the hover, focus and disabled
 * states; process_event then handles pointer state, clicks, focus and updates. The title is kept
 * both in the object and in the label, and set_title changes the two together.
 */
#include "vantorui/game_option.h"

#include "widget_states.h"

namespace vantorui {

namespace {

constexpr std::uint32_t option_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                        event_mask(EventType::Hover) | event_mask(EventType::Enable);

}  // namespace

GameOption::GameOption(ResourceId resource_id, Element* parent, const std::string& option_title,
                       std::function<void()> pressed, GameOptionsMenuLayout layout)
    : Element(resource_id, parent, option_events, "button", false),
      title(option_title),
      pressed_callback(std::move(pressed)) {
    set_opacity(1.0f);
    set_cursor(1);
    enable_focus();
    set_display(5);
    set_position(1);
    set_align_items(2);
    // The layout only decides how the label is aligned along the row; the rest of the look is
    // shared.
    switch (layout) {
        case GameOptionsMenuLayout::BottomLeft:
            set_justify_content(0);
            break;
        case GameOptionsMenuLayout::Centered:
            set_justify_content(2);
            break;
        case GameOptionsMenuLayout::BottomRight:
            set_justify_content(1);
            break;
    }
    set_height_auto();
    // With this style on, the row is no tab stop, which matters because find_next_focusable does
    // not look at the enabled flag.
    disabled_style.set_tab_index_none();
    disabled_style.set_cursor(0);

    label = get_current_context().create_element<Label>(this, title, theme::Typography::Label1);

    set_width(100.0f, Unit::Percent);
    set_padding(16.0f, Unit::Dp);
    set_border_radius(theme::border_radius_small, Unit::Dp);
    set_background_color(theme::Color::Transparent);
    set_color(theme::Color::TextDim);
    for (Style* lit : {&hover_style, &focus_style}) {
        lit->set_background_color(theme::Color::Elevated);
        lit->set_color(theme::Color::TextActive);
    }
    // A row can be hovered and disabled at once, so the pair has its own style that repeats the
    // faded, transparent look over the hover background.
    for (Style* faded : {&disabled_style, &hover_disabled_style}) {
        faded->set_opacity(0.5f);
        faded->set_background_color(theme::Color::Transparent);
    }
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&hover_disabled_style, {"hover", "disabled"});
}

GameOption::~GameOption() = default;

void GameOption::set_title(const std::string& new_title) {
    title = new_title;
    label->set_text(title);
}

void GameOption::set_pressed_callback(std::function<void()> pressed) { pressed_callback = std::move(pressed); }

void GameOption::process_event(const Event& event) {
    // Pointer state goes first; a true result means the event is dealt with and the switch is
    // skipped.
    if (detail::show_pointer_state(*this, event)) {
        return;
    }
    switch (event.type) {
        case EventType::Click:
            if (is_enabled()) {
                // The callback must be set by the time an enabled row is clicked, as calling an
                // empty std::function throws.
                pressed_callback();
            }
            break;
        case EventType::Focus:
            detail::show_focus(*this, std::get<EventFocus>(event.variant).active);
            break;
        case EventType::Update:
            detail::pulse_focus_text(*this, focus_style);
            break;
        default:
            break;
    }
}

}  // namespace vantorui
