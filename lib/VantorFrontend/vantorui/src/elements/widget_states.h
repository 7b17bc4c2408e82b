#pragma once

// The state changes the interactive widgets share.

#include "vantorui/basic_elements.h"
#include "vantorui/element.h"

namespace vantorui::detail {

// Hover shows only on an enabled widget.
inline void show_hover(Element& element, bool hovered) {
    element.set_style_enabled("hover", hovered && element.is_enabled());
}

// Enabled: "disabled" off, the pointer cursor, focusable; disabled: the reverse, with the default
// cursor.
inline void show_enabled(Element& element, bool enabled) {
    element.set_style_enabled("disabled", !enabled);
    element.set_cursor(enabled ? 1 : 0);
    element.set_focusable(enabled);
}

// The focus shows through the "focus" state; a gained one starts the pulse at the next update.
inline void show_focus(Element& element, bool active) {
    element.set_style_enabled("focus", active);
    if (active) {
        element.queue_update();
    }
}

// While the widget is focused, its focus style's text pulses; each update queues the next.
inline void pulse_focus_text(Element& element, Style& focus_style) {
    if (element.is_style_enabled("focus")) {
        focus_style.set_color(get_pulse_color(focus_pulse_period_ms));
        element.apply_styles();
        element.queue_update();
    }
}

// Hover and Enable as every interactive widget shows them; false for the other events.
inline bool show_pointer_state(Element& element, const Event& event) {
    switch (event.type) {
        case EventType::Hover:
            show_hover(element, std::get<EventHover>(event.variant).active);
            return true;
        case EventType::Enable:
            show_enabled(element, std::get<EventEnable>(event.variant).active);
            return true;
        default:
            return false;
    }
}

}  // namespace vantorui::detail
