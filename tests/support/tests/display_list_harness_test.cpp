/*
 * Checks the harness's command encoders and its record writers against literal values. An encoder
 * returns one command of two 32-bit words, or several commands where the operands spill over, and
 * the tests compare whole words or single bit fields. The record test writes matrices, vertices,
 * lights and sprites into emulated memory and reads them back at fixed offsets. The matrix also
 * goes through the renderer's own decoder, which ties the two sides together.
 */
#include "testsupport/display_list_harness.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "zorv/rsp_matrix.h"

namespace testsupport {
namespace {

// Words built by hand from the commands' bit layouts.
TEST(GBIEncoders, place_each_field_at_its_bits) {
    // One row of the table: a label for failure messages, the encoder's result and the words it
    // should equal.
    struct Case {
        const char* what;
        GBICommand command;
        GBICommand expected;
    };
    // The same triangle differs by microcode in how slots are scaled: slot 3 becomes 6 for F3DEX
    // and F3DEX2, 30 (0x1E) for F3D and 15 (0x0F) for Wave Race. Rectangle corners are in quarter
    // pixels, so 1276 is 319 * 4. G_SETCIMG stores width minus one: 320 becomes 0x13F. The nine
    // bits of k2 are split, four ending the first word and five opening the second.
    // G_SETOTHERMODE_H stores 32 - 20 - 4 = 8 and the length minus one, 3.
    const Case cases[] = {
        {"F3DEX2 G_TRI1 (0, 1, 2)", gbi::f3dex2::triangle(0, 1, 2), {0x05000204, 0}},
        {"F3DEX2 G_TRI2", gbi::f3dex2::triangle2(1, 2, 3, 4, 5, 6), {0x06020406, 0x00080A0C}},
        {"F3DEX G_TRI1 (1, 2, 3)", gbi::f3dex::triangle(1, 2, 3), {0xBF000000, 0x00020406}},
        {"F3D G_TRI1, slots times ten", gbi::f3d::triangle(1, 2, 3), {0xBF000000, 0x000A141E}},
        {"Wave Race G_TRI1, slots times five", gbi::waverace::triangle(1, 2, 3), {0xBF000000, 0x00050A0F}},
        {"G_FILLRECT over 320 x 240", gbi::rdp::fillRect(0, 0, 1276, 956), {0xF64FC3BC, 0}},
        {"G_SETCIMG", gbi::rdp::setColorImage(0, 2, 320, 0x100000), {0xFF10013F, 0x100000}},
        {"G_SETTILE", gbi::rdp::setTile(2, 0, 1, 256, 7, 3, 2, 5, 1, 1, 4, 2), {0xF5400300, 0x07394542}},
        {"G_SETSCISSOR", gbi::rdp::setScissor(2, 0, 4, 1280, 960), {0xED000004, 0x025003C0}},
        {"G_SETCONVERT k2 split", gbi::rdp::setConvert(1, 2, 0x1FF, 3, 4, 5), {0xEC00202F, 0xF80C0805}},
        {"F3D G_VTX 16 at slot 0", gbi::f3d::vertex(16, 0, 0x06000100), {0x04F00000, 0x06000100}},
        {"F3DEX G_VTX 32 at slot 0", gbi::f3dex::vertex(32, 0, 0x100), {0x04008000, 0x100}},
        {"F3DEX2 G_VTX 2 ending at 4", gbi::f3dex2::vertex(2, 2, 0x100), {0x01002008, 0x100}},
        {"F3DEX2 G_DL branch", gbi::f3dex2::displayList(0x06000000, false), {0xDE010000, 0x06000000}},
        {"F3DEX2 G_MOVEMEM lights", gbi::f3dex2::moveMem(10, 48, 0x200), {0xDC00060A, 0x200}},
        {"F3DEX2 G_SETOTHERMODE_H 4 bits at 20", gbi::f3dex2::setOtherModeH(20, 4, 0x300000), {0xE3000803, 0x300000}},
        {"F3DEX2 G_TEXTURE on", gbi::f3dex2::texture(0xFFFF, 0x8000, 1, 2, 1), {0xD7000A02, 0xFFFF8000}},
        {"GE007 G_TRI4 (1, 2, 3)", gbi::f3d::triangle4({{1, 2, 3}}), {0xB1000003, 0x21}},
        {"control: extended opcode 0x64", gbi::ext::enable(0xE0, 0x64), {0xE05A6F72, 0x10000064}},
        {"extended refresh rate", gbi::ext::setRefreshRate(0x64, 30), {0x64000009, 30}},
        {"extended wrap", gbi::ext::setInterpolationWrap(0x64, -4, 8), {0x64000032, 0xFFFC0008}},
    };
    for (const Case& c : cases) {
        // Names the row in any failure; the EXPECT checks let the loop go on to the rest.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.command.w0, c.expected.w0) << std::hex << c.command.w0;
        EXPECT_EQ(c.command.w1, c.expected.w1) << std::hex << c.command.w1;
    }
}

TEST(GBIEncoders, multi_command_forms_carry_their_operands_in_the_following_words) {
    // The first command holds the lower right corner in w0 (44 is 0x2C, 48 is 0x30) and the tile
    // and upper left corner in w1. The next two carry the texture start and the steps as signed
    // halves: -32 is 0xFFE0 and -0x400 is 0xFC00.
    const auto rectangle = gbi::rdp::texRect(4, 8, 44, 48, 1, -32, 64, 0x400, -0x400, 0xE1, 0xF1);
    EXPECT_EQ(rectangle[0].w0, 0xE402C030u);
    EXPECT_EQ(rectangle[0].w1, 0x01004008u);
    EXPECT_EQ(rectangle[1].w0 >> 24, 0xE1u);
    EXPECT_EQ(rectangle[1].w1, 0xFFE00040u);
    EXPECT_EQ(rectangle[2].w0 >> 24, 0xF1u);
    EXPECT_EQ(rectangle[2].w1, 0x0400FC00u);

    // The first command's w1 packs both origins, the flag 0x80 and the tile 3. The corners follow
    // as signed halves, so -4 is 0xFFFC and 1280 by 960 is 0x050003C0.
    const auto extended = gbi::ext::texRect(0x64, 3, 0x800, 0x400, true, -4, 8, 1280, 960, 0, 0, 0x400, 0x400);
    EXPECT_EQ(extended[0].w0, 0x64000002u);
    EXPECT_EQ(extended[0].w1, (0x400u << 15) | (0x800u << 3) | 0x80 | 3);
    EXPECT_EQ(extended[1].w0, 0xFFFC0008u);
    EXPECT_EQ(extended[1].w1, 0x050003C0u);

    gbi::ext::GroupSettings settings;
    settings.tc = 3;
    settings.lookAt = 1;
    settings.edit = 1;
    const auto group = gbi::ext::matrixGroup(0x64, 0xAB, true, false, settings);
    EXPECT_EQ(group[0].w1, 0xABu);
    // A shift binds tighter than &, so each check shifts the field down first and then masks it.
    EXPECT_EQ(group[1].w0 >> 22 & 3, 3u);
    EXPECT_EQ(group[1].w0 >> 24 & 3, 1u);
    EXPECT_EQ(group[1].w0 >> 19 & 1, 1u);
    EXPECT_EQ(group[1].w0 & 7, 0x5u);  // push, modelview, mode 1
}

TEST(GBIEncoders, refuse_values_that_do_not_fit_their_fields) {
    // The count is stored minus one in four bits, so 16 is the most that fits.
    EXPECT_THROW(gbi::f3d::vertex(17, 0, 0), std::invalid_argument);
    EXPECT_THROW(gbi::f3d::triangle(26, 0, 0), std::invalid_argument);  // 260 is no byte
    // A coordinate has 12 bits, which end at 4095.
    EXPECT_THROW(gbi::rdp::fillRect(4096, 0, 0, 0), std::invalid_argument);
    // Four bits from bit 30 would run past the 32-bit word.
    EXPECT_THROW(gbi::f3dex2::setOtherModeL(30, 4, 0), std::invalid_argument);
    // The offset is stored in units of 8 (48 becomes 6 in the table above), and 4 is no whole
    // unit.
    EXPECT_THROW(gbi::f3dex2::moveMem(8, 4, 0), std::invalid_argument);
    // The operand is a signed half, which ends at 32767.
    EXPECT_THROW(gbi::ext::setInterpolationWrap(0x64, 70000, 0), std::invalid_argument);
    EXPECT_THROW(gbi::ext::texRect(0x64, 0, 0x10, 0, false, 0, 0, 0, 0, 0, 0, 0, 0), std::invalid_argument);
    EXPECT_THROW(gbi::ext::stack(0x64, 43), std::invalid_argument);
}

TEST(PhysicalRdram, records_lie_at_their_console_offsets) {
    PhysicalRdram rdram;
    // Each value is a multiple of 1/65536, so the 16.16 format holds it exactly and the decoded
    // floats can be compared without a tolerance.
    const float matrix[4][4] = {{1.5f, -2.25f, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.0f / 65536, 0}, {100, -7.5f, 3, 1}};
    rdram.writeFixedMatrix(0x1000, matrix);
    EXPECT_EQ(rdram.read16(0x1000), 1u);       // integer half of [0][0]
    EXPECT_EQ(rdram.read16(0x1002), 0xFFFDu);  // -2.25 is -3 + 0.75
    // The sixteen fraction halves start 0x20 bytes after the integer halves. This is the 0.75 of
    // [0][1], as 0.75 * 65536 = 0xC000.
    EXPECT_EQ(rdram.read16(0x1022), 0xC000u);
    EXPECT_EQ(rdram.read16(0x1018), 100u);  // [3][0], a translation's x, is the thirteenth half
    const Zorv::Matrix4x4 decoded = Zorv::decodeFixedMatrix(rdram.base() + 0x1000);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_EQ(decoded[r][c], matrix[r][c]) << r << "," << c;
    }

    // Position comes first, the texture coordinates sit at 8 and 10, and the four colour bytes end
    // the 16-byte record. The -64 is stored as 0xFFC0.
    rdram.writeVertex(0x2000, {-1, 2, 3, 0, 32, -64, 0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(rdram.read16(0x2000), 0xFFFFu);
    EXPECT_EQ(rdram.read16(0x200A), 0xFFC0u);
    EXPECT_EQ(rdram.read8(0x200C), 0x11u);
    EXPECT_EQ(rdram.read8(0x200F), 0x44u);

    // Each triple takes four halves, so the second one starts at offset 8.
    rdram.writeViewport(0x3000, {640, 480, 511}, {640, 480, 511});
    EXPECT_EQ(rdram.read16(0x3004), 511u);
    EXPECT_EQ(rdram.read16(0x3008), 640u);

    // The colour is stored twice, at 0 and at 4, so offset 5 is the second copy's 128. The
    // direction follows at 8, where -127 is the byte 0x81.
    rdram.writeDirectionalLight(0x4000, {255, 128, 0}, {0, 127, -127});
    EXPECT_EQ(rdram.read8(0x4005), 128u);
    EXPECT_EQ(rdram.read8(0x400A), 0x81u);

    ObjectSprite sprite;
    // The size has five fraction bits, so 40 texels are stored as 1280.
    sprite.imageW = 40 << 5;
    sprite.imageFlags = 0x11;
    rdram.writeObjectSprite(0x5000, sprite);
    EXPECT_EQ(rdram.read16(0x5004), 40u << 5);
    EXPECT_EQ(rdram.read8(0x5017), 0x11u);

    // The fields lie at 0x10 and 0x1E, the latter being the last half of a 32-byte span.
    Background background;
    background.imagePtr = 0x06001000;
    background.tmemHOrScaleH = 96;
    rdram.writeBackground(0x6000, background);
    EXPECT_EQ(rdram.read32(0x6010), 0x06001000u);
    EXPECT_EQ(rdram.read16(0x601E), 96u);
}

}  // namespace
}  // namespace testsupport
