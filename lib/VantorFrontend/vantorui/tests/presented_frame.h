#pragma once

// What the renderer's present step hands the UI: a colour target with its framebuffer, bound,
// in colour-write layout and cleared, in a direct command list that is then run and waited for.
// The GPU tests and the frame benchmark share it.

#include <cstdint>
#include <memory>

#include "brell/render_interface.h"

namespace vantorui::testing {

struct PresentedFrame {
    bool create(brell::RenderDevice& device, std::uint32_t width, std::uint32_t height, brell::RenderFormat format) {
        queue = device.createCommandQueue(brell::RenderCommandListType::DIRECT);
        list = queue ? queue->createCommandList() : nullptr;
        fence = device.createCommandFence();
        brell::RenderTextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = format;
        desc.flags = brell::RenderTextureFlag::RENDER_TARGET;
        target = device.createTexture(desc);
        const brell::RenderTexture* attachments[] = {target.get()};
        brell::RenderFramebufferDesc framebuffer_desc;
        framebuffer_desc.colorAttachments = attachments;
        framebuffer_desc.colorAttachmentsCount = 1;
        framebuffer = target ? device.createFramebuffer(framebuffer_desc) : nullptr;
        return list != nullptr && fence != nullptr && framebuffer != nullptr;
    }

    void begin(const brell::RenderColor& clear) {
        list->begin();
        const brell::RenderTextureBarrier to_write{target.get(), brell::RenderTextureLayout::COLOR_WRITE};
        list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_write, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, clear);
    }

    void submit() {
        list->end();
        const brell::RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }

    // The framebuffer before its target, the list before its queue.
    void reset() {
        framebuffer.reset();
        target.reset();
        fence.reset();
        list.reset();
        queue.reset();
    }

    std::unique_ptr<brell::RenderCommandQueue> queue;
    std::unique_ptr<brell::RenderCommandList> list;
    std::unique_ptr<brell::RenderCommandFence> fence;
    std::unique_ptr<brell::RenderTexture> target;
    std::unique_ptr<brell::RenderFramebuffer> framebuffer;
};

}  // namespace vantorui::testing
