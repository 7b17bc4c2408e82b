#include <SDL.h>

#include "platform/window_state.h"

namespace platform {

// No window manager takes the state over here: SDL's flags tell.
bool is_window_fullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

void publish_window_title(SDL_Window*) {}

void watch_window_states() {}

bool may_change_window_state(const SDL_Event& event) { return event.type == SDL_WINDOWEVENT; }

bool is_window_destroyed(const SDL_Event&, SDL_Window*) { return false; }

void report_window_destroyed() {}

}  // namespace platform
