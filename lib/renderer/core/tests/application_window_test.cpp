/*
 * Exercises the application window against real SDL windows: binding, event filtering, move
 * detection, full screen, refresh rate and creation. The fixture starts SDL afresh for each test
 * and opens a host window, which the tests hand to `setup` together with a listener. The
 * listener's flag decides whether the window wants messages, and with them an event filter. Events
 * are pushed by hand, and the types recorded by the listener and by the host's filter show who saw
 * what.
 */
#include "zorv/application_window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace Zorv {
namespace {

constexpr Uint32 consumedEvent = SDL_USEREVENT;
constexpr Uint32 passedEvent = SDL_USEREVENT + 1;

// A listener that consumes only the first user event, as the inspector would take its keys.
class Listener final : public ApplicationWindow::Listener {
public:
    explicit Listener(bool developerMode) : developerMode(developerMode) {}

    bool wantsMessages() override { return developerMode; }
    bool handleSdlEvent(const SDL_Event& event) override {
        // Recorded before the decision, so `seen` holds consumed events as well as passed ones.
        seen.push_back(event.type);
        return event.type == consumedEvent;
    }
    bool handleWindowMessage(uint32_t, uintptr_t, intptr_t) override { return false; }

    bool developerMode;
    std::vector<Uint32> seen;
};

// The host's filter, installed before the renderer's.
std::vector<Uint32> hostSeen;
// Records into a global because it is installed without user data; `SetUp` empties the list
// between tests. Returning 1 lets the event into the queue.
int hostFilter(void*, SDL_Event* event) {
    hostSeen.push_back(event->type);
    return 1;
}

// Gives null when no filter is set, so tests can compare the result directly.
SDL_EventFilter installedFilter() {
    SDL_EventFilter filter = nullptr;
    void* userData = nullptr;
    return SDL_GetEventFilter(&filter, &userData) ? filter : nullptr;
}

// SDL runs the filter inside the push, so its effects can be checked right after the call without
// polling. False means that a filter dropped the event or that the push failed.
bool push(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return SDL_PushEvent(&event) == 1;
}

// Gives each test a fresh SDL and one host window. `TearDown` quits SDL, so window ids start again
// from 1 in the next test.
class ApplicationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // No filter may be left over, since some tests check that none is installed.
        SDL_SetEventFilter(nullptr, nullptr);
        hostSeen.clear();
        // The host's window, always the first: id 1.
        hostWindow = SDL_CreateWindow("host", 100, 80, 640, 360, SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
        ASSERT_NE(hostWindow, nullptr) << SDL_GetError();
        // Binding is expected to find the host's window by this id, so the tests mean nothing if
        // it differs.
        ASSERT_EQ(SDL_GetWindowID(hostWindow), 1u);
    }

    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        // `TearDown` also runs after a failed assertion in `SetUp`, when there may be no window.
        if (hostWindow != nullptr) SDL_DestroyWindow(hostWindow);
        SDL_Quit();
    }

    SDL_Window* hostWindow = nullptr;
};

TEST_F(ApplicationWindowTest, binding_finds_the_hosts_window_one_when_messages_are_wanted) {
    SDL_Window* second = SDL_CreateWindow("second", 0, 0, 64, 64, 0);
    Listener developer(true);
    {
        ApplicationWindow window;
        window.setup(second, &developer, 0);
        EXPECT_EQ(window.windowHandle, second);
        // The window passed in was the second one, yet the SDL window found is the host's, with id
        // 1.
        EXPECT_EQ(window.sdlWindow, hostWindow);
        EXPECT_EQ(window.windowHook, nullptr);
    }
    Listener player(false);
    ApplicationWindow window;
    window.setup(hostWindow, &player, 0);
    // A listener that wants no messages leaves the SDL window unbound, even though the handle
    // passed is the host's own.
    EXPECT_EQ(window.sdlWindow, nullptr);
    SDL_DestroyWindow(second);
}

TEST_F(ApplicationWindowTest, without_developer_mode_no_filter_is_installed) {
    Listener player(false);
    ApplicationWindow window;
    window.setup(hostWindow, &player, 0);
    window.processEvents();
    EXPECT_FALSE(window.eventFilterInstalled);
    EXPECT_EQ(installedFilter(), nullptr);
    // The very type that the listener would consume still enters the queue, because nothing
    // filters it.
    EXPECT_TRUE(push(consumedEvent));
    EXPECT_TRUE(player.seen.empty());
}

TEST_F(ApplicationWindowTest, the_filter_takes_what_the_listener_consumes_and_chains_the_rest) {
    SDL_SetEventFilter(hostFilter, nullptr);
    Listener developer(true);
    {
        ApplicationWindow window;
        window.setup(hostWindow, &developer, 0);
        window.processEvents();
        window.processEvents();  // installs once
        EXPECT_TRUE(window.eventFilterInstalled);
        // Had the second call installed the filter again, the window's own filter would be saved
        // here and the chain would lead back to itself.
        EXPECT_EQ(window.previousEventFilter, &hostFilter);

        EXPECT_FALSE(push(consumedEvent));  // dropped
        EXPECT_TRUE(push(passedEvent));
        EXPECT_EQ(developer.seen, (std::vector<Uint32>{consumedEvent, passedEvent}));
        // The consumed event never reached the host's filter; only the passed one was chained.
        EXPECT_EQ(hostSeen, std::vector<Uint32>{passedEvent});
    }
    // Gone with its window, so no event reaches a destroyed listener.
    EXPECT_EQ(installedFilter(), &hostFilter);
    EXPECT_TRUE(push(consumedEvent));
    // Still the two events from inside the scope: the push above went to the host's filter alone.
    EXPECT_EQ(developer.seen.size(), 2u);
}

TEST_F(ApplicationWindowTest, a_move_is_seen_once) {
    Listener player(false);
    ApplicationWindow window;
    window.setup(hostWindow, &player, 0);
    // The first call counts as a move, since no position has been taken from this window yet.
    EXPECT_TRUE(window.detectWindowMoved());
    EXPECT_FALSE(window.detectWindowMoved());
    SDL_SetWindowPosition(hostWindow, 300, 200);
    EXPECT_TRUE(window.detectWindowMoved());
    EXPECT_EQ(window.lastPositionX, 300);
    EXPECT_EQ(window.lastPositionY, 200);
    EXPECT_FALSE(window.detectWindowMoved());
}

TEST_F(ApplicationWindowTest, full_screen_changes_the_window_once_and_restores_its_place) {
    Listener player(false);
    ApplicationWindow window;
    window.setup(hostWindow, &player, 0);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(hostWindow, &x, &y);
    SDL_GetWindowSize(hostWindow, &w, &h);

    window.setFullScreen(true);
    EXPECT_TRUE(window.fullScreen);
    // This flag consists of more than one bit, so the masked value is compared with the whole
    // flag, not just with zero.
    EXPECT_EQ(SDL_GetWindowFlags(hostWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The saved rectangle holds edges, not sizes: a window at y 80 with height 360 has its bottom
    // at 440.
    EXPECT_EQ(window.windowedRect.left, x);
    EXPECT_EQ(window.windowedRect.bottom, y + h);

    // Asking again changes nothing.
    SDL_SetWindowPosition(hostWindow, 10, 20);
    // If the repeated request saved the rectangle again, its left edge could become the 10 set
    // just above.
    window.setFullScreen(true);
    EXPECT_EQ(window.windowedRect.left, x);

    window.setFullScreen(false);
    EXPECT_FALSE(window.fullScreen);
    EXPECT_EQ(SDL_GetWindowFlags(hostWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    int restoredW = 0, restoredH = 0;
    SDL_GetWindowSize(hostWindow, &restoredW, &restoredH);
    EXPECT_EQ(restoredW, w);
    EXPECT_EQ(restoredH, h);
}

// SDL (or a window manager) changed the state: the window's state is taken, asking for it changes
// nothing, and the next request changes the window.
TEST_F(ApplicationWindowTest, full_screen_follows_a_change_made_behind_the_windows_back) {
    Listener player(false);
    ApplicationWindow window;
    window.setup(hostWindow, &player, 0);
    const auto fullScreenFlag = [&] { return SDL_GetWindowFlags(hostWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP; };

    window.setFullScreen(true);
    SDL_SetWindowFullscreen(hostWindow, 0);
    // A size unlike the original 640 by 360, so that a restore of the saved rectangle would show
    // up in the checks below.
    SDL_SetWindowSize(hostWindow, 500, 300);
    window.setFullScreen(false);
    EXPECT_FALSE(window.fullScreen);
    int w = 0, h = 0;
    SDL_GetWindowSize(hostWindow, &w, &h);
    EXPECT_EQ(w, 500) << "the window stays as it is";
    EXPECT_EQ(h, 300);
    window.setFullScreen(true);
    EXPECT_TRUE(window.fullScreen);
    EXPECT_EQ(fullScreenFlag(), SDL_WINDOW_FULLSCREEN_DESKTOP);

    // Now the opposite case: the window believes it is windowed while SDL has already made it full
    // screen. The request for full screen only takes over that state, and the one after it must
    // really leave.
    window.setFullScreen(false);
    SDL_SetWindowFullscreen(hostWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    window.setFullScreen(true);
    EXPECT_TRUE(window.fullScreen);
    window.setFullScreen(false);
    EXPECT_FALSE(window.fullScreen);
    EXPECT_EQ(fullScreenFlag(), 0u);
}

TEST_F(ApplicationWindowTest, the_refresh_rate_is_the_displays_and_a_failure_keeps_the_old_one) {
    Listener player(false);
    ApplicationWindow window;
    window.setup(hostWindow, &player, 0);
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(hostWindow), &mode), 0);
    window.detectRefreshRate();
    // Xvfb reports no rate; the 0 is carried, not divided by.
    const uint32_t reported = static_cast<uint32_t>(mode.refresh_rate);
    // A rate ending in 9 is expected one higher: 59 gives 60 and 119 gives 120, while 60 stays 60.
    EXPECT_EQ(window.getRefreshRate(), reported % 10 == 9 ? reported + 1 : reported);

    // A recognisable old value; the null handle below then makes the SDL query fail.
    window.refreshRate = 75;
    window.windowHandle = nullptr;
    ::testing::internal::CaptureStderr();
    window.detectRefreshRate();
    // `rfind` from position 0 tests for a prefix, so the text that SDL adds after it may vary.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("SDL_GetWindowDisplayIndex failed: ", 0), 0u);
    EXPECT_EQ(window.getRefreshRate(), 75u);
}

TEST_F(ApplicationWindowTest, its_own_window_is_1280_by_720_centred_on_the_primary_screen) {
    Listener developer(true);
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    {
        ApplicationWindow window;
        // The host's window has id 1, so this one gets id 2, by which the last check looks for it
        // after the scope ends.
        window.create("Zorv", &developer);
        ASSERT_NE(window.windowHandle, nullptr);
        EXPECT_EQ(window.sdlWindow, window.windowHandle);
        EXPECT_STREQ(SDL_GetWindowTitle(window.windowHandle), "Zorv");
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window.windowHandle, &x, &y);
        SDL_GetWindowSize(window.windowHandle, &w, &h);
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 720);
        // On a 1920 by 1080 screen at the origin this gives x 320 and y 180.
        EXPECT_EQ(x, screen.x + (screen.w - 1280) / 2);
        EXPECT_EQ(y, screen.y + (screen.h - 720) / 2);
        const Uint32 flags = SDL_GetWindowFlags(window.windowHandle);
        EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
        EXPECT_NE(flags & SDL_WINDOW_VULKAN, 0u);
    }
    // The window it made goes with it.
    EXPECT_EQ(SDL_GetWindowFromID(2), nullptr);
}

}  // namespace
}  // namespace Zorv
