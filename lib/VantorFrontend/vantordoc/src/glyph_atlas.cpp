/*
 * Rasterizes each glyph on its first request, packs it into a square RGBA page and remembers where
 * it went, so later requests are a map lookup. Requests only write pixels in memory and mark the
 * page as changed; update_textures() has to run afterwards before the textures contain them. Only
 * the last page takes new glyphs, and entries stay for the life of the atlas. Textures are given
 * back when a page is uploaded again and when the atlas is destroyed.
 */
#include "vantordoc/glyph_atlas.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace vantordoc {

namespace {

// Size is held in steps of 1/64, so 13.5 becomes 864 and sizes that round to the same step share
// one bitmap.
struct GlyphKey {
    int face;
    unsigned glyph;
    int size_64;
    int weight;
    friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphKeyHash {
    // The running hash is shifted into each step, so the same numbers in different fields give
    // different results.
    std::size_t operator()(const GlyphKey& k) const {
        std::size_t h = static_cast<std::size_t>(k.face) * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<std::size_t>(k.glyph) + (h << 6) + (h >> 2));
        h ^= (static_cast<std::size_t>(k.size_64) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2));
        h ^= (static_cast<std::size_t>(k.weight) + (h << 6) + (h >> 2));
        return h;
    }
};

// One pixel of empty space around each glyph keeps linear filtering from bleeding neighbours in.
constexpr int kPadding = 1;

}  // namespace

struct GlyphAtlas::Impl {
    // Shelf packing: glyphs of one run have similar heights, so rows fill well.
    struct Page {
        std::vector<std::uint8_t> pixels;
        int shelf_y = 0;  // top of the open shelf
        int shelf_height = 0;
        // Right edge of the last glyph on the shelf; the next one starts kPadding after it.
        int cursor_x = 0;
        bool changed = true;
        TextureHandle texture = 0;
        // Decides whether there is something to release, whatever value the handle has.
        bool has_texture = false;
    };

    const FontEngine& fonts;
    TextureInterface textures;
    int size;
    // Adding a page can move the others, so a Page reference must not be kept across place(); it
    // reports an index instead.
    std::vector<Page> pages;
    std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> glyphs;  // node-based: references stay valid
    GlyphBitmap scratch;

    Impl(const FontEngine& f, TextureInterface t, int page_size)
        : fonts(f), textures(std::move(t)), size(std::max(page_size, 16)) {}

    Page& new_page() {
        Page& page = pages.emplace_back();
        page.pixels.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
        // White everywhere, so filtering at a glyph's edge blends towards transparent white.
        for (std::size_t i = 0; i < page.pixels.size(); i += 4)
            page.pixels[i] = page.pixels[i + 1] = page.pixels[i + 2] = 255;
        return page;
    }

    // Finds room for a w x h block; false when it can never fit a page.
    bool place(int w, int h, int& page_index, int& x, int& y) {
        const int need_w = w + kPadding;
        const int need_h = h + kPadding;
        // The extra kPadding keeps the far edge free as well: a 16 pixel page holds a glyph of at
        // most 14 x 14.
        if (need_w + kPadding > size || need_h + kPadding > size) return false;
        if (pages.empty()) new_page();
        Page* page = &pages.back();
        // With size 64 and the cursor at 50, a glyph 12 wide still fits (50 + 13 + 1 = 64), while
        // one 13 wide starts a new shelf.
        if (page->cursor_x + need_w + kPadding > size) {
            // Open a new shelf below the current one.
            page->shelf_y += page->shelf_height;
            page->shelf_height = 0;
            page->cursor_x = 0;
        }
        // Also catches a glyph too tall for the room left under the open shelf. The check at the
        // top ensures that it fits the fresh page.
        if (page->shelf_y + need_h + kPadding > size) {
            page = &new_page();
        }
        x = page->cursor_x + kPadding;
        y = page->shelf_y + kPadding;
        page->cursor_x += need_w;
        // The open shelf grows to its tallest glyph, which sets where the next shelf begins.
        page->shelf_height = std::max(page->shelf_height, need_h);
        page_index = static_cast<int>(pages.size() - 1);
        return true;
    }

    void release_all() {
        for (Page& page : pages) {
            if (page.has_texture && textures.release) textures.release(page.texture);
            page.has_texture = false;
        }
    }
};

GlyphAtlas::GlyphAtlas(const FontEngine& fonts, TextureInterface textures, int page_size)
    : impl_(std::make_unique<Impl>(fonts, std::move(textures), page_size)) {}

GlyphAtlas::~GlyphAtlas() { impl_->release_all(); }

const AtlasGlyph& GlyphAtlas::glyph(const ShapedGlyph& glyph, const TextStyle& style) {
    const GlyphKey key{glyph.face, glyph.glyph, static_cast<int>(std::lround(style.size * 64.0f)), glyph.weight};
    const auto found = impl_->glyphs.find(key);
    if (found != impl_->glyphs.end()) return found->second;

    // Stored before rasterizing, so a glyph that is empty, fails or does not fit is remembered as
    // a default entry and not tried again.
    AtlasGlyph& out = impl_->glyphs[key];
    GlyphBitmap& bitmap = impl_->scratch;
    if (!impl_->fonts.rasterize(glyph, style, bitmap) || bitmap.width == 0 || bitmap.height == 0) return out;
    int page_index = 0;
    int x = 0;
    int y = 0;
    if (!impl_->place(bitmap.width, bitmap.height, page_index, x, y)) return out;  // larger than a page: not drawn

    Impl::Page& page = impl_->pages[static_cast<std::size_t>(page_index)];
    const auto stride = static_cast<std::size_t>(impl_->size) * 4;
    for (int row = 0; row < bitmap.height; ++row) {
        std::uint8_t* dst =
            page.pixels.data() + static_cast<std::size_t>(y + row) * stride + static_cast<std::size_t>(x) * 4;
        const auto offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(bitmap.width);
        if (!bitmap.rgba.empty()) {
            // Colour glyphs replace all four channels; coverage glyphs write alpha alone and keep
            // the page's white.
            std::copy_n(bitmap.rgba.data() + offset * 4, static_cast<std::size_t>(bitmap.width) * 4, dst);
            continue;
        }
        const unsigned char* src = bitmap.coverage.data() + offset;
        for (int col = 0; col < bitmap.width; ++col) dst[col * 4 + 3] = src[col];
    }
    out.colour = !bitmap.rgba.empty();
    page.changed = true;

    const float scale = 1.0f / static_cast<float>(impl_->size);
    out.page = page_index;
    // Texture coordinates span the glyph without its padding: x = 1 and width 15 on a 64 pixel
    // page give 1/64 to 16/64.
    out.u0 = static_cast<float>(x) * scale;
    out.v0 = static_cast<float>(y) * scale;
    out.u1 = static_cast<float>(x + bitmap.width) * scale;
    out.v1 = static_cast<float>(y + bitmap.height) * scale;
    out.width = bitmap.width;
    out.height = bitmap.height;
    out.left = static_cast<float>(bitmap.left);
    out.top = static_cast<float>(bitmap.top);
    return out;
}

// Uploads changed pages whole. A page that fails stays marked, has handle 0 and is tried again on
// the next call.
bool GlyphAtlas::update_textures() {
    bool ok = true;
    for (Impl::Page& page : impl_->pages) {
        if (!page.changed) continue;
        // A page's old texture goes before the new one is made, so handles fetched earlier must be
        // fetched again after an update.
        if (page.has_texture && impl_->textures.release) impl_->textures.release(page.texture);
        page.has_texture = false;
        page.texture = 0;
        TextureHandle handle = 0;
        if (impl_->textures.generate && impl_->textures.generate(handle, page.pixels, impl_->size, impl_->size)) {
            page.texture = handle;
            page.has_texture = true;
            page.changed = false;
        } else {
            ok = false;
        }
    }
    return ok;
}

std::size_t GlyphAtlas::page_count() const { return impl_->pages.size(); }

// 0 stands both for a page that does not exist and for one without an uploaded texture.
TextureHandle GlyphAtlas::page_texture(int page) const {
    if (page < 0 || static_cast<std::size_t>(page) >= impl_->pages.size()) return 0;
    return impl_->pages[static_cast<std::size_t>(page)].texture;
}

// A view of the page's own memory, not a copy: glyphs added to the page later show up in it.
std::span<const std::uint8_t> GlyphAtlas::page_pixels(int page) const {
    if (page < 0 || static_cast<std::size_t>(page) >= impl_->pages.size()) return {};
    return impl_->pages[static_cast<std::size_t>(page)].pixels;
}

int GlyphAtlas::page_size() const { return impl_->size; }

}  // namespace vantordoc
