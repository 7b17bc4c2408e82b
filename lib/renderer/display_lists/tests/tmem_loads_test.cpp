// TMEM loads: what the commands record and check against the framebuffers, and the replays that
// lay the recorded bytes out as the console's TMEM holds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "geometry_scene.h"
#include "zorv/renderer_settings.h"
#include "zorv/user_configuration.h"

namespace Zorv::testing {
namespace {

// Holds the texels the loads read, apart from the framebuffer tests, which load from the colour
// image.
constexpr uint32_t imageAddress = 0x200000;

// A load command only records a LoadOperation; the bytes reach rdp.tmem when that record is
// replayed. Most tests therefore call the RDP directly, replay the last record and compare TMEM
// with the image.
class TMEMLoads : public ::testing::Test {
protected:
    // Console bytes of the image: byte i is `first + i`.
    void writeImage(uint32_t count, uint8_t first = 1) {
        // The cast wraps values after 255, so bytes are distinct only in images of up to 256
        // bytes.
        for (uint32_t i = 0; i < count; i++) scene.h.rdram.write8(imageAddress + i, static_cast<uint8_t>(first + i));
    }
    uint8_t imageByte(uint32_t i) const { return scene.h.rdram.read8(imageAddress + i); }

    // Replays the last recorded load into TMEM.
    void replayLast() {
        // A failed assertion here returns from this helper only; the test itself goes on.
        ASSERT_FALSE(loads().empty());
        const LoadOperation& load = loads().back();
        switch (load.type) {
            case loadTypeTile:
                rdp.replayTileLoad(load.tile, load.texture, false);
                break;
            case loadTypeBlock:
                rdp.replayBlockLoad(load.tile, load.texture, false);
                break;
            default:
                // Any type other than tile or block is replayed as a palette.
                rdp.replayTLUTLoad(load.tile, load.texture, false);
                break;
        }
    }
    const std::vector<LoadOperation>& loads() { return scene.data().loadOperations; }

    GeometryScene scene{GBIFamily::F3DEX2};
    // Declared after the scene, which must exist before the reference is bound.
    RDP& rdp = scene.rdp;
};

// R and G go to the lower half, B and A to the same offset 0x800 bytes higher. The tile starts at
// word 8, which is byte 64, and the load's right edge of 4 is texel 1, so two texels are loaded.
TEST_F(TMEMLoads, a_32_bit_texel_splits_between_both_halves_of_tmem) {
    writeImage(8);  // R0 G0 B0 A0 R1 G1 B1 A1
    rdp.setTextureImage(0, 3, 2, imageAddress);
    rdp.setTile(0, 0, 3, 1, 8, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 0, 0, 4, 0);
    replayLast();
    const uint8_t lower[4] = {imageByte(0), imageByte(1), imageByte(4), imageByte(5)};
    const uint8_t upper[4] = {imageByte(2), imageByte(3), imageByte(6), imageByte(7)};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(rdp.tmem[64 + k], lower[k]) << k;
        EXPECT_EQ(rdp.tmem[64 + 0x800 + k], upper[k]) << k;
    }
    ASSERT_EQ(loads().size(), 1u);
    EXPECT_EQ(loads()[0].tile.lrs, 4);
    // Recording the load also marks the texture state as changed, so the next draw takes it up.
    EXPECT_TRUE(scene.state.drawAttributes.isAttributeSet(DrawAttribute::Texture));
}

// RDRAM holds a pair of YUV texels as U, Y0, V, Y1; TMEM keeps the pair's U and V in the low half
// and its two Y at the same offset in the high half, whether a tile or a block loads them.
TEST_F(TMEMLoads, a_16_bit_yuv_texel_keeps_its_u_or_v_in_the_low_half_and_its_y_in_the_high) {
    writeImage(32);  // two rows of eight texels
    rdp.setTextureImage(1, 2, 8, imageAddress);
    struct Load {
        const char* name;
        uint32_t line;
        void (*load)(RDP&);
    };
    // Both loads must leave the same bytes. The tile gets its rows from its line of one word, the
    // block from its row counter.
    const Load cases[] = {
        {"tile", 1, [](RDP& r) { r.loadTile(0, 0, 0, 7 * 4, 1 * 4); }},
        // Two words a row: the row advance every 1024 of the counter's 2048.
        {"block", 0, [](RDP& r) { r.loadBlock(0, 0, 0, 15, 0x400); }},
    };
    for (const Load& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case, so that the block can't pass on bytes the tile load left. It
        // also exposes writes past the second row.
        rdp.tmem.fill(0xEE);
        rdp.setTile(0, 1, 2, c.line, 8, 0, 0, 0, 0, 0, 0, 0);
        c.load(rdp);
        replayLast();
        for (uint32_t row = 0; row < 2; row++) {
            // On the odd row the 4-byte halves of a word are exchanged: offset 0 holds what would
            // be at offset 4.
            const uint32_t x = row == 1 ? 4 : 0;
            for (uint32_t k = 0; k < 8; k++) {
                // Of the 16 bytes in a row, the even ones are U and V and go low; the odd ones are
                // Y and go high.
                EXPECT_EQ(rdp.tmem[64 + 8 * row + (k ^ x)], imageByte(16 * row + 2 * k)) << row << " " << k;
                EXPECT_EQ(rdp.tmem[64 + 0x800 + 8 * row + (k ^ x)], imageByte(16 * row + 2 * k + 1)) << row << " " << k;
            }
        }
        EXPECT_EQ(rdp.tmem[64 + 16], 0xEE);
        EXPECT_EQ(rdp.tmem[64 + 0x800 + 16], 0xEE);
    }
}

TEST_F(TMEMLoads, odd_rows_exchange_the_halves_of_every_word) {
    writeImage(24);  // three rows of four 16-bit texels
    rdp.setTextureImage(0, 2, 4, imageAddress);
    rdp.setTile(0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 0, 0, 12, 8);
    replayLast();
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(rdp.tmem[k], imageByte(k));
        // Row 1 starts at byte 8 of TMEM, where image byte 12 must stand instead of byte 8; rows 0
        // and 2 keep their order.
        EXPECT_EQ(rdp.tmem[8 + k], imageByte(8 + (k ^ 4)));
        EXPECT_EQ(rdp.tmem[16 + k], imageByte(16 + k));
    }
}

TEST_F(TMEMLoads, a_block_of_line_0_at_dxt_one_row_per_word_exchanges_every_other_word) {
    writeImage(32);
    rdp.setTextureImage(0, 2, 16, imageAddress);
    rdp.setTile(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The row counter gains 0x800 = 2048 a word, a whole row, so words 1 and 3 count as odd rows.
    // The 16 texels fill four words.
    rdp.loadBlock(0, 0, 0, 15, 0x800);
    replayLast();
    for (uint32_t word = 0; word < 4; word++) {
        const uint32_t x = (word & 1) != 0 ? 4 : 0;
        for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rdp.tmem[8 * word + k], imageByte(8 * word + (k ^ x)));
    }
}

TEST_F(TMEMLoads, a_palette_writes_each_entry_four_times) {
    rdp.tmem.fill(0xEE);
    writeImage(32);
    rdp.setTextureImage(0, 2, 16, imageAddress);
    // Word 256 is byte 2048, the start of the upper half, where palettes are kept.
    rdp.setTile(7, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTLUT(7, 0, 0, 15 * 4, 0);
    replayLast();
    for (uint32_t entry = 0; entry < 16; entry++) {
        // A 2-byte entry fills an 8-byte word: k & 1 picks its high or low byte, four times over.
        for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rdp.tmem[2048 + 8 * entry + k], imageByte(2 * entry + (k & 1)));
    }
    // The 16 entries end at 16 * 8 = 128 bytes. This byte and the one before the palette show that
    // the load stayed within its range.
    EXPECT_EQ(rdp.tmem[2048 + 128], 0xEE);
    EXPECT_EQ(rdp.tmem[2047], 0xEE);
}

TEST_F(TMEMLoads, rows_that_cannot_all_fit_keep_the_last_ones_where_the_full_sequence_puts_them) {
    // Ten rows of 512 bytes; TMEM holds eight.
    for (uint32_t row = 0; row < 10; row++)
        for (uint32_t i = 0; i < 512; i++) scene.h.rdram.write8(imageAddress + 512 * row + i, uint8_t(row * 16 + i % 8));
    rdp.setTextureImage(0, 2, 256, imageAddress);
    // A line of 64 words is 512 bytes, so row n belongs at 512 * n modulo 4096. Rows 8 and 9 land
    // on rows 0 and 1, and row 2 is the oldest one still whole. The parity for the word exchange
    // follows the image row, not the place in TMEM.
    rdp.setTile(0, 0, 2, 64, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 0, 0, 255 * 4, 9 * 4);
    replayLast();
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(rdp.tmem[k], 8 * 16 + k) << "row 8 wraps to the start";
        EXPECT_EQ(rdp.tmem[512 + k], 9 * 16 + (k ^ 4)) << "row 9, odd";
        EXPECT_EQ(rdp.tmem[1024 + k], 2 * 16 + k) << "row 2, the first kept";
    }
}

TEST_F(TMEMLoads, corners_that_cross_load_nothing) {
    rdp.setTextureImage(0, 2, 16, imageAddress);
    rdp.setTile(0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 8, 0, 4, 4);   // lrs below uls
    rdp.loadTile(0, 0, 8, 4, 4);   // lrt below ult: about 4e9 rows otherwise
    rdp.loadTLUT(0, 0, 8, 4, 4);
    rdp.loadTLUT(0, 8, 0, 4, 4);
    // From texel 0 to texel 2048 is one more than the 2048 texels a block may have, so it is
    // refused like the crossed corners.
    rdp.loadBlock(0, 0, 0, 2048, 0x800);
    EXPECT_TRUE(loads().empty());
    EXPECT_EQ(rdp.tiles[0].lrs, 2048);  // the size is still stored
}

TEST_F(TMEMLoads, developer_mode_notes_a_pixel_size_mismatch) {
    UserConfiguration user;
    user.developerMode = true;
    // The state keeps a pointer to the configuration, so the change to developerMode further down
    // takes effect without setting it again.
    scene.state.shared.userConfig = &user;
    rdp.setTextureImage(0, 3, 16, imageAddress);
    rdp.setTile(7, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    // Goes through a display list, unlike most loads here, so the whole path from command to
    // warning is covered.
    scene.run({gbi::rdp::loadTile(7, 0, 0, 12, 0)});
    ASSERT_EQ(loads().size(), 1u);
    ASSERT_EQ(scene.workload().warnings.size(), 1u);
    const DrawWarning& warning = scene.workload().warnings[0];
    EXPECT_EQ(warning.kind, DrawWarning::kindLoadOperation);
    // The index is that of the load operation in its workload, the same number the message gives.
    EXPECT_EQ(warning.index, 0);
    EXPECT_EQ(warning.message,
              "Load Operation #0: RDP::loadTile called with texture image siz 3 and tile descriptor #7 with siz 2. "
              "Pixel size mismatch might not work correctly.");

    // The mismatch is still there, but outside developer mode the load must not add a second
    // warning.
    user.developerMode = false;
    scene.run({gbi::rdp::loadTile(7, 0, 0, 12, 0)});
    EXPECT_EQ(scene.workload().warnings.size(), 1u);
}

TEST_F(TMEMLoads, a_load_from_the_image_being_drawn_closes_the_pair) {
    // Fills rows 0 to 20 across the full width, as 80 / 4 = 20. A row of the colour image is 320 *
    // 2 = 640 bytes, the step used for the addresses below.
    scene.run({gbi::rdp::fillRect(0, 0, 1276, 80)});
    ASSERT_FALSE(scene.pair().drawColorArea.isEmpty());
    // Row 30 lies below what was drawn; row 10 inside it.
    rdp.setTextureImage(0, 2, 320, GeometryScene::colorImageAddress + 640 * 30);
    rdp.setTile(0, 0, 2, 80, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 0, 0, 4 * 319, 0);
    // Reading outside the drawn area must not split the pair, even though the address lies in the
    // same colour image.
    EXPECT_EQ(scene.workload().flushedPairCount, 0u);
    rdp.setTextureImage(0, 2, 320, GeometryScene::colorImageAddress + 640 * 10);
    rdp.loadTile(0, 0, 0, 4 * 319, 0);
    // The pair has to end here because the texture needs pixels it has drawn. The waiting
    // rectangle must be submitted before that, or the copy would miss it.
    EXPECT_EQ(scene.workload().flushedPairCount, 1u);
    EXPECT_EQ(scene.workload().framebufferPairs[0].flushReason, flushReasonSamplesColor);
    EXPECT_EQ(scene.drawCalls().size(), 1u);  // the rectangle was submitted first
}

TEST_F(TMEMLoads, a_load_of_a_drawn_framebuffer_region_queues_one_tile_copy_per_region) {
    scene.run({gbi::rdp::fillRect(0, 0, 1276, 956)});
    // Closes the drawing pair first, so that the loads find a finished framebuffer and don't have
    // to close it themselves.
    scene.state.flushFramebufferPair(flushReasonEndOfFrame);
    // Row 4, and 32 bytes in, which is column 16. The load of 32 x 16 texels therefore covers
    // columns 16 to 48 and rows 4 to 20, ends excluded.
    rdp.setTextureImage(0, 2, 320, GeometryScene::colorImageAddress + 640 * 4 + 32);
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 0, 0, 4 * 31, 4 * 15);
    // The same region again: it has to reuse the copy already queued, not queue a second one.
    rdp.loadTile(0, 0, 0, 4 * 31, 4 * 15);
    ASSERT_EQ(scene.state.pendingFramebufferOperations.size(), 1u);
    const FramebufferOperation& copy = scene.state.pendingFramebufferOperations[0];
    EXPECT_EQ(copy.type, FramebufferOperationType::CreateTileCopy);
    EXPECT_EQ(copy.createTileCopy.tile.left, 16u);
    EXPECT_EQ(copy.createTileCopy.tile.top, 4u);
    EXPECT_EQ(copy.createTileCopy.tile.right, 48u);
    EXPECT_EQ(copy.createTileCopy.tile.bottom, 20u);
    const std::vector<TMEMEntry>& entries = scene.state.framebufferManager.tmemEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].tileCopyId, copy.createTileCopy.id);
    EXPECT_EQ(entries[0].start, 0u);
    // In TMEM words: the last of the 16 rows starts at 8 * 15 and is 8 words long, so the end is
    // 128.
    EXPECT_EQ(entries[0].end, 8u * 15 + 8);

    // With GPU copies off, a load over the same words must still remove the old entry. Otherwise
    // draws would go on using a copy for bytes that TMEM no longer takes from there.
    EmulatorConfiguration off;
    off.copyWithGPU = false;
    scene.state.shared.emulatorConfig = &off;
    rdp.loadTile(0, 0, 0, 4 * 31, 4 * 15);
    EXPECT_TRUE(scene.state.framebufferManager.tmemEntries().empty());  // forgotten, not recorded
}

// What a tile copy holds once a frame's operations have run: the left edge of the region a copy
// operation copied (every region here is 64 x 32 from row 0), or the copy a reinterpretation read.
struct Held {
    // Meaningful only while reinterpretedFrom is 0, which marks a plain copy; a reinterpretation
    // leaves it at 0.
    uint32_t left = 0;
    uint64_t reinterpretedFrom = 0;
    bool operator==(const Held&) const = default;
};

// Found by the test framework through its argument type, so failed comparisons print words instead
// of raw bytes.
void PrintTo(const Held& held, std::ostream* out) {
    if (held.reinterpretedFrom != 0) {
        *out << "a reinterpretation of copy " << held.reinterpretedFrom;
    } else {
        *out << "the region from column " << held.left;
    }
}

void append(Commands& to, const Commands& more) { to.insert(to.end(), more.begin(), more.end()); }

// Runs the operations on paper, in frame order: pair by pair, those at the start before those at
// the end. A later operation with the same id overwrites the earlier entry, which is how a copy
// handed out twice comes to light in the checks.
void perform(const Workload& workload, std::map<uint64_t, Held>& held) {
    for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        for (const auto* operations : {&pair.startOperations, &pair.endOperations}) {
            for (const FramebufferOperation& operation : *operations) {
                if (operation.type == FramebufferOperationType::CreateTileCopy) {
                    held[operation.createTileCopy.id] = {operation.createTileCopy.tile.left, 0};
                } else if (operation.type == FramebufferOperationType::ReinterpretTile) {
                    held[operation.reinterpretTile.dstId] = {0, operation.reinterpretTile.srcId};
                }
            }
        }
    }
}

TEST(TileCopyHandOut, no_copy_a_draw_of_the_frame_reads_is_the_destination_of_another_operation_in_any_order) {
    // Frame 1 draws a 128 x 32 image, loads its left half (A) into the whole TMEM and draws it.
    // Frame 2 then draws through a palette over what TMEM holds (T), loads a palette over the upper
    // half (P), and loads the right half (B) or A again, each followed by a draw. Each draw must
    // find in its copy the region TMEM held when it was drawn, and a reinterpretation's
    // destination must hold that reinterpretation.
    constexpr uint32_t imageAddress = 0x200000, paletteAddress = 0x300000, side = 64, rows = 32;
    constexpr uint32_t fillCycle = 3u << 20, rgba16Palette = 2u << 14;
    // Keeps the texture as the only input, so the draws depend on the copy and on no other colour
    // source.
    constexpr uint32_t texelMux0 = 0xFFFFFF, texelMux1 = 0xFFFCF279;  // TEXEL0 as it is, both cycles
    enum Event { drawThroughPalette, loadPalette, loadRight, loadLeft };
    // A row of 64 16-bit texels is 128 bytes, or side / 4 = 16 words, and 32 rows make 512 words,
    // all of TMEM. A half loaded later therefore replaces everything before it.
    const auto loadHalf = [&](uint32_t left) {
        return Commands{gbi::rdp::setTextureImage(0, 2, 2 * side, imageAddress),
                        gbi::rdp::setTile(0, 2, side / 4, 0, 7, 0, 0, 0, 0, 0, 0, 0), gbi::rdp::loadSync(),
                        gbi::rdp::loadTile(7, left * 4, 0, (left + side - 1) * 4, (rows - 1) * 4),
                        gbi::rdp::pipeSync()};
    };
    // Draws 64 x 16 pixels at one texel a pixel from the top of TMEM. Only the palette mode
    // differs between calls; with a palette the same texels have to be read in another way, which
    // takes a reinterpretation.
    const auto draw = [&](uint32_t tlut) {
        Commands commands{gbi::rdp::setTile(0, 2, side / 4, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                          gbi::rdp::setTileSize(0, 0, 0, (side - 1) * 4, 15 * 4), gbi::rdp::setOtherMode(tlut, 0),
                          gbi::rdp::setCombine(texelMux0, texelMux1)};
        commands += gbi::rdp::texRect(0, 0, side * 4, 16 * 4, 0, 0, 0, 1 << 10, 1 << 10, gbi::f3dex2::rdpHalf1Opcode,
                                      gbi::f3dex2::rdpHalf2Opcode);
        commands += gbi::rdp::pipeSync();
        return commands;
    };

    // Every order of every choice of the four.
    std::vector<std::vector<Event>> orders;
    // The bits of `chosen` select the events, and starting at 1 leaves out the empty choice.
    // Events are added in enum order, so the list is sorted as next_permutation needs to reach
    // every order. That makes 4 + 12 + 24 + 24 = 64 orders.
    for (uint32_t chosen = 1; chosen < 16; chosen++) {
        std::vector<Event> order;
        for (const Event e : {drawThroughPalette, loadPalette, loadRight, loadLeft}) {
            if ((chosen >> e & 1) != 0) order.push_back(e);
        }
        do {
            orders.push_back(order);
        } while (std::next_permutation(order.begin(), order.end()));
    }
    for (const std::vector<Event>& order : orders) {
        std::string name;
        // Indexed by the enum value, so the letters must stay in the order of Event.
        for (const Event e : order) name += "TPBA"[e];
        SCOPED_TRACE(name);
        // A new scene for each order, since copies and TMEM entries of an earlier one would change
        // which ids are handed out.
        GeometryScene scene{GBIFamily::F3DEX2};
        Commands first = {gbi::rdp::setColorImage(0, 2, 2 * side, imageAddress),
                          gbi::rdp::setScissor(0, 0, 0, 2 * side * 4, rows * 4),
                          gbi::rdp::setOtherMode(fillCycle, 0),
                          gbi::rdp::setFillColor(0x10011001),
                          gbi::rdp::fillRect(0, 0, (2 * side - 1) * 4, (rows - 1) * 4),
                          gbi::rdp::pipeSync(),
                          gbi::rdp::setColorImage(0, 2, 320, GeometryScene::colorImageAddress),
                          gbi::rdp::setScissor(0, 0, 0, 320 * 4, 240 * 4)};
        // Comes after the change of colour image, so the left half is loaded from a framebuffer
        // that is no longer being drawn.
        append(first, loadHalf(0));
        append(first, draw(0));
        scene.run(first);
        scene.state.fullSync();
        // Kept over both frames, because a draw in the second may still read a copy made in the
        // first.
        std::map<uint64_t, Held> held;
        // fullSync closes the current workload and moves the queue on, so the finished one is
        // behind the cursor. Call this only after a fullSync.
        const auto closed = [&scene]() -> const Workload& {
            return scene.h.workloadQueue.workload(scene.h.workloadQueue.previousCursor());
        };
        perform(closed(), held);

        Commands second;
        // The region each draw finds in TMEM, none once the palette load wrote over part of it.
        std::vector<std::optional<uint32_t>> wanted;
        // Frame 1 left the left half in TMEM, from column 0. Drawing doesn't change this; loads
        // do.
        std::optional<uint32_t> tmemHolds = 0;
        for (const Event e : order) {
            if (e == drawThroughPalette) {
                append(second, draw(rgba16Palette));
                wanted.push_back(tmemHolds);
            } else if (e == loadPalette) {
                append(second, {gbi::rdp::setTextureImage(0, 2, 1, paletteAddress),
                                gbi::rdp::setTile(0, 2, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0), gbi::rdp::loadSync(),
                                gbi::rdp::loadTLUT(7, 0, 0, 255 * 4, 0), gbi::rdp::pipeSync()});
                // The 256 entries fill the upper half of TMEM, so the region is no longer whole
                // and a draw must not use its copy.
                tmemHolds.reset();
            } else {
                // Column 64 for the right half, 0 for the left. The same number goes to the load
                // and into the expected result.
                tmemHolds = e == loadRight ? side : 0;
                append(second, loadHalf(*tmemHolds));
                append(second, draw(0));
                wanted.push_back(tmemHolds);
            }
        }
        scene.run(second);
        scene.state.fullSync();
        const Workload& w = closed();
        perform(w, held);

        // Maps a reinterpretation's destination to the copy it reads. The second frame draws to
        // one colour image, so its first pair's starting operations are the ones to search.
        std::map<uint64_t, uint64_t> sourceOf;
        for (const FramebufferOperation& operation : w.framebufferPairs[0].startOperations) {
            if (operation.type == FramebufferOperationType::ReinterpretTile) {
                sourceOf[operation.reinterpretTile.dstId] = operation.reinterpretTile.srcId;
            }
        }
        std::vector<DrawCall> calls;
        for (uint32_t p = 0; p < w.framebufferPairCount; p++) {
            const FramebufferPair& pair = w.framebufferPairs[p];
            // The counts bound these loops, not the sizes of the containers, so only entries this
            // frame uses are gathered. The draws must come out in command order to line up with
            // `wanted`.
            for (uint32_t j = 0; j < pair.projectionCount; j++) {
                const Projection& projection = pair.projections[j];
                calls.insert(calls.end(), projection.drawCalls.begin(),
                             projection.drawCalls.begin() + projection.drawCallCount);
            }
        }
        ASSERT_EQ(calls.size(), wanted.size());
        for (size_t i = 0; i < calls.size(); i++) {
            SCOPED_TRACE("draw " + std::to_string(i));
            ASSERT_EQ(calls[i].tileCount, 1u);
            const DrawCallTile& tile = w.drawData.callTiles[calls[i].tileIndex];
            // A draw uses a copy exactly when TMEM still held a whole region. In the order P, T
            // the palette has overwritten half of it, so that draw must do without one.
            ASSERT_EQ(tile.tileCopy != 0, wanted[i].has_value());
            if (!wanted[i]) continue;
            uint64_t source = tile.textureId;
            // With a reinterpretation, textureId names its destination. The copy with the pixels
            // is one step back, and both must hold the right contents.
            if (tile.reinterpret != 0) {
                ASSERT_TRUE(sourceOf.contains(tile.textureId));
                source = sourceOf[tile.textureId];
                EXPECT_EQ(held[tile.textureId], (Held{0, source})) << "the reinterpretation's destination";
            }
            // Compared after all the frame's operations have run. If a later load had been given
            // this copy as its destination, `held` would show that load's column instead, say 64
            // where the draw wanted 0.
            EXPECT_EQ(held[source], (Held{*wanted[i], 0})) << "the copy the draw reads";
        }
    }
}

}  // namespace
}  // namespace Zorv::testing
