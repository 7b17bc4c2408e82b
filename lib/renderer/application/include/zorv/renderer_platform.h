#pragma once

// What the Application's set-up takes from the platform: the libraries that must load before
// anything else, and the factories of the two graphics interfaces. One record for the process,
// set before any Application is set up; tests replace it to run set-up on a validated interface
// or on one that cannot start.

#include <memory>
#include <span>

#include "brell/render_interface.h"
#include "zorv/dynamic_libraries.h"

namespace Zorv {

struct RendererPlatform {
    std::span<const DynamicLibraries::Library> libraries = DynamicLibraries::libraries();
    // Each gives null when the API cannot be started. Direct3D 12 is built only for Windows: elsewhere
    // its factory is null, and an Automatic choice has nothing to fall back to.
    std::unique_ptr<brell::RenderInterface> (*createD3D12Interface)();
    std::unique_ptr<brell::RenderInterface> (*createVulkanInterface)();
};

// The platform's own record.
RendererPlatform defaultRendererPlatform();
const RendererPlatform& rendererPlatform();
void setRendererPlatform(const RendererPlatform& platform);

}  // namespace Zorv
