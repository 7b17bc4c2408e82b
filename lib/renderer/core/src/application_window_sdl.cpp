// The window on platforms other than Windows: the native window is the SDL window, managed through
// SDL. There is no message hook; input arrives only through SDL's event filter.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

#include <mutex>

#include "brell/render_interface.h"
#include "platform/event_pump.h"
#include "platform/window_state.h"
#include "zorv/application_window.h"

namespace Zorv {

NativeWindow ApplicationWindow::nativeWindowOf(SDL_Window* window) { return window; }

brell::RenderWindow ApplicationWindow::renderWindow() const { return {windowHandle}; }

void ApplicationWindow::create(const char* title, Listener* windowListener) {
    constexpr int width = 1280;
    constexpr int height = 720;
    SDL_Rect screen{0, 0, width, height};
    if (SDL_GetDisplayBounds(0, &screen) != 0) {
        std::fprintf(stderr, "SDL_GetDisplayBounds failed: %s\n", SDL_GetError());
    }
    const int left = screen.x + (screen.w - width) / 2;
    const int top = screen.y + (screen.h - height) / 2;
    SDL_Window* window = SDL_CreateWindow(title, left, top, width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
    if (window == nullptr) std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    sdlWindow = window;
    ownsSdlWindow = window != nullptr;
    setup(window, windowListener, 0);
}

void ApplicationWindow::setFullScreen(bool value) {
    // Called on the renderer's thread; these calls enter Xlib, which an error box's fork must not
    // find held by another thread.
    const std::lock_guard in_xlib{platform::event_pump_mutex()};
    // The window manager or SDL may have changed the state behind this window's back; asking for
    // the state the window is in then changes nothing, so that a report of it cannot come back.
    const bool now = platform::is_window_fullscreen(windowHandle);
    if (now != fullScreen) {
        fullScreen = now;
        windowedRectKept = false;  // the place kept on entering is stale
    }
    if (value == fullScreen) return;
    // SDL skips a change to the state it believes the window in, which is the old one after the
    // window manager's own change: it is told the state first.
    if (((SDL_GetWindowFlags(windowHandle) & SDL_WINDOW_FULLSCREEN) != 0) == value) {
        SDL_SetWindowFullscreen(windowHandle, now ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    if (value) {
        wasMaximized = (SDL_GetWindowFlags(windowHandle) & SDL_WINDOW_MAXIMIZED) != 0;
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(windowHandle, &x, &y);
        SDL_GetWindowSize(windowHandle, &w, &h);
        windowedRect = {x, y, x + w, y + h};
        windowedRectKept = true;
        SDL_SetWindowFullscreen(windowHandle, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(windowHandle, 0);
        // A window made fullscreen by another route has no place kept here: the window manager
        // puts it back.
        if (windowedRectKept && wasMaximized) {
            SDL_MaximizeWindow(windowHandle);
        } else if (windowedRectKept) {
            SDL_RestoreWindow(windowHandle);
            SDL_SetWindowPosition(windowHandle, windowedRect.left, windowedRect.top);
            SDL_SetWindowSize(windowHandle, windowedRect.right - windowedRect.left,
                              windowedRect.bottom - windowedRect.top);
        }
        windowedRectKept = false;
    }
    fullScreen = value;
}

void ApplicationWindow::detectRefreshRate() {
    const int display = SDL_GetWindowDisplayIndex(windowHandle);
    if (display < 0) {
        std::fprintf(stderr, "SDL_GetWindowDisplayIndex failed: %s\n", SDL_GetError());
        return;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        std::fprintf(stderr, "SDL_GetCurrentDisplayMode failed: %s\n", SDL_GetError());
        return;
    }
    // SDL gives 0 when it cannot tell, and already counts fields for interlaced modes.
    refreshRate.store(displayRate(static_cast<uint32_t>(std::max(mode.refresh_rate, 0)), false),
                      std::memory_order_relaxed);
}

bool ApplicationWindow::detectWindowMoved() {
    int x = 0, y = 0;
    SDL_GetWindowPosition(windowHandle, &x, &y);
    if (x == lastPositionX && y == lastPositionY) return false;
    lastPositionX = x;
    lastPositionY = y;
    return true;
}

void ApplicationWindow::installMessageHook(uint64_t) {}

void ApplicationWindow::removeMessageHook() {}

}  // namespace Zorv
