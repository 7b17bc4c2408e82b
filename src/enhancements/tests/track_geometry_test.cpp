/*
 * Checks the copying of a track's geometry bank from ROM to 0x80500000, and the decision whether a
 * section is drawn from that copy. draw() hands the hook a slot address in r3 and tells from r8
 * and r9 whether the section was placed. The first usable slot brings the copy about; later draws
 * reuse it, replace it when the bank changes, and check one window of it per new frame. The frame
 * numbers passed to draw() therefore matter in the repair test.
 */
#include "enhancements/track_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixed_options.h"
#include "log_capture.h"
#include "testsupport/rdram.h"
#include "testsupport/synthetic_rom.h"

namespace {

using vantor::GameOption;

constexpr std::uint32_t slot = 0x80160950 + 20 * 5;
constexpr std::int64_t untouched = 0x1234;

class TrackGeometry : public testsupport::RdramTest {
protected:
    // A bank at an odd place, so its copy ends two bytes past a whole word.
    TrackGeometry() { point_slot_at(0x40002, 0x1000, 0x800); }

    // The slot of a section loaded from bank + offset.
    void point_slot_at(std::uint32_t bank, std::uint32_t offset, std::uint32_t size) {
        rdram.write_u32(slot + 0x00, 0x80300000);
        // The slot doesn't store the bank's start: it is this ROM address less the offset at
        // +0x0C, for the default slot 0x41002 - 0x1000 = 0x40002.
        rdram.write_u32(slot + 0x04, bank + offset);
        rdram.write_u32(slot + 0x08, size);
        rdram.write_u32(slot + 0x0C, offset);
    }
    // The hook as the section drawer calls it; true when it placed the geometry.
    bool draw(std::uint32_t frame, std::uint32_t r3 = slot) {
        vantor::RegisterContext ctx{};
        ctx.r3 = static_cast<std::int32_t>(r3);
        ctx.r8 = untouched;
        ctx.r9 = untouched;
        copy.copy_track_geometry(rdram.base(), &ctx, rom.bytes(), frame);
        // Both registers must still hold the marker to count as left alone. If the hook changed
        // just one of them, the checks below fail.
        if (ctx.r8 == untouched && ctx.r9 == untouched) {
            return false;
        }
        EXPECT_EQ(ctx.r8, static_cast<std::int32_t>(0x80500000));
        EXPECT_EQ(ctx.r9, 0);
        return true;
    }
    bool copy_matches(std::size_t bank, std::size_t size) const {
        const std::vector<std::uint8_t> copied = rdram.read_bytes(0x80500000, size);
        return std::equal(copied.begin(), copied.end(), rom.bytes().begin() + static_cast<std::ptrdiff_t>(bank));
    }

    testsupport::SyntheticRom rom{0x180004, 7};
    FixedOptions options;
    LogCapture log;
    vantor::TrackGeometryCopy copy{options, log.file()};
};

TEST_F(TrackGeometry, the_bank_is_copied_byte_for_byte_up_to_the_rom_end_and_the_game_pointed_at_it) {
    EXPECT_TRUE(draw(1));
    // A ROM of 0x180004 bytes less the bank's start at 0x40002 leaves 0x140002 bytes to copy.
    EXPECT_TRUE(copy_matches(0x40002, 0x140002));
    EXPECT_EQ(log.take(), "[track] geometry copied from ROM 0x00040002 (0x140002 bytes)\n");
    EXPECT_TRUE(draw(1));
    EXPECT_EQ(log.take(), "") << "copied once";
}

TEST_F(TrackGeometry, a_bank_longer_than_3_mib_is_cut_and_another_bank_replaces_it) {
    rom = testsupport::SyntheticRom{0x400000, 9};
    // From here 0x380000 bytes remain in the ROM, so the limit of 0x300000 cuts the copy before
    // the ROM ends.
    point_slot_at(0x80000, 0x2000, 0x100);
    EXPECT_TRUE(draw(1));
    EXPECT_TRUE(copy_matches(0x80000, 0x300000));
    point_slot_at(0x3F0000, 0x100, 0x100);
    EXPECT_TRUE(draw(1));
    EXPECT_TRUE(copy_matches(0x3F0000, 0x10000));
    EXPECT_EQ(log.take(),
              "[track] geometry copied from ROM 0x00080000 (0x300000 bytes)\n"
              "[track] geometry copied from ROM 0x003F0000 (0x10000 bytes), replacing another track's\n");
}

TEST_F(TrackGeometry, a_damaged_copy_is_repaired_when_the_frames_window_reaches_it) {
    draw(0);
    // Inverting the ROM's byte makes sure that the damaged one differs from it.
    rdram.write_u8(0x80500000 + 0x30000, static_cast<std::uint8_t>(~rom.byte(0x40002 + 0x30000)));
    // A second draw in the same frame doesn't move the window on; if it did, draw(1) would already
    // reach 0x30000.
    draw(0);
    draw(1);  // checks 0 .. 0x20000
    EXPECT_FALSE(copy_matches(0x40002, 0x140002));
    draw(2);  // checks 0x20000 .. 0x40000
    EXPECT_TRUE(copy_matches(0x40002, 0x140002));
    log.take();
    // The last byte, beyond the last whole word, is checked too; windows then start again.
    rdram.write_u8(0x80500000 + 0x140001, static_cast<std::uint8_t>(~rom.byte(0x40002 + 0x140001)));
    // Windows are 0x20000 bytes long, so frame 3 starts at 0x40000 and frame 11 gets the last two
    // bytes, 0x140000 and 0x140001. Frame 12 is back at 0.
    for (std::uint32_t frame = 3; frame <= 11; ++frame) {
        draw(frame);
    }
    EXPECT_EQ(log.take(), "[track] geometry copy damaged at +0x140001: copied again\n");
    rdram.write_u8(0x80500000 + 0x10, static_cast<std::uint8_t>(~rom.byte(0x40002 + 0x10)));
    draw(12);
    EXPECT_EQ(log.take(), "[track] geometry copy damaged at +0x10: copied again\n");
}

TEST_F(TrackGeometry, the_original_draw_distance_leaves_the_game_its_own_loading) {
    options.set(GameOption::draw_distance, 0);
    EXPECT_FALSE(draw(1));
    EXPECT_EQ(log.take(), "");
}

TEST_F(TrackGeometry, only_the_games_own_usable_slot_chooses_the_bank) {
    EXPECT_FALSE(draw(1, slot + 4)) << "not a slot";
    EXPECT_FALSE(draw(1, 0x80160950 + 20 * 256)) << "past the table";
    // Nothing has been copied yet, so a free slot has no earlier bank to fall back on.
    rdram.write_u32(slot, 0xFFFFFFFF);
    EXPECT_FALSE(draw(1)) << "a free slot";
    rdram.write_u32(slot, 0x80300000);
    rdram.write_u32(slot + 4, 0);
    EXPECT_FALSE(draw(1)) << "a slot without a ROM address";
    EXPECT_EQ(log.take(), "");

    point_slot_at(0x40002, 0x1000, 0x800);
    EXPECT_TRUE(draw(1));
    rdram.write_u32(slot, 0xFFFFFFFF);
    EXPECT_TRUE(draw(1)) << "the bank copied last serves a slot not loaded yet";
}

TEST_F(TrackGeometry, a_section_reaching_past_the_copy_stays_in_the_games_buffer) {
    // 0x13F000 + 0x2000 = 0x141000 lies past the 0x140002 bytes copied. The copy is made all the
    // same, and the second draw logs nothing more.
    point_slot_at(0x40002, 0x13F000, 0x2000);
    EXPECT_FALSE(draw(1));
    EXPECT_FALSE(draw(1));
    EXPECT_EQ(log.take(),
              "[track] geometry copied from ROM 0x00040002 (0x140002 bytes)\n"
              "[track] geometry at ROM 0x00040002 reaches +0x141000, past the 0x140002-byte copy: left to the game\n");
}

}  // namespace
