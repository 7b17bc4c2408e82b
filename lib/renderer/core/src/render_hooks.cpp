/*
 * Holds what an application registers to draw with the renderer: three hooks, the target format, a
 * list of programs and a shader lookup. The setters store and the getters hand back; nothing is
 * called here except the lookup. Hooks and format are atomic, whereas the programs and the lookup
 * are plain globals that must be set before another thread reads them.
 */
#include "zorv/render_hooks.h"

#include <atomic>

#include "brell/render_interface.h"

namespace Zorv {

namespace {

// Atomic only so that a late registration is still seen whole by the present thread.
std::atomic<RenderInitHook> initHook{nullptr};
std::atomic<RenderDrawHook> drawHook{nullptr};
std::atomic<RenderDeinitHook> deinitHook{nullptr};
std::atomic<brell::RenderFormat> targetFormat{brell::RenderFormat::B8G8R8A8_UNORM};
std::span<const RenderHookProgram> hookPrograms;
std::function<std::span<const uint8_t>(std::string_view)> hookShaderLookup;

}  // namespace

// Three separate stores: a reader in between can see the new init hook beside the old draw hook.
void setRenderHooks(RenderInitHook init, RenderDrawHook draw, RenderDeinitHook deinit) {
    initHook.store(init, std::memory_order_release);
    drawHook.store(draw, std::memory_order_release);
    deinitHook.store(deinit, std::memory_order_release);
}

RenderInitHook getRenderInitHook() { return initHook.load(std::memory_order_acquire); }
RenderDrawHook getRenderDrawHook() { return drawHook.load(std::memory_order_acquire); }
RenderDeinitHook getRenderDeinitHook() { return deinitHook.load(std::memory_order_acquire); }

void setRenderHookTargetFormat(brell::RenderFormat format) { targetFormat.store(format, std::memory_order_release); }
brell::RenderFormat getRenderHookTargetFormat() { return targetFormat.load(std::memory_order_acquire); }

// Keeps only a view, so the caller's array must outlive its use.
void setRenderHookPrograms(std::span<const RenderHookProgram> programs) { hookPrograms = programs; }
std::span<const RenderHookProgram> getRenderHookPrograms() { return hookPrograms; }

void setRenderHookShaderLookup(std::function<std::span<const uint8_t>(std::string_view name)> lookup) {
    hookShaderLookup = std::move(lookup);
}

// Without a lookup the result is an empty span.
std::span<const uint8_t> getRenderHookShaderCode(std::string_view name) {
    return hookShaderLookup ? hookShaderLookup(name) : std::span<const uint8_t>{};
}

}  // namespace Zorv
