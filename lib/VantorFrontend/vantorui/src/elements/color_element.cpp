/*
 * Teaches the document engine to read colours by theme name and provides an inline element
 * coloured by its attributes. The parser looks at the start of a value to choose between hex
 * digits, the rgb forms and the name table, and gives an empty result for what it cannot read.
 * Installing it replaces the registry's "color" parser. The element skips parsing: an attribute
 * name is matched against a short list and the theme colour is set directly as a property.
 */
#include "vantorui/color_element.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "vantordoc/document.h"
#include "vantordoc/properties.h"
#include "vantorui/element.h"
#include "vantorui/theme.h"

namespace vantorui {

namespace {

using vantordoc::Colour;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string to_lower(std::string_view text) {
    std::string lower{text};
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

Colour engine_colour(const Color& color) { return {color.r, color.g, color.b, color.a}; }

// The names by lower-case text: the basic colours, then the theme's, which replace "white" and
// "transparent" with its own values.
const std::unordered_map<std::string, Colour>& keyword_colours() {
    // Built once, on first use. The theme's values are copied at that moment, so a later change to
    // the theme would not reach the table.
    static const std::unordered_map<std::string, Colour> table = [] {
        std::unordered_map<std::string, Colour> names{
            {"black", {0, 0, 0, 255}},       {"silver", {192, 192, 192, 255}},    {"gray", {128, 128, 128, 255}},
            {"grey", {128, 128, 128, 255}},  {"white", {255, 255, 255, 255}},     {"maroon", {128, 0, 0, 255}},
            {"red", {255, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},      {"purple", {128, 0, 128, 255}},
            {"fuchsia", {255, 0, 255, 255}}, {"green", {0, 128, 0, 255}},         {"lime", {0, 255, 0, 255}},
            {"olive", {128, 128, 0, 255}},   {"yellow", {255, 255, 0, 255}},      {"navy", {0, 0, 128, 255}},
            {"blue", {0, 0, 255, 255}},      {"teal", {0, 128, 128, 255}},        {"aqua", {0, 255, 255, 255}},
            {"transparent", {0, 0, 0, 0}},   {"whitesmoke", {245, 245, 245, 255}},
        };
        for (std::uint32_t index = 0; index < theme::color_count; ++index) {
            const auto color = static_cast<theme::Color>(index);
            // Keys must be lower case because parse() lowers the text before looking it up. Plain
            // insertion would keep the basic entry where the names collide.
            names.insert_or_assign(to_lower(theme::get_theme_color_name(color)),
                                   engine_colour(*theme::get_theme_color(color)));
        }
        return names;
    }();
    return table;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// After the "#": 3 or 4 digits, each doubled, or 6 or 8; red, green, blue, then alpha.
std::optional<Colour> parse_hex(std::string_view digits) {
    const bool doubled = digits.size() == 3 || digits.size() == 4;
    // Checking the length first also keeps the loop below within the eight slots of the array.
    if (!doubled && digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    std::array<int, 8> values{};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        values[i] = hex_digit(digits[i]);
        if (values[i] < 0) {
            return std::nullopt;
        }
    }
    // Alpha starts at 255, so forms without alpha digits come out opaque.
    std::array<std::uint8_t, 4> bytes{0, 0, 0, 255};
    const std::size_t count = doubled ? digits.size() : digits.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        // In the short form one digit serves as both halves: "f80" gives 255, 136 and 0. In the
        // long form digits pair up, so "80" is 8 * 16 + 0 = 128.
        const int high = values[doubled ? i : 2 * i];
        const int low = values[doubled ? i : 2 * i + 1];
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Colour{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// The number at the start of the text, 0 when there is none.
float leading_float(std::string_view text) {
    float value = 0.0f;
    // On failure from_chars leaves the value alone, so it stays 0. Trailing text is ignored:
    // "50abc" reads as 50.
    std::from_chars(text.data(), text.data() + text.size(), value);
    // NaN would pass through std::clamp unchanged, and converting it to a byte is undefined.
    // Infinity needs no such test, since clamping handles it.
    return std::isnan(value) ? 0.0f : value;
}

// The integer at the start of the text, 0 when there is none; saturated far beyond a byte.
long leading_integer(std::string_view text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        at = 1;
    }
    long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Capping at every digit keeps a long run of digits from overflowing, and the caller's
        // clamp to 255 gives the same byte either way.
        value = std::min(value * 10 + (text[at] - '0'), 100000L);
    }
    return negative ? -value : value;
}

std::uint8_t clamped_byte(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

// A percentage of 255, truncated; else `plain` reads the part.
template <typename Plain>
std::uint8_t component(std::string_view part, Plain plain) {
    if (part.ends_with('%')) {
        // "50%" gives 127.5, cut to 127; values above 100% clamp to 255.
        return clamped_byte(leading_float(part.substr(0, part.size() - 1)) * 2.55f);
    }
    return plain(part);
}

std::optional<Colour> parse_rgb(std::string_view value) {
    const std::size_t open = value.find('(');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view inner = value.substr(open + 1);
    // A missing closing bracket is tolerated: the text then simply runs to the end.
    if (const std::size_t close = inner.rfind(')'); close != std::string_view::npos) {
        inner = inner.substr(0, close);
    }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = inner.find(',', start);
        // For the last part comma is npos, and npos - start is still larger than what remains, so
        // substr stops at the end of the text. An empty part is kept and later reads as 0.
        parts.push_back(trim(inner.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // The letter after "rgb" decides how many parts are required; three with rgba or four with rgb
    // is rejected. For example, "rgba(255, 50%, 0, 0.5)" gives 255, 127, 0 and 127.
    const bool has_alpha = value.size() > 3 && value[3] == 'a';
    if (parts.size() != (has_alpha ? 4u : 3u)) {
        return std::nullopt;
    }
    const auto integer = [](std::string_view part) {
        return static_cast<std::uint8_t>(std::clamp(leading_integer(part), 0L, 255L));
    };
    // The alpha is a fraction of 255, so the 255 that rgb() stands for stays opaque after clamping.
    const auto fraction = [](std::string_view part) { return clamped_byte(leading_float(part) * 255.0f); };
    return Colour{component(parts[0], integer), component(parts[1], integer), component(parts[2], integer),
                  has_alpha ? component(parts[3], fraction) : std::uint8_t{255}};
}

}  // namespace

std::optional<Colour> PropertyParserColorHack::parse(std::string_view value) {
    if (value.empty()) {
        return std::nullopt;
    }
    if (value.front() == '#') {
        return parse_hex(value.substr(1));
    }
    // The prefix is compared as written; only the names further down ignore case.
    if (value.starts_with("rgb")) {
        return parse_rgb(value);
    }
    const auto& names = keyword_colours();
    if (const auto found = names.find(to_lower(value)); found != names.end()) {
        return found->second;
    }
    return std::nullopt;
}

bool PropertyParserColorHack::operator()(std::string_view value, vantordoc::Property& out) const {
    const std::optional<Colour> colour = parse(value);
    if (colour) {
        // The output is written only on success, so a rejected value leaves the caller's property
        // untouched.
        out = vantordoc::Property::colour(*colour);
    }
    return colour.has_value();
}

void install_color_parser(vantordoc::PropertyParserRegistry& registry) {
    registry.replace("color", PropertyParserColorHack{});
}

void install_color_parser() { install_color_parser(vantordoc::PropertyParserRegistry::standard()); }

// ElementColor -----------------------------------------------------------------------------------

namespace {

struct AttributeColor {
    std::string_view name;
    theme::Color color;
};
constexpr std::array<AttributeColor, 5> attribute_colors{{
    {"primary", theme::Color::Primary},
    {"secondary", theme::Color::Secondary},
    {"warning", theme::Color::Warning},
    {"danger", theme::Color::Danger},
    {"success", theme::Color::Success},
}};

}  // namespace

ElementColor::ElementColor(std::string tag) : vantordoc::Element(std::move(tag)) {
    set_property(vantordoc::PropertyId::Display, vantordoc::Property::keyword(vantordoc::Display::Inline));
}

void ElementColor::on_attribute_change(const std::vector<std::string>& names) {
    vantordoc::Element::on_attribute_change(names);
    for (const std::string& name : names) {
        for (const AttributeColor& entry : attribute_colors) {
            // Only the attribute's name counts, its value is not read. If several colour names
            // arrive in one call, the last in the list wins because each overwrites the same
            // property.
            if (name == entry.name) {
                set_property(vantordoc::PropertyId::Color,
                             vantordoc::Property::colour(engine_colour(*theme::get_theme_color(entry.color))));
            }
        }
    }
}

void register_color_element(vantordoc::ElementFactory& factory) {
    factory.register_instancer("vantor-color",
                               [](std::string_view tag) { return std::make_unique<ElementColor>(std::string{tag}); });
}

}  // namespace vantorui
