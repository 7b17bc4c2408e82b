/*
 * Drives text fields and selects the way a user would, through an InputController, and checks
 * their values, selections, events and drawing. The Form fixture builds a styled document from
 * markup, registers the control classes, shows the document and lays it out. Pointer tests take
 * their coordinates from laid-out boxes, so layout has to be current before a press; keys and
 * typed text go to the focused element. Listeners collect "change" values in the form, and a real
 * font is passed in only where positions within the text matter.
 */
#include "vantordoc/form_controls.h"

#include <gtest/gtest.h>

#include "base_style_sheet.h"
#include "test_helpers.h"
#include "vantordoc/input.h"
#include "vantordoc/layout.h"
#include "vantordoc/paint.h"
#include "vantordoc/render_interface.h"
#include "vantordoc/scrollbars.h"

namespace vantordoc {
namespace {

// Holds the text in memory, so a test can preset what is pasted and read what was copied.
class FakeClipboard final : public Clipboard {
public:
    std::string get_text() override { return text; }
    void set_text(std::string_view t) override { text = std::string(t); }
    std::string text;
};

// The statics load the font once, on the first call, and all later callers share it. A failed load
// is reported in the test that made that first call, and the engine is still returned, without the
// face.
const FontEngine& inter() {
    static FontEngine fonts;
    static const bool loaded = [] {
        std::string error;
        const bool ok = fonts.load_face(VX_TEST_FONT_DIR "/Inter-Regular.otf", "Inter Variable", false, error);
        if (!ok) ADD_FAILURE() << error;
        return ok;
    }();
    (void)loaded;
    return fonts;
}

struct Form : testing::StyledDocument {
    explicit Form(std::string_view markup, std::string_view sheet = kSheet, const FontEngine* with_fonts = nullptr)
        : StyledDocument(std::string(testing::kBaseStyleSheet) + std::string(sheet), testing::theme_parsers()),
          fonts(with_fonts) {
        // The classes must be registered before the markup is set: tags are turned into elements
        // there, and first() casts them to the control types.
        register_form_controls(context.factory());
        context.set_font_engine(fonts);
        document->set_inner_markup(markup);
        // The document is shown before the first layout, so input can reach it.
        context.show(document);
        input.set_clipboard(&clipboard);
        relayout();
    }
    void relayout() { layout_with_scrollbars(*document, 1920, 1080, fonts); }
    template <typename T>
    T* first(std::string_view tag) {
        // The cast is unchecked, so the type must match the tag. A tag that is not found gives
        // null.
        return static_cast<T*>(find(*document, tag));
    }
    static Element* find(Element& e, std::string_view tag) {
        // Searches depth first, starting with the element itself, so the first match in document
        // order wins. Non-DOM children are searched as well.
        if (e.tag() == tag) return &e;
        for (std::size_t i = 0; i < e.child_count_with_non_dom(); ++i) {
            if (Element* found = find(*e.child(i), tag)) return found;
        }
        return nullptr;
    }
    void click(Element& e) {
        // Lays out before reading the box, as an earlier step may have moved or opened something,
        // and again afterwards so that the test sees the effect of the click.
        relayout();
        const Rect box = document_border_box(e);
        // Aims at the centre of the border box.
        input.mouse_move(box.x + box.width / 2, box.y + box.height / 2);
        input.mouse_down(0);
        input.mouse_up(0);
        relayout();
    }
    // The same modifiers go with every key in the list, and no key release is sent.
    void keys(std::initializer_list<KeyIdentifier> ks, std::uint32_t modifiers = 0) {
        for (KeyIdentifier k : ks) input.key_down(k, modifiers);
    }

    // Fixed sizes give the controls an area to click even without a font. The .far margin keeps a
    // second control well apart from the first one and its open list.
    static constexpr std::string_view kSheet = R"(
input, select, option { display: block; width: 200px; height: 30px; tab-index: auto; }
.far { margin-top: 200px; }
)";
    // The base sheet sets border-box sizing, so the padding comes out of the width: the content is
    // 190px wide, or 90px for .narrow.
    static constexpr std::string_view kTextSheet = R"(
input { display: block; width: 200px; height: 30px; padding: 5px; font-family: "Inter Variable"; font-size: 20px; }
input.narrow { width: 100px; }
)";
    // Null unless the test passes an engine; the context and each relayout use the same one.
    const FontEngine* fonts;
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
    // Each edit sends the whole value once, so "ab" typed in one go counts as one change.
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
    // Focusing left the caret at the end; the test needs it at the start.
    field->set_selection(0, 0);
    form.keys({KeyIdentifier::Right, KeyIdentifier::Right});
    EXPECT_EQ(field->caret(), 3u);  // "é" is two bytes
    form.keys({KeyIdentifier::End}, kModifierShift);
    EXPECT_EQ(field->selection_start(), 3u);
    // The value has five characters but six bytes, and positions count bytes.
    EXPECT_EQ(field->selection_end(), 6u);
    form.input.text_input("!");
    // Typing replaces the selected "llo" and leaves the caret after the "!".
    EXPECT_EQ(field->value(), "hé!");
    form.keys({KeyIdentifier::Home, KeyIdentifier::Delete});
    // Delete removes the character after the caret, here the h.
    EXPECT_EQ(field->value(), "é!");
    form.keys({KeyIdentifier::Delete});
    // The two bytes of "é" go together, leaving no broken character.
    EXPECT_EQ(field->value(), "!");
}

TEST(TextInput, the_clipboard_copies_cuts_and_pastes_one_line) {
    Form form(R"(<input type="text" value="copy me"/>)");
    auto* field = form.first<TextInput>("input");
    form.input.focus(field);
    // Ctrl+A selects everything and Ctrl+C copies it, so no selection has to be made first.
    form.keys({letter_key('A'), letter_key('C')}, kModifierCtrl);
    EXPECT_EQ(form.clipboard.text, "copy me");
    // Home without shift drops the selection, so Shift+End has to build it again before the cut.
    form.keys({KeyIdentifier::Home});
    form.keys({KeyIdentifier::End}, kModifierShift);
    form.keys({letter_key('X')}, kModifierCtrl);
    EXPECT_EQ(field->value(), "");
    form.clipboard.text = "two\nlines";
    form.keys({letter_key('V')}, kModifierCtrl);
    // The line break is dropped and not turned into a space.
    EXPECT_EQ(field->value(), "twolines");
}

TEST(TextInput, a_password_is_shown_masked_and_never_copied) {
    Form form(R"(<input type="password" value="sécret"/>)");
    auto* field = form.first<TextInput>("input");
    form.input.focus(field);
    // One bullet per character: six here, although the value has seven bytes.
    EXPECT_EQ(field->displayed_text(), "\u2022\u2022\u2022\u2022\u2022\u2022");
    form.clipboard.text = "unchanged";
    form.keys({letter_key('A'), letter_key('C')}, kModifierCtrl);
    // The cut is refused as a whole: the clipboard keeps its text and the value is not deleted
    // either.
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
    // With this property the right arrow could move the focus, so the field has to take the key
    // first.
    field->set_property(PropertyId::NavRight, Property::keyword(Nav::Auto));
    form.relayout();
    form.input.focus(field);
    field->set_selection(0, 0);
    form.keys({KeyIdentifier::Right, KeyIdentifier::Tab});
    EXPECT_NE(form.input.focused_element(), field);  // Tab still leaves the field
    // The arrow moved the caret from 0 to 1 before Tab left the field.
    EXPECT_EQ(field->caret(), 1u);
}

// Presses and drags inside "wide text", at x positions relative to the boundaries the field measures.
TEST(TextInput, a_press_puts_the_caret_at_the_nearest_boundary_shift_extends_and_a_drag_selects) {
    Form form(R"(<input type="text" value="wide text"/>)", Form::kTextSheet, &inter());
    auto* field = form.first<TextInput>("input");
    const Rect box = document_border_box(*field);
    const float y = box.y + box.height / 2;
    const float origin = box.x + 5.0f;  // the content box: the text starts there
    // Gives the screen x of a byte offset, as measured by the field itself with the same font.
    const auto at = [&](std::size_t offset) { return origin + field->offset_x(offset, inter()); };
    const auto press = [&](float x, std::uint32_t modifiers = 0) {
        form.input.mouse_move(x, y);
        form.input.mouse_down(0, modifiers);
    };
    // The letter between offsets 2 and 3 must be wide enough that a point 1 pixel inside either
    // edge is clearly nearest to that edge.
    ASSERT_GT(at(3) - at(2), 4.0f);
    struct Case {
        float x;
        std::size_t caret;
    };
    // Presses left of the text or in the empty space after it go to the nearest end, 0 or 9.
    for (const Case& c : {Case{at(2) + 1.0f, 2}, Case{at(3) - 1.0f, 3}, Case{box.x + 1.0f, 0},
                          Case{box.x + box.width - 1.0f, 9}, Case{at(9) - 1.0f, 9}}) {
        press(c.x);
        form.input.mouse_up(0);
        EXPECT_EQ(field->caret(), c.caret) << c.x - origin;
        EXPECT_EQ(field->selection_start(), field->selection_end());
    }
    EXPECT_EQ(form.input.focused_element(), field);

    press(at(2));
    form.input.mouse_up(0);
    // Shift keeps the anchor at 2 from the press before and moves only the caret.
    press(at(7), kModifierShift);
    form.input.mouse_up(0);
    EXPECT_EQ(field->selection_start(), 2u);
    EXPECT_EQ(field->selection_end(), 7u);

    press(at(1));
    // The button is still down, so moving extends the selection from the anchor at 1.
    form.input.mouse_move(at(5), y);
    EXPECT_EQ(field->selection_start(), 1u);
    EXPECT_EQ(field->selection_end(), 5u);
    form.input.mouse_move(box.x + box.width + 50.0f, y);  // past the edge: to the end
    form.input.mouse_up(0);
    EXPECT_EQ(field->selection_start(), 1u);
    EXPECT_EQ(field->caret(), 9u);
}

// A 90 px content box over a value about twice as wide.
TEST(TextInput, a_value_wider_than_the_field_scrolls_to_keep_the_caret_in_view_and_is_clipped) {
    Form form(R"(<input class="narrow" type="text" value="abcdefghijklmnopq"/>)", Form::kTextSheet, &inter());
    auto* field = form.first<TextInput>("input");
    // The caret needs room inside the content box too, so the text before it gets the 90 pixels
    // less the caret's width.
    const float room = 90.0f - TextInput::kCaretWidth;
    const float end_x = field->offset_x(17, inter());
    ASSERT_GT(end_x, 2 * room);
    form.input.focus(field);  // caret at the end
    // The text scrolls just far enough to put the caret against the right edge.
    EXPECT_FLOAT_EQ(field->text_scroll(inter()), end_x - room);
    form.keys({KeyIdentifier::Left});  // still in view: no scroll
    EXPECT_FLOAT_EQ(field->text_scroll(inter()), end_x - room);
    form.keys({KeyIdentifier::Home});
    EXPECT_FLOAT_EQ(field->text_scroll(inter()), 0.0f);
    form.keys({KeyIdentifier::End});
    form.keys({KeyIdentifier::Backspace, KeyIdentifier::Backspace});
    // With 15 characters left the scroll shrinks along with the text, so no gap opens at the
    // right.
    EXPECT_FLOAT_EQ(field->text_scroll(inter()), field->offset_x(15, inter()) - room);

    // A press maps through the scroll: the content box's left edge is the first visible boundary.
    const Rect box = document_border_box(*field);
    const float scroll = field->text_scroll(inter());
    // The 5 pixels are the padding, so the press lands at 0 in the content box, which is the
    // scroll distance in the text.
    form.input.mouse_move(box.x + 5.0f, box.y + 15.0f);
    form.input.mouse_down(0);
    form.input.mouse_up(0);
    EXPECT_EQ(field->caret(), field->offset_at(scroll, inter()));
    EXPECT_GT(field->caret(), 0u);

    RecordingRenderInterface render;
    Painter painter(render, &inter());
    // The press moved the caret, so End brings it back before painting.
    form.keys({KeyIdentifier::End});
    form.relayout();
    painter.render(form.context);
    ASSERT_FALSE(render.draws.empty());
    // The field's text and then its caret are the last two draws, which puts the caret on top.
    const auto& text = render.draws[render.draws.size() - 2];
    const auto& caret = render.draws.back();
    EXPECT_TRUE(text.scissor_enabled);
    EXPECT_EQ(text.scissor_position.x, static_cast<int>(box.x + 5.0f));
    EXPECT_EQ(text.scissor_size.x, 90);
    // The text is shifted left by the scroll and the scissor cuts it to the content box.
    EXPECT_FLOAT_EQ(text.translation.x, box.x + 5.0f - field->text_scroll(inter()));
    // The caret starts at room, so its full width still fits inside the clip.
    EXPECT_FLOAT_EQ(caret.translation.x + caret.vertices[0].x, box.x + 5.0f + room);
}

TEST(TextInput, the_caret_blinks_every_half_second_and_shows_steadily_after_a_move) {
    Form form(R"(<input type="text" value="ab"/>)");
    auto* field = form.first<TextInput>("input");
    form.input.focus(field);
    struct Step {
        double seconds;
        bool visible;
    };
    // The times add up to 0.3, 0.6, 0.9 and 1.1 seconds: shown in the first half second, hidden in
    // the next, shown again after 1.0.
    for (const Step& step : {Step{0.3, true}, Step{0.3, false}, Step{0.3, false}, Step{0.2, true}}) {
        form.input.update(step.seconds);
        EXPECT_EQ(field->caret_visible(), step.visible);
    }
    form.input.update(0.5);
    ASSERT_FALSE(field->caret_visible());
    form.keys({KeyIdentifier::Left});
    EXPECT_TRUE(field->caret_visible());
    form.input.update(0.4);
    EXPECT_TRUE(field->caret_visible());  // the half second starts again at the move
    // This makes 0.6 seconds since the move, so the caret would be hidden again; typing brings it
    // back.
    form.input.update(0.2);
    form.input.text_input("x");
    EXPECT_TRUE(field->caret_visible());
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
    // The closed select shows the option's label "B", not its value "b".
    EXPECT_EQ(static_cast<TextElement*>(value_part->child(0))->text(), "B");

    form.click(*select);
    ASSERT_TRUE(select->is_open());
    // On the value part Checked means that the list is open; on an option it marks the current
    // value.
    EXPECT_TRUE(value_part->has_pseudo_class(PseudoClass::Checked));
    EXPECT_TRUE(select->option(1)->has_pseudo_class(PseudoClass::Checked));
    EXPECT_FALSE(select->option(0)->has_pseudo_class(PseudoClass::Checked));

    form.click(*select->option(2));
    EXPECT_FALSE(select->is_open());
    EXPECT_FALSE(value_part->has_pseudo_class(PseudoClass::Checked));
    EXPECT_EQ(form.changes, (std::vector<std::string>{"c"}));
    EXPECT_EQ(select->value(), "c");
    // Choosing writes the value back to the attribute as well.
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
    // A key press is enough to open the list; no pointer position is involved.
    form.keys({KeyIdentifier::Return});  // Enter on the focused select clicks it open
    ASSERT_TRUE(select->is_open());
    EXPECT_EQ(select->highlighted_option(), select->option(0));
    form.keys({KeyIdentifier::Down, KeyIdentifier::Down});
    // The second Down stays on the last option; wrapping round would have given option 0.
    EXPECT_EQ(select->highlighted_option(), select->option(1));
    EXPECT_TRUE(select->option(1)->has_pseudo_class(PseudoClass::Hover));
    EXPECT_EQ(form.input.focused_element(), select);  // the arrows stayed in the list
    form.keys({KeyIdentifier::Return});
    EXPECT_FALSE(select->is_open());
    EXPECT_FALSE(select->option(1)->has_pseudo_class(PseudoClass::Hover));
    // Only the choice sends a change, not the moves through the list.
    EXPECT_EQ(form.changes, (std::vector<std::string>{"b"}));
}

TEST(Select, choosing_the_current_value_again_or_leaving_sends_no_change) {
    Form form(R"(<select value="a"><option value="a">A</option></select><input class="far" type="text"/>)");
    auto* select = form.first<Select>("select");
    select->add_event_listener("change", [&](Event& e) { form.changes.push_back(e.value); });
    form.click(*select);
    form.click(*select->option(0));
    // The click on the current option closed the list, but the value is the same, so no event is
    // sent.
    EXPECT_TRUE(form.changes.empty());
    form.click(*select);
    ASSERT_TRUE(select->is_open());
    ASSERT_EQ(form.input.focused_element(), select);
    form.click(*form.first<TextInput>("input"));  // the focus leaves: the list closes
    ASSERT_EQ(form.input.focused_element(), form.first<TextInput>("input"));
    EXPECT_FALSE(select->is_open());
}

TEST(Select, replacing_its_children_replaces_the_options) {
    Form form(R"(<select value="b"><option value="a">A</option><option value="b">B</option></select>)");
    auto* select = form.first<Select>("select");
    select->clear_children();
    EXPECT_EQ(select->option_count(), 0u);
    // Clearing removes the options but keeps the select's own parts, and the label goes blank.
    EXPECT_EQ(static_cast<TextElement*>(select->first_child_with_tag("selectvalue")->child(0))->text(), "");
    select->set_inner_markup(R"(<option value="b">Bee</option><option value="c">C</option>)");
    ASSERT_EQ(select->option_count(), 2u);
    // The select kept its value "b" while it had no options, and matches it against the new ones:
    // now index 0, labelled "Bee".
    EXPECT_TRUE(select->option(0)->has_pseudo_class(PseudoClass::Checked));  // the value is found again
    EXPECT_EQ(static_cast<TextElement*>(select->first_child_with_tag("selectvalue")->child(0))->text(), "Bee");
}

TEST(FormControls, a_disabled_control_shows_disabled_and_ignores_the_user_until_enabled) {
    Form form(R"(<input type="text" value="ab"/><select class="far" value="a"><option value="a">A</option>)"
              R"(<option value="b">B</option></select>)");
    auto* field = form.first<TextInput>("input");
    auto* select = form.first<Select>("select");
    // The list is opened first, so that disabling has something to close.
    form.click(*select);
    ASSERT_TRUE(select->is_open());
    // The casts give both entries one type, as the braced list requires.
    for (Element* control : {static_cast<Element*>(field), static_cast<Element*>(select)}) {
        control->set_attribute("disabled", "");
        EXPECT_TRUE(control->has_pseudo_class(PseudoClass::Disabled));
    }
    EXPECT_FALSE(select->is_open());
    form.click(*select);
    EXPECT_FALSE(select->is_open());
    form.input.focus(field);
    form.input.text_input("x");
    form.keys({KeyIdentifier::Backspace});
    // Even with the focus requested, neither typing nor Backspace changes a disabled field.
    EXPECT_EQ(field->value(), "ab");

    field->remove_attribute("disabled");
    EXPECT_FALSE(field->has_pseudo_class(PseudoClass::Disabled));
    // There is no new focus call: the enabled field takes typing straight away, at the end of its
    // value.
    form.input.text_input("c");
    EXPECT_EQ(field->value(), "abc");
}

}  // namespace
}  // namespace vantordoc
