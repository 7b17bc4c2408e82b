/*
 * Checks how the framebuffer manager tracks which parts of TMEM were loaded from a framebuffer, so
 * that a texture read can use a tile copy instead. Loads record ranges of words, the caller then
 * attaches a tile and a copy id to the new entries, and discards cut away ranges that are
 * overwritten. A lookup compares a texture's range and layout with these entries. Copy ids are
 * handed out separately, but the reset between frames looks at the entries to see which ids are
 * still in use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zorv/framebuffer_manager.h"

namespace Zorv {
namespace {

constexpr uint32_t base = 0x100000;

// The size set here makes the tile valid. A tile as constructed, or one whose entry has been
// trimmed, is not.
FramebufferTile validTile(uint8_t siz, uint8_t fmt, uint32_t width, uint32_t height, uint32_t lineWidth) {
    FramebufferTile tile;
    tile.address = base;
    tile.siz = siz;
    tile.fmt = fmt;
    tile.right = width;
    tile.bottom = height;
    tile.lineWidth = lineWidth;
    return tile;
}

// Records a load of [start, start + size) from a framebuffer region, as the command interpretation does.
void recordLoad(FramebufferManager& manager, uint32_t start, uint32_t size, const FramebufferTile& tile,
                uint64_t copyId, bool upperHalfToo = false) {
    // The manager records only the ranges; the tile and id are filled in here through the pointers
    // it returns. With upperHalfToo the mask 255 keeps the start within the lower half, and a
    // second entry is made 256 words higher.
    std::vector<TMEMEntry*> created;
    manager.collectLoadSources(base, start, size, upperHalfToo ? 255 : 511, upperHalfToo, true, &created);
    for (TMEMEntry* entry : created) {
        entry->tile = tile;
        entry->tileCopyId = copyId;
    }
}

struct Range {
    uint32_t start;
    uint32_t end;
    bool operator==(const Range&) const = default;
};

std::vector<Range> ranges(const FramebufferManager& manager) {
    std::vector<Range> result;
    for (const TMEMEntry& entry : manager.tmemEntries()) result.push_back({entry.start, entry.end});
    return result;
}

TEST(TMEMEntries, a_load_records_its_range_in_one_or_both_halves) {
    FramebufferManager manager;
    std::vector<TMEMEntry*> created;
    // 0x110 is 272, and the mask 255 leaves 16, so 64 words give [16, 80) and, 256 words higher,
    // [272, 336).
    manager.collectLoadSources(base, 0x110, 64, 255, true, true, &created);
    EXPECT_EQ(ranges(manager), (std::vector<Range>{{16, 80}, {272, 336}}));
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0]->tile.address, base);
    EXPECT_FALSE(created[0]->tile.isValid());
    EXPECT_TRUE(created[1]->fromFramebuffer);

    manager.collectLoadSources(base, 0, 0, 511, false, true, &created);
    // The list of new entries is emptied by the call, even though a load of no words records
    // nothing.
    EXPECT_TRUE(created.empty());
    // A load running past the end of TMEM wraps to its start.
    manager.collectLoadSources(base, 500, 20, 511, false, false, &created);
    // 500 + 20 passes the 512 words by 8, so the load becomes [500, 512) and [0, 8).
    EXPECT_EQ(created.size(), 2u);
    EXPECT_EQ(ranges(manager).back(), (Range{0, 8}));

    manager.clearTileCopyUsage();
    for (const TMEMEntry& entry : manager.tmemEntries()) EXPECT_FALSE(entry.fromFramebuffer);
}

TEST(TMEMEntries, a_wrapping_discard_trims_the_start_and_invalidates_the_tile) {
    FramebufferManager manager;
    recordLoad(manager, 0, 200, validTile(2, 0, 64, 4, 64), 3);
    // The discard covers [500, 512) and, with the 88 words left, [0, 88). The rest of the entry no
    // longer starts where its tile does, so the tile becomes invalid, while the copy id and the
    // framebuffer flag remain.
    manager.discardTMEMRange(500, 100, 511);
    ASSERT_EQ(ranges(manager), (std::vector<Range>{{88, 200}}));
    const TMEMEntry& entry = manager.tmemEntries()[0];
    EXPECT_FALSE(entry.tile.isValid());
    EXPECT_EQ(entry.tileCopyId, 3u);
    EXPECT_TRUE(entry.fromFramebuffer);
}

TEST(TMEMEntries, discards_remove_trim_and_split_entries) {
    FramebufferManager manager;
    recordLoad(manager, 0, 100, validTile(2, 0, 64, 4, 64), 1);    // [0, 100)
    recordLoad(manager, 100, 50, validTile(2, 0, 64, 4, 64), 2);   // [100, 150)
    recordLoad(manager, 200, 100, validTile(2, 0, 64, 4, 64), 3);  // [200, 300)
    // Cuts [240, 260) out of the middle of the third entry. Both pieces keep copy id 3, and
    // entries the range does not touch keep a valid tile.
    manager.discardTMEMRange(240, 20, 511);
    EXPECT_EQ(ranges(manager), (std::vector<Range>{{0, 100}, {100, 150}, {200, 240}, {260, 300}}));
    EXPECT_EQ(manager.tmemEntries()[3].tileCopyId, 3u);
    EXPECT_TRUE(manager.tmemEntries()[0].tile.isValid());

    manager.discardTMEMRange(50, 100, 511);  // ends [0, 100) and covers [100, 150)
    EXPECT_EQ(ranges(manager), (std::vector<Range>{{0, 50}, {200, 240}, {260, 300}}));
    manager.discardTMEMRange(190, 20, 511);  // starts [200, 240) later
    EXPECT_EQ(ranges(manager), (std::vector<Range>{{0, 50}, {210, 240}, {260, 300}}));
    manager.discardTMEMRange(0, 50, 511);  // exactly one entry
    EXPECT_EQ(ranges(manager), (std::vector<Range>{{210, 240}, {260, 300}}));
    for (const TMEMEntry& entry : manager.tmemEntries()) EXPECT_FALSE(entry.tile.isValid());
}

struct MatchCase {
    const char* name;
    FramebufferTile tile;  // recorded at [0, 64)
    uint32_t lineWidth;    // of the texture reading [0, 64)
    uint8_t siz;
    uint8_t fmt;
    uint64_t id;  // 0: no copy
    bool reinterpret;
    uint32_t width;
    uint32_t matchedLineWidth;
};

class FindTileCopies : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FindTileCopies, matches_a_recorded_region_and_says_whether_it_must_be_reinterpreted) {
    const MatchCase& c = GetParam();
    FramebufferManager manager;
    recordLoad(manager, 0, 64, c.tile, 9);
    TileCopyMatch match;
    manager.findTileCopies(match, 0, 64, c.lineWidth, c.siz, c.fmt, false, 0);
    EXPECT_TRUE(match.readsFramebuffer);
    EXPECT_EQ(match.id, c.id);
    // Without a match only readsFramebuffer has meaning; it stays true because the range overlaps
    // a load.
    if (c.id == 0) return;
    EXPECT_EQ(match.reinterpret, c.reinterpret);
    EXPECT_EQ(match.width, c.width);
    EXPECT_EQ(match.height, c.tile.bottom - c.tile.top);
    EXPECT_EQ(match.lineWidth, c.matchedLineWidth);
    EXPECT_EQ(match.siz, c.tile.siz);
    EXPECT_EQ(match.fmt, c.tile.fmt);
}

// Widths are in texels and must scale with the texel size: a 32-bit tile 32 wide matches a 16-bit
// read 64 wide, but not one 48 wide. Depth and RGBA16 tiles stand for each other without
// reinterpretation, in both directions. A change of texel size needs it, and so does the 8-bit
// tile although its format is the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTileCopies,
    ::testing::Values(
        MatchCase{"rgba16_over_a_depth_tile", validTile(2, depthFormat, 64, 8, 64), 64, 2, 0, 9, false, 64, 64},
        MatchCase{"depth_read_over_an_rgba16_tile", validTile(2, 0, 64, 8, 64), 64, 2, depthFormat, 9, false, 64, 64},
        MatchCase{"ia16_over_a_depth_tile", validTile(2, depthFormat, 64, 8, 64), 64, 2, 3, 9, true, 64, 64},
        MatchCase{"an_8_bit_tile_of_the_same_format", validTile(1, 2, 64, 8, 64), 64, 1, 2, 9, true, 64, 64},
        MatchCase{"same_32_bit_format", validTile(3, 3, 32, 8, 32), 32, 3, 3, 9, false, 32, 32},
        MatchCase{"32_bit_tile_read_as_16_bit", validTile(3, 0, 32, 8, 32), 64, 2, 0, 9, true, 64, 64},
        MatchCase{"16_bit_tile_read_as_32_bit", validTile(2, 0, 64, 8, 64), 32, 3, 3, 9, true, 32, 32},
        MatchCase{"a_line_width_that_does_not_scale", validTile(3, 0, 32, 8, 32), 48, 2, 0, 0, false, 0, 0},
        MatchCase{"another_line_width_at_the_same_size", validTile(2, 0, 64, 8, 64), 32, 2, 0, 0, false, 0, 0}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(FindTileCopies, rgba32_matches_only_when_both_halves_share_one_copy) {
    const FramebufferTile tile = validTile(3, 0, 32, 8, 32);
    FramebufferManager manager;
    recordLoad(manager, 0, 64, tile, 4, true);
    TileCopyMatch match;
    EXPECT_EQ(manager.findTileCopies(match, 0, 64, 32, 3, 0, true, 0).id, 4u);

    FramebufferManager split;
    std::vector<TMEMEntry*> created;
    split.collectLoadSources(base, 0, 64, 255, true, true, &created);
    created[0]->tile = tile;
    created[0]->tileCopyId = 4;
    created[1]->tile = tile;
    created[1]->tileCopyId = 5;
    // The halves now name copies 4 and 5, and neither alone covers the whole 32-bit texture, so
    // the id left from the first lookup goes back to 0.
    EXPECT_EQ(split.findTileCopies(match, 0, 64, 32, 3, 0, true, 0).id, 0u);
    EXPECT_TRUE(match.readsFramebuffer);
}

TEST(FindTileCopies, a_texture_outside_every_entry_still_sees_a_palette_loaded_from_a_framebuffer) {
    FramebufferManager manager;
    // Palette 2 of a 4-bit texture: words 288 to 304, loaded from a framebuffer, no region.
    manager.collectLoadSources(base, 288, 16, 511, false, true);
    TileCopyMatch match;
    manager.findTileCopies(match, 0, 32, 16, 0, 2, true, 2);
    EXPECT_EQ(match.id, 0u);
    EXPECT_TRUE(match.readsFramebuffer);
    // Palette 1 covers words 272 to 288 and ends where the load begins, so the flag returns to
    // false in the same match object.
    manager.findTileCopies(match, 0, 32, 16, 0, 2, true, 1);
    EXPECT_FALSE(match.readsFramebuffer);
    // An 8-bit texture reads the whole upper half.
    manager.findTileCopies(match, 0, 32, 16, 1, 2, true, 0);
    EXPECT_TRUE(match.readsFramebuffer);
    manager.findTileCopies(match, 0, 32, 16, 1, 2, false, 0);
    EXPECT_FALSE(match.readsFramebuffer);
}

TEST(FindTileCopies, a_palette_that_the_copys_own_tile_load_put_in_tmem_gives_that_loads_layout) {
    // 64 x 32 RGBA16 by one tile load from word 0, 16 words a row: TMEM whole.
    FramebufferManager manager;
    std::vector<TMEMEntry*> created;
    manager.collectLoadSources(base, 0, 512, 511, false, true, &created);
    created[0]->tile = validTile(2, 0, 64, 32, 64);
    created[0]->tileCopyId = 3;
    created[0]->loadLine = 16;
    TileCopyMatch match;
    for (const uint8_t siz : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        // Texels of 4, 8 or 16 bits over the same rows.
        manager.findTileCopies(match, 0, 256, 64u << (2 - siz), siz, 2, true, 5);
        EXPECT_EQ(match.id, 3u);
        // The load's line and start let a palette word be found in the copy. Palette 5 of a 4-bit
        // texture begins at word 256 + 5 * 16 = 336, which is row 336 / 16 = 21.
        EXPECT_EQ(match.paletteLine, 16u);
        EXPECT_EQ(match.paletteStart, 0u);
    }
    // Without a palette, or where the load holds only part of it, TMEM gives the palette.
    manager.findTileCopies(match, 0, 256, 64, 2, 0, false, 0);
    EXPECT_EQ(match.paletteLine, 0u);
    FramebufferManager partly;
    // 24 rows of 16 words fill 384, so the upper half is covered only in part, and an 8-bit
    // texture's palette needs all of it. The copy still matches, but no palette layout is given.
    partly.collectLoadSources(base, 0, 384, 511, false, true, &created);
    created[0]->tile = validTile(2, 0, 64, 24, 64);
    created[0]->tileCopyId = 3;
    created[0]->loadLine = 16;
    partly.findTileCopies(match, 0, 256, 128, 1, 2, true, 0);
    EXPECT_EQ(match.id, 3u);
    EXPECT_EQ(match.paletteLine, 0u);
}

TEST(TileCopyIds, a_copy_that_tmem_still_names_is_not_handed_out_again) {
    // TMEM keeps its load into the next frame; a reinterpretation of it must not get it as its own.
    FramebufferManager manager;
    const uint64_t loaded = manager.findTileCopyId(64, 32);
    recordLoad(manager, 0, 512, validTile(2, 0, 64, 32, 64), loaded);
    // A reset frees the copies for the new frame, except those that a TMEM entry still names.
    manager.resetTileCopies();
    EXPECT_NE(manager.findTileCopyId(64, 32), loaded);
    // Once a load writes over it, the copy is free again.
    manager.discardTMEMRange(0, 512, 511);
    manager.resetTileCopies();
    EXPECT_EQ(manager.findTileCopyId(64, 32), loaded);
}

// Ids start at 1 because 0 means no copy. Within a frame, a second request of the same size gets
// another copy, so the first keeps its contents.
TEST(TileCopyIds, hand_out_a_copy_once_per_frame_and_reuse_it_in_the_next) {
    FramebufferManager manager;
    const uint64_t first = manager.findTileCopyId(64, 32);
    const uint64_t second = manager.findTileCopyId(64, 32);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(manager.findTileCopyId(100, 32), 3u);
    // The map refers to copies of this frame. The reset must empty it, since the same ids are then
    // given to other uses.
    manager.reinterpretIds()[77] = first;

    const uint64_t frame = manager.getFrameMarker();
    manager.resetTileCopies();
    EXPECT_EQ(manager.getFrameMarker(), frame + 1);
    EXPECT_TRUE(manager.reinterpretIds().empty());
    const uint64_t reused = manager.findTileCopyId(50, 20);  // the same 64 by 32 texture
    EXPECT_TRUE(reused == first || reused == second);
    EXPECT_EQ(manager.findTileCopy(reused)->width, 50u);
    EXPECT_EQ(manager.tileCopies().size(), 3u);

    manager.destroyTileCopies();
    EXPECT_EQ(manager.findTileCopyId(64, 32), 1u);
}

}  // namespace
}  // namespace Zorv
