#pragma once

// Theme colours in style sheets and texts. The colour parser takes the place of the engine's
// "color" parser, so every colour property, in a sheet or set from text, also reads the 93 theme
// colours by name (any case) and the alpha of rgba() as a fraction. The "vantor-color" element
// colours its text with the theme colour its attribute names ("<vantor-color primary>On
// </vantor-color>"). Both are installed once at UI set-up, before any document is loaded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantordoc/element.h"
#include "vantordoc/property.h"

namespace vantordoc {
class ElementFactory;
class PropertyParserRegistry;
}  // namespace vantordoc

namespace vantorui {

// The UI's colour syntax: #rgb, #rgba, #rrggbb, #rrggbbaa; rgb(r, g, b) and rgba(r, g, b, a)
// with components as integers or percentages and the alpha as a fraction or a percentage, each
// clamped to 0-255; else a name: the basic CSS colours, whitesmoke, transparent and the theme's
// colours, ignoring ASCII case.
class PropertyParserColorHack {
public:
    bool operator()(std::string_view value, vantordoc::Property& out) const;
    static std::optional<vantordoc::Colour> parse(std::string_view value);
};

// Replaces the registry's "color" parser (by default the one every style sheet uses).
void install_color_parser(vantordoc::PropertyParserRegistry& registry);
void install_color_parser();

// An inline element; the attributes "primary", "secondary", "warning", "danger" and "success"
// give its text that theme colour (their values are not read).
class ElementColor final : public vantordoc::Element {
public:
    explicit ElementColor(std::string tag);

protected:
    void on_attribute_change(const std::vector<std::string>& names) override;
};

// "vantor-color" in the factory of the engine context the UI's documents live in.
void register_color_element(vantordoc::ElementFactory& factory);

}  // namespace vantorui
