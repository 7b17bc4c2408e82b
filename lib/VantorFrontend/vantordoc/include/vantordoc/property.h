#pragma once

// Style property values: ids, units, colours, 2D transforms and the keyword lists of the
// keyword-valued properties.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vantordoc {

// Property ids. The numbers are fixed: the UI layer stores them and names properties by them.
// Numbers without a name are free for properties that later parts of the engine need.
enum class PropertyId : std::uint8_t {
    Invalid = 0,
    MarginTop = 1,
    MarginRight = 2,
    MarginBottom = 3,
    MarginLeft = 4,
    PaddingTop = 5,
    PaddingRight = 6,
    PaddingBottom = 7,
    PaddingLeft = 8,
    BorderTopWidth = 9,
    BorderRightWidth = 10,
    BorderBottomWidth = 11,
    BorderLeftWidth = 12,
    BorderTopColor = 13,
    BorderRightColor = 14,
    BorderBottomColor = 15,
    BorderLeftColor = 16,
    BorderTopLeftRadius = 17,
    BorderTopRightRadius = 18,
    BorderBottomRightRadius = 19,
    BorderBottomLeftRadius = 20,
    Display = 21,
    Position = 22,
    Top = 23,
    Right = 24,
    Bottom = 25,
    Left = 26,
    BoxSizing = 29,
    Width = 31,
    MinWidth = 32,
    MaxWidth = 33,
    Height = 34,
    MinHeight = 35,
    MaxHeight = 36,
    LineHeight = 37,
    OverflowX = 39,
    OverflowY = 40,
    Visibility = 42,
    BackgroundColor = 43,
    Color = 44,
    ImageColor = 46,
    FontFamily = 47,
    FontStyle = 48,
    FontWeight = 49,
    FontSize = 50,
    LetterSpacing = 51,
    TextAlign = 52,
    TextTransform = 54,
    WhiteSpace = 55,
    RowGap = 57,
    ColumnGap = 58,
    Cursor = 59,
    Drag = 60,
    TabIndex = 61,
    Transform = 67,
    Opacity = 73,
    PointerEvents = 74,
    Focus = 75,
    AlignItems = 84,
    FlexBasis = 86,
    FlexDirection = 87,
    FlexGrow = 88,
    FlexShrink = 89,
    JustifyContent = 91,
    NavUp = 92,
    NavRight = 93,
    NavDown = 94,
    NavLeft = 95,
};

inline constexpr std::size_t kPropertyIdCount = 96;

enum class Unit : std::uint8_t {
    Unknown = 0,  // a value that no property can use
    Keyword,      // index into the property's keyword list (font-weight: the weight itself)
    Number,       // unitless number
    Px,
    Dp,  // density-independent: pixels x context height / 1080
    Percent,
    Colour,
    String,
    Transform,
};

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Length {
    float value = 0.0f;
    Unit unit = Unit::Px;

    friend bool operator==(const Length&, const Length&) = default;
};

struct Translate2D {
    Length x;
    Length y;
    friend bool operator==(const Translate2D&, const Translate2D&) = default;
};
struct Scale2D {
    float x = 1.0f;
    float y = 1.0f;
    friend bool operator==(const Scale2D&, const Scale2D&) = default;
};
struct Rotate2D {
    float degrees = 0.0f;
    friend bool operator==(const Rotate2D&, const Rotate2D&) = default;
};

using TransformPrimitive = std::variant<Translate2D, Scale2D, Rotate2D>;

// Primitives apply in list order, like a CSS transform list.
struct Transform {
    std::vector<TransformPrimitive> primitives;
    friend bool operator==(const Transform&, const Transform&) = default;
};

using TransformPtr = std::shared_ptr<const Transform>;

// One property value. The unit says which alternative the value holds: a float for Number, Px,
// Dp and Percent, an int for Keyword, a Colour, a string, or a transform.
class Property {
public:
    using Value = std::variant<std::monostate, float, int, Colour, std::string, TransformPtr>;

    Property() = default;

    static Property length(float value, Unit unit) { return Property{value, unit}; }
    static Property px(float value) { return Property{value, Unit::Px}; }
    static Property dp(float value) { return Property{value, Unit::Dp}; }
    static Property percent(float value) { return Property{value, Unit::Percent}; }
    static Property number(float value) { return Property{value, Unit::Number}; }
    static Property keyword(int index) { return Property{index, Unit::Keyword}; }
    template <typename Enum>
    requires std::is_enum_v<Enum>
    static Property keyword(Enum value) { return keyword(static_cast<int>(value)); }
    static Property colour(Colour value) { return Property{value, Unit::Colour}; }
    static Property string(std::string value) { return Property{std::move(value), Unit::String}; }
    static Property transform(TransformPtr value) { return Property{std::move(value), Unit::Transform}; }

    Unit unit() const { return unit_; }
    const Value& value() const { return value_; }

    // Typed readers; each gives its fallback when the value holds another alternative.
    float number_value(float fallback = 0.0f) const;
    int keyword_value(int fallback = 0) const;
    template <typename Enum>
    requires std::is_enum_v<Enum> Enum keyword_as(Enum fallback)
    const { return static_cast<Enum>(keyword_value(static_cast<int>(fallback))); }
    Colour colour_value(Colour fallback = {}) const;
    const std::string& string_value() const;   // empty unless a string
    const Transform* transform_value() const;  // null unless a transform

    // Equal unit and equal value; transforms compare by their primitives.
    friend bool operator==(const Property& a, const Property& b);

    // CSS-like text of the value, for diagnostics and tests ("50%", "12dp", "#ff0000ff").
    std::string to_string() const;

private:
    Property(Value value, Unit unit) : value_(std::move(value)), unit_(unit) {}

    Value value_;
    Unit unit_ = Unit::Unknown;
};

// Keyword lists. The enumerator numbers are the keyword indices stored in Property::keyword.
inline constexpr int kAutoKeyword = 0;  // width, height, margins, offsets, flex-basis
inline constexpr int kNoneKeyword = 0;  // max-width, max-height, transform

enum class Display {
    None,
    Block,
    Inline,
    InlineBlock,
    FlowRoot,
    Flex,
    InlineFlex,
    Table,
    InlineTable,
    TableRow,
    TableRowGroup,
    TableColumn,
    TableColumnGroup,
    TableCell
};
enum class Position { Absolute, Relative, Static, Fixed };
enum class BoxSizing { ContentBox, BorderBox };
enum class Overflow { Visible, Hidden, Auto, Scroll };
enum class Visibility { Visible, Hidden };
enum class FontStyle { Normal, Italic };
enum class TextAlign { Left, Right, Center, Justify };
enum class TextTransform { None, Capitalize, Uppercase, Lowercase };
enum class WhiteSpace { Normal, Pre, Nowrap, PreWrap, PreLine };
enum class Drag { None, Drag, DragDrop, Block, Clone };
enum class TabIndex { None, Auto };
enum class Focus { None, Auto };
enum class PointerEvents { None, Auto };
enum class AlignItems { FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class FlexDirection { Row, RowReverse, Column, ColumnReverse };
enum class JustifyContent { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Nav { None, Auto };

}  // namespace vantordoc
