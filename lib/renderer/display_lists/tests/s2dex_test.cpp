// The sprite microcodes' objects and backgrounds, from their records in RDRAM to the loads and
// texture rectangles they make.

#include <gtest/gtest.h>

#include "geometry_scene.h"

namespace Zorv::testing {
namespace {

// RDRAM address of the first record a test writes. A second record goes 64 bytes further on, clear
// of the first, since the longest record written here ends at byte 36.
constexpr uint32_t recordAddress = 0x30000;
constexpr uint32_t imageAddress = 0x200000;

// The defaults describe a 32 x 32 image of 16-bit texels drawn at (10, 10): 40 / 4 = 10 pixels,
// and 32 * 32 is 32 texels with five fraction bits. A scale of 1024 draws one texel a pixel;
// larger values shrink the image.
struct SpriteRecord {
    int16_t objX = 40;  // 10.2
    uint16_t scaleW = 1024;
    uint16_t imageW = 32 * 32;  // 10.5
    int16_t objY = 40;
    uint16_t scaleH = 1024;
    uint16_t imageH = 32 * 32;
    // Counted in 64-bit words: 32 texels of 2 bytes are 64 bytes, which is 8 words.
    uint16_t imageStride = 8;
    uint16_t imageAdrs = 0;
    uint8_t imageFmt = 0;
    uint8_t imageSiz = 2;
    uint8_t imagePal = 0;
    uint8_t imageFlags = 0;
};

// The defaults cover the whole screen with an image of the same size: 1280 / 4 = 320 columns and
// 960 / 4 = 240 rows. imageX has five fraction bits, unlike the sizes and the frame position,
// which have two.
struct BackgroundRecord {
    uint16_t imageX = 0;
    uint16_t imageW = 1280;  // 10.2
    int16_t frameX = 0;
    uint16_t frameW = 1280;
    uint16_t imageY = 0;
    uint16_t imageH = 960;
    int16_t frameY = 0;
    uint16_t frameH = 960;
    uint32_t image = imageAddress;
    uint8_t imageFmt = 0;
    uint8_t imageSiz = 2;
    uint16_t imageFlip = 0;
    // These two halfwords have two meanings. The copied background reads the height as the rows of
    // one TMEM fill in quarter rows, while the scaled background takes 1024 as one image texel a
    // pixel.
    uint16_t scaleOrTmemW = 1024;
    uint16_t scaleOrTmemH = 1024;
};

class S2DEXObjects : public ::testing::Test {
protected:
    testsupport::PhysicalRdram& rdram() { return scene.h.rdram; }

    // Stores the fields at their offsets in the record, big-endian, through the RDRAM helpers, so
    // the C++ layout of SpriteRecord doesn't matter. The halfwords at offsets 6 and 14 are left as
    // they were.
    void writeSprite(uint32_t a, const SpriteRecord& r) {
        rdram().write16(a, static_cast<uint16_t>(r.objX));
        rdram().write16(a + 2, r.scaleW);
        rdram().write16(a + 4, r.imageW);
        rdram().write16(a + 8, static_cast<uint16_t>(r.objY));
        rdram().write16(a + 10, r.scaleH);
        rdram().write16(a + 12, r.imageH);
        rdram().write16(a + 16, r.imageStride);
        rdram().write16(a + 18, r.imageAdrs);
        rdram().write8(a + 20, r.imageFmt);
        rdram().write8(a + 21, r.imageSiz);
        rdram().write8(a + 22, r.imagePal);
        rdram().write8(a + 23, r.imageFlags);
    }

    // A tile load of 16 texels into TMEM word 0, status word 0.
    void writeTextureLoad(uint32_t a, uint32_t flag, uint32_t mask) {
        rdram().write32(a, 0x34);
        rdram().write32(a + 4, imageAddress);
        rdram().write16(a + 8, 0);
        // The last column, one less than the 16 texels loaded. The recorded load gives it back as
        // 15 * 4 in quarter texels.
        rdram().write16(a + 10, 15);
        rdram().write16(a + 12, 0x800);
        rdram().write16(a + 14, 0);
        // The flag is compared with the status word under the mask, and a load that goes ahead
        // stores the flag's masked bits there.
        rdram().write32(a + 16, flag);
        rdram().write32(a + 20, mask);
    }

    // Writes the fields both kinds of background share. The halfwords at offsets 20 and 24 are not
    // written.
    void writeBackground(uint32_t a, const BackgroundRecord& r) {
        rdram().write16(a, r.imageX);
        rdram().write16(a + 2, r.imageW);
        rdram().write16(a + 4, static_cast<uint16_t>(r.frameX));
        rdram().write16(a + 6, r.frameW);
        rdram().write16(a + 8, r.imageY);
        rdram().write16(a + 10, r.imageH);
        rdram().write16(a + 12, static_cast<uint16_t>(r.frameY));
        rdram().write16(a + 14, r.frameH);
        rdram().write32(a + 16, r.image);
        rdram().write8(a + 22, r.imageFmt);
        rdram().write8(a + 23, r.imageSiz);
        rdram().write16(a + 26, r.imageFlip);
        rdram().write16(a + 28, r.scaleOrTmemW);
        rdram().write16(a + 30, r.scaleOrTmemH);
        // Clears the word that follows the 32 bytes of fields.
        rdram().write32(a + 32, 0);
    }

    // Adds the comparison as 0 or 1, so that loads of other types in the same frame stay out of
    // the band counts.
    uint32_t tileLoads() {
        uint32_t count = 0;
        for (const LoadOperation& load : scene.data().loadOperations) count += load.type == loadTypeTile;
        return count;
    }

    // Built anew for each test, because the framework makes a new fixture object per test. RDRAM,
    // the object status and the recorded loads therefore carry nothing over.
    GeometryScene scene{GBIFamily::S2DEX};
};

// The first command is skipped, as all ones under the mask equal 0xFFFF. The second finds 0xFFFF
// instead of 0x1234, loads, and replaces the low half of the status. The third repeats it and now
// matches, so one load remains.
TEST_F(S2DEXObjects, a_texture_load_whose_flag_already_matches_the_status_loads_nothing) {
    writeTextureLoad(recordAddress, 0xFFFF, 0xFFFF);  // the status starts all ones
    writeTextureLoad(recordAddress + 64, 0x1234, 0xFFFF);
    scene.run({gbi::s2dex::objectLoadTexture(24, recordAddress), gbi::s2dex::objectLoadTexture(24, recordAddress + 64),
               gbi::s2dex::objectLoadTexture(24, recordAddress + 64)});
    ASSERT_EQ(scene.data().loadOperations.size(), 1u);
    const LoadOperation& load = scene.data().loadOperations[0];
    EXPECT_EQ(load.tileIndex, 7);
    EXPECT_EQ(load.texture.address, imageAddress);
    EXPECT_EQ(load.texture.width, 16);
    EXPECT_EQ(load.lrs, 15 * 4);
    // Only the masked low half changed; the upper half keeps its initial ones.
    EXPECT_EQ(scene.rsp.objectTextureStatus[0], 0xFFFF1234u);
}

// Both moves pass a size of 24 bytes, but the one at index 2 may change only the last two words.
// The first fills all six words with patterns that tell them apart, so a move that ran too far
// would show in words 0 to 3.
TEST_F(S2DEXObjects, moving_the_matrix_part_2_replaces_only_the_position_and_base_scales) {
    for (uint32_t i = 0; i < 6; i++) rdram().write32(recordAddress + 4 * i, 0x11111111 * (i + 1));
    for (uint32_t i = 0; i < 6; i++) rdram().write32(recordAddress + 64 + 4 * i, 0xA0A0A0A0 + i);
    scene.run({gbi::s2dex::objectMoveMem(0, 24, recordAddress), gbi::s2dex::objectMoveMem(2, 24, recordAddress + 64)});
    // Reads a big-endian word out of the matrix bytes, which are stored reversed within each
    // 32-bit word. For offset 0 it takes bytes 3, 2, 1 and 0, from the highest to the lowest.
    const auto word = [this](uint32_t o) {
        const uint8_t* m = scene.rsp.objectMatrix.data();
        return (uint32_t{m[o ^ 3]} << 24) | (uint32_t{m[(o + 1) ^ 3]} << 16) | (uint32_t{m[(o + 2) ^ 3]} << 8) |
               m[(o + 3) ^ 3];
    };
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(word(4 * i), 0x11111111 * (i + 1)) << i;
    EXPECT_EQ(word(16), 0xA0A0A0A0u);
    EXPECT_EQ(word(20), 0xA0A0A0A1u);
}

// At scale 2048 the 32 columns cover 16 pixels, or 64 quarter pixels, while the 32 rows keep their
// full 128. The second record differs only in its scaleW of 0, so the single draw call must come
// from the first.
TEST_F(S2DEXObjects, a_rectangle_object_draws_its_image_at_its_scale_and_a_zero_scale_draws_nothing) {
    SpriteRecord sprite;
    sprite.scaleW = 2048;  // half size across
    writeSprite(recordAddress, sprite);
    sprite.scaleW = 0;
    writeSprite(recordAddress + 64, sprite);
    scene.run({gbi::s2dex::objectRectangle(recordAddress), gbi::s2dex::objectRectangle(recordAddress + 64)});
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rect, FixedRect(40, 40, 40 + 64, 40 + 128));
    // Two texels a pixel, with ten fraction bits.
    EXPECT_EQ(calls[0].dsdx, 2048);
    // The last texel of 32, in quarter texels.
    EXPECT_EQ(scene.rdp.tiles[0].lrs, 31 * 4);
    EXPECT_EQ(scene.rdp.tiles[0].cms, 2);  // clamped
}

// The object covers 64 x 32 pixels from (16, 16), with margins 16 pixels wide to its left and
// above it. With viewFlag set, three more rectangles follow: left, top and corner.
TEST_F(S2DEXObjects, the_card_frame_tile_fills_the_margins_of_the_widened_screen) {
    SpriteRecord sprite;
    sprite.objX = 64;
    sprite.objY = 64;
    sprite.imageW = 64 * 32;
    sprite.imageFmt = 2;
    sprite.imageSiz = 0;
    writeSprite(recordAddress, sprite);
    scene.h.port.viewFlag = true;
    scene.run({gbi::rdp::setScissor(0, 64, 64, 1000, 900), gbi::s2dex::objectRectangle(recordAddress)});
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 4u);
    const FixedRect rects[4] = {{64, 64, 320, 192}, {0, 64, 64, 192}, {64, 0, 320, 64}, {0, 0, 64, 64}};
    // The margins continue the pattern as if the tile repeated. Its last 16 columns start at 64 -
    // 16 = 48 and its last 16 rows at 32 - 16 = 16.
    const float starts[4][2] = {{0, 0}, {48, 0}, {0, 16}, {48, 16}};
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].rect, rects[i]);
        EXPECT_EQ(calls[i].rectKind, 1);
        EXPECT_EQ(calls[i].scissor, FixedRect(0, 0, 1280, 960));
        // A rectangle has six vertices of two coordinates, so the first vertex of rectangle i is
        // at 12 * i.
        EXPECT_EQ(scene.data().rectTexcoords[12 * i], starts[i][0]);
        EXPECT_EQ(scene.data().rectTexcoords[12 * i + 1], starts[i][1]);
    }
    // The wider scissor and the rectangle kind hold for these draws only; what the display list
    // set must be back for the commands that follow.
    EXPECT_EQ(scene.rdp.rectangleKind, 0);
    EXPECT_EQ(scene.rdp.scissorStack.top().rect, FixedRect(64, 64, 1000, 900));
}

TEST_F(S2DEXObjects, a_sprite_object_is_two_screen_triangles) {
    writeSprite(recordAddress, {});
    // The identity matrix.
    rdram().write32(recordAddress + 64, 0x10000);
    // Together with the word at offset 0 this is the diagonal, 1.0 in 16.16. The other two terms
    // and the position are not written and count as zero.
    rdram().write32(recordAddress + 76, 0x10000);
    rdram().write16(recordAddress + 84, 1024);
    rdram().write16(recordAddress + 86, 1024);
    // The matrix has to be moved in first, since the sprite is placed through it.
    scene.run({gbi::s2dex::objectMoveMem(0, 24, recordAddress + 64), gbi::s2dex::objectSprite(recordAddress)});
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].triangleCount, 2u);
    EXPECT_EQ(scene.pair().projections[0].type, projectionTypeTriangle);
    const std::vector<float>& p = scene.data().rectPositions;
    ASSERT_EQ(p.size(), 24u);
    // Positions have four floats a vertex, and the first three vertices are one triangle: the
    // corners (10, 10), (42, 10) and (10, 42) of a 32 x 32 image at pixel 10.
    EXPECT_EQ((std::vector<float>{p[0], p[1], p[4], p[5], p[8], p[9]}), (std::vector<float>{10, 10, 42, 10, 10, 42}));
    EXPECT_EQ(scene.pair().drawColorArea, FixedRect(40, 40, 168, 168));
}

TEST_F(S2DEXObjects, a_background_of_4096_columns_is_skipped_with_ten_messages_at_most) {
    BackgroundRecord record;
    record.imageW = 4096;
    writeBackground(recordAddress, record);
    ::testing::internal::CaptureStderr();
    // One command more than the limit, so that the eleventh skip must stay silent.
    scene.run(Commands(11, gbi::s2dex::backgroundCopy(recordAddress)));
    const std::string err = ::testing::internal::GetCapturedStderr();
    size_t count = 0;
    // The first search wants the whole line, which checks the reported sizes; the later ones count
    // by its beginning. Starting at `at + 1` keeps a search from finding the same message again.
    for (size_t at = err.find("[zorv] background object skipped: image 4096x960 frame 1280x960 size 2\n");
         at != std::string::npos; at = err.find("[zorv] background object skipped", at + 1)) {
        count++;
    }
    EXPECT_EQ(count, 10u);
    EXPECT_TRUE(scene.drawCalls().empty());
}

// Six rows of 640 bytes take 3840 of TMEM's 4096 bytes, and 240 rows make 40 such bands.
TEST_F(S2DEXObjects, a_copied_16_bit_background_loads_and_draws_one_band_per_tmem_fill) {
    BackgroundRecord record;
    record.scaleOrTmemH = 24;  // six rows
    // The image address is translated once, also while segment 0 is not 0.
    record.image = 0x01000000;
    writeBackground(recordAddress, record);
    // Segment 0 becomes 0x1000, hence the record address is passed less that amount. Segment 1
    // points at the image, so 0x01000000 becomes imageAddress; a second translation would add
    // 0x1000 again.
    scene.run({gbi::f3d::moveWord(6, 0, 0x1000), gbi::f3d::moveWord(6, 4, imageAddress),
               gbi::s2dex::backgroundCopy(recordAddress - 0x1000)});
    EXPECT_EQ(tileLoads(), 40u);
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 40u);
    // The lower right corner names the last pixel: column 319 is 1276 and row 5 is 20. The last
    // band starts at row 39 * 6 = 234, or 936.
    EXPECT_EQ(calls[0].rect, FixedRect(0, 0, 1276, 20));
    EXPECT_EQ(calls[39].rect, FixedRect(0, 936, 1276, 956));
    EXPECT_EQ(scene.data().loadOperations[0].texture.address, imageAddress);
    // The second band's load starts at row 6, in quarter rows.
    EXPECT_EQ(scene.data().loadOperations[1].ult, 24);
}

TEST_F(S2DEXObjects, a_fixed_point_background_outside_the_scissor_loads_and_draws_nothing) {
    BackgroundRecord record;
    // Column 1400 lies to the right of the scissor, which ends at column 320.
    record.frameX = 1400 * 4;
    writeBackground(recordAddress, record);
    scene.run({gbi::rdp::setScissor(0, 0, 0, 1280, 960), gbi::s2dex::background1Cycle(recordAddress)});
    EXPECT_TRUE(scene.data().loadOperations.empty());
    EXPECT_TRUE(scene.drawCalls().empty());

    record.frameX = 0;
    writeBackground(recordAddress, record);
    scene.run({gbi::s2dex::background1Cycle(recordAddress)});
    // 39 bands cover 234 rows and the last one the remaining 5. The first run recorded no load, so
    // the count belongs to this run alone.
    EXPECT_EQ(tileLoads(), 40u);  // six rows a band, 239 rows
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 40u);
    EXPECT_EQ(calls[0].rect, FixedRect(0, 0, 1276, 24));
    EXPECT_EQ(calls.back().rect.lry, 956);
}

// From column 16, the 64-column image has 48 columns left, which is the first piece, 192 quarter
// pixels wide. A full 64 columns follow up to 448, then the 16 columns still missing from 128.
TEST_F(S2DEXObjects, a_scaled_background_wider_than_its_image_starts_later_pieces_at_column_0) {
    BackgroundRecord record;
    record.imageW = 64 * 4;
    record.imageH = 32 * 4;
    record.imageX = 16 << 5;  // starts at column 16
    record.frameW = 128 * 4;  // 128 columns to cover
    record.frameH = 16 * 4;
    record.imageFmt = 2;
    record.imageSiz = 1;
    writeBackground(recordAddress, record);
    scene.run({gbi::s2dex::background1Cycle(recordAddress)});
    const std::vector<DrawCall> calls = scene.drawCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rect, FixedRect(0, 0, 192, 64));
    EXPECT_EQ(calls[1].rect, FixedRect(192, 0, 448, 64));
    EXPECT_EQ(calls[2].rect, FixedRect(448, 0, 512, 64));
    const std::vector<float>& texcoords = scene.data().rectTexcoords;
    ASSERT_EQ(texcoords.size(), 36u);
    // First s coordinate of each piece, 12 floats apart: only the first piece begins at the
    // record's imageX.
    EXPECT_EQ(texcoords[0], 16.0f);
    EXPECT_EQ(texcoords[12], 0.0f);
    EXPECT_EQ(texcoords[24], 0.0f);
    // The flag is set back once the background is done, so later rectangles are not taken for part
    // of it.
    EXPECT_EQ(scene.rdp.backgroundDrawing, 0);
}

// One texel of 4 bits is half a byte, which comes to 0 in whole bytes. Such an image has no row to
// load, so nothing may be drawn from it.
TEST_F(S2DEXObjects, a_scaled_background_whose_rows_round_to_no_bytes_draws_nothing) {
    BackgroundRecord record;
    record.imageW = 4;  // one 4-bit texel a row
    record.imageFmt = 2;
    record.imageSiz = 0;
    writeBackground(recordAddress, record);
    scene.run({gbi::s2dex::background1Cycle(recordAddress)});
    EXPECT_TRUE(scene.drawCalls().empty());
}

}  // namespace
}  // namespace Zorv::testing
