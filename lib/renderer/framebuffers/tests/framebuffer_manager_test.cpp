/*
 * Checks the framebuffer manager's bookkeeping without a real GPU: the size it keeps for a
 * framebuffer, lookups by address, mapping of byte ranges onto rectangles, and detection and
 * upload of RDRAM changes. Upload tests run against recording passes, which note each call and
 * return a chosen number of changed pixels, so the tests can follow a change from the drawn bytes
 * to a reload or a write operation. Rows of the usual 320 pixel, 16-bit framebuffer are 640 bytes,
 * and most expected numbers follow from that.
 */
#include "zorv/framebuffer_manager.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <vector>

#include "recording_passes.h"

namespace Zorv {
namespace {

constexpr uint32_t base = 0x100000;

TEST(FramebufferGet, keeps_the_largest_height_until_the_width_or_pixel_size_changes) {
    FramebufferManager manager;
    Framebuffer& first = manager.get(base, 2, 320, 240);
    // A framebuffer that was just created counts as changed in width.
    EXPECT_TRUE(first.widthChanged);
    // Set by hand so that the later calls show whether it is kept or reset.
    first.loadedRows = 100;

    Framebuffer& again = manager.get(base, 2, 320, 120);
    EXPECT_EQ(&again, &first);
    EXPECT_FALSE(again.widthChanged);
    EXPECT_FALSE(again.sizChanged);
    // The smaller height does not shrink it, and the end address follows the height that was kept,
    // not the one asked for.
    EXPECT_EQ(again.height, 240u);
    EXPECT_EQ(again.addressEnd, base + 640 * 240);
    EXPECT_EQ(again.loadedRows, 100u);

    // A new width makes the old rows meaningless: the height is taken from this call, even though
    // it is smaller, and the loaded rows start over.
    manager.get(base, 2, 256, 100);
    EXPECT_TRUE(first.widthChanged);
    EXPECT_EQ(first.height, 100u);
    EXPECT_EQ(first.loadedRows, 0u);
    EXPECT_EQ(first.addressEnd, base + 512 * 100);

    // Same width but 4 bytes a pixel instead of 2, which also drops the old height.
    manager.get(base, 3, 256, 50);
    EXPECT_TRUE(first.sizChanged);
    EXPECT_EQ(first.height, 50u);

    // A new frame lets it shrink.
    manager.get(base, 3, 256, 200);
    // Without this call the height would stay at the 200 set just before.
    manager.resetFrameFlags();
    manager.get(base, 3, 256, 10);
    EXPECT_EQ(first.height, 10u);
}

// The older framebuffer covers base to base + 0x25800 and the newer one starts at base + 0x10000,
// so they share a part. The third lies apart from both.
TEST(FramebufferQueries, the_most_recent_overlap_wins_and_overwrites_mark_the_others) {
    FramebufferManager manager;
    Framebuffer& older = manager.get(base, 2, 320, 240);
    Framebuffer& newer = manager.get(base + 0x10000, 2, 320, 240);
    Framebuffer& apart = manager.get(base + 0x80000, 2, 320, 240);
    EXPECT_EQ(manager.nextModificationStamp(), 1u);
    older.modificationStamp = 5;
    newer.modificationStamp = 7;
    apart.modificationStamp = 9;

    // Both contain this address, and stamp 7 beats stamp 5.
    EXPECT_EQ(manager.findMostRecentOverlapping(base + 0x10000, base + 0x10002), &newer);
    // Only the older one reaches this address, so its lower stamp does not matter.
    EXPECT_EQ(manager.findMostRecentOverlapping(base, base + 2), &older);
    // The newer one ends at base + 0x35800 and the third starts at base + 0x80000, so the range
    // falls in the gap.
    EXPECT_EQ(manager.findMostRecentOverlapping(base + 0x70000, base + 0x70010), nullptr);
    // An end that wraps below the start intersects nothing.
    EXPECT_EQ(manager.findMostRecentOverlapping(base + 0x10000, base), nullptr);

    // The range also touches the newer framebuffer, but the one passed in is the writer and is not
    // marked.
    manager.markOverwritten(newer, base, base + 0x20000);
    EXPECT_TRUE(older.overwritten);
    EXPECT_FALSE(newer.overwritten);
    EXPECT_FALSE(apart.overwritten);
    EXPECT_EQ(manager.find(base + 0x10000), &newer);
    // find needs the exact start address; an address inside a framebuffer is not enough.
    EXPECT_EQ(manager.find(base + 1), nullptr);
}

// Neither stamp is set, so they are equal and the order of the map decides.
TEST(FramebufferQueries, among_equal_stamps_the_last_met_in_map_order_wins) {
    FramebufferManager manager;
    manager.get(base, 2, 320, 240);
    manager.get(base + 0x100, 2, 320, 240);
    const Framebuffer* last = nullptr;
    // Walks the map to learn its order, so the test holds for any kind of map.
    for (const auto& [address, framebuffer] : manager.framebuffers()) last = &framebuffer;
    EXPECT_EQ(manager.findMostRecentOverlapping(base, base + 0x200), last);
}

// start and end are byte offsets; a lineWidth or rows of 0 leaves that value to be worked out from
// the range. expected is read only when ok is true.
struct RegionCase {
    const char* name;
    uint8_t siz;
    uint32_t width;
    uint32_t height;
    uint32_t start;  // relative to the framebuffer
    uint32_t end;
    uint32_t lineWidth;
    uint32_t rows;
    bool ok;
    FramebufferTile expected;
};

class RegionFromAddress : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionFromAddress, maps_a_load_range_onto_a_rectangle) {
    const RegionCase& c = GetParam();
    FramebufferManager manager;
    Framebuffer& framebuffer = manager.get(base, c.siz, c.width, c.height);
    // Format and dither counts are set to see that the tile carries them over. Index 1 has the
    // highest count, so the dither pattern is 1.
    framebuffer.fmt = 3;
    framebuffer.ditherCounts[1] = 4;
    FramebufferTile tile;
    // The sums wrap in 32 bits, so a start offset of uint32_t(-1260) gives an address 1260 bytes
    // before the framebuffer.
    ASSERT_EQ(manager.regionFromAddress(framebuffer, base + c.start, base + c.end, c.lineWidth, c.rows, tile), c.ok);
    if (!c.ok) return;
    EXPECT_EQ(tile.address, base);
    EXPECT_EQ(tile.siz, c.siz);
    EXPECT_EQ(tile.fmt, 3);
    EXPECT_EQ(tile.ditherPattern, 1u);
    EXPECT_EQ(tile.left, c.expected.left);
    EXPECT_EQ(tile.top, c.expected.top);
    EXPECT_EQ(tile.right, c.expected.right);
    EXPECT_EQ(tile.bottom, c.expected.bottom);
    EXPECT_EQ(tile.lineWidth, c.expected.lineWidth);
}

FramebufferTile rect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint32_t lineWidth) {
    FramebufferTile tile;
    tile.left = left;
    tile.top = top;
    tile.right = right;
    tile.bottom = bottom;
    tile.lineWidth = lineWidth;
    return tile;
}

// Byte 6464 is row 10, column 32. From column 300 a line of 64 is cut at 320, but the tile keeps
// lineWidth 64. A range of 1922 bytes reaches one pixel into a fourth row, so bottom is 4 and not
// 10. A start 1260 bytes early falls on column 10 of an earlier row; the row is clamped to 0 and
// the column stays. With 32-bit pixels, byte 808 is row 2, column 2, and 98 pixels remain in the
// row. The refused cases have no rectangle that fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionFromAddress,
    ::testing::Values(
        RegionCase{"one_whole_row", 2, 320, 240, 640, 1280, 0, 0, true, rect(0, 1, 320, 2, 320)},
        RegionCase{"rows_and_line_width_given", 2, 320, 240, 640 * 10 + 64, 640 * 20, 16, 8, true,
                   rect(32, 10, 48, 18, 16)},
        RegionCase{"clamped_to_the_width", 2, 320, 240, 600, 700, 64, 1, true, rect(300, 0, 320, 1, 64)},
        RegionCase{"clamped_to_the_range_end", 2, 320, 240, 0, 640 * 3 + 2, 0, 10, true, rect(0, 0, 320, 4, 320)},
        RegionCase{"a_start_before_the_framebuffer_keeps_its_column", 2, 320, 240, uint32_t(-640 * 2 + 20), 640 + 40,
                   10, 1, true, rect(10, 0, 20, 1, 10)},
        RegionCase{"32_bit_pixels", 3, 100, 50, 400 * 2 + 8, 400 * 2 + 408, 0, 0, true, rect(2, 2, 100, 3, 98)},
        RegionCase{"a_mid_row_start_over_two_rows", 2, 320, 240, 100, 100 + 1280, 0, 0, false, {}},
        RegionCase{"an_odd_start_byte", 2, 320, 240, 641, 1280, 0, 0, false, {}},
        RegionCase{"past_the_end", 2, 320, 240, 640 * 240, 640 * 241, 0, 0, false, {}},
        RegionCase{"an_empty_range", 2, 320, 240, 640, 640, 0, 0, false, {}},
        RegionCase{"width_0", 2, 0, 240, 0, 640, 0, 0, false, {}},
        RegionCase{"4_bit_pixels", 0, 320, 240, 0, 160, 0, 0, false, {}}),
    [](const ::testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

TEST(RDRAMChanges, hashes_snapshots_and_checks_the_drawn_bytes) {
    std::vector<uint8_t> rdram(0x200000, 0x11);
    const RDRAM view(rdram.data(), rdram.size());
    FramebufferManager manager;
    Framebuffer& drawn = manager.get(base, 2, 320, 240);
    // Sets how far the hash reaches. The undrawn framebuffer has 0 here, and its hash stays 0.
    drawn.maxDrawnBytes = 640 * 240;
    Framebuffer& undrawn = manager.get(base + 0x40000, 2, 320, 240);
    manager.hashRDRAMContents(view);
    EXPECT_EQ(drawn.rdramHash, XXH3_64bits(rdram.data() + base, 640 * 240));
    EXPECT_EQ(undrawn.rdramHash, 0u);

    // Starts with an entry in the list to show that the check empties it first.
    std::vector<Framebuffer*> changed{&undrawn};
    undrawn.maxDrawnBytes = 64;
    // These bytes count as drawn only after the hashing above, so the matching hash is stored by
    // hand; otherwise the check would report a change.
    undrawn.rdramHash = XXH3_64bits(rdram.data() + base + 0x40000, 64);
    manager.checkRDRAMChanges(view, changed, false);
    EXPECT_TRUE(changed.empty());

    // The last byte that was drawn, so a hash one byte too short would miss it.
    rdram[base + 640 * 240 - 1] = 0x22;
    rdram[base + 640 * 240] = 0x22;  // past what was drawn
    manager.checkRDRAMChanges(view, changed, false);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&drawn});
    // With false the new hash was not stored, so the same change is reported again. With true it
    // is stored, and the next check finds nothing.
    manager.checkRDRAMChanges(view, changed, true);
    EXPECT_EQ(changed.size(), 1u);
    manager.checkRDRAMChanges(view, changed, true);
    EXPECT_TRUE(changed.empty());

    RDRAMStorage storage;
    manager.snapshotRDRAM(storage, view, 3);
    const RDRAMStorage::Entry* snapshot = storage.find(3, base);
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->length, 640u * 240);
    // The snapshot holds the memory as it is now, with the changed last byte.
    EXPECT_EQ(storage.bytes(*snapshot).back(), 0x22);
    // The length follows the drawn bytes, 64, and not the size of the framebuffer.
    EXPECT_EQ(storage.find(3, base + 0x40000)->length, 64u);
    // Snapshots are found by number and address together, so another number finds nothing.
    EXPECT_EQ(storage.find(2, base), nullptr);
    storage.clear();
    EXPECT_EQ(storage.find(3, base), nullptr);
}

// A colour image may be set anywhere in 16 MiB while RDRAM holds 8: a framebuffer that runs past
// the end is hashed, kept and uploaded only as far as the memory goes, and one wholly outside reads
// as nothing.
TEST(RDRAMChanges, a_framebuffer_past_the_end_of_rdram_is_read_only_up_to_it) {
    std::vector<uint8_t> rdram(0x200000, 0x11);
    const RDRAM view(rdram.data(), rdram.size());
    constexpr uint32_t rowsInside = 100;
    // 64000 bytes before the end of the memory, so 100 of the 240 rows lie inside it.
    constexpr uint32_t address = 0x200000 - 640 * rowsInside;
    FramebufferManager manager;
    Framebuffer& crossing = manager.get(address, 2, 320, 240);
    crossing.maxDrawnBytes = 640 * 240;
    Framebuffer& outside = manager.get(0x300000, 2, 320, 240);
    outside.maxDrawnBytes = 640 * 240;
    manager.hashRDRAMContents(view);
    EXPECT_EQ(crossing.rdramHash, XXH3_64bits(rdram.data() + address, 640 * rowsInside));
    // A range wholly outside is hashed as zero bytes, without an address being formed past the
    // buffer.
    EXPECT_EQ(outside.rdramHash, XXH3_64bits(nullptr, 0));

    std::vector<Framebuffer*> changed;
    // This byte belongs to the last row inside the memory, so the crossing framebuffer alone
    // changes.
    rdram.back() = 0x22;
    manager.checkRDRAMChanges(view, changed, true);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&crossing});

    RDRAMStorage storage;
    manager.snapshotRDRAM(storage, view, 1);
    ASSERT_NE(storage.find(1, address), nullptr);
    EXPECT_EQ(storage.find(1, address)->length, 640u * rowsInside);
    // An entry is still made for the outside framebuffer, with no bytes in it.
    EXPECT_EQ(storage.find(1, 0x300000)->length, 0u);

    testing::RecordingGpu gpu;
    testing::RecordingPasses passes(gpu.device);
    FramebufferChangePool pool;
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> reloads;
    Framebuffer* both[] = {&crossing, &outside};
    manager.uploadRDRAM(&gpu.worker, both, 2, pool, view, false, operations, reloads, passes);
    // Both were passed in, but the one without any rows in memory causes neither an upload nor an
    // operation.
    ASSERT_EQ(passes.calls.size(), 1u);
    EXPECT_EQ(passes.calls[0].framebuffer, &crossing);
    EXPECT_EQ(passes.calls[0].rect[1], static_cast<int32_t>(rowsInside));
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].writeChanges.address, address);
}

// priorChangedBytes is what earlier uploads left in the framebuffer, and changedPixels is what the
// recording pass will report for this one.
struct UploadCase {
    const char* name;
    uint32_t priorChangedBytes;
    uint32_t changedPixels;
    bool allowFullReload;
    bool reload;
};

class UploadRDRAM : public ::testing::TestWithParam<UploadCase> {};

// 320 by 240 at 16 bits: a quarter of the drawn bytes is 38400 bytes, 19200 pixels.
TEST_P(UploadRDRAM, reloads_a_framebuffer_changed_by_a_quarter_and_patches_smaller_changes) {
    const UploadCase& c = GetParam();
    testing::RecordingGpu gpu;
    testing::RecordingPasses passes(gpu.device);
    passes.changedPixels = c.changedPixels;
    std::vector<uint8_t> rdram(0x200000);
    FramebufferManager manager;
    Framebuffer& framebuffer = manager.get(base, 2, 320, 240);
    framebuffer.maxDrawnBytes = 640 * 240;
    framebuffer.changedBytes = c.priorChangedBytes;
    FramebufferChangePool pool;
    // Filled with three operations so that the test sees old entries removed, whichever way the
    // upload ends.
    std::vector<FramebufferOperation> operations(3);
    std::vector<uint32_t> reloads;
    Framebuffer* changed[] = {&framebuffer};

    const RDRAM view(rdram.data(), rdram.size());
    manager.uploadRDRAM(&gpu.worker, changed, 1, pool, view, c.allowFullReload, operations, reloads, passes);

    // The count adds up over uploads, at 2 bytes a pixel, whether or not a reload follows.
    EXPECT_EQ(framebuffer.changedBytes, c.priorChangedBytes + c.changedPixels * 2);
    ASSERT_EQ(passes.calls.size(), 1u);
    EXPECT_EQ(passes.calls[0].rect[1], 240);
    const FramebufferChange* change = passes.calls[0].change;
    ASSERT_NE(change, nullptr);
    EXPECT_FALSE(change->depth);
    EXPECT_EQ(change->width, 320u);
    // The change entry is rounded up to a multiple of 32: 240 becomes 256, while 320 already is
    // one.
    EXPECT_EQ(change->height, 256u);
    // A reload hands over the address and records no write, yet the change entry stays taken. A
    // patch records one write that names the address and the entry.
    if (c.reload) {
        EXPECT_EQ(reloads, std::vector<uint32_t>{base});
        EXPECT_TRUE(operations.empty());
        EXPECT_TRUE(pool.find(change->id)->inUse);
    } else {
        EXPECT_TRUE(reloads.empty());
        ASSERT_EQ(operations.size(), 1u);
        EXPECT_EQ(operations[0].type, FramebufferOperationType::WriteChanges);
        EXPECT_EQ(operations[0].writeChanges.address, base);
        EXPECT_EQ(operations[0].writeChanges.id, change->id);
    }
}

// 19200 pixels are 38400 bytes, exactly a quarter, and reload; 19199 are 38398 and patch. 38000
// earlier bytes plus 200 pixels reach 38400 again. With reloads not allowed even a change of all
// 76800 pixels is patched, and an upload that changed nothing still records its write.
INSTANTIATE_TEST_SUITE_P(
    Counts, UploadRDRAM,
    ::testing::Values(UploadCase{"a_quarter", 0, 19200, true, true},
                      UploadCase{"a_byte_pair_less", 0, 19199, true, false},
                      UploadCase{"earlier_changes_add_up", 38000, 200, true, true},
                      UploadCase{"no_full_reload_allowed", 0, 76800, false, false},
                      UploadCase{"nothing_changed", 0, 0, true, false}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

TEST(UploadRDRAM, a_depth_framebuffer_takes_a_depth_entry) {
    testing::RecordingGpu gpu;
    testing::RecordingPasses passes(gpu.device);
    std::vector<uint8_t> rdram(0x200000);
    FramebufferManager manager;
    Framebuffer& depth = manager.get(base, 2, 320, 240);
    // The format alone decides the kind of entry; address and size are the same as in the colour
    // cases.
    depth.fmt = depthFormat;
    depth.maxDrawnBytes = 640 * 240;
    FramebufferChangePool pool;
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> reloads;
    Framebuffer* changed[] = {&depth};
    manager.uploadRDRAM(&gpu.worker, changed, 1, pool, RDRAM(rdram.data(), rdram.size()), true, operations, reloads,
                        passes);
    EXPECT_TRUE(passes.calls.at(0).change->depth);
    // Full reloads are allowed, but the change reported here stays below a quarter, so it is
    // patched.
    EXPECT_EQ(operations.size(), 1u);
}

TEST(DestroyFramebuffers, skips_unknown_and_repeated_addresses) {
    FramebufferManager manager;
    manager.get(base, 2, 320, 240);
    Framebuffer& kept = manager.get(base + 0x40000, 2, 320, 240);
    // One address that exists, one that never did, and the first again after it is gone.
    const uint32_t addresses[] = {base, 0x1234, base};
    manager.destroyFramebuffers(addresses);
    EXPECT_EQ(manager.find(base), nullptr);
    // The reference taken before the removal still points to the framebuffer that was kept.
    EXPECT_EQ(manager.find(base + 0x40000), &kept);
    EXPECT_EQ(manager.framebuffers().size(), 1u);
}

}  // namespace
}  // namespace Zorv
