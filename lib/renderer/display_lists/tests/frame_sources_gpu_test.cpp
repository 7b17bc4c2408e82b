// What a frame draws from besides its own loads, on lavapipe under the validation layer: the CPU's
// writes into a framebuffer drawn in an earlier frame, a palette applied to a framebuffer read as
// colour-indexed texels, a texture pack's image in place of a background, and a tile that reaches
// past TMEM read from TMEM itself. Small images, each compared with what the console's rules give.

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <xxhash.h>

#include <cstdio>
#include <string>
#include <vector>

#include "oracle_rig.h"
#include "oracle_rules.h"
#include "testsupport/temp_dir.h"
#include "vi_fixture.h"
#include "zorv/render_target.h"
#include "zorv/renderer_settings.h"
#include "zorv/texture_cache.h"

namespace Zorv {
namespace {

using namespace oracle;
namespace gbi = testsupport::gbi;

constexpr uint32_t fillCycle = 3u << 20;
constexpr uint32_t copyCycle = 2u << 20;
constexpr uint32_t noDither = 3u << 6;
constexpr uint32_t tlutRGBA16 = 2u << 14;
constexpr uint32_t tlutIA16 = 3u << 14;
constexpr uint32_t formatColorIndexed = 2;

constexpr uint32_t sourceImage = 0x180000;
constexpr uint32_t drawnImage = 0x1C0000;
constexpr uint32_t textureAddress = 0x1E0000;
constexpr uint32_t paletteAddress = 0x1F0000;
constexpr uint32_t backgroundRecord = 0x1F8000;

// An RGBA16 pixel as the render target's packed RGBA8, each channel widened.
uint32_t rgba8(uint16_t p) {
    const auto widen = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return widen((p >> 11) & 31) | widen((p >> 6) & 31) << 8 | widen((p >> 1) & 31) << 16 |
           ((p & 1) != 0 ? 0xFFu << 24 : 0);
}

// A 16-bit colour image of that place and size, its scissor and the fill cycle.
std::vector<GBICommand> onImage(uint32_t address, uint32_t w, uint32_t h) {
    return {gbi::rdp::setColorImage(0, 2, w, address), gbi::rdp::setScissor(0, 0, 0, w * 4, h * 4),
            gbi::rdp::setOtherMode(fillCycle | noDither, 0)};
}

std::vector<GBICommand> fill(uint16_t color, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return {gbi::rdp::setFillColor(uint32_t{color} << 16 | color), gbi::rdp::fillRect(x0 * 4, y0 * 4, x1 * 4, y1 * 4)};
}

// The image at the address into TMEM at 0 through tile 7, and tile 0 over it; `lrt` is tile 0's
// last row (the loaded one when 0).
std::vector<GBICommand> loadTexture(uint32_t fmt, uint32_t siz, uint32_t texels, uint32_t rows, uint32_t address,
                                    uint32_t lrt = 0, uint32_t clamp = 0) {
    const uint32_t line = (texels << siz) / 2 / 8;
    const uint32_t lrs = (texels - 1) * 4;
    return {gbi::rdp::setTextureImage(fmt, siz, texels, address),
            gbi::rdp::setTile(fmt, siz, line, 0, 7, 0, 0, 0, 0, 0, 0, 0),
            gbi::rdp::loadSync(),
            gbi::rdp::loadTile(7, 0, 0, lrs, (rows - 1) * 4),
            gbi::rdp::pipeSync(),
            gbi::rdp::setTile(fmt, siz, line, 0, 0, 0, clamp, 0, 0, clamp, 0, 0),
            gbi::rdp::setTileSize(0, 0, 0, lrs, lrt != 0 ? lrt : (rows - 1) * 4)};
}

// A copy-mode texture rectangle of tile 0 from texel (0, 0) at row `top`: one texel a pixel.
std::vector<GBICommand> copyRectangle(uint32_t w, uint32_t h, uint32_t otherModeHigh = 0, uint32_t top = 0) {
    std::vector<GBICommand> commands = {gbi::rdp::setOtherMode(copyCycle | noDither | otherModeHigh, 0)};
    for (const GBICommand& c : gbi::rdp::texRect(0, top * 4, (w - 1) * 4, (top + h - 1) * 4, 0, 0, 0, 4 << 10, 1 << 10,
                                                 gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode)) {
        commands.push_back(c);
    }
    return commands;
}

template <typename... Lists>
std::vector<GBICommand> join(const Lists&... lists) {
    std::vector<GBICommand> out;
    (out.insert(out.end(), lists.begin(), lists.end()), ...);
    return out;
}

class FrameSources : public ::testing::Test {
protected:
    void open(bool workloadThread) {
        if (!rig.open(workloadThread)) GTEST_SKIP() << "no Vulkan device";
        if (workloadThread) rig.setScale(1);
    }
    void TearDown() override {
        for (const std::string& message : rig.close()) ADD_FAILURE() << "validation: " << message;
    }

    void runFrame(const std::vector<GBICommand>& commands) {
        std::vector<GBICommand> list = commands;
        list.push_back(gbi::rdp::fullSync());
        list.push_back(gbi::f3dex2::endDisplayList());
        rig.harness->run(0x1000, list);
    }
    uint16_t rdramPixel(uint32_t address, uint32_t w, uint32_t x, uint32_t y) {
        return rig.harness->rdram.read16(address + 2 * (y * w + x));
    }
    void fillRDRAM(uint32_t address, uint32_t pixels, uint16_t value) {
        for (uint32_t i = 0; i < pixels; i++) rig.harness->rdram.write16(address + 2 * i, value);
    }

    Rig rig;
};

// The game's CPU draws into a framebuffer the renderer drew; the next frame copies that framebuffer
// as a texture through the GPU's copy of it, which must hold the CPU's pixels too.
TEST_F(FrameSources, a_cpu_write_into_a_framebuffer_reaches_a_later_frame_that_draws_from_it) {
    open(false);
    constexpr uint32_t w = 32, h = 16;
    constexpr uint16_t drawn = 0x07C1, written = 0xF801, dot = 0x003F;
    fillRDRAM(sourceImage, w * h, drawn);
    runFrame(join(onImage(sourceImage, w, h), fill(drawn, 0, 0, w - 1, h - 1)));
    ASSERT_EQ(rdramPixel(sourceImage, w, 5, 5), drawn);

    for (uint32_t x = 0; x < w; x++) rig.harness->rdram.write16(sourceImage + 2 * (2 * w + x), written);
    rig.harness->rdram.write16(sourceImage + 2 * (9 * w + 5), dot);
    runFrame(join(onImage(drawnImage, w, h), loadTexture(0, 2, w, h, sourceImage), copyRectangle(w, h)));

    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            const uint16_t expected = y == 2 ? written : (x == 5 && y == 9) ? dot : drawn;
            ASSERT_EQ(rdramPixel(drawnImage, w, x, y), expected) << x << ", " << y;
        }
    }
}

// The game's CPU draws into the framebuffer the VI shows, after the renderer drew it: the screen
// update finds the RDRAM changed, compares it with the framebuffer's own copy through the
// framebuffer passes on the GPU and writes the changed pixels into the image, and hands the same
// change on to the present.
TEST_F(FrameSources, cpu_drawing_in_the_displayed_framebuffer_reaches_its_image_through_the_screen_update) {
    open(false);
    constexpr uint16_t drawn = 0x07C1, written = 0xF801, dot = 0x003F;
    runFrame(join(onImage(image, width, height), fill(drawn, 0, 0, width - 1, height - 1)));
    ASSERT_EQ(rdramPixel(image, width, 5, 5), drawn);
    for (uint32_t x = 0; x < width; x++) rig.harness->rdram.write16(image + 2 * (7 * width + x), written);
    rig.harness->rdram.write16(image + 2 * (100 * width + 200), dot);

    State& state = rig.harness->state;
    state.updateScreen(Zorv::testing::ntscShowing(image), false);

    PresentQueue& presents = rig.harness->presentQueue;
    const PresentQueue::Present& present = presents.present(presents.previousCursor());
    ASSERT_FALSE(present.framebufferOperations.empty());
    EXPECT_EQ(present.framebufferOperations.front().type, FramebufferOperationType::WriteChanges);
    RenderTarget& target = state.renderTargetManager.get({image, width, 2, renderTargetUsageColor});
    ASSERT_GE(target.height, height);
    const std::vector<uint32_t> picture = rig.gpu.readTexels(target.getResolvedTexture(), width, height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint16_t expected = y == 7 ? written : (x == 200 && y == 100) ? dot : drawn;
            ASSERT_EQ(picture[y * width + x], rgba8(expected)) << x << ", " << y;
        }
    }
}

// A 16-bit framebuffer read as 8-bit colour-indexed texels: each pixel is two indices, its high
// byte first, each looked up in the palette loaded into TMEM, as RGBA16 entries in the upper
// rectangle and as IA16 entries in the lower one of the same frame. The image is loaded as the
// 16-bit pixels it is or as a CI8 image twice as wide; at scale 2 each texel is two by two pixels.
TEST_F(FrameSources, a_framebuffer_read_as_ci8_takes_its_colours_from_the_loaded_palette) {
    open(true);
    constexpr uint32_t w = 16, h = 8, texels = 2 * w;
    const uint16_t palette[5] = {0, 0xF801, 0x07C1, 0x003F, 0x80FF};
    for (uint32_t i = 0; i < 16; i++) rig.harness->rdram.write16(paletteAddress + 2 * i, i < 5 ? palette[i] : 0);
    const std::vector<GBICommand> loadPalette = {
        gbi::rdp::setTextureImage(0, 2, 1, paletteAddress), gbi::rdp::setTile(0, 0, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0),
        gbi::rdp::loadSync(), gbi::rdp::loadTLUT(7, 0, 0, 15 * 4, 0), gbi::rdp::pipeSync()};
    std::vector<GBICommand> asPixels = loadTexture(0, 2, w, h, sourceImage);
    asPixels.push_back(gbi::rdp::setTile(formatColorIndexed, 1, texels / 8, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    asPixels.push_back(gbi::rdp::setTileSize(0, 0, 0, (texels - 1) * 4, (h - 1) * 4));
    const struct {
        const char* name;
        std::vector<GBICommand> load;
    } loads[] = {{"loaded as 16-bit pixels, drawn through an 8-bit tile", asPixels},
                 {"loaded as a CI8 image", loadTexture(formatColorIndexed, 1, texels, h, sourceImage)}};

    const auto intensityAlpha = [](uint16_t entry) {
        const uint32_t i = entry >> 8;
        return i | i << 8 | i << 16 | uint32_t{entry & 0xFFu} << 24;
    };
    for (const uint32_t scale : {1u, 2u}) {
        rig.setScale(scale);
        for (const auto& load : loads) {
            SCOPED_TRACE(std::string(load.name) + " at scale " + std::to_string(scale));
            fillRDRAM(sourceImage, w * h, 0);
            runFrame(join(onImage(sourceImage, w, h), fill(0x0102, 0, 0, w / 2 - 1, h - 1),
                          fill(0x0304, w / 2, 0, w - 1, h - 1), onImage(drawnImage, texels, 2 * h), loadPalette,
                          load.load, copyRectangle(texels, h, tlutRGBA16), copyRectangle(texels, h, tlutIA16, h)));

            const std::vector<uint32_t> picture = rig.drawnTexels(drawnImage, texels, 2 * h, scale);
            ASSERT_EQ(picture.size(), size_t{texels * 2 * h * scale * scale});
            for (uint32_t y = 0; y < 2 * h * scale; y++) {
                for (uint32_t x = 0; x < texels * scale; x++) {
                    const uint32_t s = x / scale;
                    const uint16_t entry = palette[(s < w ? 1 : 3) + (s & 1)];
                    const uint32_t expected = y / scale < h ? rgba8(entry) : intensityAlpha(entry);
                    ASSERT_EQ(picture[y * texels * scale + x], expected) << x << ", " << y;
                }
            }
        }
    }
}

// A rectangle that steps two texels a pixel over a 16-bit framebuffer read as IA8 texels reads
// the high byte of every pixel, whatever the scale: at scale 2 the pixels between the console's
// must not read the low bytes between its steps.
TEST_F(FrameSources, a_framebuffer_read_every_second_texel_gives_the_same_bytes_at_every_scale) {
    open(true);
    constexpr uint32_t w = 16, h = 8, texels = 2 * w;
    constexpr uint32_t formatIA = 3;
    // High bytes intensity 4 and 12 at full alpha, low bytes transparent.
    constexpr uint16_t left = 0x4F80, right = 0xCF20;
    std::vector<GBICommand> readAsIA8 = loadTexture(0, 2, w, h, sourceImage);
    readAsIA8.push_back(gbi::rdp::setTile(formatIA, 1, texels / 8, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    readAsIA8.push_back(gbi::rdp::setTileSize(0, 0, 0, (texels - 1) * 4, (h - 1) * 4));
    const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
    readAsIA8.push_back(gbi::rdp::setOtherMode(oneCycleNoDither, opaqueSurface));
    readAsIA8.push_back(gbi::rdp::setCombine(mux0, mux1));
    for (const GBICommand& c : gbi::rdp::texRect(0, 0, w * 4, h * 4, 0, 0, 0, 2 << 10, 1 << 10,
                                                 gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode)) {
        readAsIA8.push_back(c);
    }
    const auto highByte = [](uint16_t pixel) {
        const uint32_t i = (pixel >> 12) * 0x11u;
        return i * 0x010101u | ((pixel >> 8) & 0xFu) * 0x11u << 24;
    };
    for (const uint32_t scale : {1u, 2u}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        rig.setScale(scale);
        runFrame(join(onImage(sourceImage, w, h), fill(left, 0, 0, w / 2 - 1, h - 1), fill(right, w / 2, 0, w - 1, h - 1),
                      onImage(drawnImage, w, h), readAsIA8));
        const std::vector<uint32_t> picture = rig.drawnTexels(drawnImage, w, h, scale);
        ASSERT_EQ(picture.size(), size_t{w * h * scale * scale});
        for (uint32_t y = 0; y < h * scale; y++) {
            for (uint32_t x = 0; x < w * scale; x++) {
                ASSERT_EQ(picture[y * w * scale + x], highByte(x / scale < w / 2 ? left : right)) << x << ", " << y;
            }
        }
    }
}

// With "Framebuffer Fast Path" a background whose image a loaded pack replaces is drawn whole from
// the pack's image, which the cache finds under the image's hash.
TEST_F(FrameSources, a_background_that_a_pack_replaces_is_drawn_from_the_replacement_image) {
    open(true);
    EnhancementConfiguration enhancements;
    enhancements.framebufferFastPath = true;
    rig.harness->state.shared.enhancementConfig = &enhancements;
    rig.harness->useFamily(GBIFamily::S2DEX2);
    constexpr uint32_t w = 32, h = 16;
    for (uint32_t i = 0; i < w * h; i++) rig.harness->rdram.write16(textureAddress + 2 * i, 0x0001);
    testsupport::Background record;
    record.imageW = record.frameW = w * 4;
    record.imageH = record.frameH = h * 4;
    record.imagePtr = textureAddress;
    record.imageSiz = 2;
    record.tmemWOrScaleW = w * 2 / 8;
    record.tmemHOrScaleH = h * 4;
    rig.harness->rdram.writeBackground(backgroundRecord, record);

    // The hash the background commands give the image: its bytes as RDRAM holds them, then its
    // size, format, load and palette fields.
    const std::span<const uint8_t> bytes = rig.harness->state.rdram.bytes(textureAddress, w * h * 2);
    XXH3_state_t* stream = XXH3_createState();
    XXH3_64bits_reset(stream);
    XXH3_64bits_update(stream, bytes.data(), bytes.size());
    const uint8_t tail[6] = {record.imageSiz, record.imageFmt, 0, 0, 0, 0};
    XXH3_64bits_update(stream, tail, sizeof tail);
    const uint64_t hash = XXH3_64bits_digest(stream);
    XXH3_freeState(stream);

    // Colours a 16-bit colour image holds exactly, so that the picture is the image itself.
    std::vector<uint32_t> replacement(w * h);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) replacement[y * w + x] = rgba8(static_cast<uint16_t>(x << 11 | y << 7 | 0x3F));
    }
    const testsupport::TempDir pack;
    ASSERT_NE(stbi_write_png((pack / "bg.png").string().c_str(), w, h, 4, replacement.data(), w * 4), 0);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    pack.write_file("zorv.json", std::string(R"({"textures": [{"path": "bg", "operation": "preload", "hashes": {"zorv": ")") +
                                     hex + R"("}}]})");
    ASSERT_TRUE(rig.textureCache().loadReplacementDirectory({pack.path(), ""}));

    runFrame(join(onImage(drawnImage, w, h), std::vector<GBICommand>{gbi::rdp::setOtherMode(copyCycle | noDither, 0),
                                                                     gbi::s2dex2::backgroundCopy(backgroundRecord)}));

    EXPECT_EQ(rig.drawnTexels(drawnImage, w, h), replacement);
}

// A tile whose clamp reaches 128 rows of 64 bytes can sample more than TMEM holds: no decoded image
// stands for it, and its texels are decoded from the TMEM image by the TMEM rules (odd rows with
// their words swapped, as the load left them).
TEST_F(FrameSources, a_tile_reaching_past_tmem_is_drawn_from_tmem_itself) {
    open(false);
    constexpr uint32_t w = 32, h = 16;
    const auto texelAt = [](uint32_t s, uint32_t t) {
        return static_cast<uint16_t>(s << 11 | (t * 2) << 6 | ((s + t) & 31) << 1 | 1);
    };
    for (uint32_t t = 0; t < h; t++) {
        for (uint32_t s = 0; s < w; s++) rig.harness->rdram.write16(textureAddress + 2 * (t * w + s), texelAt(s, t));
    }
    constexpr uint32_t clamp = 2;
    runFrame(join(onImage(drawnImage, w, h), loadTexture(0, 2, w, h, textureAddress, 127 * 4, clamp),
                  copyRectangle(w, h)));

    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) ASSERT_EQ(rdramPixel(drawnImage, w, x, y), texelAt(x, y)) << x << ", " << y;
    }
}

}  // namespace
}  // namespace Zorv
