/*
 * Describes the supported style properties in one table and turns declaration text into typed
 * values held in a PropertyDictionary. parse_declaration trims the text, expands shorthands into
 * longhands and hands the pieces to parse_value, which tries a property's keywords first and then
 * its named parsers in their listed order. The property table is built on first use and read by id
 * or by name through find_property. Parsers sit in a registry under names that the table refers
 * to, so replacing one affects the properties that list it. Dictionary entries stay sorted by id,
 * and lookups depend on that order.
 */
#include "vantordoc/properties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "text_util.h"

namespace vantordoc {

namespace {

using Keywords = std::vector<KeywordName>;
using Parsers = std::vector<std::string_view>;

// These globals are constructed at program start and copied by make_definitions, so the table may
// be requested only once they have been initialised.
const Keywords kAuto = {{"auto", kAutoKeyword}};
const Keywords kNone = {{"none", kNoneKeyword}};
// Here none and auto carry 0 and 1 rather than kNoneKeyword and kAutoKeyword. The numbers have to
// agree with the Nav enumerators, since the initial value of these properties comes from that
// enum.
const Keywords kNavKeywords = {{"none", 0}, {"auto", 1}};
const Parsers kLengthPercent = {"length_percent"};
const Parsers kLength = {"length"};
const Parsers kColour = {"color"};
const Parsers kNumber = {"number"};
const Parsers kString = {"string"};
const Parsers kNoParsers = {};

// The name is a view; the string literals passed in live for the whole program, as the name index
// needs. affects_layout is not passed here, so it keeps its default until no_layout clears it.
PropertyDefinition define(PropertyId id, std::string_view name, bool inherited, Property initial, Keywords keywords,
                          Parsers parsers) {
    return PropertyDefinition{id, name, inherited, std::move(initial), std::move(keywords), std::move(parsers)};
}

// The order of the push_back calls is free, because the list is sorted before it is returned. Each
// parser name must be one that the PropertyParserRegistry constructor registers: parse_value skips
// a name it can't find, so a misspelt one would only show up as rejected values.
std::vector<PropertyDefinition> make_definitions() {
    using P = PropertyId;
    const Colour black{0, 0, 0, 255};
    const Colour transparent{0, 0, 0, 0};
    const Colour white{255, 255, 255, 255};
    std::vector<PropertyDefinition> d;
    // Margins accept auto but start at 0px, unlike the properties made by the offset helper, which
    // start at auto.
    auto margin = [&](P id, std::string_view name) {
        d.push_back(define(id, name, false, Property::px(0), kAuto, kLengthPercent));
    };
    margin(P::MarginTop, "margin-top");
    margin(P::MarginRight, "margin-right");
    margin(P::MarginBottom, "margin-bottom");
    margin(P::MarginLeft, "margin-left");
    // Takes no keywords, so a word such as auto is refused. Radii, minimum sizes and gaps reuse
    // this helper.
    auto length = [&](P id, std::string_view name) {
        d.push_back(define(id, name, false, Property::px(0), {}, kLengthPercent));
    };
    length(P::PaddingTop, "padding-top");
    length(P::PaddingRight, "padding-right");
    length(P::PaddingBottom, "padding-bottom");
    length(P::PaddingLeft, "padding-left");
    // The first element is spelled out as std::pair because it alone fixes the element type of the
    // braced list; the bare braces after it can't be deduced. Border widths use kLength, so
    // percentages are refused.
    for (auto [id, name] : {std::pair{P::BorderTopWidth, "border-top-width"},
                            {P::BorderRightWidth, "border-right-width"},
                            {P::BorderBottomWidth, "border-bottom-width"},
                            {P::BorderLeftWidth, "border-left-width"}}) {
        d.push_back(define(id, name, false, Property::px(0), {}, kLength));
    }
    for (auto [id, name] : {std::pair{P::BorderTopColor, "border-top-color"},
                            {P::BorderRightColor, "border-right-color"},
                            {P::BorderBottomColor, "border-bottom-color"},
                            {P::BorderLeftColor, "border-left-color"}}) {
        d.push_back(define(id, name, false, Property::colour(black), {}, kColour));
    }
    length(P::BorderTopLeftRadius, "border-top-left-radius");
    length(P::BorderTopRightRadius, "border-top-right-radius");
    length(P::BorderBottomRightRadius, "border-bottom-right-radius");
    length(P::BorderBottomLeftRadius, "border-bottom-left-radius");
    // The number beside each keyword is what gets stored, so it must equal the matching Display
    // enumerator, which also supplies the initial value. The same holds for the other enum-backed
    // lists below.
    d.push_back(define(P::Display, "display", false, Property::keyword(Display::Inline),
                       {{"none", 0},
                        {"block", 1},
                        {"inline", 2},
                        {"inline-block", 3},
                        {"flow-root", 4},
                        {"flex", 5},
                        {"inline-flex", 6},
                        {"table", 7},
                        {"inline-table", 8},
                        {"table-row", 9},
                        {"table-row-group", 10},
                        {"table-column", 11},
                        {"table-column-group", 12},
                        {"table-cell", 13}},
                       kNoParsers));
    d.push_back(define(P::Position, "position", false, Property::keyword(Position::Static),
                       {{"absolute", 0}, {"relative", 1}, {"static", 2}, {"fixed", 3}}, kNoParsers));
    // For properties whose initial value is auto; width, height and flex-basis are built with it
    // too.
    auto offset = [&](P id, std::string_view name) {
        d.push_back(define(id, name, false, Property::keyword(kAutoKeyword), kAuto, kLengthPercent));
    };
    offset(P::Top, "top");
    offset(P::Right, "right");
    offset(P::Bottom, "bottom");
    offset(P::Left, "left");
    d.push_back(define(P::BoxSizing, "box-sizing", false, Property::keyword(BoxSizing::ContentBox),
                       {{"content-box", 0}, {"border-box", 1}}, kNoParsers));
    offset(P::Width, "width");
    length(P::MinWidth, "min-width");
    d.push_back(define(P::MaxWidth, "max-width", false, Property::keyword(kNoneKeyword), kNone, kLengthPercent));
    offset(P::Height, "height");
    length(P::MinHeight, "min-height");
    d.push_back(define(P::MaxHeight, "max-height", false, Property::keyword(kNoneKeyword), kNone, kLengthPercent));
    // A unitless line height is a multiple of the font size, so numbers are read before lengths.
    d.push_back(define(P::LineHeight, "line-height", true, Property::number(1.2f), {}, {"number", "length_percent"}));
    const Keywords overflow = {{"visible", 0}, {"hidden", 1}, {"auto", 2}, {"scroll", 3}};
    d.push_back(define(P::OverflowX, "overflow-x", false, Property::keyword(Overflow::Visible), overflow, kNoParsers));
    d.push_back(define(P::OverflowY, "overflow-y", false, Property::keyword(Overflow::Visible), overflow, kNoParsers));
    d.push_back(define(P::Visibility, "visibility", true, Property::keyword(Visibility::Visible),
                       {{"visible", 0}, {"hidden", 1}}, kNoParsers));
    d.push_back(define(P::BackgroundColor, "background-color", false, Property::colour(transparent), {}, kColour));
    d.push_back(define(P::Color, "color", true, Property::colour(black), {}, kColour));
    d.push_back(define(P::ImageColor, "image-color", false, Property::colour(white), {}, kColour));
    d.push_back(define(P::FontFamily, "font-family", true, Property::string(""), {}, kString));
    d.push_back(define(P::FontStyle, "font-style", true, Property::keyword(FontStyle::Normal),
                       {{"normal", 0}, {"italic", 1}}, kNoParsers));
    // The keyword number is the weight itself, and the font_weight parser also yields a keyword.
    // So bold is stored as 700 and the text 650 as 650, and readers deal with a single kind of
    // value.
    d.push_back(define(P::FontWeight, "font-weight", true, Property::keyword(400), {{"normal", 400}, {"bold", 700}},
                       {"font_weight"}));
    d.push_back(define(P::FontSize, "font-size", true, Property::px(16), {}, kLengthPercent));
    d.push_back(define(P::LetterSpacing, "letter-spacing", true, Property::px(0), {}, kLength));
    d.push_back(define(P::TextAlign, "text-align", true, Property::keyword(TextAlign::Left),
                       {{"left", 0}, {"right", 1}, {"center", 2}, {"justify", 3}}, kNoParsers));
    d.push_back(define(P::TextTransform, "text-transform", true, Property::keyword(TextTransform::None),
                       {{"none", 0}, {"capitalize", 1}, {"uppercase", 2}, {"lowercase", 3}}, kNoParsers));
    d.push_back(define(P::WhiteSpace, "white-space", true, Property::keyword(WhiteSpace::Normal),
                       {{"normal", 0}, {"pre", 1}, {"nowrap", 2}, {"pre-wrap", 3}, {"pre-line", 4}}, kNoParsers));
    length(P::RowGap, "row-gap");
    length(P::ColumnGap, "column-gap");
    d.push_back(define(P::Cursor, "cursor", true, Property::string(""), {}, kString));
    d.push_back(define(P::Drag, "drag", false, Property::keyword(Drag::None),
                       {{"none", 0}, {"drag", 1}, {"drag-drop", 2}, {"block", 3}, {"clone", 4}}, kNoParsers));
    d.push_back(define(P::TabIndex, "tab-index", false, Property::keyword(TabIndex::None), {{"none", 0}, {"auto", 1}},
                       kNoParsers));
    d.push_back(define(P::Transform, "transform", false, Property::keyword(kNoneKeyword), kNone, {"transform"}));
    d.push_back(define(P::Opacity, "opacity", false, Property::number(1), {}, kNumber));
    d.push_back(define(P::PointerEvents, "pointer-events", true, Property::keyword(PointerEvents::Auto),
                       {{"none", 0}, {"auto", 1}}, kNoParsers));
    d.push_back(
        define(P::Focus, "focus", true, Property::keyword(Focus::Auto), {{"none", 0}, {"auto", 1}}, kNoParsers));
    d.push_back(define(P::AlignItems, "align-items", false, Property::keyword(AlignItems::Stretch),
                       {{"flex-start", 0}, {"flex-end", 1}, {"center", 2}, {"baseline", 3}, {"stretch", 4}},
                       kNoParsers));
    offset(P::FlexBasis, "flex-basis");
    d.push_back(define(P::FlexDirection, "flex-direction", false, Property::keyword(FlexDirection::Row),
                       {{"row", 0}, {"row-reverse", 1}, {"column", 2}, {"column-reverse", 3}}, kNoParsers));
    d.push_back(define(P::FlexGrow, "flex-grow", false, Property::number(0), {}, kNumber));
    d.push_back(define(P::FlexShrink, "flex-shrink", false, Property::number(1), {}, kNumber));
    d.push_back(define(P::JustifyContent, "justify-content", false, Property::keyword(JustifyContent::FlexStart),
                       {{"flex-start", 0},
                        {"flex-end", 1},
                        {"center", 2},
                        {"space-between", 3},
                        {"space-around", 4},
                        {"space-evenly", 5}},
                       kNoParsers));
    for (auto [id, name] : {std::pair{P::NavUp, "nav-up"},
                            {P::NavRight, "nav-right"},
                            {P::NavDown, "nav-down"},
                            {P::NavLeft, "nav-left"}}) {
        // Text other than none or auto is stored as a string, because parse_string accepts
        // whatever it is given.
        d.push_back(define(id, name, false, Property::keyword(Nav::None), kNavKeywords, kString));
    }
    // Values no box depends on: paint, hit testing and input read them.
    const auto no_layout = [&](std::initializer_list<P> ids) {
        for (PropertyDefinition& definition : d) {
            // Definitions not named in a list below keep the default flag, so a new property that
            // changes no box has to be added to one of these calls.
            if (std::find(ids.begin(), ids.end(), definition.id) != ids.end()) definition.affects_layout = false;
        }
    };
    no_layout({P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor});
    no_layout({P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius, P::BorderBottomLeftRadius});
    no_layout({P::BackgroundColor, P::Color, P::ImageColor, P::Opacity, P::Transform, P::Visibility});
    no_layout({P::Cursor, P::Drag, P::TabIndex, P::PointerEvents, P::Focus});
    no_layout({P::NavUp, P::NavRight, P::NavDown, P::NavLeft});
    // Sorting comes last so that all_properties yields ids in ascending order. It also has to
    // happen before DefinitionTable takes pointers to the elements.
    std::sort(d.begin(), d.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return d;
}

// Owns the definitions and two indexes that point into them. list is declared first and so is
// filled before the constructor body runs; it must not grow or be reordered afterwards, or the
// pointers would go stale.
struct DefinitionTable {
    std::vector<PropertyDefinition> list = make_definitions();
    // Starts as all null pointers, so an id that has no definition is reported as not found.
    std::array<const PropertyDefinition*, kPropertyIdCount> by_id{};
    std::unordered_map<std::string_view, const PropertyDefinition*> by_name;

    // If an id appeared twice, the later definition would win in by_id, while emplace keeps the
    // first entry for a repeated name. Ids and names therefore have to be unique for the two
    // indexes to agree.
    DefinitionTable() {
        for (const PropertyDefinition& definition : list) {
            by_id[static_cast<std::size_t>(definition.id)] = &definition;
            by_name.emplace(definition.name, &definition);
        }
    }
};

// The static local is built on the first call, and the language guarantees that this happens once
// even if several threads arrive together. After that the table is only read.
const DefinitionTable& definitions() {
    static const DefinitionTable table;
    return table;
}

// Value parsers ------------------------------------------------------------------------------

bool parse_number(std::string_view value, Property& out) {
    float number = 0;
    std::size_t used = 0;
    // The whole text has to be consumed: 1.5 is a number, but 12px stops after two characters and
    // fails, which lets a later parser try it.
    if (!text::read_number(value, number, used) || used != value.size()) return false;
    out = Property::number(number);
    return true;
}

// A length: px, dp, or a unitless number taken as px. With `percent`, also a percentage.
bool read_length(std::string_view value, bool percent, Length& out) {
    float number = 0;
    std::size_t used = 0;
    if (!text::read_number(value, number, used)) return false;
    // What read_number did not consume is the unit. For 12px it reads 12 with used at 2, leaving
    // px.
    const std::string_view suffix = value.substr(used);
    if (suffix.empty() || text::equals_ignoring_case(suffix, "px")) {
        out = {number, Unit::Px};
    } else if (text::equals_ignoring_case(suffix, "dp")) {
        out = {number, Unit::Dp};
    } else if (percent && suffix == "%") {
        // The figure is kept as written, so 50% is stored as 50 and not as 0.5.
        out = {number, Unit::Percent};
    } else {
        return false;
    }
    return true;
}

bool parse_length(std::string_view value, bool percent, Property& out) {
    Length length;
    if (!read_length(value, percent, length)) return false;
    out = Property::length(length.value, length.unit);
    return true;
}

// Succeeds for every input: text in matching quotes loses them and its escapes, and other text is
// stored unchanged. A property that lists this parser therefore never rejects a non-empty value.
bool parse_string(std::string_view value, Property& out) {
    // The size test stops a lone quote character from counting as both the opening and the closing
    // one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        std::string unquoted;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            // Drops a backslash and keeps the character after it literally, so "a\"b" becomes a"b.
            // The bound makes sure that character lies before the closing quote; a backslash
            // directly in front of the closing quote is kept as text.
            if (value[i] == '\\' && i + 2 < value.size()) ++i;
            unquoted += value[i];
        }
        out = Property::string(std::move(unquoted));
    } else {
        out = Property::string(std::string(value));
    }
    return true;
}

bool parse_font_weight(std::string_view value, Property& out) {
    float number = 0;
    std::size_t used = 0;
    if (!text::read_number(value, number, used) || used != value.size()) return false;
    // Only whole weights from 1 to 1000 pass: 450 is accepted, while 0, 450.5 and 1001 are
    // refused.
    if (number < 1 || number > 1000 || number != std::floor(number)) return false;
    out = Property::keyword(static_cast<int>(number));
    return true;
}

// One function of a transform list: name "(" arguments ")".
bool read_transform_function(std::string_view item, Transform& transform) {
    const std::size_t open = item.find('(');
    // The search result is tested first, so back() is reached only when item holds at least an
    // opening bracket and can't be empty.
    if (open == std::string_view::npos || item.back() != ')') return false;
    const std::string name = text::to_lower(text::trim(item.substr(0, open)));
    // Subtracting two leaves out both brackets. For scale(2,3) the size is 10 and open is 5, so
    // three characters, 2,3, are split. The subtraction can't wrap, because the closing bracket
    // checked above lies after the opening one.
    const auto arguments = text::split_outside_brackets(item.substr(open + 1, item.size() - open - 2), ',');
    if (name == "translate" && (arguments.size() == 1 || arguments.size() == 2)) {
        Translate2D translate;
        if (!read_length(arguments[0], true, translate.x)) return false;
        // With a single argument only x is read, and y stays at the default of Translate2D.
        if (arguments.size() == 2 && !read_length(arguments[1], true, translate.y)) return false;
        transform.primitives.emplace_back(translate);
        return true;
    }
    if (name == "scale" && (arguments.size() == 1 || arguments.size() == 2)) {
        Property x, y;
        if (!parse_number(arguments[0], x)) return false;
        // A single factor applies to both axes, so scale(2) gives 2 and 2; a second argument
        // replaces y.
        y = x;
        if (arguments.size() == 2 && !parse_number(arguments[1], y)) return false;
        transform.primitives.emplace_back(Scale2D{x.number_value(), y.number_value()});
        return true;
    }
    if (name == "rotate" && arguments.size() == 1) {
        float angle = 0;
        std::size_t used = 0;
        if (!text::read_number(arguments[0], angle, used)) return false;
        const std::string_view unit = arguments[0].substr(used);
        if (text::equals_ignoring_case(unit, "rad")) {
            // Angles are stored in degrees, so radians are converted here: 1.5708rad becomes about
            // 90.
            angle = angle * 180.0f / 3.14159265358979f;
        } else if (!text::equals_ignoring_case(unit, "deg") && !(unit.empty() && angle == 0)) {
            // An angle without a unit is accepted only when it is zero: rotate(0) passes and
            // rotate(45) is refused.
            return false;
        }
        transform.primitives.emplace_back(Rotate2D{angle});
        return true;
    }
    return false;
}

// Splits on spaces outside brackets, so spaces among the arguments don't break a function apart.
// Functions are stored in the order written. One bad function rejects the whole list, and out is
// assigned only at the end, so a failure leaves it untouched.
bool parse_transform(std::string_view value, Property& out) {
    auto transform = std::make_shared<Transform>();
    for (std::string_view item : text::split_outside_brackets(value, ' ')) {
        if (!read_transform_function(item, *transform)) return false;
    }
    if (transform->primitives.empty()) return false;
    out = Property::transform(std::move(transform));
    return true;
}

// Returns -1 for a character that is not a hex digit, which parse_hex_colour uses to reject the
// text.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects the digits without the leading #. Three or four digits are the short form and six or
// eight the full form, the longer of each pair carrying alpha.
std::optional<Colour> parse_hex_colour(std::string_view digits) {
    std::array<int, 8> values{};
    // This check must precede the loop, which would otherwise write past the end of the
    // eight-element array.
    if (digits.size() > values.size()) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        values[i] = hex_digit(digits[i]);
        if (values[i] < 0) return std::nullopt;
    }
    auto byte = [](int high, int low) { return static_cast<std::uint8_t>(high * 16 + low); };
    switch (digits.size()) {
        case 3:
        case 4: {
            // Short digits are doubled: f80 gives 15*16+15 = 255, 8*16+8 = 136 and 0. A missing
            // alpha counts as the digit f, which doubles to 255, fully opaque.
            const int a = digits.size() == 4 ? values[3] : 15;
            return Colour{byte(values[0], values[0]), byte(values[1], values[1]), byte(values[2], values[2]),
                          byte(a, a)};
        }
        case 6:
        case 8: {
            const std::uint8_t a = digits.size() == 8 ? byte(values[6], values[7]) : 255;
            return Colour{byte(values[0], values[1]), byte(values[2], values[3]), byte(values[4], values[5]), a};
        }
        default:
            return std::nullopt;
    }
}

// A component of rgb(): 0..255, or a percentage of 255.
std::optional<std::uint8_t> read_colour_component(std::string_view part, float scale_of_plain) {
    float number = 0;
    std::size_t used = 0;
    if (!text::read_number(part, number, used)) return std::nullopt;
    const std::string_view suffix = part.substr(used);
    if (suffix == "%") {
        // 100% maps to 255, so 20% gives 51.
        number = number * 2.55f;
    } else if (suffix.empty()) {
        // The factor is 1 for colour channels and 255 for alpha, which is written from 0 to 1. An
        // alpha of 0.5 becomes 127.5 and rounds to 128.
        number = number * scale_of_plain;
    } else {
        return std::nullopt;
    }
    // Clamping before the cast keeps the conversion defined, as a float outside the byte range
    // must not be cast. 300 ends as 255 and -5 as 0.
    return static_cast<std::uint8_t>(std::clamp(std::round(number), 0.0f, 255.0f));
}

}  // namespace

// Tries hex notation, then rgb() and rgba(), then the named colours, and returns nullopt when none
// fits. It trims the text itself, so it can be called directly as well as through the color
// parser.
std::optional<Colour> parse_css_colour(std::string_view value) {
    value = text::trim(value);
    if (value.empty()) return std::nullopt;
    if (value.front() == '#') return parse_hex_colour(value.substr(1));
    const std::string lower = text::to_lower(value);
    if (lower.starts_with("rgb(") || lower.starts_with("rgba(")) {
        // Index 3 holds the bracket in rgb( and the letter a in rgba(, so this one character tells
        // the two apart.
        const bool has_alpha = lower[3] == 'a';
        const std::size_t open = lower.find('(');
        if (lower.back() != ')') return std::nullopt;
        const auto parts =
            text::split_outside_brackets(std::string_view(lower).substr(open + 1, lower.size() - open - 2), ',');
        // The count must match the function name: rgb() with an alpha or rgba() without one is
        // refused. Only commas separate components, so rgb(1 2 3) counts as a single part and
        // fails.
        if (parts.size() != (has_alpha ? 4u : 3u)) return std::nullopt;
        Colour colour;
        for (int i = 0; i < 3; ++i) {
            const auto component = read_colour_component(parts[i], 1.0f);
            if (!component) return std::nullopt;
            (i == 0 ? colour.red : i == 1 ? colour.green : colour.blue) = *component;
        }
        if (has_alpha) {
            const auto alpha = read_colour_component(parts[3], 255.0f);
            if (!alpha) return std::nullopt;
            colour.alpha = *alpha;
        }
        return colour;
    }
    // Looked up with the lowercased text, so new keys must be lowercase. The keys are views of
    // literals, which outlive the map.
    static const std::unordered_map<std::string_view, Colour> names = {
        {"black", {0, 0, 0, 255}},      {"silver", {192, 192, 192, 255}}, {"gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}}, {"white", {255, 255, 255, 255}},  {"maroon", {128, 0, 0, 255}},
        {"red", {255, 0, 0, 255}},      {"purple", {128, 0, 128, 255}},   {"fuchsia", {255, 0, 255, 255}},
        {"green", {0, 128, 0, 255}},    {"lime", {0, 255, 0, 255}},       {"olive", {128, 128, 0, 255}},
        {"yellow", {255, 255, 0, 255}}, {"navy", {0, 0, 128, 255}},       {"blue", {0, 0, 255, 255}},
        {"teal", {0, 128, 128, 255}},   {"aqua", {0, 255, 255, 255}},     {"orange", {255, 165, 0, 255}},
        {"transparent", {0, 0, 0, 0}},
    };
    const auto found = names.find(lower);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

// Returns null for an id outside the table and for one without a definition. The pointer refers to
// the static table and stays valid while the program runs.
const PropertyDefinition* find_property(PropertyId id) {
    const auto index = static_cast<std::size_t>(id);
    return index < kPropertyIdCount ? definitions().by_id[index] : nullptr;
}

// The match is exact, so callers must pass the name in lowercase, as parse_declaration does.
// Shorthands such as margin have no entry and give null.
const PropertyDefinition* find_property(std::string_view name) {
    const auto& by_name = definitions().by_name;
    const auto found = by_name.find(name);
    return found == by_name.end() ? nullptr : found->second;
}

std::span<const PropertyDefinition> all_properties() { return definitions().list; }

// PropertyDictionary ------------------------------------------------------------------------

namespace {
// Finds the first entry whose id is not less than the given one, which is either the match or the
// place to insert it. This works only while entries are sorted by id.
auto lower_bound_id(auto& entries, PropertyId id) {
    return std::lower_bound(entries.begin(), entries.end(), id,
                            [](const auto& entry, PropertyId key) { return entry.first < key; });
}
}  // namespace

void PropertyDictionary::set(PropertyId id, Property value) {
    auto it = lower_bound_id(entries_, id);
    // Both tests are needed, since the search can return the end or the next larger id. With ids
    // 2, 5 and 9 stored, looking for 6 lands on 9, and inserting before it keeps the order and one
    // entry per id.
    if (it != entries_.end() && it->first == id) {
        it->second = std::move(value);
    } else {
        entries_.insert(it, Entry{id, std::move(value)});
    }
}

// Returns true only if there was an entry to erase; an absent id is not an error for the
// dictionary.
bool PropertyDictionary::remove(PropertyId id) {
    auto it = lower_bound_id(entries_, id);
    if (it == entries_.end() || it->first != id) return false;
    entries_.erase(it);
    return true;
}

// Returns null when the id is not set; it does not fall back to the property's initial value. The
// pointer refers to the stored entry, so don't hold it across a set or remove.
const Property* PropertyDictionary::get(PropertyId id) const {
    auto it = lower_bound_id(entries_, id);
    return it != entries_.end() && it->first == id ? &it->second : nullptr;
}

// Values from other win where both have an id, and ids that only this dictionary holds are kept.
void PropertyDictionary::merge(const PropertyDictionary& other) {
    for (const Entry& entry : other.entries_) set(entry.first, entry.second);
}

// PropertyParserRegistry ----------------------------------------------------------------------

PropertyParserRegistry::PropertyParserRegistry() {
    // These names are the ones the property definitions list, so renaming one here means changing
    // the table too.
    parsers_.emplace("number", parse_number);
    // length and length_percent share parse_length and differ only in whether a % suffix is
    // allowed.
    parsers_.emplace("length", [](std::string_view v, Property& out) { return parse_length(v, false, out); });
    parsers_.emplace("length_percent", [](std::string_view v, Property& out) { return parse_length(v, true, out); });
    parsers_.emplace("color", [](std::string_view v, Property& out) {
        const auto colour = parse_css_colour(v);
        if (colour) out = Property::colour(*colour);
        return colour.has_value();
    });
    parsers_.emplace("string", parse_string);
    parsers_.emplace("transform", parse_transform);
    parsers_.emplace("font_weight", parse_font_weight);
}

// One shared, modifiable instance: a parser replaced in it changes later parsing for everyone who
// uses it.
PropertyParserRegistry& PropertyParserRegistry::standard() {
    static PropertyParserRegistry registry;
    return registry;
}

// Returns the previous function, so a caller can wrap it or put it back later. An unknown name
// adds nothing and returns an empty function.
PropertyParseFunction PropertyParserRegistry::replace(std::string_view parser_name, PropertyParseFunction parse) {
    const auto found = parsers_.find(parser_name);
    if (found == parsers_.end()) return {};
    // After the swap, the parse parameter holds the old function, which is what gets returned.
    std::swap(found->second, parse);
    return parse;
}

// Tells only whether the name is registered; an empty function installed through replace still
// counts.
bool PropertyParserRegistry::has_parser(std::string_view parser_name) const { return find(parser_name) != nullptr; }

const PropertyParseFunction* PropertyParserRegistry::find(std::string_view parser_name) const {
    const auto found = parsers_.find(parser_name);
    return found == parsers_.end() ? nullptr : &found->second;
}

// On failure out is left as it was, and no error text is produced; callers write their own
// message.
bool PropertyParserRegistry::parse_value(const PropertyDefinition& property, std::string_view value,
                                         Property& out) const {
    value = text::trim(value);
    if (value.empty()) return false;
    // Keywords have to come before parsers because the string parser accepts any text. Otherwise
    // nav-up: auto would be stored as the string auto instead of a keyword.
    for (const KeywordName& keyword : property.keywords) {
        if (text::equals_ignoring_case(value, keyword.name)) {
            out = Property::keyword(keyword.value);
            return true;
        }
    }
    // The first parser that succeeds decides the type. For line-height, 1.5 is taken by number,
    // while 24px fails there because of its suffix and is read as a length by length_percent.
    for (std::string_view parser_name : property.parsers) {
        const PropertyParseFunction* parse = find(parser_name);
        // Each parser gets a fresh value, so one that writes something and then fails leaves
        // nothing behind for the next or for out.
        Property parsed;
        // Skips both a name that isn't registered and a registered function that is empty.
        if (parse && *parse && (*parse)(value, parsed)) {
            out = std::move(parsed);
            return true;
        }
    }
    return false;
}

namespace {

using P = PropertyId;

// Sides in CSS order: top, right, bottom, left (for radii: top-left, top-right, bottom-right,
// bottom-left). One to four values fill them as CSS box shorthands do.
bool parse_box(const PropertyParserRegistry& parsers, const std::array<P, 4>& sides, std::string_view value,
               PropertyDictionary& out, std::string& error) {
    const auto parts = text::split_outside_brackets(value, ' ');
    if (parts.empty() || parts.size() > 4) {
        error = "expected one to four values";
        return false;
    }
    std::array<Property, 4> values;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Each side is parsed by its own definition, so margin accepts auto and padding doesn't.
        // The dereference relies on the table having an entry for every side passed in.
        if (!parsers.parse_value(*find_property(sides[i]), parts[i], values[i])) {
            error = "invalid value '" + std::string(parts[i]) + "'";
            return false;
        }
    }
    // Missing right copies top, missing bottom copies top, missing left copies right.
    if (parts.size() < 2) values[1] = values[0];
    if (parts.size() < 3) values[2] = values[0];
    // Must run after the right side has been filled: for 4px alone, left copies the 4px that right
    // has just taken from top. 4px 8px gives 4, 8, 4, 8, and 1px 2px 3px gives left 2px.
    if (parts.size() < 4) values[3] = values[1];
    // Written only once all parts have parsed, so a bad third value sets none of the sides.
    for (int i = 0; i < 4; ++i) out.set(sides[i], values[i]);
    return true;
}

// Accepts a width and a colour in either order, each at most once. A second width falls through to
// the error branch because width is already set, and so does a style word such as solid, which is
// neither.
bool parse_border(const PropertyParserRegistry& parsers, std::string_view value, PropertyDictionary& out,
                  std::string& error) {
    std::optional<Property> width;
    std::optional<Property> colour;
    for (std::string_view part : text::split_outside_brackets(value, ' ')) {
        Property parsed;
        // Border widths have no none keyword in the table, so it is handled here as a width of
        // zero. A colour may still follow.
        if (!width && text::equals_ignoring_case(part, "none")) {
            width = Property::px(0);
        } else if (!width && parsers.parse_value(*find_property(P::BorderTopWidth), part, parsed)) {
            width = parsed;
        } else if (!colour && parsers.parse_value(*find_property(P::BorderTopColor), part, parsed)) {
            colour = parsed;
        } else {
            error = "invalid value '" + std::string(part) + "'";
            return false;
        }
    }
    if (!width && !colour) {
        error = "expected a width and/or a colour";
        return false;
    }
    // As in CSS, the parts not given return to their initial values.
    for (P id : {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth}) {
        // So border: red also resets all four widths to 0px, replacing widths set earlier.
        out.set(id, width ? *width : find_property(id)->initial);
    }
    for (P id : {P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor}) {
        out.set(id, colour ? *colour : find_property(id)->initial);
    }
    return true;
}

// flex: none | auto | <grow> [<shrink>] [<basis>] | <basis>, with the CSS defaults.
bool parse_flex(const PropertyParserRegistry& parsers, std::string_view value, PropertyDictionary& out,
                std::string& error) {
    const auto parts = text::split_outside_brackets(value, ' ');
    // These defaults are the result for auto, and they also fill in a lone basis: flex: 100px
    // gives 1 1 100px.
    Property grow = Property::number(1), shrink = Property::number(1), basis = Property::keyword(kAutoKeyword);
    // Only the factors change; the basis stays auto, giving 0 0 auto.
    if (parts.size() == 1 && text::equals_ignoring_case(parts[0], "none")) {
        grow = Property::number(0);
        shrink = Property::number(0);
    } else if (parts.size() == 1 && text::equals_ignoring_case(parts[0], "auto")) {
        // 1 1 auto
    } else if (!parts.empty() && parts.size() <= 3) {
        std::size_t next = 0;
        std::vector<Property> factors;
        // Stops after two numbers so that a third is read as the basis: in 1 1 0 the last part
        // becomes a length of 0px.
        while (next < parts.size() && factors.size() < 2) {
            Property factor;
            // Calls parse_number directly, so replacing the registry's number parser does not
            // change how these factors are read.
            if (!parse_number(parts[next], factor)) break;
            factors.push_back(factor);
            ++next;
        }
        if (!factors.empty()) {
            grow = factors[0];
            shrink = factors.size() > 1 ? factors[1] : Property::number(1);
            // Once a factor is given, the default basis turns from auto into 0%, so flex: 1 means
            // 1 1 0%. A basis in the text still overrides it below.
            basis = Property::percent(0);
        }
        if (next < parts.size()) {
            // One part at most may remain after the factors, and it must be a basis. 2 100px gives
            // 2 1 100px, while 100px 1 is refused because the basis comes first.
            if (next + 1 != parts.size() || !parsers.parse_value(*find_property(P::FlexBasis), parts[next], basis)) {
                error = "invalid value '" + std::string(parts[next]) + "'";
                return false;
            }
        }
    } else {
        error = "expected one to three values";
        return false;
    }
    out.set(P::FlexGrow, grow);
    out.set(P::FlexShrink, shrink);
    out.set(P::FlexBasis, basis);
    return true;
}

// One or two values for a pair of properties; one value sets both.
bool parse_pair(const PropertyParserRegistry& parsers, P first, P second, std::string_view value,
                PropertyDictionary& out, std::string& error) {
    const auto parts = text::split_outside_brackets(value, ' ');
    if (parts.empty() || parts.size() > 2) {
        error = "expected one or two values";
        return false;
    }
    Property a, b;
    // With one value, back() is the same part as parts[0], so both properties read the same text.
    // gap: 4px 8px gives a row gap of 4px and a column gap of 8px.
    if (!parsers.parse_value(*find_property(first), parts[0], a) ||
        !parsers.parse_value(*find_property(second), parts.back(), b)) {
        error = "invalid value '" + std::string(value) + "'";
        return false;
    }
    out.set(first, a);
    out.set(second, b);
    return true;
}

}  // namespace

// Returns false with a message in error and leaves out unchanged when the declaration is refused.
// Shorthands are stored as their longhands, so a dictionary holds no entry for margin or flex
// themselves.
bool PropertyParserRegistry::parse_declaration(std::string_view name, std::string_view value, PropertyDictionary& out,
                                               std::string& error) const {
    const std::string lower = text::to_lower(text::trim(name));
    value = text::trim(value);
    if (value.empty()) {
        error = "'" + lower + "' has no value";
        return false;
    }
    // Results gather here first and reach out only after the whole declaration has succeeded,
    // which is what keeps a failed one from being applied in part.
    PropertyDictionary parsed;
    bool ok = false;
    if (lower == "margin") {
        ok = parse_box(*this, {P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft}, value, parsed, error);
    } else if (lower == "padding") {
        ok = parse_box(*this, {P::PaddingTop, P::PaddingRight, P::PaddingBottom, P::PaddingLeft}, value, parsed, error);
    } else if (lower == "border-radius") {
        ok = parse_box(
            *this,
            {P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius, P::BorderBottomLeftRadius},
            value, parsed, error);
    } else if (lower == "border") {
        ok = parse_border(*this, value, parsed, error);
    } else if (lower == "background") {
        // The background shorthand covers only the colour, so anything parse_value can't read for
        // background-color is refused.
        Property colour;
        ok = parse_value(*find_property(P::BackgroundColor), value, colour);
        if (ok) parsed.set(P::BackgroundColor, colour);
    } else if (lower == "flex") {
        ok = parse_flex(*this, value, parsed, error);
    } else if (lower == "overflow") {
        ok = parse_pair(*this, P::OverflowX, P::OverflowY, value, parsed, error);
    } else if (lower == "gap") {
        ok = parse_pair(*this, P::RowGap, P::ColumnGap, value, parsed, error);
    } else if (const PropertyDefinition* property = find_property(std::string_view(lower))) {
        Property single;
        ok = parse_value(*property, value, single);
        if (ok) parsed.set(property->id, std::move(single));
    } else {
        error = "unknown property '" + lower + "'";
        return false;
    }
    if (!ok) {
        // The general message is used only if a helper has not written a more exact one. Callers
        // should pass in an empty error, or old text would be kept here.
        if (error.empty()) error = "invalid value '" + std::string(value) + "' for '" + lower + "'";
        return false;
    }
    // Later declarations win: margin: 4px followed by margin-left: 8px leaves 8px on the left
    // only, while the reverse order leaves 4px on all sides.
    out.merge(parsed);
    return true;
}

}  // namespace vantordoc
