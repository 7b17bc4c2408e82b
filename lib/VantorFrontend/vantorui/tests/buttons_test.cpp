// Buttons, focus borders and the launcher's game option entries, laid out at 1920 x 1080.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "testsupport/temp_dir.h"
#include "ui_fixture.h"
#include "vantordoc/input.h"
#include "vantorui/button.h"
#include "vantorui/game_option.h"
#include "vantorui/pseudo_border.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;
using vantordoc::KeyIdentifier;

// Builds widgets in a real UI context and checks what they wrote to their underlying elements:
// local properties for what a widget sets itself, computed ones after styling, boxes after layout.
// SetUp opens the context and TearDown closes it, so a test body can create elements directly.
// Interaction arrives in two ways: handle_event feeds one event straight to a widget, while click
// and key_down go through the input. Time moves only by at_ms, and timed colours are read after a
// process_updates pass, so a pulse test sets the clock first and then runs the pass.
class Buttons : public testing::UiTest {
protected:
    void SetUp() override { context = open_new_context(); }
    void TearDown() override { close_current_context(); }
    Element* root() { return context.get_root_element(); }
    static void at_ms(std::int64_t milliseconds) { testing::TestClock::set_ms(milliseconds); }

    // Null when the element itself has no value for the property. Tests use that to tell "never
    // set" from a value that computed() would still report.
    static const vantordoc::Property* local(const Element* element, P id) {
        return element->get_base()->local_property(id);
    }
    // An unset property gives the filler colour 1, 2, 3, 4 instead of a null dereference, so the
    // comparison fails and the test goes on.
    static vantordoc::Colour colour(const Element* element, P id) {
        const vantordoc::Property* value = local(element, id);
        return value != nullptr ? value->colour_value() : vantordoc::Colour{1, 2, 3, 4};
    }
    // -1 keeps the theme colour's own alpha; 0 could not mark that, because a fully transparent
    // border is one of the expected results. With alpha 204 the red, green and blue stay the
    // theme's and only the fourth byte changes.
    static vantordoc::Colour theme_colour(theme::Color color, int alpha = -1) {
        const Color& c = *theme::get_theme_color(color);
        return {c.r, c.g, c.b, alpha == -1 ? c.a : static_cast<std::uint8_t>(alpha)};
    }
    // Valid only after lay_out; a test that changes an element must lay out again before reading
    // this.
    static const vantordoc::LayoutBox& box(const Element* element) { return element->get_base()->layout_box(); }
    template <typename T>
    static T* child_of_type(const Element* parent) {
        for (Element* child : parent->get_children()) {
            if (auto* found = dynamic_cast<T*>(child)) {
                return found;
            }
        }
        return nullptr;
    }

    testing::TestClock clock;
    ContextId context;
};

TEST_F(Buttons, a_button_is_its_size_less_two_borders_tall_with_paddings_and_label_by_size) {
    struct Case {
        std::uint32_t size;
        float padding;
        float label_font_size;
    };
    // Padding and label size do not scale with the button: 72 and 56 share 21.8 and 28, while 48
    // and 32 share the padding 9.8 but differ in label size, 20 against 18.
    const Case cases[] = {{72, 21.8f, 28.0f}, {48, 9.8f, 20.0f}, {32, 9.8f, 18.0f}, {56, 21.8f, 28.0f}};
    std::vector<Button*> buttons;
    for (const Case& c : cases) {
        buttons.push_back(context.create_element<Button>(root(), "Start", ButtonStyle::Primary, c.size));
    }
    // One layout serves all four buttons, so they are created first and measured in a second loop.
    lay_out(context);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].size);
        const Button* button = buttons[i];
        // Each border is 1.1 wide, so a size of 72 gives a box 69.8 tall.
        EXPECT_NEAR(box(button).height, static_cast<float>(cases[i].size) - 2.2f, 1e-4f);
        EXPECT_NEAR(button->get_base()->computed(P::PaddingLeft).number_value(), cases[i].padding, 1e-4f);
        EXPECT_NEAR(button->get_base()->computed(P::PaddingRight).number_value(), cases[i].padding, 1e-4f);
        const Label* label = child_of_type<Label>(button);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(*local(label, P::FontSize), vantordoc::Property::dp(cases[i].label_font_size));
        EXPECT_EQ(button->get_base()->tag(), "button");
    }
}

TEST_F(Buttons, an_icon_button_is_a_round_square_with_its_icon_sized_through_the_files_ratio) {
    testsupport::TempDir assets;
    // The view box is 24 by 12, a ratio of 2 to 1, so that an icon sized without reading the file
    // would show up as a wrong height.
    std::ofstream(assets.path() / "Gear.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 12"/>)";
    // The icon's relative name is resolved against the document's own location, so this has to
    // point into the temporary directory before the button is created.
    context.get_document()->set_source_url((assets.path() / "menu.rml").string());
    auto* button = context.create_element<IconButton>(root(), "Gear.svg", ButtonStyle::Tertiary, 56u);
    lay_out(context);
    EXPECT_NEAR(box(button).width, 53.8f, 1e-4f);
    EXPECT_NEAR(box(button).height, 53.8f, 1e-4f);
    // Half of 53.8, which turns the square into a circle.
    EXPECT_NEAR(button->get_base()->computed(P::BorderTopLeftRadius).number_value(), 26.9f, 1e-4f);
    const Svg* icon = child_of_type<Svg>(button);
    ASSERT_NE(icon, nullptr);
    EXPECT_FLOAT_EQ(box(icon).width, 32.0f);
    // The width is 32 and the file's ratio halves it to 16.
    EXPECT_FLOAT_EQ(box(icon).height, 16.0f);
    EXPECT_NEAR(box(icon).y, (53.8f - 2.2f - 16.0f) / 2.0f + 1.1f, 1e-4f);  // centred inside the border
}

TEST_F(Buttons, a_focus_border_surrounds_its_parent_unseen_until_the_parent_has_focus) {
    Element* parent = context.create_element<Element>(root());
    // The border is placed relative to this parent, whose fixed 100 by 40 box makes the expected
    // offsets plain numbers.
    parent->set_position(1);
    parent->set_width(100.0f, Unit::Dp);
    parent->set_height(40.0f, Unit::Dp);
    auto* normal = context.create_element<FocusBorder>(parent, false);
    auto* large = context.create_element<FocusBorder>(parent, true);
    lay_out(context);
    // The normal border reaches 4.4 beyond the parent on each side and the large one 6.6, so their
    // widths are 108.8 and 113.2.
    for (const auto& [border, outside] : {std::pair{normal, 4.4f}, std::pair{large, 6.6f}}) {
        EXPECT_NEAR(box(border).x, -outside, 1e-4f);
        EXPECT_NEAR(box(border).y, -outside, 1e-4f);
        EXPECT_NEAR(box(border).width, 100.0f + 2 * outside, 1e-4f);
        EXPECT_NEAR(box(border).height, 40.0f + 2 * outside, 1e-4f);
        EXPECT_NEAR(border->get_base()->computed(P::BorderTopWidth).number_value(), 2.2f, 1e-4f);
        // The border lies over and around its parent, so it must not take the pointer from it.
        EXPECT_EQ(border->get_base()->computed(P::PointerEvents).keyword_as(vantordoc::PointerEvents::Auto),
                  vantordoc::PointerEvents::None);
    }
    context.process_updates();
    // Unfocused, the border has a colour with alpha 0 instead of being removed, so its box stays
    // in the layout.
    EXPECT_EQ(colour(normal, P::BorderLeftColor), theme_colour(theme::Color::PrimaryL, 0));
    parent->set_style_enabled("focus", true);
    context.process_updates();  // it keeps checking at every pass
    EXPECT_EQ(colour(normal, P::BorderLeftColor), theme_colour(theme::Color::SecondaryL));
    // The pulse is a function of the clock: SecondaryL at 0 ms, Secondary at 375 ms. The colour
    // changes only when the next pass runs.
    at_ms(375);
    context.process_updates();
    EXPECT_EQ(colour(large, P::BorderBottomColor), theme_colour(theme::Color::Secondary));
    parent->set_enabled(false);  // disabled with the focus, as Apply once pressed
    context.process_updates();
    EXPECT_EQ(colour(large, P::BorderBottomColor), theme_colour(theme::Color::PrimaryL, 0));
    // The focus state was never cleared while the parent was disabled, so enabling it brings the
    // border back without a new focus event.
    parent->set_enabled(true);
    context.process_updates();
    EXPECT_EQ(colour(large, P::BorderBottomColor), theme_colour(theme::Color::Secondary));
    parent->set_style_enabled("focus", false);
    context.process_updates();
    EXPECT_EQ(colour(large, P::BorderBottomColor), theme_colour(theme::Color::PrimaryL, 0));
}

TEST_F(Buttons, each_style_colours_border_and_background_at_rest_on_hover_and_disabled) {
    struct Case {
        ButtonStyle style;
        theme::Color color;
        // Alphas out of 255 laid over the style's one theme colour: 204 is 80%, 51 is 20%, and 77
        // is about 30%. Basic has no visible border or background at rest and gains both on hover.
        int rest_border, rest_background, hover_border, hover_background, disabled_border, disabled_background;
    };
    const Case cases[] = {
        {ButtonStyle::Tertiary, theme::Color::Elevated, 204, 13, 255, 26, 51, 3},
        {ButtonStyle::Primary, theme::Color::Primary, 204, 13, 255, 77, 51, 3},
        {ButtonStyle::Danger, theme::Color::Danger, 204, 13, 255, 77, 51, 3},
        {ButtonStyle::Basic, theme::Color::Elevated, 0, 0, 26, 26, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto* button = context.create_element<Button>(root(), "OK", c.style, 48u);
        // No layout or update pass is needed here: the colours are local properties, written when
        // the button is created and again by each event.
        EXPECT_EQ(colour(button, P::BorderTopColor), theme_colour(c.color, c.rest_border));
        EXPECT_EQ(colour(button, P::BackgroundColor), theme_colour(c.color, c.rest_background));
        button->handle_event(Event::hover(true));
        EXPECT_EQ(colour(button, P::BorderTopColor), theme_colour(c.color, c.hover_border));
        EXPECT_EQ(colour(button, P::BackgroundColor), theme_colour(c.color, c.hover_background));
        // Hover is taken off first, so the disabled colours are checked from the resting state.
        button->handle_event(Event::hover(false));
        button->set_enabled(false);
        EXPECT_EQ(colour(button, P::BorderTopColor), theme_colour(c.color, c.disabled_border));
        EXPECT_EQ(colour(button, P::BackgroundColor), theme_colour(c.color, c.disabled_background));
        EXPECT_EQ(colour(button, P::Color), theme_colour(theme::Color::TextDim, 128));
    }
}

TEST_F(Buttons, a_style_outside_the_table_is_stored_and_colours_nothing) {
    auto* button = context.create_element<Button>(root(), "OK", ButtonStyle::Success, 48u);
    // Has to be a copy. A reference to the live properties would compare them with themselves and
    // pass whatever set_style did.
    const vantordoc::PropertyDictionary before = button->get_base()->local_properties();
    button->set_style(static_cast<ButtonStyle>(7));
    EXPECT_EQ(static_cast<std::uint32_t>(button->get_style()), 7u);
    EXPECT_EQ(button->get_base()->local_properties(), before);

    auto* bare = context.create_element<Button>(root(), "OK", static_cast<ButtonStyle>(7), 48u);
    // Created with the unknown style, the button has no earlier colours to keep, so both
    // properties stay unset.
    EXPECT_EQ(local(bare, P::BackgroundColor), nullptr);
    EXPECT_EQ(local(bare, P::BorderTopColor), nullptr);
    // Recolouring a hovered button shows the new family's hover colours at once.
    button->handle_event(Event::hover(true));
    button->set_style(ButtonStyle::Warning);
    // 77 is the hover background alpha; the resting one would be 13.
    EXPECT_EQ(colour(button, P::BackgroundColor), theme_colour(theme::Color::Warning, 77));
}

TEST_F(Buttons, a_click_or_enter_runs_the_pressed_callbacks_in_order_once_each) {
    auto* button = context.create_element<Button>(root(), "Go", ButtonStyle::Primary, 48u);
    std::vector<int> calls;
    button->add_pressed_callback([&] { calls.push_back(1); });
    button->add_pressed_callback([&] { calls.push_back(2); });
    lay_out(context);
    // Both callbacks run in the order they were added, giving 1, 2; Return later appends the same
    // pair again.
    click(button);
    EXPECT_EQ(calls, (std::vector{1, 2}));
    // The key goes to whatever has the focus, so without it the Return check below would prove
    // nothing.
    ASSERT_TRUE(button->focus());
    EXPECT_TRUE(button->is_style_enabled("focus"));
    input.key_down(KeyIdentifier::Return);
    EXPECT_EQ(calls, (std::vector{1, 2, 1, 2}));
}

TEST_F(Buttons, a_disabled_button_runs_nothing_and_never_shows_hover) {
    auto* button = context.create_element<Button>(root(), "Go", ButtonStyle::Primary, 48u);
    int calls = 0;
    button->add_pressed_callback([&] { ++calls; });
    button->set_enabled(false);
    lay_out(context);
    click(button);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(button->is_style_enabled("hover"));
    EXPECT_TRUE(button->is_style_enabled("disabled"));
    EXPECT_EQ(*local(button, P::Cursor), vantordoc::Property::string(""));
    button->set_enabled(true);
    // The cursor follows the enabled state in both directions, with no hover event or new layout
    // between.
    EXPECT_EQ(*local(button, P::Cursor), vantordoc::Property::string("pointer"));
}

// The icon's colour comes from the latest event's own flag, not from all states together: hover on
// gives Text, and focus off then gives TextDim even though no hover-off event was sent.
TEST_F(Buttons, an_icon_follows_focus_and_hover_by_the_event_that_changed) {
    auto* button = context.create_element<IconButton>(root(), "icons/Quit.svg", ButtonStyle::Tertiary, 56u);
    const Svg* icon = child_of_type<Svg>(button);
    button->handle_event(Event::hover(true));
    EXPECT_EQ(colour(icon, P::Color), theme_colour(theme::Color::Text));
    button->handle_event(Event::focus(true));
    button->handle_event(Event::focus(false));  // the pointer still over it
    EXPECT_EQ(colour(icon, P::Color), theme_colour(theme::Color::TextDim));
}

TEST_F(Buttons, a_pill_has_the_children_its_arguments_ask_for) {
    auto* empty = context.create_element<PillButton>(root(), "", "", ButtonStyle::Secondary, 48u);
    auto* both = context.create_element<PillButton>(root(), "Mods", "icons/Plus.svg", ButtonStyle::Tertiary, 32u);
    EXPECT_EQ(child_of_type<Label>(empty), nullptr);
    EXPECT_EQ(child_of_type<Svg>(empty), nullptr);
    // The focus border does not depend on the text or icon arguments, so even a pill with neither
    // child can show its focus.
    EXPECT_NE(child_of_type<FocusBorder>(empty), nullptr);
    const Svg* icon = child_of_type<Svg>(both);
    ASSERT_NE(icon, nullptr);
    // The sizes belong to the 32 pill: a 12 dp icon, an 8 dp gap before the label and 6 dp of
    // padding.
    EXPECT_EQ(*local(icon, P::Height), vantordoc::Property::dp(12.0f));
    EXPECT_EQ(*local(child_of_type<Label>(both), P::MarginLeft), vantordoc::Property::dp(8.0f));
    EXPECT_EQ(*local(both, P::PaddingLeft), vantordoc::Property::dp(6.0f));
    // Tertiary pills are in the text colour's family; a tinted icon keeps the colour on hover.
    EXPECT_EQ(colour(both, P::BorderTopColor), theme_colour(theme::Color::Text, 204));
    both->apply_theme_color(theme::Color::Danger, false, true);
    both->handle_event(Event::hover(true));
    // Read from the image colour, unlike the icon button's icon, whose plain colour property
    // changes.
    EXPECT_EQ(colour(icon, P::ImageColor), theme_colour(theme::Color::Danger));
    // The focus border surrounds the pill itself.
    lay_out(context);
    const FocusBorder* border = child_of_type<FocusBorder>(both);
    // Placement starts inside the pill's own 1.1 border and goes out by the large border's 6.6, so
    // the left edge lands 5.5 beyond the pill's. The earlier test's parent has no border, hence
    // its full 6.6.
    EXPECT_NEAR(vantordoc::document_border_box(*border->get_base()).x,
                vantordoc::document_border_box(*both->get_base()).x + 1.1f - 6.6f, 1e-3f);
}

// Game options ---------------------------------------------------------------------------------------

TEST_F(Buttons, a_game_option_runs_its_current_callback_and_nothing_when_disabled) {
    int first = 0, second = 0;
    auto* option = context.create_element<GameOption>(root(), "Load ROM", [&] { ++first; },
                                                      GameOptionsMenuLayout::Centered);
    lay_out(context);
    click(option);
    // Replaces the callback, unlike add_pressed_callback on a button, which appends. The second
    // click must therefore leave first at 1.
    option->set_pressed_callback([&] { ++second; });
    click(option);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(local(option, P::JustifyContent)->keyword_as(vantordoc::JustifyContent::FlexStart),
              vantordoc::JustifyContent::Center);
    option->set_enabled(false);
    // The earlier clicks left the pointer over the entry. Moving it away first makes the next
    // click enter the disabled entry afresh, which is what the hover check is about.
    input.mouse_move(0.0f, 1000.0f);
    click(option);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(option->is_style_enabled("hover"));
    // Tab index and opacity are read as computed values, so styles have to be brought up to date
    // after disabling.
    lay_out(context);
    EXPECT_EQ(option->get_base()->computed(P::TabIndex).keyword_as(vantordoc::TabIndex::Auto),
              vantordoc::TabIndex::None);
    EXPECT_FLOAT_EQ(option->get_base()->computed(P::Opacity).number_value(), 0.5f);
}

TEST_F(Buttons, a_game_option_outside_the_layouts_sets_no_justification_and_set_title_shows_through_its_label) {
    // 3 is outside the known layouts; the entry is still created and works, only without a
    // justification of its own.
    auto* option = context.create_element<GameOption>(root(), "Load ROM", [] {}, static_cast<GameOptionsMenuLayout>(3));
    EXPECT_EQ(local(option, P::JustifyContent), nullptr);
    option->set_title("Start Game");
    context.process_updates();
    EXPECT_EQ(option->get_title(), "Start Game");
    const Label* label = child_of_type<Label>(option);
    // Must hold before the next line, which casts child 0 to a text element without checking it.
    ASSERT_EQ(label->get_base()->child_count(), 1u);
    EXPECT_EQ(static_cast<const vantordoc::TextElement*>(label->get_base()->child(0))->text(), "Start Game");
    EXPECT_EQ(option->get_base()->child_count(), 1u);  // the entry's own text is never set
}

TEST_F(Buttons, a_focused_game_option_pulses_every_pass_until_the_first_after_it_loses_focus) {
    auto* option = context.create_element<GameOption>(root(), "Start Game", [] {}, GameOptionsMenuLayout::BottomLeft);
    context.process_updates();
    // The event starts the pulse; after that each pass queues the next while the focus lasts.
    option->handle_event(Event::focus(true));
    context.process_updates();
    EXPECT_EQ(colour(option, P::Color), theme_colour(theme::Color::SecondaryL));
    at_ms(375);
    context.process_updates();
    EXPECT_EQ(colour(option, P::Color), theme_colour(theme::Color::Secondary));
    option->handle_event(Event::focus(false));
    // The event itself restores the resting colour, before any pass has run.
    EXPECT_EQ(colour(option, P::Color), theme_colour(theme::Color::TextDim));
    context.process_updates();  // the last update: it queues none
    at_ms(0);
    option->set_style_enabled("focus", true);  // the state alone, without a focus event
    context.process_updates();
    // The clock is back at 0, where a running pulse would give SecondaryL. Still seeing the 375 ms
    // colour shows that the state alone does not restart it, whereas a focus border reacts to the
    // state at any pass.
    EXPECT_EQ(colour(option, P::Color), theme_colour(theme::Color::Secondary));
}

}  // namespace
}  // namespace vantorui
