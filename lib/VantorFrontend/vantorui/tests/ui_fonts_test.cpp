// The UI's faces as the program loads them from the assets folder the build puts beside it, with
// the prompt font the build drew and the text faces it copied: every text a binding or a hint bar
// can show comes from the prompt font itself, and every character of the documents' texts from the
// text face, each drawn, none a missing-glyph box.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "vantordoc/font_engine.h"
#include "vantordoc/font_files.h"
#include "vantorinput/game_input.h"

namespace vantorui {
namespace {

using vantorinput::InputField;
using vantorinput::InputType;

// What `get_input_field_text` can give: every key, button and axis, and the kinds it names none of.
std::set<std::string> binding_texts() {
    std::set<std::string> texts;
    const auto add = [&](InputType type, int first, int last) {
        for (int id = first; id <= last; ++id) {
            texts.emplace(vantorinput::get_input_field_text(InputField{type, id}));
        }
    };
    add(InputType::Keyboard, 0, 511);
    add(InputType::ControllerDigital, -1, 22);
    add(InputType::ControllerAnalog, -8, 8);
    add(InputType::Mouse, 0, 2);
    texts.erase("");
    return texts;
}

class UiFonts : public ::testing::Test {
protected:
    UiFonts() {
        loaded = vantordoc::load_ui_fonts(fonts, VX_BUILT_ASSETS, "InterVariable.ttf", "Inter Variable",
                                          [this](const std::string& line) { log.push_back(line); });
    }

    // The family each glyph of the text came from; "" for a missing glyph or one that draws nothing.
    std::vector<std::string> sources(const std::string& text, const std::string& family) const {
        const vantordoc::TextStyle style{family, 32.0f};
        std::vector<std::string> found;
        for (const vantordoc::ShapedGlyph& glyph : fonts.shape(text, style).glyphs) {
            vantordoc::GlyphBitmap bitmap;
            const bool drawn = glyph.glyph != 0 && fonts.rasterize(glyph, style, bitmap) &&
                               (text == " " || bitmap.width * bitmap.height > 0);
            found.push_back(drawn ? fonts.face_family(glyph.face) : "");
        }
        return found;
    }

    vantordoc::FontEngine fonts;
    int loaded = 0;
    std::vector<std::string> log;
};

TEST_F(UiFonts, every_binding_and_hint_text_is_drawn_by_the_prompt_font_itself) {
    const std::set<std::string> texts = binding_texts();
    ASSERT_GT(texts.size(), 100u);
    for (const std::string& text : texts) {
        const std::vector<std::string> families = sources(text, "promptfont");
        EXPECT_EQ(families, std::vector<std::string>(families.size(), "promptfont")) << text;
    }
}

TEST_F(UiFonts, every_character_of_the_documents_texts_is_drawn_by_the_text_face) {
    // The menus' texts are ASCII.
    for (char c = ' '; c <= '~'; ++c) {
        EXPECT_EQ(sources(std::string(1, c), "Inter Variable"), std::vector<std::string>{"Inter Variable"}) << c;
    }
}

TEST_F(UiFonts, the_program_loads_its_faces_without_a_failure_line) {
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(log, std::vector<std::string>{});
}

// Each text face ships beside its package's licence.
TEST_F(UiFonts, the_text_faces_ship_in_the_assets_with_their_licences) {
    for (const char* file : {"InterVariable-LICENSE.txt", "NotoEmoji-LICENSE.txt"}) {
        std::string text;
        ASSERT_NO_THROW(text = testsupport::read_file(std::filesystem::path(VX_BUILT_ASSETS) / file)) << file;
        EXPECT_NE(text.find("Open Font License"), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace vantorui
