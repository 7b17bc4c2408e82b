// Frames after frames on lavapipe under the validation layer: what one frame leaves behind (the
// pending draw call, its tiles and loads, images drawn earlier in it) must not change what the
// next draws. Every picture is compared with the pixels the console's rules give.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "oracle_rules.h"

namespace Zorv::oracle {
namespace {

namespace gbi = testsupport::gbi;

using OracleFramesGpu = OracleRulesGpu;

TEST_F(OracleFramesGpu, a_colour_image_drawn_earlier_in_the_frame_is_read_back_as_a_texture) {
    // A 32 x 32 image filled and given a copied texture at (8, 8), then loaded whole by LOADTILE
    // and copied onto the screen at (100, 40); its memory held other pixels before.
    constexpr uint32_t drawnImage = 0x180000, side = 32;
    constexpr uint16_t border = 0x07FF, stale = 0xF83F;
    constexpr Pixel corner{100, 40};
    testsupport::PhysicalRdram& rdram = rig.harness->rdram;
    constexpr uint32_t fillCycle = 3u << 20;
    const auto at = [](uint32_t x, uint32_t y) -> uint16_t {
        const bool inside = x >= 8 && x < 8 + textureSide && y >= 8 && y < 8 + textureSide;
        return inside ? texel(x - 8, y - 8) : border;
    };
    std::vector<GBICommand> commands = {gbi::rdp::pipeSync(), gbi::rdp::setColorImage(0, 2, side, drawnImage),
                                        gbi::rdp::setScissor(0, 0, 0, side * 4, side * 4),
                                        gbi::rdp::setOtherMode(fillCycle | oneCycleNoDither, 0)};
    commands = join(commands, fillRectangle(border, 0, 0, side - 1, side - 1));
    commands = join(commands, copyTextureRectangle(rdram, {8, 8}));
    commands = join(commands,
                    std::vector<GBICommand>{gbi::rdp::pipeSync(), gbi::rdp::setColorImage(0, 2, width, image),
                                            gbi::rdp::setScissor(0, 0, 0, width * 4, height * 4)},
                    loadImage(drawnImage, side, 0, 0, 0), copyRectangle(corner, side));
    Scene scene;
    scene.commands = commands;
    scene.expected = [at](PixelArea a) -> std::optional<Colour> {
        const auto xy = texelOf(corner, side, a.centre());
        return xy ? colourOf16(at((*xy)[0], (*xy)[1])) : backgroundColour;
    };
    scene.rows = 80;
    for (uint32_t i = 0; i < side * side; i++) rdram.write16(drawnImage + 2 * i, stale);
    expectDrawn(scene);
    // Without GPU copies the load reads RDRAM, after the pairs before it were written back.
    SCOPED_TRACE("without copies on the GPU");
    for (uint32_t i = 0; i < side * side; i++) rdram.write16(drawnImage + 2 * i, stale);
    rig.harness->emulatorConfig.copyWithGPU = false;
    expectDrawnIntoRDRAM(scene);
}

// A 64 x 64 image filled in one colour, then a 16 x 8 block of another at (0, 12) and stripes of
// a third two columns wide at 14 and 22 below row 16, loaded by LOADTILE as its first 32 rows (the
// whole TMEM) and copied onto the screen. A rectangle of the first 16 rows with a palette, drawn in
// the same frame or in the next without loading anything, reads each texel's value as an index
// into the palette that the upper half of TMEM holds: there rows 16 to 31 of the image, one 16-bit
// entry every 8 bytes.
struct PaletteFromDrawnImage {
    static constexpr uint32_t address = 0x180000, side = 64, rows = 32, line = side * 2 / 8;
    // Both bytes of each index are the same, whichever byte the palette type reads.
    static constexpr uint16_t first = 0x1313, second = 0x4545, stripe = 0xA5C3, stale = 0x2A2B;
    static constexpr Pixel copied{16, 8}, indexed{100, 8};
    static constexpr uint32_t copyCycle = 2u << 20, fillCycle = 3u << 20, rgba16Palette = 2u << 14,
                              ia16Palette = 3u << 14;

    static uint16_t at(uint32_t x, uint32_t y) {
        if (y >= 16 && (x / 2 == 7 || x / 2 == 11)) return stripe;
        return x < 16 && y >= 12 && y < 20 ? second : first;
    }
    // Entry i lies at TMEM byte 0x800 + 8 i: row 16 + i / 16 of the image, from column 4 (i % 16),
    // 2 more in odd rows, whose 32-bit halves TMEM swaps. The first colour's entry lies in odd row
    // 17 at column 14 (a stripe, where column 12 is the second colour), the second's in even row
    // 20 at column 20 (the first colour, where column 22 is a stripe).
    static uint16_t entry(uint32_t i) {
        const uint32_t row = 16 + i / 16;
        return at(4 * (i % 16) + (row % 2 != 0 ? 2 : 0), row);
    }
    static uint16_t indexedAt(uint32_t x, uint32_t y) { return entry(at(x, y) & 0xFF); }

    static std::vector<GBICommand> drawLoadAndCopy() {
        std::vector<GBICommand> commands = {gbi::rdp::pipeSync(), gbi::rdp::setColorImage(0, 2, side, address),
                                            gbi::rdp::setScissor(0, 0, 0, side * 4, side * 4),
                                            gbi::rdp::setOtherMode(fillCycle | oneCycleNoDither, 0)};
        commands = join(commands, fillRectangle(first, 0, 0, side - 1, side - 1), fillRectangle(second, 0, 12, 15, 19),
                        fillRectangle(stripe, 14, 16, 15, side - 1), fillRectangle(stripe, 22, 16, 23, side - 1));
        commands = join(commands, std::vector<GBICommand>{
                                      gbi::rdp::pipeSync(), gbi::rdp::setColorImage(0, 2, width, image),
                                      gbi::rdp::setScissor(0, 0, 0, width * 4, height * 4),
                                      gbi::rdp::setTextureImage(0, 2, side, address),
                                      gbi::rdp::setTile(0, 2, line, 0, 7, 0, 0, 0, 0, 0, 0, 0), gbi::rdp::loadSync(),
                                      gbi::rdp::loadTile(7, 0, 0, (side - 1) * 4, (rows - 1) * 4), gbi::rdp::pipeSync(),
                                      gbi::rdp::setTile(0, 2, line, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                                      gbi::rdp::setTileSize(0, 0, 0, (side - 1) * 4, (rows - 1) * 4),
                                      gbi::rdp::setOtherMode(copyCycle | oneCycleNoDither, 0)});
        return join(commands, rectangle(copied, rows));
    }
    static std::vector<GBICommand> indexedCopy() {
        return join(std::vector<GBICommand>{gbi::rdp::pipeSync(),
                                            gbi::rdp::setOtherMode(copyCycle | oneCycleNoDither | rgba16Palette, 0)},
                    rectangle(indexed, rows / 2));
    }
    // The same rectangle in one cycle, TEXEL0 as it is, through a palette of that TLUT type.
    static std::vector<GBICommand> indexedInOneCycle(uint32_t tlut) {
        const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
        const uint32_t h = rows / 2;
        const auto r =
            gbi::rdp::texRect(indexed.x * 4, indexed.y * 4, (indexed.x + side) * 4, (indexed.y + h) * 4, 0, 0, 0,
                              1 << 10, 1 << 10, gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
        return join(std::vector<GBICommand>{gbi::rdp::pipeSync(),
                                            gbi::rdp::setOtherMode(oneCycleNoDither | tlut, opaqueSurface),
                                            gbi::rdp::setCombine(mux0, mux1)},
                    r);
    }
    static std::vector<GBICommand> rectangle(Pixel corner, uint32_t h) {
        const auto r =
            gbi::rdp::texRect(corner.x * 4, corner.y * 4, (corner.x + side - 1) * 4, (corner.y + h - 1) * 4, 0, 0, 0,
                              4 << 10, 1 << 10, gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
        return {r.begin(), r.end()};
    }
};

TEST_F(OracleFramesGpu, a_palette_in_tmem_loaded_from_an_image_drawn_before_indexes_its_texels) {
    using P = PaletteFromDrawnImage;
    testsupport::PhysicalRdram& rdram = rig.harness->rdram;
    const auto staleImage = [&rdram] {
        for (uint32_t i = 0; i < P::side * P::side; i++) rdram.write16(P::address + 2 * i, P::stale);
    };
    for (const bool nextFrame : {false, true}) {
        SCOPED_TRACE(nextFrame ? "drawn in the next frame" : "drawn in the same frame");
        Scene scene;
        scene.rows = 48;
        if (nextFrame) {
            scene.commands = P::indexedCopy();
            scene.before = [this, staleImage, rows = scene.rows] {
                staleImage();
                rig.runFrame(join(fillScreen(background, rows), P::drawLoadAndCopy()));
            };
        } else {
            scene.commands = join(P::drawLoadAndCopy(), P::indexedCopy());
            scene.before = staleImage;
        }
        scene.expected = [nextFrame](PixelArea a) -> std::optional<Colour> {
            if (const auto xy = texelOf(P::indexed, P::side, a.centre()); xy && (*xy)[1] < P::rows / 2) {
                return colourOf16(P::indexedAt((*xy)[0], (*xy)[1]));
            }
            if (const auto xy = texelOf(P::copied, P::side, a.centre()); xy && (*xy)[1] < P::rows && !nextFrame) {
                return colourOf16(P::at((*xy)[0], (*xy)[1]));
            }
            return backgroundColour;
        };
        expectDrawn(scene);
    }
}

TEST_F(OracleFramesGpu, a_palette_loaded_after_a_draw_through_a_drawn_images_palette_changes_nothing_it_drew) {
    // The draw reads the copy of the image that TMEM named when it was drawn; the palette load
    // after it takes that name from TMEM, and the copy must not become the draw's own
    // reinterpretation.
    using P = PaletteFromDrawnImage;
    constexpr uint32_t paletteAddress = 0x211000;
    testsupport::PhysicalRdram& rdram = rig.harness->rdram;
    const std::vector<GBICommand> paletteLoad = {gbi::rdp::pipeSync(),
                                                 gbi::rdp::setTextureImage(0, 2, 1, paletteAddress),
                                                 gbi::rdp::setTile(0, 2, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0),
                                                 gbi::rdp::loadSync(),
                                                 gbi::rdp::loadTLUT(7, 0, 0, 255 * 4, 0),
                                                 gbi::rdp::pipeSync()};
    for (const uint32_t tlut : {P::rgba16Palette, P::ia16Palette}) {
        SCOPED_TRACE(tlut == P::ia16Palette ? "IA16 palette" : "RGBA16 palette");
        Scene scene;
        scene.rows = 48;
        scene.commands = join(P::indexedInOneCycle(tlut), paletteLoad);
        scene.before = [this, &rdram, rows = scene.rows] {
            for (uint32_t i = 0; i < P::side * P::side; i++) rdram.write16(P::address + 2 * i, P::stale);
            for (uint32_t i = 0; i < 256; i++) rdram.write16(paletteAddress + 2 * i, static_cast<uint16_t>(0xF801 + i));
            rig.runFrame(join(fillScreen(background, rows), P::drawLoadAndCopy()));
        };
        scene.expected = [tlut](PixelArea a) -> std::optional<Colour> {
            const auto xy = texelOf(P::indexed, P::side, a.centre());
            if (!xy || (*xy)[1] >= P::rows / 2) return backgroundColour;
            return paletteColour(P::indexedAt((*xy)[0], (*xy)[1]), tlut);
        };
        expectDrawn(scene);
    }
}

TEST_F(OracleFramesGpu, varied_frames_one_after_another_are_drawn_at_scale_2_as_at_scale_1) {
    // Frames of textured draws (two with a tile each, a wrapped and mirrored rectangle, a CI8
    // rectangle, a copied one) and of shading without textures, each kind following the others:
    // a frame's draws must not take tiles or loads from the frame before.
    testsupport::PhysicalRdram& rdram = rig.harness->rdram;
    Mesh quad = texturedQuad({200, 40});
    quad.textured = false;
    for (testsupport::ConsoleVertex& v : quad.vertices) v = shadedVertex(v.x, v.y, v.z);
    Scene untextured = meshScene(rdram, quad, {{0, 1, 2, 3}});
    untextured.rows = 64;
    const Scene pair = texturedRectangleAndQuad(rdram), wrapped = wrappedAndMirroredRectangle(rdram),
                indexed = colourIndexedRectangle(rdram, 3u << 14), copied = copiedRectangle(rdram);
    const Scene* frames[] = {&pair, &untextured, &indexed, &pair, &indexed,  &wrapped,
                             &pair, &wrapped,    &untextured, &copied, &untextured};
    std::vector<std::vector<uint32_t>> atScale2;
    for (const Scene* scene : frames) atScale2.push_back(expectDrawnByWorkloadThread(*scene, 2));
    for (size_t i = 0; i < std::size(frames); i++) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const std::vector<uint32_t> atScale1 = expectDrawnByWorkloadThread(*frames[i], 1);
        if (atScale1.size() != size_t{width} * frames[i]->rows) continue;
        const std::vector<uint32_t> doubled =
            picture<uint32_t>(2, [&](uint32_t x, uint32_t y) { return atScale1[y * width + x]; }, frames[i]->rows);
        expectPicture<uint32_t>(doubled, atScale2[i], 2, asIs);
    }
}

}  // namespace
}  // namespace Zorv::oracle
