#pragma once

#include <memory>

#include "brell/render_interface.h"

namespace brell {

// The Vulkan back end's entry object; null when Vulkan cannot be started (no loader, no instance).
std::unique_ptr<RenderInterface> createVulkanInterface();

}  // namespace brell
