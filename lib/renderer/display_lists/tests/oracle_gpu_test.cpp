// The display-list oracle on lavapipe under the validation layer: small display lists run through
// the processor and a full sync, drawn either into RDRAM by the full sync itself or by the
// workload thread into the framebuffer's render target at a resolution scale, the pixels then
// compared with what the console's rules give. A mismatch writes both images beside the test as PNG.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "oracle_pictures.h"
#include "oracle_rig.h"

namespace Zorv {
namespace {

using namespace oracle;

// The texture rectangle over the background.
uint16_t texturedPixel(uint32_t x, uint32_t y) {
    const bool inside = x >= textureCorner.x && x < textureCorner.x + textureSide && y >= textureCorner.y &&
                        y < textureCorner.y + textureSide;
    return inside ? texel(x - textureCorner.x, y - textureCorner.y) : background;
}

struct FillCase {
    uint32_t ulx, uly, lrx, lry;      // the red fill, inclusive pixels
    uint32_t sulx, suly, slrx, slry;  // its scissor, exclusive pixels
    uint16_t at(uint32_t x, uint32_t y) const {
        const bool filled = x >= std::max(ulx, sulx) && x < std::min(lrx + 1, slrx) && y >= std::max(uly, suly) &&
                            y < std::min(lry + 1, slry);
        return filled ? red : background;
    }
    std::vector<GBICommand> commands() const {
        return join(std::vector<GBICommand>{testsupport::gbi::rdp::setScissor(0, sulx * 4, suly * 4, slrx * 4, slry * 4)},
                    fillRectangle(red, ulx, uly, lrx, lry));
    }
};

constexpr FillCase blockAndScissor[] = {
    {40, 20, 119, 59, 0, 0, width, height},
    {0, 0, width - 1, height - 1, 64, 48, 256, 192},
};

class OracleGpu : public ::testing::Test {
protected:
    virtual bool drawnByWorkloadThread() const { return false; }

    void SetUp() override {
        if (!rig.open(drawnByWorkloadThread())) GTEST_SKIP() << "no Vulkan device";
    }
    void TearDown() override {
        for (const std::string& message : rig.close()) ADD_FAILURE() << "validation: " << message;
    }

    void expectRDRAM(const std::vector<uint16_t>& expected) { expectPicture<uint16_t>(expected, rig.rdramImage(), 1, rgba8); }

    Rig rig;
};

// The same lists drawn by the workload thread: the full sync hands the workload over, the thread
// draws it into the colour image's render target, which is read back at the frame's scale. Each
// frame first fills the screen, so that no earlier picture shows.
class OracleWorkloadGpu : public OracleGpu {
protected:
    bool drawnByWorkloadThread() const override { return true; }

    std::vector<uint32_t> draw(const std::vector<GBICommand>& commands, uint32_t scale, uint32_t rows = height) {
        rig.setScale(scale);
        rig.runFrame(commands);
        return rig.drawnImage(scale, rows);
    }
};

TEST_F(OracleGpu, a_fill_colour_over_the_screen_becomes_every_rdram_word) {
    rig.fillRDRAM(background);
    rig.runFrame(fillScreen(red));
    expectRDRAM(std::vector<uint16_t>(width * height, red));
}

TEST_F(OracleGpu, a_fill_a_scissor_and_a_single_row_change_only_their_pixels) {
    std::vector<FillCase> cases(std::begin(blockAndScissor), std::end(blockAndScissor));
    cases.push_back({10, 0, 49, 0, 0, 0, width, height});  // one row high: only its drawn part is written back
    for (const FillCase& c : cases) {
        rig.fillRDRAM(background);
        rig.runFrame(c.commands());
        expectRDRAM(picture<uint16_t>(1, [&](uint32_t x, uint32_t y) { return c.at(x, y); }));
    }
}

TEST_F(OracleGpu, a_shaded_triangle_reaches_rdram_in_its_colour) {
    rig.fillRDRAM(background);
    rig.runFrame(shadeTriangle(rig.harness->rdram));
    const auto at = [&](Pixel p) { return rig.harness->rdram.read16(image + 2 * (p.y * width + p.x)); };
    EXPECT_EQ(at(insideTriangle), shadeColor);
    for (Pixel p : outsideTriangle) EXPECT_EQ(at(p), background) << p.x << ", " << p.y;
}

TEST_F(OracleGpu, a_copy_mode_texture_rectangle_puts_each_texel_at_its_pixel) {
    rig.fillRDRAM(background);
    rig.runFrame(copyTextureRectangle(rig.harness->rdram));
    expectRDRAM(picture<uint16_t>(1, texturedPixel));
}

TEST_F(OracleGpu, a_copied_background_becomes_the_rdram_image) {
    rig.harness->useFamily(GBIFamily::S2DEX2);
    rig.fillRDRAM(background);
    rig.runFrame(copyBackground(rig.harness->rdram));
    expectRDRAM(picture<uint16_t>(1, backgroundPixel));
}

TEST_F(OracleWorkloadGpu, fills_and_a_scissor_are_drawn_at_scales_1_and_2) {
    for (uint32_t scale : {1u, 2u}) {
        for (const FillCase& c : blockAndScissor) {
            const auto expected = picture<uint32_t>(scale, [&](uint32_t x, uint32_t y) { return rgba8(c.at(x, y)); });
            expectPicture<uint32_t>(expected, draw(join(fillScreen(background), c.commands()), scale), scale, asIs);
        }
    }
}

TEST_F(OracleWorkloadGpu, a_shaded_triangle_is_drawn_in_its_colour_at_scales_1_and_2) {
    // The background ends above the screen's bottom, so that the pair is shorter than the screen.
    constexpr uint32_t rows = 180;
    for (uint32_t scale : {1u, 2u}) {
        const std::vector<uint32_t> texels =
            draw(join(fillScreen(background, rows), shadeTriangle(rig.harness->rdram)), scale, rows);
        ASSERT_EQ(texels.size(), size_t{width * rows * scale * scale});
        const auto at = [&](Pixel p) { return texels[(p.y * scale) * width * scale + p.x * scale]; };
        EXPECT_EQ(at(insideTriangle), shadeTexel) << "scale " << scale;
        for (Pixel p : outsideTriangle) EXPECT_EQ(at(p), rgba8(background)) << p.x << ", " << p.y;
    }
}

TEST_F(OracleWorkloadGpu, a_copy_mode_texture_rectangle_is_drawn_texel_for_texel_at_scales_1_and_2) {
    for (uint32_t scale : {1u, 2u}) {
        const auto expected = picture<uint32_t>(scale, [](uint32_t x, uint32_t y) { return rgba8(texturedPixel(x, y)); });
        expectPicture<uint32_t>(expected, draw(join(fillScreen(background), copyTextureRectangle(rig.harness->rdram)), scale),
                                scale, asIs);
    }
}

TEST_F(OracleWorkloadGpu, a_copied_background_is_drawn_pixel_for_pixel_at_scales_1_and_2) {
    rig.harness->useFamily(GBIFamily::S2DEX2);
    for (uint32_t scale : {1u, 2u}) {
        const auto expected = picture<uint32_t>(scale, [](uint32_t x, uint32_t y) { return rgba8(backgroundPixel(x, y)); });
        expectPicture<uint32_t>(expected, draw(copyBackground(rig.harness->rdram), scale), scale, asIs);
    }
}

}  // namespace
}  // namespace Zorv
