// The extended GBI: switching it on with the control command, and its commands as display lists
// carry them.

#include <gtest/gtest.h>

#include <type_traits>

#include "geometry_scene.h"

namespace Zorv::testing {
namespace {

constexpr uint8_t noop = 0xE0;  // F3DEX2 numbering
constexpr uint8_t ext = 0x64;

// One command after another (GCC's bounds check misreads a range insert of these arrays).
template <class... Parts>
Commands sequence(const Parts&... parts) {
    Commands commands;
    const auto add = [&commands](const auto& part) {
        if constexpr (std::is_same_v<std::decay_t<decltype(part)>, testsupport::GBICommand>) {
            commands.push_back(part);
        } else {
            for (const testsupport::GBICommand& c : part) commands.push_back(c);
        }
    };
    (add(parts), ...);
    return commands;
}

class ExtendedGBI : public ::testing::Test {
protected:
    GeometryScene scene{GBIFamily::F3DEX2};
};

TEST_F(ExtendedGBI, its_opcode_reaches_the_family_table_until_the_control_command_enables_it) {
    scene.run({gbi::ext::setRefreshRate(ext, 30), gbi::command(noop, 0x123456, 0x10000064),
               gbi::ext::setRefreshRate(ext, 30)});
    EXPECT_EQ(scene.state.refreshRateOverride, 0xFFFF);

    scene.run({gbi::command(noop, gbi::ext::marker, 0x10000064), gbi::ext::setRefreshRate(ext, 30)});
    EXPECT_EQ(scene.state.refreshRateOverride, 30);

    // An index past the table is ignored and consumes nothing.
    scene.run({gbi::ext::command(ext, 52), gbi::rdp::setFillColor(7), gbi::ext::disable(noop),
               gbi::ext::setRefreshRate(ext, 60)});
    EXPECT_EQ(scene.rdp.fillColorStack.top(), 7u);
    EXPECT_EQ(scene.state.refreshRateOverride, 30);
}

TEST_F(ExtendedGBI, the_probe_writes_the_word_1_and_nothing_beyond_the_console_memory) {
    scene.run({gbi::ext::probe(noop, 0x300000), gbi::ext::probe(noop, 0x0FFFFFFC)});
    EXPECT_EQ(scene.h.rdram.read32(0x300000), 1u);
    EXPECT_EQ(scene.h.rdram.read32(0x7FFFFC), 0u);
}

TEST_F(ExtendedGBI, settings_of_the_frame_and_the_rdp_take_their_operands) {
    scene.run(sequence(gbi::ext::enable(noop, ext),
                       gbi::ext::setScissorAlign(ext, 0x800, 1024, -4, 8, -12, 16, 4, 8, 0xFFFF, 0xFFFF),
                       gbi::ext::setRectAlign(ext, 0, 1024, 4, -8, 12, -16), gbi::ext::setDitherNoiseStrength(ext, 512),
                       gbi::ext::setInterpolationWrap(ext, -8, 400), gbi::ext::setRectangleKind(ext, 3),
                       gbi::ext::forceTrueBilerp(ext, 2), gbi::ext::setRDRAMExtended(ext, true),
                       gbi::ext::setRenderToRAM(ext, 1)));
    const AlignmentRecord& scissor = scene.rdp.scissorAlignment;
    EXPECT_EQ(scissor.originRight, 1024);
    EXPECT_EQ(scissor.offsetLeft, -4);
    EXPECT_EQ(scissor.offsetBottom, 16);
    EXPECT_EQ(scissor.minX, 4);
    EXPECT_EQ(scissor.minY, 8);
    EXPECT_EQ(scissor.maxX, 65535);
    EXPECT_EQ(scissor.maxY, 65535);
    const AlignmentRecord& rect = scene.rdp.rectAlignment;
    EXPECT_EQ(rect.originLeft, 0);
    EXPECT_EQ(rect.offsetTop, -8);
    EXPECT_EQ(rect.offsetRight, 12);
    EXPECT_EQ(rect.maxX, INT32_MAX);
    EXPECT_FLOAT_EQ(scene.state.ditherNoiseStrength, 0.5f);
    EXPECT_FLOAT_EQ(scene.state.interpolationWrap.s, -2.0f);
    EXPECT_FLOAT_EQ(scene.state.interpolationWrap.t, 100.0f);
    EXPECT_EQ(scene.rdp.rectangleKind, 3);
    EXPECT_EQ(scene.rdp.extendedFlags, 2u << RDP::trueBilerpShift);
    EXPECT_TRUE(scene.state.extendedRDRAMAddressing);
    EXPECT_EQ(scene.state.renderToRAMOverride, 1);
}

TEST_F(ExtendedGBI, a_flipped_texture_rectangle_keeps_the_origin_of_the_unflipped_one) {
    scene.run(sequence(gbi::ext::enable(noop, ext),
                       gbi::ext::texRect(ext, 0, 0x400, 0x400, false, 0, 0, 40, 20, 0, 0, 0x400, 0x400),
                       gbi::ext::texRect(ext, 0, 0x400, 0x400, true, 0, 0, 40, 20, 0, 0, 0x400, 0x400),
                       gbi::rdp::setFillColor(9)));  // after the commands each consumes
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const DrawCall& call : calls) {
        EXPECT_EQ(call.rectLeftOrigin, 0x400);
        EXPECT_EQ(call.rect, FixedRect(1280, 0, 1320, 20));  // a quarter of 320 pixels, in 10.2
    }
    const std::vector<float>& texcoords = scene.data().rectTexcoords;
    ASSERT_EQ(texcoords.size(), 24u);
    EXPECT_EQ(texcoords[2], 10.0f);  // upper-right: s across
    EXPECT_EQ(texcoords[15], 10.0f);  // flipped upper-right: t across
    EXPECT_EQ(scene.rdp.fillColorStack.top(), 9u);
}

// The console viewport's translate x takes the origin's share of the colour image's width
// (origin x 320 / 256 quarter pixels) and the offset; y takes only its offset.
TEST_F(ExtendedGBI, a_viewport_after_the_viewport_alignment_moves_by_its_origin_and_offsets) {
    const struct {
        uint32_t origin;
        int32_t dx, dy;
        float x, y;
    } cases[] = {
        {0x800, 0, 0, 160.0f, 120.0f},     // no origin, no offset: as the console reads it
        {0x800, 8, -4, 162.0f, 119.0f},    // offsets alone
        {0, -8, 12, 158.0f, 123.0f},       // the left edge adds nothing
        {0x400, -8, 12, 478.0f, 123.0f},   // the right edge: 1280 quarter pixels
        {0x200, 0, 0, 320.0f, 120.0f},     // the middle
    };
    scene.h.rdram.writeViewport(GeometryScene::viewportAddress, {640, 480, 511}, {640, 480, 511});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        scene.run(sequence(gbi::ext::enable(noop, ext), gbi::ext::setViewportAlign(ext, c.origin, c.dx, c.dy),
                           gbi::f3dex2::moveMem(8, 0, GeometryScene::viewportAddress)));
        const RSPViewport& viewport = scene.rsp.viewport();
        EXPECT_FLOAT_EQ(viewport.translate[0], c.x);
        EXPECT_FLOAT_EQ(viewport.translate[1], c.y);
        EXPECT_FLOAT_EQ(viewport.scale[0], 160.0f);
        EXPECT_EQ(scene.rsp.viewportOrigins[0], c.origin);
    }

    // The alignment lasts one frame: after a full sync the same viewport is read unaligned.
    scene.run({gbi::rdp::fullSync(), gbi::f3dex2::moveMem(8, 0, GeometryScene::viewportAddress)});
    EXPECT_FLOAT_EQ(scene.rsp.viewport().translate[0], 160.0f);
    EXPECT_EQ(scene.rsp.viewportOrigins[0], 0x800);
}

TEST_F(ExtendedGBI, the_stack_commands_push_and_pop_their_state) {
    scene.rdp.setEnvColor(0xFF0000FF);
    scene.run({gbi::ext::enable(noop, ext), gbi::ext::stack(ext, 31), gbi::rdp::setEnvColor(0x00FF00FF)});
    EXPECT_EQ(scene.rdp.envColorStack.depth, 2u);
    scene.run({gbi::ext::stack(ext, 32)});
    EXPECT_EQ(scene.rdp.envColorStack.depth, 1u);
    EXPECT_EQ(scene.rdp.envColorStack.top(), (Color{1, 0, 0, 1}));
}

}  // namespace
}  // namespace Zorv::testing
