/*
 * Supplies the interface's basic building blocks (text, pictures, flex boxes and scroll areas) and
 * two colour helpers. The constructors hand a tag name and an event mask to Element and then set
 * the starting properties, so callers need no separate setup step. The colour helpers keep no
 * state: the pulse takes its phase from the UI clock and passes it as the blend factor to the
 * linear interpolation between two theme colours.
 */
#include "vantorui/basic_elements.h"

#include <algorithm>
#include <cmath>

#include "vantorui/ui_clock.h"

namespace vantorui {

namespace {

void apply_label_style(Label& label, LabelStyle style) {
    using theme::Typography;
    // The order must follow the numeric values of LabelStyle, since the style itself is the index.
    // A value past the end sets no typography at all.
    constexpr Typography presets[] = {Typography::Label4, Typography::Body, Typography::Label2, Typography::Heading3};
    if (const auto index = static_cast<std::size_t>(style); index < std::size(presets)) {
        label.set_typography(presets[index]);
    }
}

}  // namespace

Label::Label(ResourceId resource_id, Element* parent, LabelStyle style)
    : Element(resource_id, parent, 0, "div", true) {
    apply_label_style(*this, style);
}

Label::Label(ResourceId resource_id, Element* parent, const std::string& text, LabelStyle style)
    : Label(resource_id, parent, style) {
    set_text(text);
}

Label::Label(ResourceId resource_id, Element* parent, const std::string& text, theme::Typography typography)
    : Element(resource_id, parent, 0, "div", true) {
    set_typography(typography);
    set_text(text);
}

Label::~Label() = default;

Svg::Svg(ResourceId resource_id, Element* parent, std::string_view source)
    : Element(resource_id, parent, 0, "svg", false) {
    set_src(source);
}

Svg::~Svg() = default;

Image::Image(ResourceId resource_id, Element* parent, std::string_view source)
    : Element(resource_id, parent, 0, "img", false) {
    set_src(source);
}

Image::~Image() = default;

Container::Container(ResourceId resource_id, Element* parent, std::uint32_t flex_direction,
                     std::uint32_t justify_content, std::uint32_t events_enabled)
    : Element(resource_id, parent, events_enabled, "div", false) {
    set_display(5);
    set_flex_direction(flex_direction);
    set_justify_content(justify_content);
}

Container::~Container() = default;

ScrollContainer::ScrollContainer(ResourceId resource_id, Element* parent, ScrollDirection direction)
    : Element(resource_id, parent, 0, "div", false) {
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    constexpr std::uint32_t overflow_auto = 2;
    // Only the chosen axis gets a maximum size and automatic overflow; the overflow of the other
    // axis is not set here.
    switch (direction) {
        case ScrollDirection::Vertical:
            set_max_height(100.0f, Unit::Percent);
            set_overflow_y(overflow_auto);
            break;
        case ScrollDirection::Horizontal:
            set_max_width(100.0f, Unit::Percent);
            set_overflow_x(overflow_auto);
            break;
    }
}

ScrollContainer::~ScrollContainer() = default;

Color get_pulse_color(std::uint32_t period_ms) {
    const auto milliseconds = static_cast<std::uint64_t>(ui_clock_ns() / 1'000'000);
    // The period must not be zero, because it is the divisor here and in the next step.
    const std::uint64_t phase = milliseconds % period_ms;
    // A triangle wave from 1 down to 0 and back. With a period of 1000, phase 0 gives 1
    // (SecondaryL), 250 gives 0.5, 500 gives 0 (Secondary) and 750 gives 0.5 again.
    const float t = std::fabs(static_cast<float>(phase) * 2.0f / static_cast<float>(period_ms) - 1.0f);
    return lerp_color(*theme::get_theme_color(theme::Color::Secondary), *theme::get_theme_color(theme::Color::SecondaryL),
                      t);
}

Color lerp_color(const Color& from, const Color& to, float t) {
    const auto channel = [t](std::uint8_t a, std::uint8_t b) {
        const float value = std::lerp(static_cast<float>(a), static_cast<float>(b), t);
        // A t outside 0 to 1 extrapolates, and converting an out-of-range float to a byte is
        // undefined, hence the clamp. The fraction is cut off: halfway between 0 and 255 is 127.5,
        // stored as 127.
        return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), channel(from.a, to.a)};
}

}  // namespace vantorui
