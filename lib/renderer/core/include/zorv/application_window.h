#pragma once

// The renderer's view of the window it draws into: binds the host's window or creates its own,
// switches borderless full screen, reads the display's refresh rate, tells whether the window
// moved, and routes window input to a listener: through an SDL event filter when an SDL window
// exists, otherwise (on Windows) through a WH_GETMESSAGE hook on the window's thread.

#include <atomic>
#include <cstdint>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace brell {
struct RenderWindow;
}

#if defined(_WIN32)
struct HWND__;
#endif

namespace Zorv {

// The native window: a Win32 window on Windows, the SDL window itself on other platforms.
#if defined(_WIN32)
using NativeWindow = HWND__*;
#else
using NativeWindow = SDL_Window*;
#endif

class ApplicationWindow {
public:
    // Receives the window's input; called on the thread that pumps the window's events.
    class Listener {
    public:
        virtual bool wantsMessages() = 0;
        // True when the event was consumed.
        virtual bool handleSdlEvent(const SDL_Event& event) = 0;
        // A Win32 message seen by the hook; true when consumed.
        virtual bool handleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
        virtual ~Listener() = default;
    };

    struct Rect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    ApplicationWindow() = default;
    // Removes the hook, puts back the event filter that was installed before this window's, and
    // destroys a window that `create` made.
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // The native window of the host's SDL window (the host hands the renderer an SDL window).
    static NativeWindow nativeWindowOf(SDL_Window* window);
    // Binds a window the host created, owned by the thread `threadId`.
    void setup(NativeWindow window, Listener* listener, uint64_t threadId);
    // The window as a swap chain presents to it.
    brell::RenderWindow renderWindow() const;
    // Creates a resizable 1280 x 720 window centred on the primary screen and binds it.
    void create(const char* title, Listener* listener);
    // Borderless full screen on the window's display, or back to the window it was before. Off
    // Windows it starts from the state the window is in, which the window manager or SDL may have
    // changed meanwhile (then `fullScreen` takes it): asking for that state changes nothing.
    void setFullScreen(bool fullScreen);
    // Reads the refresh rate of the display that holds the window; keeps the old value when that
    // fails. Rates SDL cannot tell (0) stay 0.
    void detectRefreshRate();
    uint32_t getRefreshRate() const { return refreshRate.load(std::memory_order_relaxed); }
    // True when the window's top-left corner moved since the last call (the first call is true).
    bool detectWindowMoved();
    // Installs the SDL event filter once, when the listener wants messages; called on every screen
    // update.
    void processEvents();
    // Stops routing input: removes the hook and the event filter and forgets the listener. When it
    // returns, no listener call is running or will start.
    void detachListener();

    // A display's rate in Hz: doubled for an interlaced mode, and 59, 119, ... raised to 60, 120.
    static uint32_t displayRate(uint32_t frequency, bool interlaced);

    NativeWindow windowHandle = nullptr;
    Listener* listener = nullptr;
    // Written by the present thread, read by the inspector on the graphics thread.
    std::atomic<uint32_t> refreshRate{0};
    bool fullScreen = false;
    bool wasMaximized = false;
    int32_t lastPositionX = 0x7FFFFFFF;
    int32_t lastPositionY = 0x7FFFFFFF;
    SDL_Window* sdlWindow = nullptr;
    int (*previousEventFilter)(void* userData, SDL_Event* event) = nullptr;
    void* previousEventFilterUserData = nullptr;
    bool eventFilterInstalled = false;
    void* windowHook = nullptr;
    Rect windowedRect;
    // Whether `windowedRect` and `wasMaximized` are the window's before this window made it full
    // screen; not when the state changed behind its back.
    bool windowedRectKept = false;

private:
    bool ownsSdlWindow = false;

    static int eventFilter(void* userData, SDL_Event* event);
    // The WH_GETMESSAGE hook, for a window without SDL; Windows only, a no-op elsewhere.
    void installMessageHook(uint64_t threadId);
    void removeMessageHook();
};

}  // namespace Zorv
