#pragma once

// The three hooks through which the UI draws with the renderer: set-up once the device exists,
// drawing over every presented frame (on the present thread), and shutdown before the device goes.
// They are stored once, before any renderer thread starts; callers skip a null hook.

#include <cstdint>

namespace brell {
enum class RenderFormat : uint32_t;
class RenderInterface;
class RenderDevice;
class RenderCommandList;
class RenderFramebuffer;
}  // namespace brell

namespace Zorv {

using RenderInitHook = void (*)(brell::RenderInterface* renderInterface, brell::RenderDevice* device);
using RenderDrawHook = void (*)(brell::RenderCommandList* commandList, brell::RenderFramebuffer* framebuffer);
using RenderDeinitHook = void (*)();

void setRenderHooks(RenderInitHook init, RenderDrawHook draw, RenderDeinitHook deinit);
RenderInitHook getRenderInitHook();
RenderDrawHook getRenderDrawHook();
RenderDeinitHook getRenderDeinitHook();

// The colour format of the framebuffers the draw hook receives, which the renderer sets when it
// makes its swap chain; B8G8R8A8_UNORM until then.
void setRenderHookTargetFormat(brell::RenderFormat format);
brell::RenderFormat getRenderHookTargetFormat();

}  // namespace Zorv
