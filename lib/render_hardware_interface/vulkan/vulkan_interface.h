#pragma once

#include <string>
#include <vector>

#include "brell/vulkan.h"
#include "vulkan_loader.h"

namespace brell {

class VulkanInterface : public RenderInterface {
public:
    explicit VulkanInterface(VulkanLoaderOptions loaderOptions = {});
    ~VulkanInterface() override;
    VulkanInterface(const VulkanInterface&) = delete;
    VulkanInterface& operator=(const VulkanInterface&) = delete;

    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;

    VulkanLoader loader;
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo appInfo{};
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
};

// The instance extensions this process needs: the surface extension, and the window system's surface
// extensions that SDL names when its video part is running. Without a window only the first.
std::vector<std::string> requiredInstanceExtensions();

// The factory with its loader options, for tests.
std::unique_ptr<VulkanInterface> createVulkanInterface(VulkanLoaderOptions loaderOptions);

}  // namespace brell
