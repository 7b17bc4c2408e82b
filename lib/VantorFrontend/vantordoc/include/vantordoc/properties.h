#pragma once

// What the engine knows about each property (name, inheritance, initial value, keywords and
// parsers), a sorted property dictionary, and the registry of value parsers.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantordoc/property.h"
#include "vantordoc/string_map.h"

namespace vantordoc {

struct KeywordName {
    std::string_view name;
    int value;
};

struct PropertyDefinition {
    PropertyId id;
    std::string_view name;
    bool inherited;
    Property initial;
    std::vector<KeywordName> keywords;      // matched first, ignoring case
    std::vector<std::string_view> parsers;  // registry names, tried in order after the keywords
    // A change can move or size a box. The others (colours, opacity, image colour, transforms,
    // visibility, cursor, pointer events, focus and navigation) only paint and input read.
    bool affects_layout = true;
};

const PropertyDefinition* find_property(PropertyId id);
const PropertyDefinition* find_property(std::string_view name);
std::span<const PropertyDefinition> all_properties();

// Properties by id, kept sorted so iteration runs in id order.
class PropertyDictionary {
public:
    using Entry = std::pair<PropertyId, Property>;

    void set(PropertyId id, Property value);
    bool remove(PropertyId id);
    const Property* get(PropertyId id) const;
    void merge(const PropertyDictionary& other);  // other's values win

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    friend bool operator==(const PropertyDictionary&, const PropertyDictionary&) = default;

private:
    std::vector<Entry> entries_;
};

// Parses the text of one value into a property; false leaves `out` as it was.
using PropertyParseFunction = std::function<bool(std::string_view value, Property& out)>;

// Named value parsers ("number", "length", "length_percent", "color", "string", "transform",
// "font_weight"). Property definitions refer to parsers by name, so replacing a parser changes
// how every property that uses it reads its values.
class PropertyParserRegistry {
public:
    PropertyParserRegistry();
    PropertyParserRegistry(const PropertyParserRegistry&) = delete;
    PropertyParserRegistry& operator=(const PropertyParserRegistry&) = delete;

    // The registry that style sheets use unless they are given another one.
    static PropertyParserRegistry& standard();

    // Swaps in a new parse function and returns the previous one; an unknown name changes nothing
    // and returns an empty function.
    PropertyParseFunction replace(std::string_view parser_name, PropertyParseFunction parse);
    bool has_parser(std::string_view parser_name) const;

    // One value of one property: its keywords, then its parsers in order.
    bool parse_value(const PropertyDefinition& property, std::string_view value, Property& out) const;

    // One declaration, a property or a shorthand (margin, border, background, flex, border-radius,
    // overflow, gap), into `out`. On failure `out` is unchanged and `error` says why.
    bool parse_declaration(std::string_view name, std::string_view value, PropertyDictionary& out,
                           std::string& error) const;

private:
    const PropertyParseFunction* find(std::string_view parser_name) const;

    StringMap<PropertyParseFunction> parsers_;
};

// The CSS colour syntax: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba() with alpha 0..1 or a
// percentage, and the CSS basic colour names with transparent.
std::optional<Colour> parse_css_colour(std::string_view text);

}  // namespace vantordoc
