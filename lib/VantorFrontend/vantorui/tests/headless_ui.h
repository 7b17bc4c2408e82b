#pragma once

// The whole UI without a device: a UI state over a recording render interface and a window of
// SDL's dummy video driver, whole frames at a size the test picks, and the UI clock the test sets.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui_fixture.h"
#include "vantordoc/document.h"
#include "vantordoc/events.h"
#include "vantordoc/render_interface.h"
#include "vantorui/menu_hooks.h"
#include "vantorui/program_config.h"
#include "vantorui/ui_input.h"
#include "vantorui/ui_state.h"

#include "testsupport/environment.h"

namespace vantorui::testing {

class HeadlessUi : public ::testing::Test {
protected:
    HeadlessUi() {
        testsupport::set_environment("SDL_VIDEODRIVER", "dummy");
        // The reports' error boxes return at once without a display.
        testsupport::unset_environment("DISPLAY");
        testsupport::unset_environment("WAYLAND_DISPLAY");
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("ui", 0, 0, 1920, 1080, SDL_WINDOW_HIDDEN);
        register_ui_window(window);
        register_primary_font("InterVariable.ttf", "Inter Variable");
    }
    ~HeadlessUi() override {
        if (started) {
            ui_shutdown_hook();
        }
        set_menu_hooks({});
        register_ui_window(nullptr);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void start(MenuHooks hooks = {}) {
        set_menu_hooks(std::move(hooks));
        ui_init_headless(render);
        started = true;
    }

    // One frame; the recording holds only its calls.
    void frame(std::uint32_t width = 1920, std::uint32_t height = 1080) {
        render.clear_frame();
        ui_frame_headless(width, height);
    }

    // A new hidden context holding a 200 x 100 dp box filled with `fill`.
    static ContextId box_context(Color fill = {255, 0, 0, 255}) {
        const ContextId context = create_context();
        context.open();
        Element* box = context.create_element<Element>(context.get_root_element(), 0u, "div", false);
        box->set_width(200.0f, Unit::Dp);
        box->set_height(100.0f, Unit::Dp);
        box->set_background_color(fill);
        context.close();
        return context;
    }

    // Keys that reach the context's document (the engine sends them to the focus, else the top
    // document), by engine key identifier.
    std::vector<int>& watch_keys(ContextId context) {
        context.get_document()->add_event_listener(
            std::string{vantordoc::event_type::kKeyDown},
            [this](vantordoc::Event& event) { keys.push_back(static_cast<int>(event.key)); });
        return keys;
    }

    vantordoc::RecordingRenderInterface render;
    SDL_Window* window = nullptr;
    bool started = false;
    TestClock clock;
    std::vector<int> keys;
};

inline SDL_Event key_down(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return event;
}

inline SDL_Event mouse_motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

inline SDL_Event mouse_button_down() {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    return event;
}

inline SDL_Event stick(std::uint8_t axis, float value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.axis = axis;
    event.caxis.value = static_cast<Sint16>(value * 32767.0f);
    return event;
}

inline SDL_Event controller_button(std::uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.button = button;
    return event;
}

}  // namespace vantorui::testing
