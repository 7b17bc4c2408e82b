/*
 * Turns pointer input on a plain element into callbacks with coordinates, for a mouse button going
 * down, for a completed click and for dragging. Hover and enabled-state events go to the shared
 * pointer-state helper first, and what it handles goes no further. A disabled element keeps
 * receiving events but runs none of its callbacks.
 */
#include "vantorui/clickable.h"

#include "widget_states.h"

namespace vantorui {

namespace {

constexpr std::uint32_t pointer_events =
    event_mask(EventType::Click) | event_mask(EventType::Hover) | event_mask(EventType::Enable) |
    event_mask(EventType::MouseButton);

}  // namespace

Clickable::Clickable(ResourceId resource_id, Element* parent, bool draggable)
    : Element(resource_id, parent, pointer_events | (draggable ? event_mask(EventType::Drag) : 0u), "div", false) {
    set_cursor(1);
    if (draggable) {
        set_drag(1);
    }
}

Clickable::~Clickable() = default;

void Clickable::add_pressed_callback(std::function<void(float x, float y)> callback) {
    pressed_callbacks.push_back(std::move(callback));
}

void Clickable::add_dragged_callback(std::function<void(float x, float y, DragPhase phase)> callback) {
    dragged_callbacks.push_back(std::move(callback));
}

void Clickable::process_event(const Event& event) {
    if (detail::show_pointer_state(*this, event)) {
        return;
    }
    switch (event.type) {
        case EventType::Click:
            if (is_enabled()) {
                const auto& click = std::get<EventClick>(event.variant);
                for (const auto& callback : clicked_callbacks) {
                    callback(click.x, click.y);
                }
            }
            break;
        case EventType::Drag:
            if (is_enabled()) {
                const auto& drag = std::get<EventDrag>(event.variant);
                for (const auto& callback : dragged_callbacks) {
                    callback(drag.x, drag.y, drag.phase);
                }
            }
            break;
        case EventType::MouseButton:
            if (const auto& button = std::get<EventMouseButton>(event.variant);
                is_enabled() && button.pressed && button.button == 0) {
                for (const auto& callback : pressed_callbacks) {
                    callback(button.x, button.y);
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace vantorui
