/*
 * Checks how createVulkanInterface fails: no loader library, a missing extension, and an instance
 * that cannot be created. Fake entry points are patched over the loaded ones, and the globals
 * beside them decide what the loader offers and record what was requested. Each test compares the
 * exact text on stderr and expects a null interface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vulkan_interface.h"

namespace brell {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(VulkanLoader, a_missing_loader_library_gives_no_interface) {
    VulkanLoaderOptions options;
    options.libraryName = "libvulkan-that-is-not-there.so.1";
    CaptureStderr();
    auto renderInterface = createVulkanInterface(options);
    // The code is a negative VkResult printed as an unsigned 32-bit number:
    // VK_ERROR_INITIALIZATION_FAILED is -3, which reads 0xFFFFFFFD.
    EXPECT_EQ(GetCapturedStderr(), "volkInitialize failed with error code 0xFFFFFFFD.\n");
    EXPECT_EQ(renderInterface, nullptr);
}

// A loader whose extension list and instance creation the test decides.
std::vector<std::string> offeredExtensions;
std::vector<std::string> requestedExtensions;
VkResult instanceResult = VK_SUCCESS;

VkResult VKAPI_CALL fakeEnumerateExtensions(const char*, uint32_t* count, VkExtensionProperties* properties) {
    // Vulkan enumerations are called twice, first with null properties to learn the count and then
    // with an array to fill.
    if (properties != nullptr) {
        for (uint32_t i = 0; i < *count && i < offeredExtensions.size(); i++) {
            // The zeroed structure supplies the terminator, since strncpy copies at most one
            // character less than the field holds.
            std::memset(&properties[i], 0, sizeof(properties[i]));
            std::strncpy(properties[i].extensionName, offeredExtensions[i].c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);
        }
    }
    *count = static_cast<uint32_t>(offeredExtensions.size());
    return VK_SUCCESS;
}

VkResult VKAPI_CALL fakeCreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*, VkInstance*) {
    requestedExtensions.assign(info->ppEnabledExtensionNames,
                               info->ppEnabledExtensionNames + info->enabledExtensionCount);
    EXPECT_EQ(info->enabledLayerCount, 0u);
    // This is Vulkan 1.2 in packed form: 1 shifted left by 22 plus 2 shifted left by 12.
    EXPECT_EQ(info->pApplicationInfo->apiVersion, 0x402000u);
    EXPECT_STREQ(info->pApplicationInfo->pApplicationName, "brell");
    return instanceResult;
}

VulkanLoaderOptions fakeLoader() {
    VulkanLoaderOptions options;
    options.patchGlobalFunctions = [](VulkanInstanceFunctions& functions) {
        functions.vkEnumerateInstanceExtensionProperties = fakeEnumerateExtensions;
        functions.vkCreateInstance = fakeCreateInstance;
    };
    return options;
}

TEST(VulkanInstance, a_loader_without_the_surface_extension_gives_no_interface) {
    offeredExtensions = {"VK_EXT_debug_utils"};
    // The list is shared by the tests, so it is emptied for the last check to prove that no
    // instance was attempted.
    requestedExtensions.clear();
    CaptureStderr();
    auto renderInterface = createVulkanInterface(fakeLoader());
    EXPECT_EQ(GetCapturedStderr(),
              "Missing required extension: VK_KHR_surface.\n"
              "Unable to create instance. Required extensions are missing.\n");
    EXPECT_EQ(renderInterface, nullptr);
    EXPECT_TRUE(requestedExtensions.empty()) << "no instance is attempted";
}

TEST(VulkanInstance, only_required_extensions_are_enabled_and_a_failed_creation_is_reported) {
    offeredExtensions = {"VK_EXT_debug_utils", "VK_KHR_surface", "VK_KHR_get_surface_capabilities2"};
    // VK_ERROR_INCOMPATIBLE_DRIVER is -9, hence the 0xFFFFFFF7 in the expected text.
    instanceResult = VK_ERROR_INCOMPATIBLE_DRIVER;
    CaptureStderr();
    auto renderInterface = createVulkanInterface(fakeLoader());
    EXPECT_EQ(GetCapturedStderr(), "vkCreateInstance failed with error code 0xFFFFFFF7.\n");
    EXPECT_EQ(renderInterface, nullptr);
    EXPECT_EQ(requestedExtensions, std::vector<std::string>{"VK_KHR_surface"});
}

}  // namespace
}  // namespace brell
