/*
 * Lays out a settings page as a stack of header bar, two-column body and footer bar. ConfigPage
 * creates all three in its constructor with both bars hidden, and the show and hide methods only
 * switch their display, so the pointers they return stay the same and the contents survive hiding.
 * The rounding of the page's bottom corners depends on whether the footer is visible.
 */
#include "vantorui/config_page.h"

namespace vantorui {

namespace {

constexpr float w = theme::border_width;
constexpr float radius = theme::border_radius_large;

constexpr std::uint32_t display_none = 0;
constexpr std::uint32_t display_flex = 5;

}  // namespace

// ConfigHeaderFooter -----------------------------------------------------------------------------

ConfigHeaderFooter::ConfigHeaderFooter(ResourceId resource_id, Element* parent, bool header)
    : Element(resource_id, parent, 0, "div", false) {
    set_display(display_flex);
    set_position(1);
    set_flex_direction(0);
    set_align_items(2);
    set_justify_content(3);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    // A bar keeps the height of what it holds: the engine's flex items have no automatic minimum
    // size, so a page taller than the window would squeeze the bars with the body otherwise.
    set_flex_shrink(0.0f);
    set_as_nav_container(NavContainerType::Horizontal);
    set_padding(20.0f, Unit::Dp);
    set_background_color(theme::Color::BGShadow);
    // The border goes on the side facing the body: below a header, above a footer. A footer also
    // rounds its lower corners, because it then forms the bottom edge of the page.
    if (header) {
        set_border_bottom_width(w, Unit::Dp);
        set_border_bottom_color(theme::Color::BorderSoft);
    } else {
        set_border_top_width(w, Unit::Dp);
        set_border_top_color(theme::Color::BorderSoft);
        set_border_bottom_left_radius(radius, Unit::Dp);
        set_border_bottom_right_radius(radius, Unit::Dp);
    }

    const ContextId context = get_current_context();
    left = context.create_element<Container>(this, 0u, 0u);
    right = context.create_element<Container>(this, 0u, 1u);
    // Both groups size themselves to what they hold, so an empty one takes up no room of its own
    // and the bar's height follows the taller one.
    for (Container* part : {left, right}) {
        part->set_align_items(2);
        part->set_width_auto();
        part->set_height_auto();
        part->set_flex_basis_auto();
        part->set_gap(8.0f, Unit::Dp);
        part->set_as_nav_container(NavContainerType::Horizontal);
    }
}

ConfigHeaderFooter::~ConfigHeaderFooter() = default;

// ConfigBody -------------------------------------------------------------------------------------

ConfigBody::ConfigBody(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0, "div", false) {
    set_display(display_flex);
    set_position(1);
    // The body takes the height the bars leave and gives way when space is short, while the bars
    // refuse to shrink.
    set_flex(1.0f, 1.0f);
    set_flex_direction(0);
    set_width(100.0f, Unit::Percent);

    const ContextId context = get_current_context();
    left = context.create_element<Element>(this, 0u, "div", false);
    right = context.create_element<Element>(this, 0u, "div", false);
    for (Element* column : {left, right}) {
        // Equal grow, shrink and basis give two equal columns. In a body 1000 dp wide each asks
        // for 1000, which is 1000 too much, so each gives up 500 and ends at 500, leaving padding
        // aside.
        column->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
        column->set_width_auto();
        column->set_height_auto();
        column->set_padding(16.0f, Unit::Dp);
    }
}

ConfigBody::~ConfigBody() = default;

// ConfigPage -------------------------------------------------------------------------------------

ConfigPage::ConfigPage(ResourceId resource_id, Element* parent, std::uint32_t events_enabled)
    : Element(resource_id, parent, events_enabled, "div", false) {
    set_display(display_flex);
    set_position(1);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_flex_direction(1);
    set_justify_content(3);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);

    const ContextId context = get_current_context();
    header = context.create_element<ConfigHeaderFooter>(this, true);
    body = context.create_element<ConfigBody>(this);
    footer = context.create_element<ConfigHeaderFooter>(this, false);
    // Both bars exist from the start but take no space until show_header or show_footer is called.
    header->set_display(display_none);
    footer->set_display(display_none);
    // With the footer hidden, the page itself is the bottom edge and has to carry the rounding.
    round_bottom_corners(radius);
}

ConfigPage::~ConfigPage() = default;

void ConfigPage::round_bottom_corners(float corner_radius) {
    set_border_bottom_left_radius(corner_radius, Unit::Dp);
    set_border_bottom_right_radius(corner_radius, Unit::Dp);
}

// Returns the bar so that the caller can fill its left and right parts. A second call gives the
// same bar with whatever was put there before.
ConfigHeaderFooter* ConfigPage::show_header() {
    header->set_display(display_flex);
    return header;
}

void ConfigPage::hide_header() { header->set_display(display_none); }

ConfigHeaderFooter* ConfigPage::show_footer() {
    footer->set_display(display_flex);
    // The footer has rounded corners of its own, so the page gives up its rounding while the
    // footer is shown.
    round_bottom_corners(0.0f);
    return footer;
}

// Reverses both steps of show_footer; hiding the bar without restoring the radius would leave the
// page with square corners.
void ConfigPage::hide_footer() {
    footer->set_display(display_none);
    round_bottom_corners(radius);
}

}  // namespace vantorui
