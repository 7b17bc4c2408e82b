#include "vantorui/program_config.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/folders.h"
#include "platform/thread.h"
#include "platform/window_state.h"
#include "vantor/runtime.h"
#include "vantorinput/sdl_events.h"
#include "vantorui/engine.h"
#include "vantorui/ui_context.h"
#include "vantorui/ui_state.h"

namespace vantorui {

namespace {

// Written once by start-up before other threads read them.
struct ProgramConfig {
    std::string name;
    std::string id;
    std::string font_file;
    std::string font_family;
};

ProgramConfig& program_config() {
    static ProgramConfig config;
    return config;
}

const std::string& required(const std::string& value, const char* unset_message) {
    if (value.empty()) {
        throw std::runtime_error(unset_message);
    }
    return value;
}

// Only a missing file counts as absence; any other failure to look is an error.
bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        throw std::filesystem::filesystem_error("exists", path, error);
    }
    return exists;
}

// The boxes handed to threads of their own and not closed yet. Never destroyed: such a thread
// may close its box while the process ends.
struct OpenBoxes {
    std::mutex mutex;
    std::condition_variable closed;
    int count = 0;
};

OpenBoxes& open_boxes() {
    static auto* boxes = new OpenBoxes;
    return *boxes;
}

// How often a thread that waits for a box looks whether the program ends meanwhile.
constexpr std::chrono::milliseconds box_poll{10};

// Set once a thread waits for the boxes before the program ends.
std::atomic<bool> ending{false};

void show_and_report(const std::string& title, const std::string& message) {
    platform::show_error_box(title.c_str(), message.c_str());
    std::printf("[ERROR] %s\n", message.c_str());
    std::fflush(stdout);
}

// The UI thread must go on drawing the window, the main thread answering it.
bool must_not_wait() { return ui_state_mutex().held_by_this_thread() || platform::is_event_thread(); }

// The main thread while the program waits for a box before it ends: a quit request (a close of
// the window, or SIGTERM, which SDL turns into one, before the window too) or the window
// destroyed from outside ends it at once, and every other event has no use left. The quit itself
// stays queued, for the main loop to end by should the wait's caller go back there.
bool window_closed() {
    platform::watch_window_states();
    SDL_Event event;
    for (;;) {
        {
            const std::lock_guard in_xlib{platform::event_pump_mutex()};
            if (SDL_PollEvent(&event) == 0) {
                return false;
            }
        }
        if (event.type == SDL_QUIT) {
            std::fprintf(stderr, "Asked to quit while an error box is open; ending the program.\n");
            SDL_PushEvent(&event);
            return true;
        }
        if (platform::is_window_destroyed(event, get_ui_window())) {
            vantorinput::end_for_lost_window();
            return true;
        }
    }
}

}  // namespace

namespace programconfig {

void set_program_name(std::string_view name) { program_config().name = name; }

const std::string& get_program_name() {
    return required(program_config().name,
                    "Program name has not been set. Run vantorui::programconfig::set_program_name(...) first.");
}

void set_program_id(std::string_view id) { program_config().id = id; }

const std::string& get_program_id() {
    return required(program_config().id,
                    "Program ID has not been set. Run vantorui::programconfig::set_program_id(...) first.");
}

}  // namespace programconfig

void register_primary_font(std::string_view file, std::string_view family) {
    program_config().font_file = file;
    program_config().font_family = family;
}

const std::string& get_primary_font_file() { return program_config().font_file; }

const std::string& get_primary_font_family() { return program_config().font_family; }

void show_error(const char* message) {
    // An error before start-up named the program still reaches the user, in an untitled box.
    std::string title = program_config().name;
    // Every box has a thread of its own, so that a close of the window ends the program at once
    // whoever waits for the box: the waiting thread lets go when the program ends, and no thread
    // is left joining one that sits in a box.
    auto closed = std::make_shared<bool>(false);
    {
        const std::lock_guard lock{open_boxes().mutex};
        ++open_boxes().count;
    }
    std::thread{[title = std::move(title), text = std::string{message}, closed] {
        platform::set_current_thread_name("Error Box");
        show_and_report(title, text);
        const std::lock_guard lock{open_boxes().mutex};
        *closed = true;
        --open_boxes().count;
        open_boxes().closed.notify_all();
    }}.detach();
    if (must_not_wait()) {
        return;
    }
    // No context lock while the box is open: the frame would draw that context from its last
    // picture until the user has closed the box.
    const ContextStepOut step_out;
    std::unique_lock lock{open_boxes().mutex};
    while (!open_boxes().closed.wait_for(lock, box_poll, [&] { return *closed; })) {
        if (vantor::exit_flag.load()) {
            return;
        }
    }
}

bool is_ending_after_error() { return ending.load(); }

void wait_for_error_boxes() {
    OpenBoxes& boxes = open_boxes();
    std::unique_lock lock{boxes.mutex};
    if (boxes.count == 0) {
        return;
    }
    lock.unlock();
    ending = true;
    close_current_context();
    ui_state_mutex().abandon();
    const bool pumps = platform::is_event_thread();
    lock.lock();
    while (!boxes.closed.wait_for(lock, box_poll, [&] { return boxes.count == 0; })) {
        lock.unlock();
        // Closed meanwhile: the main thread has set the exit flag, or hands the close over here.
        if (vantor::exit_flag.load() || (pumps && window_closed())) {
            return;
        }
        lock.lock();
    }
}

std::filesystem::path get_app_folder_path() {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (error) {
        throw std::filesystem::filesystem_error("current_path()", error);
    }
    if (file_exists(working / "portable.txt")) {
        return working;
    }
    return platform::user_data_folder() / programconfig::get_program_id();
}

std::filesystem::path get_program_path() { return {}; }

std::filesystem::path get_asset_path(std::string_view name) { return get_program_path() / "assets" / name; }

}  // namespace vantorui
