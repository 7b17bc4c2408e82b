// The runtime start as `main` runs it: the platform records, the main loop, the Game Start Thread
// and the joins at the end. `vantor::start` runs once per process, so each scenario runs in a
// child process and reports what happened on standard error.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "halvane/renderer_context.h"
#include "testsupport/death_tests.h"
#include "testsupport/synthetic_rom.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/games.h"
#include "vantor/mods.h"
#include "vantor/rsp.h"
#include "vantor/runtime.h"

namespace {

// The initialiser runs for its side effect, before main reaches a test. In googletest's threadsafe
// style the child re-executes the test binary and repeats the test up to its EXPECT_EXIT, which
// suits scenarios that start threads.
[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

// A renderer that draws nothing. Its one variable part is valid_, which decides whether the
// runtime takes the set-up as successful.
class QuietRenderer : public halvane::renderer::RendererContext {
public:
    explicit QuietRenderer(bool valid = true) : valid_(valid) {}
    bool valid() override { return valid_; }
    // The result is fixed whatever valid_ holds, so it has a meaning only for an instance built
    // with false.
    std::uint32_t get_setup_result() override {
        return static_cast<std::uint32_t>(halvane::renderer::SetupResult::no_compatible_device);
    }
    std::uint32_t get_chosen_api() override { return 0; }
    bool update_config(const halvane::renderer::GraphicsConfig&, const halvane::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const vantor::OSTask*) override {}
    void send_dummy_workload(std::uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    std::int32_t get_display_framerate() override { return 60; }
    float get_resolution_scale() override { return 1.0f; }

private:
    bool valid_;
};

// Its address serves as a recognisable token: create_gfx hands it out, and create_window checks
// that the same pointer comes back through the runtime.
int gfx_tag;
void* create_gfx() { return &gfx_tag; }
halvane::WindowHandle create_window(void* gfx_data) {
    std::fprintf(stderr, "window created with %s\n", gfx_data == &gfx_tag ? "the graphics data" : "something else");
    // The made-up thread id 7 travels with the handle into create_renderer, whose output "renderer
    // for thread 7" proves that the runtime passed this window on.
    return {&gfx_tag, 7};
}
void create_renderer(std::unique_ptr<halvane::renderer::RendererContext>& out, std::uint8_t*,
                     halvane::WindowHandle window, bool) {
    std::fprintf(stderr, "renderer for thread %llu\n", static_cast<unsigned long long>(window.thread_id));
    out = std::make_unique<QuietRenderer>();
}

// Succeeds in making an object but reports it as not valid, which is how the runtime gets to see a
// failed set-up without an exception or a null pointer.
void create_failing_renderer(std::unique_ptr<halvane::renderer::RendererContext>& out, std::uint8_t*,
                             halvane::WindowHandle, bool) {
    out = std::make_unique<QuietRenderer>(false);
}

// What the platform does on each pass of the main loop; the scenario sets it.
void (*on_update)() = nullptr;
void update_gfx(void*) {
    // A scenario that leaves the hook unset has a main loop in which nothing asks to quit.
    if (on_update != nullptr) {
        on_update();
    }
}

// Runs the runtime start with the records above and ends the child with its result.
[[noreturn]] void run_start(halvane::renderer_callbacks renderer = {create_renderer, nullptr},
                            halvane::error_callbacks errors = {}) {
    // Blocks until the runtime has ended, so the line printed below also marks that start came
    // back at all.
    const bool ran = vantor::start(vantor::Version{0, 1, 0, ""}, vantor::no_window, vantor::rsp_callbacks{}, renderer,
                                   {}, {}, halvane::gfx_callbacks{create_gfx, create_window, update_gfx}, {}, errors,
                                   {});
    std::fprintf(stderr, "start returned %s, version %s\n", ran ? "true" : "false",
                 vantor::get_project_version().to_string().c_str());
    // _Exit runs no destructors and need not flush streams, so the report is flushed by hand
    // first. The status is 0 even when start returned false; the tests tell the two apart by the
    // printed text.
    std::fflush(stderr);
    std::_Exit(0);
}

constexpr char game_id[] = "test.start.game";
// Each call builds the image again from the same arguments, so the digest given at registration
// matches the file that a later call writes.
testsupport::SyntheticRom game_rom() { return testsupport::SyntheticRom{0x2000, 31}.set_name("STARTTEST"); }

// Names the game it was entered for, then quits. Without the quit the main loop would go on and
// start would not return.
void entry_that_quits(std::uint8_t*, vantor::RegisterContext*) {
    std::fprintf(stderr, "entry ran for %s\n", vantor::get_current_game_id().c_str());
    vantor::quit();
}

void register_test_game() {
    vantor::GameEntry game;
    game.display_name = "Start Test";
    game.game_id = game_id;
    game.rom_hash = game_rom().digest();
    game.save_type = 1;
    // The cast keeps the 32 address bits and makes the value negative: 0x80000400 becomes
    // -2147482624.
    game.entrypoint_address = static_cast<std::int32_t>(0x80000400u);
    game.entrypoint = entry_that_quits;
    vantor::register_game(game);
}

// The quit comes on the first pass of the main loop, yet the renderer line is still expected. The
// "(.*\n)*" parts of the pattern let other output stand between the expected lines.
TEST(RuntimeStart, a_quit_while_idle_lets_start_return_after_every_thread_is_joined) {
    testsupport::TempDir folder;
    EXPECT_EXIT(
        {
            vantor::set_app_folder(folder.path());
            on_update = [] { vantor::quit(); };
            run_start();
        },
        ExitedWithCode(0),
        "window created with the graphics data\n(.*\n)*renderer for thread 7\n(.*\n)*start returned true, version "
        "0.1.0");
}

// An error box as the main thread shows it once the window exists: on a thread of its own, which
// the user closes a while later.
std::atomic<bool> box_open{false};
void show_box_elsewhere(const char*) {
    // Set before the thread exists; if the thread set it, wait_for_box could look first, find
    // false and return too early.
    box_open = true;
    std::thread{[] {
        // The pause is long enough to show a start that does not wait: its "start returned" line
        // would come before "box closed".
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(stderr, "box closed\n");
        box_open = false;
    }}.detach();
}
void wait_for_box() {
    // Polls every 5 ms, because the detached thread cannot be joined. The flag is atomic since two
    // threads use it.
    while (box_open) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Needs a limit on the process's address space, which its own CTest entry sets before it runs.
// The start returns only once the box that says why is closed.
TEST(RuntimeStart, refused_console_memory_is_reported_and_start_returns_false) {
    // The hook below never quits, so a start that did get its memory would keep running instead of
    // returning.
    if (std::getenv("VX_TEST_ADDRESS_SPACE_LIMITED") == nullptr) {
        GTEST_SKIP() << "runs under an address-space limit only";
    }
    testsupport::TempDir folder;
    // The pattern leaves no room for other lines, so a "main loop ran" before the result fails the
    // test, and so does a start that returns before the box is closed.
    EXPECT_EXIT(
        {
            vantor::set_app_folder(folder.path());
            on_update = [] { std::fprintf(stderr, "main loop ran\n"); };
            run_start({create_renderer, nullptr}, {show_box_elsewhere, wait_for_box});
        },
        ExitedWithCode(0),
        "^window created with the graphics data\nFailed to allocate memory!\nbox closed\nstart returned false");
}

// No hook is set and so nothing here asks to quit; the child can end with status 1 only through
// the runtime's own error exit, reported from game_start_thread.
TEST(RuntimeStart, a_renderer_that_cannot_set_up_ends_the_program_with_status_1) {
    testsupport::TempDir folder;
    EXPECT_EXIT(
        {
            vantor::set_app_folder(folder.path());
            run_start({create_failing_renderer, nullptr});
        },
        ExitedWithCode(1),
        "Failed to initialize the renderer\nExiting with exit status '1'. Function game_start_thread");
}

// Flipping the top bit of one byte keeps the file's length, so the damage shows in the contents
// alone. The digest registered for the game is that of the undamaged image.
TEST(RuntimeStart, drops_a_stored_rom_with_a_changed_byte_before_anything_else) {
    testsupport::TempDir folder;
    EXPECT_EXIT(
        {
            vantor::set_app_folder(folder.path());
            register_test_game();
            std::vector<std::uint8_t> bytes = game_rom().bytes();
            bytes[0x1500] ^= 0x80;
            testsupport::SyntheticRom{0}.write(0, bytes).write_file(vantor::stored_rom_path(game_id));
            on_update = [] {
                // Printed from the first pass of the main loop, so the file must already be gone
                // by then.
                std::fprintf(stderr, "stored rom %s, valid %d\n",
                             fs::exists(vantor::stored_rom_path(game_id)) ? "kept" : "deleted",
                             vantor::has_valid_rom(game_id));
                vantor::quit();
            };
            run_start();
        },
        ExitedWithCode(0), "stored rom deleted, valid 0\n(.*\n)*start returned true");
}

TEST(RuntimeStart, boots_a_requested_game_whose_quit_ends_the_program) {
    testsupport::TempDir folder;
    EXPECT_EXIT(
        {
            vantor::set_app_folder(folder.path());
            register_test_game();
            if (vantor::select_rom(game_rom().write_file(folder / "game.z64"), game_id) != vantor::RomValidation::ok) {
                // Status 2 keeps a failed preparation apart from the expected 0 and from the
                // runtime's own status 1.
                std::_Exit(2);
            }
            on_update = [] {
                // The hook runs on every pass. The request is repeated until the game counts as
                // started and is not made again after that.
                if (!vantor::is_game_started()) {
                    vantor::start_game(game_id, "");
                }
            };
            run_start();
        },
        ExitedWithCode(0), "entry ran for test.start.game\n(.*\n)*start returned true");
}

// The change and the quit follow each other in one pass of the main loop, which leaves no idle
// time in which the list could be saved.
TEST(RuntimeStart, a_mod_change_made_just_before_the_quit_reaches_the_mod_list) {
    testsupport::TempDir folder;
    // The mod mutex is held in an inner block and released before start. This scenario calls start
    // itself instead of run_start, because mods.json has to be read after start returns and before
    // the child ends.
    EXPECT_EXIT(
        {
            vantor::set_app_folder(folder.path());
            {
                std::lock_guard lock{vantor::mods::mod_mutex()};
                vantor::mods::manager().add_game("velorix");
            }
            folder.write_file("mods/a/mod.json", R"({"game_id": "velorix", "id": "a", "display_name": "A",
                "version": "1.0.0", "authors": [], "minimum_vantor_version": "0.0.0", "enabled_by_default": false})");
            on_update = [] {
                // The manifest has the mod disabled by default, so "a" under enabled_mods can come
                // from this call alone.
                vantor::mods::set_mod_enabled("a", true);
                vantor::quit();
            };
            // Well within the save thread's quiet second: only the exit path writes the list.
            const bool ran =
                vantor::start(vantor::Version{0, 1, 0, ""}, vantor::no_window, vantor::rsp_callbacks{},
                              {create_renderer, nullptr}, {}, {}, {create_gfx, create_window, update_gfx}, {}, {}, {});
            std::fprintf(stderr, "start returned %s\n%s\n", ran ? "true" : "false",
                         testsupport::read_file(folder / "mods.json").c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ExitedWithCode(0), "start returned true\n\\{\n    \"enabled_mods\": \\[\n        \"a\"\n    \\]");
}

// The id is set and the display name left empty, so the message has to be about the name. The
// pattern accepts any line number, so edits to the source file do not break it.
TEST(GameRegistration, a_game_without_a_display_name_ends_the_program) {
    vantor::GameEntry game;
    game.game_id = "test.nameless.display";
    EXPECT_EXIT(vantor::register_game(game), ExitedWithCode(1),
                "^Game display name was not set.\nExiting with exit status '1'. Function register_game, at file "
                "lib/N64Oxcart/libvantor/src/vantor:[0-9]+\n$");
}

}  // namespace
