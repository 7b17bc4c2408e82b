/*
 * Picks the physical device and the queue families for a new Vulkan device, from property lists
 * alone and without calling Vulkan. Both functions scan their list once per decision and keep the
 * best entry so far, so the order of the list settles what the rules leave equal. Results are
 * indexes into the caller's lists, valid only while those keep their order.
 */
#include "vulkan_device_selection.h"

#include <bit>
#include <cstring>
#include <vector>

namespace brell {

namespace {

// Indexed by VkPhysicalDeviceType.
constexpr uint32_t deviceTypeScores[] = {0, 3, 4, 2, 1};

}  // namespace

PhysicalDeviceChoice choosePhysicalDevice(std::span<const VkPhysicalDeviceProperties> devices,
                                          std::string_view preferredName) {
    PhysicalDeviceChoice choice;
    if (devices.empty()) {
        choice.error = "Unable to find devices that support Vulkan.\n";
        return choice;
    }
    uint32_t bestScore = 0;
    for (size_t i = 0; i < devices.size(); i++) {
        const VkPhysicalDeviceProperties& properties = devices[i];
        const auto type = static_cast<uint32_t>(properties.deviceType);
        // A type beyond the known ones would read past the end of deviceTypeScores, so such a
        // device is skipped even when its name matches.
        if (type > VK_PHYSICAL_DEVICE_TYPE_CPU) continue;
        const std::string_view name(properties.deviceName,
                                    strnlen(properties.deviceName, sizeof(properties.deviceName)));
        const bool named = name == preferredName;
        const uint32_t score = deviceTypeScores[type];
        // Scores 3, 4, 4 take index 0, then 1, and keep 1, as an equal score does not replace.
        // Type OTHER scores 0 and so never beats the starting 0.
        if (score > bestScore || named) {
            choice.index = static_cast<int32_t>(i);
            bestScore = score;
            if (named) break;
        }
    }
    if (choice.index < 0) {
        choice.error = "Unable to find a device with the required features.\n";
    }
    return choice;
}

std::array<uint32_t, 3> chooseQueueFamilies(std::span<const VkQueueFamilyProperties> families) {
    constexpr VkQueueFlags roleFlags[] = {
        VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_TRANSFER_BIT,
    };
    std::array<uint32_t, 3> chosen{0, 0, 0};
    std::vector<bool> used(families.size(), false);
    for (size_t role = 0; role < 3; role++) {
        int32_t best = -1;
        for (size_t i = 0; i < families.size(); i++) {
            const VkQueueFamilyProperties& family = families[i];
            // All of the role's flags must be present, not just one of them.
            if ((family.queueFlags & roleFlags[role]) != roleFlags[role]) continue;
            if (best < 0) {
                best = static_cast<int32_t>(i);
                continue;
            }
            const VkQueueFamilyProperties& current = families[best];
            // Counts every capability, so specialised families win. With families of 3, 2 and 1
            // bits (graphics+compute+transfer, compute+transfer, transfer), the roles get 0, 1 and
            // 2.
            const int bits = std::popcount(family.queueFlags);
            const int bestBits = std::popcount(current.queueFlags);
            const bool better = bits < bestBits || (bits == bestBits && family.queueCount > current.queueCount) ||
                                (bits == bestBits && family.queueCount <= current.queueCount && !used[i] && used[best]);
            if (better) best = static_cast<int32_t>(i);
        }
        if (best >= 0) {
            chosen[role] = static_cast<uint32_t>(best);
            used[best] = true;
        }
    }
    return chosen;
}

}  // namespace brell
