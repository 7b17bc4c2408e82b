#include "vantordoc/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vantordoc {

namespace {

// Decodes one UTF-8 character at `i`, moving `i` past it; malformed bytes read as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return code;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::string apply_text_transform(std::string_view text, TextTransform transform) {
    std::string out(text);
    bool word_start = true;
    for (char& c : out) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (transform == TextTransform::Uppercase || (transform == TextTransform::Capitalize && word_start)) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        } else if (transform == TextTransform::Lowercase) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        word_start = is_space(c) || (!letter && word_start && static_cast<unsigned char>(c) < 0x80 && c != '\'');
        if (letter) word_start = false;
    }
    return out;
}

struct FontEngine::Impl {
    struct Face {
        FT_Face ft = nullptr;
        hb_font_t* hb = nullptr;
        std::string family;
        int weight = 400;
        bool italic = false;
        bool fallback = false;
    };

    FT_Library library = nullptr;
    std::vector<Face> faces;

    ~Impl() {
        for (Face& face : faces) {
            hb_font_destroy(face.hb);
            FT_Done_Face(face.ft);
        }
        if (library) FT_Done_FreeType(library);
    }

    // The face of `family` closest to the weight and style; -1 when the family has none.
    int best_face(const TextStyle& style) const {
        int best = -1;
        int best_score = 0;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const Face& f = faces[i];
            if (f.fallback || f.family != style.family) continue;
            const int score = std::abs(f.weight - style.weight) + (f.italic != style.italic ? 10000 : 0);
            if (best < 0 || score < best_score) {
                best = static_cast<int>(i);
                best_score = score;
            }
        }
        return best;
    }

    int face_for(char32_t code, int primary) const {
        if (primary >= 0 && FT_Get_Char_Index(faces[static_cast<std::size_t>(primary)].ft, code) != 0) return primary;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].fallback && FT_Get_Char_Index(faces[i].ft, code) != 0) return static_cast<int>(i);
        }
        return primary >= 0 ? primary : (faces.empty() ? -1 : 0);
    }
};

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
}

FontEngine::~FontEngine() = default;

bool FontEngine::load_face(const std::string& path, std::string family, bool fallback, std::string& error) {
    if (!impl_->library) {
        error = "FreeType did not start";
        return false;
    }
    FT_Face ft = nullptr;
    if (FT_New_Face(impl_->library, path.c_str(), 0, &ft) != 0) {
        error = "cannot read the font file " + path;
        return false;
    }
    Impl::Face face;
    face.ft = ft;
    face.family = family.empty() && ft->family_name ? ft->family_name : std::move(family);
    face.italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    face.weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    face.fallback = fallback;
    face.hb = hb_ft_font_create_referenced(ft);
    // The OS/2 table knows the weight better than the bold flag (Medium, SemiBold, Black).
    hb_blob_t* os2 = hb_face_reference_table(hb_font_get_face(face.hb), HB_TAG('O', 'S', '/', '2'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(os2, &length);
    if (length >= 6) {
        face.weight = (static_cast<unsigned char>(data[4]) << 8) | static_cast<unsigned char>(data[5]);
    }
    hb_blob_destroy(os2);
    impl_->faces.push_back(std::move(face));
    return true;
}

std::size_t FontEngine::face_count() const { return impl_->faces.size(); }

const std::string& FontEngine::face_family(int face) const {
    return impl_->faces[static_cast<std::size_t>(face)].family;
}

ShapedText FontEngine::shape(std::string_view raw, const TextStyle& style) const {
    ShapedText out;
    if (impl_->faces.empty() || raw.empty()) return out;
    const std::string text = apply_text_transform(raw, style.transform);
    const int primary = impl_->best_face(style);
    const int size_64 = static_cast<int>(std::lround(style.size * 64.0f));

    // Runs of characters that one face draws, each shaped on its own.
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t run_start = i;
        std::size_t probe = i;
        const int face = impl_->face_for(next_code_point(text, probe), primary);
        std::size_t run_end = probe;
        while (run_end < text.size()) {
            std::size_t next = run_end;
            if (impl_->face_for(next_code_point(text, next), primary) != face) break;
            run_end = next;
        }
        i = run_end;

        Impl::Face& f = impl_->faces[static_cast<std::size_t>(face)];
        FT_Set_Char_Size(f.ft, 0, size_64, 72, 72);
        hb_ft_font_changed(f.hb);
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run_start),
                           static_cast<int>(run_end - run_start));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(f.hb, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            ShapedGlyph glyph;
            glyph.glyph = info[g].codepoint;
            glyph.face = face;
            glyph.cluster = info[g].cluster;
            glyph.advance = static_cast<float>(position[g].x_advance) / 64.0f;
            // Letter spacing goes after each character, not each glyph of a ligature.
            if (g + 1 == count || info[g + 1].cluster != info[g].cluster) glyph.advance += style.letter_spacing;
            out.width += glyph.advance;
            out.glyphs.push_back(glyph);
        }
        hb_buffer_destroy(buffer);
    }
    return out;
}

std::vector<TextLine> FontEngine::break_lines(std::string_view text, const TextStyle& style, float max_width,
                                              WhiteSpace white_space) const {
    const bool collapse =
        white_space == WhiteSpace::Normal || white_space == WhiteSpace::Nowrap || white_space == WhiteSpace::PreLine;
    const bool keep_breaks = white_space != WhiteSpace::Normal && white_space != WhiteSpace::Nowrap;
    const bool wrap = white_space != WhiteSpace::Nowrap && white_space != WhiteSpace::Pre;

    // Paragraphs end at kept line breaks; inside one, collapsed spaces become single spaces.
    std::vector<std::string> paragraphs(1);
    bool pending_space = false;
    for (const char c : text) {
        if (c == '\n' && keep_breaks) {
            paragraphs.emplace_back();
            pending_space = false;
            continue;
        }
        if (collapse && is_space(c)) {
            pending_space = true;
            continue;
        }
        if (pending_space && !paragraphs.back().empty()) paragraphs.back() += ' ';
        pending_space = false;
        paragraphs.back() += is_space(c) ? ' ' : c;
    }

    std::vector<TextLine> lines;
    for (const std::string& paragraph : paragraphs) {
        if (!wrap) {
            lines.push_back({paragraph, shape(paragraph, style).width});
            continue;
        }
        // Greedy: words join the line while they fit; the spaces between them stay in the text.
        TextLine line;
        std::size_t start = 0;
        while (start <= paragraph.size()) {
            std::size_t end = paragraph.find(' ', start);
            if (end == std::string::npos) end = paragraph.size();
            const std::string candidate = line.text.empty() ? paragraph.substr(start, end - start)
                                                            : line.text + ' ' + paragraph.substr(start, end - start);
            const float width = shape(candidate, style).width;
            if (!line.text.empty() && width > max_width) {
                lines.push_back(std::move(line));
                line = {paragraph.substr(start, end - start), 0.0f};
                line.width = shape(line.text, style).width;
            } else {
                line = {candidate, width};
            }
            if (end == paragraph.size()) break;
            start = end + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace vantordoc
