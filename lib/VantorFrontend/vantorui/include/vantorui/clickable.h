#pragma once

// A plain "div" that turns pointer input into callbacks: clicks, left-button presses and drags,
// keeping its "hover" and "disabled" states. The slider builds its track and handle from it.

#include <functional>
#include <vector>

#include "vantorui/element.h"

namespace vantorui {

class Clickable : public Element {
public:
    Clickable(ResourceId resource_id, Element* parent, bool draggable = false);
    ~Clickable() override;

    // Run with the pointer's position while the element is enabled. A press is the left button
    // going down, before the click that follows its release.
    void add_pressed_callback(std::function<void(float x, float y)> callback);
    void add_dragged_callback(std::function<void(float x, float y, DragPhase phase)> callback);

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Clickable"; }

protected:
    std::vector<std::function<void(float, float)>> clicked_callbacks;  // filled by derived widgets
    std::vector<std::function<void(float, float)>> pressed_callbacks;
    std::vector<std::function<void(float, float, DragPhase)>> dragged_callbacks;
};

}  // namespace vantorui
