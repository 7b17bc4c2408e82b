#pragma once

// The swap chain of an SDL window.

#include <atomic>
#include <memory>
#include <vector>

#include "brell/render_interface.h"
#include "vulkan_loader.h"

namespace brell {

class VulkanCommandQueue;
class VulkanTexture;

// The image count a swap chain asks for: the requested count within the surface's limits, where a maximum of 0
// means no limit.
uint32_t swapChainImageCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount);

// Hz of a refresh cycle in nanoseconds, rounded to the nearest; 0 for a duration of 0.
uint32_t refreshRateOf(uint64_t refreshDuration);

class VulkanSwapChain : public RenderSwapChain {
public:
    VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    VulkanSwapChain(const VulkanSwapChain&) = delete;
    VulkanSwapChain& operator=(const VulkanSwapChain&) = delete;

    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void waitForPresent() override;
    bool waitForPresentId(uint64_t timeout) override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override { return textureCount; }
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override { return desc.renderWindow; }
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;
    bool isWindowLost() const override { return surfaceLost.load(); }

    RenderSwapChainDesc desc;
    uint32_t textureCount = 0;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    // Written by the thread that resizes; the size is read from any thread (the inspector starts
    // its frames on the game's graphics thread).
    std::atomic<uint32_t> width{0};
    std::atomic<uint32_t> height{0};
    VkSwapchainCreateInfoKHR swapchainCreateInfo{};
    VkSurfaceFormatKHR pickedSurfaceFormat{};
    VkPresentModeKHR createdPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR requiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    uint64_t currentPresentId = 0;
    uint64_t presentIdBase = 1;
    bool immediatePresentModeSupported = false;
    // Set once a call says VK_ERROR_SURFACE_LOST_KHR: the window is gone, and resize tries no more.
    std::atomic<bool> surfaceLost{false};

private:
    // Notes a lost surface.
    void noteResult(VkResult result);
    // Destroys the chain (its image views first), after a failed resize.
    void dropChain();
    // The window's drawable size in pixels.
    void drawableSize(uint32_t& drawableWidth, uint32_t& drawableHeight) const;
    void releaseImageViews();
    // Present ids are used only when asked for and the device can wait for them.
    bool presentWaitUsable() const;

    // Each resize and each frame's refresh rate make their calls again: a failure that lasts is
    // told once, then counted.
    RepeatedFailureLog capabilitiesFailures{"vkGetPhysicalDeviceSurfaceCapabilitiesKHR"};
    RepeatedFailureLog createFailures{"vkCreateSwapchainKHR"};
    RepeatedFailureLog imagesFailures{"vkGetSwapchainImagesKHR"};
    RepeatedFailureLog imageViewFailures{"vkCreateImageView"};
    mutable RepeatedFailureLog refreshCycleFailures{"vkGetRefreshCycleDurationGOOGLE"};
};

}  // namespace brell
