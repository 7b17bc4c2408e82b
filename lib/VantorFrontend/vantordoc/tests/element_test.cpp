/*
 * Checks the element tree, its attributes and the restyling that follows changes to either, then
 * the order of documents in a context. Most tests build a small StyledDocument from a few rules,
 * change one thing, call update_style and read computed values. The computed values are read after
 * that call because changes only mark elements as needing it. Two Element subclasses observe what
 * cannot be read from the tree: how many instances are alive and which attribute notifications
 * arrive.
 */
#include <gtest/gtest.h>

#include "test_helpers.h"
#include "vantordoc/document.h"

namespace vantordoc {
namespace {

using testing::StyledDocument;

// Counts live instances, to see what removal destroys.
class CountedElement : public Element {
public:
    explicit CountedElement(std::string tag, int& live) : Element(std::move(tag)), live_(live) { ++live_; }
    ~CountedElement() override { --live_; }

private:
    int& live_;
};

TEST(Elements, removing_an_attached_element_destroys_its_subtree) {
    StyledDocument doc("");
    int live = 0;
    doc.context.factory().register_instancer(
        "counted", [&](std::string_view tag) { return std::make_unique<CountedElement>(std::string(tag), live); });
    Element* keep = doc.document->append_child(doc.document->create_element("counted"));
    Element* top = doc.document->append_child(doc.document->create_element("counted"));
    Element* middle = top->append_child(doc.document->create_element("counted"));
    middle->append_child(doc.document->create_element("counted"));
    top->append_child(doc.document->create_element("counted"), ChildKind::NonDom);
    // The five are keep, top, middle, middle's child and top's non-DOM child.
    ASSERT_EQ(live, 5);

    doc.document->remove_child(top);  // the returned owner is dropped at once
    // Four of the five go with top, its non-DOM child included; only keep is left.
    EXPECT_EQ(live, 1);
    EXPECT_EQ(doc.document->child_count(), 1u);
    EXPECT_EQ(doc.document->child(0), keep);
    EXPECT_EQ(doc.document->remove_child(top), nullptr);  // no longer a child
}

TEST(Elements, a_removed_element_kept_by_its_caller_can_be_attached_elsewhere_and_restyled) {
    // Both rules depend on an ancestor's class, so the same span must change colour when it
    // changes parents.
    StyledDocument doc(".red span { color: #ff0000; } .blue span { color: #0000ff; }");
    Element* red = doc.add(doc.document, "div", "red");
    Element* blue = doc.add(doc.document, "div", "blue");
    Element* span = doc.add(red, "span");
    // No rule matches the em itself. It inherits the span's colour, which shows that restyling
    // reaches below the moved element.
    Element* inner = doc.add(span, "em");
    doc.document->update_style();
    ASSERT_EQ(inner->computed(PropertyId::Color).colour_value(), (Colour{255, 0, 0, 255}));

    // Ownership passes to the caller here, and a detached element belongs to no document.
    ElementPtr moved = red->remove_child(span);
    EXPECT_EQ(moved->owner_document(), nullptr);
    // Ownership goes back into the tree; the returned pointer is the same element, so span stays
    // valid throughout.
    EXPECT_EQ(blue->append_child(std::move(moved)), span);
    doc.document->update_style();
    EXPECT_EQ(span->parent(), blue);
    EXPECT_EQ(span->owner_document(), doc.document);
    EXPECT_EQ(inner->computed(PropertyId::Color).colour_value(), (Colour{0, 0, 255, 255}));
}

TEST(Elements, non_dom_children_follow_the_dom_children_and_are_found_by_tag) {
    StyledDocument doc("");
    Element* select = doc.add(doc.document, "select");
    Element* option = doc.add(select, "option");
    Element* box = doc.add(select, "selectbox", {}, ChildKind::NonDom);
    Element* second = doc.add(select, "option");
    // Inserted last but placed first. The box was added before the second option, yet it must end
    // up behind all three options.
    Element* before = select->insert_before(doc.document->create_element("option"), option);

    EXPECT_EQ(select->child_count(ChildKind::Dom), 3u);
    EXPECT_EQ(select->child_count(ChildKind::NonDom), 1u);
    EXPECT_EQ(select->child(0), before);
    EXPECT_EQ(select->child(1), option);
    EXPECT_EQ(select->child(2), second);
    EXPECT_EQ(select->child(3), box);
    // Indexes run over both kinds, DOM children first, so with three options the box is at 3.
    EXPECT_TRUE(select->is_non_dom_child(3));
    EXPECT_EQ(select->first_child_with_tag("selectbox"), box);
    EXPECT_EQ(select->first_child_with_tag("selectvalue"), nullptr);

    select->set_inner_markup("x");  // replaces DOM content only
    EXPECT_EQ(select->child_count(ChildKind::Dom), 1u);
    EXPECT_EQ(select->first_child_with_tag("selectbox"), box);
}

// Records attribute notifications.
class WatchingElement : public Element {
public:
    using Element::Element;
    // One entry per notification, each holding the names passed with it.
    std::vector<std::vector<std::string>> notified;

protected:
    void on_attribute_change(const std::vector<std::string>& names) override { notified.push_back(names); }
};

TEST(Elements, id_and_class_are_attributes_too_and_changes_are_notified) {
    WatchingElement element("DIV");
    // The tag given as "DIV" is stored in lower case.
    EXPECT_EQ(element.tag(), "div");
    element.set_attribute("class", "a  b a");
    element.set_attribute("id", "main");
    element.set_attribute("disabled", "");
    element.set_attribute("disabled", "");  // unchanged: no notification
    // The doubled space and the repeated "a" are dropped, and the attribute reads back in this
    // tidied form.
    EXPECT_EQ(element.classes(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*element.attribute("class"), "a b");
    EXPECT_EQ(element.id(), "main");
    EXPECT_TRUE(element.has_attribute("disabled"));
    element.set_class("a", false);
    EXPECT_EQ(*element.attribute("class"), "b");
    element.remove_attribute("disabled");
    element.remove_attribute("missing");
    EXPECT_FALSE(element.has_attribute("disabled"));
    // The second "disabled" comes from its removal. Neither set_class nor the removal of a missing
    // attribute adds an entry.
    EXPECT_EQ(element.notified, (std::vector<std::vector<std::string>>{{"class"}, {"id"}, {"disabled"}, {"disabled"}}));
}

TEST(Elements, state_changes_restyle_descendants_and_only_the_dirty_path) {
    // Two rules style the p through its div and one styles the div itself. Opacity is not
    // inherited, so hovering the div leaves the p at 1.
    StyledDocument doc(".on p { opacity: 0.5; } div:hover { opacity: 0.7; } div:checked p { opacity: 0.2; }");
    Element* left = doc.add(doc.document, "div");
    Element* left_p = doc.add(left, "p");
    Element* right = doc.add(doc.document, "div");
    Element* right_p = doc.add(right, "p");
    doc.document->update_style();
    EXPECT_FALSE(doc.document->needs_style_update());

    left->set_class("on", true);
    EXPECT_TRUE(doc.document->needs_style_update());
    // Only the changed branch is marked; the sibling div stays up to date.
    EXPECT_FALSE(right->needs_style_update());
    doc.document->update_style();
    EXPECT_EQ(left_p->computed(PropertyId::Opacity).number_value(), 0.5f);
    EXPECT_EQ(right_p->computed(PropertyId::Opacity).number_value(), 1.0f);

    struct Step {
        PseudoClass state;
        bool on;
        float div_opacity;
        float p_opacity;
    };
    // The states carry over from step to step: when hover ends in the third step, checked is still
    // on and the p stays at 0.2.
    for (const Step step :
         {Step{PseudoClass::Hover, true, 0.7f, 1.0f}, Step{PseudoClass::Checked, true, 0.7f, 0.2f},
          Step{PseudoClass::Hover, false, 1.0f, 0.2f}, Step{PseudoClass::Checked, false, 1.0f, 1.0f}}) {
        right->set_pseudo_class(step.state, step.on);
        doc.document->update_style();
        EXPECT_EQ(right->computed(PropertyId::Opacity).number_value(), step.div_opacity);
        EXPECT_EQ(right_p->computed(PropertyId::Opacity).number_value(), step.p_opacity);
    }
}

TEST(Elements, attribute_selectors_follow_attribute_changes) {
    StyledDocument doc(
        "[mouse-active] div { width: 1px; } [mode=wide] div { width: 2px; } [tags~=b] div { width: 3px; }");
    Element* window = doc.add(doc.document, "div");
    Element* inner = doc.add(window, "div");
    struct Case {
        const char* name;
        const char* value;
        float width;
    };
    // Attributes also carry over. The rules weigh the same, so the later match wins: "mode" set to
    // "narrow" falls back to the 1px of mouse-active, which is still set. "abc" does not match
    // because ~= compares whole words.
    for (const Case c : {Case{"mouse-active", "", 1}, Case{"mode", "wide", 2}, Case{"mode", "narrow", 1},
                         Case{"tags", "a b c", 3}, Case{"tags", "abc", 1}}) {
        window->set_attribute(c.name, c.value);
        doc.document->update_style();
        EXPECT_EQ(testing::px_of(*inner, PropertyId::Width), c.width) << c.name << "=" << c.value;
    }
}

TEST(Contexts, documents_keep_their_show_order) {
    Context context("main", 1600, 900);
    // The ratio is the context height over 1080, here about 0.83.
    EXPECT_FLOAT_EQ(context.dp_ratio(), 900.0f / 1080.0f);
    Document* a = context.create_document();
    Document* b = context.create_document();
    Document* c = context.create_document();
    EXPECT_FALSE(a->is_shown());
    context.show(a);
    context.show(c);
    context.pull_to_front(a);
    EXPECT_TRUE(a->is_shown());
    ASSERT_EQ(context.document_count(), 3u);
    // The front is the end of the list, so a comes last after being pulled forward, and b, which
    // was not shown, comes first.
    EXPECT_EQ(context.document(0), b);
    EXPECT_EQ(context.document(1), c);
    EXPECT_EQ(context.document(2), a);
    context.hide(a);
    EXPECT_FALSE(a->is_shown());
    context.destroy_document(c);
    ASSERT_EQ(context.document_count(), 2u);
    // Hiding a did not take it out of the list: with c destroyed, it moves from index 2 to 1.
    EXPECT_EQ(context.document(1), a);
    EXPECT_EQ(a->tag(), "body");
}

}  // namespace
}  // namespace vantordoc
