#pragma once

// The menus' on/off switch: a rounded track whose knob slides right when the switch is on, in a
// small (64 x 36 dp) and a large (144 x 72 dp) size; and a switch with an icon at each end. A
// click flips the state, animates the knob at 740 dp/s on the UI clock and runs the checked
// callbacks; setting the state from code jumps and runs none.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "vantorui/basic_elements.h"
#include "vantorui/pseudo_border.h"

namespace vantorui {

// The four colours of one state of the switch.
struct TogglePalette {
    theme::Color outline;
    theme::Color background;  // while hovered or focused
    theme::Color knob;
    theme::Color knob_disabled;
};

class Toggle : public Element {
public:
    Toggle(ResourceId resource_id, Element* parent, bool large);
    ~Toggle() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Toggle"; }

    virtual TogglePalette get_unchecked_palette() const;
    virtual TogglePalette get_checked_palette() const;
    // Nothing when the state stays and force is off. Animated: the knob slides from where it is.
    virtual void set_checked_full(bool checked, bool animate, bool force, bool run_callbacks);

    void set_checked(bool new_checked) { set_checked_full(new_checked, false, false, false); }
    bool is_checked() const { return checked; }
    void add_checked_callback(std::function<void(bool)> callback);
    // Focus gained and lost, for the owner that describes what the switch is for.
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

    // The knob's left offset as drawn now, dp.
    float get_knob_position() const { return knob_position; }
    float knob_target() const;

protected:
    enum Group { Unchecked = 0, Checked = 1 };
    // Colours one state group of the three parts.
    void apply_palette(Group group, const TogglePalette& palette);

    bool large;
    bool checked = false;

private:
    // Per part: the state styles of one group. The unchecked group's resting look is the part's
    // own style, so its `base` stays unused.
    struct StateStyles {
        Style base{no_resource};
        Style hover{no_resource};
        Style focus{no_resource};
        Style disabled{no_resource};
    };
    struct PartStyles {
        std::array<StateStyles, 2> groups;
    };

    void attach_styles(Element& part, PartStyles& styles);
    void set_part_state(std::string_view state, bool on);
    void animate_knob();

    Element* knob = nullptr;
    PseudoBorder* track = nullptr;
    FocusBorder* focus_ring = nullptr;
    float knob_position = 0.0f;
    std::int64_t last_animation_ns = 0;
    std::vector<std::function<void(bool)>> checked_callbacks;
    std::function<void(bool)> focus_callback;
    PartStyles toggle_styles;
    PartStyles knob_styles;
    PartStyles track_styles;
};

// Off icon at the left end, on icon at the right; the one for the current state at full opacity,
// the other at half.
class IconToggle : public Toggle {
public:
    IconToggle(ResourceId resource_id, Element* parent, std::string_view off_icon, std::string_view on_icon,
               bool large);
    ~IconToggle() override;

    std::string_view get_type_name() const override { return "IconToggle"; }
    TogglePalette get_unchecked_palette() const override;
    void set_checked_full(bool checked, bool animate, bool force, bool run_callbacks) override;

private:
    void show_icons();

    Svg* off_icon = nullptr;
    Svg* on_icon = nullptr;
};

}  // namespace vantorui
