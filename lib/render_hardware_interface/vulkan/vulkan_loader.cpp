/*
 * Fills the tables of Vulkan entry points in three stages and prints failures of Vulkan calls.
 * loadGlobal must come first, as it finds vkGetInstanceProcAddr; loadInstance uses that with a
 * created instance and finds vkGetDeviceProcAddr; loadDevice uses that for each device's own
 * table. The failure log counts runs of equal results so that a call repeated every frame does not
 * flood standard error.
 */
#include "vulkan_loader.h"

#include <cstdio>

namespace brell {

VulkanLoader::VulkanLoader(VulkanLoaderOptions options) : options_(std::move(options)) {}

VkResult VulkanLoader::loadGlobal() {
    if (!library_.load(options_.libraryName)) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    functions.vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(library_.symbol("vkGetInstanceProcAddr"));
    if (functions.vkGetInstanceProcAddr == nullptr) {
        library_.unload();
        return VK_ERROR_INITIALIZATION_FAILED;
    }
// For vkCreateInstance this looks up the string "vkCreateInstance" and casts the result to
// PFN_vkCreateInstance. A name that is not found leaves its entry null.
#define BRELL_LOAD_GLOBAL(name) \
    functions.name = reinterpret_cast<PFN_##name>(functions.vkGetInstanceProcAddr(VK_NULL_HANDLE, #name));
    BRELL_VULKAN_GLOBAL_FUNCTIONS(BRELL_LOAD_GLOBAL)
#undef BRELL_LOAD_GLOBAL
    if (options_.patchGlobalFunctions) {
        options_.patchGlobalFunctions(functions);
    }
    return VK_SUCCESS;
}

void VulkanLoader::loadInstance(VkInstance instance) {
#define BRELL_LOAD_INSTANCE(name) \
    functions.name = reinterpret_cast<PFN_##name>(functions.vkGetInstanceProcAddr(instance, #name));
    BRELL_VULKAN_INSTANCE_FUNCTIONS(BRELL_LOAD_INSTANCE)
#undef BRELL_LOAD_INSTANCE
    if (options_.patchInstanceFunctions) {
        options_.patchInstanceFunctions(functions);
    }
}

void VulkanLoader::loadDevice(VkDevice device, bool bufferDeviceAddress, VulkanDeviceFunctions& table) const {
    // Also clears the extension commands, which the list below does not load, so the device must
    // fill those in after this call.
    table = {};
    if (functions.vkGetDeviceProcAddr == nullptr) {
        return;
    }
#define BRELL_LOAD_DEVICE(name) table.name = reinterpret_cast<PFN_##name>(functions.vkGetDeviceProcAddr(device, #name));
    BRELL_VULKAN_DEVICE_FUNCTIONS(BRELL_LOAD_DEVICE)
#undef BRELL_LOAD_DEVICE
    if (!bufferDeviceAddress) {
        table.vkGetBufferDeviceAddress = nullptr;
    } else if (table.vkGetBufferDeviceAddress == nullptr) {
        // A Vulkan 1.1 driver has the command only under the extension's name.
        table.vkGetBufferDeviceAddress = reinterpret_cast<PFN_vkGetBufferDeviceAddress>(
            functions.vkGetDeviceProcAddr(device, "vkGetBufferDeviceAddressKHR"));
    }
}

void reportVulkanFailure(const char* call, VkResult result) {
    std::fprintf(stderr, "%s failed with error code 0x%X.\n", call, static_cast<unsigned>(result));
}

// Takes no lock, as no other thread may still be using a log that is being destroyed.
RepeatedFailureLog::~RepeatedFailureLog() { endRun(false); }

bool RepeatedFailureLog::check(VkResult result) {
    std::lock_guard lock(mutex);
    if (result == VK_SUCCESS) {
        endRun(true);
        return true;
    }
    // A different error code starts a new run, so the old one is closed while failure still holds
    // its code.
    if (count > 0 && result != failure) endRun(false);
    failure = result;
    count++;
    if (count == 1) {
        reportVulkanFailure(call, result);
        toldCount = count;
    } else if (count == nextMilestone) {
        std::fprintf(stderr, "%s failed with error code 0x%X %llu times in a row so far.\n", call,
                     static_cast<unsigned>(result), static_cast<unsigned long long>(count));
        toldCount = count;
        nextMilestone *= 10;
    }
    return false;
}

void RepeatedFailureLog::endRun(bool succeeded) {
    // Expects the mutex to be held when check calls it. After 12 failures a success prints 12. If
    // another error follows instead, 12 is printed because the last line said 10; after exactly 10
    // nothing more is printed.
    if (count >= 2 && succeeded) {
        std::fprintf(stderr, "%s succeeded after failing %llu times in a row.\n", call,
                     static_cast<unsigned long long>(count));
    } else if (count >= 2 && toldCount != count) {
        std::fprintf(stderr, "%s failed with error code 0x%X %llu times in a row.\n", call,
                     static_cast<unsigned>(failure), static_cast<unsigned long long>(count));
    }
    failure = VK_SUCCESS;
    count = 0;
    toldCount = 0;
    nextMilestone = 10;
}

}  // namespace brell
