#include "main/interim_ui.h"

#include <mutex>

#include "vantor/runtime.h"

namespace vantor::interim {

namespace {

// Guards the launcher's callback: the launcher updates on the main thread, start-up installs it.
std::mutex launcher_mutex;
std::function<void()> launcher_callback;

constexpr double default_main_volume = 100.0;

}  // namespace

void set_launcher_callback(std::function<void()> callback) {
    std::lock_guard lock{launcher_mutex};
    launcher_callback = std::move(callback);
}

void update_launcher() {
    std::function<void()> callback;
    {
        std::lock_guard lock{launcher_mutex};
        if (is_game_started() || !launcher_callback) {
            return;
        }
        callback = launcher_callback;
    }
    // Called without the lock: the hook may start the game.
    callback();
}

double get_main_volume() { return default_main_volume; }

}  // namespace vantor::interim
