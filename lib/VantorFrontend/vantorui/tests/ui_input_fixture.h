#pragma once

// The input tests' fixture: a headless UI started with a shown box whose document records the
// keys it receives, the built-in input profiles, and a count of the configuration modal's openings.

#include <cstdint>
#include <vector>

#include "headless_ui.h"
#include "testsupport/temp_dir.h"
#include "vantorinput/controls_file.h"

namespace vantorui::testing {

class UiInput : public HeadlessUi {
protected:
    void SetUp() override { start_with({}); }

    void start_with(MenuHooks hooks) {
        hooks.open_config_modal = [this] { ++config_modal_opened; };
        hooks.get_config_modal_context = [this] { return config_modal; };
        start(std::move(hooks));
        // The built-in profiles, player 0 on the controller's defaults.
        vantorinput::load_input_profiles(folder / "controls.json");
        context = box_context();
        show_context(context);
        watch_keys(context);
        frame();
    }

    // One frame at `ms` on the UI clock, after queueing the events.
    void frame_at(std::int64_t ms, const std::vector<SDL_Event>& events = {}) {
        TestClock::set_ms(ms);
        for (const SDL_Event& event : events) {
            queue_event(event);
        }
        frame();
    }

    testsupport::TempDir folder;
    ContextId context;
    ContextId config_modal = no_context;
    int config_modal_opened = 0;
};

}  // namespace vantorui::testing
