#pragma once

// What the inspector takes from the files of one platform: its renderer back ends and, on
// Windows, the Win32 platform back end.

#include <cstdint>
#include <memory>

#include "zorv/inspector.h"

namespace Zorv {

class Inspector::Backend {
public:
    virtual ~Backend() = default;
    virtual void newFrame() = 0;
    // Records the finished draw data; called only when there is some.
    virtual void draw(brell::RenderCommandList* commandList) = 0;
};

// The renderer back end for the inspector's API, or null when this platform has none for it.
std::unique_ptr<Inspector::Backend> createInspectorBackend(Inspector& inspector);
// The back ends of one API each, null for the other API (inspector_vulkan.cpp, inspector_windows.cpp).
std::unique_ptr<Inspector::Backend> createVulkanInspectorBackend(Inspector& inspector);
std::unique_ptr<Inspector::Backend> createD3D12InspectorBackend(Inspector& inspector);

// The Win32 platform back end on the swap chain's window; false where there is none.
bool initWin32Platform(Inspector& inspector);
void shutdownWin32Platform();
void newWin32PlatformFrame();
// The back end's window procedure; 0 when it did not consume the message.
intptr_t handleWin32Message(Inspector& inspector, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace Zorv
