/*
 * A text field that keeps its own copy of the text and passes edits on to callbacks. Typed text
 * arrives as a Text event, which replaces the stored string before the callbacks run, while
 * set_text goes the other way and pushes a string into the field. Focus events drive one optional
 * callback and the "focus" border style.
 */
#include "vantorui/value_widgets.h"

namespace vantorui {

namespace {

constexpr float w = theme::border_width;

constexpr std::uint32_t text_input_events = event_mask(EventType::Focus) | event_mask(EventType::Text);

}  // namespace

TextInput::TextInput(ResourceId resource_id, Element* parent, bool text_visible)
    : Element(resource_id, parent, text_input_events, "input", false) {
    if (!text_visible) {
        set_attribute("type", "password");
    }
    set_min_width(60.0f, Unit::Dp);
    set_border_color(theme::Color::TextA50);
    set_border_width(w, Unit::Dp);
    // Border and padding together take 8 dp, whatever the border width.
    set_padding(8.0f - w, Unit::Dp);
    set_border_radius(theme::border_radius_small, Unit::Dp);
    set_focusable(true);
    // Left and Right are left alone: they move the caret.
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_tab_index_auto();
    focus_style.set_border_color(theme::Color::Primary);
    add_style(&focus_style, "focus");
}

TextInput::~TextInput() = default;

// Runs none of the text_changed_callbacks itself; these are called from the Text event.
void TextInput::set_text(std::string_view new_text) {
    text = new_text;
    set_input_text(text);
}

void TextInput::add_text_changed_callback(std::function<void(const std::string&)> callback) {
    text_changed_callbacks.push_back(std::move(callback));
}

void TextInput::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

void TextInput::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            if (focus_callback) {
                focus_callback(active);
            }
            set_style_enabled("focus", active);
            break;
        }
        case EventType::Text:
            text = std::get<EventText>(event.variant).text;
            // Each callback gets the whole text, in the order the callbacks were added.
            for (const auto& callback : text_changed_callbacks) {
                callback(text);
            }
            break;
        default:
            break;
    }
}

}  // namespace vantorui
