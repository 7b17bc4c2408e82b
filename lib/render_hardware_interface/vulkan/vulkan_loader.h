#pragma once

// Our own table of Vulkan entry points, loaded at run time from the system's Vulkan loader. Every call
// of the back end goes through one of these tables, so tests can replace entries to spy on or fake calls.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#ifndef VK_ENABLE_BETA_EXTENSIONS
#define VK_ENABLE_BETA_EXTENSIONS
#endif
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/dynamic_library.h"

namespace brell {

// Functions fetched with a null instance.
#define BRELL_VULKAN_GLOBAL_FUNCTIONS(X)      \
    X(vkCreateInstance)                       \
    X(vkEnumerateInstanceExtensionProperties) \
    X(vkEnumerateInstanceLayerProperties)     \
    X(vkEnumerateInstanceVersion)

// Functions of the instance and its physical devices.
#define BRELL_VULKAN_INSTANCE_FUNCTIONS(X)       \
    X(vkDestroyInstance)                         \
    X(vkEnumeratePhysicalDevices)                \
    X(vkGetPhysicalDeviceProperties)             \
    X(vkGetPhysicalDeviceProperties2)            \
    X(vkGetPhysicalDeviceFeatures2)              \
    X(vkGetPhysicalDeviceQueueFamilyProperties)  \
    X(vkGetPhysicalDeviceMemoryProperties)       \
    X(vkEnumerateDeviceExtensionProperties)      \
    X(vkCreateDevice)                            \
    X(vkGetDeviceProcAddr)                       \
    X(vkDestroySurfaceKHR)                       \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)      \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)

// Functions of a logical device, fetched with vkGetDeviceProcAddr so they reach the driver directly.
#define BRELL_VULKAN_DEVICE_FUNCTIONS(X) \
    X(vkDestroyDevice)                   \
    X(vkGetDeviceQueue)                  \
    X(vkAllocateMemory)                  \
    X(vkFreeMemory)                      \
    X(vkMapMemory)                       \
    X(vkUnmapMemory)                     \
    X(vkFlushMappedMemoryRanges)         \
    X(vkInvalidateMappedMemoryRanges)    \
    X(vkCreateBuffer)                    \
    X(vkDestroyBuffer)                   \
    X(vkGetBufferMemoryRequirements2)    \
    X(vkBindBufferMemory)                \
    X(vkCreateImage)                     \
    X(vkDestroyImage)                    \
    X(vkGetImageMemoryRequirements2)     \
    X(vkBindImageMemory)                 \
    X(vkCreateBufferView)                \
    X(vkDestroyBufferView)               \
    X(vkCreateImageView)                 \
    X(vkDestroyImageView)                \
    X(vkCreateSampler)                   \
    X(vkDestroySampler)                  \
    X(vkCreateShaderModule)              \
    X(vkDestroyShaderModule)             \
    X(vkGetBufferDeviceAddress)          \
    X(vkCreateFence)                     \
    X(vkDestroyFence)                    \
    X(vkWaitForFences)                   \
    X(vkResetFences)                     \
    X(vkCreateSemaphore)                 \
    X(vkDestroySemaphore)                \
    X(vkQueueSubmit)                     \
    X(vkDeviceWaitIdle)                  \
    X(vkCreateCommandPool)               \
    X(vkDestroyCommandPool)              \
    X(vkAllocateCommandBuffers)          \
    X(vkFreeCommandBuffers)              \
    X(vkResetCommandBuffer)              \
    X(vkBeginCommandBuffer)              \
    X(vkEndCommandBuffer)                \
    X(vkCreateDescriptorSetLayout)       \
    X(vkDestroyDescriptorSetLayout)      \
    X(vkCreateDescriptorPool)            \
    X(vkDestroyDescriptorPool)           \
    X(vkAllocateDescriptorSets)          \
    X(vkUpdateDescriptorSets)            \
    X(vkCreatePipelineLayout)            \
    X(vkDestroyPipelineLayout)           \
    X(vkCreateComputePipelines)          \
    X(vkCreateGraphicsPipelines)         \
    X(vkDestroyPipeline)                 \
    X(vkCreateRenderPass)                \
    X(vkDestroyRenderPass)               \
    X(vkCreateFramebuffer)               \
    X(vkDestroyFramebuffer)              \
    X(vkCreateQueryPool)                 \
    X(vkDestroyQueryPool)                \
    X(vkGetQueryPoolResults)             \
    X(vkCreateSwapchainKHR)              \
    X(vkDestroySwapchainKHR)             \
    X(vkGetSwapchainImagesKHR)           \
    X(vkAcquireNextImageKHR)             \
    X(vkQueuePresentKHR)                 \
    X(vkCmdPipelineBarrier)              \
    X(vkCmdDispatch)                     \
    X(vkCmdDraw)                         \
    X(vkCmdDrawIndexed)                  \
    X(vkCmdBindPipeline)                 \
    X(vkCmdBindDescriptorSets)           \
    X(vkCmdPushConstants)                \
    X(vkCmdBindIndexBuffer)              \
    X(vkCmdBindVertexBuffers)            \
    X(vkCmdSetViewport)                  \
    X(vkCmdSetScissor)                   \
    X(vkCmdSetDepthBias)                 \
    X(vkCmdBeginRenderPass)              \
    X(vkCmdEndRenderPass)                \
    X(vkCmdClearAttachments)             \
    X(vkCmdCopyBuffer)                   \
    X(vkCmdCopyBufferToImage)            \
    X(vkCmdCopyImage)                    \
    X(vkCmdResolveImage)                 \
    X(vkCmdResetQueryPool)               \
    X(vkCmdWriteTimestamp)

// Commands of optional device extensions, filled in by the device only when it enabled the extension.
#define BRELL_VULKAN_DEVICE_EXTENSION_FUNCTIONS(X) \
    X(vkWaitForPresentKHR)                         \
    X(vkGetRefreshCycleDurationGOOGLE)             \
    X(vkCreateAccelerationStructureKHR)            \
    X(vkDestroyAccelerationStructureKHR)           \
    X(vkGetAccelerationStructureBuildSizesKHR)     \
    X(vkCmdBuildAccelerationStructuresKHR)         \
    X(vkCreateRayTracingPipelinesKHR)              \
    X(vkGetRayTracingShaderGroupHandlesKHR)        \
    X(vkCmdTraceRaysKHR)                           \
    X(vkCmdSetDepthTestEnableEXT)                  \
    X(vkCmdSetDepthWriteEnableEXT)                 \
    X(vkCmdSetDepthCompareOpEXT)                   \
    X(vkCmdSetColorBlendEnableEXT)                 \
    X(vkCmdSetColorBlendEquationEXT)               \
    X(vkCmdSetColorWriteMaskEXT)

#define BRELL_VULKAN_DECLARE_FUNCTION(name) PFN_##name name = nullptr;

struct VulkanInstanceFunctions {
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    BRELL_VULKAN_GLOBAL_FUNCTIONS(BRELL_VULKAN_DECLARE_FUNCTION)
    BRELL_VULKAN_INSTANCE_FUNCTIONS(BRELL_VULKAN_DECLARE_FUNCTION)
};

// Extension commands among these are filled in only when the device enabled what provides them: a
// pointer the loader hands out does not mean that the driver has the command.
struct VulkanDeviceFunctions {
    BRELL_VULKAN_DEVICE_FUNCTIONS(BRELL_VULKAN_DECLARE_FUNCTION)
    BRELL_VULKAN_DEVICE_EXTENSION_FUNCTIONS(BRELL_VULKAN_DECLARE_FUNCTION)
};

#undef BRELL_VULKAN_DECLARE_FUNCTION

struct VulkanLoaderOptions {
    std::string libraryName = platform::vulkan_loader_library;
    // Called once the global functions, and once the instance functions, are in the table.
    std::function<void(VulkanInstanceFunctions&)> patchGlobalFunctions;
    std::function<void(VulkanInstanceFunctions&)> patchInstanceFunctions;
};

// The loaded Vulkan loader library and the instance-level table taken from it.
class VulkanLoader {
public:
    explicit VulkanLoader(VulkanLoaderOptions options = {});

    // Opens the library and fetches the global functions; VK_ERROR_INITIALIZATION_FAILED without it.
    VkResult loadGlobal();
    // Fetches the instance-level functions of a newly created instance.
    void loadInstance(VkInstance instance);
    // Fills a device's table through vkGetDeviceProcAddr. Functions that only an extension provides are left
    // null unless `bufferDeviceAddress` says the device enabled it.
    void loadDevice(VkDevice device, bool bufferDeviceAddress, VulkanDeviceFunctions& table) const;

    VulkanInstanceFunctions functions;

private:
    VulkanLoaderOptions options_;
    platform::DynamicLibrary library_;
};

// A Vulkan record with its structure type set and every other member zero.
template <typename T>
T vulkanStruct(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

// Prints "<call> failed with error code 0x%X.\n" on standard error.
void reportVulkanFailure(const char* call, VkResult result);

// The failures of one call that is made again and again (each frame, say), on standard error without
// a line each time: the first of a run of equal failures as reportVulkanFailure prints it, the run's
// length when it reaches 10, 100, 1000 ... ("<call> failed with error code 0x%X N times in a row so
// far."), and, once the run ends with a success, a different failure or the log itself, its length
// where no line gave it yet ("... N times in a row.", or "<call> succeeded after failing N times in a
// row."). A single failure is its first line alone. Safe from any thread.
class RepeatedFailureLog {
public:
    explicit RepeatedFailureLog(const char* call) : call(call) {}
    ~RepeatedFailureLog();
    RepeatedFailureLog(const RepeatedFailureLog&) = delete;
    RepeatedFailureLog& operator=(const RepeatedFailureLog&) = delete;

    // Whether the call succeeded (VK_SUCCESS); a failure is counted, and told as above.
    bool check(VkResult result);

private:
    // Tells the length of the run that ends, where no line gave it yet.
    void endRun(bool succeeded);

    const char* call;
    std::mutex mutex;
    // The current run: its failure, its length, the length a line gave last and the next length told.
    VkResult failure = VK_SUCCESS;
    uint64_t count = 0;
    uint64_t toldCount = 0;
    uint64_t nextMilestone = 10;
};

}  // namespace brell
