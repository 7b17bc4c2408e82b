/*
 * Connects the runtime to the registered renderer callbacks and holds the graphics configuration
 * shared between threads. Creating a context requires a registered callback, while naming an API
 * falls back to built-in names. Readers get a copy of the configuration, and writers replace it as
 * a whole under one mutex.
 */
#include "halvane/renderer_context.h"

#include <mutex>

#include "halvane/events.h"

namespace halvane::renderer {

namespace {
// Guards the current configuration; the update action is queued while it is held, so the
// graphics thread never sees an update before the values it announces.
std::mutex graphics_config_mutex;
GraphicsConfig current_config;
}  // namespace

std::unique_ptr<RendererContext> create_render_context(std::uint8_t* rdram, WindowHandle window, bool developer_mode) {
    const auto create = get_renderer_callbacks().create_render_context;
    if (create == nullptr) {
        report_error("[Error] The mandatory render callback `create_render_context` was not registered");
        exit_program("lib/N64Oxcart/halvane/src/renderer_context", 17, "create_render_context", 1);
    }
    std::unique_ptr<RendererContext> context;
    create(context, rdram, window, developer_mode);
    return context;
}

std::string get_graphics_api_name(std::uint32_t api) {
    // A registered callback takes precedence, even for values the switch below knows.
    if (const auto name = get_renderer_callbacks().get_graphics_api_name) {
        std::string text;
        name(text, api);
        return text;
    }
    switch (static_cast<GraphicsApi>(api)) {
        case GraphicsApi::automatic:
            return "Auto";
        case GraphicsApi::d3d12:
            return "D3D12";
        case GraphicsApi::vulkan:
            return "Vulkan";
        case GraphicsApi::metal:
            return "Metal";
    }
    // Reached for a number outside the enumerators above, since the cast accepts other values too.
    return "[Unknown graphics API]";
}

GraphicsConfig current_graphics_config() {
    std::lock_guard lock{graphics_config_mutex};
    return current_config;
}

void apply_graphics_config(const GraphicsConfig& config) {
    std::lock_guard lock{graphics_config_mutex};
    current_config = config;
    // Must not call back into current_graphics_config on this thread, because the mutex is not
    // recursive.
    queue_update_config_action();
}

}  // namespace halvane::renderer
