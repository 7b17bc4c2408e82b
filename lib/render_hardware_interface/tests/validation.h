#pragma once

// Runs the Vulkan back end under the Khronos validation layer and collects every warning and error it
// reports, so GPU tests can fail on any of them. The Windows build runs under Wine, whose winevulkan
// cannot load the layer: there the loader is the plain one and no message is ever collected.

#include <string>
#include <vector>

#include "vulkan_loader.h"

namespace brell::validation {

// Loader options that enable the validation layer and a debug messenger on the instance.
VulkanLoaderOptions validatedLoader();

// Warnings and errors since the last call, which empties the list.
std::vector<std::string> takeValidationMessages();

// The instance extensions the back end asked for at its last instance creation (without the test's own).
const std::vector<std::string>& lastRequestedInstanceExtensions();

}  // namespace brell::validation
