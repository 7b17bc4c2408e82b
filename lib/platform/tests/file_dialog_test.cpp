// The GTK file dialogs on a private display: every dialog calls back exactly once, also when
// the dialogs stop while it is open, and none can open once they have stopped; a dialog is
// transient for the program's window and comes back over it when raised. And the error box of
// runs that nobody watches.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "parent_window.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "testsupport/waiting.h"

namespace {

struct Answers {
    std::atomic<int> calls{0};
    std::atomic<bool> accepted{false};
    std::atomic<std::thread::id> thread;

    platform::FileDialogCallback callback() {
        return [this](platform::FileDialogResult result) {
            accepted = result.accepted;
            thread = std::this_thread::get_id();
            ++calls;
        };
    }
};

TEST(FileDialogs, stopping_cancels_the_open_dialogs_and_refuses_later_ones) {
    setenv("GSETTINGS_BACKEND", "memory", 1);  // the chooser saves its settings on close
    ASSERT_TRUE(platform::start_file_dialogs());
    Answers single, multiple, folder, save;
    platform::open_file_dialog(platform::FileDialogMode::Single, single.callback());
    platform::open_file_dialog(platform::FileDialogMode::Multiple, multiple.callback());
    platform::show_file_dialog({platform::FileDialogAction::PickFolder, platform::FileDialogMode::Single, {}},
                               folder.callback());
    platform::show_file_dialog({platform::FileDialogAction::Save,
                                platform::FileDialogMode::Single,
                                {{"Texture packs", "zvk"}, {"Images", "png,dds"}}},
                               save.callback());
    // Long enough for GTK to have shown both; a request still queued is cancelled the same way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(single.calls, 0);

    platform::stop_file_dialogs();
    EXPECT_EQ(single.calls, 1);
    EXPECT_FALSE(single.accepted);
    EXPECT_EQ(multiple.calls, 1);
    EXPECT_FALSE(multiple.accepted);
    for (const Answers* other : {&folder, &save}) {
        EXPECT_EQ(other->calls, 1);
        EXPECT_FALSE(other->accepted);
    }

    Answers late;
    platform::open_file_dialog(platform::FileDialogMode::Single, late.callback());
    EXPECT_EQ(late.calls, 1);
    EXPECT_FALSE(late.accepted);
    EXPECT_EQ(late.thread.load(), std::this_thread::get_id());
    EXPECT_FALSE(platform::start_file_dialogs()) << "GTK starts once per process";
}

TEST(FileDialogs, without_a_display_every_dialog_fails_at_once) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const bool started = platform::start_file_dialogs();
            Answers answers;
            platform::open_file_dialog(platform::FileDialogMode::Multiple, answers.callback());
            std::exit(!started && answers.calls == 1 && !answers.accepted ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The top-level windows of the display, bottom first. No window manager runs there: the X
// server's stacking order is the one a user sees.
std::vector<Window> stacking(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

// The shown top-level window of that title; 0 while there is none.
Window shown_window(Display* display, const char* title) {
    for (const Window window : stacking(display)) {
        char* name = nullptr;
        const bool titled = XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes attributes;
        if (titled && XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable) {
            return window;
        }
    }
    return 0;
}

bool above(Display* display, Window upper, Window lower) {
    const std::vector<Window> windows = stacking(display);
    const auto upper_at = std::ranges::find(windows, upper), lower_at = std::ranges::find(windows, lower);
    return upper_at != windows.end() && lower_at != windows.end() && upper_at > lower_at;
}

// The program's window, as start-up makes it and names it to the dialogs; Xlib and SDL under the
// event-pump lock, as the program's main thread calls them.
TEST(FileDialogs, a_dialog_is_transient_for_the_window_and_a_raise_puts_it_back_over_it) {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(platform::start_file_dialogs());
    std::unique_lock in_xlib{platform::event_pump_mutex()};
    SDL_SysWMinfo info;
    SDL_Window* window = open_parent_window(info);
    ASSERT_NE(window, nullptr);
    Display* display = info.info.x11.display;
    const Window parent = info.info.x11.window;
    platform::set_file_dialog_parent(window);
    in_xlib.unlock();

    Answers answers;
    platform::open_file_dialog(platform::FileDialogMode::Single, answers.callback());
    // Xlib's calls under the lock; the wait between them without it, so that GTK can draw.
    const auto in_xlib_now = [](auto&& call) {
        const std::lock_guard lock{platform::event_pump_mutex()};
        return call();
    };
    Window dialog = 0;
    ASSERT_TRUE(testsupport::wait_until([&] {
        return in_xlib_now([&] { return (dialog = shown_window(display, "Open File")) != 0; });
    })) << "the dialog is shown";
    Window transient_for = 0;
    in_xlib_now([&] { return XGetTransientForHint(display, dialog, &transient_for); });
    EXPECT_EQ(transient_for, parent) << "a window manager keeps it above the window";

    // The window over the dialog, as a window manager that ignores the hint would put it after a
    // click; then the press that asks for the dialog again.
    in_xlib_now([&] {
        SDL_RaiseWindow(window);
        return XSync(display, False);
    });
    ASSERT_TRUE(testsupport::wait_until([&] { return in_xlib_now([&] { return above(display, parent, dialog); }); }));
    platform::raise_file_dialogs();
    EXPECT_TRUE(testsupport::wait_until([&] { return in_xlib_now([&] { return above(display, dialog, parent); }); }))
        << "the dialog comes back over the window";
    EXPECT_EQ(answers.calls, 0) << "and is still open";

    platform::stop_file_dialogs();
    EXPECT_EQ(answers.calls, 1);
    in_xlib_now([&] {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    });
}

// On this display no window manager runs, so a real box would wait for ever.
TEST(ErrorBox, a_box_file_in_the_environment_takes_each_box_and_nothing_is_shown) {
    const std::filesystem::path boxes =
        std::filesystem::path{::testing::TempDir()} / ("platform-error-boxes-" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(boxes);
    setenv("VX_ERROR_BOX_FILE", boxes.c_str(), 1);
    platform::show_error_box("Velorix Vantorized", "No audio device could be found.\nError opening audio device: x");
    platform::show_error_box("", "second");

    std::ifstream in{boxes, std::ios::binary};
    const std::string recorded{std::istreambuf_iterator<char>{in}, {}};
    EXPECT_EQ(recorded,
              "title: Velorix Vantorized\ntext: No audio device could be found.\nError opening audio device: x\n\n"
              "title: \ntext: second\n\n");
    std::filesystem::remove(boxes);
    unsetenv("VX_ERROR_BOX_FILE");
}

}  // namespace
