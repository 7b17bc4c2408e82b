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
