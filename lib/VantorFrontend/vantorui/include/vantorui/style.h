#pragma once

// A set of engine style properties with a typed setter for each property the UI uses. On its own
// it only stores them (a state style, or a style resource of a context); an Element stores them
// and sets them on its engine element at once. Keyword setters take the UI's own numbering, as
// mods pass it; values outside a setter's table are mapped or ignored as each setter says.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vantordoc/properties.h"
#include "vantordoc/property.h"
#include "vantorui/theme.h"
#include "vantorui/ui_context.h"

namespace vantorui {

class Element;

// Px, Dp, Percent; any other number gives the engine's unknown unit, which sets nothing.
enum class Unit : std::uint32_t { Px = 0, Dp = 1, Percent = 2 };

// The nav-* properties are nav-up + direction.
enum class NavDirection : std::uint32_t { Up = 0, Right = 1, Down = 2, Left = 3 };

class Style {
public:
    explicit Style(ResourceId resource_id);
    virtual ~Style();
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;

    virtual void set_property(vantordoc::PropertyId id, const vantordoc::Property& property);
    virtual void clear_property(vantordoc::PropertyId id);
    // A direction above 3 names no navigation property: these then set nothing.
    virtual void set_nav_auto(NavDirection direction);
    virtual void set_nav_none(NavDirection direction);
    virtual void set_nav(NavDirection direction, Element* target);  // "#" and the target's id
    virtual void set_nav_manual(NavDirection direction, std::string target);
    virtual bool is_element() const { return false; }

    ResourceId get_resource_id() const { return resource_id; }
    const vantordoc::PropertyDictionary& get_properties() const { return property_map; }

    // Lengths.
    void set_left(float value, Unit unit);
    void set_top(float value, Unit unit);
    void set_right(float value, Unit unit);
    void set_bottom(float value, Unit unit);
    void set_inset(float value, Unit unit);
    void set_width(float value, Unit unit);
    void set_height(float value, Unit unit);
    void set_min_width(float value, Unit unit);
    void set_min_height(float value, Unit unit);
    void set_max_width(float value, Unit unit);
    void set_max_height(float value, Unit unit);
    void set_padding(float value, Unit unit);
    void set_padding_left(float value, Unit unit);
    void set_padding_top(float value, Unit unit);
    void set_padding_right(float value, Unit unit);
    void set_padding_bottom(float value, Unit unit);
    void set_margin(float value, Unit unit);
    void set_margin_left(float value, Unit unit);
    void set_margin_top(float value, Unit unit);
    void set_margin_right(float value, Unit unit);
    void set_margin_bottom(float value, Unit unit);
    void set_border_width(float value, Unit unit);
    void set_border_left_width(float value, Unit unit);
    void set_border_top_width(float value, Unit unit);
    void set_border_right_width(float value, Unit unit);
    void set_border_bottom_width(float value, Unit unit);
    void set_border_radius(float value, Unit unit);
    void set_border_top_left_radius(float value, Unit unit);
    void set_border_top_right_radius(float value, Unit unit);
    void set_border_bottom_left_radius(float value, Unit unit);
    void set_border_bottom_right_radius(float value, Unit unit);
    void set_flex_basis(float value, Unit unit);
    void set_font_size(float value, Unit unit);
    void set_letter_spacing(float value, Unit unit);
    void set_line_height(float value, Unit unit);
    void set_gap(float value, Unit unit);
    void set_row_gap(float value, Unit unit);
    void set_column_gap(float value, Unit unit);

    void set_width_auto();
    void set_height_auto();
    void set_flex_basis_auto();
    void set_margin_auto();
    void set_margin_left_auto();
    void set_margin_top_auto();
    void set_margin_right_auto();
    void set_margin_bottom_auto();

    // Numbers.
    void set_opacity(float opacity);
    void set_flex_grow(float grow);
    void set_flex_shrink(float shrink);
    void set_flex(float grow, float shrink);  // basis auto
    void set_flex(float grow, float shrink, float basis, Unit basis_unit);

    // Colours: a colour, or a theme colour whose alpha an override in 0-255 replaces (-1 keeps
    // the theme's; only the low 8 bits count).
    void set_background_color(const Color& color);
    void set_background_color(theme::Color color, int alpha = -1);
    void set_border_color(const Color& color);
    void set_border_color(theme::Color color, int alpha = -1);
    void set_border_left_color(const Color& color);
    void set_border_left_color(theme::Color color, int alpha = -1);
    void set_border_top_color(const Color& color);
    void set_border_top_color(theme::Color color, int alpha = -1);
    void set_border_bottom_color(const Color& color);
    void set_border_bottom_color(theme::Color color, int alpha = -1);
    void set_border_right_color(const Color& color);
    void set_color(const Color& color);
    void set_color(theme::Color color, int alpha = -1);
    void set_image_color(theme::Color color, int alpha = -1);

    // Keywords.
    void set_visibility(std::uint32_t visibility);  // 0 visible, 1 hidden
    void set_position(std::uint32_t position);      // 0 absolute, 1 relative
    // 0 none, 1 block, 2 inline, 3 inline-block, 4 flow-root, 5 flex, 6 inline-flex, 7 table,
    // 8 inline-table, 9 table-row, 10 table-row-group, 11 table-column, 12 table-column-group,
    // 13 table-cell; above: block. Any value but none is remembered for `unhide`.
    void set_display(std::uint32_t display);
    void set_justify_content(std::uint32_t justify);  // flex-start, flex-end, center, space-between, -around, -evenly
    // 0 row, 1 column, 2 row-reverse, 3 column-reverse: not the order of the property's keywords.
    void set_flex_direction(std::uint32_t direction);
    void set_align_items(std::uint32_t align);  // flex-start, flex-end, center, baseline, stretch
    void set_overflow(std::uint32_t overflow);  // visible, hidden, auto, scroll; both axes
    void set_overflow_x(std::uint32_t overflow);
    void set_overflow_y(std::uint32_t overflow);
    void set_font_style(std::uint32_t style);          // 0 normal, 1 italic
    void set_font_weight(std::uint16_t weight);        // the weight itself
    void set_text_align(std::uint32_t align);          // left, right, center, justify
    void set_text_transform(std::uint32_t transform);  // none, capitalize, uppercase, lowercase
    void set_white_space(std::uint32_t white_space);   // normal, pre, nowrap, pre-wrap, pre-line
    void set_drag(std::uint32_t drag);                 // none, drag, drag-drop, block, clone
    void set_tab_index(std::uint32_t tab_index);       // 1 auto, anything else none
    void set_tab_index_auto();
    void set_tab_index_none();
    void set_focusable(bool focusable);
    void set_pointer_events(bool pointer_events);
    void set_cursor(std::uint32_t cursor);  // 0 the default cursor, 1 "pointer"

    void set_font_family(std::string_view family);
    // Font size, letter spacing, line height (dp), weight and style of a theme preset.
    void set_typography(theme::Typography preset);

    // The display keyword this style holds (1 when it holds none); `hide` and `unhide` keep it.
    std::uint32_t get_display() const;
    void hide();
    void unhide();

    // Each adds its primitive to the transform, or replaces the one of its kind in place.
    void set_translate_2D(float x, float y, Unit unit);
    void set_scale_2D(float x, float y);
    void set_rotation(float degrees);

protected:
    vantordoc::PropertyDictionary property_map;
    std::uint32_t display = 1;
    ResourceId resource_id;

private:
    void set_length(vantordoc::PropertyId id, float value, Unit unit);
    void set_lengths(std::initializer_list<vantordoc::PropertyId> ids, float value, Unit unit);  // in this order
    void set_keyword(vantordoc::PropertyId id, int keyword);
    void set_colour(vantordoc::PropertyId id, const Color& color);
    void set_nav_property(NavDirection direction, vantordoc::Property property);
    void add_transform(const vantordoc::TransformPrimitive& primitive);
};

}  // namespace vantorui
