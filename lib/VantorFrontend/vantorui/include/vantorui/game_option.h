#pragma once

// One entry of the launcher's game options menu: a full-width row with a large title that runs
// a callback when pressed, lights up on hover and focus, and pulses its title while focused.

#include <cstdint>
#include <functional>
#include <string>

#include "vantorui/basic_elements.h"

namespace vantorui {

// Where the launcher's entries sit: justify-content flex-start, center and flex-end.
enum class GameOptionsMenuLayout : std::uint32_t { BottomLeft = 0, Centered = 1, BottomRight = 2 };

class GameOption : public Element {
public:
    // A layout outside the three sets no justify-content (the title sits at the start).
    GameOption(ResourceId resource_id, Element* parent, const std::string& title, std::function<void()> pressed,
               GameOptionsMenuLayout layout);
    ~GameOption() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "GameOption"; }

    void set_title(const std::string& title);
    const std::string& get_title() const { return title; }
    void set_pressed_callback(std::function<void()> pressed);

private:
    std::string title;
    std::function<void()> pressed_callback;
    Label* label = nullptr;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    Style hover_disabled_style{no_resource};
};

}  // namespace vantorui
