// Theme colours in style sheets and texts: the colour parser and the "vantor-color" element.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui_fixture.h"
#include "vantordoc/document.h"
#include "vantordoc/font_engine.h"
#include "vantordoc/properties.h"
#include "vantorui/basic_elements.h"
#include "vantorui/color_element.h"

namespace vantorui {
namespace {

using vantordoc::Colour;

// Checks theme colours from the bottom up: single texts through the parser, then whole style
// sheets and property values through a registry that has the parser installed, and last an element
// in a label's text that takes its colour from an attribute. The first two need no UI context; the
// last one needs the element registered and a font loaded.
TEST(ColorParser, reads_hex_rgb_and_the_named_and_theme_colours) {
    struct Case {
        const char* text;
        // Empty means the text must be refused. That differs from "transparent", which is a valid
        // colour with four zero bytes.
        std::optional<Colour> colour;
    };
    // Short hex doubles each digit, so F80 becomes FF, 88, 00. Fractions are cut, not rounded: 0.5
    // of 255 is 127.5 and gives 127. Channels are clamped, so 300 becomes 255 and -5 becomes 0.
    // Names match in any case but only as a whole, and rgba needs its fourth value.
    const Case cases[] = {
        {"#F80", Colour{0xFF, 0x88, 0x00, 0xFF}},
        {"#f808", Colour{0xFF, 0x88, 0x00, 0x88}},
        {"#ff80", Colour{0xFF, 0xFF, 0x88, 0x00}},  // five characters: #rgba
        {"#ff8000", Colour{0xFF, 0x80, 0x00, 0xFF}},
        {"#FF800080", Colour{0xFF, 0x80, 0x00, 0x80}},
        {"rgba(255, 0, 0, 0.5)", Colour{255, 0, 0, 127}},
        {"rgba(255, 0, 0, 50%)", Colour{255, 0, 0, 127}},
        {"rgba(255,0,0,1)", Colour{255, 0, 0, 255}},
        {"rgb(300, -5, 50%)", Colour{0xFF, 0x00, 0x7F, 0xFF}},
        {"PRIMARYL", Colour{0xA7, 0xBF, 0xF1, 0xFF}},
        {"primaryl", Colour{0xA7, 0xBF, 0xF1, 0xFF}},
        {"Danger", Colour{0xFF, 0x35, 0x1F, 0xFF}},
        {"Red", Colour{0xFF, 0x00, 0x00, 0xFF}},
        {"whitesmoke", Colour{0xF5, 0xF5, 0xF5, 0xFF}},
        {"WhiteA80", Colour{0xFF, 0xFF, 0xFF, 0xCC}},
        {"transparent", Colour{0, 0, 0, 0}},
        {"#ff800", std::nullopt},
        {"#gg0000", std::nullopt},
        {"rgba(255,0,0)", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb 10, 20, 30", std::nullopt},
        {"reddish", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertyParserColorHack::parse(c.text), c.colour) << c.text;
    }
}

TEST(ColorParser, replaces_the_engines_parser_for_sheets_and_values_set_from_text) {
    vantordoc::PropertyParserRegistry registry;
    // Must come before the sheet is parsed, since colours are read with the registry's parsers at
    // that moment.
    install_color_parser(registry);
    const auto sheet = vantordoc::StyleSheet::parse(
        "div { background: PrimaryL; border: 2px rgba(0, 0, 255, 0.25); color: whitesmoke; }", "test", registry);
    // The message is evaluated only on failure, when there is at least one diagnostic, so index 0
    // exists.
    ASSERT_TRUE(sheet->diagnostics().empty()) << sheet->diagnostics()[0].message;
    vantordoc::Context engine{"test", 1920, 1080};
    vantordoc::Document* document = engine.create_document();
    document->set_style_sheet(sheet);
    vantordoc::Element* div = document->append_child(document->create_element("div"));
    // Computed values come from the sheet only once the style has been updated.
    document->update_style();
    using P = vantordoc::PropertyId;
    EXPECT_EQ(div->computed(P::BackgroundColor).colour_value(), (Colour{0xA7, 0xBF, 0xF1, 0xFF}));
    // 0.25 of 255 is 63.75, cut to 63. The colour also has to survive the border shorthand, where
    // a width stands before it.
    EXPECT_EQ(div->computed(P::BorderLeftColor).colour_value(), (Colour{0, 0, 255, 63}));
    EXPECT_EQ(div->computed(P::Color).colour_value(), (Colour{0xF5, 0xF5, 0xF5, 0xFF}));

    vantordoc::Property value;
    ASSERT_TRUE(registry.parse_value(*vantordoc::find_property(P::ImageColor), "SecondaryL", value));
    EXPECT_EQ(value.colour_value(), (Colour{0xFF, 0xD7, 0x94, 0xFF}));
    // A refused text must leave the output as it was, so the value parsed just before serves as
    // the check.
    EXPECT_FALSE(registry.parse_value(*vantordoc::find_property(P::ImageColor), "reddish", value));
    EXPECT_EQ(value.colour_value(), (Colour{0xFF, 0xD7, 0x94, 0xFF}));  // unchanged
}

// Registers the element with the engine's factory before a test creates any text, because markup
// is turned into elements through that factory.
class ColorElement : public testing::UiTest {
protected:
    ColorElement() {
        register_color_element(engine.factory());
        std::string error;
        // A constructor cannot use a fatal assertion, so the result is kept for the test to assert
        // first.
        fonts_loaded = fonts.load_face(VX_TEST_FONT_DIR "/Inter.var.ttf", {}, true, error);
    }
    vantordoc::FontEngine fonts;
    bool fonts_loaded = false;
};

TEST_F(ColorElement, colours_its_text_inline_with_the_theme_colour_its_attribute_names) {
    ASSERT_TRUE(fonts_loaded);
    const ContextId context = open_new_context();
    auto* label = context.create_element<Label>(context.get_root_element(), LabelStyle::Normal);
    // This setter reads its text as markup, which is what turns the tags into elements.
    label->set_text_unsafe("<vantor-color primary>On</vantor-color> and more, <vantor-color danger>off</vantor-color>");
    // The label's children are looked up only after this pass and the layout.
    context.process_updates();
    lay_out(context, &fonts);

    vantordoc::Element* on = label->get_base()->child(0);
    // Index 2, because the plain text between the two coloured words is child 1.
    vantordoc::Element* off = label->get_base()->child(2);
    ASSERT_EQ(on->tag(), "vantor-color");
    const auto colour_of = [](theme::Color color) {
        const Color& c = *theme::get_theme_color(color);
        return Colour{c.r, c.g, c.b, c.a};
    };
    EXPECT_EQ(on->computed(vantordoc::PropertyId::Color).colour_value(), colour_of(theme::Color::Primary));
    EXPECT_EQ(off->computed(vantordoc::PropertyId::Color).colour_value(), colour_of(theme::Color::Danger));
    // One line of the label's 20 dp: the coloured words sit in the text around them.
    EXPECT_FLOAT_EQ(label->get_base()->layout_box().height, 20.0f);
    EXPECT_FLOAT_EQ(on->layout_box().x, 0.0f);
    EXPECT_GT(on->layout_box().width, 0.0f);
    // The second word starts beyond the first one's width, since the plain text lies between them
    // on the same line.
    EXPECT_GT(off->layout_box().x, on->layout_box().width);
    // Closed here because this fixture has no TearDown that does it.
    context.close();
}

}  // namespace
}  // namespace vantorui
