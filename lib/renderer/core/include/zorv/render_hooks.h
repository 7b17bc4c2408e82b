#pragma once

// The three hooks through which the UI draws with the renderer: set-up once the device exists,
// drawing over every presented frame (on the present thread), and shutdown before the device goes.
// They are stored once, before any renderer thread starts; callers skip a null hook.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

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

// A program the hooks draw with, as HLSL that includes nothing. Where Direct3D 12 compiles its
// shaders at start (a build that embeds no DXIL), the renderer compiles these with its own, and the
// init hook finds their DXIL through `getRenderHookShaderCode`.
struct RenderHookProgram {
    const char* name;
    const char* entryPoint;
    const char* profile;  // "vs_6_0", "ps_6_0"...
    std::string_view source;
};

// Stored with the hooks, before any renderer starts; the programs outlive every renderer.
void setRenderHookPrograms(std::span<const RenderHookProgram> programs);
std::span<const RenderHookProgram> getRenderHookPrograms();

// The compiled DXIL of a hook program; empty when there is none (Vulkan, or no such program). The
// renderer sets the lookup before it calls the init hook and clears it after the deinit hook, both
// on the graphics thread, where the hooks' set-up asks.
void setRenderHookShaderLookup(std::function<std::span<const uint8_t>(std::string_view name)> lookup);
std::span<const uint8_t> getRenderHookShaderCode(std::string_view name);

}  // namespace Zorv
