#pragma once

// The choices a Vulkan device makes at creation, as pure functions over what the driver reports.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vulkan_loader.h"

namespace brell {

struct PhysicalDeviceChoice {
    int32_t index = -1;           // into the listed devices; -1 when none was taken
    const char* error = nullptr;  // the line to print when none was taken
};

// Highest device-type score wins, the first of equals; a device named `preferredName` wins at once. A
// device of type OTHER is taken only by name.
PhysicalDeviceChoice choosePhysicalDevice(std::span<const VkPhysicalDeviceProperties> devices,
                                          std::string_view preferredName);

// Graphics, compute and copy families, in that order.
enum QueueFamilyRole : uint32_t { GRAPHICS_FAMILY = 0, COMPUTE_FAMILY = 1, COPY_FAMILY = 2 };

// Per role, among the families that offer what the role needs: the fewest capability bits, then the most
// queues, then a family not chosen for an earlier role. 0 when no family qualifies.
std::array<uint32_t, 3> chooseQueueFamilies(std::span<const VkQueueFamilyProperties> families);

}  // namespace brell
