/*
 * Turns UTF-8 text in a style into positioned glyphs, widths, wrapped lines and glyph bitmaps,
 * with FreeType for faces and pixels and HarfBuzz for shaping. Faces are loaded first; shaping
 * then picks a face for each character and sends runs that share a face through HarfBuzz.
 * Measuring and the remembered variants keep shaping results in maps that share one scratch key
 * and are dropped when a face is added. Size and weight are state inside a face, so they are set
 * again before each use. Const methods change all this without a lock, so an engine serves one
 * thread at a time.
 */
#include "vantordoc/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

#include "platform/utf.h"
#include "text_util.h"

namespace vantordoc {

namespace {

// Decodes one UTF-8 character at `i`, moving `i` past it; malformed bytes read as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // The high bits of the lead byte give the length: 0xC3 shifted right by 5 is 0x6, so two
    // bytes. A stray continuation byte such as 0x80 matches no pattern and gives 0.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is read again as a
            // possible lead.
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return code;
}

}  // namespace

// Changes ASCII letters only, one byte for one byte, so the result is as long as the input.
// Shaping relies on this: cluster offsets into the transformed text are also offsets into the raw
// text.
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
        // ASCII signs and digits before the first letter keep the word start open, so "(see"
        // becomes "(See" and "3d" becomes "3D". Inside a word they do not open a new one: "re-do"
        // becomes "Re-do". An apostrophe or a non-ASCII byte closes the start.
        word_start = text::is_space(c) || (!letter && word_start && static_cast<unsigned char>(c) < 0x80 && c != '\'');
        if (letter) word_start = false;
    }
    return out;
}

// Holds the FreeType library, the loaded faces and the caches. A face is known elsewhere by its
// index in the list, which stays the same because faces are only ever appended here.
struct FontEngine::Impl {
    // A Face does not free its handles itself; ~Impl does that for faces in the list. Until a face
    // is pushed there, load_face has to release it on failure.
    struct Face {
        // The file's bytes, which FreeType reads from for as long as the face lives.
        std::unique_ptr<std::vector<FT_Byte>> bytes;
        FT_Face ft = nullptr;
        hb_font_t* hb = nullptr;
        std::string family;
        int weight = 400;  // the default instance's
        int min_weight = 400;
        int max_weight = 400;
        bool italic = false;
        bool fallback = false;
        int weight_axis = -1;                // index among the variation axes, -1 for a static face
        std::vector<FT_Fixed> default_axes;  // 16.16 design coordinates of the default instance
        // What FreeType and HarfBuzz are set to now, so repeated runs skip the resets.
        int set_size = -1;  // 26.6 px
        int set_weight = 0;
        // A face of bitmaps only stays at its largest strike; positions and pixels are scaled.
        float strike_ppem = 0.0f;  // 0 for a face of outlines
        // Turns strike measures into those of the wanted size: a strike of 128 at size 32 gives
        // 0.25. Faces of outlines are set to the size itself, so they need no scaling.
        float scale_for(float size) const { return strike_ppem > 0.0f ? size / strike_ppem : 1.0f; }
    };

    FT_Library library = nullptr;
    std::vector<Face> faces;
    // Widths and cluster advances by style and text (see measure and cluster_advances); each is
    // emptied when it grows past its bound.
    std::unordered_map<std::string, float> widths;
    std::unordered_map<std::string, std::vector<float>> advances;
    // Counts the bytes of the texts alone, not the keys or the floats kept with them.
    std::size_t advance_bytes = 0;
    std::unordered_map<std::string, ShapedText> shaped;
    // Counts text bytes plus the size of the glyph records, unlike advance_bytes.
    std::size_t shaped_bytes = 0;
    // Scratch space that saves an allocation per lookup. Each call of key_of overwrites it, so a
    // returned reference holds the right key only until the next call; shape does not call key_of,
    // which lets callers use the key after shaping.
    std::string key;

    // The cache key of a text in a style.
    const std::string& key_of(std::string_view text, const TextStyle& style) {
        key.assign(style.family);
        // Values go in as raw bytes, so two sizes share an entry only when their bits are equal.
        const auto append = [&](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
        // The zero byte ends the family name, so its last characters cannot run into the numbers.
        // The numbers have fixed sizes and the text comes last, so they need no separators.
        key += '\0';
        append(style.size);
        append(style.weight);
        append(style.italic);
        append(style.letter_spacing);
        append(style.transform);
        key.append(text);
        return key;
    }

    // Ends the life of every reference and span that shape_remembered and cluster_advances have
    // handed out. The byte counts must be reset with the maps, or the bounds would trigger too
    // early.
    void forget_measurements() {
        widths.clear();
        advances.clear();
        advance_bytes = 0;
        shaped.clear();
        shaped_bytes = 0;
    }

    // The weight a variable face is drawn at for a requested weight; 0 for a static face.
    static int axis_weight(const Face& face, int weight) {
        // A request outside the range goes to its nearest end: 900 on a face that spans 300 to 700
        // gives 700.
        return face.weight_axis < 0 ? 0 : std::clamp(weight, face.min_weight, face.max_weight);
    }

    // Sets a face to a size in 26.6 px and, when variable, to a weight.
    void prepare(Face& face, int size_64, int weight) const {
        // The strike picked in load_face stays selected; scale_for does the sizing instead.
        if (face.strike_ppem > 0.0f) return;
        bool changed = false;
        if (face.set_size != size_64) {
            // At 72 dpi a point is a pixel, so the 26.6 size is in pixels: 16 px is 1024. A width
            // of 0 means the same as the height.
            FT_Set_Char_Size(face.ft, 0, size_64, 72, 72);
            face.set_size = size_64;
            changed = true;
        }
        if (face.weight_axis >= 0 && face.set_weight != weight) {
            // Starting from the defaults leaves the other axes where the default instance has
            // them. The weight goes in as 16.16, so 400 is passed as 26214400.
            std::vector<FT_Fixed> axes = face.default_axes;
            axes[static_cast<std::size_t>(face.weight_axis)] = static_cast<FT_Fixed>(weight) * 65536;
            FT_Set_Var_Design_Coordinates(face.ft, static_cast<FT_UInt>(axes.size()), axes.data());
            face.set_weight = weight;
            changed = true;
        }
        // HarfBuzz takes the scale and the variation coordinates from the FreeType face.
        if (changed) hb_ft_font_changed(face.hb);
    }

    // The order matters: HarfBuzz's font holds a reference to its FreeType face, so it goes first,
    // then the face, and the library after all faces. The file bytes are still there during this,
    // since members are destroyed after this body.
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
            // Zero inside the face's range, otherwise the gap to the nearer end: weight 500
            // against a face of 300 to 400 is 100 away.
            const int distance = style.weight < f.min_weight   ? f.min_weight - style.weight
                                 : style.weight > f.max_weight ? style.weight - f.max_weight
                                                               : 0;
            // The penalty puts a face of the right slant ahead of any other whose weight is less
            // than 10000 closer. Equal scores keep the face loaded first.
            const int score = distance + (f.italic != style.italic ? 10000 : 0);
            if (best < 0 || score < best_score) {
                best = static_cast<int>(i);
                best_score = score;
            }
        }
        return best;
    }

    // Picks the face that draws a character: the primary if it has a glyph, else the first
    // fallback face in load order that has one. When none has, the primary draws its missing-glyph
    // shape, or face 0 if there is no primary. The result is -1 only when no face is loaded.
    int face_for(char32_t code, int primary) const {
        if (primary >= 0 && FT_Get_Char_Index(faces[static_cast<std::size_t>(primary)].ft, code) != 0) return primary;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].fallback && FT_Get_Char_Index(faces[i].ft, code) != 0) return static_cast<int>(i);
        }
        return primary >= 0 ? primary : (faces.empty() ? -1 : 0);
    }
};

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {
    // A failed start is kept as a null library, which load_face reports as an error.
    if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
}

FontEngine::~FontEngine() = default;

// Adds a face only after every step that can fail has succeeded, so a failure leaves the list and
// the caches as they were. On failure the reason goes into error; on success error is not touched.
bool FontEngine::load_face(const std::filesystem::path& path, std::string family, bool fallback, std::string& error) {
    if (!impl_->library) {
        error = "FreeType did not start";
        return false;
    }
    // FreeType opens a file by a narrow name, which on Windows cannot hold every folder's name.
    auto bytes = std::make_unique<std::vector<FT_Byte>>();
    // Opened at the end, so the position is the file size. A file that is missing, empty or cut
    // short leaves bytes empty and ends in the same error below.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : 0; size > 0) {
        bytes->resize(static_cast<std::size_t>(size));
        file.seekg(0);
        if (!file.read(reinterpret_cast<char*>(bytes->data()), size)) bytes->clear();
    }
    FT_Face ft = nullptr;
    if (bytes->empty() ||
        FT_New_Memory_Face(impl_->library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &ft) != 0) {
        error = "cannot read the font file " + platform::path_text(path);
        return false;
    }
    Impl::Face face;
    // Moving the pointer leaves the buffer where it is, so FreeType's view of the bytes stays
    // valid.
    face.bytes = std::move(bytes);
    face.ft = ft;
    // A family given by the caller wins; an empty one is replaced by the file's own name, if it
    // has one.
    face.family = family.empty() && ft->family_name ? ft->family_name : std::move(family);
    face.italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    face.weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    face.fallback = fallback;
    // A face without outlines can only show its stored sizes, so the largest is selected and
    // scaled from there.
    if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0) {
        int largest = 0;
        for (int i = 1; i < ft->num_fixed_sizes; ++i) {
            if (ft->available_sizes[i].y_ppem > ft->available_sizes[largest].y_ppem) largest = i;
        }
        if (FT_Select_Size(ft, largest) != 0) {
            // The face is not in the list yet, so ~Impl would not release it.
            FT_Done_Face(ft);
            error = "cannot select a size of the font file " + platform::path_text(path);
            return false;
        }
        face.strike_ppem = static_cast<float>(ft->available_sizes[largest].y_ppem) / 64.0f;
    }
    // Takes its own reference to the FreeType face, which is why ~Impl releases both.
    face.hb = hb_ft_font_create_referenced(ft);
    // The OS/2 table knows the weight better than the bold flag (Medium, SemiBold, Black).
    hb_blob_t* os2 = hb_face_reference_table(hb_font_get_face(face.hb), HB_TAG('O', 'S', '/', '2'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(os2, &length);
    if (length >= 6) {
        // The weight class is a big-endian 16-bit number at byte 4: 0x02 0x58 is 600. With a
        // shorter or absent table the guess from the bold flag stands.
        face.weight = (static_cast<unsigned char>(data[4]) << 8) | static_cast<unsigned char>(data[5]);
    }
    hb_blob_destroy(os2);
    // A static face has a range of one weight; a weight axis widens it below.
    face.min_weight = face.max_weight = face.weight;
    FT_MM_Var* variations = nullptr;
    if (FT_HAS_MULTIPLE_MASTERS(ft) && FT_Get_MM_Var(ft, &variations) == 0) {
        for (FT_UInt axis = 0; axis < variations->num_axis; ++axis) {
            const FT_Var_Axis& a = variations->axis[axis];
            // Every axis is stored, in the face's order, because prepare passes the whole set to
            // FreeType.
            face.default_axes.push_back(a.def);
            if (a.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
                face.weight_axis = static_cast<int>(axis);
                // Axis values are 16.16 fixed point: 6553600 / 65536 is 100.
                face.min_weight = static_cast<int>(a.minimum / 65536);
                face.max_weight = static_cast<int>(a.maximum / 65536);
                face.weight = static_cast<int>(a.def / 65536);
                // The face opens at its default instance, so a first request for that weight needs
                // no change of coordinates.
                face.set_weight = face.weight;
            }
        }
        FT_Done_MM_Var(impl_->library, variations);
    }
    impl_->faces.push_back(std::move(face));
    impl_->forget_measurements();  // a new face may draw characters another face drew before
    return true;
}

// The index is not checked: it must be at least 0 and below face_count(). The same holds for
// face_max_weight and face_family.
int FontEngine::face_min_weight(int face) const { return impl_->faces[static_cast<std::size_t>(face)].min_weight; }
int FontEngine::face_max_weight(int face) const { return impl_->faces[static_cast<std::size_t>(face)].max_weight; }

// Returns the width of the text shaped as one line, from the cache when the same text and style
// were measured before.
float FontEngine::measure(std::string_view text, const TextStyle& style) const {
    constexpr std::size_t kMaxRemembered = 1 << 16;
    const std::string& key = impl_->key_of(text, style);
    if (const auto found = impl_->widths.find(key); found != impl_->widths.end()) return found->second;
    const float width = shape(text, style).width;
    // At 65536 entries the whole map is emptied rather than single entries dropped, so no record
    // of use is needed.
    if (impl_->widths.size() >= kMaxRemembered) impl_->widths.clear();
    impl_->widths.emplace(key, width);
    return width;
}

// The returned reference stays good while other entries are added, but not once the map is
// emptied, by a later call that passes the bound or by loading a face. Copy the result to keep it
// longer.
const ShapedText& FontEngine::shape_remembered(std::string_view text, const TextStyle& style) const {
    constexpr std::size_t kMaxRememberedBytes = 1 << 20;
    const std::string& key = impl_->key_of(text, style);
    if (const auto found = impl_->shaped.find(key); found != impl_->shaped.end()) return found->second;
    ShapedText out = shape(text, style);
    const std::size_t bytes = text.size() + out.glyphs.size() * sizeof(ShapedGlyph);
    // A text larger than the bound on its own is still stored; the count then exceeds the bound,
    // so the next new text empties the map.
    if (impl_->shaped_bytes + bytes > kMaxRememberedBytes) {
        impl_->shaped.clear();
        impl_->shaped_bytes = 0;
    }
    impl_->shaped_bytes += bytes;
    return impl_->shaped.emplace(impl_->key, std::move(out)).first->second;
}

// Gives one float per byte of the text: the advance of a cluster stands at its first byte and the
// other bytes hold 0. A two-byte character 9 px wide gives 9, 0. The span points into the cache
// and ends when the map is emptied.
std::span<const float> FontEngine::cluster_advances(std::string_view text, const TextStyle& style) const {
    constexpr std::size_t kMaxRememberedBytes = 1 << 20;
    const std::string& key = impl_->key_of(text, style);
    if (const auto found = impl_->advances.find(key); found != impl_->advances.end()) return found->second;
    std::vector<float> out(text.size(), 0.0f);
    for (const ShapedGlyph& glyph : shape(text, style).glyphs) {
        // Several glyphs can share a cluster, such as a letter and its mark, so their advances are
        // added up.
        if (glyph.cluster < out.size()) out[glyph.cluster] += glyph.advance;
    }
    if (impl_->advance_bytes + text.size() > kMaxRememberedBytes) {
        impl_->advances.clear();
        impl_->advance_bytes = 0;
    }
    impl_->advance_bytes += text.size();
    return impl_->advances.emplace(key, std::move(out)).first->second;
}

// Returns ascent and descent in pixels for the face the style picks, or the default values when no
// face is loaded.
FontMetrics FontEngine::metrics(const TextStyle& style) const {
    FontMetrics out;
    int primary = impl_->best_face(style);
    // For an unknown family this takes a fallback face that can draw a plain letter, or else the
    // first face loaded.
    if (primary < 0) primary = impl_->face_for(U'A', -1);
    if (primary < 0) return out;
    Impl::Face& face = impl_->faces[static_cast<std::size_t>(primary)];
    impl_->prepare(face, static_cast<int>(std::lround(style.size * 64.0f)), Impl::axis_weight(face, style.weight));
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face.hb, &extents);
    // HarfBuzz reports 26.6 units here, hence the division by 64.
    const float scale = face.scale_for(style.size) / 64.0f;
    out.ascent = static_cast<float>(extents.ascender) * scale;
    // HarfBuzz gives the descender as a negative number below the baseline; the sign is turned, so
    // -256 becomes 4 px at scale 1/64.
    out.descent = -static_cast<float>(extents.descender) * scale;
    return out;
}

namespace {

// A premultiplied BGRA bitmap (FreeType's colour glyphs) scaled to `width` x `height` by the area
// each output pixel covers, as straight RGBA with the alpha as coverage too.
void colour_bitmap(const FT_Bitmap& bitmap, float scale, GlyphBitmap& out) {
    const int sw = static_cast<int>(bitmap.width), sh = static_cast<int>(bitmap.rows);
    out.rgba.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4, 0);
    out.coverage.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    const float step = 1.0f / scale;  // source pixels per output pixel
    for (int y = 0; y < out.height; ++y) {
        // The box is cut at the bitmap's edge. With a scale of 0.25 the step is 4, so output row 1
        // covers source rows 4 to 8.
        const float y0 = static_cast<float>(y) * step, y1 = std::min(static_cast<float>(sh), y0 + step);
        for (int x = 0; x < out.width; ++x) {
            const float x0 = static_cast<float>(x) * step, x1 = std::min(static_cast<float>(sw), x0 + step);
            float sum[4] = {0, 0, 0, 0};
            float area = 0.0f;
            for (int sy = static_cast<int>(y0); sy < sh && static_cast<float>(sy) < y1; ++sy) {
                // The weight is the part of the source row inside the box, so rows cut by its edge
                // count by their share.
                const float wy = std::min(y1, static_cast<float>(sy + 1)) - std::max(y0, static_cast<float>(sy));
                const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(sy) * bitmap.pitch;
                for (int sx = static_cast<int>(x0); sx < sw && static_cast<float>(sx) < x1; ++sx) {
                    const float w = wy * (std::min(x1, static_cast<float>(sx + 1)) - std::max(x0, static_cast<float>(sx)));
                    for (int c = 0; c < 4; ++c) sum[c] += w * row[sx * 4 + c];
                    area += w;
                }
            }
            // Rounding can make the output slightly larger than the scaled source; a pixel that
            // covers nothing stays transparent.
            if (area <= 0.0f) continue;
            const float alpha = sum[3] / area;
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + x);
            out.coverage[at] = static_cast<unsigned char>(std::lround(alpha));
            if (alpha <= 0.0f) continue;
            // BGRA, premultiplied, to RGBA with straight alpha.
            const auto straight = [&](float premultiplied) {
                // Divides the colour by the alpha: a mean of 64 at alpha 128 gives 127.5, rounded
                // to 128. The clamp holds colours that exceed their alpha within a byte.
                return static_cast<unsigned char>(std::clamp(std::lround(premultiplied / area * 255.0f / alpha), 0L, 255L));
            };
            out.rgba[at * 4 + 0] = straight(sum[2]);
            out.rgba[at * 4 + 1] = straight(sum[1]);
            out.rgba[at * 4 + 2] = straight(sum[0]);
            out.rgba[at * 4 + 3] = out.coverage[at];
        }
    }
}

}  // namespace

// Draws one glyph as coverage, plus RGBA for colour glyphs. An unknown face index, a FreeType
// error or an unsupported pixel format gives false, and out may then be partly filled. A glyph
// without pixels, such as a space, succeeds with an empty bitmap.
bool FontEngine::rasterize(const ShapedGlyph& glyph, const TextStyle& style, GlyphBitmap& out) const {
    out = {};
    if (glyph.face < 0 || static_cast<std::size_t>(glyph.face) >= impl_->faces.size()) return false;
    Impl::Face& face = impl_->faces[static_cast<std::size_t>(glyph.face)];
    // The face may still be set for another text's size or weight, so it is set again before
    // loading.
    impl_->prepare(face, static_cast<int>(std::lround(style.size * 64.0f)), Impl::axis_weight(face, style.weight));
    // Unhinted outlines keep the shapes where HarfBuzz's unhinted advances put them.
    if (FT_Load_Glyph(face.ft, glyph.glyph, FT_LOAD_NO_HINTING | FT_LOAD_COLOR) != 0) return false;
    if (FT_Render_Glyph(face.ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = face.ft->glyph->bitmap;
    const float scale = face.scale_for(style.size);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
        // A bitmap with pixels never shrinks below one pixel a side, while an empty one stays
        // empty.
        out.width = bitmap.width == 0 ? 0 : std::max(1, static_cast<int>(std::lround(bitmap.width * scale)));
        out.height = bitmap.rows == 0 ? 0 : std::max(1, static_cast<int>(std::lround(bitmap.rows * scale)));
        out.left = static_cast<int>(std::lround(static_cast<float>(face.ft->glyph->bitmap_left) * scale));
        out.top = static_cast<int>(std::lround(static_cast<float>(face.ft->glyph->bitmap_top) * scale));
        // The scale is taken again from the rounded width: 136 columns drawn as 20 use 20 / 136,
        // so the columns span the whole source.
        colour_bitmap(bitmap, static_cast<float>(out.width) / std::max(1u, bitmap.width), out);
        return true;
    }
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    out.left = face.ft->glyph->bitmap_left;
    out.top = face.ft->glyph->bitmap_top;
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        // Source rows are pitch bytes apart, which can be more than the width; the output rows are
        // packed without gaps.
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        unsigned char* dst = out.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width);
        for (int x = 0; x < out.width; ++x) {
            switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_GRAY:
                    dst[x] = row[x];
                    break;
                case FT_PIXEL_MODE_MONO:
                    // Eight pixels share a byte, highest bit first: x = 10 reads byte 1 with mask
                    // 0x20.
                    dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    break;
                default:
                    return false;
            }
        }
    }
    return true;
}

std::size_t FontEngine::face_count() const { return impl_->faces.size(); }

const std::string& FontEngine::face_family(int face) const {
    return impl_->faces[static_cast<std::size_t>(face)].family;
}

// Cluster values in the result are byte offsets into the raw text, and the width is the sum of all
// advances with letter spacing included. Empty text, or an engine without faces, gives an empty
// result.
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
        // With at least one face loaded the index is never -1. Each decoded character moves by at
        // least one byte, malformed or not, so the loop ends.
        const int face = impl_->face_for(next_code_point(text, probe), primary);
        std::size_t run_end = probe;
        while (run_end < text.size()) {
            std::size_t next = run_end;
            // A character for another face ends the run without being consumed; it starts the next
            // one.
            if (impl_->face_for(next_code_point(text, next), primary) != face) break;
            run_end = next;
        }
        i = run_end;

        Impl::Face& f = impl_->faces[static_cast<std::size_t>(face)];
        const int weight = Impl::axis_weight(f, style.weight);
        impl_->prepare(f, size_64, weight);
        hb_buffer_t* buffer = hb_buffer_create();
        // The whole text is passed with the run's range, so HarfBuzz sees the characters around
        // the run and reports clusters as offsets into the whole text, not the run.
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run_start),
                           static_cast<int>(run_end - run_start));
        // Direction and script are guessed for each run from its own characters.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(f.hb, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
        const float scale = f.scale_for(style.size) / 64.0f;
        for (unsigned g = 0; g < count; ++g) {
            ShapedGlyph glyph;
            glyph.glyph = info[g].codepoint;
            glyph.face = face;
            glyph.cluster = info[g].cluster;
            glyph.advance = static_cast<float>(position[g].x_advance) * scale;
            glyph.x_offset = static_cast<float>(position[g].x_offset) * scale;
            glyph.y_offset = static_cast<float>(position[g].y_offset) * scale;
            glyph.weight = weight;
            // Letter spacing goes after each character, not each glyph of a ligature.
            if (g + 1 == count || info[g + 1].cluster != info[g].cluster) glyph.advance += style.letter_spacing;
            out.width += glyph.advance;
            out.glyphs.push_back(glyph);
        }
        hb_buffer_destroy(buffer);
    }
    return out;
}

// Splits the text into paragraphs first, applying the white space rules, then fills lines
// paragraph by paragraph. Widths come from shaping, and each paragraph yields at least one line,
// even an empty one.
std::vector<TextLine> FontEngine::break_lines(std::string_view text, const TextStyle& style, float max_width,
                                              WhiteSpace white_space) const {
    // PreLine is the mixed case: it collapses spaces yet keeps line breaks. Pre keeps both and
    // does not wrap; Normal collapses both and wraps.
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
        if (collapse && text::is_space(c)) {
            pending_space = true;
            continue;
        }
        // A run of spaces is written only when a character follows it, and not at the start of a
        // paragraph: "  a  b " becomes "a b".
        if (pending_space && !paragraphs.back().empty()) paragraphs.back() += ' ';
        pending_space = false;
        // Kept white space of other kinds becomes a plain space, the only character the wrapping
        // below splits at.
        paragraphs.back() += text::is_space(c) ? ' ' : c;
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
        // The test includes the end, so an empty paragraph still passes once and a trailing space
        // gives a last empty word.
        while (start <= paragraph.size()) {
            std::size_t end = paragraph.find(' ', start);
            if (end == std::string::npos) end = paragraph.size();
            const std::string candidate = line.text.empty() ? paragraph.substr(start, end - start)
                                                            : line.text + ' ' + paragraph.substr(start, end - start);
            // The whole candidate is shaped again, because joined text need not be as wide as its
            // words added up.
            const float width = shape(candidate, style).width;
            // With a limit of 100, "aaa bbb" at 90 stays and "ccc", which would make 140, starts
            // the next line. A word too wide for an empty line is not split; it overflows.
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
