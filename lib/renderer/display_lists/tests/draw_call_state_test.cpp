/*
 * Drives the pending draw call of a State: settings go into the RDP and RSP, a refresh copies the
 * marked ones into the pending call, and a submission files a copy under the current framebuffer
 * pair's projection. Later tests flush whole pairs and check the framebuffers they stamp, and the
 * last carries CPU writes in RDRAM back to a framebuffer. Each fixture test gets its own harness,
 * whose workload owns the pairs, tiles and loads the state adds to. Order matters: a pair and a
 * projection must be open before a submission, and a setting has to be marked before the refresh
 * that should take it.
 */
#include "zorv/draw_call_state.h"

#include <gtest/gtest.h>

#include "recording_passes.h"
#include "testsupport/display_list_harness.h"
#include "zorv/rdp.h"
#include "zorv/rsp.h"

namespace Zorv {
namespace {

using testsupport::DisplayListHarness;

// These words alone do not select the shadow replacement: the cases below keep them fixed and vary
// the microcode flag and the tile height, and two of the three are filed unchanged.
constexpr uint32_t shadowCombineL = 0xFC127E24;
constexpr uint32_t shadowCombineH = 0xFFFFF3F9;
constexpr uint32_t shadowOtherModeL = 0x00553078;
constexpr uint32_t twoCycle = 1u << 20;
constexpr uint32_t textureLOD = 1u << 16;

// A state with one open pair and projection, and the pending draw call refreshed.
class DrawCallState : public ::testing::Test {
protected:
    // The pair and projection come first because a submission files into them. Texturing is
    // switched on before the refresh, since the tiles built there depend on it.
    DrawCallState() {
        Workload& workload = h.workload();
        workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        pair().addProjection(0, projectionTypePerspective);
        state.drawCall.textureOn = 1;
        refresh();
    }

    // Looked up again on each call, so after another addFramebufferPair it gives the new pair.
    FramebufferPair& pair() { return h.workload().framebufferPairs[h.workload().currentFramebufferPairIndex()]; }
    // Needs a submission in the newest projection; with either count at zero the index would fall
    // outside the array.
    const DrawCall& lastSubmitted() {
        const Projection& projection = pair().projections[pair().projectionCount - 1];
        return projection.drawCalls[projection.drawCallCount - 1];
    }
    // Marks everything first, because updateDrawCall takes just the marked attributes and clears
    // the marks afterwards.
    void refresh() {
        state.drawAttributes.setAll();
        state.updateDrawCall();
    }
    // A draw call of one triangle, as the triangle code leaves it.
    void submitTriangle() {
        // Set again for each call, since a submission returns the pending count to zero.
        state.drawCall.triangleCount = 1;
        state.submitDrawCall();
    }
    // Gives both axes the same mask, mode and extent. The extent is in quarter texels and
    // inclusive: lr 124 is texel 31, a tile 32 texels wide.
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint8_t mask, uint8_t cm, uint16_t lr) {
        rdp.setTile(tile, fmt, siz, line, 0, 0, cm, cm, mask, mask, 0, 0);
        rdp.setTileSize(tile, 0, 0, lr, lr);
    }

    DisplayListHarness h;
    State& state = h.state;
    RDP& rdp = *h.state.rdp;
    RSP& rsp = *h.state.rsp;
};

TEST_F(DrawCallState, a_submission_files_a_copy_with_its_changes_and_starts_the_next_counts) {
    state.flushDrawCall();
    EXPECT_EQ(pair().drawCallCount, 0u);  // no triangle: nothing filed

    // Neither RSP value is marked or followed by a refresh(), yet the filed copy must carry both.
    rsp.noNearClipping = 1;
    rsp.cullBothMask = 0x600;
    state.drawCall.loadCount = 3;
    state.drawCall.maxWorldIndex = 4;
    // The constructor's refresh consumed its own marks, so this is the one bit expected in
    // changedAttributes.
    state.markAttribute(DrawAttribute::EnvColor);
    state.drawCall.triangleCount = 2;
    EXPECT_TRUE(state.flushDrawCall());
    submitTriangle();
    ASSERT_EQ(pair().drawCallCount, 2u);
    const Projection& projection = pair().projections[0];
    EXPECT_EQ(projection.drawCalls[0].instanceIndex, 0u);
    EXPECT_EQ(projection.drawCalls[0].triangleCount, 2u);
    EXPECT_EQ(projection.drawCalls[0].changedAttributes, DrawAttributes(1u << DrawAttribute::EnvColor));
    EXPECT_EQ(projection.drawCalls[0].noNearClipping, 1);
    EXPECT_EQ(projection.drawCalls[0].cullMask, 0x600u);
    EXPECT_EQ(projection.drawCalls[1].instanceIndex, 1u);
    EXPECT_EQ(h.workload().drawCallCount, 2u);
    EXPECT_EQ(state.drawCall.triangleCount, 0u);
    EXPECT_EQ(state.drawCall.loadCount, 0u);
    // An empty range: the minimum starts at the top and the maximum at zero, so the first world
    // index used can set both.
    EXPECT_EQ(state.drawCall.minWorldIndex, 0xFFFF);
    EXPECT_EQ(state.drawCall.maxWorldIndex, 0);
}

TEST_F(DrawCallState, the_refresh_takes_only_what_was_marked) {
    rdp.setEnvColor(0xFF000000);
    rdp.setFogColor(0x00FF0000);
    // Drops any marks the setters left, so that fog stays unmarked and its new green value of 0xFF
    // must not reach the pending call.
    state.drawAttributes.clearAll();
    state.markAttribute(DrawAttribute::EnvColor);
    state.updateDrawCall();
    EXPECT_EQ(state.drawCall.rdpParams.envColor[0], 1.0f);
    EXPECT_EQ(state.drawCall.rdpParams.fogColor[1], 0.0f);
    EXPECT_FALSE(state.drawAttributes.isAnySet());
}

TEST_F(DrawCallState, the_shadow_blob_is_submitted_as_a_translucent_decal) {
    struct Case {
        const char* name;
        uint8_t s2dex;
        // Lower edge in quarter texels, inclusive: 47 * 4 gives 48 rows and 46 * 4 gives 47, one
        // short of the shadow's size.
        uint16_t lrt;
        bool fixed;
    };
    const Case cases[] = {
        {"a 48 x 48 CI4 shadow", 0, 47 * 4, true},
        {"under a sprite microcode", 1, 47 * 4, false},
        {"48 x 47", 0, 46 * 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rdp.s2dexMicrocode = c.s2dex;
        rdp.setCombine(shadowCombineL, shadowCombineH);
        rdp.setOtherMode(0, shadowOtherModeL);
        rdp.setPrimColor(0, 0, 0xFFFFFFFF);
        rdp.setTile(0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        rdp.setTileSize(0, 0, 0, 47 * 4, c.lrt);
        refresh();
        ASSERT_EQ(state.drawCall.tileCount, 1u);
        submitTriangle();
        const DrawCall& submitted = lastSubmitted();
        EXPECT_EQ(submitted.ccL, c.fixed ? 0xFC121624 : shadowCombineL);
        EXPECT_EQ(submitted.ccH, c.fixed ? 0xFF2FFFFF : shadowCombineH);
        EXPECT_EQ(submitted.omL, c.fixed ? 0x00504B50 : shadowOtherModeL);
        EXPECT_EQ(submitted.rdpParams.primColor[3], c.fixed ? 0.55f : 1.0f);
        // A two-bit field starting at bit 1, so the value 2 appears as 4 in extendedFlags.
        EXPECT_EQ((submitted.extendedFlags >> 1) & 3, c.fixed ? 2u : 0u);
        EXPECT_EQ(pair().depthWrite, c.fixed ? 0 : 1) << "the decal reads depth and never writes it";
        // The pending draw call keeps the game's values.
        EXPECT_EQ(state.drawCall.ccL, shadowCombineL);
        EXPECT_EQ(state.drawCall.omL, shadowOtherModeL);
        EXPECT_EQ(state.drawCall.rdpParams.primColor[3], 1.0f);
        // depthWrite belongs to the whole pair, so without the reset a later case could pass on
        // the value an earlier one left. The submission of the next case then needs a projection
        // again.
        pair().reset();
        pair().addProjection(0, projectionTypePerspective);
    }
}

TEST_F(DrawCallState, tiles_are_built_from_their_descriptors) {
    // Colour = TEXEL0 in one cycle.
    rdp.setCombine(0xFC121E24, 0xFFFFFFFF);
    struct Case {
        const char* name;
        uint8_t fmt;
        uint8_t siz;
        // Row length in 64-bit words: 8 gives a stride of 64 bytes.
        uint16_t line;
        uint8_t mask;
        // 1 mirrors and 2 clamps, on both axes.
        uint8_t cm;
        uint16_t lr;
        uint32_t nativeSampler;
        uint16_t sampleWidth;
        uint8_t overflow;
    };
    // Mask 5 repeats every 32 texels. A clamp at 32 coincides with that and expects sampler 9; a
    // clamp at 31 falls inside the repeat and expects 0. Mirroring without a clamp samples the
    // mask's 32 texels although the tile spans 31. For the overflow rows, 32-bit texels are split
    // between the halves of the 4096-byte TMEM, so 32 rows of 64 bytes fill the 2048 of one half
    // and a 33rd reaches 2112. The same 2112 bytes of 16-bit texels fit, as they may use the whole
    // memory.
    const Case cases[] = {
        {"mask 5 clamped over 32 texels", 0, 2, 8, 5, 2, 124, 9, 32, 0},
        {"mask 5 clamped over 31 texels", 0, 2, 8, 5, 2, 120, 0, 31, 0},
        {"mask 5 mirrored", 0, 2, 8, 5, 1, 120, 1 + 3 + 1, 32, 0},
        {"no mask clamps to the tile", 0, 2, 8, 0, 0, 120, 9, 31, 0},
        {"32-bit RGBA filling half of TMEM", 0, 3, 8, 0, 2, 31 * 4, 9, 32, 0},
        {"32-bit RGBA a row beyond half of TMEM", 0, 3, 8, 0, 2, 32 * 4, 9, 33, 1},
        {"16-bit RGBA of that size", 0, 2, 8, 0, 2, 32 * 4, 9, 33, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTile(0, c.fmt, c.siz, c.line, c.mask, c.cm, c.lr);
        refresh();
        ASSERT_EQ(state.drawCall.tileCount, 1u);
        const DrawData& data = h.workload().drawData;
        // One index serves both arrays, and it has to be read after the refresh, which may have
        // appended a new tile.
        const RDPTile& tile = data.rdpTiles[state.drawCall.tileIndex];
        const DrawCallTile& callTile = data.callTiles[state.drawCall.tileIndex];
        EXPECT_EQ(tile.nativeSampler, c.nativeSampler);
        EXPECT_EQ(callTile.sampleWidth, c.sampleWidth);
        EXPECT_EQ(callTile.tmemOverflow, c.overflow);
        EXPECT_EQ(callTile.valid, 1);
        EXPECT_EQ(tile.stride, c.line * 8u);
        // The descriptor keeps quarter texels: 124 stays 124.0, not 31.
        EXPECT_EQ(tile.lrs, static_cast<float>(c.lr));
    }
}

TEST_F(DrawCallState, the_tile_count_follows_texture_lod_or_the_texels_the_combiner_reads) {
    setTile(0, 0, 2, 8, 0, 0, 124);
    setTile(1, 0, 2, 0, 0, 0, 124);  // line 0
    const size_t before = h.workload().drawData.rdpTiles.size();

    // With texture LOD on, the count comes from textureLevels and not from the combiner, so zero
    // levels must append no tile at all.
    rdp.setOtherMode(textureLOD, 0);
    state.drawCall.textureLevels = 0;
    refresh();
    EXPECT_EQ(state.drawCall.tileCount, 0u);
    EXPECT_EQ(h.workload().drawData.rdpTiles.size(), before);

    // Two cycles, TEXEL1 only (cycle 0 colour A), the rest combined or zero.
    rdp.setOtherMode(twoCycle, 0);
    rdp.setCombine(0xFC2FFFFF, 0xFFFFFFFF);
    refresh();
    // Reading TEXEL1 alone still takes two tiles, which keeps texel 1 at tileIndex + 1. That
    // second tile is counted but invalid because its line is 0.
    ASSERT_EQ(state.drawCall.tileCount, 2u);
    const DrawData& data = h.workload().drawData;
    EXPECT_EQ(data.callTiles[state.drawCall.tileIndex].valid, 1);
    EXPECT_EQ(data.callTiles[state.drawCall.tileIndex + 1].valid, 0);

    // Texture off samples only the upper-left texel, clamped.
    state.drawCall.textureOn = 0;
    refresh();
    const RDPTile& off = h.workload().drawData.rdpTiles[state.drawCall.tileIndex];
    // The descriptor itself spans 32 texels with no clamp, so both the collapsed extent and the
    // clamp bit come from the refresh.
    EXPECT_EQ(off.lrs, off.uls);
    EXPECT_EQ(off.cms & 2u, 2u);
}

TEST_F(DrawCallState, each_draw_call_counts_the_loads_issued_since_the_last_one) {
    DrawData& data = h.workload().drawData;
    // Growing the list stands in for issuing loads. The first call covers loads 0 to 2; after its
    // submission the next starts at 3 and counts 5 - 3 = 2.
    data.loadOperations.resize(3);
    refresh();
    EXPECT_EQ(state.drawCall.loadIndex, 0u);
    EXPECT_EQ(state.drawCall.loadCount, 3u);
    submitTriangle();
    data.loadOperations.resize(5);
    refresh();
    EXPECT_EQ(state.drawCall.loadIndex, 3u);
    EXPECT_EQ(state.drawCall.loadCount, 2u);
}

TEST(CombinerUsesTexel, follows_the_cycle_type_and_the_selectors) {
    // The cycle type is the two-bit field at bit 20: 0 is one cycle, 1 two cycles, 2 copy and 3
    // fill.
    constexpr uint32_t copy = 2u << 20;
    constexpr uint32_t fill = 3u << 20;
    struct Case {
        const char* name;
        uint32_t ccL;
        uint32_t ccH;
        uint32_t omH;
        uint32_t texel;
        // Applies the two-cycle reading of cycle 1 to a one-cycle mode, where a TEXEL0 selector
        // means texel 1.
        bool general;
        bool uses;
    };
    // The one-cycle words differ in cycle 1's colour A, bits 5 to 8 of ccL: 0x24 ends in selector
    // 1, TEXEL0, and 0x44 in selector 2, TEXEL1. One cycle without the general rule resolves both
    // selectors to texel 0.
    const Case cases[] = {
        {"copy reads texel 0", 0, 0, copy, 0, false, true},
        {"copy never texel 1", 0, 0, copy, 1, false, false},
        {"fill reads nothing", 0xFC121E24, 0xFFFFFFFF, fill, 0, false, false},
        {"one cycle TEXEL0", 0xFC121E24, 0xFFFFFFFF, 0, 0, false, true},
        {"one cycle reads TEXEL0 for a TEXEL1 selector", 0xFC121E44, 0xFFFFFFFF, 0, 0, false, true},
        {"one cycle never TEXEL1 without the general rule", 0xFC121E44, 0xFFFFFFFF, 0, 1, false, false},
        {"one cycle TEXEL1 under the general rule is cycle 1's TEXEL0 selector", 0xFC121E24, 0xFFFFFFFF, 0, 1, true,
         true},
        {"two cycles: TEXEL1 in cycle 0", 0xFC2FFFFF, 0xFFFFFFFF, twoCycle, 1, false, true},
        {"two cycles: TEXEL0 alpha as colour C", 0xFCF47FFF, 0xFFFFFFFF, twoCycle, 0, false, true},
        {"two cycles: shade only", 0xFC4FFFFF, 0xFFFFFFFF, twoCycle, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(combinerUsesTexel(c.ccL, c.ccH, c.omH, c.texel, c.general), c.uses);
    }
}

TEST_F(DrawCallState, an_open_s2d_record_stores_the_first_position_and_counts_every_call) {
    // Filed before the record opens, so the first position must be 1 and cannot pass as a default
    // of zero.
    submitTriangle();
    state.beginS2DCommand(0x1234);
    submitTriangle();
    submitTriangle();
    EXPECT_EQ(state.s2dCommand.pairIndex, 0u);
    EXPECT_EQ(state.s2dCommand.projectionIndex, 0u);
    EXPECT_EQ(state.s2dCommand.firstDrawCall, 1u);
    EXPECT_EQ(state.s2dCommand.drawCallCount, 2u);
}

TEST_F(DrawCallState, faces_inside_a_vertex_test_z_block_are_counted) {
    // Marker 1 opens the block and 2 closes it. The two unmarked calls between them count, each
    // with 2 triangles of 3 indices: 2 * 2 * 3 = 12. The marker calls and those outside add
    // nothing.
    const uint8_t markers[] = {0, 1, 0, 0, 2, 0};
    for (const uint8_t marker : markers) {
        state.drawCall.vertexTestZ = marker;
        state.drawCall.triangleCount = 2;
        state.submitDrawCall();
    }
    EXPECT_EQ(h.workload().vertexTestZIndexCount, 12u);
}

TEST_F(DrawCallState, lit_draw_calls_gather_the_lights_into_their_projection) {
    // Two lights of one direction, then the ambient light.
    const auto light = [](uint8_t r, uint8_t g, uint8_t b, uint8_t kc, int8_t x, int8_t y, int8_t z) {
        ConsoleLight l;
        // The console's bytes are stored reversed within each 32-bit word, so its byte 0 sits at
        // index 3 and its byte 8 at index 11.
        l.bytes[3] = r;
        l.bytes[2] = g;
        l.bytes[1] = b;
        l.bytes[0] = kc;
        l.bytes[11] = static_cast<uint8_t>(x);
        l.bytes[10] = static_cast<uint8_t>(y);
        l.bytes[9] = static_cast<uint8_t>(z);
        return l;
    };
    rsp.lights[0] = light(255, 0, 0, 0, 0, 127, 0);
    rsp.lights[1] = light(0, 0, 255, 8, 0, 127, 0);  // a point light's bytes
    rsp.lights[2] = light(51, 51, 51, 0, 0, 0, 0);
    // Counts the directional and point lights; the ambient light sits in the slot just after them
    // and is left out.
    rsp.lightCount = 2;
    state.markAttribute(DrawAttribute::Lights);
    state.updateDrawCall();
    ASSERT_EQ(state.sceneLight, 1);

    h.useFamily(GBIFamily::F3DEX2);
    struct Case {
        const char* name;
        uint8_t microcodePointLighting;
        uint32_t geometryMode;
        // Both lights share a direction and so merge into one entry. Red adds 1.0 and the blue
        // point light another 1.0 when it is read as directional, hence 2.0, or 1.0 when it is
        // skipped. The blue sum is therefore this value minus 1.
        float intensitySum;
    };
    const Case cases[] = {
        {"point lighting on both sides skips the point light", 1, RSP::geometryPointLighting, 1.0f},
        {"a microcode without point lights reads it as directional", 0, RSP::geometryPointLighting, 2.0f},
        {"point lighting off reads it as directional", 1, 0, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneLightEstimator& estimator = pair().projections[0].lightEstimator;
        // The estimator accumulates over submissions; without the reset the ambient count and the
        // sums would carry over between cases.
        estimator.reset();
        h.processor.currentGBI->databaseExtra = c.microcodePointLighting;
        state.drawCall.geometryMode = c.geometryMode;
        submitTriangle();
        ASSERT_EQ(estimator.directionalLights.size(), 1u);
        EXPECT_EQ(estimator.directionalLights[0].intensitySum, c.intensitySum);
        EXPECT_EQ(estimator.directionalLights[0].colorSum[2], c.intensitySum - 1.0f);
        EXPECT_EQ(estimator.ambientCount, 1u);
        // 51 / 255 = 0.2.
        EXPECT_EQ(estimator.ambientSum[0], 0.2f);
    }
}

TEST_F(DrawCallState, a_flushed_pair_stamps_what_it_drew_and_a_second_flush_does_nothing) {
    // Lies inside the memory the pair is about to draw: 320 * 240 * 2 bytes from 0x100000 end at
    // 0x125800. The flag is cleared by hand so that the flush alone can account for it being set.
    Framebuffer& beside = state.framebufferManager.get(0x110000, 2, 320, 10);
    beside.overwritten = false;
    state.pendingReloadAddresses.push_back(0x300000);
    // In quarter pixels: 1280 x 960 is 320 x 240 pixels.
    pair().drawColorArea = FixedRect(0, 0, 1280, 960);
    // Set directly, without a submission, to make the pair look drawn to the flush.
    pair().drawCallCount = 1;
    pair().ditherCounts[1] = 3;
    state.displayListAddress = 0x1000;

    state.flushFramebufferPair(flushReasonColorImageChanged);
    const Framebuffer* color = state.framebufferManager.find(0x100000);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->addressEnd, 0x100000u + 320 * 240 * 2);
    EXPECT_EQ(color->modificationStamp, state.framebufferManager.modificationCounter());
    EXPECT_EQ(color->maxDrawnBytes, 320u * 240 * 2);
    EXPECT_EQ(color->ditherCounts[1], 3u);
    EXPECT_FALSE(color->hasUsageFlags());
    EXPECT_TRUE(beside.overwritten);
    EXPECT_EQ(pair().flushReason, flushReasonColorImageChanged);
    EXPECT_EQ(pair().colorChanged, 1) << "a new framebuffer changed its width";
    EXPECT_EQ(pair().syncRequired, 1);
    EXPECT_EQ(pair().displayListAddress, 0x1000u);
    EXPECT_EQ(pair().reloadAddresses, std::vector<uint32_t>{0x300000});
    EXPECT_TRUE(state.pendingReloadAddresses.empty());
    EXPECT_EQ(rdp.colorImage.changed, 1);
    EXPECT_EQ(rdp.depthImage.changed, 1);
    EXPECT_EQ(h.workload().flushedPairCount, 1u);

    state.flushFramebufferPair(flushReasonEndOfFrame);
    // The first reason must survive, which shows that the second flush left the pair alone.
    EXPECT_EQ(pair().flushReason, flushReasonColorImageChanged);
    EXPECT_EQ(h.workload().flushedPairCount, 1u);
}

TEST_F(DrawCallState, a_depth_pair_after_a_fill_of_its_depth_image_marks_that_clear) {
    Workload& workload = h.workload();
    FramebufferPair& clear = pair();
    // The same address is the depth image of the pair added below, which is what makes this colour
    // fill a depth clear.
    clear.colorAddress = 0x200000;
    clear.drawColorArea = FixedRect(0, 0, 1280, 960);
    clear.startOperations.emplace_back();
    state.flushFramebufferPair(flushReasonColorImageChanged);
    workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    pair().drawColorArea = FixedRect(0, 0, 1280, 960);
    pair().drawDepthArea = FixedRect(0, 0, 1280, 960);
    pair().depthWrite = 1;
    state.flushFramebufferPair(flushReasonEndOfFrame);
    // The mark goes on the earlier pair, and it is read by index here because adding a pair may
    // have moved the elements.
    EXPECT_EQ(workload.framebufferPairs[0].clearsNextDepth, 1);
    const Framebuffer* depth = state.framebufferManager.find(0x200000);
    ASSERT_NE(depth, nullptr);
    // The first flush used this address as a colour image; the second must leave it in the depth
    // format.
    EXPECT_EQ(depth->fmt, depthFormat);
    EXPECT_EQ(depth->modificationStamp, state.framebufferManager.modificationCounter());
}

TEST(RDRAMCheck, cpu_writes_into_a_framebuffer_reach_it_on_the_framebuffer_worker) {
    // The device outlives the change entries the workloads keep.
    testing::RecordingGpu gpu;
    testing::RecordingPasses passes(gpu.device);
    DisplayListHarness h;
    State& state = h.state;
    state.shared.framebufferGraphicsWorker = &gpu.worker;
    state.framebufferPasses = &passes;
    Framebuffer& framebuffer = state.framebufferManager.get(0x100000, 2, 320, 240);
    framebuffer.maxDrawnBytes = 320 * 240 * 2;
    // Records the baseline that later checks compare RDRAM with.
    state.framebufferManager.hashRDRAMContents(state.rdram);

    state.applyRDRAMChanges();  // nothing written
    EXPECT_FALSE(state.rdramCheckPending);
    EXPECT_TRUE(passes.calls.empty());
    // No check is pending now, so this call must also leave the passes untouched; the single
    // recorded call expected further down covers both.
    state.applyRDRAMChanges();

    // One 32-bit write changes two 16-bit pixels, matching the count the recording passes are told
    // to report.
    h.rdram.write32(0x100000, 0xF801F801);
    passes.changedPixels = 2;
    // The previous check cleared the flag, so it has to be raised again for another comparison to
    // run.
    state.rdramCheckPending = true;
    state.applyRDRAMChanges();
    ASSERT_EQ(passes.calls.size(), 1u);
    ASSERT_EQ(state.pendingFramebufferOperations.size(), 1u);
    EXPECT_EQ(state.pendingFramebufferOperations[0].type, FramebufferOperationType::WriteChanges);
    EXPECT_EQ(h.workload().rdramSnapshot.entries().size(), 2u);

    // Changed by more than a quarter: rebuilt from RDRAM at its next use.
    passes.changedPixels = 320 * 240;
    state.rdramCheckPending = true;
    state.applyRDRAMChanges();
    EXPECT_EQ(state.pendingReloadAddresses, std::vector<uint32_t>{0x100000});
    EXPECT_EQ(state.framebufferManager.find(0x100000), nullptr);
}

}  // namespace
}  // namespace Zorv
