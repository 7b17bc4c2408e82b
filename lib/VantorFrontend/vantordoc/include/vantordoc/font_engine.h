#pragma once

// Fonts and text on FreeType and HarfBuzz: faces by family, weight and style, a fallback chain
// per character, shaping with letter spacing, and line breaking at spaces and line breaks.

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantordoc/property.h"

namespace vantordoc {

struct TextStyle {
    std::string family;
    float size = 16.0f;  // px
    int weight = 400;
    bool italic = false;
    float letter_spacing = 0.0f;  // px after every character
    TextTransform transform = TextTransform::None;
};

struct ShapedGlyph {
    unsigned glyph = 0;
    int face = 0;           // index of the face that drew it
    unsigned cluster = 0;   // byte offset of its character in the text
    float advance = 0.0f;   // px, letter spacing included
    float x_offset = 0.0f;  // px from the pen position, right
    float y_offset = 0.0f;  // px from the baseline, up
    int weight = 0;         // the weight axis value of a variable face, 0 for a static face
};

// A glyph's coverage bitmap (one byte a pixel, rows top to bottom) and where it sits. A colour
// glyph (an emoji face's) also has its pixels, RGBA with straight alpha; its coverage is their alpha.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;  // from the pen position to the left edge, px
    int top = 0;   // from the baseline up to the top edge, px
    std::vector<unsigned char> coverage;
    std::vector<unsigned char> rgba;  // empty for a glyph drawn in the text's colour
};

struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    float width = 0.0f;
};

// Of the face a style's text mostly comes from, at the style's size.
struct FontMetrics {
    float ascent = 0.0f;   // px above the baseline
    float descent = 0.0f;  // px below it, positive
};

struct TextLine {
    std::string text;
    float width = 0.0f;
};

class FontEngine {
public:
    FontEngine();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // Loads a face file under its own family name, or under `family` when one is given (the
    // documents' "Inter Variable" is the variable Inter's "Inter"). Fallback faces serve characters
    // that the chosen family lacks, in the order loaded. A variable face with a weight axis serves
    // every weight of its range; a face of bitmaps only (Noto Color Emoji) serves every size from
    // its largest strike, scaled. False with `error` when the file is unusable. The file is read
    // whole through its path, so that any folder name opens on Windows too.
    bool load_face(const std::filesystem::path& path, std::string family, bool fallback, std::string& error);

    std::size_t face_count() const;
    const std::string& face_family(int face) const;
    // The weight range a face serves: one weight for a static face, the axis for a variable one.
    int face_min_weight(int face) const;
    int face_max_weight(int face) const;

    // The text after text-transform, shaped; each character comes from the best face of the
    // style's family that has it, else from the first fallback face that does.
    ShapedText shape(std::string_view text, const TextStyle& style) const;

    // What `shape` gives, remembered per style and text: paint draws the same lines every frame.
    // The reference stays valid until the next call.
    const ShapedText& shape_remembered(std::string_view text, const TextStyle& style) const;

    // The width `shape` gives, remembered per style and text: a text field measures the same
    // prefixes again and again. Not for use from two threads at once, like the rest of the engine.
    float measure(std::string_view text, const TextStyle& style) const;

    // `text` shaped whole: at each byte where a character cluster starts, that cluster's advance
    // (letter spacing and the kerning with the next cluster included), zero at the other bytes. A
    // range between clusters is as wide as the sum over it, so the words of a run keep the kerning
    // across the spaces between them. Remembered per style and text, as layout sets the same runs
    // again and again; the span stays valid until the next call.
    std::span<const float> cluster_advances(std::string_view text, const TextStyle& style) const;

    // The primary face's metrics for the style; zeros without faces.
    FontMetrics metrics(const TextStyle& style) const;

    // The coverage bitmap of a glyph `shape` gave for `style`; false when it cannot be drawn.
    bool rasterize(const ShapedGlyph& glyph, const TextStyle& style, GlyphBitmap& out) const;

    // Lines of at most `max_width` px, broken at spaces and at line breaks as `white_space` says;
    // a word wider than the line stands alone on its line.
    std::vector<TextLine> break_lines(std::string_view text, const TextStyle& style, float max_width,
                                      WhiteSpace white_space) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// text-transform on UTF-8 text; cases change for ASCII letters, other characters stay.
std::string apply_text_transform(std::string_view text, TextTransform transform);

}  // namespace vantordoc
