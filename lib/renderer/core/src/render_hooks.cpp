#include "zorv/render_hooks.h"

#include <atomic>

namespace Zorv {

namespace {

// Atomic only so that a late registration is still seen whole by the present thread.
std::atomic<RenderInitHook> initHook{nullptr};
std::atomic<RenderDrawHook> drawHook{nullptr};
std::atomic<RenderDeinitHook> deinitHook{nullptr};

}  // namespace

void setRenderHooks(RenderInitHook init, RenderDrawHook draw, RenderDeinitHook deinit) {
    initHook.store(init, std::memory_order_release);
    drawHook.store(draw, std::memory_order_release);
    deinitHook.store(deinit, std::memory_order_release);
}

RenderInitHook getRenderInitHook() { return initHook.load(std::memory_order_acquire); }
RenderDrawHook getRenderDrawHook() { return drawHook.load(std::memory_order_acquire); }
RenderDeinitHook getRenderDeinitHook() { return deinitHook.load(std::memory_order_acquire); }

}  // namespace Zorv
