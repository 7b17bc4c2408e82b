// The frame's close on hand-built workloads: the draw calls' finishing, the tile validation, the
// hand-off in batches and the per-frame settings a full sync restores.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "testsupport/display_list_harness.h"
#include "testsupport/temp_dir.h"
#include "zorv/draw_call_finishing.h"
#include "zorv/preset_library.h"
#include "zorv/rdp.h"
#include "zorv/texture_manager.h"

namespace Zorv {
namespace {

using testsupport::DisplayListHarness;

constexpr uint32_t forceBlend = 1u << 14;
// The four cycle types are values of one two-bit field at bits 20 and 21 of the high half, not
// flags to combine: twoCycle | copyCycle would read as fillCycle, 1 | 2 = 3.
constexpr uint32_t twoCycle = 1u << 20;
constexpr uint32_t oneCycle = 0;
constexpr uint32_t fillCycle = 3u << 20;
constexpr uint32_t copyCycle = 2u << 20;

// Widening omH before the shift is what keeps it: a 32-bit value shifted by 32 is undefined. With
// omL 0x00504000 and twoCycle the result is 0x0010000000504000.
uint64_t otherMode(uint32_t omL, uint32_t omH) { return uint64_t{omH} << 32 | omL; }

TEST(BlenderAnalysis, tells_the_fast_path_and_the_approximations_from_the_selectors) {
    struct Case {
        uint32_t omL;
        uint32_t omH;
        uint8_t simple;
        uint32_t approximation;
    };
    // The selectors are two-bit fields of omL, from bit 30 down: P0, P1, A0, A1, M0, M1, B0, B1.
    // So 0x00504000 is M0 = 1 at bit 22, M1 = 1 at bit 20 and FORCE_BL at bit 14; 0x04504000 adds
    // A0 = 1 at bit 26, and 0x00514000 adds B1 = 1 at bit 16.
    const Case cases[] = {
        {0x00504000, twoCycle, 0, 1},             // M0 = M1 = 1, every other selector 0
        {0x04504000, twoCycle, 0, 2},             // with A0 = 1
        {0x00514000, twoCycle, 0, 0},             // with B1 = 1: no approximation
        {0x00500000, oneCycle, 1, 0},             // FORCE_BL clear, one cycle
        {0x00510000, twoCycle, 1, 0},             // FORCE_BL clear, two cycles: cycle 0 alone
        {0x00514000, copyCycle, 1, 0},            // copy and fill never blend
        {0x00514000, fillCycle, 1, 0},
        {0x0C084000, oneCycle, 1, 0},             // A0 = 3: a passthrough
        {0x00444000 | (1u << 30), oneCycle, 0, 0},  // P0 = M0 = 1 with B0 = 1 over memory
    };
    // The checks are EXPECT, so a failing row does not hide the later ones; the two mode words in
    // the message tell which row it was.
    for (const Case& c : cases) {
        const BlenderAnalysis result = BlenderAnalysis::analyze(otherMode(c.omL, c.omH));
        EXPECT_EQ(result.simpleEmulation, c.simple) << std::hex << c.omL << " " << c.omH;
        EXPECT_EQ(result.approximation, c.approximation) << std::hex << c.omL << " " << c.omH;
    }
}

// A pair with one projection of that type holding the draw calls.
FramebufferPair& addPair(Workload& workload, uint32_t type, std::initializer_list<DrawCall> calls,
                         uint32_t colorAddress = 0x100000) {
    workload.addFramebufferPair(colorAddress, 0, 2, 320, 0x200000);
    // The new pair is the last one by the workload's count, which is what tells how many pairs are
    // in use. The reference returned points into the workload, so a test can still change the pair
    // before the full sync closes it.
    FramebufferPair& pair = workload.framebufferPairs[workload.framebufferPairCount - 1];
    pair.addProjection(0, type);
    for (const DrawCall& call : calls) pair.addDrawCall(call);
    // The area is in quarter pixels and covers 320 x 240. It has to be set by hand because
    // addDrawCall gets no coordinates here, and a pair with an empty area counts as having drawn
    // nothing and gets no targets.
    pair.drawColorArea = {0, 0, 320 * 4, 240 * 4};
    return pair;
}

// Fills in only the mode words and the triangle count. A test whose call samples textures must set
// tileCount and loadCount itself, and tileIndex where its tiles do not start at 0.
DrawCall drawCall(uint32_t omL, uint32_t omH, uint32_t triangles = 1) {
    DrawCall call;
    call.omL = omL;
    call.omH = omH;
    call.triangleCount = triangles;
    return call;
}

// Fills the workload at the write cursor through h.workload(), closes it with h.state.fullSync()
// and then checks it through closed(). The order matters: the full sync moves the cursor on, so
// afterwards h.workload() is the next frame's workload and closed() the one just filled. Each test
// gets a fixture of its own, so cursors and counters start afresh.
struct FrameClose : ::testing::Test {
    // The workload the last full sync closed.
    Workload& closed() { return h.workloadQueue.workload(h.workloadQueue.previousCursor()); }

    // A 16 x 16 RGBA16 image at 0x300000 (texel i is 0x1000 + i) and a LOADTILE of it into the
    // current workload; gives a draw-call tile that samples what the load brings.
    DrawCallTile loadImage(TileDescriptor& tile) {
        constexpr uint32_t image = 0x300000;
        // Texel 0 is 0x1000, so a replayed load leaves the bytes 0x10, 0x00 at the start of TMEM;
        // the tests look for these to tell that the load ran before the hashing.
        for (uint32_t i = 0; i < 16 * 16; i++) h.rdram.write16(image + 2 * i, static_cast<uint16_t>(0x1000 + i));
        tile.siz = 2;
        // A line counts 64-bit words: 16 texels x 2 bytes = 32 bytes = 4 words.
        tile.line = 4;  // 16 texels of 16 bits
        // Tile corners are in quarter texels and inclusive, so the last of 16 texels is 15 * 4 =
        // 60.
        tile.lrs = tile.lrt = 15 * 4;
        // The load goes into the workload current at this moment, so loadImage has to be called
        // before the full sync of the frame that uses it. A draw call takes the load up through
        // its loadCount.
        h.workload().drawData.loadOperations.push_back({loadTypeTile, tile, {image, 0, 2, 16}, 0, 0, 0, 15 * 4, 15 * 4});
        DrawCallTile sampled;
        sampled.valid = 1;
        // Copied only now that the descriptor is filled in. The caller's tile is changed as well,
        // being passed by reference.
        sampled.tile = tile;
        sampled.sampleWidth = sampled.sampleHeight = 16;
        return sampled;
    }

    DisplayListHarness h;
};

TEST_F(FrameClose, a_non_standard_blender_warns_in_developer_mode_and_a_fill_still_gets_its_records) {
    h.userConfig.developerMode = true;
    // The three modes differ in what the analysis says of them: the first is neither simple nor
    // approximated and so warns, the second has approximation 1, and the third is a fill, which
    // does not blend. Only the first may raise a warning.
    addPair(h.workload(), projectionTypeTriangle,
            {drawCall(0x00514000, twoCycle), drawCall(0x00504000, twoCycle, 2), drawCall(0, fillCycle)});
    h.state.fullSync();

    const Workload& w = closed();
    // ASSERT stops the test here if the count is wrong, since the lines below index the first
    // warning.
    ASSERT_EQ(w.warnings.size(), 1u);
    EXPECT_EQ(w.warnings[0].kind, DrawWarning::kindDrawCall);
    EXPECT_EQ(w.warnings[0].drawCallIndex, 0u);
    EXPECT_EQ(w.warnings[0].message,
              "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode might "
              "not be intentional.");
    // One record of each kind per draw call, the fill included, so that a draw call's index finds
    // its records without a gap.
    ASSERT_EQ(w.drawData.renderParams.size(), 3u);
    ASSERT_EQ(w.drawData.rdpParams.size(), 3u);
    ASSERT_EQ(w.drawData.materials.size(), 3u);
    // Approximation 1 in bits 5-6; screen triangles take the rectangle vertices, three per triangle.
    EXPECT_EQ((w.drawData.renderParams[1].flags >> 5) & 3u, 1u);
    const DrawCall* calls = w.framebufferPairs[0].projections[0].drawCalls.data();
    // Call 0 has one triangle, so call 1 starts at 3; call 1 has two, so call 2 starts at 3 + 2 *
    // 3 = 9.
    EXPECT_EQ(calls[1].rectVertexStart, 3u);
    EXPECT_EQ(calls[2].rectVertexStart, 9u);
    EXPECT_EQ(calls[0].shaderDescription.flags & 0xEu, 0xAu);  // no near clipping, smooth
}

TEST_F(FrameClose, tiles_under_texture_lod_that_differ_read_every_tile_from_the_tile_buffer) {
    constexpr uint32_t lod = 1u << 16;
    struct Case {
        uint32_t secondSiz;
        bool dynamic;
    };
    // With equal sizes the two tiles' settings are packed into the flags; with 16-bit and 8-bit
    // tiles side by side (siz 2 and 1) the flags only say that the tile buffer is to be read.
    for (const Case& c : {Case{2, false}, Case{1, true}}) {
        // A harness for each case, so that renderParams[0] and the tiles at indices 0 and 1 belong
        // to this case alone.
        DisplayListHarness local;
        DrawData& data = local.workload().drawData;
        RDPTile first;
        first.siz = 2;
        first.cms = 2;
        first.cmt = 1;
        first.nativeSampler = 7;
        RDPTile second = first;
        second.siz = c.secondSiz;
        data.rdpTiles = {first, second};
        // callTiles runs parallel to rdpTiles: one index names a tile in both, so they are kept
        // the same length.
        data.callTiles.resize(2);
        DrawCall call = drawCall(0, oneCycle | lod);
        call.tileCount = 2;
        addPair(local.workload(), projectionTypeOrthographic, {call});
        local.state.fullSync();

        const uint32_t flags =
            local.workloadQueue.workload(local.workloadQueue.previousCursor()).drawData.renderParams[0].flags;
        // Keeps bits 7 to 16 and 19 to 26, the ones that describe the tiles, so that other flags
        // of the draw call do not affect the comparison.
        const uint32_t tileBits = flags & ((0x3FFu << 7) | (0xFFu << 19));
        if (c.dynamic) {
            // Bit 7 alone: the clamp, mirror and sampler fields stay 0 when the tiles are read
            // from the buffer.
            EXPECT_EQ(tileBits, 1u << 7);
        } else {
            // The first tile has cms at bit 9, cmt at bit 11 and its sampler at bit 19; the second
            // has the same fields at bits 13, 15 and 23.
            EXPECT_EQ(tileBits, (2u << 9) | (1u << 11) | (7u << 19) | (2u << 13) | (1u << 15) | (7u << 23));
        }
    }
}

TEST_F(FrameClose, materials_take_their_defaults_by_depth_mode_then_every_matching_preset_in_order) {
    constexpr uint32_t decal = 3u << 10;
    constexpr uint32_t depthCompare = 1u << 4;
    DrawCall tinted = drawCall(depthCompare, oneCycle);
    tinted.rdpParams.primColor[0] = 0.5f;
    tinted.rdpParams.primColor[1] = tinted.rdpParams.primColor[2] = tinted.rdpParams.primColor[3] = 1.0f;
    // Three calls for three sets of defaults: a decal by its Z mode, one with no depth use at all,
    // and one that compares depth, which the presets below then match.
    addPair(h.workload(), projectionTypeOrthographic, {drawCall(decal, oneCycle), drawCall(0, oneCycle), tinted});

    PresetMaterial first;
    // Each bit of enabledAttributes switches on one field: bit 0 ignoreNormalFactor, bit 8
    // specularExponent. A field whose bit is clear leaves the value from an earlier preset or the
    // default in place.
    first.description.enabledAttributes = (1u << 0) | (1u << 8);
    first.description.ignoreNormalFactor = 0.25f;
    first.description.specularExponent = 9.0f;
    PresetMaterial second;
    second.description.enabledAttributes = 1u << 8;
    second.description.specularExponent = 12.0f;
    second.interpolationEnabled = false;
    second.lightPresetName = "lamps";
    second.lightPrimColorTint = 1.0f;
    second.lightScale = 2.0f;
    // Its light preset does not exist. The preset still applies, but adds no light, so the count
    // of light records below stays at 1.
    PresetMaterial unnamed;
    unnamed.lightPresetName = "nothing by that name";
    unnamed.interpolationEnabled = false;
    h.state.materialPresets = {{"first", first}, {"second", second}, {"unnamed", unnamed}};
    // Draw-call presets match in name order, each comparing the whole key.
    const DrawCallKey key = DrawCallKey::fromDrawCall(tinted, h.workload().drawData);
    for (const char* name : {"first", "second", "unnamed"}) {
        PresetDrawCall preset;
        preset.enabled = true;
        preset.filter = key;
        preset.mask = {~0u, ~0u, ~0u, ~uint64_t{0}};
        preset.materialPresetName = name;
        // The keys sort as "by first", "by second", "by unnamed", which is the order the presets
        // are applied in. Renaming one could change which preset wins.
        h.state.presetLibrary.drawCallPresets[std::string("by ") + name] = preset;
    }
    LightEntry lamp;
    lamp.enabled = true;
    lamp.description.diffuseColor = {1.0f, 1.0f, 0.0f};
    lamp.description.attenuationRadius = 10.0f;
    lamp.description.position = {3.0f, 0.0f, 0.0f};
    // Shares every value with the lamp except enabled; were it let through, there would be two
    // light records.
    LightEntry off = lamp;
    off.enabled = false;
    PresetLights lamps;  // not a scene light: the preset itself is off
    lamps.lights = {{"lamp", lamp}, {"off", off}};
    h.state.lightPresets["lamps"] = lamps;
    h.state.fullSync();

    const Workload& w = closed();
    const MaterialRecord& decalMaterial = w.drawData.materials[0];
    EXPECT_EQ(decalMaterial.depthOrderBias, 0.02f);
    EXPECT_EQ(decalMaterial.depthDecalBias, 0.02f);
    EXPECT_EQ(decalMaterial.lightGroupMaskBits, 0xFFFFFFFFu);
    const MaterialRecord& flat = w.drawData.materials[1];
    // Without depth use the call counts as flat: it lights itself fully and belongs to no light
    // group, whereas the decal above takes part in all 32.
    EXPECT_EQ(flat.selfLight[0], 1.0f);
    EXPECT_EQ(flat.lightGroupMaskBits, 0u);
    EXPECT_EQ(flat.specularExponent, 5.0f);
    EXPECT_EQ(flat.uvDetailScale, 1.0f);
    const MaterialRecord& preset = w.drawData.materials[2];
    EXPECT_EQ(preset.ignoreNormalFactor, 0.25f);  // enabled only in the first
    EXPECT_EQ(preset.specularExponent, 12.0f);    // the second wins
    EXPECT_EQ(preset.selfLight[0], 0.0f);
    EXPECT_EQ(w.framebufferPairs[0].projections[0].drawCalls[2].interpolationEnabled, 0);
    // One enabled light of the named preset, tinted by the primitive colour and scaled.
    ASSERT_EQ(w.lightRecords.size(), 1u);
    // Red is 1.0 * 0.5 from the primitive colour and green 1.0 * 1.0. The scale of 2 acts on the
    // radius, 10 to 20, and on the position, 3 to 6.
    EXPECT_EQ(w.lightRecords[0].diffuseColor[0], 0.5f);
    EXPECT_EQ(w.lightRecords[0].diffuseColor[1], 1.0f);
    EXPECT_EQ(w.lightRecords[0].attenuationRadius, 20.0f);
    EXPECT_EQ(w.lightRecords[0].position[0], 6.0f);
}

TEST_F(FrameClose, tile_validation_warns_of_inverted_clamps_and_drops_tile_copies_too_small_to_sample) {
    h.userConfig.developerMode = true;
    DrawData& data = h.workload().drawData;
    DrawCallTile clamped;
    clamped.valid = 1;
    clamped.tile.cms = 2;
    clamped.tile.masks = 4;
    // The upper left at 40 lies beyond the lower right at 8, which is the inverted clamp. cms = 2
    // is the clamp bit, so the mirrored tile with cms = 1 and the same corners must stay silent,
    // as must the invalid one.
    clamped.tile.uls = 40;
    clamped.tile.lrs = 8;
    DrawCallTile mirrored = clamped;  // bit 0 is mirror, not clamp
    mirrored.tile.cms = 1;
    DrawCallTile invalid = clamped;
    invalid.valid = 0;
    DrawCallTile copied;
    copied.valid = 1;
    copied.tile.masks = copied.tile.maskt = 5;
    copied.tileCopy = 1;
    copied.tmemOverflow = 1;
    copied.tileCopyWidth = 16;
    copied.tileCopyHeight = 64;
    copied.minS = copied.minT = 0;
    copied.maxS = copied.maxT = 20;
    // At 32 x 32 the copy holds every texel up to 20, so it is kept and its overflow mark is
    // cleared: the texels then come from the copy and not from TMEM.
    DrawCallTile fits = copied;
    fits.tileCopyWidth = fits.tileCopyHeight = 32;
    DrawCallTile overflowing;
    overflowing.valid = 1;
    overflowing.tmemOverflow = 1;
    overflowing.sampleWidth = 4096;
    overflowing.sampleHeight = 12;
    // No framebuffer pair is added: the validation goes through the tiles themselves and needs no
    // draw call to reach them.
    data.callTiles = {clamped, mirrored, invalid, copied, fits, overflowing};
    h.state.fullSync();

    const Workload& w = closed();
    const std::vector<DrawCallTile>& tiles = w.drawData.callTiles;
    EXPECT_EQ(tiles[3].tileCopy, 0);  // 16 columns cannot serve texels up to 20
    EXPECT_EQ(tiles[3].tmemOverflow, 1);
    EXPECT_EQ(tiles[4].tileCopy, 1);
    EXPECT_EQ(tiles[4].tmemOverflow, 0);
    EXPECT_EQ(tiles[5].sampleWidth, 4096);  // at most 4096: kept as it is
    EXPECT_EQ(tiles[5].tmemOverflow, 1);
    std::vector<std::pair<int32_t, std::string>> warnings;
    // Only the first 40 characters are compared, enough to tell the kind of warning and the tile
    // number while the rest of the wording stays free.
    for (const DrawWarning& warning : w.warnings) warnings.emplace_back(warning.index, warning.message.substr(0, 40));
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {0, "Texture tile #0: The tile uses horizonta"},
        {3, "Texture tile #3: The tile can sample mor"},
        {5, "Texture tile #5: The tile can sample mor"},
    };
    EXPECT_EQ(warnings, expected);
    // Tiles that are invalid or lost their copy still get an entry, which keeps gpuTiles aligned
    // with the tile indices of the draw calls.
    EXPECT_EQ(w.drawData.gpuTiles.size(), tiles.size());
}

TEST_F(FrameClose, paced_frames_are_published_in_batches_of_ten_or_when_the_final_image_moves) {
    h.userConfig.refreshRate = UserConfiguration::RefreshRate::Display;
    for (uint32_t i = 1; i <= 9; i++) {
        // Each frame needs a draw call and the same colour address: an empty frame would be
        // published at once, and another address would end the batch early.
        addPair(h.workload(), projectionTypeRectangle, {drawCall(0, fillCycle)});
        h.state.fullSync();
        EXPECT_EQ(h.workloadQueue.publishedCursor(), 0u) << i;
        EXPECT_EQ(closed().batchEnd, 0);
    }
    addPair(h.workload(), projectionTypeRectangle, {drawCall(0, fillCycle)});
    h.state.fullSync();
    EXPECT_EQ(h.workloadQueue.publishedCursor(), 10u);
    EXPECT_EQ(closed().batchEnd, 1);
    EXPECT_EQ(closed().workloadId, 10u);
    EXPECT_EQ(h.state.screenWorkloadId, 10u);

    // The eleventh frame starts a new batch and waits, so the published cursor stays at 10.
    addPair(h.workload(), projectionTypeRectangle, {drawCall(0, fillCycle)});
    h.state.fullSync();
    EXPECT_EQ(h.workloadQueue.publishedCursor(), 10u);
    // Another final image: the pending frame is published before this one joins a new batch.
    addPair(h.workload(), projectionTypeRectangle, {drawCall(0, fillCycle)}, 0x180000);
    h.state.fullSync();
    EXPECT_EQ(h.workloadQueue.publishedCursor(), 11u);
    EXPECT_EQ(h.state.pendingFramebufferAddress, 0x180000u);

    // The twelfth frame is still pending here. Publishing the empty thirteenth takes it along, so
    // the cursor goes from 11 to 13 in one step.
    h.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
    h.state.fullSync();  // a frame without draw calls is published at once
    EXPECT_EQ(h.workloadQueue.publishedCursor(), 13u);
}

TEST_F(FrameClose, in_developer_mode_the_inspector_sees_the_closed_workload_before_it_is_handed_over) {
    struct Seen {
        uint32_t calls = 0;
        bool stillFilled = false;  // the workload is the one at the write cursor
        uint32_t published = 0;
    };
    // Static so that the hook's lambda can reach it without a capture. It outlives the test, so it
    // is cleared below in case the test is repeated in one process.
    static Seen seen;
    seen = {};
    // Unpaced, so that the frame is published at its own full sync and the cursor can be checked
    // right after it.
    h.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
    h.state.shared.inspect = [](State& state) {
        WorkloadQueue& queue = *state.shared.workloadQueue;
        seen.calls++;
        seen.stillFilled = state.lastFullSyncWriteCursor == queue.writeCursorIndex();
        seen.published = queue.publishedCursor();
    };
    h.state.fullSync();
    EXPECT_EQ(seen.calls, 0u);

    h.userConfig.developerMode = true;
    // Read before the sync, which moves the write cursor on.
    const uint32_t filled = h.workloadQueue.writeCursorIndex();
    h.state.fullSync();
    EXPECT_EQ(seen.calls, 1u);
    EXPECT_TRUE(seen.stillFilled);
    EXPECT_EQ(seen.published, filled);  // published up to it, not past it
    EXPECT_EQ(h.workloadQueue.publishedCursor(), filled + 1);
}

TEST_F(FrameClose, a_full_sync_restores_the_per_frame_settings_and_opens_a_pair_for_left_over_operations) {
    h.state.setRefreshRate(20);
    h.state.setRenderToRAM(0);
    h.state.setDitherNoiseStrength(0.5f);
    // The wrap is stored divided by four: 16 comes back as 4.0 in the closed workload.
    h.state.setInterpolationWrap(16, 16);
    h.state.setExtendedRDRAM(true);
    h.state.vertexTestZAccumulating = 1;
    // An operation with no draw call to attach to. The full sync has to open a pair for it, or the
    // reload would be lost with the frame.
    h.state.pendingReloadAddresses.push_back(0x100000);
    h.state.fullSync();

    const Workload& w = closed();
    // The closed workload keeps the values the frame was given, while the state goes back to its
    // defaults, so one frame's settings do not leak into the next.
    EXPECT_EQ(w.refreshRate, 20u);
    EXPECT_EQ(w.ditherNoiseStrength, 0.5f);
    EXPECT_EQ(w.texcoordWrap.s, 4.0f);
    ASSERT_EQ(w.framebufferPairCount, 1u);
    EXPECT_EQ(w.framebufferPairs[0].reloadAddresses, std::vector<uint32_t>{0x100000});
    EXPECT_TRUE(h.state.pendingReloadAddresses.empty());
    // 0xFFFF here and 0xFF below are the values that stand for no override.
    EXPECT_EQ(h.state.refreshRateOverride, 0xFFFF);
    EXPECT_EQ(h.state.renderToRAMOverride, 0xFF);
    EXPECT_EQ(h.state.ditherNoiseStrength, 1.0f);
    EXPECT_EQ(h.state.interpolationWrap.s, 8092.0f);
    EXPECT_FALSE(h.state.extendedRDRAMAddressing);
    EXPECT_EQ(h.state.vertexTestZAccumulating, 0);
    EXPECT_EQ(h.state.submissionFrame, 1u);
    EXPECT_EQ(h.workload().submissionFrame, 0u);  // begun with the value before the increment
    EXPECT_TRUE(h.state.framebufferManager.reinterpretIds().empty());
}

TEST_F(FrameClose, a_pair_one_row_high_reads_back_only_what_it_drew_of_the_row) {
    struct Case {
        FixedRect area;
        int32_t colorWidth;
        int32_t top;
        int32_t bottom;
    };
    // Areas are in quarter pixels and edges round up. In the second row, 101 * 4 + 1 = 405 is
    // 101.25 pixels, so the width is 102, and a lower edge of 3 is 0.75 of a row, so the bottom is
    // 1.
    const Case cases[] = {
        {{0, 0, 100 * 4, 4}, 100, 0, 1},           // one row, 100 pixels of it
        {{0, 0, 101 * 4 + 1, 3}, 102, 0, 1},       // the right edge rounds up
        {{0, 4, 100 * 4, 3 * 4}, 320, 1, 3},       // two rows: whole rows
        {{0, 0, 400 * 4, 4}, 320, 0, 1},           // never wider than the image
    };
    for (const Case& c : cases) {
        addPair(h.workload(), projectionTypeRectangle, {drawCall(0, fillCycle)});
        // Found again on each pass, because the full sync at the end of the loop puts a new
        // workload in place.
        FramebufferPair& pair = h.workload().framebufferPairs[h.workload().framebufferPairCount - 1];
        pair.drawColorArea = c.area;
        ASSERT_TRUE(h.state.preparePairTargets(h.workload(), h.workload().framebufferPairCount - 1));
        const PairTargets& t = h.state.pairTargets;
        EXPECT_EQ(t.colorWidth, c.colorWidth) << c.area.lrx;
        EXPECT_EQ(t.colorTop, c.top);
        EXPECT_EQ(t.colorBottom, c.bottom);
        EXPECT_EQ(t.depthFramebuffer, nullptr);
        EXPECT_EQ(t.colorKey.address, 0x100000u);
        EXPECT_EQ(t.targetWidth, 320u);
        // The target reaches from row 0 to the bottom drawn, not just over the drawn rows: for
        // rows 1 and 2 the height is 3.
        EXPECT_EQ(t.targetHeight, static_cast<uint32_t>(c.bottom));
        h.state.fullSync();
    }
    // A pair that drew nothing has no targets.
    addPair(h.workload(), projectionTypeRectangle, {drawCall(0, fillCycle)}).drawColorArea = {};
    // Pair 0 is the one just added, since the loop's last full sync left an empty workload.
    EXPECT_FALSE(h.state.preparePairTargets(h.workload(), 0));
}

// Records what the texture manager queues.
struct RecordingUploads final : TextureUploadQueue {
    struct Upload {
        uint64_t hash;
        uint32_t byteCount;
        uint32_t width;
        uint32_t height;
        bool decode;
    };
    void queueGPUUploadTMEM(uint64_t hash, uint64_t, const uint8_t* bytes, uint32_t byteCount, uint32_t width,
                            uint32_t height, uint32_t, const LoadTile&, bool decode) override {
        uploads.push_back({hash, byteCount, width, height, decode});
        // Copied during the call, as the pointer is the caller's. An upload without bytes leaves
        // the earlier ones in place, so lastBytes belongs to the last upload that carried any.
        if (bytes != nullptr) lastBytes.assign(bytes, bytes + byteCount);
    }
    std::vector<Upload> uploads;
    std::vector<uint8_t> lastBytes;
};

TEST_F(FrameClose, the_frame_loads_are_replayed_into_tmem_and_each_tile_is_hashed_and_queued_once) {
    RecordingUploads uploads;
    h.state.shared.textureUploads = &uploads;
    TileDescriptor tile;
    const DrawCallTile hashed = loadImage(tile);
    DrawData& data = h.workload().drawData;
    DrawCallTile known = hashed;  // a background image known by its hash
    known.textureId = 0xABCDEF;
    DrawCallTile copy = hashed;  // keeps the tile copy's id
    copy.tileCopy = 1;
    copy.tileCopyWidth = copy.tileCopyHeight = 16;
    copy.textureId = 7;
    // Three ways to an id: the first tile is hashed from TMEM, the second has its hash already and
    // is queued without bytes, and the third keeps its copy's id and is not queued. Hence two
    // uploads for three tiles.
    data.callTiles = {hashed, known, copy};
    data.rdpTiles.resize(3);  // beside every draw-call tile
    DrawCall call = drawCall(0, oneCycle);
    call.loadCount = 1;
    call.tileCount = 3;
    addPair(h.workload(), projectionTypeRectangle, {call, call});  // the second finds it all done
    h.state.fullSync();

    // The first texel row lies in TMEM as the console's load put it.
    EXPECT_EQ(h.state.rdp->tmem[0], 0x10);
    EXPECT_EQ(h.state.rdp->tmem[1], 0x00);
    ASSERT_EQ(uploads.uploads.size(), 2u);
    const std::vector<DrawCallTile>& tiles = closed().drawData.callTiles;
    EXPECT_NE(tiles[0].textureId, 0u);
    EXPECT_EQ(uploads.uploads[0].hash, tiles[0].textureId);
    EXPECT_EQ(uploads.uploads[0].byteCount, TMEMSize);
    EXPECT_TRUE(uploads.uploads[0].decode);
    // The whole of TMEM is handed over, not just the 512 bytes of the 16 x 16 image.
    EXPECT_EQ(uploads.lastBytes, std::vector<uint8_t>(h.state.rdp->tmem.begin(), h.state.rdp->tmem.end()));
    EXPECT_EQ(uploads.uploads[1].hash, 0xABCDEFu);
    EXPECT_EQ(uploads.uploads[1].byteCount, 0u);
    EXPECT_EQ(tiles[2].textureId, 7u);

    // The same texture in the next frame is known: nothing is queued again.
    DrawData& next = h.workload().drawData;
    next.callTiles = {loadImage(tile)};
    next.rdpTiles.resize(1);
    // The call is reused with its loadCount of 1; only the number of tiles shrinks to match the
    // single tile of this frame.
    call.tileCount = 1;
    addPair(h.workload(), projectionTypeRectangle, {call});
    h.state.fullSync();
    EXPECT_EQ(uploads.uploads.size(), 2u);
    // tiles still refers to the first frame's workload, while closed() now gives the second's, so
    // this compares the hashes of two frames.
    EXPECT_EQ(closed().drawData.callTiles[0].textureId, tiles[0].textureId);
}

TEST_F(FrameClose, a_call_without_tiles_resolves_none_and_the_next_frame_builds_its_own) {
    RecordingUploads uploads;
    h.state.shared.textureUploads = &uploads;
    TileDescriptor tile;
    DrawData& data = h.workload().drawData;
    data.callTiles = {loadImage(tile)};
    data.rdpTiles.resize(1);
    // A fill first, still naming the tile index a call of an earlier frame built: it must not
    // resolve the textured call's tile before that call's load is replayed.
    DrawCall fill = drawCall(0, fillCycle);
    // tileCount stays 0, so the index must not be used: taking it as the end of a range would
    // reach tile 0, which belongs to the next call.
    fill.tileIndex = 1;
    DrawCall textured = drawCall(0, oneCycle);
    textured.loadCount = 1;
    textured.tileCount = 1;
    addPair(h.workload(), projectionTypeRectangle, {fill, textured});
    // Stands for a draw call left unfinished at the sync. Its tiles belong to the closing
    // workload, so index and count must return to 0 and the texture attribute be marked, for the
    // next draw to build tiles in the new workload.
    h.state.drawCall.tileIndex = 1;
    h.state.drawCall.tileCount = 1;
    h.state.fullSync();

    ASSERT_EQ(uploads.uploads.size(), 1u);
    EXPECT_EQ(uploads.lastBytes[0], 0x10) << "the tile was hashed before its load";
    // The pending draw call's tiles stayed with the closed workload.
    EXPECT_EQ(h.state.drawCall.tileIndex, 0u);
    EXPECT_EQ(h.state.drawCall.tileCount, 0u);
    EXPECT_TRUE(h.state.drawAttributes.isAttributeSet(DrawAttribute::Texture));
}

TEST_F(FrameClose, with_a_dump_folder_a_texture_met_for_the_first_time_is_dumped_at_the_full_sync) {
    RecordingUploads uploads;
    h.state.shared.textureUploads = &uploads;
    testsupport::TempDir folder;
    h.state.textureDumpDirectory = folder.path().u16string();
    // Set up by hand instead of through loadImage: the image's texels are not written, since only
    // the existence of the dump and its name are checked.
    TileDescriptor tile;
    tile.siz = 2;
    tile.line = 4;
    tile.lrs = tile.lrt = 15 * 4;
    DrawData& data = h.workload().drawData;
    data.loadOperations.push_back({loadTypeTile, tile, {0x300000, 0, 2, 16}, 0, 0, 0, 15 * 4, 15 * 4});
    DrawCallTile hashed;
    hashed.valid = 1;
    hashed.tile = tile;
    hashed.sampleWidth = hashed.sampleHeight = 16;
    data.callTiles = {hashed};
    data.rdpTiles.resize(1);
    DrawCall call = drawCall(0, oneCycle);
    call.loadCount = 1;
    call.tileCount = 1;
    addPair(h.workload(), projectionTypeRectangle, {call});
    h.state.fullSync();

    char name[32];
    // The name is the texture's hash as 16 hex digits with leading zeros. With the 8 characters of
    // the suffix and the terminator it takes 25 of the 32 bytes.
    std::snprintf(name, sizeof(name), "%016llx.v5.tmem",
                  static_cast<unsigned long long>(closed().drawData.callTiles[0].textureId));
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
}

TEST_F(FrameClose, a_copy_read_in_a_narrower_pixel_size_is_reinterpreted_once_a_frame_at_the_rectangle_step) {
    DrawCallTile tile;
    tile.valid = 1;
    tile.tile.siz = 1;  // read as 8-bit
    tile.tile.uls = 12;  // texel 3
    tile.tile.lrs = tile.tile.lrt = 15 * 4;
    tile.tileCopy = 1;
    tile.reinterpret = 1;
    tile.tileCopyWidth = tile.tileCopyHeight = 64;
    tile.textureId = 500;  // the copy of a 16-bit framebuffer
    tile.copySourceSiz = 2;
    DrawData& data = h.workload().drawData;
    // Two equal tiles, one for each call, so that the second call has to find the first one's
    // reinterpretation instead of adding its own.
    data.callTiles = {tile, tile};
    data.rdpTiles.resize(2);
    DrawCall call = drawCall(0, copyCycle);
    call.dsdx = 2 << 10;  // 2.0: every second texel
    call.tileCount = 1;
    DrawCall again = call;
    again.tileIndex = 1;
    addPair(h.workload(), projectionTypeRectangle, {call, again});
    h.state.fullSync();

    const Workload& w = closed();
    ASSERT_EQ(w.framebufferPairs[0].startOperations.size(), 1u);
    const FramebufferOperation::ReinterpretTile& op = w.framebufferPairs[0].startOperations[0].reinterpretTile;
    EXPECT_EQ(op.srcId, 500u);
    EXPECT_EQ(op.srcSiz, 2);
    EXPECT_EQ(op.dstSiz, 1);
    EXPECT_EQ(op.ulScaleS, 1);  // the ULS fix is an enhancement, off here
    EXPECT_EQ(op.texelShiftS, 1u);  // texel 3 of a step of 2
    // A step of 2 gives the mask -2, or 0xFFFFFFFE, which drops the lowest bit of the column; what
    // the start at texel 3 leaves over, 3 mod 2 = 1, is kept as the shift. Along T there is no
    // such step, so its mask keeps every bit.
    EXPECT_EQ(static_cast<int32_t>(op.texelMaskS), -2);
    EXPECT_EQ(op.texelMaskT, 0xFFFFFFFFu);
    // Both tiles now name the result in place of the copy's id 500, so the draws sample the
    // reinterpreted texels.
    EXPECT_EQ(w.drawData.callTiles[0].textureId, op.dstId);
    EXPECT_EQ(w.drawData.callTiles[1].textureId, op.dstId);
    // Tile-copy ids recur every frame: the next frame reinterprets anew.
    EXPECT_TRUE(h.state.framebufferManager.reinterpretIds().empty());
}

}  // namespace
}  // namespace Zorv
