#pragma once

// The OS runtime's interface to a renderer and the graphics settings passed between the settings
// UI, the runtime and the renderer. The runtime never interprets the settings: it hands them on.

#include <cstdint>
#include <memory>
#include <string>

#include "halvane/callbacks.h"

namespace vantor {
struct OSTask;
}

namespace halvane::renderer {

class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;

    bool developer_mode = false;
    std::uint32_t res_option = 0;
    std::uint32_t wm_option = 0;
    std::uint32_t hr_option = 0;
    std::uint32_t api_option = 0;
    std::uint32_t ar_option = 0;
    std::uint32_t msaa_option = 0;
    std::uint32_t rr_option = 0;
    std::uint32_t hpfb_option = 0;
    std::int32_t rr_manual_value = 0;
    std::uint32_t ds_option = 0;
};

// Set-up results of a renderer.
enum class SetupResult : std::uint32_t {
    ok = 0,
    missing_libraries = 1,
    api_not_supported = 2,
    api_init_failed = 3,
    no_compatible_device = 4,
};

// Graphics APIs as the renderer names them.
enum class GraphicsApi : std::uint32_t { automatic = 0, d3d12 = 1, vulkan = 2, metal = 3 };

// Owned and used by the graphics thread only. The virtual slots keep this order.
class RendererContext {
public:
    virtual ~RendererContext() = default;
    // True when the renderer was created.
    virtual bool valid() = 0;
    // Read only when not valid.
    virtual std::uint32_t get_setup_result() = 0;
    virtual std::uint32_t get_chosen_api() = 0;
    // False when nothing compared changed; otherwise applies the changes.
    virtual bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    virtual void enable_instant_present() = 0;
    // Runs one graphics task; returns once the display list is consumed.
    virtual void send_dl(const vantor::OSTask* task) = 0;
    virtual void send_dummy_workload(std::uint32_t framebuffer) = 0;
    // Presents, reading the presented VI registers.
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual std::int32_t get_display_framerate() = 0;
    virtual float get_resolution_scale() = 0;
};

// Through the renderer record; its absence is fatal. The context returned may be invalid.
std::unique_ptr<RendererContext> create_render_context(std::uint8_t* rdram, WindowHandle window, bool developer_mode);

std::string get_graphics_api_name(std::uint32_t api);

// A copy of the current configuration, under its mutex.
GraphicsConfig current_graphics_config();
// Any thread: copies the values and queues a configuration update for the graphics thread.
void apply_graphics_config(const GraphicsConfig& config);

}  // namespace halvane::renderer
