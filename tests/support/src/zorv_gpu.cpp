/*
 * Brings up a Vulkan device behind a validating loader and reads textures back into host memory
 * for tests. ZorvGpu::open builds the interface, device, worker and texel reader, each from the
 * ones before it, and close drops them in reverse and hands over the validation messages.
 * TexelReader makes its pipeline once; each read then dispatches a compute shader into a storage
 * buffer, copies that into a readback buffer and maps it.
 */
#include "testsupport/zorv_gpu.h"

#include <cstring>

#include "read_texels.comp.h"
#include "validation.h"
#include "vulkan_interface.h"
#include "zorv/render_worker.h"

namespace testsupport {

TexelReader::TexelReader(brell::RenderDevice& device) : device_(device) {
    // These slots must agree with read, which binds the texture at 0 and the buffer at 1. The
    // builder stays a member because read makes a new descriptor set from its description each
    // time.
    set_.begin();
    set_.addTexture(0);
    set_.addReadWriteStructuredBuffer(1);
    set_.end();
    brell::PipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    // The 16 bytes are the four 32-bit constants that read pushes.
    layoutBuilder.addPushConstant(0, 0, 16, brell::RenderShaderStageFlag::COMPUTE);
    layoutBuilder.addDescriptorSet(set_);
    layoutBuilder.end();
    layout_ = device.createPipelineLayout(layoutBuilder.description());
    shader_ = device.createShader(test_read_texels_comp, sizeof(test_read_texels_comp), "main",
                                  brell::RenderShaderFormat::SPIRV);
    brell::RenderComputePipelineDesc compute;
    compute.pipelineLayout = layout_.get();
    compute.computeShader = shader_.get();
    pipeline_ = device.createComputePipeline(compute);
}

TexelReader::~TexelReader() = default;

std::vector<uint32_t> TexelReader::read(Zorv::RenderWorker& worker, brell::RenderTexture* texture, uint32_t width,
                                        uint32_t height) {
    // Widening the first factor keeps the product in 64 bits; each texel takes 4 bytes.
    const uint64_t bytes = uint64_t{width} * height * 4;
    // The shader writes to this buffer because the readback one has no STORAGE flag.
    auto texels = device_.createBuffer({bytes, brell::RenderHeapType::DEFAULT, brell::RenderBufferFlag::STORAGE});
    auto host = device_.createBuffer({bytes, brell::RenderHeapType::READBACK, brell::RenderBufferFlag::NONE});
    auto set = device_.createDescriptorSet(set_.description());
    set->setTexture(0, texture, brell::RenderTextureLayout::SHADER_READ);
    set->setBuffer(1, texels.get());
    {
        // This scope must close before the map below, which relies on the copy having finished.
        Zorv::RenderWorkerExecution execution(&worker);
        brell::RenderCommandList* list = worker.commandList.get();
        const brell::RenderTextureBarrier toRead{texture, brell::RenderTextureLayout::SHADER_READ};
        // The layout must match the one given to the descriptor above. No barrier puts the texture
        // back into its former layout afterwards.
        list->barriers(brell::RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        list->setPipeline(pipeline_.get());
        list->setComputePipelineLayout(layout_.get());
        list->setComputeDescriptorSet(set.get(), 0);
        const uint32_t constants[4] = {width, height, 0, 0};
        list->setComputePushConstants(0, constants);
        // Rounds up to whole groups of 8, so a width of 20 takes 3 groups and the last columns are
        // not lost.
        list->dispatch((width + 7) / 8, (height + 7) / 8, 1);
        // Makes the copy wait for the shader's writes; without it the copy could read stale bytes.
        brell::RenderBufferBarrier toCopy{texels.get(), brell::RenderBufferAccess::READ};
        list->barriers(brell::RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        list->copyBuffer(host.get(), texels.get());
        brell::RenderBufferBarrier toHost{host.get(), brell::RenderBufferAccess::READ};
        list->barriers(brell::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    }
    std::vector<uint32_t> result(size_t{width} * height);
    // The vector starts zeroed, so a null mapping yields zero texels and no error.
    if (const void* mapped = host->map()) std::memcpy(result.data(), mapped, bytes);
    host->unmap();
    return result;
}

ZorvGpu::ZorvGpu() = default;

ZorvGpu::~ZorvGpu() { close(); }

// Stops at the first step that gives null. What was already made stays in the members until close.
bool ZorvGpu::open() {
    renderInterface = brell::createVulkanInterface(brell::validation::validatedLoader());
    if (renderInterface == nullptr) return false;
    device = renderInterface->createDevice();
    if (device == nullptr) return false;
    worker = std::make_unique<Zorv::RenderWorker>(device.get(), "Framebuffer Graphics",
                                                  brell::RenderCommandListType::DIRECT);
    texelReader = std::make_unique<TexelReader>(*device);
    return true;
}

// The reader and worker use the device, and the device comes from the interface, so the order
// matters. The messages are taken last to include those raised during teardown. The destructor
// calls this too, and a second call finds only empty pointers.
std::vector<std::string> ZorvGpu::close() {
    texelReader.reset();
    worker.reset();
    device.reset();
    renderInterface.reset();
    return brell::validation::takeValidationMessages();
}

}  // namespace testsupport
