// The inspector's Vulkan renderer back end: Dear ImGui's own, on the device and the swap chain's
// queue of the rendering hardware interface.

#include <imgui.h>
#include <imgui_impl_vulkan.h>

#include <cstdio>
#include <mutex>

#include "inspector_backends.h"
#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_interface.h"
#include "vulkan_pipeline.h"
#include "vulkan_resources.h"
#include "vulkan_swap_chain.h"

namespace Zorv {
namespace {

// The value of Inspector::graphicsAPI that createVulkanInspectorBackend accepts; with any other it
// returns null.
constexpr int32_t vulkanAPI = 1;

// Reports and carries on. It serves both as the back end's CheckVkResultFn and as the check in
// uploadFonts, so a caller that must stop on an error tests the result itself. A negative code
// prints as its two's complement: -4 shows as 0xFFFFFFFC.
void checkResult(VkResult result) {
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", static_cast<uint32_t>(result));
    }
}

// The data pointer must be the VulkanInterface that the constructor passes along, with its
// instance already created, because each name is looked up for that instance.
PFN_vkVoidFunction loadFunction(const char* name, void* data) {
    auto* renderInterface = static_cast<brell::VulkanInterface*>(data);
    return renderInterface->loader.functions.vkGetInstanceProcAddr(renderInterface->instance, name);
}

// Owns the render pass and the descriptor pool and borrows the device and the queue, which must
// therefore outlive it.
class VulkanBackend final : public Inspector::Backend {
public:
    explicit VulkanBackend(Inspector& inspector)
        : device(static_cast<brell::VulkanDevice*>(inspector.device)),
          queue(static_cast<brell::VulkanSwapChain*>(inspector.swapChain)->commandQueue) {
        // The entry points have to be loaded before ImGui_ImplVulkan_Init, which already calls
        // Vulkan through them.
        ImGui_ImplVulkan_LoadFunctions(&loadFunction, device->renderInterface);
        // The pass must match the images it draws on: Vulkan lets a framebuffer be used only with
        // a compatible render pass, and the format and sample count are part of that.
        const VkFormat format = brell::toVk(static_cast<brell::VulkanSwapChain*>(inspector.swapChain)->desc.format);
        renderPass = brell::VulkanGraphicsPipeline::createRenderPass(device, &format, 1, VK_FORMAT_UNDEFINED,
                                                                     VK_SAMPLE_COUNT_1_BIT);
        // One combined image sampler covers the font atlas; drawing further textures through the
        // back end would need a larger pool.
        descriptorPool = brell::VulkanDescriptorSet::createDescriptorPool(
            device, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}}, false);
        ImGui_ImplVulkan_InitInfo info{};
        info.Instance = device->renderInterface->instance;
        info.PhysicalDevice = device->physicalDevice;
        info.Device = device->vk;
        info.QueueFamily = queue->familyIndex;
        info.Queue = queue->queue->vk;
        info.DescriptorPool = descriptorPool;
        // The back end requires at least 2 here. ImageCount is the number of vertex and index
        // buffer sets it cycles through, one step per draw, so with 2 the third draw reuses the
        // buffers of the first.
        info.MinImageCount = 2;
        info.ImageCount = 2;
        info.CheckVkResultFn = &checkResult;
        // The back end builds its pipeline for this pass, so draw may record only inside a pass
        // compatible with it.
        ImGui_ImplVulkan_Init(&info, renderPass);
    }

    ~VulkanBackend() override {
        // No submission of the overlay is in flight: the present thread holds the inspector lock
        // until its frame's commands have finished, and the inspector is destroyed under it.
        ImGui_ImplVulkan_Shutdown();
        // Released only after the shutdown, which destroys what the back end built on the pass and
        // on the pool.
        if (renderPass != VK_NULL_HANDLE) device->fn.vkDestroyRenderPass(device->vk, renderPass, nullptr);
        if (descriptorPool != VK_NULL_HANDLE) device->fn.vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    }

    void newFrame() override { ImGui_ImplVulkan_NewFrame(); }

    // Records into the pass the list has open or, if there is none, into the member pass over the
    // target framebuffer; with neither, nothing is recorded. ImGui::Render must have run for this
    // frame, since GetDrawData returns what it prepared.
    void draw(brell::RenderCommandList* commandList) override {
        // The upload waits for its own submission, so it finishes before the commands recorded
        // below can run. The flag is set whatever the outcome, which limits the upload to one
        // attempt per back end.
        if (!fontsUploaded) {
            uploadFonts();
            fontsUploaded = true;
        }
        auto* list = static_cast<brell::VulkanCommandList*>(commandList);
        ImDrawData* drawData = ImGui::GetDrawData();
        // The pass belongs to whoever began it, so it is left open here.
        if (list->activeRenderPass != VK_NULL_HANDLE) {
            ImGui_ImplVulkan_RenderDrawData(drawData, list->vk);
            return;
        }
        // The present step's pass has ended: the overlay's own loads the presented image.
        const brell::VulkanFramebuffer* framebuffer = list->targetFramebuffer;
        if (framebuffer == nullptr) return;
        // The clear value count stays zero, which Vulkan allows because the pass loads its
        // attachment instead of clearing it.
        VkRenderPassBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = renderPass;
        begin.framebuffer = framebuffer->vk;
        begin.renderArea = {{0, 0}, {framebuffer->width, framebuffer->height}};
        device->fn.vkCmdBeginRenderPass(list->vk, &begin, VK_SUBPASS_CONTENTS_INLINE);
        ImGui_ImplVulkan_RenderDrawData(drawData, list->vk);
        device->fn.vkCmdEndRenderPass(list->vk);
    }

private:
    // The font atlas goes to the GPU once, in a command buffer of its own on the swap chain's
    // queue, outside any render pass; this version of the back end leaves that to its user.
    void uploadFonts() {
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        // A command buffer may be submitted only to queues of the family its pool was created for.
        poolInfo.queueFamilyIndex = queue->familyIndex;
        VkCommandPool pool = VK_NULL_HANDLE;
        VkResult result = device->fn.vkCreateCommandPool(device->vk, &poolInfo, nullptr, &pool);
        checkResult(result);
        if (result != VK_SUCCESS) return;
        VkCommandBufferAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocateInfo.commandPool = pool;
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 1;
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        result = device->fn.vkAllocateCommandBuffers(device->vk, &allocateInfo, &commandBuffer);
        // The fence is attempted only after a successful allocation, so the one check below
        // reports the first failure. A fence that was not created stays null, and the end of the
        // method skips it.
        if (result == VK_SUCCESS) result = device->fn.vkCreateFence(device->vk, &fenceInfo, nullptr, &fence);
        checkResult(result);
        if (result == VK_SUCCESS) {
            VkCommandBufferBeginInfo beginInfo{};
            beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
            beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            device->fn.vkBeginCommandBuffer(commandBuffer, &beginInfo);
            // This records a copy out of a staging buffer, which must live until the GPU has run
            // it; hence the fence wait before the upload objects are destroyed.
            ImGui_ImplVulkan_CreateFontsTexture(commandBuffer);
            device->fn.vkEndCommandBuffer(commandBuffer);
            VkSubmitInfo submit{};
            submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commandBuffer;
            {
                // Vulkan requires submissions to one queue to be synchronised by the caller. The
                // scope ends the lock before the wait, so other threads can submit meanwhile.
                std::lock_guard lock(*queue->queue->mutex);
                result = device->fn.vkQueueSubmit(queue->queue->vk, 1, &submit, fence);
            }
            checkResult(result);
            // A failed submission does not signal the fence, and waiting for it without a time
            // limit would hang.
            if (result == VK_SUCCESS) checkResult(device->fn.vkWaitForFences(device->vk, 1, &fence, VK_TRUE, UINT64_MAX));
            ImGui_ImplVulkan_DestroyFontUploadObjects();
        }
        if (fence != VK_NULL_HANDLE) device->fn.vkDestroyFence(device->vk, fence, nullptr);
        // This frees the command buffer along with its pool.
        device->fn.vkDestroyCommandPool(device->vk, pool, nullptr);
    }

    brell::VulkanDevice* device;
    brell::VulkanCommandQueue* queue;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    bool fontsUploaded = false;
};

}  // namespace

// Null means that this back end does not apply. The tests also let the constructor cast and
// dereference the device and the swap chain without checks of its own.
std::unique_ptr<Inspector::Backend> createVulkanInspectorBackend(Inspector& inspector) {
    if (inspector.graphicsAPI != vulkanAPI || inspector.device == nullptr || inspector.swapChain == nullptr) {
        return nullptr;
    }
    return std::make_unique<VulkanBackend>(inspector);
}

}  // namespace Zorv
