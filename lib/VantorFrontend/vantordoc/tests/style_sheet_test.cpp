/*
 * Checks style sheets from parsing to computed values: the base sheet, specificity, combined
 * sheets and recovery from malformed input. Most tests build a StyledDocument, add elements, call
 * update_style and then read computed properties, so elements and their states have to be in place
 * before that call. The tests of the parser alone call StyleSheet::parse and look at its rules and
 * diagnostics. diagnostics_text turns diagnostics into readable failure messages for several of
 * them.
 */
#include <gtest/gtest.h>

#include "base_style_sheet.h"
#include "test_helpers.h"
#include "vantordoc/document.h"

namespace vantordoc {
namespace {

using testing::StyledDocument;

std::string diagnostics_text(const StyleSheet& sheet) {
    std::string text;
    for (const StyleDiagnostic& d : sheet.diagnostics()) {
        text += d.source + ":" + std::to_string(d.line) + ": " + d.message + "\n";
    }
    return text;
}

TEST(BaseStyleSheet, parses_without_diagnostics) {
    const auto sheet = StyleSheet::parse(testing::kBaseStyleSheet, "vantorui base styles", testing::theme_parsers());
    EXPECT_TRUE(sheet->diagnostics().empty()) << diagnostics_text(*sheet);
    // An exact count catches a rule that goes missing without a diagnostic; adding or removing a
    // base rule means changing this number too.
    EXPECT_EQ(sheet->rules().size(), 22u);
}

TEST(BaseStyleSheet, styles_body_text_and_scroll_bars) {
    StyledDocument doc(testing::kBaseStyleSheet, testing::theme_parsers());
    Element* div = doc.add(doc.document, "div");
    Element* strong = doc.add(div, "strong");
    Element* bar = doc.add(div, "scrollbarvertical", {}, ChildKind::NonDom);
    doc.document->update_style();

    EXPECT_EQ(strong->computed(PropertyId::Color).colour_value(), (Colour{0xF2, 0xF2, 0xF2, 0xFF}));
    EXPECT_EQ(strong->computed(PropertyId::FontWeight).keyword_value(), 700);
    EXPECT_EQ(strong->computed(PropertyId::FontFamily).string_value(), "Inter Variable");
    // The argument given to keyword_as differs from the expected value here and on the next line,
    // so a check cannot pass by getting its own argument back.
    EXPECT_EQ(div->computed(PropertyId::Display).keyword_as(Display::Inline), Display::Block);
    EXPECT_EQ(div->computed(PropertyId::BoxSizing).keyword_as(BoxSizing::ContentBox), BoxSizing::BorderBox);
    EXPECT_EQ(testing::px_of(*bar, PropertyId::Width), 12.0f);
    EXPECT_EQ(testing::px_of(*bar, PropertyId::BorderTopWidth), 0.0f);
}

// Opacity of a slider bar under the base style sheet, by its states.
TEST(BaseStyleSheet, hover_not_active_rule_matches_a_hovered_slider_bar_that_is_not_active) {
    StyledDocument doc(testing::kBaseStyleSheet, testing::theme_parsers());
    Element* box = doc.add(doc.document, "div");
    Element* scrollbar = doc.add(box, "scrollbarvertical", {}, ChildKind::NonDom);
    Element* bar = doc.add(scrollbar, "sliderbar", {}, ChildKind::NonDom);
    Element* loose_bar = doc.add(box, "sliderbar");  // not inside a scroll bar
    Element* track = doc.add(scrollbar, "slidertrack", {}, ChildKind::NonDom);

    // The selector is parsed in a sheet of its own so that matching is tested apart from the
    // cascade. The reference below points into that sheet's rules, so the sheet has to stay alive
    // through the loop.
    const auto selector = StyleSheet::parse("scrollbarvertical sliderbar:hover:not(:active) {}", "test");
    const ComplexSelector& hover_not_active = selector->rules()[0].selectors[0];

    struct Case {
        bool hover;
        bool active;
        float opacity;
    };
    // Active wins over hover: the opacity is 0.3 with or without hover once the bar is active, 0.2
    // when it is only hovered and 0.1 when it is neither.
    for (const Case c :
         {Case{false, false, 0.1f}, Case{true, false, 0.2f}, Case{true, true, 0.3f}, Case{false, true, 0.3f}}) {
        // All three elements get the same states, so only their tag and their place in the tree
        // can make the results differ.
        for (Element* element : {bar, loose_bar, track}) {
            element->set_pseudo_class(PseudoClass::Hover, c.hover);
            element->set_pseudo_class(PseudoClass::Active, c.active);
        }
        doc.document->update_style();
        EXPECT_EQ(hover_not_active.matches(*bar), c.hover && !c.active) << c.hover << c.active;
        EXPECT_FALSE(hover_not_active.matches(*loose_bar));
        EXPECT_FALSE(hover_not_active.matches(*track));
        EXPECT_EQ(bar->computed(PropertyId::Opacity).number_value(), c.opacity) << c.hover << c.active;
        EXPECT_EQ(track->computed(PropertyId::Opacity).number_value(), 0.05f);
        EXPECT_EQ(loose_bar->computed(PropertyId::Opacity).number_value(), 1.0f);
    }
}

// Each case: two selectors that both match the probe element, and which one CSS ranks higher.
struct SpecificityCase {
    const char* first;
    const char* second;
    int order;  // <0: first is less specific, 0: equal, >0: first is more specific
};

class SpecificityOrder : public ::testing::TestWithParam<SpecificityCase> {};

// Gives the two selectors different widths, so the computed width of the probe tells which rule
// won. Running both source orders separates a win by specificity, which holds in either order,
// from a tie, which the later rule wins.
TEST_P(SpecificityOrder, decides_the_cascade_as_css_does) {
    const SpecificityCase& c = GetParam();
    // The value of the winning rule, with the two rules in both source orders.
    for (bool first_comes_first : {true, false}) {
        const std::string a = std::string(c.first) + " { width: 1px; }\n";
        const std::string b = std::string(c.second) + " { width: 2px; }\n";
        StyledDocument doc(first_comes_first ? a + b : b + a);
        ASSERT_TRUE(doc.sheet->diagnostics().empty()) << diagnostics_text(*doc.sheet);
        Element* section = doc.add(doc.document, "section", "outer");
        // The probe has to match both selectors of every case, otherwise a rule would win merely
        // because the other did not apply. A new case may need another class, attribute or state
        // here.
        Element* probe = doc.add(section, "div", "a b c");
        probe->set_id("x");
        probe->set_attribute("kind", "probe");
        probe->set_pseudo_class(PseudoClass::Hover, true);
        doc.document->update_style();

        // With order 1 the first selector's 1px is expected in both source orders, and with order
        // -1 the second's 2px. With order 0 the later rule wins: 2px when the first selector comes
        // first, 1px when the sheet is reversed.
        const float expected = c.order > 0 ? 1.0f : c.order < 0 ? 2.0f : (first_comes_first ? 2.0f : 1.0f);
        EXPECT_EQ(testing::px_of(*probe, PropertyId::Width), expected)
            << c.first << " vs " << c.second << (first_comes_first ? "" : " (reversed)");
    }
}

// Counting ids, classes and types, "#x" is (1,0,0) and beats ".a.b.c" at (0,3,0). Attributes and
// pseudo-classes count as classes. A :not() counts as its most specific argument, so "div:not(#y)"
// is (1,0,1) and beats "#x", while ":not(.z, #y)" is (1,0,0) and ties with it. In the list ".a,
// #x" the probe matches both parts and the stronger one counts, (1,0,0) against (0,2,0).
INSTANTIATE_TEST_SUITE_P(
    Selectors, SpecificityOrder,
    ::testing::Values(SpecificityCase{"#x", ".a.b.c", 1}, SpecificityCase{".a", "div", 1},
                      SpecificityCase{"div", "*", 1}, SpecificityCase{"div.a", ".a", 1},
                      SpecificityCase{".a", "[kind]", 0}, SpecificityCase{".a", ":hover", 0},
                      SpecificityCase{"[kind=probe]", ".b", 0}, SpecificityCase{"section div", "div", 1},
                      SpecificityCase{"section div", ".a", -1}, SpecificityCase{".outer .a", ".a.b", 0},
                      SpecificityCase{"div:not(#y)", "#x", 1}, SpecificityCase{":not(.z, #y)", "#x", 0},
                      SpecificityCase{"#x.a", "#x", 1}, SpecificityCase{"*", "body div", -1},
                      SpecificityCase{".a, #x", ".b.c", 1}, SpecificityCase{"div:hover:not(:active)", ".a.b", 1}));

TEST(StyleSheets, combined_rules_keep_their_order_so_the_second_sheet_wins_ties) {
    const auto first = StyleSheet::parse("div { width: 1px; height: 1px; } .big { width: 9px; }", "first");
    const auto second = StyleSheet::parse("div { width: 2px; }", "second");
    StyledDocument doc("");
    doc.document->set_style_sheet(StyleSheet::combine(*first, *second));
    Element* plain = doc.add(doc.document, "div");
    Element* big = doc.add(doc.document, "div", "big");
    doc.document->update_style();
    EXPECT_EQ(testing::px_of(*plain, PropertyId::Width), 2.0f);
    EXPECT_EQ(testing::px_of(*plain, PropertyId::Height), 1.0f);
    // The class rule of the first sheet outranks the div rule of the second, so order decides only
    // between equal specificities.
    EXPECT_EQ(testing::px_of(*big, PropertyId::Width), 9.0f);
}

// Malformed input: each case gives at least one diagnostic, and the rule after it still applies.
class MalformedSheets : public ::testing::TestWithParam<const char*> {};

// Appends a good rule to each broken text. Width 3px shows that the parser found its way back to
// that rule, and opacity 1 shows that nothing of the broken rule was applied.
TEST_P(MalformedSheets, give_diagnostics_and_skip_only_what_is_broken) {
    const std::string text = std::string(GetParam()) + "\np { width: 3px; }";
    StyledDocument doc(text);
    EXPECT_FALSE(doc.sheet->diagnostics().empty()) << GetParam();
    Element* p = doc.add(doc.document, "p");
    doc.document->update_style();
    EXPECT_EQ(testing::px_of(*p, PropertyId::Width), 3.0f) << GetParam();
    EXPECT_EQ(p->computed(PropertyId::Opacity).number_value(), 1.0f) << GetParam();
}

// Where a case sets opacity to 0.5, the whole rule has to go: in "p,, div" the valid p is dropped
// along with the empty selector, and the p rule inside @media is skipped with its block. A new
// case must not leave a block, string or comment open, since that would swallow the appended rule.
INSTANTIATE_TEST_SUITE_P(Inputs, MalformedSheets,
                         ::testing::Values("p { frobnicate: 1; }", "p { width: wide; }", "p { width 3px; }",
                                           "p { opacity: 0.5 !important; }", "p > span { opacity: 0.5; }",
                                           "p:first-child { opacity: 0.5; }", "p:not( { opacity: 0.5; }",
                                           ", p { opacity: 0.5; }", "p,, div { opacity: 0.5; }",
                                           "p::marker { opacity: 0.5; }", "}", "@media screen { p { opacity: 0.5; } }",
                                           "@import \"x.rcss\";", "p opacity: 0.5; }", "[kind { opacity: 0.5; }",
                                           "#{ opacity: 0.5; }", "p { margin: 1px 2px 3px 4px 5px; }",
                                           "p { flex: 1 2 3 4; }", "p { border: red red; }", "p { color: rgb(1, 2); }",
                                           "p { color: #12345; }", "p { transform: skew(10deg); }",
                                           "p { \"width\": 3px; }"));

TEST(StyleSheets, unterminated_input_reports_it_and_keeps_what_came_before) {
    for (const char* tail : {"div { width: 1px;", "/* never closed", "div { width: \"1px }"}) {
        const auto sheet = StyleSheet::parse(std::string("p { width: 3px; }\n") + tail, "test");
        ASSERT_EQ(sheet->diagnostics().size(), 1u) << tail << "\n" << diagnostics_text(*sheet);
        EXPECT_EQ(sheet->diagnostics()[0].line, 2) << tail;
        EXPECT_EQ(sheet->rules().size(), 1u) << tail;
    }
}

TEST(StyleSheets, diagnostics_name_the_source_and_line) {
    const auto sheet = StyleSheet::parse("p {\n  width: 1px;\n  colour: red;\n}\n", "assets/vantor.rcss");
    ASSERT_EQ(sheet->diagnostics().size(), 1u);
    EXPECT_EQ(sheet->diagnostics()[0].source, "assets/vantor.rcss");
    // Lines count from 1, and the one reported is that of the bad declaration, not the one where
    // its rule starts.
    EXPECT_EQ(sheet->diagnostics()[0].line, 3);
    EXPECT_NE(sheet->diagnostics()[0].message.find("colour"), std::string::npos);
}

TEST(StyleSheets, pseudo_element_rules_parse_but_match_nothing) {
    StyledDocument doc("div:before, div::after { width: 5px; }");
    Element* div = doc.add(doc.document, "div");
    doc.document->update_style();
    EXPECT_TRUE(doc.sheet->diagnostics().empty());
    // Width still holds a keyword; had either selector matched the div itself, the unit would be
    // Px from the 5px.
    EXPECT_EQ(div->computed(PropertyId::Width).unit(), Unit::Keyword);
}

}  // namespace
}  // namespace vantordoc
