// The value widgets: the slider's texts, snapping, keys and pointer; the radio's selection and
// links; the text field's events.

#include "vantorui/value_widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"
#include "vantordoc/form_controls.h"
#include "vantordoc/layout.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;
using vantordoc::KeyIdentifier;

// Opens one context for the whole of each test and records the values that sliders report. Tests
// reach a slider's parts by their position in the element tree, so the helpers below depend on the
// order in which the slider creates its children.
class ValueWidgets : public testing::UiTest {
protected:
    void SetUp() override {
        // The form controls are registered before any element is made, so that a text field gets
        // the engine's text input as its base; the text field test casts to that type.
        vantordoc::register_form_controls(engine.factory());
        context = open_new_context();
    }
    void TearDown() override { close_current_context(); }
    Element* root() { return context.get_root_element(); }

    Slider* slider(SliderType type, double minimum, double maximum, double step) {
        auto* made = context.create_element<Slider>(root(), type);
        made->set_min_value(minimum);
        made->set_max_value(maximum);
        made->set_step_value(step);
        // The callback is added last, so setting up the range and step cannot leave entries in the
        // list. Sliders made in the same test share that list.
        made->add_value_changed_callback([this](double value) { changes.push_back(value); });
        return made;
    }
    std::string value_text(const Slider* made) {
        // Pending updates are run first, so that the label is read after they have taken effect.
        context.process_updates();
        return testing::shown_text(made->get_children()[0]);
    }
    static const Element* handle_of(const Slider* made) {
        // The slider's second child is the bar, the bar's first child is the track, and the
        // track's first child is the handle.
        return made->get_children()[1]->get_children()[0]->get_children()[0];
    }
    static float handle_left_percent(const Slider* made) {
        // The property set on the element itself is read, so the handle's position can be checked
        // without a layout.
        const vantordoc::Property* left = handle_of(made)->get_base()->local_property(P::Left);
        EXPECT_EQ(left->unit(), vantordoc::Unit::Percent);
        return left->number_value();
    }
    bool has_focus(const Element* element) const { return input.focused_element() == element->get_base(); }

    ContextId context;
    std::vector<double> changes;
};

TEST_F(ValueWidgets, a_slider_shows_its_value_by_its_type) {
    struct Case {
        SliderType type;
        int precision;
        double value;
        const char* text;
    };
    // Fractions are cut off towards zero, so 50.7 shows as 50 and -3.9 as -3. A type outside the
    // enumeration is shown as a plain integer, and 1e12 stops at the largest 32-bit integer.
    // Several values lie outside the range of -10 to 10 and are still shown, so setting a value
    // from code does not clamp it to the range.
    for (const Case c : {Case{SliderType::Percent, 0, 50.7, "50%"}, Case{SliderType::Integer, 0, -3.9, "-3"},
                         Case{SliderType::Double, 2, 0.5, "0.50"}, Case{static_cast<SliderType>(7), 0, 12.9, "12"},
                         Case{SliderType::Integer, 0, 1e12, "2147483647"}}) {
        Slider* made = slider(c.type, -10.0, 10.0, 0.0);
        // The precision is set before the value, because the text is expected to follow at the
        // next value set.
        made->set_precision(c.precision);
        made->set_value(c.value);
        EXPECT_EQ(value_text(made), c.text) << c.value;
    }
    // Values set from code do not reach the callbacks; in these tests just the keys and the
    // pointer do.
    EXPECT_TRUE(changes.empty());
}

TEST_F(ValueWidgets, a_stepped_slider_snaps_and_the_arrows_move_it_by_one_step) {
    Slider* made = slider(SliderType::Integer, 0.0, 20.0, 5.0);
    // 12 lies 2.4 steps from the minimum and snaps to 2 steps, which is 10. That is half of the
    // range 0 to 20, so the handle stands at 50 percent.
    made->set_value(12.0);
    EXPECT_EQ(made->get_value(), 10.0);
    EXPECT_FLOAT_EQ(handle_left_percent(made), 50.0f);
    lay_out(context);
    ASSERT_TRUE(made->focus());
    // The key moves the snapped value, not the 12 that was asked for: 10 plus one step of 5 gives
    // 15.
    input.key_down(KeyIdentifier::Right);
    EXPECT_EQ(made->get_value(), 15.0);
    EXPECT_EQ(changes, std::vector<double>{15.0});
    EXPECT_EQ(value_text(made), "15");
    input.key_down(KeyIdentifier::Right);
    input.key_down(KeyIdentifier::Right);  // clamped at the maximum: no change, no callback
    EXPECT_EQ(changes, (std::vector<double>{15.0, 20.0}));
    EXPECT_TRUE(has_focus(made));  // the arrows change the value, not the focus

    // The same value again: no callbacks.
    made->set_value(20.0);
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ValueWidgets, without_a_step_the_arrows_change_nothing) {
    // A step of 0 turns snapping off, so 42.5 is kept as it is, and it also leaves the arrows no
    // distance to move by.
    Slider* made = slider(SliderType::Double, 0.0, 100.0, 0.0);
    made->set_value(42.5);
    lay_out(context);
    ASSERT_TRUE(made->focus());
    input.key_down(KeyIdentifier::Left);
    input.key_down(KeyIdentifier::Right);
    EXPECT_EQ(made->get_value(), 42.5);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ValueWidgets, an_empty_range_or_a_bar_of_no_width_places_the_handle_at_the_start) {
    // With the minimum equal to the maximum, the position as a share of the range would divide by
    // zero: 0 / 0 for the value 5 and 4 / 0 for the value 9. Both must come out as 0 percent.
    Slider* empty = slider(SliderType::Integer, 5.0, 5.0, 0.0);
    empty->set_value(5.0);
    EXPECT_FLOAT_EQ(handle_left_percent(empty), 0.0f);
    empty->set_value(9.0);
    EXPECT_FLOAT_EQ(handle_left_percent(empty), 0.0f);

    // Never laid out, the bar has no width: a press gives the minimum.
    Slider* unsized = slider(SliderType::Integer, 10.0, 20.0, 0.0);
    // The press is handed straight to the bar, because an element without a layout has no area for
    // the pointer to hit. The 40 pixels cannot be turned into a share of a width of zero.
    unsized->get_children()[1]->handle_event(Event::mouse_button(40.0f, 0.0f, 0, true));
    EXPECT_EQ(unsized->get_value(), 10.0);
    EXPECT_FLOAT_EQ(handle_left_percent(unsized), 0.0f);
    // The two values set on the other slider are not reported, so the press accounts for the
    // single entry.
    EXPECT_EQ(changes, std::vector<double>{10.0});
}

TEST_F(ValueWidgets, a_range_set_after_the_value_shows_at_the_next_value_set_even_the_same_value) {
    Slider* made = context.create_element<Slider>(root(), SliderType::Double);
    EXPECT_FLOAT_EQ(handle_left_percent(made), 50.0f);  // 50 in 0 to 100
    // Changing the range or the precision does not move the handle by itself. Setting the value
    // does, even when it is the same: 50 of 200 gives 25 percent. Code that changes the range must
    // therefore set the value afterwards.
    made->set_max_value(200.0);
    made->set_precision(1);
    EXPECT_FLOAT_EQ(handle_left_percent(made), 50.0f);
    made->set_value(50.0);
    EXPECT_FLOAT_EQ(handle_left_percent(made), 25.0f);
    EXPECT_EQ(value_text(made), "50.0");
}

TEST_F(ValueWidgets, the_pointer_sets_the_value_on_the_bar_and_the_handle_only_takes_the_focus) {
    Slider* made = slider(SliderType::Integer, 0.0, 200.0, 10.0);
    made->set_value(0.0);
    lay_out(context);
    // Label 60 dp and its margin 20 dp, then the bar over the rest of the 1920 dp.
    const Element* bar = made->get_children()[1];
    const Element* track = bar->get_children()[0];
    EXPECT_FLOAT_EQ(bar->get_client_width(), 1840.0f);
    EXPECT_FLOAT_EQ(bar->get_absolute_left(), 80.0f);
    EXPECT_FLOAT_EQ(bar->get_base()->layout_box().height, 10.0f);  // the track 8 dp down, 2 dp high
    // The bar starts at 80 and half of its 1840 pixels is 920. The extra 3 pixels give 923 / 1840
    // of 200, about 100.3, which snaps to 100 with the step of 10.
    input.mouse_move(80.0f + 920.0f + 3.0f, 5.0f);
    input.mouse_down(0);
    input.mouse_up(0);
    EXPECT_EQ(made->get_value(), 100.0);  // the middle, snapped
    EXPECT_EQ(changes, std::vector<double>{100.0});
    EXPECT_TRUE(has_focus(made));

    // Taking the focus away first makes the later check meaningful, and the new layout puts the
    // handle where the value 100 belongs before its box is read.
    input.blur();
    lay_out(context);
    const vantordoc::Rect handle = vantordoc::document_border_box(*handle_of(made)->get_base());
    input.mouse_move(handle.x + handle.width - 1.0f, handle.y + handle.height / 2.0f);  // off the value's point
    input.mouse_down(0);
    input.mouse_up(0);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(has_focus(made));

    // Dragging from the track's start to past its end runs through to the maximum.
    const vantordoc::Rect box = vantordoc::document_border_box(*track->get_base());
    // One pixel into the track is about 0.1 of the 200, so the press snaps to 0. Moving 100 pixels
    // past the end with the button held is then limited to the maximum instead of going beyond it.
    input.mouse_move(box.x + 1.0f, box.y);
    input.mouse_down(0);
    input.mouse_move(box.x + box.width + 100.0f, box.y);
    input.mouse_up(0);
    EXPECT_EQ(made->get_value(), 200.0);
}

TEST_F(ValueWidgets, a_disabled_slider_ignores_the_pointer_and_shows_a_grey_handle) {
    Slider* made = slider(SliderType::Integer, 0.0, 100.0, 0.0);
    lay_out(context);
    made->set_enabled(false);
    // The point lies on the bar, which runs from 80 to 1920. An enabled slider would have taken
    // about 77 from this press, so the empty list is due to its being disabled.
    input.mouse_move(1500.0f, 5.0f);
    input.mouse_down(0);
    input.mouse_up(0);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(made->get_focusability(), not_focusable);
    const Color& grey = *theme::get_theme_color(theme::Color::BW25);
    EXPECT_EQ(handle_of(made)->get_base()->local_property(P::BackgroundColor)->colour_value(),
              (vantordoc::Colour{grey.r, grey.g, grey.b, grey.a}));
}

// Radio ------------------------------------------------------------------------------------------

class RadioTest : public ValueWidgets {
protected:
    // The callback is added after the options, so a selection made while they are being added is
    // not recorded.
    Radio* radio_of(std::initializer_list<const char*> texts) {
        auto* made = context.create_element<Radio>(root());
        for (const char* text : texts) {
            made->add_option(text);
            made->get_options().back()->set_width(100.0f, Unit::Dp);  // text takes no room without fonts
        }
        made->add_index_changed_callback([this](std::uint32_t index) { indices.push_back(index); });
        return made;
    }
    // Gives one entry for each option in the order they were added, read from the style the user
    // sees and not from the radio's index.
    static std::vector<bool> checked(const Radio* made) {
        std::vector<bool> states;
        for (const RadioOption* option : made->get_options()) {
            states.push_back(option->is_style_enabled("checked"));
        }
        return states;
    }
    std::vector<std::uint32_t> indices;
};

TEST_F(RadioTest, the_first_option_is_selected_as_it_is_added_and_later_ones_are_linked_to_it) {
    auto* made = context.create_element<Radio>(root());
    // The index is 0 even before there are options, which is why the first one added appears
    // selected without a call to select it.
    EXPECT_EQ(made->get_index(), 0u);
    made->add_option("Off");
    EXPECT_EQ(checked(made), std::vector<bool>{true});
    EXPECT_TRUE(made->get_options()[0]->is_primary_focus_target());
    made->add_option("On");
    EXPECT_EQ(made->get_index(), 0u);
    const RadioOption* first = made->get_options()[0];
    const RadioOption* second = made->get_options()[1];
    // The links are kept as strings with a hash and the neighbour's id, so they depend on the
    // options having ids. Adding an option has to set both directions, on the new option and on
    // the one before it.
    EXPECT_EQ(*first->get_base()->local_property(P::NavRight), vantordoc::Property::string("#" + second->get_id()));
    EXPECT_EQ(*second->get_base()->local_property(P::NavLeft), vantordoc::Property::string("#" + first->get_id()));
    EXPECT_EQ(first->get_type_name(), "LabelRadioOption");
    EXPECT_EQ(made->get_type_name(), "LabelRadio");
}

TEST_F(RadioTest, an_index_past_the_options_checks_none_and_is_kept) {
    Radio* made = radio_of({"A", "B", "C"});
    // The index is not limited to the three options: 5 matches none of them, so none is checked,
    // yet it is returned unchanged.
    made->set_index(5);
    EXPECT_EQ(checked(made), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(std::get<std::uint32_t>(made->get_input_value()), 5u);
    made->set_input_value(2.9);  // truncated
    EXPECT_EQ(checked(made), (std::vector<bool>{false, false, true}));
    // An empty input value is ignored, so the index stays at the 2 that 2.9 was cut down to.
    made->set_input_value(std::monostate{});
    EXPECT_EQ(made->get_index(), 2u);
    // Neither way of setting the index from code calls the callbacks.
    EXPECT_TRUE(indices.empty());
}

TEST_F(RadioTest, clicking_selects_and_reports_and_clicking_the_selected_option_only_focuses_it) {
    Radio* made = radio_of({"A", "B", "C"});
    lay_out(context);
    click(made->get_options()[2]);
    EXPECT_EQ(indices, std::vector<std::uint32_t>{2});
    EXPECT_EQ(checked(made), (std::vector<bool>{false, false, true}));
    // The focus is cleared so that finding it on the option afterwards shows that the second click
    // gave it, although that click reports no change.
    input.blur();
    click(made->get_options()[2]);
    EXPECT_EQ(indices.size(), 1u);
    EXPECT_TRUE(has_focus(made->get_options()[2]));
}

TEST_F(RadioTest, a_disabled_option_cannot_be_chosen_and_keeps_its_own_state_through_the_radios) {
    Radio* made = radio_of({"A", "B", "C"});
    lay_out(context);
    // The option's own state and the radio's are kept apart: an option looks disabled if either
    // is. Enabling the radio must not overwrite the option's own setting, so the first option
    // comes back and the second does not.
    made->get_options()[1]->set_enabled(false);
    click(made->get_options()[1]);
    EXPECT_TRUE(indices.empty());
    // Through the radio being disabled and enabled again, the option stays disabled.
    made->set_enabled(false);
    EXPECT_TRUE(made->get_options()[0]->is_style_enabled("disabled"));
    made->set_enabled(true);
    EXPECT_FALSE(made->get_options()[0]->is_style_enabled("disabled"));
    EXPECT_TRUE(made->get_options()[1]->is_style_enabled("disabled"));
}

TEST_F(RadioTest, left_and_right_move_among_the_options_without_choosing) {
    Radio* made = radio_of({"A", "B", "C"});
    lay_out(context);
    ASSERT_TRUE(made->get_options()[0]->focus());
    // The arrow follows the links between the options and moves only the focus. The exact list
    // checked after Return holds a single 1, which shows that the arrow reported nothing.
    input.key_down(KeyIdentifier::Right);
    EXPECT_TRUE(has_focus(made->get_options()[1]));
    input.key_down(KeyIdentifier::Return);  // Enter clicks the focused option
    EXPECT_EQ(indices, std::vector<std::uint32_t>{1});
}

// Text input -------------------------------------------------------------------------------------

TEST_F(ValueWidgets, a_text_field_reports_every_edit_and_a_password_field_alike) {
    // Both kinds of field go through the same steps, so a password field is shown to report the
    // real text and not a masked one.
    for (const bool visible : {true, false}) {
        auto* field = context.create_element<TextInput>(root(), visible);
        std::vector<std::string> texts;
        std::vector<bool> focus;
        field->add_text_changed_callback([&](const std::string& text) { texts.push_back(text); });
        field->set_focus_callback([&](bool active) { focus.push_back(active); });
        // As with the other widgets, text set from code is not reported; the list stays empty
        // until the user types.
        field->set_text("ab");
        EXPECT_EQ(field->get_input_text(), "ab");
        EXPECT_TRUE(texts.empty());
        lay_out(context);
        ASSERT_TRUE(field->focus());
        EXPECT_TRUE(field->is_style_enabled("focus"));
        // The letter lands after the existing text, giving abc, and Backspace takes it off again,
        // so the callback runs once for each edit with the whole text.
        input.text_input("c");
        input.key_down(KeyIdentifier::Backspace);
        input.blur();
        EXPECT_EQ(texts, (std::vector<std::string>{"abc", "ab"})) << visible;
        EXPECT_EQ(focus, (std::vector<bool>{true, false}));
        EXPECT_FALSE(field->is_style_enabled("focus"));
        EXPECT_EQ(field->get_text(), "ab");
        // The cast is unchecked and relies on SetUp having registered the form controls before the
        // field was made.
        const auto* engine_field = static_cast<const vantordoc::TextInput*>(field->get_base());
        EXPECT_EQ(engine_field->is_password(), !visible);
    }
}

}  // namespace
}  // namespace vantorui
