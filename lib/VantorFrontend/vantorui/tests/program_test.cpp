// The program's identity, its folders, the error box and the file dialogs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/event_pump.h"
#include "testsupport/environment.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"
#include "ui_fixture.h"
#include "vantorui/engine.h"
#include "vantorui/file_dialog.h"
#include "vantorui/program_config.h"
#include "vantorui/ui_context.h"

namespace vantorui {
namespace {

// The working directory and XDG_DATA_HOME of the test, put back afterwards.
class ProcessFolders : public ::testing::Test {
protected:
    ProcessFolders() : working(std::filesystem::current_path()) {
        if (const char* data = std::getenv("XDG_DATA_HOME")) {
            data_home = data;
        }
    }
    ~ProcessFolders() override {
        std::filesystem::current_path(working);
        if (data_home) {
            testsupport::set_environment("XDG_DATA_HOME", *data_home);
        } else {
            testsupport::unset_environment("XDG_DATA_HOME");
        }
    }

    std::filesystem::path working;
    std::optional<std::string> data_home;
};

TEST_F(ProcessFolders, the_app_folder_is_the_working_directory_in_portable_mode_else_the_user_folder) {
    programconfig::set_program_id("VelorixVantorized");
    testsupport::TempDir dir;
    if (!testsupport::move_user_data_folder(dir / "data")) {
        GTEST_SKIP() << testsupport::user_data_folder_is_fixed;
    }
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(get_app_folder_path(), dir / "data" / "VelorixVantorized");
    dir.write_file("portable.txt", "");
    EXPECT_EQ(get_app_folder_path(), std::filesystem::current_path());
}

TEST(ProgramPaths, assets_resolve_against_the_working_directory) {
    EXPECT_EQ(get_program_path(), std::filesystem::path{});
    EXPECT_EQ(get_asset_path("vantor.rcss"), std::filesystem::path("assets") / "vantor.rcss");
    EXPECT_EQ(get_asset_path(""), std::filesystem::path("assets/"));
}

TEST(ProgramIdentity, names_must_be_set_before_they_are_read) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child of its own, where nothing has set them yet.
    EXPECT_EXIT(
        {
            try {
                programconfig::get_program_id();
            } catch (const std::runtime_error& error) {
                std::fprintf(stderr, "%s\n", error.what());
            }
            try {
                programconfig::get_program_name();
            } catch (const std::runtime_error& error) {
                std::fprintf(stderr, "%s\n", error.what());
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        testing::literally("Program ID has not been set. Run vantorui::programconfig::set_program_id(...) first.\n"
                           "Program name has not been set. Run vantorui::programconfig::set_program_name(...) "
                           "first."));
    programconfig::set_program_name("Velorix Vantorized");
    EXPECT_EQ(programconfig::get_program_name(), "Velorix Vantorized");
    register_primary_font("InterVariable.ttf", "Inter Variable");
    EXPECT_EQ(get_primary_font_family(), "Inter Variable");
    EXPECT_EQ(get_primary_font_file(), "InterVariable.ttf");
}

// The file that takes the boxes of a death test's case, which its child inherits with the
// environment: the child runs the test's body again and keeps its parent's file. The parent's own
// setting (the test run's) comes back at the end.
class ChildBoxFile {
public:
    explicit ChildBoxFile(const std::string& name) {
        const char* inherited = std::getenv("VX_ERROR_BOX_FILE");
        if (in_child()) {
            path_ = inherited != nullptr ? inherited : "";
            return;
        }
        if (inherited != nullptr) {
            previous_ = inherited;
        }
        path_ = std::filesystem::path{::testing::TempDir()} /
                ("vantorui-" + name + "-boxes-" + std::to_string(getpid()) + ".txt");
        std::filesystem::remove(path_);
        testsupport::set_environment("VX_ERROR_BOX_FILE", path_.string());
    }
    ~ChildBoxFile() {
        if (in_child()) {
            return;
        }
        std::filesystem::remove(path_);
        if (previous_) {
            testsupport::set_environment("VX_ERROR_BOX_FILE", *previous_);
        } else {
            testsupport::unset_environment("VX_ERROR_BOX_FILE");
        }
    }
    ChildBoxFile(const ChildBoxFile&) = delete;
    ChildBoxFile& operator=(const ChildBoxFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    static bool in_child() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

TEST(ErrorBox, is_shown_untitled_before_the_program_has_a_name) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildBoxFile boxes{"untitled"};
    EXPECT_EXIT(
        {
            testing::prepare_fatal_child();
            show_error("No audio device could be found.");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), testing::literally("[ERROR] No audio device could be found.\n"));
    EXPECT_EQ(testsupport::read_file(boxes.path()), "title: \ntext: No audio device could be found.\n\n");
}

// The inversion users met: the UI thread, inside its frame (under the UI-state lock), reports a
// refused file while the main thread pumps events (under the pump lock) and asks whether a
// context captures input (the UI-state lock). The report must not wait, its box must wait for no
// lock held around it, and the line comes after the box: with SDL's box (no display here, so it
// fails at once, as a closed box returns) and with the file that stands in for it alike.
TEST(ErrorBox, one_asked_for_inside_a_frame_lets_the_frame_go_on_while_the_main_thread_pumps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildBoxFile boxes{"frame"};
    for (const bool box_file : {false, true}) {
        SCOPED_TRACE(box_file ? "box file" : "SDL's box");
        std::filesystem::remove(boxes.path());
        EXPECT_EXIT(
            {
                testing::prepare_fatal_child();
                if (!box_file) {
                    testsupport::unset_environment("VX_ERROR_BOX_FILE");
                }
                std::unique_lock pump{platform::event_pump_mutex()};
                std::promise<void> reported;
                std::future<void> frame_went_on = reported.get_future();
                std::thread frame{[&] {
                    const std::lock_guard lock{ui_state_mutex()};
                    show_error("This is not a valid ROM file.");
                    reported.set_value();
                }};
                if (frame_went_on.wait_for(testsupport::event_deadline) != std::future_status::ready) {
                    std::fprintf(stderr, "the frame waited\n");
                    std::_Exit(2);
                }
                { const std::lock_guard lock{ui_state_mutex()}; }
                pump.unlock();
                frame.join();
                wait_for_error_boxes();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), testing::literally("[ERROR] This is not a valid ROM file.\n"));
        if (box_file) {
            EXPECT_EQ(testsupport::read_file(boxes.path()), "title: \ntext: This is not a valid ROM file.\n\n");
        }
    }
}

// A fatal error inside a frame: its box is shown on a thread of its own, and the program ends
// only once it is closed (here: once the file took it).
TEST(ErrorBox, a_fatal_error_inside_a_frame_ends_the_program_after_its_box) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildBoxFile boxes{"fatal"};
    EXPECT_EXIT(
        {
            testing::prepare_fatal_child();
            const std::lock_guard lock{ui_state_mutex()};
            context_error(21);
        },
        ::testing::ExitedWithCode(1), testing::literally("[ERROR] Fatal error in mod - Unknown UI context error.\n"));
    EXPECT_EQ(testsupport::read_file(boxes.path()),
              "title: \ntext: Fatal error in mod - Unknown UI context error.\n\n");
}

// A chooser standing in for the desktop's: it answers on a thread of its own.
class FileDialogs : public ::testing::Test {
protected:
    void install(platform::FileDialogResult answer) {
        set_file_chooser([this, answer](platform::FileDialogMode mode, platform::FileDialogCallback done) {
            modes.push_back(mode);
            std::thread{[answer, done = std::move(done)] { done(answer); }}.join();
        });
    }
    ~FileDialogs() override { set_file_chooser({}); }

    std::vector<platform::FileDialogMode> modes;
};

TEST_F(FileDialogs, a_cancelled_dialog_calls_back_once_with_false_on_the_ui_thread) {
    install({false, {}});
    int calls = 0;
    open_file_dialog([&](bool success, const std::filesystem::path& path) {
        ++calls;
        EXPECT_FALSE(success);
        EXPECT_TRUE(path.empty());
    });
    EXPECT_EQ(calls, 0) << "the callback waits for the UI thread";
    run_file_dialog_callbacks();
    run_file_dialog_callbacks();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(modes, std::vector{platform::FileDialogMode::Single});
}

TEST_F(FileDialogs, dialogs_give_the_chosen_files_in_order) {
    install({true, {"/roms/a.z64", "/roms/b.z64"}});
    std::filesystem::path single;
    std::list<std::filesystem::path> multiple;
    bool multiple_success = false;
    open_file_dialog([&](bool success, const std::filesystem::path& path) {
        EXPECT_TRUE(success);
        single = path;
    });
    open_file_dialog_multiple([&](bool success, const std::list<std::filesystem::path>& paths) {
        multiple_success = success;
        multiple = paths;
    });
    run_file_dialog_callbacks();
    EXPECT_EQ(single, "/roms/a.z64");
    EXPECT_TRUE(multiple_success);
    EXPECT_EQ(multiple, (std::list<std::filesystem::path>{"/roms/a.z64", "/roms/b.z64"}));
    EXPECT_EQ(modes, (std::vector{platform::FileDialogMode::Single, platform::FileDialogMode::Multiple}));
}

TEST_F(FileDialogs, an_accepted_single_dialog_without_a_local_file_is_no_success) {
    install({true, {}});
    bool succeeded = true;
    open_file_dialog([&](bool success, const std::filesystem::path&) { succeeded = success; });
    run_file_dialog_callbacks();
    EXPECT_FALSE(succeeded);
}

}  // namespace
}  // namespace vantorui
