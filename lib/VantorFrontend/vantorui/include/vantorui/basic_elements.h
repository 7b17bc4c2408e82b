#pragma once

// The passive widgets the others are built from: a text label, an svg icon, an image, a flex
// container and a scrolling box; and the colour that focused widgets pulse with.
//
// Widget conventions: every widget is made through `ContextId::create_element` in the open
// context and makes its children the same way; lengths are dp, colours theme colours; state
// styles are members (resource id 0xFFFFFFFF, not context resources) added with `add_style`.

#include <cstdint>
#include <string>
#include <string_view>

#include "vantorui/element.h"

namespace vantorui {

// Typography presets Label4, Body, Label2 and Heading3; other values set none, so the label
// inherits its parent's text look.
enum class LabelStyle : std::uint32_t { Small = 0, Normal = 1, Large = 2, Header = 3 };

class Label : public Element {
public:
    Label(ResourceId resource_id, Element* parent, LabelStyle style);
    Label(ResourceId resource_id, Element* parent, const std::string& text, LabelStyle style);
    Label(ResourceId resource_id, Element* parent, const std::string& text, theme::Typography typography);
    ~Label() override;
    std::string_view get_type_name() const override { return "Label"; }
};

// An icon from an SVG file ("icons/Caret.svg", relative to the assets folder), tinted by its
// image colour, else its text colour. Its natural size is the file's.
class Svg : public Element {
public:
    Svg(ResourceId resource_id, Element* parent, std::string_view source);
    ~Svg() override;
    std::string_view get_type_name() const override { return "Svg"; }
};

// An image by file path or by the name it was queued under with the render interface.
class Image : public Element {
public:
    Image(ResourceId resource_id, Element* parent, std::string_view source);
    ~Image() override;
    std::string_view get_type_name() const override { return "ImageView"; }
};

// A flex box. Direction: 0 row, 1 column, 2 row-reverse, 3 column-reverse; justify-content:
// 0 flex-start, 1 flex-end, 2 center, 3 space-between, 4 space-around, 5 space-evenly.
class Container : public Element {
public:
    Container(ResourceId resource_id, Element* parent, std::uint32_t flex_direction, std::uint32_t justify_content,
              std::uint32_t events_enabled = 0);
    ~Container() override;
    std::string_view get_type_name() const override { return "Container"; }
};

enum class ScrollDirection : std::uint32_t { Horizontal = 0, Vertical = 1 };

// Fills its parent and scrolls its overflow in one direction; another direction value fills the
// parent without scrolling.
class ScrollContainer : public Element {
public:
    ScrollContainer(ResourceId resource_id, Element* parent, ScrollDirection direction);
    ~ScrollContainer() override;
    std::string_view get_type_name() const override { return "ScrollContainer"; }
};

// SecondaryL at the start of each period, Secondary at its middle, by the UI clock
// (`ui_clock.h`). The period must not be 0; focused widgets pulse with `focus_pulse_period_ms`.
Color get_pulse_color(std::uint32_t period_ms);
inline constexpr std::uint32_t focus_pulse_period_ms = 750;

// Each byte from + t x (to - from), truncated.
Color lerp_color(const Color& from, const Color& to, float t);

}  // namespace vantorui
