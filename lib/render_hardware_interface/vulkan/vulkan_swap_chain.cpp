/*
 * Presents rendered images to an SDL window through a Vulkan surface. Construction makes the
 * surface and picks the alpha mode, image count and format, but the chain itself, its images and
 * their views first exist after a successful `resize`. A frame then acquires an image, renders to
 * it and presents it, and `needsResize` says when the chain no longer fits the window or the
 * wanted present mode. Present ids keep counting across chains, so a base id marks which of them
 * belong to the current one. A lost surface is remembered and stops all later resizing.
 */
#include "vulkan_swap_chain.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_interface.h"
#include "vulkan_resources.h"

namespace brell {

// The lower limit wins if the two conflict. Requested 2 with limits 3 and 0 gives 3; requested 5
// with limits 2 and 3 gives 3.
uint32_t swapChainImageCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount) {
    const uint32_t count = std::max(requested, minImageCount);
    return maxImageCount == 0 ? count : std::min(count, std::max(maxImageCount, minImageCount));
}

uint32_t refreshRateOf(uint64_t refreshDuration) {
    if (refreshDuration == 0) return 0;
    // Adding half the divisor first makes the integer division round: 16666667 ns gives 60, where
    // plain division would cut 59.99 down to 59.
    return static_cast<uint32_t>((1000000000ull + refreshDuration / 2) / refreshDuration);
}

VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : desc(desc), textureCount(desc.textureCount), commandQueue(commandQueue) {
    VulkanDevice* device = commandQueue->device;
    const VulkanInstanceFunctions& ifn = *device->instanceFn;
    // Registered before any step that can return early, because the destructor erases the entry
    // however far construction got.
    commandQueue->swapChains.insert(this);

    if (desc.renderWindow.window == nullptr ||
        !SDL_Vulkan_CreateSurface(desc.renderWindow.window, device->renderInterface->instance, &surface)) {
        std::fprintf(stderr, "SDL_Vulkan_CreateSurface failed: %s\n",
                     desc.renderWindow.window == nullptr ? "no window" : SDL_GetError());
        // Keeps the handle null after a failure, so that the destructor does not destroy a surface
        // that was never made and `resize` refuses to run.
        surface = VK_NULL_HANDLE;
        return;
    }

    VkBool32 supported = VK_FALSE;
    VkResult result = ifn.vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->familyIndex,
                                                               surface, &supported);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetPhysicalDeviceSurfaceSupportKHR", result);
        return;
    }
    if (!supported) {
        std::fprintf(stderr, "Command queue does not support present.\n");
        return;
    }

    VkSurfaceCapabilitiesKHR capabilities{};
    ifn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &capabilities);
    // Opaque is preferred; inherit leaves the blending with the desktop to the window system. With
    // neither, the format stays undefined and `resize` keeps returning false.
    if (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    } else if (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    } else {
        std::fprintf(stderr, "No known supported alpha compositing mode\n");
        return;
    }
    textureCount = swapChainImageCount(desc.textureCount, capabilities.minImageCount, capabilities.maxImageCount);

    uint32_t formatCount = 0;
    ifn.vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    ifn.vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, formats.data());
    // The second call writes back how many entries it filled, which can be fewer than the first
    // call announced, so the tail is cut off.
    formats.resize(formatCount);
    uint32_t modeCount = 0;
    ifn.vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    ifn.vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, modes.data());
    modes.resize(modeCount);
    immediatePresentModeSupported = std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != modes.end();

    const VkFormat wanted = toVk(desc.format);
    const auto match = std::find_if(formats.begin(), formats.end(),
                                    [&](const VkSurfaceFormatKHR& format) { return format.format == wanted; });
    if (match == formats.end()) {
        std::fprintf(stderr, "No compatible surface formats were found.\n");
        return;
    }
    // Set only after every earlier check has passed: a defined format is what tells `resize` that
    // construction succeeded.
    pickedSurfaceFormat = *match;
    setVsyncEnabled(true);
}

VulkanSwapChain::~VulkanSwapChain() {
    VulkanDevice* device = commandQueue->device;
    // Vulkan wants children destroyed before their parents: the views, then the chain that owns
    // the images, then the surface the chain was made for.
    releaseImageViews();
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroySwapchainKHR(device->vk, vk, nullptr);
    if (surface != VK_NULL_HANDLE) {
        device->instanceFn->vkDestroySurfaceKHR(device->renderInterface->instance, surface, nullptr);
    }
    commandQueue->swapChains.erase(this);
}

void VulkanSwapChain::drawableSize(uint32_t& drawableWidth, uint32_t& drawableHeight) const {
    int w = 0;
    int h = 0;
    SDL_Vulkan_GetDrawableSize(desc.renderWindow.window, &w, &h);
    // A negative size is raised to 0 before the cast; -1 would otherwise become 4294967295.
    drawableWidth = static_cast<uint32_t>(std::max(w, 0));
    drawableHeight = static_cast<uint32_t>(std::max(h, 0));
}

void VulkanSwapChain::releaseImageViews() {
    VulkanDevice* device = commandQueue->device;
    for (const std::unique_ptr<VulkanTexture>& texture : textures) {
        if (texture->imageView != VK_NULL_HANDLE) {
            device->fn.vkDestroyImageView(device->vk, texture->imageView, nullptr);
            // Clearing the handle makes a repeated call harmless, as when `resize` releases the
            // views and `dropChain` then does so again.
            texture->imageView = VK_NULL_HANDLE;
        }
    }
}

// `present` and both waits ask this same question, so an id is waited for only under the condition
// that attaches ids to presents.
bool VulkanSwapChain::presentWaitUsable() const {
    return desc.presentWaitEnabled && commandQueue->device->fn.vkWaitForPresentKHR != nullptr;
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    VulkanDevice* device = commandQueue->device;
    // Kept per thread so that its storage is reused from frame to frame; the clear drops the
    // previous call's handles.
    thread_local std::vector<VkSemaphore> semaphores;
    semaphores.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        semaphores.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }
    VkPresentInfoKHR info = vulkanStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    info.waitSemaphoreCount = waitSemaphoreCount;
    info.pWaitSemaphores = semaphores.data();
    info.swapchainCount = 1;
    info.pSwapchains = &vk;
    info.pImageIndices = &textureIndex;
    // Declared outside the `if` because `info.pNext` points to it until the present call has
    // returned.
    VkPresentIdKHR presentId = vulkanStruct<VkPresentIdKHR>(VK_STRUCTURE_TYPE_PRESENT_ID_KHR);
    if (presentWaitUsable()) {
        // Ids rise by one for each present and are never reset, since Vulkan requires each id on a
        // chain to be greater than the one before.
        currentPresentId++;
        presentId.swapchainCount = 1;
        presentId.pPresentIds = &currentPresentId;
        info.pNext = &presentId;
    }
    VkResult result;
    {
        // Vulkan requires access to a queue to be serialised, so the present holds the mutex that
        // goes with that queue.
        std::lock_guard<std::mutex> lock(*commandQueue->queue->mutex);
        result = device->fn.vkQueuePresentKHR(commandQueue->queue->vk, &info);
    }
    noteResult(result);
    // Suboptimal still means the image was queued for presentation. An out-of-date chain gives
    // false.
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

// Holds the caller back until at most `maxFrameLatency` - 1 presents are outstanding. With latest
// id 10 and a latency of 2 it waits for id 9; with a latency of 1, for id 10 itself.
void VulkanSwapChain::waitForPresent() {
    if (!presentWaitUsable() || desc.maxFrameLatency == 0) return;
    // Keeps the subtraction below from reaching 0 or wrapping: at id 2 with a latency of 3 there
    // is no present old enough to wait for.
    if (currentPresentId < desc.maxFrameLatency) return;
    const uint64_t id = currentPresentId - (desc.maxFrameLatency - 1);
    // An id below the base was presented on a chain that has since been replaced. After a resize
    // at id 10 the base is 11, so the first new present with a latency of 2 asks for id 10 and
    // skips the wait.
    if (id < presentIdBase) return;
    VulkanDevice* device = commandQueue->device;
    // The wait ends after 100 ms at the latest, and its result is ignored: this only paces frames.
    device->fn.vkWaitForPresentKHR(device->vk, vk, id, 100000000ull);
}

// Waits for the latest present, with the timeout in nanoseconds. False means only that the time
// ran out; true also covers errors and a chain that has presented nothing yet.
bool VulkanSwapChain::waitForPresentId(uint64_t timeout) {
    if (!presentWaitUsable() || currentPresentId < presentIdBase) return true;
    VulkanDevice* device = commandQueue->device;
    return device->fn.vkWaitForPresentKHR(device->vk, vk, currentPresentId, timeout) != VK_TIMEOUT;
}

void VulkanSwapChain::noteResult(VkResult result) {
    if (result == VK_ERROR_SURFACE_LOST_KHR) surfaceLost.store(true);
}

// The null handle makes `isEmpty` and `needsResize` true, and keeps the next `resize` from passing
// a destroyed chain as the old one.
void VulkanSwapChain::dropChain() {
    releaseImageViews();
    if (vk != VK_NULL_HANDLE) commandQueue->device->fn.vkDestroySwapchainKHR(commandQueue->device->vk, vk, nullptr);
    vk = VK_NULL_HANDLE;
}

bool VulkanSwapChain::resize() {
    VulkanDevice* device = commandQueue->device;
    if (surface == VK_NULL_HANDLE || pickedSurfaceFormat.format == VK_FORMAT_UNDEFINED) return false;
    // A window's lost surface does not come back (SDL still gives the gone window's last size).
    if (surfaceLost.load()) return false;
    uint32_t newWidth = 0;
    uint32_t newHeight = 0;
    drawableSize(newWidth, newHeight);
    // Stored before the zero check, so a window without area makes `isEmpty` true while the old
    // chain is kept. Once the window has a size again it differs from the stored 0, and
    // `needsResize` asks for a new chain.
    width = newWidth;
    height = newHeight;
    if (newWidth == 0 || newHeight == 0) return false;

    releaseImageViews();
    VkSurfaceCapabilitiesKHR capabilities{};
    VkResult result =
        device->instanceFn->vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &capabilities);
    noteResult(result);
    if (!capabilitiesFailures.check(result)) {
        dropChain();
        return false;
    }
    // The chain's extent must lie within the surface's limits: a drawable width of 5000 with a
    // maximum of 4096 gives 4096.
    width = std::clamp(newWidth, capabilities.minImageExtent.width, capabilities.maxImageExtent.width);
    height = std::clamp(newHeight, capabilities.minImageExtent.height, capabilities.maxImageExtent.height);

    swapchainCreateInfo = vulkanStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    swapchainCreateInfo.surface = surface;
    swapchainCreateInfo.minImageCount = textureCount;
    swapchainCreateInfo.imageFormat = pickedSurfaceFormat.format;
    swapchainCreateInfo.imageColorSpace = pickedSurfaceFormat.colorSpace;
    swapchainCreateInfo.imageExtent = {width, height};
    swapchainCreateInfo.imageArrayLayers = 1;
    swapchainCreateInfo.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    swapchainCreateInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    swapchainCreateInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    swapchainCreateInfo.compositeAlpha = pickedAlphaFlag;
    swapchainCreateInfo.presentMode = requiredPresentMode;
    swapchainCreateInfo.clipped = VK_TRUE;
    // Passing the old chain lets the driver reuse its resources. The call overwrites `vk`, so the
    // old handle is read from this struct afterwards.
    swapchainCreateInfo.oldSwapchain = vk;
    result = device->fn.vkCreateSwapchainKHR(device->vk, &swapchainCreateInfo, nullptr, &vk);
    noteResult(result);
    if (!createFailures.check(result)) {
        // The retired chain is gone for presents but still ours to destroy.
        if (swapchainCreateInfo.oldSwapchain != VK_NULL_HANDLE) {
            device->fn.vkDestroySwapchainKHR(device->vk, swapchainCreateInfo.oldSwapchain, nullptr);
        }
        vk = VK_NULL_HANDLE;
        return false;
    }
    createdPresentMode = requiredPresentMode;
    // Ids up to the current one belong to the chain being replaced; the next present takes exactly
    // this id.
    presentIdBase = currentPresentId + 1;
    if (swapchainCreateInfo.oldSwapchain != VK_NULL_HANDLE) {
        device->fn.vkDestroySwapchainKHR(device->vk, swapchainCreateInfo.oldSwapchain, nullptr);
    }

    uint32_t imageCount = 0;
    device->fn.vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, nullptr);
    if (imageCount < textureCount) {
        device->fn.vkDestroySwapchainKHR(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        std::fprintf(stderr, "Image count differs from the texture count.\n");
        return false;
    }
    // The driver may make more images than asked for. The larger count is kept and becomes the
    // minimum at the next resize: 2 asked and 3 given means 3 asked next time.
    textureCount = imageCount;
    std::vector<VkImage> images(textureCount);
    result = device->fn.vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, images.data());
    if (!imagesFailures.check(result)) {
        device->fn.vkDestroySwapchainKHR(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        return false;
    }

    // Destroys the previous texture objects, so pointers obtained from `getTexture` before a
    // successful resize must not be used after it.
    textures.clear();
    for (uint32_t i = 0; i < textureCount; i++) {
        auto texture = std::make_unique<VulkanTexture>();
        texture->device = device;
        texture->vk = images[i];
        // The images belong to the swap chain and go away with it; only the views made here are
        // destroyed separately.
        texture->ownership = false;
        texture->desc.dimension = RenderTextureDimension::TEXTURE_2D;
        texture->desc.format = desc.format;
        texture->desc.width = width;
        texture->desc.height = height;
        texture->desc.flags = RenderTextureFlag::RENDER_TARGET;
        texture->format = pickedSurfaceFormat.format;
        texture->imageSubresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        texture->textureLayout = RenderTextureLayout::UNKNOWN;
        VkImageViewCreateInfo viewInfo = vulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        viewInfo.image = images[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = pickedSurfaceFormat.format;
        viewInfo.subresourceRange = texture->imageSubresourceRange;
        result = device->fn.vkCreateImageView(device->vk, &viewInfo, nullptr, &texture->imageView);
        // A failed view does not fail the resize: the texture stays in the list with a null view,
        // so that list positions still match Vulkan's image indices.
        if (!imageViewFailures.check(result)) texture->imageView = VK_NULL_HANDLE;
        textures.push_back(std::move(texture));
    }
    return true;
}

bool VulkanSwapChain::needsResize() const {
    uint32_t drawableWidth = 0;
    uint32_t drawableHeight = 0;
    drawableSize(drawableWidth, drawableHeight);
    return vk == VK_NULL_HANDLE || drawableWidth != width || drawableHeight != height ||
           requiredPresentMode != createdPresentMode;
}

// Only records the wish; the running chain keeps its mode until `needsResize` notices the
// difference and `resize` builds a new one. FIFO is the fallback because Vulkan guarantees it on
// every surface that can present.
void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    requiredPresentMode =
        vsyncEnabled || !immediatePresentModeSupported ? VK_PRESENT_MODE_FIFO_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
}

// Answers for the chain as created, so after a switch the old answer stands until the next
// successful `resize`.
bool VulkanSwapChain::isVsyncEnabled() const {
    return createdPresentMode == VK_PRESENT_MODE_MAILBOX_KHR || createdPresentMode == VK_PRESENT_MODE_FIFO_KHR;
}

// The index is not checked; it must come from a successful `acquireTexture` on the current chain
// or be below the texture count.
RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) { return textures[textureIndex].get(); }

bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    VulkanDevice* device = commandQueue->device;
    const VkSemaphore semaphore =
        signalSemaphore != nullptr ? static_cast<VulkanCommandSemaphore*>(signalSemaphore)->vk : VK_NULL_HANDLE;
    // Blocks without a time limit until an image is available. The index may come back before the
    // image is ready for use; the semaphore signals when it is.
    const VkResult result =
        device->fn.vkAcquireNextImageKHR(device->vk, vk, UINT64_MAX, semaphore, VK_NULL_HANDLE, textureIndex);
    noteResult(result);
    // A suboptimal result still hands over an image, so it counts as acquired. On false,
    // `textureIndex` must not be used.
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

bool VulkanSwapChain::isEmpty() const { return vk == VK_NULL_HANDLE || width == 0 || height == 0; }

uint32_t VulkanSwapChain::getRefreshRate() const {
    VulkanDevice* device = commandQueue->device;
    // The function pointer is null where the device does not offer display timing; 0 then stands
    // for an unknown rate, as it does without a chain or after a failed query.
    if (device->fn.vkGetRefreshCycleDurationGOOGLE == nullptr || vk == VK_NULL_HANDLE) return 0;
    VkRefreshCycleDurationGOOGLE duration{};
    const VkResult result = device->fn.vkGetRefreshCycleDurationGOOGLE(device->vk, vk, &duration);
    if (!refreshCycleFailures.check(result)) return 0;
    return refreshRateOf(duration.refreshDuration);
}

}  // namespace brell
