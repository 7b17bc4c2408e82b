/*
 * Wraps Vulkan instance creation and destruction so that an instance runs with the validation
 * layer and a debug messenger, and gathers what they report. validatedLoader hands out two patch
 * callbacks that save the real entry points and put wrappers in their place, so the wrappers
 * depend on those callbacks having run first. Messages travel from the layer through onMessage
 * into one list, which takeValidationMessages empties. The saved pointers and the messenger are
 * globals, so this serves one instance at a time. On Windows the options come back unpatched.
 */
#include "validation.h"

#include <mutex>

namespace brell::validation {

namespace {

// Guards messages, since the layer calls back on whichever thread made the Vulkan call.
std::mutex messagesMutex;
std::vector<std::string> messages;
std::vector<std::string> requestedExtensions;

#if !defined(_WIN32)
constexpr const char* validationLayer = "VK_LAYER_KHRONOS_validation";

PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
PFN_vkCreateInstance realCreateInstance = nullptr;
PFN_vkDestroyInstance realDestroyInstance = nullptr;
VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;

VkBool32 VKAPI_CALL onMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
                              const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    // The severity bits grow in value with gravity, so the comparison lets warnings and errors
    // through and drops info and verbose messages.
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        std::lock_guard lock(messagesMutex);
        messages.emplace_back(data->pMessage != nullptr ? data->pMessage : "(no message)");
    }
    // VK_FALSE lets the Vulkan call that caused the message go on as usual.
    return VK_FALSE;
}

VkDebugUtilsMessengerCreateInfoEXT messengerInfo() {
    auto info =
        vulkanStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = onMessage;
    return info;
}

VkResult VKAPI_CALL createValidatedInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator,
                                            VkInstance* instance) {
    // Copied as strings before the debug extension is added below, so the list holds just what the
    // caller asked for.
    requestedExtensions.assign(info->ppEnabledExtensionNames,
                               info->ppEnabledExtensionNames + info->enabledExtensionCount);
    std::vector<const char*> extensions(info->ppEnabledExtensionNames,
                                        info->ppEnabledExtensionNames + info->enabledExtensionCount);
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    std::vector<const char*> layers(info->ppEnabledLayerNames, info->ppEnabledLayerNames + info->enabledLayerCount);
    layers.push_back(validationLayer);

    VkDebugUtilsMessengerCreateInfoEXT creationMessenger = messengerInfo();
    // The caller's own chain is kept by hanging it behind the messenger. A messenger chained here
    // covers vkCreateInstance and vkDestroyInstance themselves, which the persistent one cannot.
    creationMessenger.pNext = info->pNext;
    VkInstanceCreateInfo validated = *info;
    validated.pNext = &creationMessenger;
    validated.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    validated.ppEnabledExtensionNames = extensions.data();
    validated.enabledLayerCount = static_cast<uint32_t>(layers.size());
    validated.ppEnabledLayerNames = layers.data();
    const VkResult result = realCreateInstance(&validated, allocator, instance);
    if (result != VK_SUCCESS) return result;

    auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        getInstanceProcAddr(*instance, "vkCreateDebugUtilsMessengerEXT"));
    const VkDebugUtilsMessengerCreateInfoEXT persistent = messengerInfo();
    createMessenger(*instance, &persistent, nullptr, &messenger);
    return result;
}

void VKAPI_CALL destroyValidatedInstance(VkInstance instance, const VkAllocationCallbacks* allocator) {
    // The messenger is a child of the instance, so it has to go first; the handle is then cleared
    // for the next instance.
    if (messenger != VK_NULL_HANDLE) {
        auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            getInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        destroyMessenger(instance, messenger, nullptr);
        messenger = VK_NULL_HANDLE;
    }
    realDestroyInstance(instance, allocator);
}
#endif

}  // namespace

VulkanLoaderOptions validatedLoader() {
    VulkanLoaderOptions options;
#if !defined(_WIN32)
    options.patchGlobalFunctions = [](VulkanInstanceFunctions& functions) {
        getInstanceProcAddr = functions.vkGetInstanceProcAddr;
        // Saved before the slot is overwritten, otherwise the wrapper would call itself.
        realCreateInstance = functions.vkCreateInstance;
        functions.vkCreateInstance = createValidatedInstance;
    };
    options.patchInstanceFunctions = [](VulkanInstanceFunctions& functions) {
        realDestroyInstance = functions.vkDestroyInstance;
        functions.vkDestroyInstance = destroyValidatedInstance;
    };
#endif
    return options;
}

std::vector<std::string> takeValidationMessages() {
    std::lock_guard lock(messagesMutex);
    std::vector<std::string> taken;
    // Swapping with an empty vector hands over the messages and clears the list under a single
    // lock.
    taken.swap(messages);
    return taken;
}

const std::vector<std::string>& lastRequestedInstanceExtensions() { return requestedExtensions; }

}  // namespace brell::validation
