// The program's fatal paths on a game thread while the UI thread draws: their box is shown while
// the failing thread holds no lock that another thread needs, so frames and other callers go on
// while it is open; the program ends with status 1 once the box is closed, or at once when the
// program ends meanwhile, as a close of the window makes it. A FIFO stands in for the box file:
// the box's thread blocks opening it, so the box is open until the test reads the record.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "api/image_exports.h"
#include "halvane/callbacks.h"
#include "halvane/eeprom.h"
#include "headless_ui.h"
#include "platform/virtual_memory.h"
#include "testsupport/environment.h"
#include "testsupport/waiting.h"
#include "vantor/exports.h"
#include "vantor/rdram.h"
#include "vantor/register_context.h"
#include "vantor/runtime.h"
#include "vantorui/mod_ui_exports.h"
#include "vantorui/program_config.h"
#include "vantorui/ui_state.h"

namespace vantorui {
namespace {

namespace fs = std::filesystem;

// Whether a thread of this process has the name.
bool thread_named(const std::string& name) {
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator{"/proc/self/task", error}) {
        std::ifstream comm{task.path() / "comm"};
        std::string line;
        if (std::getline(comm, line) && line == name) {
            return true;
        }
    }
    return false;
}

// Reads the box's record from the FIFO, which lets its thread go on: the box is closed.
void close_box(const fs::path& fifo) {
    const int in = open(fifo.c_str(), O_RDONLY);
    char buffer[512];
    while (in >= 0 && read(in, buffer, sizeof buffer) > 0) {
    }
    if (in >= 0) {
        close(in);
    }
}

[[noreturn]] void give_up(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::fflush(stderr);
    std::_Exit(2);
}

// A mod's UI function called on a thread of the console's, with console memory of the real shape.
struct ModThread {
    ModThread() {
        memory = platform::MemoryReservation::reserve(std::size_t{1} << 32);
        memory.commit_read_write(0, vantor::rdram_committed_size);
        vantor::reset_register_context(regs);
        regs.r29 = static_cast<std::int32_t>(0x80400000u);
    }
    std::uint32_t call(std::string_view name, std::initializer_list<std::uint32_t> args) {
        unsigned n = 0;
        for (const std::uint32_t arg : args) {
            vantor::gpr(regs, 4 + n++) = static_cast<std::int32_t>(arg);
        }
        vantor::find_base_export(name)(memory.data(), &regs);
        return static_cast<std::uint32_t>(regs.r2);
    }
    platform::MemoryReservation memory;
    vantor::RegisterContext regs{};
};

const api::ImageQueue ignoring_queue{
    [](std::string_view, std::span<const std::uint8_t>, std::uint32_t, std::uint32_t) {},
    [](std::string_view, std::span<const std::uint8_t>) {},
    [](std::string_view) {},
};

class FatalBox : public testing::HeadlessUi {
protected:
    // In the death test's child: `fail` on a game thread of its own while this thread's helper
    // draws frames and a mod thread makes textures; both must go on while the box is open. Then
    // the box is closed, or the program told to end as a close of the window does.
    [[noreturn]] void run(const std::function<void(ContextId shown)>& fail, bool window_closed) {
        testing::prepare_fatal_child();
        const fs::path fifo = fs::path{::testing::TempDir()} / ("vantorui-box-" + std::to_string(getpid()) + ".fifo");
        fs::remove(fifo);
        if (mkfifo(fifo.c_str(), 0600) != 0) {
            give_up("no FIFO");
        }
        testsupport::set_environment("VX_ERROR_BOX_FILE", fifo.string());
        halvane::set_callbacks({}, {}, {}, {}, {}, {}, {&show_error, &wait_for_error_boxes}, {});
        register_ui_exports();
        api::set_image_queue(ignoring_queue);
        start();
        const ContextId shown = box_context();
        show_context(shown);

        // Never joined: the fatal path ends the process under them.
        std::atomic<int> frames{0}, textures{0};
        std::thread{[&] {
            for (;;) {
                frame();
                ++frames;
            }
        }}.detach();
        std::thread{[&] {
            ModThread mod;
            for (;;) {
                mod.call("vantorui_destroy_texture", {mod.call("vantorui_create_texture_rgba32", {0, 0, 0})});
                ++textures;
            }
        }}.detach();
        std::thread{[&] { fail(shown); }}.detach();

        if (!testsupport::wait_until([] { return thread_named("Error Box"); })) {
            give_up("no box was shown");
        }
        const int frames_before = frames.load(), textures_before = textures.load();
        if (!testsupport::wait_until([&] { return frames.load() > frames_before + 10; })) {
            give_up("the frames stopped while the box was open");
        }
        if (!testsupport::wait_until([&] { return textures.load() > textures_before + 10; })) {
            give_up("a mod's textures stopped while the box was open");
        }
        if (window_closed) {
            vantor::exit_flag = true;
        } else {
            close_box(fifo);
        }
        std::this_thread::sleep_for(testsupport::event_deadline);
        give_up("the program did not end");
    }
};

TEST_F(FatalBox, a_fatal_path_on_a_game_thread_lets_the_ui_go_on_and_ends_the_program_with_its_box) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::function<void(ContextId)> fail;
        std::string line;
    } paths[] = {
        {"a context opened twice",
         [](ContextId shown) {
             shown.open();
             shown.open();
         },
         "[ERROR] Fatal error in mod - Attempted to open a UI context without closing another UI context."},
        {"a texture destroyed twice",
         [](ContextId) {
             ModThread mod;
             const std::uint32_t id = mod.call("vantorui_create_texture_rgba32", {0, 0, 0});
             mod.call("vantorui_destroy_texture", {id});
             mod.call("vantorui_destroy_texture", {id});
         },
         "[ERROR] Fatal error in mod - attempted to destroy texture that doesn't exist!"},
        {"the runtime's exit",
         [](ContextId) {
             ModThread game;
             osEepromRead_vantor(game.memory.data(), &game.regs);
         },
         "[ERROR] Attempted to use EEPROM saving with other save type"},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        EXPECT_EXIT(run(path.fail, false), ::testing::ExitedWithCode(1),
                    testing::literally(path.line) + ".*Exiting with exit status '1'");
        // Closed meanwhile: no one has closed the box, so no line follows it.
        EXPECT_EXIT(run(path.fail, true), ::testing::ExitedWithCode(1), "Exiting with exit status '1'");
    }
}

}  // namespace
}  // namespace vantorui
#endif
