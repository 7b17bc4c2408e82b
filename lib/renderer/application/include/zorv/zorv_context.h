#pragma once

// The OS runtime's renderer: the renderer context that owns the Application, maps the runtime's
// graphics configuration onto the renderer's user configuration, applies the queued texture-pack
// actions before each graphics task and forwards the runtime's tasks, screen updates and dummy
// frames. Created and driven on the runtime's graphics thread.

#include <cstdint>
#include <memory>

#include "halvane/renderer_context.h"
#include "zorv/texture_packs.h"
#include "zorv/user_configuration.h"

namespace Zorv {
class Application;
}

namespace vantorui::renderer {

class ZorvContext final : public halvane::renderer::RendererContext {
public:
    // Sets the Application up; after a failed set-up only the result and the API are kept.
    ZorvContext(uint8_t* rdram, halvane::WindowHandle window, uint32_t presentation_mode, bool developer_mode);
    ~ZorvContext() override;

    bool valid() override { return application != nullptr; }
    uint32_t get_setup_result() override { return setupResult; }
    // In the runtime's numbering.
    uint32_t get_chosen_api() override { return chosenGraphicsAPI; }
    bool update_config(const halvane::renderer::GraphicsConfig& old_config,
                       const halvane::renderer::GraphicsConfig& new_config) override;
    void enable_instant_present() override;
    void send_dl(const vantor::OSTask* task) override;
    void send_dummy_workload(uint32_t framebuffer) override;
    void update_screen() override;
    void shutdown() override;
    int32_t get_display_framerate() override;
    float get_resolution_scale() override;

    Zorv::Application* get_application() const { return application.get(); }

private:
    void apply_texture_pack_actions();

    uint32_t setupResult = 0;
    uint32_t chosenGraphicsAPI = 0;
    std::unique_ptr<Zorv::Application> application;
    TexturePacks texturePacks;
    int32_t lastDisplayRefreshRate = 0;
};

std::unique_ptr<ZorvContext> create_zorv_context(uint8_t* rdram, halvane::WindowHandle window,
                                                 uint32_t presentation_mode, bool developer_mode);

// 0 none, 1 up to 2x, 2 up to 4x, 3 up to 8x; 0 until a context was set up.
int32_t get_max_msaa();

// The Graphics tab's reactions to what the device offers. Until the menus install theirs, nothing
// reacts.
struct GraphicsTabHooks {
    // Whether the device can place samples; the tab reads get_max_msaa.
    void (*set_msaa_availability)(bool sample_locations_supported) = nullptr;
    void (*update_refresh_rate_description)(int32_t refresh_rate) = nullptr;
};
void set_graphics_tab_hooks(const GraphicsTabHooks& hooks);

// What a new context calls to put the UI's render hooks in the renderer's hook store; tests that
// install hooks of their own replace it (null registers nothing).
void set_ui_hook_registration(void (*registration)());

// The renderer's API numbering (D3D12, Vulkan, Metal, Automatic) in the runtime's (automatic,
// D3D12, Vulkan, Metal).
uint32_t runtime_graphics_api(Zorv::UserConfiguration::GraphicsAPI api);
// The runtime's graphics configuration onto the renderer's; the API only when asked (at creation).
void map_graphics_config(const halvane::renderer::GraphicsConfig& config, Zorv::UserConfiguration& user,
                         bool include_api);
bool same_graphics_config(const halvane::renderer::GraphicsConfig& a, const halvane::renderer::GraphicsConfig& b);
// The scale the game's frames are rendered at, for a swap chain of that height (0: not known yet).
float resolution_scale(const Zorv::UserConfiguration& user, uint32_t swap_chain_height);

}  // namespace vantorui::renderer
