/*
 * Turns the UI's style calls into engine properties kept in one map per style. Each setter
 * converts its arguments, such as a unit, a theme colour or a numbered keyword, into a Property
 * and hands it to set_property, directly or through a helper for lengths, keywords, colours,
 * navigation or transforms. Setters for several sides write each side under its own id, so a later
 * call for one side changes just that side. Two pieces of state outlast a call: the property map,
 * and the display value that hide() saves and unhide() puts back. Transforms are the one property
 * built from its earlier value, so calls for different kinds add up.
 */
#include "vantorui/style.h"

#include <array>
#include <memory>

#include "vantorui/element.h"

namespace vantorui {

namespace {

using vantordoc::Property;
using P = vantordoc::PropertyId;

vantordoc::Unit engine_unit(Unit unit) {
    switch (unit) {
        case Unit::Px:
            return vantordoc::Unit::Px;
        case Unit::Dp:
            return vantordoc::Unit::Dp;
        case Unit::Percent:
            return vantordoc::Unit::Percent;
    }
    // A value outside the three cases leaves the switch and becomes Unknown; the callers still
    // store the length with that unit rather than dropping it.
    return vantordoc::Unit::Unknown;
}

// A theme colour with its alpha replaced unless the override is -1.
Color themed(theme::Color color, int alpha) {
    // Works on a copy, so the alpha override stays with this one use and the theme's own entry
    // keeps its alpha.
    Color result = *theme::get_theme_color(color);
    if (alpha != -1) {
        // Just the low eight bits count: 128 gives 128, but 256 gives 0 and -2 gives 254. The
        // value -1 can't be used as an alpha, since it means keeping the theme's.
        result.a = static_cast<std::uint8_t>(alpha & 0xFF);
    }
    return result;
}

// A keyword value from the UI's numbering: inside the table, or the fallback (-1: set nothing).
int keyword_or(std::uint32_t value, std::uint32_t count, int fallback) {
    // The value is unsigned, so a negative number passed by a caller arrives as a huge one and
    // takes the fallback too. With a count of 4, 3 stays 3 and 4 gives the fallback.
    return value < count ? static_cast<int>(value) : fallback;
}

// Understood by set_keyword, which then writes nothing. It can't collide with a value from
// keyword_or's range, as those start at 0.
constexpr int ignored = -1;

}  // namespace

Style::Style(ResourceId id) : resource_id(id) {}

Style::~Style() = default;

// The setters below all end here, so this is the one place where a property enters the map.
void Style::set_property(vantordoc::PropertyId id, const Property& property) { property_map.set(id, property); }

// Removes the entry instead of writing a default. The saved display value is not touched, so after
// clearing Display, get_display() answers 1 while unhide() would still write the saved value.
void Style::clear_property(vantordoc::PropertyId id) { property_map.remove(id); }

void Style::set_nav_property(NavDirection direction, Property property) {
    const auto index = static_cast<std::uint32_t>(direction);
    // The sum below is cast to a property id unchecked, so an index past 3 would write some
    // unrelated property.
    if (index > 3) {
        return;
    }
    // Relies on the four navigation ids being consecutive, starting at NavUp, and in the same
    // order as NavDirection: a direction of value 2 writes the id NavUp + 2. Reordering either
    // enum breaks this.
    set_property(static_cast<P>(static_cast<std::uint32_t>(P::NavUp) + index), property);
}

void Style::set_nav_auto(NavDirection direction) {
    set_nav_property(direction, Property::keyword(vantordoc::Nav::Auto));
}

void Style::set_nav_none(NavDirection direction) {
    set_nav_property(direction, Property::keyword(vantordoc::Nav::None));
}

// The target must not be null. Its id is read now and stored as text, so a target whose id changes
// later has to be set again.
void Style::set_nav(NavDirection direction, Element* target) {
    set_nav_property(direction, Property::string("#" + target->get_id()));
}

// Stores the text as given, without the "#" that set_nav puts before an id, so the caller supplies
// the complete target.
void Style::set_nav_manual(NavDirection direction, std::string target) {
    set_nav_property(direction, Property::string(std::move(target)));
}

void Style::set_length(vantordoc::PropertyId id, float value, Unit unit) {
    set_property(id, Property::length(value, engine_unit(unit)));
}

void Style::set_lengths(std::initializer_list<vantordoc::PropertyId> ids, float value, Unit unit) {
    for (const P id : ids) {
        set_length(id, value, unit);
    }
}

// The check for the ignored value sits here so that setters can pass on keyword_or's result
// directly; an ignored value leaves the earlier property in place.
void Style::set_keyword(vantordoc::PropertyId id, int keyword) {
    if (keyword != ignored) {
        set_property(id, Property::keyword(keyword));
    }
}

void Style::set_colour(vantordoc::PropertyId id, const Color& color) {
    set_property(id, Property::colour({color.r, color.g, color.b, color.a}));
}

void Style::set_left(float value, Unit unit) { set_length(P::Left, value, unit); }
void Style::set_top(float value, Unit unit) { set_length(P::Top, value, unit); }
void Style::set_right(float value, Unit unit) { set_length(P::Right, value, unit); }
void Style::set_bottom(float value, Unit unit) { set_length(P::Bottom, value, unit); }

void Style::set_inset(float value, Unit unit) {
    set_top(value, unit);
    set_left(value, unit);
    set_right(value, unit);
    set_bottom(value, unit);
}

void Style::set_width(float value, Unit unit) { set_length(P::Width, value, unit); }
void Style::set_height(float value, Unit unit) { set_length(P::Height, value, unit); }
void Style::set_min_width(float value, Unit unit) { set_length(P::MinWidth, value, unit); }
void Style::set_min_height(float value, Unit unit) { set_length(P::MinHeight, value, unit); }
void Style::set_max_width(float value, Unit unit) { set_length(P::MaxWidth, value, unit); }
void Style::set_max_height(float value, Unit unit) { set_length(P::MaxHeight, value, unit); }

void Style::set_padding(float value, Unit unit) {
    set_lengths({P::PaddingLeft, P::PaddingTop, P::PaddingRight, P::PaddingBottom}, value, unit);
}
void Style::set_padding_left(float value, Unit unit) { set_length(P::PaddingLeft, value, unit); }
void Style::set_padding_top(float value, Unit unit) { set_length(P::PaddingTop, value, unit); }
void Style::set_padding_right(float value, Unit unit) { set_length(P::PaddingRight, value, unit); }
void Style::set_padding_bottom(float value, Unit unit) { set_length(P::PaddingBottom, value, unit); }

void Style::set_margin(float value, Unit unit) {
    set_lengths({P::MarginLeft, P::MarginTop, P::MarginRight, P::MarginBottom}, value, unit);
}
void Style::set_margin_left(float value, Unit unit) { set_length(P::MarginLeft, value, unit); }
void Style::set_margin_top(float value, Unit unit) { set_length(P::MarginTop, value, unit); }
void Style::set_margin_right(float value, Unit unit) { set_length(P::MarginRight, value, unit); }
void Style::set_margin_bottom(float value, Unit unit) { set_length(P::MarginBottom, value, unit); }

void Style::set_border_width(float value, Unit unit) {
    set_lengths({P::BorderTopWidth, P::BorderBottomWidth, P::BorderLeftWidth, P::BorderRightWidth}, value, unit);
}
void Style::set_border_left_width(float value, Unit unit) { set_length(P::BorderLeftWidth, value, unit); }
void Style::set_border_top_width(float value, Unit unit) { set_length(P::BorderTopWidth, value, unit); }
void Style::set_border_right_width(float value, Unit unit) { set_length(P::BorderRightWidth, value, unit); }
void Style::set_border_bottom_width(float value, Unit unit) { set_length(P::BorderBottomWidth, value, unit); }

void Style::set_border_radius(float value, Unit unit) {
    set_lengths(
        {P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomLeftRadius, P::BorderBottomRightRadius}, value,
        unit);
}
void Style::set_border_top_left_radius(float value, Unit unit) { set_length(P::BorderTopLeftRadius, value, unit); }
void Style::set_border_top_right_radius(float value, Unit unit) { set_length(P::BorderTopRightRadius, value, unit); }
void Style::set_border_bottom_left_radius(float value, Unit unit) {
    set_length(P::BorderBottomLeftRadius, value, unit);
}
void Style::set_border_bottom_right_radius(float value, Unit unit) {
    set_length(P::BorderBottomRightRadius, value, unit);
}

void Style::set_flex_basis(float value, Unit unit) { set_length(P::FlexBasis, value, unit); }
void Style::set_font_size(float value, Unit unit) { set_length(P::FontSize, value, unit); }
void Style::set_letter_spacing(float value, Unit unit) { set_length(P::LetterSpacing, value, unit); }
void Style::set_line_height(float value, Unit unit) { set_length(P::LineHeight, value, unit); }

void Style::set_gap(float value, Unit unit) {
    set_row_gap(value, unit);
    set_column_gap(value, unit);
}
void Style::set_row_gap(float value, Unit unit) { set_length(P::RowGap, value, unit); }
void Style::set_column_gap(float value, Unit unit) { set_length(P::ColumnGap, value, unit); }

// Written under the same id as set_width's length, as a keyword in place of a number; the other
// auto setters pair with their length setters in the same way.
void Style::set_width_auto() { set_keyword(P::Width, vantordoc::kAutoKeyword); }
void Style::set_height_auto() { set_keyword(P::Height, vantordoc::kAutoKeyword); }
void Style::set_flex_basis_auto() { set_keyword(P::FlexBasis, vantordoc::kAutoKeyword); }

void Style::set_margin_auto() {
    for (P id : {P::MarginLeft, P::MarginTop, P::MarginRight, P::MarginBottom}) {
        set_keyword(id, vantordoc::kAutoKeyword);
    }
}
void Style::set_margin_left_auto() { set_keyword(P::MarginLeft, vantordoc::kAutoKeyword); }
void Style::set_margin_top_auto() { set_keyword(P::MarginTop, vantordoc::kAutoKeyword); }
void Style::set_margin_right_auto() { set_keyword(P::MarginRight, vantordoc::kAutoKeyword); }
void Style::set_margin_bottom_auto() { set_keyword(P::MarginBottom, vantordoc::kAutoKeyword); }

void Style::set_opacity(float opacity) { set_property(P::Opacity, Property::number(opacity)); }
void Style::set_flex_grow(float grow) { set_property(P::FlexGrow, Property::number(grow)); }
void Style::set_flex_shrink(float shrink) { set_property(P::FlexShrink, Property::number(shrink)); }

// Without a basis argument the basis is still written, as auto, so a basis set earlier does not
// survive this call. Set a different basis after it, or use the overload below.
void Style::set_flex(float grow, float shrink) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis_auto();
}

void Style::set_flex(float grow, float shrink, float basis, Unit basis_unit) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis(basis, basis_unit);
}

void Style::set_background_color(const Color& color) { set_colour(P::BackgroundColor, color); }
// Resolves the theme colour now and stores its channels, not its name, so a style picks up a
// different theme colour when the setter is called again. The other theme overloads work alike.
void Style::set_background_color(theme::Color color, int alpha) { set_background_color(themed(color, alpha)); }

void Style::set_border_color(const Color& color) {
    for (P id : {P::BorderTopColor, P::BorderBottomColor, P::BorderLeftColor, P::BorderRightColor}) {
        set_colour(id, color);
    }
}
void Style::set_border_color(theme::Color color, int alpha) { set_border_color(themed(color, alpha)); }
void Style::set_border_left_color(const Color& color) { set_colour(P::BorderLeftColor, color); }
void Style::set_border_left_color(theme::Color color, int alpha) { set_border_left_color(themed(color, alpha)); }
void Style::set_border_top_color(const Color& color) { set_colour(P::BorderTopColor, color); }
void Style::set_border_top_color(theme::Color color, int alpha) { set_border_top_color(themed(color, alpha)); }
void Style::set_border_bottom_color(const Color& color) { set_colour(P::BorderBottomColor, color); }
void Style::set_border_bottom_color(theme::Color color, int alpha) { set_border_bottom_color(themed(color, alpha)); }
void Style::set_border_right_color(const Color& color) { set_colour(P::BorderRightColor, color); }
void Style::set_color(const Color& color) { set_colour(P::Color, color); }
void Style::set_color(theme::Color color, int alpha) { set_color(themed(color, alpha)); }
void Style::set_image_color(theme::Color color, int alpha) { set_colour(P::ImageColor, themed(color, alpha)); }

// An out-of-range value, here 2 or more, leaves the current visibility alone. Position and font
// style do the same, while setters with a fallback of 0 overwrite the current value with keyword
// 0.
void Style::set_visibility(std::uint32_t visibility) { set_keyword(P::Visibility, keyword_or(visibility, 2, ignored)); }
void Style::set_position(std::uint32_t position) { set_keyword(P::Position, keyword_or(position, 2, ignored)); }

void Style::set_display(std::uint32_t value) {
    // Values of 14 and up become Block, so a bad number makes the element visible rather than
    // leaving it as it was.
    const int keyword = keyword_or(value, 14, static_cast<int>(vantordoc::Display::Block));
    set_keyword(P::Display, keyword);
    // The hidden state, 0, is never remembered here; otherwise hide(), which calls this with 0,
    // would erase the value that unhide() needs.
    if (keyword != 0) {
        display = static_cast<std::uint32_t>(keyword);
    }
}

void Style::set_justify_content(std::uint32_t justify) { set_keyword(P::JustifyContent, keyword_or(justify, 6, 0)); }

void Style::set_flex_direction(std::uint32_t direction) {
    using vantordoc::FlexDirection;
    // The position in this table is the UI's number and the entry is the engine's keyword, so the
    // two numberings need not agree: 2 selects RowReverse. A number past the end changes nothing.
    static constexpr std::array keywords{FlexDirection::Row, FlexDirection::Column, FlexDirection::RowReverse,
                                         FlexDirection::ColumnReverse};
    if (direction < keywords.size()) {
        set_keyword(P::FlexDirection, static_cast<int>(keywords[direction]));
    }
}

void Style::set_align_items(std::uint32_t align) { set_keyword(P::AlignItems, keyword_or(align, 5, 0)); }

void Style::set_overflow(std::uint32_t overflow) {
    set_overflow_x(overflow);
    set_overflow_y(overflow);
}
void Style::set_overflow_x(std::uint32_t overflow) { set_keyword(P::OverflowX, keyword_or(overflow, 4, 0)); }
void Style::set_overflow_y(std::uint32_t overflow) { set_keyword(P::OverflowY, keyword_or(overflow, 4, 0)); }

void Style::set_font_style(std::uint32_t style) { set_keyword(P::FontStyle, keyword_or(style, 2, ignored)); }
// Passed on without a range check. Being unsigned and 16 bits wide, the weight can't turn into the
// ignored value, so it is always written.
void Style::set_font_weight(std::uint16_t weight) { set_keyword(P::FontWeight, weight); }
void Style::set_text_align(std::uint32_t align) { set_keyword(P::TextAlign, keyword_or(align, 4, 0)); }
void Style::set_text_transform(std::uint32_t transform) { set_keyword(P::TextTransform, keyword_or(transform, 4, 0)); }
void Style::set_white_space(std::uint32_t white_space) { set_keyword(P::WhiteSpace, keyword_or(white_space, 5, 0)); }
void Style::set_drag(std::uint32_t drag) { set_keyword(P::Drag, keyword_or(drag, 5, 0)); }

// Only 1 means Auto; 0 and any larger number give None.
void Style::set_tab_index(std::uint32_t tab_index) {
    set_keyword(P::TabIndex, static_cast<int>(tab_index == 1 ? vantordoc::TabIndex::Auto : vantordoc::TabIndex::None));
}
void Style::set_tab_index_auto() { set_tab_index(1); }
void Style::set_tab_index_none() { set_tab_index(0); }

// Writes a different property from set_tab_index, so changing one leaves the other as it is.
void Style::set_focusable(bool focusable) {
    set_keyword(P::Focus, static_cast<int>(focusable ? vantordoc::Focus::Auto : vantordoc::Focus::None));
}

void Style::set_pointer_events(bool pointer_events) {
    set_keyword(P::PointerEvents,
                static_cast<int>(pointer_events ? vantordoc::PointerEvents::Auto : vantordoc::PointerEvents::None));
}

void Style::set_cursor(std::uint32_t cursor) {
    // A number above 1 keeps the current cursor; 0 still writes the property rather than removing
    // it.
    if (cursor <= 1) {
        set_property(P::Cursor, Property::string(cursor == 1 ? "pointer" : ""));
    }
}

void Style::set_font_family(std::string_view family) {
    // The property gets its own string, so the characters behind the view need not outlive the
    // call.
    set_property(P::FontFamily, Property::string(std::string{family}));
}

// Overwrites five separate properties, so adjustments to size, spacing, line height, weight or
// style must come after this call. The family and the colour are not part of it. A preset style
// number outside set_font_style's range leaves the earlier font style standing.
void Style::set_typography(theme::Typography preset) {
    const theme::TypographyPreset& typography = *theme::get_typography(preset);
    set_font_size(typography.font_size, Unit::Dp);
    set_letter_spacing(typography.letter_spacing, Unit::Dp);
    set_line_height(typography.line_height, Unit::Dp);
    set_font_weight(static_cast<std::uint16_t>(typography.font_weight));
    set_font_style(typography.font_style);
}

// Reads the map rather than the saved member, so it also sees a Display written straight through
// set_property. An unset display counts as 1, as does a keyword outside 0 to 13; a value that
// isn't a keyword counts as 0, which hide() takes as already hidden.
std::uint32_t Style::get_display() const {
    const Property* value = property_map.get(P::Display);
    if (value == nullptr) {
        return 1;
    }
    if (value->unit() != vantordoc::Unit::Keyword) {
        return 0;
    }
    const int keyword = value->keyword_value();
    return keyword >= 0 && keyword < 14 ? static_cast<std::uint32_t>(keyword) : 1;
}

void Style::hide() {
    // A second hide() finds 0 and does nothing, which protects the saved value. After
    // set_display(5), hide() saves 5 and writes 0, another hide() changes nothing, and unhide()
    // writes 5 again.
    if (const std::uint32_t current = get_display(); current != 0) {
        display = current;
        set_display(0);
    }
}

// Writes the saved value whether or not the element is hidden, so it also replaces a Display that
// was set through set_property without being saved.
void Style::unhide() { set_display(display); }

// Builds a fresh list from the current one, as the stored transform is reachable only as const. A
// primitive of the same kind is replaced where it stands, and a new kind goes to the end. With
// translate and scale present, another translate takes the first place again, so the order, which
// affects the combined result, is that of each kind's first use.
void Style::add_transform(const vantordoc::TransformPrimitive& primitive) {
    auto transform = std::make_shared<vantordoc::Transform>();
    bool replaced = false;
    if (const Property* current = property_map.get(P::Transform)) {
        if (const vantordoc::Transform* previous = current->transform_value()) {
            for (const vantordoc::TransformPrimitive& existing : previous->primitives) {
                // index() tells which kind of primitive the variant holds, so the kinds are
                // compared and not their numbers.
                if (existing.index() == primitive.index()) {
                    transform->primitives.push_back(primitive);
                    replaced = true;
                } else {
                    transform->primitives.push_back(existing);
                }
            }
        }
    }
    // Also covers the first transform, when there is no earlier list to copy from.
    if (!replaced) {
        transform->primitives.push_back(primitive);
    }
    set_property(P::Transform, Property::transform(std::move(transform)));
}

void Style::set_translate_2D(float x, float y, Unit unit) {
    const vantordoc::Unit engine = engine_unit(unit);
    add_transform(vantordoc::Translate2D{{x, engine}, {y, engine}});
}

// Replaces the earlier scale instead of multiplying it: 2 followed by 3 leaves a scale of 3.
// Translation and rotation likewise set a new value and don't accumulate.
void Style::set_scale_2D(float x, float y) { add_transform(vantordoc::Scale2D{x, y}); }

void Style::set_rotation(float degrees) { add_transform(vantordoc::Rotate2D{degrees}); }

}  // namespace vantorui
