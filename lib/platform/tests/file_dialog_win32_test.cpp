// The shell's file dialog over the program's window, under Wine on a display: the window owns the
// dialog, which keeps it above the window, yet stays enabled, so that it still takes a click and
// answers a close; a raise hands the dialog the foreground.

#include <gtest/gtest.h>

#include <atomic>

#include "parent_window.h"
#include "platform/dialogs.h"
#include "testsupport/waiting.h"

namespace {

// The shown window that `owner` owns; none while there is none.
HWND owned_window(HWND owner) {
    struct Search {
        HWND owner;
        HWND found = nullptr;
    } search{owner};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(ShellFileDialogs, the_window_owns_the_dialog_and_stays_enabled_and_a_raise_brings_the_dialog_forward) {
    ASSERT_TRUE(platform::start_file_dialogs());
    SDL_SysWMinfo info;
    SDL_Window* window = open_parent_window(info);
    ASSERT_NE(window, nullptr);
    const HWND parent = info.info.win.window;
    platform::set_file_dialog_parent(window);

    std::atomic<int> calls{0};
    platform::open_file_dialog(platform::FileDialogMode::Single, [&](platform::FileDialogResult) { ++calls; });
    // The window's thread goes on pumping its messages, as the program's main thread does.
    HWND dialog = nullptr;
    EXPECT_TRUE(testsupport::wait_until([&] {
        SDL_PumpEvents();
        return (dialog = owned_window(parent)) != nullptr;
    })) << "the window owns the dialog";
    EXPECT_TRUE(IsWindowEnabled(parent)) << "the window still takes a click and answers a close";

    SetForegroundWindow(parent);
    platform::raise_file_dialogs();
    EXPECT_TRUE(testsupport::wait_until([&] {
        SDL_PumpEvents();
        return dialog != nullptr && GetForegroundWindow() == dialog;
    })) << "the dialog comes forward";
    EXPECT_EQ(calls, 0);

    platform::stop_file_dialogs();
    EXPECT_EQ(calls, 1);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
