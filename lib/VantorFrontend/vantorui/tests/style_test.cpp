// The style setters, the theme tables, and how an element passes its style to its engine element.

#include "vantorui/style.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui_fixture.h"
#include "vantorui/theme.h"

namespace vantorui {
namespace {

using vantordoc::Property;
using P = vantordoc::PropertyId;

// A plain style that also records the order its setters write properties in.
class RecordingStyle : public Style {
public:
    RecordingStyle() : Style(ResourceId{0}) {}
    // Every write is noted before the base class stores it, so `written` shows order and repeats
    // while `property` still finds the values. This depends on the setters going through this
    // virtual call; one that bypassed it would leave no trace here.
    void set_property(P id, const Property& property) override {
        written.push_back(id);
        Style::set_property(id, property);
    }
    std::vector<P> written;
};

// Gives null for a property the style has not set. The tests that dereference the result rely on
// the setter having written; the keyword test uses the null itself as its proof that nothing was
// set.
const Property* property(const Style& style, P id) { return style.get_properties().get(id); }

TEST(Styles, lengths_take_the_unit_and_an_unknown_unit_gives_the_engines_unknown_one) {
    Style style{ResourceId{0}};
    style.set_width(50, Unit::Percent);
    EXPECT_EQ(*property(style, P::Width), Property::percent(50));
    // An out-of-range unit does not make the setter give up: the number 50 is still written, and
    // only the unit becomes Unknown. The two are therefore checked separately.
    style.set_width(50, static_cast<Unit>(7));
    EXPECT_EQ(property(style, P::Width)->unit(), vantordoc::Unit::Unknown);
    EXPECT_EQ(property(style, P::Width)->number_value(), 50.0f);
    style.set_height(12, Unit::Dp);
    EXPECT_EQ(*property(style, P::Height), Property::dp(12));
}

TEST(Styles, shorthand_setters_write_their_properties_in_order) {
    struct Case {
        void (Style::*setter)(float, Unit);
        std::vector<P> order;
    };
    // The orders are not uniform: padding and margin go left, top, right, bottom, inset starts at
    // the top, and border widths pair top with bottom before left with right. Comparing whole
    // vectors also catches a missing or doubled write, such as a third property from `set_gap`.
    const Case cases[] = {
        {&Style::set_padding, {P::PaddingLeft, P::PaddingTop, P::PaddingRight, P::PaddingBottom}},
        {&Style::set_margin, {P::MarginLeft, P::MarginTop, P::MarginRight, P::MarginBottom}},
        {&Style::set_inset, {P::Top, P::Left, P::Right, P::Bottom}},
        {&Style::set_border_width, {P::BorderTopWidth, P::BorderBottomWidth, P::BorderLeftWidth, P::BorderRightWidth}},
        {&Style::set_gap, {P::RowGap, P::ColumnGap}},
    };
    for (const Case& c : cases) {
        // A fresh style for each case, since `written` only grows and would otherwise carry over
        // the previous shorthand's properties.
        RecordingStyle style;
        (style.*c.setter)(4, Unit::Dp);
        EXPECT_EQ(style.written, c.order);
    }
}

TEST(Styles, theme_colours_keep_their_alpha_unless_overridden_by_its_low_byte) {
    struct Case {
        theme::Color color;
        // A value of -1 keeps the alpha of the theme colour. Other values replace it with their
        // low byte: 384 is 0x180, whose low byte 0x80 is 128, so it gives the same colour as 128.
        int alpha;
        Color expected;
    };
    const Case cases[] = {
        {theme::Color::Primary, -1, {0x1D, 0x5D, 0xE2, 0xFF}},
        {theme::Color::Primary, 128, {0x1D, 0x5D, 0xE2, 128}},
        {theme::Color::Primary, 384, {0x1D, 0x5D, 0xE2, 128}},
        {theme::Color::PrimaryA50, -1, {0x1D, 0x5D, 0xE2, 0x80}},
        {theme::Color::PrimaryA50, 0xFF, {0x1D, 0x5D, 0xE2, 0xFF}},
        {theme::Color::Transparent, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Style style{ResourceId{0}};
        style.set_background_color(c.color, c.alpha);
        const vantordoc::Colour colour = property(style, P::BackgroundColor)->colour_value();
        // The engine's colour is rebuilt as the UI's `Color` so that both sides have one type. The
        // colour name and alpha in the message tell which row failed.
        EXPECT_EQ((Color{colour.red, colour.green, colour.blue, colour.alpha}), c.expected)
            << theme::get_theme_color_name(c.color) << " " << c.alpha;
    }
}

TEST(Styles, border_colour_sets_all_four_sides) {
    RecordingStyle style;
    // The override of 10 replaces the theme colour's own alpha, and reading one side back shows it
    // went in with the colour. The order matches that of the border widths: top, bottom, left,
    // right.
    style.set_border_color(theme::Color::Danger, 10);
    EXPECT_EQ(style.written,
              (std::vector<P>{P::BorderTopColor, P::BorderBottomColor, P::BorderLeftColor, P::BorderRightColor}));
    EXPECT_EQ(property(style, P::BorderLeftColor)->colour_value(), (vantordoc::Colour{0xFF, 0x35, 0x1F, 10}));
}

TEST(Styles, keyword_setters_map_the_uis_numbering_onto_the_engines) {
    struct Case {
        void (Style::*setter)(std::uint32_t);
        std::uint32_t value;
        P id;
        int keyword;  // -1: nothing set
    };
    using vantordoc::FlexDirection;
    // What a number without its own keyword does depends on the setter. Flex direction 7, position
    // 2, visibility 5 and font style 2 write nothing, while justify-content 9 and overflow 6 still
    // write keyword 0. A change to one setter's fallback should not be copied to the others
    // unchecked.
    const Case cases[] = {
        {&Style::set_flex_direction, 0, P::FlexDirection, static_cast<int>(FlexDirection::Row)},
        {&Style::set_flex_direction, 1, P::FlexDirection, static_cast<int>(FlexDirection::Column)},
        {&Style::set_flex_direction, 2, P::FlexDirection, static_cast<int>(FlexDirection::RowReverse)},
        {&Style::set_flex_direction, 7, P::FlexDirection, -1},
        {&Style::set_display, 14, P::Display, static_cast<int>(vantordoc::Display::Block)},
        {&Style::set_position, 1, P::Position, static_cast<int>(vantordoc::Position::Relative)},
        {&Style::set_position, 2, P::Position, -1},
        {&Style::set_visibility, 5, P::Visibility, -1},
        {&Style::set_justify_content, 9, P::JustifyContent, 0},
        {&Style::set_align_items, 4, P::AlignItems, static_cast<int>(vantordoc::AlignItems::Stretch)},
        {&Style::set_overflow_y, 6, P::OverflowY, 0},
        {&Style::set_tab_index, 1, P::TabIndex, static_cast<int>(vantordoc::TabIndex::Auto)},
        {&Style::set_tab_index, 3, P::TabIndex, static_cast<int>(vantordoc::TabIndex::None)},
        {&Style::set_font_style, 2, P::FontStyle, -1},
    };
    for (const Case& c : cases) {
        Style style{ResourceId{0}};
        (style.*c.setter)(c.value);
        const Property* written = property(style, c.id);
        // The trace adds the property and the input value to any failure in this round, which the
        // assertions below do not print themselves.
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.id) << " <- " << c.value);
        if (c.keyword < 0) {
            EXPECT_EQ(written, nullptr);
        } else {
            // Stops the whole test on null, because the next line dereferences the pointer; the
            // remaining cases are then not run.
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(*written, Property::keyword(c.keyword));
        }
    }
}

TEST(Styles, display_is_remembered_for_unhide_and_none_is_not) {
    Style style{ResourceId{0}};
    // A style with no display set already reports 1.
    EXPECT_EQ(style.get_display(), 1u);
    style.set_display(5);
    // Display 0 hides without replacing the remembered 5, so `unhide` has something to go back to.
    // Setting 0 directly and calling `hide` have the same effect here.
    style.set_display(0);
    EXPECT_EQ(style.get_display(), 0u);
    style.unhide();
    EXPECT_EQ(style.get_display(), 5u);
    style.hide();
    // A second hide must not take the current 0 for the value to remember, or the `unhide` below
    // would leave the style hidden instead of giving 5.
    style.hide();  // already none: nothing changes
    EXPECT_EQ(style.get_display(), 0u);
    style.unhide();
    EXPECT_EQ(style.get_display(), 5u);
}

TEST(Styles, a_transform_keeps_one_primitive_of_each_kind_in_the_order_first_set) {
    Style style{ResourceId{0}};
    style.set_translate_2D(1, 2, Unit::Dp);
    style.set_rotation(45);
    // The second translation replaces the first where it stands, unit included: (1, 2) dp becomes
    // (3, 4) percent and stays ahead of the rotation. Order matters because transform primitives
    // do not commute in general; appending it would turn the box before moving it.
    style.set_translate_2D(3, 4, Unit::Percent);
    style.set_scale_2D(2, 2);
    const vantordoc::Transform* transform = property(style, P::Transform)->transform_value();
    // The pointer must be checked before `primitives` is read through it.
    ASSERT_NE(transform, nullptr);
    using vantordoc::Length;
    const std::vector<vantordoc::TransformPrimitive> expected{
        vantordoc::Translate2D{Length{3, vantordoc::Unit::Percent}, Length{4, vantordoc::Unit::Percent}},
        vantordoc::Rotate2D{45}, vantordoc::Scale2D{2, 2}};
    EXPECT_EQ(transform->primitives, expected);
}

TEST(Styles, typography_sets_size_spacing_line_height_weight_and_style) {
    RecordingStyle style;
    style.set_typography(theme::Typography::Label2);
    // One preset writes five properties. Line height and font style are checked only for being
    // written, the other three for their values too.
    EXPECT_EQ(style.written,
              (std::vector<P>{P::FontSize, P::LetterSpacing, P::LineHeight, P::FontWeight, P::FontStyle}));
    EXPECT_EQ(*property(style, P::FontSize), Property::dp(28));
    EXPECT_EQ(*property(style, P::LetterSpacing), Property::dp(3.08f));
    // The weight is stored as a keyword whose value is the weight number itself, not an index into
    // a list of weights.
    EXPECT_EQ(*property(style, P::FontWeight), Property::keyword(700));
}

TEST(Theme, tables_hold_the_names_colours_and_presets) {
    EXPECT_EQ(*theme::get_theme_color(theme::Color::Primary), (Color{0x1D, 0x5D, 0xE2, 0xFF}));
    EXPECT_EQ(*theme::get_theme_color(theme::Color::Player8), (Color{0xFF, 0xBA, 0x76, 0xFF}));
    EXPECT_EQ(*theme::get_theme_color(theme::Color::TextA80), (Color{0xF2, 0xF2, 0xF2, 0xCC}));
    // The names are C strings, so the comparison is by characters; plain equality would compare
    // addresses.
    EXPECT_STREQ(theme::get_theme_color_name(theme::Color::Player8), "Player8");
    EXPECT_STREQ(theme::get_theme_color_name(theme::Color::BGOverlay), "BGOverlay");
    const theme::TypographyPreset& body = *theme::get_typography(theme::Typography::Body);
    EXPECT_EQ(body.font_size, 20.0f);
    EXPECT_EQ(body.line_height, 20.0f);
    EXPECT_EQ(body.letter_spacing, 0.0f);
    EXPECT_EQ(body.font_weight, 400u);
    EXPECT_EQ(body.font_style, 0u);
}

class ElementStyles : public testing::UiTest {};

TEST_F(ElementStyles, setters_on_an_element_reach_its_engine_element_and_navigation_names_its_target) {
    const ContextId context = open_new_context();
    Element* element = context.create_element<Element>(context.get_root_element());
    Element* target = context.create_element<Element>(context.get_root_element());
    // No layout or update runs between the setters and the reads, so each write has to reach the
    // engine element at once.
    element->set_padding(3, Unit::Px);
    EXPECT_EQ(*element->get_base()->local_property(P::PaddingBottom), Property::px(3));
    element->set_nav(NavDirection::Right, target);
    // The target is stored as a string, "#" followed by its id, and not as a pointer.
    EXPECT_EQ(*element->get_base()->local_property(P::NavRight), Property::string("#" + target->get_id()));
    // Direction 4 is outside the ones with a property, so the call must write nothing. NavRight is
    // left out of the loop because it was set above.
    element->set_nav_auto(static_cast<NavDirection>(4));
    for (P id : {P::NavUp, P::NavDown, P::NavLeft}) {
        EXPECT_EQ(element->get_base()->local_property(id), nullptr);
    }
    // Every element starts as a border-box block of its own.
    EXPECT_EQ(*element->get_base()->local_property(P::Display), Property::keyword(vantordoc::Display::Block));
    EXPECT_EQ(*element->get_base()->local_property(P::BoxSizing), Property::keyword(vantordoc::BoxSizing::BorderBox));
    // Clearing has to remove the property in both places, the engine element and the element's own
    // style, which the two checks below read separately.
    element->clear_property(P::PaddingBottom);
    EXPECT_EQ(element->get_base()->local_property(P::PaddingBottom), nullptr);
    EXPECT_EQ(element->get_properties().get(P::PaddingBottom), nullptr);
    // Closes what `open_new_context` opened; the fixture's destructor then destroys the context.
    context.close();
}

TEST_F(ElementStyles, a_state_style_applies_while_all_its_states_are_on_and_leaves_its_properties_behind) {
    const ContextId context = open_new_context();
    Element* element = context.create_element<Element>(context.get_root_element());
    Style hover{no_resource};
    hover.set_opacity(0.5f);
    Style focus_and_hover{no_resource};
    focus_and_hover.set_width(10, Unit::Dp);
    element->add_style(&hover, "hover");
    // A style added with a list waits for every state in it. With only hover on, width stays
    // unset; turning focus on completes the pair and width becomes 10 dp.
    element->add_style(&focus_and_hover, {"focus", "hover"});

    element->set_style_enabled("hover", true);
    EXPECT_EQ(*element->get_base()->local_property(P::Opacity), Property::number(0.5f));
    EXPECT_EQ(element->get_base()->local_property(P::Width), nullptr);
    element->set_style_enabled("focus", true);
    EXPECT_EQ(*element->get_base()->local_property(P::Width), Property::dp(10));
    // Turning a state off ends the style but does not undo it: opacity stays at 0.5 and no earlier
    // value comes back.
    element->set_style_enabled("hover", false);
    EXPECT_FALSE(element->is_style_enabled("hover"));
    EXPECT_EQ(*element->get_base()->local_property(P::Opacity), Property::number(0.5f));

    // A state already on makes a new style active at once, but it shows at the next apply.
    Style focused{no_resource};
    focused.set_height(7, Unit::Dp);
    // Focus is still on from above, so this style needs no further state change. Only
    // `apply_styles` is missing before its height reaches the engine element.
    element->add_style(&focused, "focus");
    EXPECT_EQ(element->get_base()->local_property(P::Height), nullptr);
    element->apply_styles();
    EXPECT_EQ(*element->get_base()->local_property(P::Height), Property::dp(7));
    context.close();
}

}  // namespace
}  // namespace vantorui
