// Shaping, fallback, variable weights, line breaking and the UI's font files, on the fonts Debian
// ships (fonts-inter, fonts-inter-variable, fonts-dejavu-core, fonts-noto-color-emoji), which the
// build copies to VX_TEST_FONT_DIR.

#include "vantordoc/font_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "platform/utf.h"
#include "testsupport/temp_dir.h"
#include "vantordoc/font_files.h"

namespace vantordoc {
namespace {

constexpr const char* kInterRegular = VX_TEST_FONT_DIR "/Inter-Regular.otf";
constexpr const char* kInterBold = VX_TEST_FONT_DIR "/Inter-Bold.otf";
constexpr const char* kDejaVu = VX_TEST_FONT_DIR "/DejaVuSans.ttf";

// Gives each test an engine with a regular and a bold face under one family name, plus a fallback
// face for characters they lack.
class FontEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Both files get the same family name, so the weight in the style is what picks between
        // them.
        for (const char* path : {kInterRegular, kInterBold}) {
            ASSERT_TRUE(fonts.load_face(path, "Inter Variable", false, error)) << error;
        }
        // With no family given, the face keeps the name from its file, which tests see as "DejaVu
        // Sans". The true flag makes it a fallback.
        ASSERT_TRUE(fonts.load_face(kDejaVu, {}, true, error)) << error;
    }

    TextStyle style(float size = 36.0f, int weight = 700, float spacing = 0.0f) const {
        TextStyle s;
        s.family = "Inter Variable";
        s.size = size;
        s.weight = weight;
        s.letter_spacing = spacing;
        return s;
    }

    FontEngine fonts;
};

TEST_F(FontEngineTest, letter_spacing_adds_to_the_shaped_advances_of_each_character) {
    const ShapedText plain = fonts.shape("Start Game", style());
    const ShapedText spaced = fonts.shape("Start Game", style(36.0f, 700, 3.96f));
    EXPECT_GT(plain.width, 100.0f);
    // The spacing is added once per character, the space and the last letter included: 10 times
    // 3.96 is 39.6 pixels more.
    EXPECT_NEAR(spaced.width, plain.width + 10 * 3.96f, 1.0f);
    // The bold face is the one chosen, and it is wider than the regular one.
    EXPECT_GT(plain.width, fonts.shape("Start Game", style(36.0f, 400)).width);
}

TEST_F(FontEngineTest, a_character_missing_from_the_family_comes_from_the_fallback_face) {
    // The literal is in two pieces because a B straight after \x90 would be read as another hex
    // digit of the escape.
    const ShapedText text = fonts.shape(
        "A\xD7\x90"
        "B",
        style());  // U+05D0 HEBREW LETTER ALEF
    // Four bytes give three glyphs, since the alef takes two bytes.
    ASSERT_EQ(text.glyphs.size(), 3u);
    EXPECT_EQ(fonts.face_family(text.glyphs[0].face), "Inter Variable");
    EXPECT_EQ(fonts.face_family(text.glyphs[1].face), "DejaVu Sans");
    // Glyph 0 is a font's "missing character" glyph, so anything else means the fallback face
    // really has the letter.
    EXPECT_NE(text.glyphs[1].glyph, 0u);
    // The cluster is a byte offset into the text: the A fills byte 0 and the alef starts at byte
    // 1.
    EXPECT_EQ(text.glyphs[1].cluster, 1u);
    EXPECT_EQ(fonts.face_family(text.glyphs[2].face), "Inter Variable");
}

TEST_F(FontEngineTest, a_run_shaped_whole_keeps_the_kerning_across_its_spaces) {
    const TextStyle s = style(100.0f, 700, 2.0f);
    const std::string text = "Left, right \xD7\x90.";  // a fallback character near the end
    const std::span<const float> advances = fonts.cluster_advances(text, s);
    // There is one advance for each byte, not for each character, so byte offsets index it
    // directly.
    ASSERT_EQ(advances.size(), text.size());
    // Adds the advances of bytes from up to, but not including, to.
    const auto sum = [&](std::size_t from, std::size_t to) {
        float width = 0.0f;
        for (std::size_t k = from; k < to; ++k) width += advances[k];
        return width;
    };
    EXPECT_NEAR(sum(0, text.size()), fonts.shape(text, s).width, 0.01f);
    // Bold Inter kerns a comma before a space; the word alone does not know it.
    EXPECT_LT(sum(0, 5), fonts.shape("Left,", s).width - 1.0f);
    // Bytes 6 to 10 are "right". Nothing kerns at its edges, so it is as wide inside the run as
    // alone.
    EXPECT_NEAR(sum(6, 11), fonts.shape("right", s).width, 0.01f);
    // A character's later bytes carry nothing; the fallback face's advance sits on its first.
    EXPECT_GT(advances[12], 0.0f);
    // The alef is bytes 12 and 13 of the run.
    EXPECT_EQ(advances[13], 0.0f);
}

TEST(TextTransform, changes_the_case_of_letters) {
    struct Case {
        TextTransform transform;
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{TextTransform::Uppercase, "Start game 2", "START GAME 2"},
                          Case{TextTransform::Lowercase, "Start GAME", "start game"},
                          Case{TextTransform::Capitalize, "start the game", "Start The Game"},
                          Case{TextTransform::None, "sTart", "sTart"}}) {
        EXPECT_EQ(apply_text_transform(c.in, c.transform), c.out) << c.in;
    }
}

TEST_F(FontEngineTest, lines_break_at_spaces_and_kept_line_breaks_as_white_space_says) {
    // The weight is 400 here, so the regular face measures the words.
    const TextStyle s = style(20.0f, 400);
    const float one_word = fonts.shape("Accelerate", s).width;
    const std::string text = "Accelerate  Brake\nSteer";
    struct Case {
        WhiteSpace white_space;
        std::vector<std::string> lines;
    };
    // At one and a half words wide, "Accelerate" fits but "Accelerate Brake" does not. Normal
    // folds the double space and the line break into single spaces and wraps; Nowrap folds them
    // too but ignores the width. Pre keeps the spaces and breaks only at the line break, and
    // PreLine folds spaces, keeps the line break and still wraps.
    for (const Case& c :
         {Case{WhiteSpace::Normal, {"Accelerate", "Brake Steer"}}, Case{WhiteSpace::Nowrap, {"Accelerate Brake Steer"}},
          Case{WhiteSpace::Pre, {"Accelerate  Brake", "Steer"}},
          Case{WhiteSpace::PreLine, {"Accelerate", "Brake", "Steer"}}}) {
        const auto lines = fonts.break_lines(text, s, one_word * 1.5f, c.white_space);
        std::vector<std::string> got;
        for (const TextLine& line : lines) got.push_back(line.text);
        EXPECT_EQ(got, c.lines) << static_cast<int>(c.white_space);
    }
    // A word wider than the line keeps a line of its own; everything fits a wide line.
    EXPECT_EQ(fonts.break_lines("Accelerate Brake", s, 1.0f, WhiteSpace::Normal).size(), 2u);
    const auto wide = fonts.break_lines("Accelerate Brake", s, 1000.0f, WhiteSpace::Normal);
    ASSERT_EQ(wide.size(), 1u);
    // A line's width is that of its text shaped in one piece, space included.
    EXPECT_FLOAT_EQ(wide[0].width, fonts.shape("Accelerate Brake", s).width);
}

// Debian's variable Inter (fonts-inter-variable), as the program loads its "InterVariable.ttf".
constexpr const char* kInterVariable = VX_TEST_FONT_DIR "/Inter.var.ttf";

TEST(VariableFont, one_face_serves_every_weight_of_its_axis) {
    FontEngine fonts;
    std::string error;
    ASSERT_TRUE(fonts.load_face(kInterVariable, "Inter Variable", false, error)) << error;
    // Faces are numbered in load order, so the only one loaded is 0. Its weight range comes from
    // the font's axis.
    EXPECT_EQ(fonts.face_min_weight(0), 100);
    EXPECT_EQ(fonts.face_max_weight(0), 900);
    TextStyle s;
    s.family = "Inter Variable";
    s.size = 36.0f;
    float previous = 0.0f;
    for (const int weight : {100, 400, 700, 900}) {
        s.weight = weight;
        const ShapedText text = fonts.shape("Start Game", s);
        ASSERT_FALSE(text.glyphs.empty());
        // Each glyph records the weight it was shaped with, which rasterizing needs to draw the
        // same shape.
        EXPECT_EQ(text.glyphs[0].weight, weight);
        EXPECT_GT(text.width, previous) << weight;  // heavier Inter is wider
        previous = text.width;
    }
    // Outside the axis the nearest end is used.
    s.weight = 1000;
    EXPECT_EQ(fonts.shape("S", s).glyphs[0].weight, 900);

    // The axis reaches the outlines too: a heavier S covers more pixels.
    const auto ink = [&](int weight) {
        // This changes the weight in the shared style, which both shaping and rasterizing then
        // use.
        s.weight = weight;
        GlyphBitmap bitmap;
        EXPECT_TRUE(fonts.rasterize(fonts.shape("S", s).glyphs[0], s, bitmap));
        long sum = 0;
        // Coverage is one byte per pixel, so the sum measures how much ink the glyph lays down,
        // partly covered edges included.
        for (const unsigned char c : bitmap.coverage) sum += c;
        return sum;
    };
    // Weight 900 must lay down over a quarter more ink than 400, well beyond rounding differences.
    EXPECT_GT(ink(900), ink(400) * 5 / 4);
}

TEST(VariableFont, matches_the_static_face_of_the_same_weight) {
    FontEngine variable;
    FontEngine fixed;
    std::string error;
    // Both engines use the same family name, so one style selects the face in either.
    ASSERT_TRUE(variable.load_face(kInterVariable, "Inter", false, error)) << error;
    ASSERT_TRUE(fixed.load_face(kInterBold, "Inter", false, error)) << error;
    TextStyle s;
    s.family = "Inter";
    s.size = 36.0f;
    s.weight = 700;
    s.letter_spacing = 3.96f;
    // The spacing is the same on both sides, so the remaining difference comes from the letters'
    // advances.
    EXPECT_NEAR(variable.shape("Start Game", s).width, fixed.shape("Start Game", s).width, 1.0f);
    const FontMetrics metrics = variable.metrics(s);
    // Ascent is positive upwards and grows with the size: about 0.97 of 36, so near 35 pixels.
    EXPECT_NEAR(metrics.ascent, 36.0f * 0.97f, 2.0f);
    // Descent is given as a positive distance below the baseline.
    EXPECT_GT(metrics.descent, 0.0f);
}

TEST(FontEngine, an_unreadable_font_file_is_reported) {
    FontEngine fonts;
    std::string error;
    EXPECT_FALSE(fonts.load_face("/nonexistent/font.ttf", {}, false, error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    // An engine without faces gives an empty result instead of failing.
    EXPECT_TRUE(fonts.shape("text", TextStyle{}).glyphs.empty());
}

}  // namespace
}  // namespace vantordoc

namespace vantordoc {
namespace {

TEST(UiFonts, load_from_the_assets_folder_of_any_name_under_the_documents_family_and_log_what_is_missing) {
    // A program folder whose name no narrow Windows name holds.
    testsupport::TempDir program;
    // The u8 literal makes the path from UTF-8 whatever the system's narrow encoding is.
    const std::filesystem::path assets = program / u8"Spiele-\u00D1and\u00FA-\u8A66\u9A13" / "assets";
    std::filesystem::create_directories(assets);
    std::filesystem::copy_file(kInterVariable, assets / "InterVariable.ttf");
    std::filesystem::copy_file(kDejaVu, assets / "NotoEmoji-Regular.ttf");  // any face with a Hebrew alef
    std::ofstream(assets / "broken.ttf") << "not a font";
    FontEngine fonts;
    std::vector<std::string> log;
    const FontLog record = [&](const std::string& line) { log.push_back(line); };

    // The variable Inter calls itself "Inter"; InterVariable.ttf gives the documents' family.
    EXPECT_EQ(load_ui_fonts(fonts, assets, "InterVariable.ttf", "Inter Variable", record), 2);
    ASSERT_EQ(log.size(), 1u);
    // path_text is used on the expected side too, because the folder name has characters beyond
    // ASCII.
    EXPECT_EQ(log[0], "Failed to load font face from " + platform::path_text(assets / "promptfont/promptfont.ttf") +
                          ", could not open file.");
    TextStyle s;
    s.family = "Inter Variable";
    s.weight = 700;
    const ShapedText text = fonts.shape("A\xD7\x90", s);
    // The A comes from the family and the alef from the fallback, so one string exercises both
    // loaded files.
    ASSERT_EQ(text.glyphs.size(), 2u);
    EXPECT_EQ(fonts.face_family(text.glyphs[0].face), "Inter Variable");
    EXPECT_EQ(text.glyphs[0].weight, 700);
    EXPECT_EQ(fonts.face_family(text.glyphs[1].face), "DejaVu Sans");  // the fallback face

    // A file that is there but unreadable is reported.
    log.clear();
    EXPECT_FALSE(load_font_file(fonts, assets, "broken.ttf", {}, false, record));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(platform::path_text(assets / "broken.ttf")), std::string::npos);
    // The failed load leaves no half-made face behind; the count is still the two from before.
    EXPECT_EQ(fonts.face_count(), 2u);
}

TEST(UiFonts, the_colour_emoji_face_draws_in_its_own_colours_at_any_size) {
    testsupport::TempDir assets;
    std::filesystem::copy_file(kInterVariable, assets / "InterVariable.ttf");
    std::filesystem::copy_file(VX_TEST_FONT_DIR "/NotoColorEmoji.ttf", assets / "NotoEmoji-Regular.ttf");
    FontEngine fonts;
    std::vector<std::string> log;
    EXPECT_EQ(load_ui_fonts(fonts, assets.path(), "InterVariable.ttf", "Inter Variable",
                            [&](const std::string& line) { log.push_back(line); }),
              2);
    EXPECT_EQ(log.size(), 1u) << "only the prompt font is missing";
    // One size is small and one large, so both must come from scaling the emoji's stored bitmap.
    for (const float size : {16.0f, 40.0f}) {
        SCOPED_TRACE(size);
        TextStyle s;
        s.family = "Inter Variable";
        s.size = size;
        const ShapedText text = fonts.shape("A\xF0\x9F\x98\x80", s);  // A, then a grinning face
        // The four bytes of the emoji become a single glyph.
        ASSERT_EQ(text.glyphs.size(), 2u);
        EXPECT_EQ(fonts.face_family(text.glyphs[1].face), "Noto Color Emoji");
        // As wide as the text is tall, give or take: the strike's advance scaled to the size.
        EXPECT_GT(text.glyphs[1].advance, size * 0.8f);
        EXPECT_LT(text.glyphs[1].advance, size * 1.6f);
        GlyphBitmap bitmap;
        ASSERT_TRUE(fonts.rasterize(text.glyphs[1], s, bitmap));
        // The tolerance grows with the size: at 40 pixels the bitmap may be 26 to 54 high.
        EXPECT_NEAR(bitmap.height, size, size * 0.35f);
        // A colour glyph has four bytes per pixel beside the one byte of coverage, both in the
        // same pixel order.
        ASSERT_EQ(bitmap.rgba.size(), bitmap.coverage.size() * 4);
        int yellow = 0;
        for (std::size_t i = 0; i < bitmap.coverage.size(); ++i) {
            const unsigned char* p = &bitmap.rgba[i * 4];
            // The comparison adds 1 for each fully opaque pixel that is strong in red and green
            // and weak in blue.
            yellow += p[3] == 255 && p[0] > 200 && p[1] > 150 && p[2] < 120;
        }
        // Over a fifth of the pixels must be yellow, which leaves room for the clear corners, the
        // eyes and the mouth.
        EXPECT_GT(yellow, static_cast<int>(bitmap.coverage.size() / 5)) << "the face is yellow";
        GlyphBitmap letter;
        ASSERT_TRUE(fonts.rasterize(text.glyphs[0], s, letter));
        // An empty rgba is how a plain glyph is told apart from a coloured one.
        EXPECT_TRUE(letter.rgba.empty()) << "a letter takes the text's colour";
    }
}

}  // namespace
}  // namespace vantordoc
