// The GTK file dialogs on a private display: every dialog calls back exactly once, also when
// the dialogs stop while it is open, and none can open once they have stopped. And the error box
// of runs that nobody watches.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/dialogs.h"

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
