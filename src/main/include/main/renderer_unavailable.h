#pragma once

// The renderer context of a build without the renderer: it is never valid and reports missing
// libraries, so the runtime's start-up shows its renderer error instead of drawing.

#include "halvane/renderer_context.h"

namespace vantor {

class RendererUnavailable final : public halvane::renderer::RendererContext {
public:
    bool valid() override { return false; }
    std::uint32_t get_setup_result() override {
        return static_cast<std::uint32_t>(halvane::renderer::SetupResult::missing_libraries);
    }
    std::uint32_t get_chosen_api() override {
        return static_cast<std::uint32_t>(halvane::renderer::GraphicsApi::vulkan);
    }
    bool update_config(const halvane::renderer::GraphicsConfig&, const halvane::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const OSTask*) override {}
    void send_dummy_workload(std::uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    std::int32_t get_display_framerate() override { return 0; }
    float get_resolution_scale() override { return 1.0f; }
};

}  // namespace vantor
