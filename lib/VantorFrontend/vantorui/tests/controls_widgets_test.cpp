// The controls page's widgets on their own: the drop-down select and its options, the binding
// button with its recording mark, and the binding rows with their layout and buttons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"
#include "vantordoc/form_controls.h"
#include "vantordoc/layout.h"
#include "vantorui/binding_button.h"
#include "vantorui/binding_rows.h"
#include "vantorui/select.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;
using vantorinput::InputType;

class ControlsWidgets : public testing::UiTest {
protected:
    // The form controls are registered before the context is opened, so that a Select created in
    // it gets a real select control as its base element.
    void SetUp() override {
        vantordoc::register_form_controls(engine.factory());
        context = open_new_context();
    }
    void TearDown() override { close_current_context(); }
    Element* root() { return context.get_root_element(); }
    // Reads the value set on the element itself, not an inherited or computed one; the property
    // must have been set, as the result is dereferenced unchecked.
    static float number(const Element* element, P id) {
        return element->get_base()->local_property(id)->number_value();
    }
    Select* make_select(std::vector<std::string> values, std::string value) {
        std::vector<SelectOption> options;
        for (const std::string& option : values) {
            options.push_back({"Entry " + option, option, 0});
        }
        auto* select = context.create_element<Select>(root(), std::move(options), std::move(value));
        // The callback is added after the select has been created, so choosing the initial value
        // leaves no entry in changes.
        select->add_change_callback(
            [this](SelectOption& option, int index) { changes.emplace_back(option.value, index); });
        return select;
    }
    // An option counts as active only if its flag and its "active" style agree, so a mark that
    // changed in just one of the two shows up as false.
    static std::vector<bool> active(const Select* select) {
        std::vector<bool> marks;
        for (const Option* option : select->get_option_elements()) {
            marks.push_back(option->is_active() && option->is_style_enabled("active"));
        }
        return marks;
    }

    ContextId context;
    std::vector<std::pair<std::string, int>> changes;
};

// Select -------------------------------------------------------------------------------------------

TEST_F(ControlsWidgets, a_select_chooses_its_initial_value_and_reports_only_known_changes) {
    Select* select = make_select({"a", "b", "c"}, "b");
    EXPECT_EQ(select->get_selected_index(), 1);
    EXPECT_EQ(active(select), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(static_cast<vantordoc::Select*>(select->get_base())->value(), "b");
    // The wrapper holds the select, its focus border and the caret.
    ASSERT_EQ(select->get_wrapper()->get_children().size(), 3u);
    EXPECT_EQ(select->get_wrapper()->get_children()[0], select);
    EXPECT_EQ(select->get_wrapper()->get_children()[2], select->get_caret());

    // A value that no option has clears the marks but keeps the last index and runs no callback,
    // so index and marks disagree until a known value arrives.
    select->handle_event(Event::text("z"));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(select->get_selected_index(), 1);
    EXPECT_EQ(active(select), (std::vector<bool>{false, false, false}));

    select->handle_event(Event::text("c"));
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, int>>{{"c", 2}}));
    EXPECT_EQ(select->get_selected_index(), 2);

    // Neither an unknown nor an empty initial value matches an option here; the index is then -1
    // instead of falling back to the first entry.
    for (const char* unmatched : {"x", ""}) {
        const Select* none = make_select({"a", "b"}, unmatched);
        EXPECT_EQ(none->get_selected_index(), -1) << unmatched;
        EXPECT_EQ(active(none), (std::vector<bool>{false, false})) << unmatched;
    }
}

TEST_F(ControlsWidgets, options_sharing_a_value_are_both_active_and_the_later_index_is_passed_on) {
    Select* select = make_select({"a", "b", "b"}, "");
    // Both entries with the value "b", at 1 and 2, are marked, yet the callback runs once, with
    // the later index 2.
    select->handle_event(Event::text("b"));
    EXPECT_EQ(active(select), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, int>>{{"b", 2}}));
}

TEST_F(ControlsWidgets, the_caret_turns_over_while_the_list_is_open) {
    Select* select = make_select({"a", "b"}, "a");
    auto* control = static_cast<vantordoc::Select*>(select->get_base());
    context.process_updates();
    EXPECT_FALSE(select->is_open());
    // The list is opened on the underlying control, behind the widget's back, so is_open() and the
    // caret follow only after the next process_updates().
    control->open();
    context.process_updates();
    EXPECT_TRUE(select->is_open());
    EXPECT_FLOAT_EQ(testing::transform_part<vantordoc::Rotate2D>(select->get_caret())->degrees, 180.0f);
    control->close();
    context.process_updates();
    EXPECT_FALSE(select->is_open());
    EXPECT_FLOAT_EQ(testing::transform_part<vantordoc::Rotate2D>(select->get_caret())->degrees, 0.0f);
}

TEST_F(ControlsWidgets, hovering_an_option_and_leaving_it_writes_the_hover_line_twice) {
    Select* select = make_select({"a"}, "a");
    ::testing::internal::CaptureStdout();
    select->get_option_elements()[0]->handle_event(Event::hover(true));
    select->get_option_elements()[0]->handle_event(Event::hover(false));
    // Entering and leaving write the same line, so the text alone does not tell the two events
    // apart.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Option hovered: Entry a\nOption hovered: Entry a\n");
}

// Binding button -----------------------------------------------------------------------------------

TEST_F(ControlsWidgets, only_the_exact_text_unknown_shows_the_question_mark) {
    auto* button = context.create_element<BindingButton>(root(), "");
    struct Case {
        const char* text;
        bool question;
    };
    // The comparison is case-sensitive: "unknown" is shown as ordinary text. Label and question
    // mark exclude each other, so one of the two is displayed in each case.
    for (const Case c : {Case{"UNKNOWN", true}, Case{"unknown", false}, Case{"A", false}}) {
        button->set_binding_text(c.text);
        EXPECT_EQ(button->get_label()->get_display(), c.question ? 0u : 1u) << c.text;
        EXPECT_EQ(button->get_question_icon()->get_display(), c.question ? 1u : 0u) << c.text;
    }
}

TEST_F(ControlsWidgets, a_click_runs_the_callbacks_and_then_turns_the_recording_mark_over) {
    testing::TestClock clock;
    auto* button = context.create_element<BindingButton>(root(), "A");
    std::vector<bool> recording_when_pressed;
    // The callback notes the state it sees while it runs. False on the first click proves that the
    // callbacks come before the mark is turned on.
    button->add_pressed_callback([&] { recording_when_pressed.push_back(button->is_recording()); });
    button->handle_event(Event::click(0, 0));
    EXPECT_EQ(recording_when_pressed, std::vector<bool>{false});
    // Recording hides the label and the question mark through their opacity, not their display, so
    // the choice between those two is left as it was.
    EXPECT_FLOAT_EQ(number(button->get_recording_mark(), P::Opacity), 1.0f);
    EXPECT_FLOAT_EQ(number(button->get_label(), P::Opacity), 0.0f);
    EXPECT_FLOAT_EQ(number(button->get_question_icon(), P::Opacity), 0.0f);

    // The dot breathes with a period of 1.5 s, at its largest a quarter in.
    clock.set_ms(375);
    context.process_updates();
    // 375 ms is a quarter of the 1500 ms period, where the dot reaches its largest scale, 0.925,
    // still below its full size.
    EXPECT_NEAR(testing::transform_part<vantordoc::Scale2D>(button->get_dot())->x, 0.925f, 1e-4f);

    button->handle_event(Event::click(0, 0));
    EXPECT_FALSE(button->is_recording());
    EXPECT_FLOAT_EQ(number(button->get_recording_mark(), P::Opacity), 0.0f);
    EXPECT_FLOAT_EQ(number(button->get_label(), P::Opacity), 1.0f);

    // A disabled button neither runs its callbacks nor starts recording: the count stays at the 2
    // entries left by the earlier clicks.
    button->set_enabled(false);
    button->handle_event(Event::click(0, 0));
    EXPECT_EQ(recording_when_pressed.size(), 2u);
    EXPECT_FALSE(button->is_recording());
}

// Binding rows -------------------------------------------------------------------------------------

class BindingRows : public ControlsWidgets {
protected:
    // Whether the input may be cleared comes from the mapping, not from the test, so the row's
    // last button is checked against the real list of inputs. Slot presses and clears are recorded
    // for the tests to compare.
    GameInputRow* make_row(GameInput input, Element* parent = nullptr) {
        const GameInputContext input_context{vantorinput::get_game_input_name(input), "", input,
                                             vantorinput::is_game_input_clearable(input)};
        return context.create_element<GameInputRow>(
            parent != nullptr ? parent : root(), input_context, [] {},
            [this](GameInput pressed, int slot) { pressed_slots.emplace_back(pressed, slot); },
            [this](GameInput cleared, bool reset) { clears.emplace_back(cleared, reset); });
    }
    // Returns the source of the first icon among the button's direct children, or an empty string
    // if there is none.
    static std::string icon_of(const IconButton* button) {
        for (const Element* child : button->get_children()) {
            if (dynamic_cast<const Svg*>(child) != nullptr) {
                return *child->get_base()->attribute("src");
            }
        }
        return "";
    }
    // Reads the last layout, so lay_out() has to run before the width means anything.
    static float width(const Element* element) { return vantordoc::document_border_box(*element->get_base()).width; }

    std::vector<std::pair<GameInput, int>> pressed_slots;
    std::vector<std::pair<GameInput, bool>> clears;
};

TEST_F(BindingRows, a_row_in_a_1000_px_parent_shares_it_as_chromium_does) {
    auto* parent = context.create_element<Element>(root());
    parent->set_width(1000.0f, Unit::Dp);
    GameInputRow* row = make_row(GameInput::A, parent);
    lay_out(context);
    // The three widths add up to 964 px; the other 36 of the parent's 1000 lie outside these
    // boxes. The tolerance of 0.1 matches the one decimal given.
    EXPECT_NEAR(width(row->get_name_label()), 384.1f, 0.1f);
    EXPECT_NEAR(width(row->get_binding_container()), 526.1f, 0.1f);
    EXPECT_NEAR(width(row->get_clear_button()), 53.8f, 0.1f);
}

TEST_F(BindingRows, inputs_that_must_stay_bound_reset_and_the_others_clear) {
    for (std::size_t i = 0; i < vantorinput::game_input_count; ++i) {
        const auto input = static_cast<GameInput>(i);
        // TOGGLE_MENU and ACCEPT_MENU are the two inputs that must stay bound. For them the button
        // shows the reset icon and warning style and passes true for reset; the others get the
        // trash icon, the danger style and false.
        const bool must_stay = input == GameInput::TOGGLE_MENU || input == GameInput::ACCEPT_MENU;
        IconButton* button = make_row(input)->get_clear_button();
        EXPECT_EQ(icon_of(button), must_stay ? "icons/Reset.svg" : "icons/Trash.svg") << i;
        EXPECT_EQ(button->get_style(), must_stay ? ButtonStyle::Warning : ButtonStyle::Danger) << i;
        button->handle_event(Event::click(0, 0));
        EXPECT_EQ(clears.back(), std::make_pair(input, must_stay)) << i;
    }
}

TEST_F(BindingRows, bindings_change_only_the_texts_of_the_slots_that_changed) {
    GameInputRow* row = make_row(GameInput::B);
    BindingButton* first = row->get_binding_buttons()[0];
    BindingButton* second = row->get_binding_buttons()[1];
    first->handle_event(Event::click(0, 0));
    EXPECT_EQ(pressed_slots, (std::vector<std::pair<GameInput, int>>{{GameInput::B, 0}}));
    ASSERT_TRUE(first->is_recording());

    // Unbound slots match the empty texts the buttons start with.
    row->update_bindings({{}, {}});
    // An update ends the recording even when the slot's text stays the same; otherwise a scan that
    // changed nothing would leave the mark on.
    EXPECT_FALSE(first->is_recording());
    EXPECT_EQ(first->get_binding_text(), "");

    const InputField key{InputType::Keyboard, 4};  // A
    // Slot 0 stays unbound while slot 1 gets a key, so a mix-up of the two slots would put the
    // text on the wrong button.
    row->update_bindings({{}, key});
    EXPECT_EQ(first->get_binding_text(), "");
    EXPECT_EQ(second->get_binding_text(), vantorinput::get_input_field_text(key));
}

TEST_F(BindingRows, only_a_titled_section_has_a_title_label) {
    // An empty title adds no label at all, not an empty one, so the section starts without
    // children and its rows come first.
    EXPECT_TRUE(context.create_element<GameInputRowsWrapper>(root(), "", false)->get_children().empty());
    const auto* menu = context.create_element<GameInputRowsWrapper>(root(), "Menu Inputs", true);
    ASSERT_EQ(menu->get_children().size(), 1u);
    context.process_updates();
    EXPECT_EQ(testing::shown_text(menu->get_children()[0]), "Menu Inputs");
}

}  // namespace
}  // namespace vantorui
