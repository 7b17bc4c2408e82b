/*
 * Runs the framebuffer code on a real device and checks the pixels it leaves behind. A base
 * fixture opens the device and worker and turns validation messages into failures when it closes
 * them; a derived one adds pipelines, a 64 by 32 framebuffer and a list of two operations, a tile
 * copy and a reinterpretation of that copy. A test may paint the render target first, then
 * performs the list and reads the copies back. GPU objects must be gone before the device closes,
 * which sets the order of teardown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fullscreen.vert.h"
#include "reinterpret.comp.h"
#include "testsupport/zorv_gpu.h"
#include "texture_copy.frag.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/render_worker.h"

// The framebuffer stage on lavapipe under the validation layer: what it makes and records runs
// for real, with stand-in shaders of the same interfaces where the operations need pipelines.
// Pixels are read back through a compute shader and compared with what the rules give.

namespace Zorv {
namespace {

// Serves both as the framebuffer's address and as the address in the render target key, which is
// how the operations and the painted target meet.
constexpr uint32_t base = 0x100000;
constexpr uint32_t opaqueBlack = 0xFF000000;  // packed RGBA8, red in the low byte
constexpr uint32_t red = 0xFF0000FF;
constexpr uint32_t green = 0xFF00FF00;

// The size is in bytes although the code is an array of 32-bit words, so callers pass sizeof the
// array and not its element count.
std::unique_ptr<brell::RenderShader> spirv(brell::RenderDevice& device, const uint32_t* words, size_t bytes) {
    return device.createShader(words, bytes, "main", brell::RenderShaderFormat::SPIRV);
}

// The shader library's two pipelines and nothing else of the stages around the operations.
class LavapipePasses final : public FramebufferPasses {
public:
    // Each pipeline needs its layout and shaders first. The push constant ranges take their sizes
    // from the structures the operations use, and the descriptor sets are built without a device
    // because they only describe the layout to the builder here.
    explicit LavapipePasses(brell::RenderDevice& device) {
        brell::PipelineLayoutBuilder layoutBuilder;
        layoutBuilder.begin();
        layoutBuilder.addPushConstant(0, 0, sizeof(TextureCopyCB), brell::RenderShaderStageFlag::PIXEL);
        layoutBuilder.addDescriptorSet(TextureCopyDescriptorSet(nullptr));
        layoutBuilder.end();
        copyLayout = device.createPipelineLayout(layoutBuilder.description());
        vertexShader = spirv(device, test_fullscreen_vert, sizeof(test_fullscreen_vert));
        pixelShader = spirv(device, test_texture_copy_frag, sizeof(test_texture_copy_frag));
        brell::RenderGraphicsPipelineDesc graphics;
        graphics.pipelineLayout = copyLayout.get();
        graphics.vertexShader = vertexShader.get();
        graphics.pixelShader = pixelShader.get();
        // A pipeline can draw only into a target of the format it was made for, so the argument
        // must agree with usesHDR below.
        graphics.renderTargetFormat[0] = RenderTarget::colorBufferFormat(false);
        graphics.renderTargetCount = 1;
        copyPipeline = device.createGraphicsPipeline(graphics);

        // The builder is started again for the compute layout; the graphics layout has already
        // been created from its earlier contents.
        layoutBuilder.begin();
        layoutBuilder.addPushConstant(0, 0, sizeof(FbReinterpretCB), brell::RenderShaderStageFlag::COMPUTE);
        layoutBuilder.addDescriptorSet(FramebufferOperationDescriptorSet(nullptr));
        layoutBuilder.end();
        reinterpretLayout = device.createPipelineLayout(layoutBuilder.description());
        computeShader = spirv(device, test_reinterpret_comp, sizeof(test_reinterpret_comp));
        brell::RenderComputePipelineDesc compute;
        compute.pipelineLayout = reinterpretLayout.get();
        compute.computeShader = computeShader.get();
        reinterpretPipeline_ = device.createComputePipeline(compute);
    }

    bool usesHDR() const override { return false; }
    PipelinePair textureCopyPipeline() const override { return {copyPipeline.get(), copyLayout.get()}; }
    PipelinePair reinterpretPipeline() const override { return {reinterpretPipeline_.get(), reinterpretLayout.get()}; }
    // The reinterpretation in these tests carries a palette hash of 0, so there is no palette to
    // supply.
    const brell::RenderTexture* usePaletteTexture(uint64_t, uint64_t) override { return nullptr; }
    // The operation list of the fixture holds no RDRAM upload, so reporting 0 changed pixels is
    // enough to satisfy the interface.
    uint32_t uploadRDRAM(RenderWorker*, Framebuffer&, FramebufferChange&, const uint8_t*, uint32_t, uint32_t, uint8_t,
                         bool) override {
        return 0;
    }
    // No snapshot is ever stored here.
    FramebufferChange* uploadRAMChanges(RenderWorker*, Framebuffer&, const RDRAMStorage&, FramebufferChangePool&,
                                        uint32_t, uint8_t, int32_t, uint32_t, uint32_t) override {
        return nullptr;
    }
    void copyFromChanges(RenderWorker*, RenderTarget&, const FramebufferChange&, uint32_t, uint32_t,
                         uint32_t) override {}
    void copyFromTarget(RenderWorker*, RenderTarget&, RenderTarget&, int32_t, int32_t, int32_t, int32_t) override {}
    // Single-sampled targets have nothing to resolve.
    void resolveTarget(RenderWorker*, RenderTarget&) override {}

    // Members are destroyed in reverse order, so each pipeline goes before the shaders and the
    // layout it was made from. Keep a new pipeline below what it uses.
    std::unique_ptr<brell::RenderPipelineLayout> copyLayout;
    std::unique_ptr<brell::RenderShader> vertexShader;
    std::unique_ptr<brell::RenderShader> pixelShader;
    std::unique_ptr<brell::RenderPipeline> copyPipeline;
    std::unique_ptr<brell::RenderPipelineLayout> reinterpretLayout;
    std::unique_ptr<brell::RenderShader> computeShader;
    std::unique_ptr<brell::RenderPipeline> reinterpretPipeline_;
};

class FramebufferGpu : public ::testing::Test {
protected:
    // A failed assertion leaves this function only, with device and worker still null. A derived
    // SetUp has to check for it before it goes on.
    void SetUp() override {
        ASSERT_TRUE(gpu.open());
        device = gpu.device.get();
        worker = gpu.worker.get();
    }

    void TearDown() override {
        // A test whose pixels are right still fails if the validation layer complained at any time
        // up to the close.
        for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
    }

    // The texels of the top-left width by height of a colour texture, packed RGBA8, row by row.
    std::vector<uint32_t> readBack(brell::RenderTexture* texture, uint32_t width, uint32_t height) {
        return gpu.readTexels(texture, width, height);
    }

    testsupport::ZorvGpu gpu;
    brell::RenderDevice* device = nullptr;
    RenderWorker* worker = nullptr;
};

// Sizes round up to multiples of 32, so 100 by 50 becomes 128 by 64. References to entries are
// used after further entries are added, so the pool must not move them as it grows.
TEST_F(FramebufferGpu, the_change_pool_recycles_entries_by_kind_and_rounded_size) {
    FramebufferChangePool pool;
    FramebufferChange& first = pool.use(worker, false, 100, 50, false);
    FramebufferChange& second = pool.use(worker, false, 100, 50, false);
    EXPECT_EQ(first.id, 1u);
    EXPECT_EQ(second.id, 2u);
    EXPECT_EQ(first.width, 128u);
    EXPECT_EQ(first.height, 64u);
    EXPECT_NE(first.valueTexture, nullptr);
    EXPECT_NE(first.writeDescriptorSet->descriptorSet, nullptr);

    // Frees the entries but keeps their textures for the next use.
    pool.reset();
    // 128 by 33 also rounds to 128 by 64, so the first free entry fits although the requested size
    // differs.
    EXPECT_EQ(&pool.use(worker, false, 128, 33, false), &first);
    // Depth never takes a colour entry; a size of 0 still makes a texture.
    FramebufferChange& depth = pool.use(worker, true, 100, 50, false);
    // The second colour entry is free and of the right size at this point, yet a new id is made.
    EXPECT_EQ(depth.id, 3u);
    EXPECT_TRUE(depth.depth);
    FramebufferChange& empty = pool.use(worker, false, 0, 0, true);
    EXPECT_EQ(empty.width, 32u);
    EXPECT_EQ(empty.height, 32u);

    pool.release(second.id);
    // An id the pool does not know is ignored.
    pool.release(77);
    EXPECT_FALSE(second.inUse);
    EXPECT_TRUE(first.inUse);
    EXPECT_EQ(pool.find(77), nullptr);
    // Entry 1 is still in use, so the search passes over it and hands out entry 2 again.
    EXPECT_EQ(pool.use(worker, false, 100, 50, false).id, 2u);
}

// Covers single-sampled and four-sampled targets, a pair of colour and depth, and a pair with
// depth alone.
TEST_F(FramebufferGpu, render_targets_clear_and_their_pairs_bind_on_a_real_device) {
    RenderTarget color(1, renderTargetUsageColor, {}, false);
    RenderTarget depth(2, renderTargetUsageDepth, {}, false);
    brell::RenderMultisampling fourSamples;
    fourSamples.sampleCount = 4;
    RenderTarget multisampledColor(3, renderTargetUsageColor, fourSamples, false);
    RenderTarget multisampledDepth(3, renderTargetUsageDepth, fourSamples, false);
    // Declared after the targets and so destroyed before them: its framebuffers refer to their
    // textures.
    RenderTargetPairCache pairs(device);
    {
        // The block ends the execution, and with it the recorded clears, before the pixels are
        // read back below.
        RenderWorkerExecution execution(worker);
        for (RenderTarget* target : {&color, &depth, &multisampledColor, &multisampledDepth}) {
            ASSERT_TRUE(target->resize(worker, 24, 8));
        }
        color.clearColorTarget(worker);
        depth.clearDepthTarget(worker);
        multisampledColor.clearColorTarget(worker);
        multisampledDepth.clearDepthTarget(worker);
        EXPECT_NE(multisampledColor.resolvedTexture, nullptr);
        // The two keys differ in their last value alone, the usage, which keeps colour and depth
        // of the same address and width apart.
        RenderTargetPairCache::Entry& entry =
            pairs.get({{3, 24, 2, 1}, {3, 24, 2, 2}, 0}, &multisampledColor, &multisampledDepth);
        EXPECT_NE(entry.readOnlyDepthFramebuffer, nullptr);
        // A missing colour target is given as an empty key and a null pointer.
        pairs.get({{}, {2, 24, 2, 2}, 0}, nullptr, &depth);
    }
    EXPECT_EQ(readBack(color.mainTexture.get(), 24, 8), std::vector<uint32_t>(24 * 8, opaqueBlack));
}

// The tests set paintTarget or leave it, then call perform. State holds the objects that last from
// one perform to the next, so calling it twice shows what is reused.
class TileCopyGpu : public FramebufferGpu {
protected:
    void SetUp() override {
        FramebufferGpu::SetUp();
        // Without a device the pipelines below would be made through a null pointer.
        if (HasFatalFailure()) return;
        passes = std::make_unique<LavapipePasses>(*device);
        state = std::make_unique<State>();
        Framebuffer& framebuffer = state->manager.get(base, 2, 64, 32);
        // Marks the colour target as the one with the latest contents, so that is where the tile
        // copy reads from.
        framebuffer.lastWriteType = writeTypeColor;
        // Columns 24 to 40 and rows 4 to 12, so 16 by 8 texels. The tile straddles column 32,
        // where the painted colours meet, so a copy taken from a wrong column shows up.
        FramebufferTile tile{base, 2, 0, {}, 24, 4, 40, 12, 16, 0};
        FramebufferOperation::makeTileCopy(operations.emplace_back(), 1, tile);
        // Reads copy 1 and writes copy 2, both with 16-bit texels but with format 0 turned into
        // format 3. It comes after the copy it depends on.
        FramebufferOperation::makeReinterpretTile(operations.emplace_back(), 1, 2, 0, 2, 2, 3, 1, 1, 0, 0,
                                                  0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0);
    }

    void TearDown() override {
        // The GPU objects go before the device.
        state.reset();
        passes.reset();
        FramebufferGpu::TearDown();
    }

    void perform() {
        RenderWorkerExecution execution(worker);
        // Painted in the same execution as the operations and before them, so the copy sees these
        // pixels.
        if (paintTarget) {
            // Left half red, right half green: the target as a workload drew it.
            RenderTarget& target = state->renderTargets.get({base, 64, 2, renderTargetUsageColor});
            // Gives the target its full size now, so the operations find it large enough and do
            // not count it as resized.
            target.resize(worker, 64, 32);
            target.setupColorFramebuffer(worker);
            brell::RenderCommandList* list = worker->commandList.get();
            // The clears write to the texture as a colour attachment, which needs this layout
            // first.
            const brell::RenderTextureBarrier toWrite{target.mainTexture.get(), brell::RenderTextureLayout::COLOR_WRITE};
            list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
            list->setFramebuffer(target.mainFramebuffer.get());
            const brell::RenderRect left{0, 0, 32, 32};
            const brell::RenderRect right{32, 0, 64, 32};
            list->clearColor(0, {1.0f, 0.0f, 0.0f, 1.0f}, &left, 1);
            list->clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, &right, 1);
        }
        // A scale of 1 maps framebuffer pixels to target pixels one to one, so the tile's
        // coordinates can be compared directly.
        state->manager.performAllOperations(worker, state->changes, state->storage, *passes, operations,
                                            state->renderTargets, {1.0f, 1.0f, 0.0f, 0.0f}, 0, 1, state->resized);
    }

    // The copy of columns 24 to 40 and rows 4 to 12, red left of column 32 and green right of it.
    static std::vector<uint32_t> paintedCopy(bool swapped) {
        std::vector<uint32_t> texels;
        for (uint32_t y = 0; y < 8; y++) {
            for (uint32_t x = 0; x < 16; x++) {
                // x is relative to the copy: x = 7 is column 31 and red, x = 8 is column 32 and
                // green.
                const bool isRed = 24 + x < 32;
                // Red and blue exchanged: red becomes blue, green stays.
                texels.push_back(isRed ? (swapped ? 0xFFFF0000 : red) : green);
            }
        }
        return texels;
    }

    // Kept behind a pointer so that TearDown can destroy it before the device closes.
    struct State {
        FramebufferManager manager;
        RenderTargetManager renderTargets;
        FramebufferChangePool changes;
        RDRAMStorage storage;
        RenderTargetSet resized;
    };

    std::unique_ptr<LavapipePasses> passes;
    std::unique_ptr<State> state;
    std::vector<FramebufferOperation> operations;
    bool paintTarget = false;
};

TEST_F(TileCopyGpu, a_tile_copy_and_its_reinterpretation_carry_the_targets_pixels) {
    paintTarget = true;
    perform();
    // The target already had its size from the painting, so it did not grow.
    EXPECT_TRUE(state->resized.empty());
    EXPECT_EQ(readBack(state->manager.findTileCopy(1)->texture.get(), 16, 8), paintedCopy(false));
    EXPECT_EQ(readBack(state->manager.findTileCopy(2)->texture.get(), 16, 8), paintedCopy(true));

    // The next workload reuses every object and draws the same.
    const brell::RenderTexture* copyTexture = state->manager.findTileCopy(1)->texture.get();
    // Starts a new frame without freeing the copies. Their ids and sizes stay the same, so their
    // textures must be kept too.
    state->manager.resetTileCopies();
    perform();
    EXPECT_EQ(state->manager.findTileCopy(1)->texture.get(), copyTexture);
    EXPECT_EQ(readBack(state->manager.findTileCopy(2)->texture.get(), 16, 8), paintedCopy(true));
}

TEST_F(TileCopyGpu, a_target_that_grew_is_cleared_before_it_is_copied) {
    perform();
    // Nothing was painted, so the operations make the target themselves. A new texture has
    // undefined contents, and the tile is opaque black only if the clear comes before the copy.
    EXPECT_EQ(state->resized.size(), 1u);
    EXPECT_EQ(readBack(state->manager.findTileCopy(1)->texture.get(), 16, 8), std::vector<uint32_t>(16 * 8, opaqueBlack));
}

}  // namespace
}  // namespace Zorv
