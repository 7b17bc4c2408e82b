/*
 * Keeps one process-wide record of the libraries and graphics interface factories the renderer is
 * built from. It starts as the platform's default, and a replacement has to be in place before a
 * renderer is set up.
 */
#include "zorv/renderer_platform.h"

#include "brell/vulkan.h"

#if defined(_WIN32)
#include "brell/d3d12.h"
#endif

namespace Zorv {

namespace {

#if defined(_WIN32)
std::unique_ptr<brell::RenderInterface> createD3D12() { return brell::createD3D12Interface(); }
#else
// Direct3D 12 is not built here.
constexpr std::unique_ptr<brell::RenderInterface> (*createD3D12)() = nullptr;
#endif

std::unique_ptr<brell::RenderInterface> createVulkan() { return brell::createVulkanInterface(); }

RendererPlatform& currentPlatform() {
    static RendererPlatform platform = defaultRendererPlatform();
    return platform;
}

}  // namespace

// createD3D12 stands without an ampersand because it is a function on Windows and a null pointer
// variable elsewhere.
RendererPlatform defaultRendererPlatform() { return {DynamicLibraries::libraries(), createD3D12, &createVulkan}; }

const RendererPlatform& rendererPlatform() { return currentPlatform(); }

void setRendererPlatform(const RendererPlatform& platform) { currentPlatform() = platform; }

}  // namespace Zorv
