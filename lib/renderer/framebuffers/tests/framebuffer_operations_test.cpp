/*
 * Runs lists of framebuffer operations through a FramebufferManager on a recording device and
 * checks what they leave behind. A test sets up the framebuffer at base, perform hands the
 * operations to the manager, and the assertions read three records: the manager's tile copies, the
 * commands on the worker's list and the calls kept by RecordingPasses. Operations are joined by
 * tile copy ids: a tile copy fills an id, and a reinterpretation reads one id and writes another.
 * The manager, targets and pools live for the whole test, so a second perform sees what the first
 * one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recording_passes.h"

namespace Zorv {
namespace {

using testing::PassCall;
using testsupport::Command;

constexpr uint32_t base = 0x100000;

class FramebufferOperations : public ::testing::Test {
protected:
    // The passes create their pipelines on gpu.device, so gpu has to be declared, and thus
    // constructed, before passes.
    FramebufferOperations() : passes(gpu.device) {}

    // A 320 by 240 16-bit framebuffer at base, last drawn as colour.
    Framebuffer& framebuffer() {
        Framebuffer& result = manager.get(base, 2, 320, 240);
        // Format and write type are set again on each call, so a test that wants a depth-written
        // framebuffer must change lastWriteType after calling this.
        result.fmt = 0;
        result.lastWriteType = writeTypeColor;
        return result;
    }

    // Edges are in unscaled framebuffer pixels; the scale given to perform is applied later. The
    // id is the key that findTileCopy and reinterpretations use.
    FramebufferOperation tileCopy(uint64_t id, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        FramebufferTile tile;
        tile.address = base;
        tile.siz = 2;
        tile.left = left;
        tile.top = top;
        tile.right = right;
        tile.bottom = bottom;
        tile.lineWidth = right - left;
        tile.ditherPattern = 2;
        FramebufferOperation operation;
        FramebufferOperation::makeTileCopy(operation, id, tile);
        return operation;
    }

    // A zero tlutHash means no palette is looked up. The 0x1F comes back as the result's
    // texelMaskT.
    FramebufferOperation reinterpretation(uint64_t srcId, uint64_t dstId, uint8_t srcSiz, uint8_t dstSiz,
                                          uint64_t tlutHash = 0) {
        FramebufferOperation operation;
        FramebufferOperation::makeReinterpretTile(operation, srcId, srcSiz, 0, dstId, dstSiz, 2, 1, 0, 3, 4, 0xF, 0x1F,
                                                  tlutHash, 1, 0);
        return operation;
    }

    // Clears only the set of resized targets. The calls kept by passes pile up over several
    // performs, so a test that counts them again has to clear them itself. The 42 is the frame
    // number that palette lookups receive.
    void perform(const std::vector<FramebufferOperation>& operations, Vector4 scale = {1.0f, 1.0f, 0.0f, 0.0f}) {
        resized.clear();
        manager.performAllOperations(&gpu.worker, workloadChanges, storage, passes, operations, renderTargets, scale,
                                     0, 42, resized);
    }

    // The key has to match the one the manager builds from the framebuffer (address, width, size
    // and usage); a different key would name another target, not the one drawn.
    RenderTarget& colorTarget() { return renderTargets.get({base, 320, 2, renderTargetUsageColor}); }

    std::vector<PassCall::Kind> passKinds() const {
        std::vector<PassCall::Kind> kinds;
        for (const PassCall& call : passes.calls) kinds.push_back(call.kind);
        return kinds;
    }

    testing::RecordingGpu gpu;
    testing::RecordingPasses passes;
    FramebufferManager manager;
    RenderTargetManager renderTargets;
    FramebufferChangePool workloadChanges;
    RDRAMStorage storage;
    RenderTargetSet resized;
};

TEST_F(FramebufferOperations, a_tile_copy_is_made_at_render_scale_and_drawn_from_the_resolved_target) {
    framebuffer();
    perform({tileCopy(5, 16, 8, 48, 24)}, {2.0f, 2.0f, 0.0f, 0.0f});

    const TileCopy& copy = *manager.findTileCopy(5);
    // The tile's edges are multiplied by the scale of 2: left 16 becomes 32, top 8 becomes 16, and
    // the 32 by 16 tile becomes 64 by 32.
    EXPECT_EQ(copy.left, 32u);
    EXPECT_EQ(copy.top, 16u);
    EXPECT_EQ(copy.width, 64u);
    EXPECT_EQ(copy.height, 32u);
    EXPECT_EQ(copy.textureWidth, 64u);
    EXPECT_EQ(copy.ditherPattern, 2u);
    EXPECT_EQ(copy.ditherOffset[0], 32u);
    // The texture was new when the copy was drawn, hence the discard at commands[4]; the flag is
    // down once that is done.
    EXPECT_FALSE(copy.newTexture);
    const auto& texture = gpu.texture(copy.texture.get());
    EXPECT_EQ(texture.desc.format, brell::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texture.desc.flags, brell::RenderTextureFlag::RENDER_TARGET | brell::RenderTextureFlag::STORAGE |
                                      brell::RenderTextureFlag::UNORDERED_ACCESS);

    RenderTarget& target = colorTarget();
    EXPECT_EQ(target.width, 640u);
    EXPECT_EQ(target.height, 480u);
    EXPECT_EQ(target.resolutionScale.x, 2.0f);
    // The target started empty and grew to 640 by 480, so it has to be reported to the caller as
    // resized.
    EXPECT_TRUE(resized.contains(&target));
    ASSERT_NE(target.resolvedCopySet, nullptr);
    const auto& copySet = static_cast<const testsupport::RecordingDescriptorSet&>(*target.resolvedCopySet->descriptorSet);
    // The copy samples the resolved texture, which is why resolveTarget has to come before the
    // draw.
    EXPECT_EQ(copySet.descriptor(0).texture, target.getResolvedTexture());
    EXPECT_EQ(copySet.descriptor(0).textureLayout, brell::RenderTextureLayout::SHADER_READ);

    // The grown target was cleared; no snapshot was stored, so nothing was drawn into it.
    EXPECT_EQ(passKinds(), (std::vector<PassCall::Kind>{PassCall::Kind::uploadRAMChanges,
                                                        PassCall::Kind::resolveTarget}));
    const auto& list = gpu.list();
    // The commands[n] checks below are positions in this sequence, so a command added or removed
    // here shifts their indices. Positions 0 to 2 belong to the clear of the grown target, 4 to 15
    // to the copy.
    EXPECT_EQ(list.sequence(),
              (std::vector<Command>{Command::barriers, Command::setFramebuffer, Command::clearColor,
                                    Command::barriers, Command::discardTexture, Command::barriers,
                                    Command::setPipeline, Command::setGraphicsPipelineLayout,
                                    Command::setVertexBuffers, Command::setFramebuffer, Command::setViewports,
                                    Command::setScissors, Command::setGraphicsDescriptorSet,
                                    Command::setGraphicsPushConstants, Command::drawInstanced, Command::barriers}));
    const auto commands = list.commands();
    EXPECT_EQ(commands[4].destinationTexture, copy.texture.get());
    EXPECT_EQ(commands[6].pipeline, passes.textureCopy.get());
    // No vertex buffer is bound and three vertices are drawn, so the corners of the one triangle
    // have to come from the vertex shader; viewport and scissor limit it to the copy's 64 by 32
    // pixels.
    EXPECT_TRUE(commands[8].vertexBuffers.empty());
    EXPECT_EQ(commands[9].framebuffer, copy.framebuffer.get());
    const TextureCopyCB constants = commands[13].pushConstantsAs<TextureCopyCB>();
    // Scroll and scale are in pixels of the scaled target, not in the 0 to 1 range: start at (32,
    // 16) and cover 64 by 32.
    EXPECT_EQ(constants.uvScroll[0], 32.0f);
    EXPECT_EQ(constants.uvScroll[1], 16.0f);
    EXPECT_EQ(constants.uvScale[0], 64.0f);
    EXPECT_EQ(constants.uvScale[1], 32.0f);
    EXPECT_EQ(commands[10].viewports.at(0).width, 64.0f);
    EXPECT_EQ(commands[11].rects.at(0).right, 64);
    EXPECT_EQ(commands[11].rects.at(0).bottom, 32);
    EXPECT_EQ(commands[14].counts[0], 3u);
    // The finished copy can be sampled by draws or read by a reinterpretation's dispatch, so the
    // last barrier names both stages.
    EXPECT_EQ(commands[15].stages, brell::RenderBarrierStage::GRAPHICS | brell::RenderBarrierStage::COMPUTE);
    EXPECT_EQ(commands[15].textureBarriers.at(0).layout, brell::RenderTextureLayout::SHADER_READ);
}

TEST_F(FramebufferOperations, a_zero_wide_tile_gives_a_one_pixel_copy) {
    framebuffer();
    // Left and right are both 10, so the width works out as 0 and is raised to 1, as a texture
    // can't have a zero width. The texture behind it is still 32 wide.
    perform({tileCopy(1, 10, 0, 10, 4)});
    EXPECT_EQ(manager.findTileCopy(1)->width, 1u);
    EXPECT_EQ(manager.findTileCopy(1)->textureWidth, 32u);
}

TEST_F(FramebufferOperations, copies_past_the_targets_edge_are_clamped) {
    framebuffer();
    // The tile spans 300 to 340 by 230 to 250 on a 320 by 240 target, which leaves 320 - 300 = 20
    // columns and 240 - 230 = 10 rows to read. The origin stays where it was.
    perform({tileCopy(1, 300, 230, 340, 250)});
    const auto pushes = gpu.list().commandsOf(Command::setGraphicsPushConstants);
    ASSERT_EQ(pushes.size(), 1u);
    const TextureCopyCB constants = pushes[0]->pushConstantsAs<TextureCopyCB>();
    EXPECT_EQ(constants.uvScroll[0], 300.0f);
    EXPECT_EQ(constants.uvScale[0], 20.0f);
    EXPECT_EQ(constants.uvScale[1], 10.0f);
}

TEST_F(FramebufferOperations, a_copy_of_a_framebuffer_that_is_gone_is_invalid_and_skipped) {
    // No framebuffer has been made at base, so the copy has no source. It keeps an entry marked
    // invalid, and the reinterpretation that reads it must not dispatch.
    perform({tileCopy(1, 0, 0, 16, 16), reinterpretation(1, 2, 2, 2)});
    EXPECT_TRUE(manager.findTileCopy(1)->invalid);
    EXPECT_EQ(gpu.list().count(Command::drawInstanced), 0u);
    EXPECT_EQ(gpu.list().count(Command::dispatch), 0u);
}

TEST_F(FramebufferOperations, a_lone_reinterpretation_of_a_textureless_copy_records_nothing) {
    // Nothing ever copied into id 7. Its entry still exists afterwards, marked invalid, so the
    // lookup below isn't null.
    perform({reinterpretation(7, 8, 3, 2)});
    EXPECT_TRUE(gpu.list().commands().empty());
    EXPECT_TRUE(manager.findTileCopy(7)->invalid);
    EXPECT_TRUE(passes.calls.empty());
}

TEST_F(FramebufferOperations, copies_precede_reinterpretations_which_use_one_set_each_reused_next_workload) {
    framebuffer();
    const auto paletteTexture = gpu.device.createTexture({});
    const brell::RenderTexture* palette = paletteTexture.get();
    passes.palettes[0xABC] = palette;
    // Listed before the copies they read: still run after them.
    const std::vector<FramebufferOperation> operations = {
        reinterpretation(1, 3, 3, 2), reinterpretation(2, 4, 2, 3, 0xABC), tileCopy(1, 0, 0, 32, 16),
        tileCopy(2, 0, 16, 32, 32)};
    // The span skips the two reinterpretations, so copies 1 and 2 are asked for before the full
    // list names them as sources.
    manager.performOperations(&gpu.worker, std::span(operations).subspan(2), {1.0f, 1.0f, 0.0f, 0.0f}, renderTargets,
                              resized);
    perform(operations);

    const auto sequence = gpu.list().sequence();
    const auto draws = std::count(sequence.begin(), sequence.end(), Command::drawInstanced);
    const auto firstDispatch = std::find(sequence.begin(), sequence.end(), Command::dispatch);
    EXPECT_EQ(draws, 2);
    // The draws before the first dispatch equal the total, so no copy is drawn after a
    // reinterpretation has begun.
    EXPECT_EQ(std::count(sequence.begin(), firstDispatch, Command::drawInstanced), draws);

    ASSERT_EQ(manager.reinterpretCount(), 2u);
    const auto sets = gpu.list().commandsOf(Command::setComputeDescriptorSet);
    ASSERT_EQ(sets.size(), 2u);
    // Each dispatch needs its own set: rewriting one shared set while the list is still being
    // recorded would also change what the earlier dispatch reads.
    EXPECT_EQ(sets[0]->descriptorSet, manager.reinterpretDescriptorSet(0)->descriptorSet.get());
    EXPECT_EQ(sets[1]->descriptorSet, manager.reinterpretDescriptorSet(1)->descriptorSet.get());

    // 32-bit read as 16-bit: twice as wide at half the sample scale; the palette from the cache.
    const TileCopy& wide = *manager.findTileCopy(3);
    EXPECT_EQ(wide.width, 64u);
    EXPECT_EQ(wide.sampleScale, 0.5f);
    EXPECT_EQ(wide.texelMaskT, 0x1Fu);
    // A reinterpretation's result is written by a compute shader, so it needs no framebuffer to
    // draw into.
    EXPECT_EQ(wide.framebuffer, nullptr);
    const auto pushes = gpu.list().commandsOf(Command::setComputePushConstants);
    const FbReinterpretCB first = pushes[0]->pushConstantsAs<FbReinterpretCB>();
    EXPECT_EQ(first.resolution[0], 64u);
    EXPECT_EQ(first.tlutFormat, 0u);
    EXPECT_EQ(first.ditherRandomSeed, 3u);
    EXPECT_EQ(first.ditherPattern, 2u);
    const FbReinterpretCB second = pushes[1]->pushConstantsAs<FbReinterpretCB>();
    // 16-bit read as 32-bit goes the other way: 32 texels become 16, at twice the sample scale.
    EXPECT_EQ(second.resolution[0], 16u);
    EXPECT_EQ(second.sampleScale, 2.0f);
    EXPECT_EQ(second.tlutFormat, 2u);
    // A resolution of 64 takes 8 groups across, which is 8 pixels a group.
    EXPECT_EQ(gpu.list().commandsOf(Command::dispatch)[0]->counts[0], 8u);
    // There are two reinterpretations but one lookup: the one with hash 0 doesn't ask the cache.
    EXPECT_EQ(passes.paletteLookups, (std::vector<std::pair<uint64_t, uint64_t>>{{0xABC, 42}}));
    const auto& secondSet =
        static_cast<const testsupport::RecordingDescriptorSet&>(*manager.reinterpretDescriptorSet(1)->descriptorSet);
    // Slot 1 holds the palette, slot 0 the source copy and slot 2 the destination, which is in the
    // GENERAL layout because the shader writes to it.
    EXPECT_EQ(secondSet.descriptor(1).texture, palette);
    EXPECT_EQ(secondSet.descriptor(0).texture, manager.findTileCopy(2)->texture.get());
    EXPECT_EQ(secondSet.descriptor(2).texture, manager.findTileCopy(4)->texture.get());
    EXPECT_EQ(secondSet.descriptor(2).textureLayout, brell::RenderTextureLayout::GENERAL);
    const auto& firstSet =
        static_cast<const testsupport::RecordingDescriptorSet&>(*manager.reinterpretDescriptorSet(0)->descriptorSet);
    // A reinterpretation without a palette still gets a texture in slot 1, so that the binding
    // isn't left empty.
    EXPECT_EQ(firstSet.descriptor(1).texture, manager.dummyTlutTexture());

    // The count is taken after the first run, so the same list run again must find its two sets
    // already made.
    const uint32_t setsMade = gpu.device.made.descriptorSets;
    perform(operations);
    EXPECT_EQ(gpu.device.made.descriptorSets, setsMade);
    EXPECT_EQ(manager.reinterpretCount(), 2u);
}

TEST_F(FramebufferOperations, a_palette_the_cache_lacks_binds_the_dummy_palette_on_a_set_that_named_none) {
    framebuffer();
    // The palettes map is empty, so the lookup of 0xDEAD returns null, and the set is new and has
    // no earlier palette to fall back on.
    perform({tileCopy(1, 0, 0, 32, 16), reinterpretation(1, 2, 2, 1, 0xDEAD)});
    const brell::RenderTexture* dummy = manager.dummyTlutTexture();
    ASSERT_NE(dummy, nullptr);
    const auto& dummyDesc = gpu.texture(dummy).desc;
    EXPECT_EQ(dummyDesc.dimension, brell::RenderTextureDimension::TEXTURE_1D);
    EXPECT_EQ(dummyDesc.width, 4u);
    EXPECT_EQ(dummyDesc.format, brell::RenderFormat::R8_UINT);
    const auto& set =
        static_cast<const testsupport::RecordingDescriptorSet&>(*manager.reinterpretDescriptorSet(0)->descriptorSet);
    EXPECT_EQ(set.descriptor(1).texture, dummy);
    const auto barriers = gpu.list().commandsOf(Command::barriers);
    // The dummy has a barrier of its own for the compute stage, apart from those of the copies.
    EXPECT_TRUE(std::any_of(barriers.begin(), barriers.end(), [&](const testsupport::RecordedCommand* command) {
        return command->stages == brell::RenderBarrierStage::COMPUTE && command->textureBarriers.size() == 1 &&
               command->textureBarriers[0].texture == dummy;
    }));
}

// A palette the cache lacks leaves the range with the palette it named: that one again while the
// cache holds it, the dummy palette once the cache freed it.
TEST_F(FramebufferOperations, a_palette_the_cache_lacks_keeps_the_ranges_previous_palette) {
    framebuffer();
    const auto paletteTexture = gpu.device.createTexture({});
    passes.palettes[0xABC] = paletteTexture.get();
    // Reads slot 1 afresh on each call, because set 0 is reused and may be rewritten between
    // performs.
    const auto bound = [&] {
        const auto& set =
            static_cast<const testsupport::RecordingDescriptorSet&>(*manager.reinterpretDescriptorSet(0)->descriptorSet);
        return set.descriptor(1).texture;
    };
    perform({tileCopy(1, 0, 0, 32, 16), reinterpretation(1, 2, 2, 1, 0xABC)});
    ASSERT_EQ(bound(), paletteTexture.get());
    perform({tileCopy(1, 0, 0, 32, 16), reinterpretation(1, 2, 2, 1, 0xDEAD)});
    EXPECT_EQ(bound(), paletteTexture.get());
    // Stands for the cache freeing the palette. The texture object itself stays alive here, so a
    // set that still named it would show up as a wrong pointer below, not as a crash.
    passes.palettes.erase(0xABC);
    perform({tileCopy(1, 0, 0, 32, 16), reinterpretation(1, 2, 2, 1, 0xDEAD)});
    ASSERT_NE(manager.dummyTlutTexture(), nullptr);
    EXPECT_EQ(bound(), manager.dummyTlutTexture());
}

// Render to RAM's targets hold what RDRAM holds: its copies take the image's pixels in the format
// it was loaded with (an image last written as depth, whose target holds grey depths, as it is)
// and its reinterpretations do not dither them again.
TEST_F(FramebufferOperations, targets_holding_rdram_give_copies_of_the_stored_pixels_reinterpreted_undithered) {
    // Differs from the framebuffer's own fmt of 0, so finding 3 in the constants shows that the
    // format came from the tile.
    constexpr uint8_t intensityAlpha = 3;
    struct Case {
        const char* name;
        uint32_t lastWrite;
        uint32_t asRDRAM;
    };
    for (const Case c : {Case{"colour", writeTypeColor, 1}, Case{"depth", writeTypeDepth, 0}}) {
        SCOPED_TRACE(c.name);
        // Both cases share one command list, and the checks below expect exactly one copy and one
        // dispatch.
        gpu.list().clear();
        manager.setTargetsHoldRDRAM(true);
        framebuffer().lastWriteType = c.lastWrite;
        FramebufferOperation copy = tileCopy(1, 0, 0, 32, 16);
        copy.createTileCopy.tile.fmt = intensityAlpha;
        perform({copy, reinterpretation(1, 2, 2, 2)});

        const auto copies = gpu.list().commandsOf(Command::setGraphicsPushConstants);
        ASSERT_EQ(copies.size(), 1u);
        const TextureCopyCB constants = copies[0]->pushConstantsAs<TextureCopyCB>();
        EXPECT_EQ(constants.asRDRAM, c.asRDRAM);
        // In the depth case asRDRAM is 0, and format and size are left at 0 as well.
        EXPECT_EQ(constants.fmt, c.asRDRAM != 0 ? intensityAlpha : 0u);
        EXPECT_EQ(constants.siz, c.asRDRAM != 0 ? 2u : 0u);
        const auto reinterpretations = gpu.list().commandsOf(Command::setComputePushConstants);
        ASSERT_EQ(reinterpretations.size(), 1u);
        // The tile asked for pattern 2; 3 arrives in its place, which turns dithering off.
        EXPECT_EQ(reinterpretations[0]->pushConstantsAs<FbReinterpretCB>().ditherPattern, 3u);
    }
}

TEST_F(FramebufferOperations, a_depth_written_framebuffer_copies_from_the_depth_targets_modified_region) {
    Framebuffer& depthWritten = framebuffer();
    depthWritten.lastWriteType = writeTypeDepth;
    depthWritten.usedAsDepth = true;
    // Edges are in quarter pixels and round outwards. Left 41 / 4 = 10.25 gives 10 and right 401 /
    // 4 = 100.25 gives 101, so the width is 91; top 80 / 4 = 20 and bottom 203 / 4 = 50.75 give 20
    // to 51, so the height is 31.
    depthWritten.modifiedRegion = FixedRect(4 * 10 + 1, 4 * 20, 4 * 100 + 1, 4 * 50 + 3);
    // An empty snapshot is enough: RecordingPasses::uploadRAMChanges only asks whether one exists
    // at this address, and then returns a change for the manager to draw.
    storage.store(0, base, nullptr, 0);

    perform({tileCopy(1, 0, 0, 32, 16)});

    RenderTarget& color = colorTarget();
    RenderTarget& depth = renderTargets.get({base, 320, 2, renderTargetUsageDepth});
    EXPECT_FALSE(depth.isEmpty());
    // Both targets are first filled from the snapshot, colour and then depth. Only then is the
    // depth copied over colour, and the resolve comes last so that the tile copy sees the result.
    ASSERT_EQ(passKinds(), (std::vector<PassCall::Kind>{PassCall::Kind::uploadRAMChanges,
                                                        PassCall::Kind::copyFromChanges,
                                                        PassCall::Kind::uploadRAMChanges,
                                                        PassCall::Kind::copyFromChanges,
                                                        PassCall::Kind::copyFromTarget,
                                                        PassCall::Kind::resolveTarget}));
    EXPECT_EQ(passes.calls[0].writeType, writeTypeColor);
    EXPECT_EQ(passes.calls[1].target, &color);
    EXPECT_EQ(passes.calls[2].writeType, writeTypeDepth);
    EXPECT_TRUE(passes.calls[2].change->depth);
    EXPECT_EQ(passes.calls[3].target, &depth);
    const PassCall& copy = passes.calls[4];
    EXPECT_EQ(copy.target, &color);
    EXPECT_EQ(copy.source, &depth);
    EXPECT_EQ(copy.rect[0], 10);
    EXPECT_EQ(copy.rect[1], 20);
    EXPECT_EQ(copy.rect[2], 91);
    EXPECT_EQ(copy.rect[3], 31);
    // Copying the depth across uses up the write type and the region, which marks those writes as
    // already carried into the colour target.
    EXPECT_EQ(depthWritten.lastWriteType, writeTypeNone);
    EXPECT_TRUE(depthWritten.modifiedRegion.isNull());
    EXPECT_EQ(gpu.list().count(Command::clearDepth), 1u);
}

TEST_F(FramebufferOperations, write_changes_draw_the_workloads_change_into_the_last_written_target) {
    Framebuffer& written = framebuffer();
    // The operation carries only the change's id, so the manager has to find this entry in
    // workloadChanges again.
    const FramebufferChange& change = workloadChanges.use(&gpu.worker, false, 320, 240, false);
    FramebufferOperation writeChanges;
    FramebufferOperation::makeWriteChanges(writeChanges, base, change.id);
    FramebufferOperation unknownChange;
    // No change in the pool has the id 99, so this operation has nothing to draw.
    FramebufferOperation::makeWriteChanges(unknownChange, base, 99);
    FramebufferOperation unknownType;
    unknownType.type = static_cast<FramebufferOperationType>(7);

    // An empty target is left alone.
    perform({writeChanges, unknownChange, unknownType});
    EXPECT_TRUE(passes.calls.empty());

    // With a size, the target can now be drawn into. Of the three operations only the first has
    // both a known type and a known change, hence the single call.
    colorTarget().resize(&gpu.worker, 320, 240);
    perform({writeChanges, unknownChange, unknownType});
    ASSERT_EQ(passes.calls.size(), 1u);
    EXPECT_EQ(passes.calls[0].kind, PassCall::Kind::copyFromChanges);
    EXPECT_EQ(passes.calls[0].change, &change);
    EXPECT_EQ(passes.calls[0].rect[0], 320);
    EXPECT_EQ(passes.calls[0].rect[1], 240);

    // Without a last write type there is no target to choose, even though the change and the
    // colour target are both still there.
    written.lastWriteType = writeTypeNone;
    passes.calls.clear();
    perform({writeChanges});
    EXPECT_TRUE(passes.calls.empty());
}

}  // namespace
}  // namespace Zorv
