#pragma once

// A device on lavapipe with one direct queue, list and fence, and a solid-colour draw set-up, shared by the
// GPU tests and the draw benchmark.

#include <memory>

#include "vulkan_device.h"
#include "vulkan_interface.h"

namespace brell::testing {

struct GpuContext {
    GpuContext() = default;
    ~GpuContext() { close(); }
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    // Null members on failure; `validated` runs under the validation layer.
    bool open(bool validated);
    // Destroys the objects before their creators.
    void close();
    // Ends nothing: runs the ended list with the fence and waits for it.
    void submitAndWait();

    std::unique_ptr<VulkanInterface> renderInterface;
    std::unique_ptr<VulkanDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
};

// A colour target with a framebuffer and a pipeline that fills it with a pushed colour.
struct SolidDraw {
    bool create(RenderDevice& device, uint32_t width, uint32_t height);
    // Moves the target to COLOR_WRITE and sets framebuffer, pipeline, viewport and scissor.
    void bind(RenderCommandList& list, const RenderColor& color);
    // The description `pipeline` is made from.
    RenderGraphicsPipelineDesc pipelineDesc() const;

    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    std::unique_ptr<RenderPipeline> pipeline;
    uint32_t width = 0;
    uint32_t height = 0;
};

}  // namespace brell::testing
