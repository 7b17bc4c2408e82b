#include <SDL.h>

#include "platform/dialogs.h"

namespace platform {

std::recursive_mutex& event_pump_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void show_error_box(const char* title, const char* message) {
    std::lock_guard pump_lock{event_pump_mutex()};
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr);
}

}  // namespace platform
