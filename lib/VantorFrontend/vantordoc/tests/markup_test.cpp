/*
 * Checks how inline markup turns into text runs and elements. Most cases set markup on a bare
 * element and compare a text dump of its children, which needs no document or style. The remaining
 * tests read the parsed nodes directly, or use a styled document to show that a tag can create its
 * own element class and that the text inside inherits its style.
 */
#include "vantordoc/markup.h"

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "vantordoc/document.h"

namespace vantordoc {
namespace {

// The children of an element as text: "text" for a run, tag(...) for an element.
std::string dump_children(const Element& element) {
    std::string out;
    for (std::size_t i = 0; i < element.child_count(); ++i) {
        const Element* child = element.child(i);
        if (!out.empty()) out += ' ';
        if (child->is_text()) {
            out += '"';
            out += static_cast<const TextElement*>(child)->text();
            out += '"';
        } else {
            out += child->tag();
            // An element without children prints as its bare tag, so a line break shows as br. The
            // others recurse, for example p("c" br "d").
            if (child->child_count() > 0) {
                out += '(';
                out += dump_children(*child);
                out += ')';
            }
        }
    }
    return out;
}

struct MarkupCase {
    const char* markup;
    const char* children;
};

class InlineMarkup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(InlineMarkup, becomes_text_runs_and_elements) {
    Element element("div");
    element.set_inner_markup(GetParam().markup);
    EXPECT_EQ(dump_children(element), GetParam().children) << GetParam().markup;
}

// The dump puts quotes around a text without escaping it, so a run that starts with a quote shows
// two in a row. The four entities lt, gt, quot and amp are decoded, while a lone ampersand and the
// entity copy stay as written. A br needs no closing slash, and tag names match in either case and
// come out in lower case.
INSTANTIATE_TEST_SUITE_P(
    Texts, InlineMarkup,
    ::testing::Values(
        MarkupCase{"a<br/>b", "\"a\" br \"b\""}, MarkupCase{"a<br />b<br>c", "\"a\" br \"b\" br \"c\""},
        MarkupCase{"&lt;b&gt;", "\"<b>\""}, MarkupCase{"&quot;Q&quot; &amp; R&D &copy;", "\"\"Q\" & R&D &copy;\""},
        MarkupCase{"<b>bold</b> after", "b(\"bold\") \" after\""},
        MarkupCase{"<em>a</em><strong>b</strong><p>c<br/>d</p>", "em(\"a\") strong(\"b\") p(\"c\" br \"d\")"},
        MarkupCase{"<vantor-color primary>On</vantor-color>: more", "vantor-color(\"On\") \": more\""},
        MarkupCase{"<B>x</b>", "b(\"x\")"}, MarkupCase{"", ""},
        // Not well formed: shown as written, nothing after the fault is lost.
        MarkupCase{"x <b>bold", "\"x <b>bold\""}, MarkupCase{"<b><em>x</b></em>", "\"<b><em>x</b></em>\""},
        MarkupCase{"stray</b> end", "\"stray</b> end\""}, MarkupCase{"a < b", "\"a < b\""},
        MarkupCase{"<b class=x>y</b>", "\"<b class=x>y</b>\""}, MarkupCase{"tail <", "\"tail <\""}));

TEST(InlineMarkup, attributes_are_decoded_and_reach_the_element) {
    // Covers double quotes, single quotes with an entity inside, and an attribute without a value,
    // which is kept with an empty string.
    const auto nodes = parse_markup("<span class=\"a b\" title='x &amp; y' hidden>t</span>");
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 1u);
    EXPECT_EQ((*nodes)[0].attributes,
              (std::vector<std::pair<std::string, std::string>>{{"class", "a b"}, {"title", "x & y"}, {"hidden", ""}}));

    // The same attribute by way of an element: the value is split at the space, so the second
    // class is found by itself.
    Element element("div");
    element.set_inner_markup("<span class=\"a b\">t</span>");
    EXPECT_TRUE(element.child(0)->has_class("b"));
}

// An instancer registered for a tag makes the elements of that tag, and their attribute hook
// sees the markup's attributes.
class TintElement : public Element {
public:
    using Element::Element;

protected:
    void on_attribute_change(const std::vector<std::string>& names) override {
        for (const std::string& name : names) {
            // The name alone decides, so the bare attribute in the markup is enough. The colour is
            // set on the element and reaches the text below it by inheritance.
            if (name == "primary") set_property(PropertyId::Color, Property::colour({0x1D, 0x5D, 0xE2, 0xFF}));
        }
    }
};

TEST(InlineMarkup, tags_with_an_instancer_use_it_and_style_their_text) {
    testing::StyledDocument doc("strong { font-weight: bold; }");
    // Must be registered before the markup is set, since the elements are created at that point.
    doc.context.factory().register_instancer("vantor-color", [](std::string_view tag) {
        auto element = std::make_unique<TintElement>(std::string(tag));
        element->set_property(PropertyId::Display, Property::keyword(Display::Inline));
        return element;
    });
    Element* label = doc.add(doc.document, "div");
    label->set_inner_markup("<vantor-color primary><strong>On</strong></vantor-color> rest");
    doc.document->update_style();

    Element* tint = label->child(0);
    // Proves that the instancer made the element. A plain one with the same tag would fail the
    // cast.
    ASSERT_NE(dynamic_cast<TintElement*>(tint), nullptr);
    const Element* run = tint->child(0)->child(0);
    ASSERT_TRUE(run->is_text());
    // The run sits inside strong inside the tinted element, so the colour has passed down two
    // levels, while the bold weight comes from the sheet's rule for strong.
    EXPECT_EQ(run->computed(PropertyId::Color).colour_value(), (Colour{0x1D, 0x5D, 0xE2, 0xFF}));
    EXPECT_EQ(run->computed(PropertyId::FontWeight).keyword_value(), 700);
    // The text after the closing tag is a sibling of the tinted element and must keep the default
    // black.
    EXPECT_EQ(label->child(1)->computed(PropertyId::Color).colour_value(), (Colour{0, 0, 0, 255}));
}

}  // namespace
}  // namespace vantordoc
