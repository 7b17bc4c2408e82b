/*
 * Sets up a Vulkan device with one queue, list and fence, and a draw that fills a target with a
 * single colour. GpuContext::open has to succeed before SolidDraw::create can use its device.
 * After that, a caller begins the list, calls bind, records draws, ends the list and calls
 * submitAndWait.
 */
#include "gpu_fixture.h"

#include "solid.frag.h"
#include "triangle.vert.h"
#include "validation.h"

namespace brell::testing {

// Each object is made by one created before it, so the first failure returns at once and leaves
// the later members null.
bool GpuContext::open(bool validated) {
    renderInterface = createVulkanInterface(validated ? validation::validatedLoader() : VulkanLoaderOptions{});
    if (renderInterface == nullptr) return false;
    // Ownership passes from the base pointer to the typed one. The cast holds because the Vulkan
    // interface made the device, and a null result stays null for the check below.
    device.reset(static_cast<VulkanDevice*>(renderInterface->createDevice("").release()));
    if (device == nullptr) return false;
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    list = queue->createCommandList();
    fence = device->createCommandFence();
    return true;
}

// The reverse of the order in open, since an object must not outlive its creator. Resetting an
// empty pointer does nothing, so this also works after a failed open or a second time from the
// destructor.
void GpuContext::close() {
    fence.reset();
    list.reset();
    queue.reset();
    device.reset();
    renderInterface.reset();
}

// Blocks until the GPU is done, so the same list can be recorded again straight afterwards.
void GpuContext::submitAndWait() {
    const RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
}

bool SolidDraw::create(RenderDevice& device, uint32_t targetWidth, uint32_t targetHeight) {
    width = targetWidth;
    height = targetHeight;
    RenderTextureDesc targetDesc;
    targetDesc.width = width;
    targetDesc.height = height;
    targetDesc.format = RenderFormat::R8G8B8A8_UNORM;
    targetDesc.flags = RenderTextureFlag::RENDER_TARGET;
    target = device.createTexture(targetDesc);
    // The framebuffer description only points at this array, so it has to live until
    // createFramebuffer returns.
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebuffer = device.createFramebuffer(framebufferDesc);

    PipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant(0, 0, sizeof(RenderColor), RenderShaderStageFlag::PIXEL);
    layoutBuilder.end();
    layout = device.createPipelineLayout(layoutBuilder.description());
    vertexShader =
        device.createShader(test_triangle_vert, sizeof(test_triangle_vert), "main", RenderShaderFormat::SPIRV);
    pixelShader = device.createShader(test_solid_frag, sizeof(test_solid_frag), "main", RenderShaderFormat::SPIRV);

    pipeline = device.createGraphicsPipeline(pipelineDesc());
    return framebuffer != nullptr && pipeline != nullptr;
}

// The description holds plain pointers into this object, so it must not be used after the
// SolidDraw is gone. Its colour format has to match the target made in create.
RenderGraphicsPipelineDesc SolidDraw::pipelineDesc() const {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader.get();
    desc.pixelShader = pixelShader.get();
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetCount = 1;
    return desc;
}

// Needs a list that has begun recording. The target changes layout before it is bound for writing,
// and the pipeline layout is set before the constants that it defines.
void SolidDraw::bind(RenderCommandList& list, const RenderColor& color) {
    const RenderTextureBarrier barrier{target.get(), RenderTextureLayout::COLOR_WRITE};
    list.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list.setFramebuffer(framebuffer.get());
    list.setPipeline(pipeline.get());
    list.setGraphicsPipelineLayout(layout.get());
    list.setGraphicsPushConstants(0, &color);
    RenderViewport viewport;
    viewport.width = static_cast<float>(width);
    viewport.height = static_cast<float>(height);
    list.setViewports(&viewport, 1);
    const RenderRect scissor{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    list.setScissors(&scissor, 1);
}

}  // namespace brell::testing
