/*
 * Exercises the style engine from declaration text to computed value: sheets are parsed, elements
 * are added to a document, values are set locally, and the results are read back. Tests that read
 * computed() keep one order: set ids, local properties or context dimensions, call update_style(),
 * then read, because the cascade, inheritance and dp scaling show up in computed values after that
 * pass. The parsing tests need no document and compare a rule's declarations as text. The
 * remaining ones pin the numeric property ids, the hex colour reader and the replacement of a
 * value parser.
 */
#include <gtest/gtest.h>

#include "base_style_sheet.h"
#include "test_helpers.h"
#include "vantordoc/document.h"

namespace vantordoc {
namespace {

using testing::StyledDocument;

TEST(Properties, width_set_to_fifty_percent_reads_back_as_percent_fifty) {
    StyledDocument doc("#sheet { width: 50%; }");
    Element* local = doc.add(doc.document, "div");
    local->set_property(PropertyId::Width, Property::percent(50));
    Element* from_sheet = doc.add(doc.document, "div");
    // The id is set after the element joins the document but before update_style(), so the #sheet
    // rule is matched in that first pass.
    from_sheet->set_id("sheet");
    doc.document->update_style();

    for (const Element* element : {local, from_sheet}) {
        const Property& width = element->computed(PropertyId::Width);
        EXPECT_EQ(width.unit(), Unit::Percent);
        EXPECT_EQ(width.number_value(), 50.0f);
    }
    EXPECT_EQ(local->local_property(PropertyId::Width)->unit(), Unit::Percent);

    // A value in no unit the engine knows is kept locally but leaves the cascade's value in force.
    from_sheet->set_property(PropertyId::Width, Property::length(50, Unit::Unknown));
    doc.document->update_style();
    EXPECT_EQ(from_sheet->local_property(PropertyId::Width)->unit(), Unit::Unknown);
    EXPECT_EQ(from_sheet->computed(PropertyId::Width).unit(), Unit::Percent);
}

// The child matches no rule, so whatever it computes comes from inheritance or from the initial
// value. The second span has its own colour rule and acts as the control: it must stay blue
// whatever the parent does.
TEST(Properties, color_is_inherited_by_a_child_without_its_own_value_and_background_is_not) {
    StyledDocument doc(".parent { color: #ff0000; background-color: #00ff00; } .own { color: #0000ff; }");
    Element* parent = doc.add(doc.document, "div", "parent");
    Element* child = doc.add(parent, "span");
    Element* own = doc.add(parent, "span", "own");
    doc.document->update_style();

    EXPECT_EQ(child->computed(PropertyId::Color).colour_value(), (Colour{255, 0, 0, 255}));
    // Fully transparent black is the initial background here; the parent's opaque green would mean
    // the property had been inherited by mistake.
    EXPECT_EQ(child->computed(PropertyId::BackgroundColor).colour_value(), (Colour{0, 0, 0, 0}));
    EXPECT_EQ(own->computed(PropertyId::Color).colour_value(), (Colour{0, 0, 255, 255}));

    // A later change of the parent reaches the child that inherits, and only through inheritance.
    parent->set_property(PropertyId::Color, Property::colour({1, 2, 3, 255}));
    // The parent's new local value first beats its own .parent rule, then flows down: the child
    // goes from red to (1, 2, 3) in this one pass without being touched itself.
    doc.document->update_style();
    EXPECT_EQ(child->computed(PropertyId::Color).colour_value(), (Colour{1, 2, 3, 255}));
    EXPECT_EQ(own->computed(PropertyId::Color).colour_value(), (Colour{0, 0, 255, 255}));
}

// One dp is the context height divided by 1080 in pixels. At height 2160 the scale is 2, so 12dp
// gives 24 px and the 20dp font gives 40 px, of which the span's 50% is 20 px.
TEST(Properties, dp_lengths_scale_with_the_context_height_and_follow_a_resize) {
    StyledDocument doc("div { width: 12dp; font-size: 20dp; } span { font-size: 50%; }");
    Element* div = doc.add(doc.document, "div");
    Element* span = doc.add(div, "span");
    doc.context.set_dimensions(3840, 2160);
    doc.document->update_style();
    EXPECT_EQ(testing::px_of(*div, PropertyId::Width), 24.0f);
    EXPECT_EQ(testing::px_of(*span, PropertyId::FontSize), 20.0f);

    // The width halves while the height drops to a quarter, which tells the two apart: the scale
    // becomes 0.5 and 12dp gives 6 px, where scaling by width would have given 12. The span
    // follows through its parent, 20dp to 10 px to 5 px, so relative values must be recomputed
    // too.
    doc.context.set_dimensions(1920, 540);
    doc.document->update_style();
    EXPECT_EQ(testing::px_of(*div, PropertyId::Width), 6.0f);
    EXPECT_EQ(testing::px_of(*span, PropertyId::FontSize), 5.0f);
}

// The rule's selector is deliberately strong, one id plus two classes, to show that a local value
// is not weighed by specificity at all.
TEST(Properties, local_values_win_over_any_rule_and_removing_them_restores_the_rule) {
    StyledDocument doc("#x.a.b { opacity: 0.5; }");
    Element* element = doc.add(doc.document, "div", "a b");
    element->set_id("x");
    element->set_property(PropertyId::Opacity, Property::number(0.25f));
    doc.document->update_style();
    EXPECT_EQ(element->computed(PropertyId::Opacity).number_value(), 0.25f);

    // Removal must uncover the rule's 0.5 again, so setting a local value may not overwrite what
    // the cascade found. Both opacities are exact in binary, which makes plain equality fair.
    element->remove_property(PropertyId::Opacity);
    doc.document->update_style();
    EXPECT_EQ(element->computed(PropertyId::Opacity).number_value(), 0.5f);
}

// These numbers are a contract with code that stores them as plain integers. Inserting or
// reordering an enumerator shifts the ones after it and breaks that code without a compile error,
// which this table turns into a test failure.
TEST(Properties, names_map_to_the_ids_the_ui_layer_stores) {
    // The table is a partial list: margin-top is 1 and margin-left is 4, for instance, while 2 and
    // 3 are not checked. The gaps say nothing about whether a number is free.
    const std::pair<const char*, int> ids[] = {{"margin-top", 1},
                                               {"margin-left", 4},
                                               {"padding-top", 5},
                                               {"padding-left", 8},
                                               {"border-top-width", 9},
                                               {"border-left-width", 12},
                                               {"border-top-color", 13},
                                               {"border-left-color", 16},
                                               {"border-top-left-radius", 17},
                                               {"border-bottom-left-radius", 20},
                                               {"display", 21},
                                               {"position", 22},
                                               {"top", 23},
                                               {"right", 24},
                                               {"bottom", 25},
                                               {"left", 26},
                                               {"box-sizing", 29},
                                               {"width", 31},
                                               {"min-width", 32},
                                               {"max-width", 33},
                                               {"height", 34},
                                               {"min-height", 35},
                                               {"max-height", 36},
                                               {"line-height", 37},
                                               {"overflow-x", 39},
                                               {"overflow-y", 40},
                                               {"visibility", 42},
                                               {"background-color", 43},
                                               {"color", 44},
                                               {"image-color", 46},
                                               {"font-family", 47},
                                               {"font-style", 48},
                                               {"font-weight", 49},
                                               {"font-size", 50},
                                               {"letter-spacing", 51},
                                               {"text-align", 52},
                                               {"text-transform", 54},
                                               {"white-space", 55},
                                               {"row-gap", 57},
                                               {"column-gap", 58},
                                               {"cursor", 59},
                                               {"drag", 60},
                                               {"tab-index", 61},
                                               {"transform", 67},
                                               {"opacity", 73},
                                               {"pointer-events", 74},
                                               {"focus", 75},
                                               {"align-items", 84},
                                               {"flex-basis", 86},
                                               {"flex-direction", 87},
                                               {"flex-grow", 88},
                                               {"flex-shrink", 89},
                                               {"justify-content", 91},
                                               {"nav-up", 92},
                                               {"nav-right", 93},
                                               {"nav-down", 94},
                                               {"nav-left", 95}};
    for (const auto& [name, id] : ids) {
        const PropertyDefinition* property = find_property(name);
        // Has to be an ASSERT, as the next line dereferences the pointer.
        ASSERT_NE(property, nullptr) << name;
        EXPECT_EQ(static_cast<int>(property->id), id) << name;
        // Compares addresses, not contents: looking up by name and by id must lead to the same
        // definition object.
        EXPECT_EQ(find_property(property->id), property) << name;
    }
}

TEST(Properties, an_id_without_a_property_sets_nothing) {
    Element element("div");
    element.set_property(PropertyId::Invalid, Property::px(3));
    // 27 lies between left (26) and box-sizing (29), inside the span of ids in use, so a check
    // against the highest id alone would let it through.
    element.set_property(static_cast<PropertyId>(27), Property::px(3));
    EXPECT_TRUE(element.local_properties().empty());
}

struct DeclarationCase {
    const char* declaration;
    // Must name every property the declaration sets, since the count is compared as well: "margin:
    // 0;" needs all four sides.
    std::vector<std::pair<PropertyId, std::string>> expected;  // as Property::to_string
};

class Declarations : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(Declarations, read_into_their_properties) {
    const DeclarationCase& c = GetParam();
    const auto sheet = StyleSheet::parse(std::string("div { ") + c.declaration + " }", "test");
    // The message is evaluated only when the assertion fails, that is when the list has an entry,
    // so front() is valid there.
    ASSERT_TRUE(sheet->diagnostics().empty()) << sheet->diagnostics().front().message;
    ASSERT_EQ(sheet->rules().size(), 1u);
    const PropertyDictionary& declarations = sheet->rules()[0].declarations;
    // The count catches properties set beyond the expected ones; the loop below catches missing or
    // wrong ones.
    EXPECT_EQ(declarations.size(), c.expected.size());
    for (const auto& [id, text] : c.expected) {
        const Property* value = declarations.get(id);
        ASSERT_NE(value, nullptr) << find_property(id)->name;
        EXPECT_EQ(value->to_string(), text) << find_property(id)->name;
    }
}

using P = PropertyId;
INSTANTIATE_TEST_SUITE_P(
    Values, Declarations,
    ::testing::Values(
        DeclarationCase{"width: 50%;", {{P::Width, "50%"}}}, DeclarationCase{"width: auto;", {{P::Width, "keyword 0"}}},
        DeclarationCase{"height: 12.5dp;", {{P::Height, "12.5dp"}}},
        DeclarationCase{"line-height: 1.5;", {{P::LineHeight, "1.5"}}},
        DeclarationCase{"font-weight: bold;", {{P::FontWeight, "keyword 700"}}},
        DeclarationCase{"font-weight: 550;", {{P::FontWeight, "keyword 550"}}},
        DeclarationCase{"display: FLEX;", {{P::Display, "keyword 5"}}},
        DeclarationCase{"flex-direction: column;", {{P::FlexDirection, "keyword 2"}}},
        DeclarationCase{"font-family: \"Inter Variable\";", {{P::FontFamily, "\"Inter Variable\""}}},
        DeclarationCase{"color: rgba(255, 0, 0, 0.5);", {{P::Color, "#ff000080"}}},
        DeclarationCase{"color: #F80;", {{P::Color, "#ff8800ff"}}},
        DeclarationCase{"transform: translate(10dp, -50%) rotate(90deg);",
                        {{P::Transform, "translate(10dp, -50%) rotate(90deg)"}}},
        DeclarationCase{"nav-up: auto; nav-down: \"#next\";", {{P::NavUp, "keyword 1"}, {P::NavDown, "\"#next\""}}},
        DeclarationCase{
            "margin: 1px 2px;",
            {{P::MarginTop, "1px"}, {P::MarginRight, "2px"}, {P::MarginBottom, "1px"}, {P::MarginLeft, "2px"}}},
        DeclarationCase{
            "margin: 0;",
            {{P::MarginTop, "0px"}, {P::MarginRight, "0px"}, {P::MarginBottom, "0px"}, {P::MarginLeft, "0px"}}},
        DeclarationCase{"border-radius: 1px 2px 3px 4px;",
                        {{P::BorderTopLeftRadius, "1px"},
                         {P::BorderTopRightRadius, "2px"},
                         {P::BorderBottomRightRadius, "3px"},
                         {P::BorderBottomLeftRadius, "4px"}}},
        DeclarationCase{"border: 2dp red;",
                        {{P::BorderTopWidth, "2dp"},
                         {P::BorderRightWidth, "2dp"},
                         {P::BorderBottomWidth, "2dp"},
                         {P::BorderLeftWidth, "2dp"},
                         {P::BorderTopColor, "#ff0000ff"},
                         {P::BorderRightColor, "#ff0000ff"},
                         {P::BorderBottomColor, "#ff0000ff"},
                         {P::BorderLeftColor, "#ff0000ff"}}},
        DeclarationCase{"background: #00000080;", {{P::BackgroundColor, "#00000080"}}},
        DeclarationCase{"flex: 0;", {{P::FlexGrow, "0"}, {P::FlexShrink, "1"}, {P::FlexBasis, "0%"}}},
        DeclarationCase{"flex: none;", {{P::FlexGrow, "0"}, {P::FlexShrink, "0"}, {P::FlexBasis, "keyword 0"}}},
        DeclarationCase{"flex: 2 3 10dp;", {{P::FlexGrow, "2"}, {P::FlexShrink, "3"}, {P::FlexBasis, "10dp"}}},
        DeclarationCase{"overflow: hidden auto;", {{P::OverflowX, "keyword 1"}, {P::OverflowY, "keyword 2"}}},
        DeclarationCase{"gap: 8dp;", {{P::RowGap, "8dp"}, {P::ColumnGap, "8dp"}}},
        DeclarationCase{"gap: 4px 8px;", {{P::RowGap, "4px"}, {P::ColumnGap, "8px"}}}));

TEST(ColourText, hex_colours_take_three_four_six_or_eight_digits_and_nothing_longer) {
    EXPECT_EQ(parse_css_colour("#11223344"), (Colour{0x11, 0x22, 0x33, 0x44}));
    // Nine digits must be refused outright, not cut down to the first eight.
    EXPECT_EQ(parse_css_colour("#123456789"), std::nullopt);
    EXPECT_EQ(parse_css_colour("#" + std::string(40, 'f')), std::nullopt);
}

TEST(ParserRegistry, a_replaced_colour_parser_reads_every_colour_property_and_shorthand) {
    // The registry is local and handed to each parse call, so both sheets are read with the same
    // object before and after the replacement.
    PropertyParserRegistry parsers;
    const auto before = StyleSheet::parse("div { color: PrimaryL; }", "test", parsers);
    EXPECT_EQ(before->diagnostics().size(), 1u);

    // The parser accepts one exact, case-sensitive name. Returning false rejects the value, which
    // the sheet reports as a diagnostic, and replace() hands back the parser it displaced.
    auto previous = parsers.replace("color", [](std::string_view value, Property& out) {
        if (value != "PrimaryL") return false;
        out = Property::colour({0xA7, 0xBF, 0xF1, 0xFF});
        return true;
    });
    EXPECT_TRUE(previous);
    const auto sheet = StyleSheet::parse(
        "div { color: PrimaryL; background: PrimaryL; border: 1px PrimaryL; image-color: red; }", "test", parsers);
    // A single diagnostic also proves that background and border accepted the new name, since each
    // failure would add its own.
    ASSERT_EQ(sheet->diagnostics().size(), 1u);  // red is no longer a colour
    const PropertyDictionary& declarations = sheet->rules()[0].declarations;
    for (PropertyId id : {P::Color, P::BackgroundColor, P::BorderTopColor, P::BorderLeftColor}) {
        EXPECT_EQ(declarations.get(id)->to_string(), "#a7bff1ff") << find_property(id)->name;
    }
    // A working parser is passed, so the empty result can only come from the unknown name.
    EXPECT_FALSE(parsers.replace("no-such-parser", previous));
}

}  // namespace
}  // namespace vantordoc
