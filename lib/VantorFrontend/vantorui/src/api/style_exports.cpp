// The mod UI style exports: one per `Style` setter, named "vantorui_" and the setter's name. Each
// resolves its target by the style-target rule and reads the setter's further arguments by the
// setter's own signature, so the table below is the whole family.

#include <array>

#include "mod_call.h"
#include "vantorui/style.h"

namespace vantorui::api {

namespace {

// Argument 1 is the target; the shapes below read 2 and 3.
void apply(Style& style, void (Style::*setter)(float, Unit), const ModCall& call) {
    (style.*setter)(call.f32(2), static_cast<Unit>(call.u32(3)));
}
// The setter's parameter list picks the overload at compile time. This one is for setters without
// parameters: the call goes unused, so whatever the mod left in the argument slots after the
// target has no effect.
void apply(Style& style, void (Style::*setter)(), const ModCall&) { (style.*setter)(); }
// The float arrives as raw bits in an integer slot: 0x3F800000 in argument 2 reaches the setter as
// 1.0.
void apply(Style& style, void (Style::*setter)(float), const ModCall& call) { (style.*setter)(call.f32(2)); }
// The Color is a temporary that ends with the statement below, so a setter must not keep the
// reference it is given.
void apply(Style& style, void (Style::*setter)(const Color&), const ModCall& call) {
    (style.*setter)(call.colour(2));
}
// Pointers to members do not convert between parameter types, so a setter that takes an enum or a
// signed integer matches none of these overloads and its table entry does not compile. A setter
// with a new signature needs its own `apply`.
void apply(Style& style, void (Style::*setter)(std::uint32_t), const ModCall& call) { (style.*setter)(call.u32(2)); }
// The weight is the argument's low 16 bits.
void apply(Style& style, void (Style::*setter)(std::uint16_t), const ModCall& call) {
    (style.*setter)(static_cast<std::uint16_t>(call.u32(2)));
}

// An `ExportBody` is a plain function and carries no state, so the setter has to be part of the
// type. Each setter gets its own instance, and that instance's address is what tells one export
// from the next.
template <auto Setter>
void style_body(const ModCall& call) {
    // The target is resolved before `apply` runs, so a bad handle in argument 1 is reported before
    // any further argument is read.
    apply(*call.style_target(1), Setter, call);
}

// Ties a name to a setter for one table row. At run time the path is `run_export`, which builds
// the `ModCall`, then `style_body` for the target, then the `apply` that matches the setter.
template <ExportName Name, auto Setter>
constexpr ModExport style() {
    // `Reported` is left at its default, so a fatal exit names the same export that the mod
    // called.
    return mod_export<Name, &style_body<Setter>>();
}

// Picks the colour overload of a setter that also takes theme colours.
constexpr auto colour(void (Style::*setter)(const Color&)) { return setter; }

// Row order is registration order, so a new row changes the position of all that follow it. The
// array takes its length from the rows. Setters with several overloads go through `colour`,
// because an `auto` template parameter cannot be deduced from the address of an overloaded
// function.
constexpr std::array before_text{
    style<"vantorui_set_visibility", &Style::set_visibility>(),
    style<"vantorui_set_position", &Style::set_position>(),
    style<"vantorui_set_left", &Style::set_left>(),
    style<"vantorui_set_top", &Style::set_top>(),
    style<"vantorui_set_right", &Style::set_right>(),
    style<"vantorui_set_bottom", &Style::set_bottom>(),
    style<"vantorui_set_width", &Style::set_width>(),
    style<"vantorui_set_width_auto", &Style::set_width_auto>(),
    style<"vantorui_set_height", &Style::set_height>(),
    style<"vantorui_set_height_auto", &Style::set_height_auto>(),
    style<"vantorui_set_min_width", &Style::set_min_width>(),
    style<"vantorui_set_min_height", &Style::set_min_height>(),
    style<"vantorui_set_max_width", &Style::set_max_width>(),
    style<"vantorui_set_max_height", &Style::set_max_height>(),
    style<"vantorui_set_padding", &Style::set_padding>(),
    style<"vantorui_set_padding_left", &Style::set_padding_left>(),
    style<"vantorui_set_padding_top", &Style::set_padding_top>(),
    style<"vantorui_set_padding_right", &Style::set_padding_right>(),
    style<"vantorui_set_padding_bottom", &Style::set_padding_bottom>(),
    style<"vantorui_set_margin", &Style::set_margin>(),
    style<"vantorui_set_margin_left", &Style::set_margin_left>(),
    style<"vantorui_set_margin_top", &Style::set_margin_top>(),
    style<"vantorui_set_margin_right", &Style::set_margin_right>(),
    style<"vantorui_set_margin_bottom", &Style::set_margin_bottom>(),
    style<"vantorui_set_margin_auto", &Style::set_margin_auto>(),
    style<"vantorui_set_margin_left_auto", &Style::set_margin_left_auto>(),
    style<"vantorui_set_margin_top_auto", &Style::set_margin_top_auto>(),
    style<"vantorui_set_margin_right_auto", &Style::set_margin_right_auto>(),
    style<"vantorui_set_margin_bottom_auto", &Style::set_margin_bottom_auto>(),
    style<"vantorui_set_border_width", &Style::set_border_width>(),
    style<"vantorui_set_border_left_width", &Style::set_border_left_width>(),
    style<"vantorui_set_border_top_width", &Style::set_border_top_width>(),
    style<"vantorui_set_border_right_width", &Style::set_border_right_width>(),
    style<"vantorui_set_border_bottom_width", &Style::set_border_bottom_width>(),
    style<"vantorui_set_border_radius", &Style::set_border_radius>(),
    style<"vantorui_set_border_top_left_radius", &Style::set_border_top_left_radius>(),
    style<"vantorui_set_border_top_right_radius", &Style::set_border_top_right_radius>(),
    style<"vantorui_set_border_bottom_left_radius", &Style::set_border_bottom_left_radius>(),
    style<"vantorui_set_border_bottom_right_radius", &Style::set_border_bottom_right_radius>(),
    style<"vantorui_set_background_color", colour(&Style::set_background_color)>(),
    style<"vantorui_set_border_color", colour(&Style::set_border_color)>(),
    style<"vantorui_set_border_left_color", colour(&Style::set_border_left_color)>(),
    style<"vantorui_set_border_top_color", colour(&Style::set_border_top_color)>(),
    style<"vantorui_set_border_right_color", colour(&Style::set_border_right_color)>(),
    style<"vantorui_set_border_bottom_color", colour(&Style::set_border_bottom_color)>(),
    style<"vantorui_set_color", colour(&Style::set_color)>(),
    style<"vantorui_set_cursor", &Style::set_cursor>(),
    style<"vantorui_set_opacity", &Style::set_opacity>(),
    style<"vantorui_set_display", &Style::set_display>(),
    style<"vantorui_set_justify_content", &Style::set_justify_content>(),
    style<"vantorui_set_flex_grow", &Style::set_flex_grow>(),
    style<"vantorui_set_flex_shrink", &Style::set_flex_shrink>(),
    style<"vantorui_set_flex_basis_auto", &Style::set_flex_basis_auto>(),
    style<"vantorui_set_flex_basis", &Style::set_flex_basis>(),
    style<"vantorui_set_flex_direction", &Style::set_flex_direction>(),
    style<"vantorui_set_align_items", &Style::set_align_items>(),
    style<"vantorui_set_overflow", &Style::set_overflow>(),
    style<"vantorui_set_overflow_x", &Style::set_overflow_x>(),
    style<"vantorui_set_overflow_y", &Style::set_overflow_y>(),
};

// Kept apart from the first table because `ordered_exports` puts "vantorui_set_text" between the
// two. That export lives with the element exports, since it needs an element and not just a style.
constexpr std::array after_text{
    style<"vantorui_set_font_size", &Style::set_font_size>(),
    style<"vantorui_set_letter_spacing", &Style::set_letter_spacing>(),
    style<"vantorui_set_line_height", &Style::set_line_height>(),
    style<"vantorui_set_font_style", &Style::set_font_style>(),
    style<"vantorui_set_font_weight", &Style::set_font_weight>(),
    style<"vantorui_set_text_align", &Style::set_text_align>(),
    style<"vantorui_set_gap", &Style::set_gap>(),
    style<"vantorui_set_row_gap", &Style::set_row_gap>(),
    style<"vantorui_set_column_gap", &Style::set_column_gap>(),
    style<"vantorui_set_drag", &Style::set_drag>(),
    style<"vantorui_set_tab_index", &Style::set_tab_index>(),
};

// A row added or lost by accident stops the build here. Only the counts are checked, not the order
// or whether a name matches its setter. An intended change must also update these numbers and the
// counts stated in mod_call.h.
static_assert(before_text.size() == 59 && after_text.size() == 11);

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run and
// nothing is copied.
std::span<const ModExport> style_exports_before_text() { return before_text; }
std::span<const ModExport> style_exports_after_text() { return after_text; }

}  // namespace vantorui::api
