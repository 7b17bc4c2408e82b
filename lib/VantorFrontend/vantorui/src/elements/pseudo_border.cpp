#include "vantorui/pseudo_border.h"

#include "vantorui/basic_elements.h"

namespace vantorui {

PseudoBorder::PseudoBorder(ResourceId resource_id, Element* parent, bool inset, float width, float spread)
    : Element(resource_id, parent, 0, "div", false) {
    const float border = width > 0.0f ? width : theme::border_width;
    set_border_width(border, Unit::Dp);
    set_position(0);
    set_pointer_events(false);
    set_inset(inset ? border : -(border + spread), Unit::Dp);
}

PseudoBorder::~PseudoBorder() = default;

FocusBorder::FocusBorder(ResourceId resource_id, Element* parent, bool large)
    : PseudoBorder(resource_id, parent, false, 2.0f * theme::border_width,
                   (large ? 4.0f : 2.0f) * theme::border_width) {
    set_border_color(theme::Color::PrimaryL, 0);
}

FocusBorder::~FocusBorder() = default;

void FocusBorder::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    // A control that was disabled while it had the focus (Apply, once pressed) keeps the focus
    // but is no place to act on: it shows no focus.
    if (parent != nullptr && parent->is_style_enabled("focus") && parent->is_enabled()) {
        set_border_color(get_pulse_color(focus_pulse_period_ms));
    } else {
        set_border_color(theme::Color::PrimaryL, 0);
    }
    queue_update();
}

}  // namespace vantorui
