// The parts of the window that are the same on every platform: binding, the SDL event filter and
// the refresh-rate rule.

#include "zorv/application_window.h"

#include <SDL2/SDL.h>

#include <type_traits>

namespace Zorv {

static_assert(std::is_same_v<decltype(ApplicationWindow::previousEventFilter), SDL_EventFilter>);

ApplicationWindow::~ApplicationWindow() {
    detachListener();
    if (ownsSdlWindow) SDL_DestroyWindow(sdlWindow);
}

void ApplicationWindow::detachListener() {
    removeMessageHook();
    // The filter points at this window: leaving it behind would hand the next event to a
    // destroyed listener. SDL runs filters under the lock that setting one takes, so once the
    // filter is replaced no call of it is still running.
    if (eventFilterInstalled) {
        SDL_EventFilter current = nullptr;
        void* currentUserData = nullptr;
        if (SDL_GetEventFilter(&current, &currentUserData) && current == &eventFilter && currentUserData == this) {
            SDL_SetEventFilter(previousEventFilter, previousEventFilterUserData);
        }
        eventFilterInstalled = false;
    }
    listener = nullptr;
}

void ApplicationWindow::setup(NativeWindow window, Listener* windowListener, uint64_t threadId) {
    listener = windowListener;
    windowHandle = window;
    if (listener == nullptr || !listener->wantsMessages() || sdlWindow != nullptr) return;
    // The host's SDL window is the first one it created.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) sdlWindow = SDL_GetWindowFromID(1);
    if (sdlWindow == nullptr) installMessageHook(threadId);
}

void ApplicationWindow::processEvents() {
    if (eventFilterInstalled || sdlWindow == nullptr || listener == nullptr || !listener->wantsMessages()) return;
    SDL_EventFilter filter = nullptr;
    void* filterUserData = nullptr;
    if (!SDL_GetEventFilter(&filter, &filterUserData)) {
        filter = nullptr;
        filterUserData = nullptr;
    }
    previousEventFilter = filter;
    previousEventFilterUserData = filterUserData;
    SDL_SetEventFilter(&eventFilter, this);
    eventFilterInstalled = true;
}

int ApplicationWindow::eventFilter(void* userData, SDL_Event* event) {
    auto* window = static_cast<ApplicationWindow*>(userData);
    if (window->listener->handleSdlEvent(*event)) return 0;
    if (window->previousEventFilter != nullptr) {
        return window->previousEventFilter(window->previousEventFilterUserData, event);
    }
    return 1;
}

uint32_t ApplicationWindow::displayRate(uint32_t frequency, bool interlaced) {
    uint32_t rate = interlaced ? frequency * 2 : frequency;
    // Displays report NTSC-style rates rounded down (59.94 Hz as 59).
    if (rate % 10 == 9) rate++;
    return rate;
}

}  // namespace Zorv
