/*
 * Brings up the Vulkan instance and makes devices from it. The constructor opens the loader,
 * checks the required extensions, creates the instance, loads its functions and lists the device
 * names, in that order, since each step uses the one before. It reports a failure on standard
 * error and returns early with instance still null. The factory functions turn that null into a
 * null pointer, so their callers never receive a half-built interface.
 */
#include "vulkan_interface.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "vulkan_device.h"

namespace brell {

namespace {

// No optional instance extension is wanted.
const std::set<std::string>& optionalInstanceExtensions() {
    static const std::set<std::string> extensions;
    return extensions;
}

// SDL knows the window system's surface extensions only while its Vulkan library is loaded; take a
// reference of our own for the question, so a window made later is unaffected.
void appendWindowSurfaceExtensions(std::vector<std::string>& extensions) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // This load is counted by SDL and must be matched by the unload at the end; the failure path
    // returns before it because no reference was taken.
    if (SDL_Vulkan_LoadLibrary(nullptr) != 0) {
        std::fprintf(stderr, "SDL_Vulkan_LoadLibrary failed: %s\n", SDL_GetError());
        return;
    }
    unsigned int count = 0;
    std::vector<const char*> names;
    // The first call gives only the count, the second fills the array. If either fails, names is
    // empty: the error is printed, nothing is added, and the caller goes on with the extensions it
    // had.
    if (SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr)) {
        names.resize(count);
        if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names.data())) names.clear();
    }
    if (names.empty()) {
        std::fprintf(stderr, "SDL_Vulkan_GetInstanceExtensions failed: %s\n", SDL_GetError());
    }
    // The surface extension is already in the list and SDL usually names it too, so duplicates are
    // dropped. Each name is copied into a std::string, so the list does not depend on SDL's
    // library after the unload.
    for (const char* name : names) {
        if (std::find(extensions.begin(), extensions.end(), name) == extensions.end()) extensions.emplace_back(name);
    }
    SDL_Vulkan_UnloadLibrary();
}

}  // namespace

std::vector<std::string> requiredInstanceExtensions() {
    std::vector<std::string> extensions{VK_KHR_SURFACE_EXTENSION_NAME};
    appendWindowSurfaceExtensions(extensions);
    return extensions;
}

VulkanInterface::VulkanInterface(VulkanLoaderOptions loaderOptions) : loader(std::move(loaderOptions)) {
    const VkResult loadResult = loader.loadGlobal();
    if (loadResult != VK_SUCCESS) {
        reportVulkanFailure("volkInitialize", loadResult);
        return;
    }
    // A reference to the loader's own table, so the entries that loadInstance fills in further
    // down are seen through it as well.
    const VulkanInstanceFunctions& fn = loader.functions;

    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "brell";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "brell";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.apiVersion = VK_API_VERSION_1_2;

    uint32_t extensionCount = 0;
    fn.vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    fn.vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, available.data());
    // The second call may write fewer entries than the first one counted; the rest would be blank
    // records.
    available.resize(extensionCount);

    const std::vector<std::string> required = requiredInstanceExtensions();
    // Starts with every required name and loses those the driver offers; what remains is missing.
    // All of them are printed before giving up, not just the first.
    std::set<std::string> missing(required.begin(), required.end());
    std::vector<std::string> enabledOptional;
    for (const VkExtensionProperties& extension : available) {
        missing.erase(extension.extensionName);
        if (optionalInstanceExtensions().count(extension.extensionName) > 0) {
            enabledOptional.emplace_back(extension.extensionName);
        }
    }
    if (!missing.empty()) {
        for (const std::string& name : missing) {
            std::fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        std::fprintf(stderr, "Unable to create instance. Required extensions are missing.\n");
        return;
    }

    // These pointers refer to the strings in required and enabledOptional, so neither list may
    // change until vkCreateInstance has returned.
    std::vector<const char*> extensionNames;
    for (const std::string& name : required) extensionNames.push_back(name.c_str());
    for (const std::string& name : enabledOptional) extensionNames.push_back(name.c_str());

    VkInstanceCreateInfo createInfo = vulkanStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
    createInfo.ppEnabledExtensionNames = extensionNames.data();
    const VkResult result = fn.vkCreateInstance(&createInfo, nullptr, &instance);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateInstance", result);
        // The destructor and the factory both take a non-null handle for a live instance, so
        // whatever the failed call left here is cleared.
        instance = VK_NULL_HANDLE;
        return;
    }

    // Must come before the calls below: vkEnumeratePhysicalDevices and the other instance
    // functions are null in the table until now.
    loader.loadInstance(instance);
    capabilities.shaderFormat = RenderShaderFormat::SPIRV;

    uint32_t deviceCount = 0;
    fn.vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    fn.vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    physicalDevices.resize(deviceCount);
    for (VkPhysicalDevice physicalDevice : physicalDevices) {
        VkPhysicalDeviceProperties properties;
        fn.vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        // The same limit as in choosePhysicalDevice, so a device it would skip is not offered by
        // name. Type OTHER is listed, since it can be chosen by name.
        if (static_cast<uint32_t>(properties.deviceType) <= VK_PHYSICAL_DEVICE_TYPE_CPU) {
            deviceNames.emplace_back(properties.deviceName);
        }
    }
}

VulkanInterface::~VulkanInterface() {
    // Without an instance, loadInstance never ran and vkDestroyInstance is null, so the test also
    // prevents a call through a null pointer. Devices must be gone by now.
    if (instance != VK_NULL_HANDLE) {
        loader.functions.vkDestroyInstance(instance, nullptr);
    }
}

std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName) {
    // The device receives a plain pointer to this interface, which must therefore outlive it.
    auto device = std::make_unique<VulkanDevice>(this, preferredDeviceName);
    if (device->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return device;
}

const std::vector<std::string>& VulkanInterface::getDeviceNames() const { return deviceNames; }

const RenderInterfaceCapabilities& VulkanInterface::getCapabilities() const { return capabilities; }

std::unique_ptr<VulkanInterface> createVulkanInterface(VulkanLoaderOptions loaderOptions) {
    auto renderInterface = std::make_unique<VulkanInterface>(std::move(loaderOptions));
    if (renderInterface->instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    return renderInterface;
}

std::unique_ptr<RenderInterface> createVulkanInterface() { return createVulkanInterface(VulkanLoaderOptions{}); }

}  // namespace brell
