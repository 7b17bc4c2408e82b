// The RDP's commands as display lists run them: their decoding, and the rectangles they draw with
// their draw calls, texture coordinates and bounds.

#include <gtest/gtest.h>

#include <limits>

#include "geometry_scene.h"
#include "zorv/renderer_settings.h"

namespace Zorv::testing {
namespace {

// Values of the two-bit cycle type, placed at bit 20 of the first word that setOtherMode takes.
constexpr uint32_t fillCycle = 3u << 20;
constexpr uint32_t copyCycle = 2u << 20;
// A texture rectangle is three commands, and the opcodes of the last two depend on the microcode,
// so texRect is handed them.
constexpr uint8_t half1 = gbi::f3dex2::rdpHalf1Opcode;
constexpr uint8_t half2 = gbi::f3dex2::rdpHalf2Opcode;
// A one-cycle combiner that reads TEXEL0 (the console's one cycle reads the second cycle's inputs).
constexpr uint32_t texelCombine = 0xFC000000 | (1u << 5);

// Two triangles of x, y, z, w with y up: top left, top right, bottom left, then bottom right, top
// right, bottom left. Texture coordinates follow the same corner order.
constexpr float unitQuad[24] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1};

class Rectangles : public ::testing::Test {
protected:
    // The scene keeps a pointer to the fixture's own settings, so a test can change a field
    // between two runs and the second run sees it.
    Rectangles() { scene.state.shared.enhancementConfig = &enhancements; }

    // The six texture coordinates of the last rectangle.
    std::vector<float> lastTexcoords() {
        // Six corners of two floats each. At least one rectangle must have been drawn, or the
        // range would start before the vector does.
        const std::vector<float>& all = scene.data().rectTexcoords;
        return {all.end() - 12, all.end()};
    }

    // Declared before the scene so that it is destroyed after it, as the scene's state points
    // here.
    EnhancementConfiguration enhancements;
    GeometryScene scene{GBIFamily::F3DEX2};
};

// The command word packs lrx 0x4FC = 1276 and lry 0x3BC = 956. Fill mode includes the last pixel
// by setting the two fraction bits, giving 1279 and 959. The vertices stay a unit quad whatever
// the size, because the place of the rectangle travels in the draw call's rect.
TEST_F(Rectangles, a_fill_rectangle_in_fill_mode_covers_its_last_pixels_with_a_unit_quad) {
    scene.run({gbi::rdp::setOtherMode(fillCycle, 0), gbi::command(0xF6, 0x4FC3BC, 0)});
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rect, FixedRect(0, 0, 1279, 959));
    EXPECT_EQ(calls[0].triangleCount, 2u);
    EXPECT_EQ(scene.data().rectPositions, std::vector<float>(std::begin(unitQuad), std::end(unitQuad)));
    EXPECT_EQ(scene.data().rectColors, std::vector<float>(24, 0.0f));
    ASSERT_EQ(scene.pair().projectionCount, 1u);
    EXPECT_EQ(scene.pair().projections[0].type, projectionTypeRectangle);
    EXPECT_EQ(scene.pair().drawColorArea, FixedRect(0, 0, 1279, 959));
}

// With ulx 40 and lrx 20 the rectangle is dropped before any vertices are appended, so no stray
// data is left without a draw call.
TEST_F(Rectangles, a_fill_rectangle_whose_corners_cross_draws_nothing) {
    scene.run({gbi::rdp::fillRect(40, 40, 20, 80)});
    EXPECT_TRUE(scene.drawCalls().empty());
    EXPECT_TRUE(scene.data().rectPositions.empty());
}

// Steps are in 5.10 fixed point, so 0x400 is one texel per pixel. Each rectangle has its own rect
// and therefore its own draw call, unlike the screen triangles further down, but nothing between
// the two asks for another projection.
TEST_F(Rectangles, two_texture_rectangles_are_two_draw_calls_under_one_projection) {
    Commands commands;
    commands += gbi::rdp::texRect(0, 0, 40, 40, 0, 0, 0, 0x400, 0x400, half1, half2);
    commands += gbi::rdp::texRect(40, 0, 80, 40, 0, 0, 0, 0x400, 0x400, half1, half2);
    scene.run(commands);
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rect, FixedRect(0, 0, 40, 40));
    EXPECT_EQ(calls[1].rect, FixedRect(40, 0, 80, 40));
    EXPECT_EQ(calls[1].textureOn, 1);
    EXPECT_EQ(calls[1].textureLevels, 1);
    EXPECT_EQ(scene.pair().projectionCount, 1u);
}

// Copy mode moves four pixels per step, so the s step 0x1000 is stored as 0x400. The right and
// bottom edges take in their last pixel, 40 becoming 43.
TEST_F(Rectangles, copy_mode_steps_a_quarter_and_covers_the_last_pixel) {
    Commands commands = {gbi::rdp::setOtherMode(copyCycle, 0)};
    commands += gbi::rdp::texRect(0, 0, 40, 40, 0, 0, 0, 0x1000, 0x400, half1, half2);
    scene.run(commands);
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dsdx, 0x400);
    EXPECT_EQ(calls[0].rect, FixedRect(0, 0, 43, 43));
}

// Start values are 10.5 fixed point: s 64 is 2 texels, and ten pixels at 1.0 end at 12. In the
// same row t covers five pixel rows at 0x800, or 2.0, and ends at 10. The flipped rectangle swaps
// the axes, so its top right corner is (0, 10) and its bottom left (5, 0).
TEST_F(Rectangles, texture_coordinates_follow_the_steps_the_flip_and_a_fractional_top) {
    struct Case {
        const char* name;
        std::array<testsupport::GBICommand, 3> rectangle;
        std::vector<float> texcoords;
    };
    const Case cases[] = {
        {"whole pixels", gbi::rdp::texRect(0, 0, 40, 20, 0, 64, 0, 0x400, 0x800, half1, half2),
         {2, 0, 12, 0, 2, 10, 12, 10, 12, 0, 2, 10}},
        {"a fraction in uly starts one row later at dtdy 1.0",
         gbi::rdp::texRect(0, 1, 40, 41, 0, 0, 0, 0x400, 0x400, half1, half2),
         {0, 1, 10, 1, 0, 11, 10, 11, 10, 1, 0, 11}},
        {"flipped: s runs down, t across", gbi::rdp::texRectFlip(0, 0, 40, 20, 0, 0, 0, 0x400, 0x400, half1, half2),
         {0, 0, 0, 10, 5, 0, 5, 10, 0, 10, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.run({c.rectangle[0], c.rectangle[1], c.rectangle[2]});
        EXPECT_EQ(lastTexcoords(), c.texcoords);
    }
}

// The right edge is compared with the scissor's: 1276 lies 4 quarter pixels, one pixel, before
// 1280 and is moved there, while 1270 lies 10 before it and stays. The first run depends on the
// setting being on by default.
TEST_F(Rectangles, fix_lr_with_scissor_widens_only_a_rectangle_that_stops_a_pixel_short) {
    scene.rdp.setScissor(0, 0, 0, 1280, 960, {});
    scene.run({gbi::rdp::fillRect(0, 0, 1276, 100), gbi::rdp::fillRect(0, 0, 1270, 100)});
    std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rect.lrx, 1280);
    EXPECT_EQ(calls[1].rect.lrx, 1270);

    enhancements.fixLRWithScissor = false;
    scene.run({gbi::rdp::fillRect(0, 0, 1276, 100)});
    calls = scene.drawCalls();
    EXPECT_EQ(calls.back().rect.lrx, 1276);
}

// The scissor cuts the rectangle at 200 quarter pixels, which is 50 pixels, so at one texel per
// pixel only s 0 to 50 can be sampled. The combiner has to read a texel for the draw call to be
// given a tile at all.
TEST_F(Rectangles, a_rectangle_partly_outside_the_scissor_bounds_only_its_visible_texels) {
    scene.rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    scene.rdp.setCombine(texelCombine, 0);
    scene.rdp.setScissor(0, 0, 0, 200, 960, {});
    Commands commands;
    commands += gbi::rdp::texRect(0, 0, 400, 40, 0, 0, 0, 0x400, 0x400, half1, half2);
    scene.run(commands);
    const DrawCall& call = scene.state.drawCall;
    ASSERT_GE(call.tileCount, 1u);
    const DrawCallTile& tile = scene.data().callTiles[call.tileIndex];
    EXPECT_EQ(tile.minS, 0);
    EXPECT_EQ(tile.maxS, 50);  // of 100 texels across
    EXPECT_EQ(tile.minT, 0);
    EXPECT_EQ(tile.maxT, 10);
    // The colour area is the rectangle cut by the scissor, whereas the draw area takes the
    // scissor's full height of 960.
    EXPECT_EQ(scene.pair().drawColorArea, FixedRect(0, 0, 200, 40));
    EXPECT_EQ(scene.pair().drawArea, FixedRect(0, 0, 200, 960));
}

// The same rectangle is sent twice and only the flags differ, so the single draw call after the
// second run belongs to that run.
TEST_F(Rectangles, the_window_box_is_dropped_while_the_view_flag_is_on_and_the_card_box_off) {
    scene.h.port.viewFlag = true;
    scene.run({gbi::rdp::fillRect(64, 64, 1215, 895)});
    EXPECT_TRUE(scene.drawCalls().empty());
    scene.h.port.cardBoxFlag = true;
    scene.run({gbi::rdp::fillRect(64, 64, 1215, 895)});
    EXPECT_EQ(scene.drawCalls().size(), 1u);
}

// The right edge is measured from the image's right, 0 + 1280 - 40 = 1240. The left edge has no
// origin and only moves by its offset to 8. The draw call keeps the right origin as well as the
// finished edges.
TEST_F(Rectangles, rectangle_alignment_moves_the_edges_and_records_the_origins) {
    AlignmentRecord alignment;
    alignment.originRight = 1024;
    alignment.offsetLeft = 8;
    alignment.offsetRight = -40;
    scene.rdp.setRectAlign(alignment);
    scene.run({gbi::rdp::fillRect(0, 0, 0, 100)});
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rect, FixedRect(8, 0, 1240, 100));
    EXPECT_EQ(calls[0].rectRightOrigin, 1024);
}

// Positions are in pixels and bounds in quarter pixels: x 10 gives 40, and 20.5 is rounded up to
// 21 and gives 84. The third corner has a NaN and an infinity, which would spoil the bounds if
// they were not skipped. Both calls merge into one draw call, leaving two sets of three corners
// with four floats.
TEST_F(Rectangles, screen_triangles_share_a_draw_call_and_bound_only_their_finite_corners) {
    scene.rdp.setScissor(0, 0, 0, 1280, 960, {});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float positions[12] = {10, 10, 0, 1, 20.5f, 10, 0, 1, nan, std::numeric_limits<float>::infinity(), 0, 1};
    const float texcoords[6] = {};
    const float colors[12] = {};
    scene.rdp.drawScreenTriangles(1, positions, texcoords, colors, 0, 0);
    scene.rdp.drawScreenTriangles(1, positions, texcoords, colors, 0, 0);
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].triangleCount, 2u);
    EXPECT_EQ(scene.pair().projections[0].type, projectionTypeTriangle);
    EXPECT_EQ(scene.pair().drawColorArea, FixedRect(40, 40, 84, 40));
    EXPECT_EQ(scene.data().rectPositions.size(), 24u);
}

// The mask and shift fields all differ, so mixing up s and t would show. The convert value 0x1F3
// is split over the command's two words, four bits in the first and five in the second, and it is
// stored without sign extension although its ninth bit is set.
TEST(RDPCommands, fields_reach_the_rdp_as_the_commands_carry_them) {
    GeometryScene scene{GBIFamily::F3DEX2};
    scene.run({gbi::rdp::setTile(2, 1, 9, 0x100, 5, 3, 2, 4, 6, 1, 7, 8),
               gbi::rdp::setTileSize(5, 4, 8, 252, 124), gbi::rdp::setKeyR(0xFFF, 0x80, 0x40),
               gbi::rdp::setConvert(1, 2, 0x1F3, 4, 5, 6), gbi::rdp::setScissor(2, 4, 8, 400, 200),
               gbi::rdp::setPrimDepth(0x7FFF, 0xFFFF)});
    const TileDescriptor& tile = scene.rdp.tiles[5];
    EXPECT_EQ(tile.fmt, 2);
    EXPECT_EQ(tile.siz, 1);
    EXPECT_EQ(tile.line, 9);
    EXPECT_EQ(tile.tmem, 0x100);
    EXPECT_EQ(tile.palette, 3);
    EXPECT_EQ(tile.cmt, 2);
    EXPECT_EQ(tile.maskt, 4);
    EXPECT_EQ(tile.shiftt, 6);
    EXPECT_EQ(tile.cms, 1);
    EXPECT_EQ(tile.masks, 7);
    EXPECT_EQ(tile.shifts, 8);
    EXPECT_EQ(tile.uls, 4);
    EXPECT_EQ(tile.lrt, 124);
    EXPECT_FLOAT_EQ(scene.rdp.keyCenter[0], 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(scene.rdp.keyScale[0], 0x40 / 255.0f);
    EXPECT_EQ(scene.rdp.convertK, (std::array<int32_t, 6>{1, 2, 0x1F3, 4, 5, 6}));
    EXPECT_EQ(scene.rdp.scissorStack.top().rect, FixedRect(4, 8, 400, 200));
    EXPECT_EQ(scene.rdp.scissorStack.top().mode, 2);
    EXPECT_FLOAT_EQ(scene.rdp.primDepth[0], 1.0f);

    // The key's width is not used.
    const Color centre = scene.rdp.keyCenter;
    scene.run({gbi::rdp::setKeyR(0, 0x80, 0x40)});
    EXPECT_EQ(scene.rdp.keyCenter, centre);
}

// Only the second words of the two followers count: 0x00200000 holds s 0x20 and t 0, and
// 0x04000400 holds both steps. The env colour therefore stays at its default, and the fill colour
// after them still runs, which proves that exactly two commands are taken.
TEST(RDPCommands, a_texture_rectangle_consumes_the_two_commands_after_it_whatever_they_are) {
    GeometryScene scene{GBIFamily::F3DEX2};
    // The two commands would set the env colour if they ran.
    scene.run({gbi::command(0xE4, (40u << 12) | 40u, 0), gbi::rdp::setEnvColor(0x00200000),
               gbi::rdp::setEnvColor(0x04000400), gbi::rdp::setFillColor(7)});
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dsdx, 0x400);
    EXPECT_EQ(scene.data().rectTexcoords[0], 1.0f);  // s 0x20 in 10.5
    EXPECT_EQ(scene.rdp.envColorStack.top(), Color{});
    EXPECT_EQ(scene.rdp.fillColorStack.top(), 7u);
}

// Under these microcodes the command after 0xE4 decides what it means. A fill colour there means
// no rectangle, and it must still run itself. With two half-one commands it becomes a texture
// rectangle that reads its coordinates and steps from them.
TEST(RDPCommands, the_sprite_microcodes_half_zero_draws_only_before_a_half_one) {
    for (const auto& [family, halfOne] :
         {std::pair{GBIFamily::S2DEX, uint8_t{0xB4}}, std::pair{GBIFamily::S2DEX2, uint8_t{0xE1}}}) {
        GeometryScene scene{family};
        scene.run({gbi::command(0xE4, (40u << 12) | 40u, 0), gbi::rdp::setFillColor(7)});
        EXPECT_TRUE(scene.drawCalls().empty());
        EXPECT_EQ(scene.rdp.fillColorStack.top(), 7u);  // not consumed
        scene.run({gbi::command(0xE4, (40u << 12) | 40u, 0), gbi::command(halfOne, 0, 0),
                   gbi::command(halfOne, 0, 0x04000400)});
        EXPECT_EQ(scene.drawCalls().size(), 1u);
    }
}

}  // namespace
}  // namespace Zorv::testing
