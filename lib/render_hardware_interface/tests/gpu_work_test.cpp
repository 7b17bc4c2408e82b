/*
 * Runs real GPU work through the render interface and checks both its results and the Vulkan calls
 * made for it. SetUp opens a device, saves its function table in `real` and puts spies into the
 * live table, so later calls through it are logged in `recorded` and then forwarded. Tests build
 * sets, pipelines, framebuffers and command lists, submit them where execution matters, and
 * compare the log or mapped memory with expected values. Both globals are shared by the tests, so
 * SetUp must refresh them before it hooks anything. TearDown closes the device and turns the
 * collected validation messages into failures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fill.comp.h"
#include "gpu_fixture.h"
#include "validation.h"
#include "vulkan_commands.h"
#include "vulkan_pipeline.h"

namespace brell {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// What the back end recorded, seen through the device's function table; every spy forwards to the driver.
struct Recorded {
    // Begins and ends are counted apart so that a test can see a pass still open: 1 begin with 0
    // ends.
    int renderPassBegins = 0;
    int renderPassEnds = 0;
    int pipelineBarriers = 0;
    // Shallow copies: pBufferInfo and pImageInfo inside them point at the caller's memory, which
    // may be gone once the call returns. Read only the plain fields here; what the pointers lead
    // to is copied into the next two vectors during the call.
    std::vector<VkWriteDescriptorSet> descriptorWrites;
    // One entry per write that carries a buffer info, so an index here need not match the same
    // index in descriptorWrites.
    std::vector<VkDescriptorBufferInfo> bufferInfos;
    std::vector<VkImageLayout> imageLayouts;
    // One inner vector for each pool creation call, holding that pool's sizes.
    std::vector<std::vector<VkDescriptorPoolSize>> poolSizes;
    std::vector<VkBufferImageCopy> bufferImageCopies;
    // Equations of successive calls are joined end to end. With one colour attachment per call,
    // entry n belongs to the nth bind that set blend state.
    std::vector<VkColorBlendEquationEXT> blendEquations;
    std::vector<VkBool32> depthWrites;
};
// Vulkan entry points are plain function pointers with no user argument, so the spies can reach
// their log only through a global. That limits the log to one hooked device at a time.
Recorded recorded;
// The table as it was before hooking. A spy that forwarded through the device's own table would
// call itself without end.
VulkanDeviceFunctions real;

void VKAPI_CALL spyBeginRenderPass(VkCommandBuffer buffer, const VkRenderPassBeginInfo* info,
                                   VkSubpassContents contents) {
    recorded.renderPassBegins++;
    real.vkCmdBeginRenderPass(buffer, info, contents);
}

void VKAPI_CALL spyEndRenderPass(VkCommandBuffer buffer) {
    recorded.renderPassEnds++;
    real.vkCmdEndRenderPass(buffer);
}

// Counts calls, not barriers: one call with several image barriers adds 1.
void VKAPI_CALL spyPipelineBarrier(VkCommandBuffer buffer, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                   VkDependencyFlags flags, uint32_t memoryCount, const VkMemoryBarrier* memory,
                                   uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                                   const VkImageMemoryBarrier* images) {
    recorded.pipelineBarriers++;
    real.vkCmdPipelineBarrier(buffer, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
}

void VKAPI_CALL spyUpdateDescriptorSets(VkDevice device, uint32_t writeCount, const VkWriteDescriptorSet* writes,
                                        uint32_t copyCount, const VkCopyDescriptorSet* copies) {
    // Only the first info of each write is kept, which is enough for writes of a single
    // descriptor. Copying happens before the call is forwarded, while the caller's arrays are
    // certain to be alive.
    for (uint32_t i = 0; i < writeCount; i++) {
        recorded.descriptorWrites.push_back(writes[i]);
        if (writes[i].pBufferInfo != nullptr) recorded.bufferInfos.push_back(*writes[i].pBufferInfo);
        if (writes[i].pImageInfo != nullptr) recorded.imageLayouts.push_back(writes[i].pImageInfo->imageLayout);
    }
    real.vkUpdateDescriptorSets(device, writeCount, writes, copyCount, copies);
}

VkResult VKAPI_CALL spyCreateDescriptorPool(VkDevice device, const VkDescriptorPoolCreateInfo* info,
                                            const VkAllocationCallbacks* allocator, VkDescriptorPool* pool) {
    // Built from a pointer range, so the sizes outlive the caller's array. The entry is added
    // before the driver answers, so a failed creation is logged too, and an empty log means
    // creation was not even tried.
    recorded.poolSizes.emplace_back(info->pPoolSizes, info->pPoolSizes + info->poolSizeCount);
    return real.vkCreateDescriptorPool(device, info, allocator, pool);
}

void VKAPI_CALL spyCopyBufferToImage(VkCommandBuffer buffer, VkBuffer source, VkImage image, VkImageLayout layout,
                                     uint32_t regionCount, const VkBufferImageCopy* regions) {
    recorded.bufferImageCopies.insert(recorded.bufferImageCopies.end(), regions, regions + regionCount);
    real.vkCmdCopyBufferToImage(buffer, source, image, layout, regionCount, regions);
}

void VKAPI_CALL spySetColorBlendEquation(VkCommandBuffer buffer, uint32_t first, uint32_t count,
                                         const VkColorBlendEquationEXT* equations) {
    recorded.blendEquations.insert(recorded.blendEquations.end(), equations, equations + count);
    real.vkCmdSetColorBlendEquationEXT(buffer, first, count, equations);
}

void VKAPI_CALL spySetDepthWriteEnable(VkCommandBuffer buffer, VkBool32 enable) {
    recorded.depthWrites.push_back(enable);
    real.vkCmdSetDepthWriteEnableEXT(buffer, enable);
}

class GpuWork : public ::testing::Test {
protected:
    // A failed open ends SetUp early; googletest then skips the test body but still runs TearDown.
    void SetUp() override {
        ASSERT_TRUE(gpu.open(true));
        recorded = {};
        // A reference, not a copy: the assignments below change the table the device itself calls
        // through.
        VulkanDeviceFunctions& fn = gpu.device->fn;
        // Has to come before the first spy is installed, or `real` would hold spies and forwarding
        // would recurse.
        real = fn;
        fn.vkCmdBeginRenderPass = spyBeginRenderPass;
        fn.vkCmdEndRenderPass = spyEndRenderPass;
        fn.vkCmdPipelineBarrier = spyPipelineBarrier;
        fn.vkUpdateDescriptorSets = spyUpdateDescriptorSets;
        fn.vkCreateDescriptorPool = spyCreateDescriptorPool;
        fn.vkCmdCopyBufferToImage = spyCopyBufferToImage;
        // Extension functions may be null. Hooking a null entry would make it look available and
        // then send the spy through a null pointer in `real`.
        if (fn.vkCmdSetColorBlendEquationEXT != nullptr) fn.vkCmdSetColorBlendEquationEXT = spySetColorBlendEquation;
        if (fn.vkCmdSetDepthWriteEnableEXT != nullptr) fn.vkCmdSetDepthWriteEnableEXT = spySetDepthWriteEnable;
    }

    void TearDown() override {
        // Closing comes first so that messages raised while the device's objects are destroyed are
        // in the list as well. Resources held in a test's locals are gone by now, because its body
        // has returned.
        gpu.close();
        for (const std::string& message : validation::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
    }

    // The size is in bytes, so callers multiply by the element size: 64 values of uint32_t need 64
    // * 4 = 256.
    std::unique_ptr<RenderBuffer> buffer(uint64_t size, RenderHeapType heap, RenderBufferFlags flags) {
        RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = heap;
        desc.flags = flags;
        return gpu.device->createBuffer(desc);
    }

    // Googletest builds a new fixture object for each test, so no device or command list carries
    // over.
    testing::GpuContext gpu;
};

// Entry i must come back as i * multiplier. Entry 10 is 30 in the first round and 50 in the
// second, so data left from round one cannot pass round two.
TEST_F(GpuWork, a_compute_pipeline_fills_a_storage_buffer_and_the_fence_can_be_reused) {
    constexpr uint32_t count = 64;
    // The set builder is ended before the layout takes it, and the same description later creates
    // the set bound at index 0. Sharing one description keeps the set compatible with the pipeline
    // layout, which Vulkan requires at dispatch.
    DescriptorSetBuilder setBuilder;
    setBuilder.begin();
    setBuilder.addReadWriteStructuredBuffer(0);
    setBuilder.end();
    PipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant(0, 0, sizeof(uint32_t), RenderShaderStageFlag::COMPUTE);
    layoutBuilder.addDescriptorSet(setBuilder);
    layoutBuilder.end();
    auto layout = gpu.device->createPipelineLayout(layoutBuilder.description());
    auto shader = gpu.device->createShader(test_fill_comp, sizeof(test_fill_comp), "main", RenderShaderFormat::SPIRV);
    RenderComputePipelineDesc pipelineDesc;
    // The description holds plain pointers and owns nothing; the locals above keep the layout and
    // the shader alive.
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    auto pipeline = gpu.device->createComputePipeline(pipelineDesc);
    ASSERT_NE(static_cast<VulkanPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->getProgram("anything").index, 0u);

    // The shader writes to a DEFAULT heap buffer, which a host may be unable to map, so the
    // results travel through a second buffer on the READBACK heap.
    auto values = buffer(count * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = buffer(count * 4, RenderHeapType::READBACK, RenderBufferFlag::NONE);
    auto set = gpu.device->createDescriptorSet(setBuilder.description());
    set->setBuffer(0, values.get());

    // Two rounds on one fence: the second submission fails validation unless the wait reset it.
    for (uint32_t multiplier : {3u, 5u}) {
        RenderCommandList& list = *gpu.list;
        list.begin();
        list.setPipeline(pipeline.get());
        list.setComputePipelineLayout(layout.get());
        // Reads the 4 bytes declared for the push constant range when the layout was built.
        list.setComputePushConstants(0, &multiplier);
        list.setComputeDescriptorSet(set.get(), 0);
        // A single work group has to fill all 64 entries, as the loop below checks every one after
        // this one dispatch.
        list.dispatch(1, 1, 1);
        // Makes the shader's writes visible to the copy. Without it the copy could run early and
        // read values from before the dispatch.
        RenderBufferBarrier toCopy{values.get(), RenderBufferAccess::READ};
        list.barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        list.copyBuffer(readback.get(), values.get());
        RenderBufferBarrier toHost{readback.get(), RenderBufferAccess::READ};
        list.barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        list.end();
        gpu.submitAndWait();

        // Mapped memory may be read only now: before submitAndWait returns, the copy may still be
        // running.
        const auto* data = static_cast<const uint32_t*>(readback->map());
        ASSERT_NE(data, nullptr);
        // Stops at the first wrong entry, so a broken shader gives one message instead of 64.
        for (uint32_t i = 0; i < count; i++) ASSERT_EQ(data[i], i * multiplier) << "entry " << i;
        readback->unmap();
    }
}

TEST_F(GpuWork, a_structured_view_of_size_0_describes_the_rest_of_the_buffer_after_its_first_element) {
    DescriptorSetBuilder builder;
    builder.begin();
    builder.addStructuredBuffer(0);
    builder.end();
    auto set = gpu.device->createDescriptorSet(builder.description());
    auto values = buffer(1024, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    // 256 bytes in: aligned for any device's storage buffer offsets.
    const RenderBufferStructuredView view{64, 4};

    // The 0 is the size argument, so the range has to be worked out from the view. The offset is
    // 64 * 4 = 256 and what remains is 1024 - 256 = 768. Keeping the full 1024 would end at byte
    // 1280, past the buffer.
    set->setBuffer(0, values.get(), 0, &view);

    // A range reaching past the end of the buffer fails validation in TearDown.
    ASSERT_EQ(recorded.bufferInfos.size(), 1u);
    EXPECT_EQ(recorded.bufferInfos[0].offset, 256u);
    EXPECT_EQ(recorded.bufferInfos[0].range, 768u);
}

// Indices run on across ranges in the order these were added, whatever their binding numbers. The
// constant buffer takes index 0 and the four textures of binding 3 take 1 to 4, so index 4 is
// binding 3, element 4 - 1 = 3.
TEST_F(GpuWork, descriptor_indices_map_to_binding_and_element_and_are_range_checked) {
    DescriptorSetBuilder builder;
    builder.begin();
    builder.addConstantBuffer(0, 1);
    builder.addTexture(3, 4);
    builder.end();
    auto set = gpu.device->createDescriptorSet(builder.description());
    auto constants = buffer(256, RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT);
    RenderTextureDesc textureDesc;
    textureDesc.width = textureDesc.height = 4;
    textureDesc.format = RenderFormat::R8G8B8A8_UNORM;
    auto texture = gpu.device->createTexture(textureDesc);

    set->setBuffer(0, constants.get());
    set->setTexture(1, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setTexture(4, texture.get(), RenderTextureLayout::GENERAL);
    set->setTexture(2, nullptr, RenderTextureLayout::SHADER_READ);  // a null resource writes nothing
    // Index 5 is one past the end, as the set has 1 + 4 = 5 descriptors. Capture starts just
    // before the call, so the exact text comparison covers this call alone.
    CaptureStderr();
    set->setTexture(5, texture.get(), RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(GetCapturedStderr(), "Descriptor index 5 is outside the set's 5 descriptors.\n");

    struct Expected {
        uint32_t binding, element;
        VkDescriptorType type;
    };
    const Expected expected[] = {{0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
                                 {3, 0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
                                 {3, 3, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE}};
    // Five set calls leave three writes: the null texture and the index out of range must not
    // reach Vulkan. The writes are logged in call order, which is the order of the table above.
    ASSERT_EQ(recorded.descriptorWrites.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(recorded.descriptorWrites[i].dstBinding, expected[i].binding) << i;
        EXPECT_EQ(recorded.descriptorWrites[i].dstArrayElement, expected[i].element) << i;
        EXPECT_EQ(recorded.descriptorWrites[i].descriptorType, expected[i].type) << i;
    }
    // Size 0 describes the whole buffer from offset 0; the layouts are converted.
    ASSERT_EQ(recorded.bufferInfos.size(), 1u);
    EXPECT_EQ(recorded.bufferInfos[0].offset, 0u);
    EXPECT_EQ(recorded.bufferInfos[0].range, 256u);
    EXPECT_EQ(recorded.imageLayouts,
              (std::vector<VkImageLayout>{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL}));
    // One pool serves the set. Its two sizes are one per descriptor type, uniform buffer and
    // sampled image, not one per descriptor.
    ASSERT_EQ(recorded.poolSizes.size(), 1u);
    EXPECT_EQ(recorded.poolSizes[0].size(), 2u);
}

TEST_F(GpuWork, two_structured_buffer_ranges_share_one_pool_size) {
    DescriptorSetBuilder builder;
    builder.begin();
    builder.addStructuredBuffer(0, 2);
    builder.addStructuredBuffer(2, 3);
    builder.end();
    auto set = gpu.device->createDescriptorSet(builder.description());
    EXPECT_NE(static_cast<VulkanDescriptorSet*>(set.get())->vk, VK_NULL_HANDLE);
    ASSERT_EQ(recorded.poolSizes.size(), 1u);
    // Both ranges have the same Vulkan type, so their counts are added into one entry: 2 + 3 = 5.
    ASSERT_EQ(recorded.poolSizes[0].size(), 1u);
    EXPECT_EQ(recorded.poolSizes[0][0].type, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(recorded.poolSizes[0][0].descriptorCount, 5u);
}

TEST_F(GpuWork, a_boundless_set_is_refused_where_the_device_lacks_descriptor_indexing) {
    // The refusal can be tested only on a device without the feature, so this precondition is
    // checked first.
    ASSERT_FALSE(gpu.device->getCapabilities().descriptorIndexing);
    DescriptorSetBuilder builder;
    builder.begin();
    builder.addTexture(0, 1000);
    builder.end(true, 1000);
    CaptureStderr();
    auto set = gpu.device->createDescriptorSet(builder.description());
    EXPECT_EQ(GetCapturedStderr(),
              "A boundless descriptor range needs descriptor indexing, which this device lacks.\n");
    // A refused set is still an object, but its handle is null, so callers have to test the handle
    // and not the pointer. No pool was requested either, which shows that the refusal comes before
    // any Vulkan pool is made.
    EXPECT_EQ(static_cast<VulkanDescriptorSet*>(set.get())->vk, VK_NULL_HANDLE);
    EXPECT_TRUE(recorded.poolSizes.empty());
    CaptureStderr();
    // Null resources given to a refused set must pass quietly: no crash and no message.
    set->setTexture(0, nullptr, RenderTextureLayout::SHADER_READ);
    set->setSampler(3, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");
}

// Follows the pass count through a command list: two draws with an empty barrier call between them
// stay in one pass, and a real barrier splits off a second.
TEST_F(GpuWork, draws_share_a_render_pass_until_a_barrier_closes_it) {
    testing::SolidDraw draw;
    ASSERT_TRUE(draw.create(*gpu.device, 32, 32));
    RenderCommandList& list = *gpu.list;
    list.begin();
    draw.bind(list, RenderColor{1, 0, 0, 1});
    // Binding may record barriers of its own, so later counts are compared with this snapshot and
    // not with 0.
    const int barriersBefore = recorded.pipelineBarriers;
    list.drawInstanced(3, 1, 0, 0);
    list.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);  // empty: records nothing
    list.drawInstanced(3, 1, 0, 0);
    // One begin and no end after two draws means that the second draw joined the pass opened for
    // the first.
    EXPECT_EQ(recorded.renderPassBegins, 1);
    EXPECT_EQ(recorded.renderPassEnds, 0);
    EXPECT_EQ(recorded.pipelineBarriers, barriersBefore);

    // This call carries an entry, so it has to be recorded outside the pass: the open pass ends
    // and the next draw begins another, even though the layout asked for is the one used for
    // drawing.
    const RenderTextureBarrier again{draw.target.get(), RenderTextureLayout::COLOR_WRITE};
    list.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &again, 1);
    list.drawInstanced(3, 1, 0, 0);
    // The clear must not open a third pass. The begins are one before the barrier and one after
    // it; the ends are one at the barrier and one by the time the list is closed.
    list.clearColor(0, RenderColor{0, 0, 1, 1});
    list.end();
    EXPECT_EQ(recorded.renderPassBegins, 2);
    EXPECT_EQ(recorded.renderPassEnds, 2);
    gpu.submitAndWait();
}

// A variant made from a pipeline shared with variants binds the base's compiled pipeline with its
// own blend and depth state; the base, bound again, sets its own; either may go first.
TEST_F(GpuWork, pipeline_variants_share_the_compiled_pipeline_and_bind_their_own_state) {
    // The checks below count blend and depth commands recorded at bind time, so they mean
    // something only where the device can set that state dynamically.
    ASSERT_TRUE(gpu.device->variantStateSupported);
    testing::SolidDraw draw;
    ASSERT_TRUE(draw.create(*gpu.device, 4, 4));
    RenderGraphicsPipelineDesc desc = draw.pipelineDesc();
    // Set before the base is created. The same description is then edited for the variant, so the
    // two differ only in the blend and depth fields changed below.
    desc.sharedWithVariants = true;
    std::unique_ptr<RenderPipeline> base = gpu.device->createGraphicsPipeline(desc);
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.dstBlend = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::ONE;
    desc.depthWriteEnabled = true;
    const std::unique_ptr<RenderPipeline> adding = gpu.device->createGraphicsPipelineVariant(*base, desc);
    // Equal handles show that the variant reuses the base's VkPipeline instead of holding a second
    // one.
    EXPECT_EQ(static_cast<VulkanPipeline*>(adding.get())->vk, static_cast<VulkanPipeline*>(base.get())->vk);

    RenderCommandList& list = *gpu.list;
    const auto drawWith = [&](const RenderPipeline& pipeline) {
        list.setPipeline(&pipeline);
        list.drawInstanced(3, 1, 0, 0);
    };
    list.begin();
    draw.bind(list, RenderColor{0.25f, 0.0f, 0.0f, 0.25f});
    // The order base, variant, base matters: the third bind shows that the base restores its own
    // state after the variant has changed it.
    drawWith(*base);
    drawWith(*adding);
    drawWith(*base);
    list.end();
    gpu.submitAndWait();
    // The fixture's own pipeline, not shared with variants, sets nothing when bound.
    ASSERT_EQ(recorded.blendEquations.size(), 3u);
    // The log follows bind order, so entries 0 and 2 are the base and entry 1 is the variant,
    // whose destination factors were set to ONE.
    EXPECT_EQ(recorded.blendEquations[0].dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(recorded.blendEquations[1].dstColorBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(recorded.blendEquations[1].dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(recorded.blendEquations[2].dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(recorded.depthWrites, (std::vector<VkBool32>{VK_FALSE, VK_TRUE, VK_FALSE}));

    // The variant has to keep the shared VkPipeline alive after its base is gone. The earlier
    // submission has finished, so nothing still running uses the base. Had the handle been
    // destroyed with it, the bind below would raise a validation message.
    base.reset();
    list.begin();
    draw.bind(list, RenderColor{0.0f, 0.25f, 0.0f, 0.25f});
    drawWith(*adding);
    list.end();
    gpu.submitAndWait();
}

TEST_F(GpuWork, a_variant_of_a_pipeline_not_shared_with_variants_is_a_pipeline_of_its_own) {
    testing::SolidDraw draw;
    ASSERT_TRUE(draw.create(*gpu.device, 4, 4));
    RenderGraphicsPipelineDesc desc = draw.pipelineDesc();
    desc.renderTargetBlend[0].blendEnabled = true;
    // The base here was not marked as shared with variants, so the variant needs a valid handle
    // that differs from the base's.
    const std::unique_ptr<RenderPipeline> variant = gpu.device->createGraphicsPipelineVariant(*draw.pipeline, desc);
    ASSERT_NE(static_cast<VulkanPipeline*>(variant.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(static_cast<VulkanPipeline*>(variant.get())->vk, static_cast<VulkanPipeline*>(draw.pipeline.get())->vk);
}

// BC1 stores blocks of 4 by 4 texels, so 10 texels take 3 blocks and the buffer is laid out as 3 *
// 4 = 12 texels each way. Vulkan wants row length and image height in texels but in whole blocks.
// The extent stays 10 because it ends at the image's edge.
TEST_F(GpuWork, a_block_compressed_upload_rounds_row_length_and_image_height_to_whole_blocks) {
    RenderTextureDesc textureDesc;
    textureDesc.width = textureDesc.height = 10;
    textureDesc.format = RenderFormat::BC1_UNORM;
    auto texture = gpu.device->createTexture(textureDesc);
    // Ample room: 3 by 3 blocks of 8 bytes are 72 bytes.
    auto upload = buffer(4096, RenderHeapType::UPLOAD, RenderBufferFlag::NONE);

    RenderTextureCopyLocation dst;
    dst.texture = texture.get();
    dst.type = RenderTextureCopyType::SUBRESOURCE;
    dst.subresource = {0, 0};
    RenderTextureCopyLocation src;
    src.buffer = upload.get();
    src.type = RenderTextureCopyType::PLACED_FOOTPRINT;
    // Gives the texture's own 10 and not a rounded 12, which leaves the rounding to
    // copyTextureRegion.
    src.placedFootprint = {RenderFormat::BC1_UNORM, 10, 10, 1, 10, 0};
    RenderCommandList& list = *gpu.list;
    list.begin();
    const RenderTextureBarrier barrier{texture.get(), RenderTextureLayout::COPY_DEST};
    // The image must be in a copy destination layout before the copy is recorded.
    list.barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    list.copyTextureRegion(dst, src);
    list.end();
    gpu.submitAndWait();

    ASSERT_EQ(recorded.bufferImageCopies.size(), 1u);
    const VkBufferImageCopy& region = recorded.bufferImageCopies[0];
    EXPECT_EQ(region.bufferRowLength, 12u);
    EXPECT_EQ(region.bufferImageHeight, 12u);
    EXPECT_EQ(region.imageExtent.width, 10u);
    EXPECT_EQ(region.imageExtent.height, 10u);
}

TEST_F(GpuWork, a_framebuffer_on_a_lower_mip_takes_that_mips_size) {
    RenderTextureDesc textureDesc;
    textureDesc.width = 320;
    textureDesc.height = 240;
    textureDesc.mipLevels = 2;
    textureDesc.format = RenderFormat::R8G8B8A8_UNORM;
    textureDesc.flags = RenderTextureFlag::RENDER_TARGET;
    auto texture = gpu.device->createTexture(textureDesc);
    RenderTextureViewDesc viewDesc;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    // Level 1 halves each side: 320 by 240 becomes 160 by 120. The framebuffer has to take its
    // size from the view's level and not from the texture's top level.
    viewDesc.mipSlice = 1;
    viewDesc.mipLevels = 1;
    auto view = texture->createTextureView(viewDesc);

    // The description refers to these arrays by pointer, so they must stay alive until
    // createFramebuffer returns. Views and textures are matched by index.
    const RenderTexture* textures[] = {texture.get()};
    const RenderTextureView* views[] = {view.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = textures;
    desc.colorAttachmentViews = views;
    desc.colorAttachmentsCount = 1;
    auto framebuffer = gpu.device->createFramebuffer(desc);
    EXPECT_EQ(framebuffer->getWidth(), 160u);
    EXPECT_EQ(framebuffer->getHeight(), 120u);

    // Clearing it covers the mip exactly; a full-size render area would fail validation.
    RenderCommandList& list = *gpu.list;
    list.begin();
    const RenderTextureBarrier barrier{texture.get(), RenderTextureLayout::COLOR_WRITE};
    list.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list.setFramebuffer(framebuffer.get());
    list.clearColor(0, RenderColor{0, 1, 0, 1});
    list.end();
    gpu.submitAndWait();
}

TEST_F(GpuWork, a_depth_only_framebuffer_takes_the_depth_size) {
    RenderTextureDesc textureDesc;
    textureDesc.width = textureDesc.height = 1024;
    textureDesc.format = RenderFormat::D32_FLOAT;
    textureDesc.flags = RenderTextureFlag::DEPTH_TARGET;
    auto depth = gpu.device->createTexture(textureDesc);
    RenderFramebufferDesc desc;
    // No colour attachment is given, so the depth texture is the only source for the framebuffer's
    // size.
    desc.depthAttachment = depth.get();
    auto framebuffer = gpu.device->createFramebuffer(desc);
    EXPECT_EQ(framebuffer->getWidth(), 1024u);
    EXPECT_EQ(framebuffer->getHeight(), 1024u);
    EXPECT_NE(static_cast<VulkanFramebuffer*>(framebuffer.get())->vk, VK_NULL_HANDLE);
}

TEST_F(GpuWork, timestamps_around_a_dispatch_are_ordered) {
    auto queryPool = gpu.device->createQueryPool(2);
    ASSERT_EQ(queryPool->getCount(), 2u);
    // Vulkan does not allow a query pool of 0 queries, so an empty pool has to be made without
    // asking the driver; otherwise the validation messages would fail the test in TearDown.
    EXPECT_EQ(gpu.device->createQueryPool(0)->getCount(), 0u);

    PipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant(0, 0, sizeof(uint32_t), RenderShaderStageFlag::COMPUTE);
    DescriptorSetBuilder setBuilder;
    setBuilder.begin();
    setBuilder.addReadWriteStructuredBuffer(0);
    setBuilder.end();
    layoutBuilder.addDescriptorSet(setBuilder);
    layoutBuilder.end();
    auto layout = gpu.device->createPipelineLayout(layoutBuilder.description());
    auto shader = gpu.device->createShader(test_fill_comp, sizeof(test_fill_comp), "main", RenderShaderFormat::SPIRV);
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    auto pipeline = gpu.device->createComputePipeline(pipelineDesc);
    // Matches the dispatch below: 1024 groups of 64 entries, 4 bytes each, are 262144 bytes.
    auto values = buffer(64 * 1024 * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto set = gpu.device->createDescriptorSet(setBuilder.description());
    set->setBuffer(0, values.get());

    RenderCommandList& list = *gpu.list;
    list.begin();
    // A query must be reset before it is written. The reset covers both slots and is recorded
    // before the first timestamp.
    list.resetQueryPool(queryPool.get(), 0, 2);
    list.writeTimestamp(queryPool.get(), 0);
    list.setPipeline(pipeline.get());
    list.setComputePipelineLayout(layout.get());
    const uint32_t multiplier = 7;
    list.setComputePushConstants(0, &multiplier);
    list.setComputeDescriptorSet(set.get(), 0);
    list.dispatch(1024, 1, 1);
    list.writeTimestamp(queryPool.get(), 1);
    list.end();
    gpu.submitAndWait();

    // Fetches the values into the pool, so it has to run after the work has finished and before
    // getResults is read.
    queryPool->queryResults();
    const uint64_t* results = queryPool->getResults();
    EXPECT_GT(results[0], 0u);
    // Equality is allowed because the clock may be too coarse to tell the two moments apart.
    EXPECT_GE(results[1], results[0]);
}

// Makes as many queues as the family has while the fixture already holds one, so one too many.
// With 4 in the family, the first three take the free ones and the fourth has to share the
// fixture's.
TEST_F(GpuWork, direct_queues_spread_over_the_family_and_share_its_mutex_when_full) {
    const uint32_t family = gpu.device->queueFamilyIndices[0];
    const size_t queueCount = gpu.device->queueFamilies[family].size();
    std::vector<std::unique_ptr<RenderCommandQueue>> queues;
    for (size_t i = 0; i < queueCount; i++)
        queues.push_back(gpu.device->createCommandQueue(RenderCommandListType::DIRECT));
    // The fixture's own queue already took one, so the last one here shares it.
    std::set<VulkanQueue*> distinct;
    // Queues are told apart by the address of the VulkanQueue behind them, so two command queues
    // sharing one count once.
    for (const auto& queue : queues) distinct.insert(static_cast<VulkanCommandQueue*>(queue.get())->queue);
    EXPECT_EQ(distinct.size(), queueCount == 1 ? 1u : queueCount);
    auto* shared = static_cast<VulkanCommandQueue*>(gpu.queue.get())->queue;
    // Two users are expected on the fixture's queue: the fixture's own and the last one made
    // above. `queues` is still alive here, so neither has been released.
    EXPECT_EQ(shared->virtualQueues.size(), 2u);
}

}  // namespace
}  // namespace brell
