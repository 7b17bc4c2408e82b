#include "main/interim_ui.h"

#include <mutex>

namespace vantor::interim {

namespace {

// Guards the launcher's callback and shown state: the launcher updates on the main thread, the
// autoboot hook hides the UI from inside such an update, and game threads may ask.
std::mutex ui_state_mutex;
std::function<void()> launcher_callback;
bool launcher_shown = true;

constexpr double default_main_volume = 100.0;

}  // namespace

void set_launcher_callback(std::function<void()> callback) {
    std::lock_guard lock{ui_state_mutex};
    launcher_callback = std::move(callback);
}

void update_launcher() {
    std::function<void()> callback;
    {
        std::lock_guard lock{ui_state_mutex};
        if (!launcher_shown || !launcher_callback) {
            return;
        }
        callback = launcher_callback;
    }
    // Called without the lock: the hook hides the UI itself.
    callback();
}

void hide_all_contexts() {
    std::lock_guard lock{ui_state_mutex};
    launcher_shown = false;
}

bool is_launcher_shown() {
    std::lock_guard lock{ui_state_mutex};
    return launcher_shown;
}

double get_main_volume() { return default_main_volume; }

}  // namespace vantor::interim
