// Glyph bitmaps packed into atlas pages and handed to the render interface as textures.

#include "vantordoc/glyph_atlas.h"

#include <gtest/gtest.h>

#include <map>

namespace vantordoc {
namespace {

// Records what the atlas asks of the render interface.
struct FakeTextures {
    // Textures generated and not yet released, keyed by handle, each with its own copy of the
    // pixels it was given.
    std::map<TextureHandle, std::vector<std::uint8_t>> live;
    // Starts above 0, because page_texture() reports 0 for a page that has no texture.
    TextureHandle next = 2;
    int generated = 0;
    bool fail = false;

    // Both callbacks capture this, so the fake must outlive every atlas built on it: the atlas
    // destructor still calls the second one. In these tests the atlases are locals of the test
    // body and die before the fixture's members.
    TextureInterface interface() {
        return {[this](TextureHandle& handle, std::span<const std::uint8_t> rgba, int width, int height) {
                    // Four bytes a pixel: a 256 by 256 page must arrive as 262144 bytes.
                    EXPECT_EQ(rgba.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
                    // Refusing comes before any bookkeeping, so a refused call leaves the handle,
                    // live and generated untouched.
                    if (fail) return false;
                    handle = next++;
                    live[handle].assign(rgba.begin(), rgba.end());
                    ++generated;
                    return true;
                },
                [this](TextureHandle handle) { EXPECT_EQ(live.erase(handle), 1u) << "released twice"; }};
    }
};

class GlyphAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(fonts.load_face(VX_TEST_FONT_DIR "/Inter-Regular.otf", "Inter", false, error));
        style.family = "Inter";
        style.size = 24.0f;
    }

    // Sum of the alpha inside a glyph's UV rectangle on its page.
    long ink(const GlyphAtlas& atlas, const AtlasGlyph& g) const {
        // Needs a glyph that has a page; one with page -1 has no pixels to read.
        const auto pixels = atlas.page_pixels(g.page);
        const int size = atlas.page_size();
        long sum = 0;
        // UV times page size gives the pixel, and the end is exclusive: on a 256 page, v0 of 0.125
        // starts at row 32.
        for (int y = static_cast<int>(g.v0 * size); y < static_cast<int>(g.v1 * size); ++y) {
            for (int x = static_cast<int>(g.u0 * size); x < static_cast<int>(g.u1 * size); ++x) {
                // The alpha is the last of the four bytes: x 10, y 2 on a 256 page reads byte (2 *
                // 256 + 10) * 4 + 3 = 2091.
                sum += pixels[(static_cast<std::size_t>(y) * size + x) * 4 + 3];
            }
        }
        return sum;
    }

    FontEngine fonts;
    TextStyle style;
    FakeTextures textures;
};

TEST_F(GlyphAtlasTest, glyphs_are_packed_once_with_their_bitmaps_inside_their_uv_rectangles) {
    GlyphAtlas atlas(fonts, textures.interface(), 256);
    const ShapedText text = fonts.shape("Hi Hi", style);
    // One glyph per character, the space included, so index 3 is the second H.
    ASSERT_EQ(text.glyphs.size(), 5u);
    const AtlasGlyph& h = atlas.glyph(text.glyphs[0], style);
    const AtlasGlyph& i = atlas.glyph(text.glyphs[1], style);
    const AtlasGlyph& space = atlas.glyph(text.glyphs[2], style);
    // Comparing addresses also relies on h staying valid while later calls add glyphs to the
    // atlas.
    EXPECT_EQ(&atlas.glyph(text.glyphs[3], style), &h);  // the same glyph is rasterised once

    ASSERT_EQ(h.page, 0);
    EXPECT_EQ(space.page, -1);  // nothing to draw
    EXPECT_NEAR((h.u1 - h.u0) * 256.0f, static_cast<float>(h.width), 0.01f);
    EXPECT_NEAR((h.v1 - h.v0) * 256.0f, static_cast<float>(h.height), 0.01f);
    // 24 * 0.727 is about 17.4, so a top from roughly 16 to 19 pixels passes.
    EXPECT_NEAR(static_cast<float>(h.top), 24.0f * 0.727f, 1.5f);  // Inter's cap height sits on the baseline
    EXPECT_GE(h.left, 0.0f);
    // The rectangles do not overlap, and each holds its glyph's coverage.
    EXPECT_TRUE(i.u0 >= h.u1 || i.v0 >= h.v1);
    EXPECT_GT(ink(atlas, h), ink(atlas, i));  // an H has more ink than an i
    EXPECT_GT(ink(atlas, i), 0);
}

TEST_F(GlyphAtlasTest, each_weight_of_a_variable_face_gets_its_own_bitmap) {
    FontEngine variable;
    std::string error;
    ASSERT_TRUE(variable.load_face(VX_TEST_FONT_DIR "/Inter.var.ttf", "Inter", false, error));
    GlyphAtlas atlas(variable, textures.interface(), 256);
    TextStyle bold = style;
    bold.weight = 800;
    // Letter, family and size are equal in both calls; only the weight can tell the two entries
    // apart.
    const AtlasGlyph& regular = atlas.glyph(variable.shape("H", style).glyphs[0], style);
    const AtlasGlyph& heavy = atlas.glyph(variable.shape("H", bold).glyphs[0], bold);
    EXPECT_NE(&regular, &heavy);
    EXPECT_GT(ink(atlas, heavy), ink(atlas, regular));
}

TEST_F(GlyphAtlasTest, full_pages_open_new_ones_and_a_glyph_larger_than_a_page_is_not_drawn) {
    GlyphAtlas atlas(fonts, textures.interface(), 64);
    // Capitals of about 17 pixels in height fit three rows to a 64 pixel page, too few for the
    // whole alphabet.
    for (char c = 'A'; c <= 'Z'; ++c) atlas.glyph(fonts.shape(std::string(1, c), style).glyphs[0], style);
    EXPECT_GT(atlas.page_count(), 1u);
    TextStyle huge = style;
    huge.size = 200.0f;
    // At 200 pixels a capital is about 145 high, more than the 64 of a page, and gets the same -1
    // as a space.
    EXPECT_EQ(atlas.glyph(fonts.shape("W", huge).glyphs[0], huge).page, -1);
}

TEST_F(GlyphAtlasTest, a_page_that_gains_glyphs_is_generated_again_and_the_old_texture_released) {
    {
        // The inner scope destroys the atlas before the last check looks for textures left alive.
        GlyphAtlas atlas(fonts, textures.interface(), 256);
        EXPECT_EQ(atlas.page_texture(0), 0u);
        atlas.glyph(fonts.shape("A", style).glyphs[0], style);
        ASSERT_TRUE(atlas.update_textures());
        const TextureHandle first = atlas.page_texture(0);
        EXPECT_EQ(textures.live.size(), 1u);
        EXPECT_EQ(textures.live.at(first),
                  std::vector<std::uint8_t>(atlas.page_pixels(0).begin(), atlas.page_pixels(0).end()));

        // Nothing new: nothing generated.
        atlas.glyph(fonts.shape("A", style).glyphs[0], style);
        ASSERT_TRUE(atlas.update_textures());
        EXPECT_EQ(textures.generated, 1);

        atlas.glyph(fonts.shape("B", style).glyphs[0], style);
        ASSERT_TRUE(atlas.update_textures());
        EXPECT_EQ(textures.generated, 2);
        // The fake only counts handles upward, so a repeated value could not hide a new texture.
        EXPECT_NE(atlas.page_texture(0), first);
        EXPECT_EQ(textures.live.count(first), 0u);

        // A refused texture is reported and asked for again on the next update.
        atlas.glyph(fonts.shape("C", style).glyphs[0], style);
        textures.fail = true;
        EXPECT_FALSE(atlas.update_textures());
        EXPECT_EQ(atlas.page_texture(0), 0u);
        textures.fail = false;
        // No glyph is added after the refusal, so the page itself must still count as changed for
        // this call to generate it.
        EXPECT_TRUE(atlas.update_textures());
        EXPECT_NE(atlas.page_texture(0), 0u);
    }
    EXPECT_TRUE(textures.live.empty());  // the atlas released its pages
}

}  // namespace
}  // namespace vantordoc
