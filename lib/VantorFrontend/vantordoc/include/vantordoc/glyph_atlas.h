#pragma once

// Glyph atlases: glyph bitmaps of the shaped text, packed into RGBA8 pages that the render
// interface turns into textures. Text is drawn as one textured quad per glyph.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "vantordoc/font_engine.h"

namespace vantordoc {

// A texture of the render interface; pointer-sized, chosen by the render interface.
using TextureHandle = std::uintptr_t;

// The render interface's texture generation and release. `generate` gets RGBA8 pixels, rows
// top to bottom, `width` * 4 bytes a row, and sets the handle; false when no texture was made.
struct TextureInterface {
    std::function<bool(TextureHandle& handle, std::span<const std::uint8_t> rgba, int width, int height)> generate;
    std::function<void(TextureHandle handle)> release;
};

// Where a glyph's bitmap lies and how to place it. Pixels are white with the coverage in alpha,
// so the vertex colour tints them; a colour glyph's pixels are its own colours, drawn untinted.
struct AtlasGlyph {
    int page = -1;  // -1: nothing to draw (a space, or a glyph that could not be rasterised)
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;  // UV rectangle in the page, 0 to 1
    int width = 0;                                     // bitmap size, px
    int height = 0;
    float left = 0.0f;  // from the pen position to the bitmap's left edge, px
    float top = 0.0f;   // from the baseline up to the bitmap's top edge, px
    bool colour = false;
};

class GlyphAtlas {
public:
    // Pages are `page_size` px square. The fonts must outlive the atlas.
    GlyphAtlas(const FontEngine& fonts, TextureInterface textures, int page_size = 1024);
    ~GlyphAtlas();  // releases every page texture it generated
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The bitmap of a glyph that `FontEngine::shape` gave for `style` (its size and, for variable
    // faces, its weight). Rasterised and packed on first use; the reference stays valid until
    // the atlas is destroyed.
    const AtlasGlyph& glyph(const ShapedGlyph& glyph, const TextStyle& style);

    // Hands every page that is new or gained glyphs since the last call to `generate`, releasing
    // the page's older texture first. Call once a frame, after asking for the frame's glyphs and
    // before drawing them. False when a texture could not be generated (that page is tried again
    // on the next call).
    bool update_textures();

    std::size_t page_count() const;
    // The page's texture from the last `update_textures`; 0 before one was generated.
    TextureHandle page_texture(int page) const;
    // The page's pixels (RGBA8, page_size * page_size), for tests and the inspector.
    std::span<const std::uint8_t> page_pixels(int page) const;
    int page_size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantordoc
