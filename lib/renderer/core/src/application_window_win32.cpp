// The window on Windows: the native window is a Win32 window, managed with Win32 calls, and a
// window without SDL gets its input through a WH_GETMESSAGE hook on its thread.

// shellscalingapi.h needs windows.h before it.
// clang-format off
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellscalingapi.h>
// clang-format on

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <atomic>
#include <cstdio>

#include "brell/render_interface.h"
#include "zorv/application_window.h"

namespace Zorv {

namespace {

// create centres this size on the primary screen: at 1920x1080 left is (1920 - 1280) / 2 = 320 and
// top is (1080 - 720) / 2 = 180, before the frame is added.
constexpr int windowWidth = 1280;
constexpr int windowHeight = 720;
// WS_POPUP, WS_VISIBLE and WS_OVERLAPPEDWINDOW.
constexpr LONG fullScreenStyleMask = static_cast<LONG>(0x90CF0000u);

// The one window whose listener receives hooked messages.
std::atomic<ApplicationWindow*> hookTarget{nullptr};

// Runs on the hooked thread as it takes a message from its queue. PM_REMOVE limits it to messages
// really taken: one that is only peeked at stays queued and would reach the listener a second
// time.
LRESULT CALLBACK getMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && wParam == PM_REMOVE) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        ApplicationWindow* target = hookTarget.load();
        if (target != nullptr && target->listener != nullptr) {
            const bool consumed = target->listener->handleWindowMessage(
                message->message, static_cast<uintptr_t>(message->wParam), static_cast<intptr_t>(message->lParam));
            // The hook runs on the thread that reads the queue, so the WM_QUIT lands in that same
            // thread's queue. A listener that returns true for WM_CLOSE keeps the program running.
            if (message->message == WM_CLOSE && !consumed) PostQuitMessage(0);
        }
    }
    // A hook must pass on a negative code untouched, and passing on the rest lets other hooks of
    // the chain see the message.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// Null for a null window and when SDL has no native handle to give. SDL compares the version in
// info with its own, so it has to be filled in before the call.
NativeWindow ApplicationWindow::nativeWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) ? info.info.win.window : nullptr;
}

// A Vulkan swap chain presents to the SDL window, a Direct3D 12 one to its HWND. The host's window
// is SDL's first.
brell::RenderWindow ApplicationWindow::renderWindow() const {
    return {sdlWindow != nullptr ? sdlWindow : SDL_GetWindowFromID(1), windowHandle};
}

void ApplicationWindow::create(const char* title, Listener* windowListener) {
    // Comes before the screen is measured and the window made, because both depend on the DPI
    // awareness of the process.
    SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
    RECT rect;
    rect.left = (GetSystemMetrics(SM_CXSCREEN) - windowWidth) / 2;
    rect.top = (GetSystemMetrics(SM_CYSCREEN) - windowHeight) / 2;
    rect.right = rect.left + windowWidth;
    rect.bottom = rect.top + windowHeight;
    // Moves each edge outwards by the frame and the title bar, so left and top end up smaller than
    // the centred values.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW | WS_VISIBLE, FALSE);

    SDL_Window* window = SDL_CreateWindow(title, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                          SDL_WINDOW_RESIZABLE);
    HWND handle = nullptr;
    if (window == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    } else {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info)) handle = info.info.win.window;
    }
    sdlWindow = window;
    ownsSdlWindow = window != nullptr;
    // Runs even when SDL made no window, with a null handle. The thread id is the caller's, since
    // Windows queues a window's messages on the thread that created it.
    setup(handle, windowListener, GetCurrentThreadId());
}

// The windowed placement is saved on entering and used on leaving. The early return protects it:
// entering twice would overwrite windowedRect with the full-screen rectangle.
void ApplicationWindow::setFullScreen(bool value) {
    if (value == fullScreen) return;
    const LONG style = GetWindowLongW(windowHandle, GWL_STYLE);
    if (value) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        GetWindowPlacement(windowHandle, &placement);
        // Has to be read before the style and size change below.
        wasMaximized = placement.showCmd == SW_SHOWMAXIMIZED;
        RECT rect{};
        GetWindowRect(windowHandle, &rect);
        windowedRect = {rect.left, rect.top, rect.right, rect.bottom};

        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(windowHandle, MONITOR_DEFAULTTONEAREST), &monitor);
        SetWindowLongW(windowHandle, GWL_STYLE, (style & ~fullScreenStyleMask) | WS_POPUP | WS_VISIBLE);
        const RECT& screen = monitor.rcMonitor;
        // Covers the whole monitor, taskbar included, as rcMonitor is not the work area.
        // SWP_FRAMECHANGED makes Windows apply the new style to the frame.
        SetWindowPos(windowHandle, HWND_TOP, screen.left, screen.top, screen.right - screen.left,
                     screen.bottom - screen.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongW(windowHandle, GWL_STYLE, (style & ~WS_POPUP) | WS_VISIBLE | WS_OVERLAPPEDWINDOW);
        if (wasMaximized) {
            // The zeros are ignored under SWP_NOMOVE and SWP_NOSIZE; this call only refreshes the
            // frame before the window is maximised again.
            SetWindowPos(windowHandle, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
            ShowWindow(windowHandle, SW_MAXIMIZE);
        } else {
            SetWindowPos(windowHandle, nullptr, windowedRect.left, windowedRect.top,
                         windowedRect.right - windowedRect.left, windowedRect.bottom - windowedRect.top,
                         SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
            ShowWindow(windowHandle, SW_RESTORE);
        }
    }
    fullScreen = value;
}

// Either failure leaves the last stored rate in place.
void ApplicationWindow::detectRefreshRate() {
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(windowHandle, MONITOR_DEFAULTTONEAREST), &monitor)) {
        std::fprintf(stderr, "GetMonitorInfo failed.\n");
        return;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode)) {
        std::fprintf(stderr, "EnumDisplaySettings failed.\n");
        return;
    }
    refreshRate.store(displayRate(mode.dmDisplayFrequency, (mode.dmDisplayFlags & DM_INTERLACED) != 0),
                      std::memory_order_relaxed);
}

// Compares the top left corner alone, so dragging the right or bottom edge is no move. Each move
// is reported once: the new corner is stored, and the next call returns false.
bool ApplicationWindow::detectWindowMoved() {
    RECT rect{};
    GetWindowRect(windowHandle, &rect);
    if (rect.left == lastPositionX && rect.top == lastPositionY) return false;
    lastPositionX = rect.left;
    lastPositionY = rect.top;
    return true;
}

// The last window to install its hook becomes the target.
void ApplicationWindow::installMessageHook(uint64_t threadId) {
    windowHook = SetWindowsHookExW(WH_GETMESSAGE, getMessageHook, nullptr, static_cast<DWORD>(threadId));
    hookTarget.store(this);
}

void ApplicationWindow::removeMessageHook() {
    ApplicationWindow* self = this;
    // Clears the target only if it is still this window, so another window's registration
    // survives. On a mismatch the exchange writes the current target into self, hence the local
    // copy.
    hookTarget.compare_exchange_strong(self, nullptr);
    if (windowHook != nullptr) {
        UnhookWindowsHookEx(static_cast<HHOOK>(windowHook));
        windowHook = nullptr;
    }
}

}  // namespace Zorv
