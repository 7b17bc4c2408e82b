#include "vantordoc/form_controls.h"

#include <gtest/gtest.h>

#include "base_style_sheet.h"
#include "test_helpers.h"
#include "vantordoc/input.h"
#include "vantordoc/layout.h"
#include "vantordoc/scrollbars.h"

namespace vantordoc {
namespace {

class FakeClipboard final : public Clipboard {
public:
    std::string get_text() override { return text; }
    void set_text(std::string_view t) override { text = std::string(t); }
    std::string text;
};

struct Form : testing::StyledDocument {
    explicit Form(std::string_view markup, std::string_view sheet = kSheet)
        : StyledDocument(std::string(testing::kBaseStyleSheet) + std::string(sheet), testing::theme_parsers()) {
        register_form_controls(context.factory());
        document->set_inner_markup(markup);
        context.show(document);
        input.set_clipboard(&clipboard);
        relayout();
    }
    void relayout() { layout_with_scrollbars(*document, 1920, 1080); }
    template <typename T>
    T* first(std::string_view tag) {
        return static_cast<T*>(find(*document, tag));
    }
    static Element* find(Element& e, std::string_view tag) {
        if (e.tag() == tag) return &e;
        for (std::size_t i = 0; i < e.child_count_with_non_dom(); ++i) {
            if (Element* found = find(*e.child(i), tag)) return found;
        }
        return nullptr;
    }
    void click(Element& e) {
        relayout();
        const Rect box = document_border_box(e);
        input.mouse_move(box.x + box.width / 2, box.y + box.height / 2);
        input.mouse_down(0);
        input.mouse_up(0);
        relayout();
    }
    void keys(std::initializer_list<KeyIdentifier> ks, std::uint32_t modifiers = 0) {
        for (KeyIdentifier k : ks) input.key_down(k, modifiers);
    }

    static constexpr std::string_view kSheet = R"(
input, select, option { display: block; width: 200px; height: 30px; tab-index: auto; }
.far { margin-top: 200px; }
.scroller { display: block; width: 300px; height: 100px; overflow: auto; }
.tall { display: block; height: 1000px; }
)";
    InputController input{context};
    FakeClipboard clipboard;
    std::vector<std::string> changes;
};

TEST(TextInput, typing_and_deleting_send_change_with_each_new_value) {
    Form form(R"(<input type="text"/>)");
    auto* field = form.first<TextInput>("input");
    field->add_event_listener("change", [&](Event& e) { form.changes.push_back(e.value); });
    form.click(*field);
    ASSERT_EQ(form.input.focused_element(), field);
    form.input.text_input("ab");
    form.keys({KeyIdentifier::Backspace});
    form.input.text_input("c");
    EXPECT_EQ(form.changes, (std::vector<std::string>{"ab", "a", "ac"}));
    EXPECT_EQ(*field->attribute("value"), "ac");

    form.input.blur();
    form.input.focus(field);  // focusing again puts the caret at the end
    form.input.text_input("d");
    EXPECT_EQ(field->value(), "acd");
}

TEST(TextInput, caret_moves_by_characters_and_shift_selects) {
    Form form(R"(<input type="text" value="héllo"/>)");
    auto* field = form.first<TextInput>("input");
    form.input.focus(field);
    EXPECT_EQ(field->value(), "héllo");
    struct Case {
        std::initializer_list<KeyIdentifier> keys;
        std::uint32_t modifiers;
        std::size_t anchor, caret;
    };
    field->set_selection(0, 0);
    form.keys({KeyIdentifier::Right, KeyIdentifier::Right});
    EXPECT_EQ(field->caret(), 3u);  // "é" is two bytes
    form.keys({KeyIdentifier::End}, kModifierShift);
    EXPECT_EQ(field->selection_start(), 3u);
    EXPECT_EQ(field->selection_end(), 6u);
    form.input.text_input("!");
    EXPECT_EQ(field->value(), "hé!");
    form.keys({KeyIdentifier::Home, KeyIdentifier::Delete});
    EXPECT_EQ(field->value(), "é!");
    form.keys({KeyIdentifier::Delete});
    EXPECT_EQ(field->value(), "!");
}

TEST(TextInput, the_clipboard_copies_cuts_and_pastes_one_line) {
    Form form(R"(<input type="text" value="copy me"/>)");
    auto* field = form.first<TextInput>("input");
    form.input.focus(field);
    form.keys({letter_key('A'), letter_key('C')}, kModifierCtrl);
    EXPECT_EQ(form.clipboard.text, "copy me");
    form.keys({KeyIdentifier::Home});
    form.keys({KeyIdentifier::End}, kModifierShift);
    form.keys({letter_key('X')}, kModifierCtrl);
    EXPECT_EQ(field->value(), "");
    form.clipboard.text = "two\nlines";
    form.keys({letter_key('V')}, kModifierCtrl);
    EXPECT_EQ(field->value(), "twolines");
}

TEST(TextInput, a_password_is_shown_masked_and_never_copied) {
    Form form(R"(<input type="password" value="sécret"/>)");
    auto* field = form.first<TextInput>("input");
    form.input.focus(field);
    EXPECT_EQ(field->displayed_text(), "\u2022\u2022\u2022\u2022\u2022\u2022");
    form.clipboard.text = "unchanged";
    form.keys({letter_key('A'), letter_key('C')}, kModifierCtrl);
    form.keys({letter_key('X')}, kModifierCtrl);
    EXPECT_EQ(form.clipboard.text, "unchanged");
    EXPECT_EQ(field->value(), "sécret");
    field->set_attribute("value", "new");  // the attribute sets the value
    EXPECT_EQ(field->value(), "new");
    EXPECT_EQ(field->displayed_text(), "\u2022\u2022\u2022");
}

TEST(TextInput, arrow_keys_it_uses_do_not_move_the_focus_away) {
    Form form(R"(<input type="text" value="ab"/><input type="text"/>)");
    auto* field = form.first<TextInput>("input");
    field->set_property(PropertyId::NavRight, Property::keyword(Nav::Auto));
    form.relayout();
    form.input.focus(field);
    field->set_selection(0, 0);
    form.keys({KeyIdentifier::Right, KeyIdentifier::Tab});
    EXPECT_NE(form.input.focused_element(), field);  // Tab still leaves the field
    EXPECT_EQ(field->caret(), 1u);
}

TEST(Select, opening_marks_the_value_and_choosing_an_option_sends_change) {
    Form form(R"(<select value="b"><option value="a">A</option><option value="b">B</option>)"
              R"(<option value="c">C</option></select>)");
    auto* select = form.first<Select>("select");
    select->add_event_listener("change", [&](Event& e) { form.changes.push_back(e.value); });
    Element* value_part = select->first_child_with_tag("selectvalue");
    ASSERT_NE(value_part, nullptr);
    ASSERT_NE(select->first_child_with_tag("selectarrow"), nullptr);
    ASSERT_NE(select->first_child_with_tag("selectbox"), nullptr);
    EXPECT_EQ(static_cast<TextElement*>(value_part->child(0))->text(), "B");

    form.click(*select);
    ASSERT_TRUE(select->is_open());
    EXPECT_TRUE(value_part->has_pseudo_class(PseudoClass::Checked));
    EXPECT_TRUE(select->option(1)->has_pseudo_class(PseudoClass::Checked));
    EXPECT_FALSE(select->option(0)->has_pseudo_class(PseudoClass::Checked));

    form.click(*select->option(2));
    EXPECT_FALSE(select->is_open());
    EXPECT_FALSE(value_part->has_pseudo_class(PseudoClass::Checked));
    EXPECT_EQ(form.changes, (std::vector<std::string>{"c"}));
    EXPECT_EQ(select->value(), "c");
    EXPECT_EQ(*select->attribute("value"), "c");
    EXPECT_EQ(select->option_box().child_count(), 3u);
    EXPECT_EQ(static_cast<TextElement*>(value_part->child(0))->text(), "C");
}

TEST(Select, arrow_keys_move_through_the_open_list_and_enter_chooses) {
    Form form(R"(<select value="a"><option value="a">A</option><option value="b">B</option></select>)"
              R"(<select class="far"/>)");
    auto* select = form.first<Select>("select");
    select->add_event_listener("change", [&](Event& e) { form.changes.push_back(e.value); });
    form.input.focus(select);
    form.keys({KeyIdentifier::Return});  // Enter on the focused select clicks it open
    ASSERT_TRUE(select->is_open());
    EXPECT_EQ(select->highlighted_option(), select->option(0));
    form.keys({KeyIdentifier::Down, KeyIdentifier::Down});
    EXPECT_EQ(select->highlighted_option(), select->option(1));
    EXPECT_TRUE(select->option(1)->has_pseudo_class(PseudoClass::Hover));
    EXPECT_EQ(form.input.focused_element(), select);  // the arrows stayed in the list
    form.keys({KeyIdentifier::Return});
    EXPECT_FALSE(select->is_open());
    EXPECT_FALSE(select->option(1)->has_pseudo_class(PseudoClass::Hover));
    EXPECT_EQ(form.changes, (std::vector<std::string>{"b"}));
}

TEST(Select, choosing_the_current_value_again_or_leaving_sends_no_change) {
    Form form(R"(<select value="a"><option value="a">A</option></select><input class="far" type="text"/>)");
    auto* select = form.first<Select>("select");
    select->add_event_listener("change", [&](Event& e) { form.changes.push_back(e.value); });
    form.click(*select);
    form.click(*select->option(0));
    EXPECT_TRUE(form.changes.empty());
    form.click(*select);
    ASSERT_TRUE(select->is_open());
    ASSERT_EQ(form.input.focused_element(), select);
    form.click(*form.first<TextInput>("input"));  // the focus leaves: the list closes
    ASSERT_EQ(form.input.focused_element(), form.first<TextInput>("input"));
    EXPECT_FALSE(select->is_open());
}

TEST(Scrollbars, a_tall_child_gets_styled_scroll_bar_parts_that_follow_the_scroll) {
    Form form(R"(<div class="scroller"><div class="tall"/></div>)");
    Element* scroller = form.document->child(0);
    Element* bar = scroller->first_child_with_tag("scrollbarvertical");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(scroller->first_child_with_tag("scrollbarhorizontal"), nullptr);
    Element* slider = bar->first_child_with_tag("sliderbar");
    ASSERT_NE(slider, nullptr);
    for (const char* part : {"slidertrack", "sliderarrowdec", "sliderarrowinc"}) {
        EXPECT_NE(bar->first_child_with_tag(part), nullptr) << part;
    }
    // Styled by the base sheet: 12 dp wide, rounded, faint.
    EXPECT_FLOAT_EQ(testing::px_of(*bar, PropertyId::Width), 12.0f);
    EXPECT_FLOAT_EQ(testing::px_of(*slider, PropertyId::BorderTopLeftRadius), 5.0f);
    EXPECT_FLOAT_EQ(slider->computed(PropertyId::Opacity).number_value(), 0.1f);
    EXPECT_FLOAT_EQ(scroller->max_scroll_top(), 900.0f);  // the bar takes no room from the content

    EXPECT_FLOAT_EQ(bar->layout_box().x, 288.0f);
    EXPECT_FLOAT_EQ(bar->layout_box().height, 100.0f);
    EXPECT_FLOAT_EQ(slider->layout_box().height, 12.0f);  // 10 % of the track, at least its thickness
    EXPECT_FLOAT_EQ(slider->layout_box().y, 0.0f);

    form.input.mouse_move(10, 10);
    form.input.mouse_wheel(0, 100);
    ScrollbarArranger::place(*form.document);
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 900.0f);
    EXPECT_FLOAT_EQ(slider->layout_box().y, 88.0f);

    form.input.mouse_move(295, 95);  // over the bar, which stays put while the content scrolls
    EXPECT_EQ(form.input.hovered_element(), slider);
    EXPECT_TRUE(slider->has_pseudo_class(PseudoClass::Hover));
    form.input.mouse_down(0);  // dragging the bar up by half its free track scrolls half way back
    form.input.mouse_move(295, 95 - 44);
    form.input.mouse_up(0);
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 450.0f);

    scroller->child(0)->set_property(PropertyId::Height, Property::px(50));
    form.relayout();  // nothing overflows now: the bar goes
    EXPECT_EQ(scroller->first_child_with_tag("scrollbarvertical"), nullptr);
}

}  // namespace
}  // namespace vantordoc
