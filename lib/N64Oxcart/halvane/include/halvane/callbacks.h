#pragma once

// The platform's callback records, handed to the runtime once before any runtime thread exists,
// the runtime's preparation on the Game Start Thread, and the runtime's two error exits. Any
// member of a record may be null; every use tests it first, except `create_render_context`.

#include <cstdint>
#include <memory>
#include <string>

namespace vantor {
struct OSTask;
}

namespace halvane {

class GameThread;

namespace renderer {
class RendererContext;
}

// The port's window, passed through to the renderer unchanged.
struct WindowHandle {
    void* window = nullptr;
    std::uint64_t thread_id = 0;
};
static_assert(sizeof(WindowHandle) == 16);

struct rsp_runner_callbacks {
    void (*init)() = nullptr;
    bool (*run_task)(std::uint8_t* rdram, const vantor::OSTask* task) = nullptr;
};

struct renderer_callbacks {
    void (*create_render_context)(std::unique_ptr<renderer::RendererContext>& out, std::uint8_t* rdram,
                                  WindowHandle window, bool developer_mode) = nullptr;
    void (*get_graphics_api_name)(std::string& out, std::uint32_t api) = nullptr;
};

struct audio_callbacks {
    // `count` 16-bit samples, both channels counted, in the console's memory layout.
    void (*queue_samples)(std::int16_t* samples, std::size_t count) = nullptr;
    std::uint32_t (*get_frames_remaining)() = nullptr;
    void (*set_frequency)(std::uint32_t rate) = nullptr;
};

struct ConnectedDeviceInfo {
    std::uint32_t device_kind;  // 0 none, 1 standard controller
    std::uint32_t pak_flag;     // not 0 when a pak is present
};

struct input_callbacks {
    void (*poll_input)() = nullptr;
    bool (*get_input)(int port, std::uint16_t* buttons, float* x, float* y) = nullptr;
    void (*set_rumble)(int port, bool on) = nullptr;
    ConnectedDeviceInfo (*get_connected_device_info)(int port) = nullptr;
};

// The window record: the runtime start uses it; the OS runtime does not keep it.
struct gfx_callbacks {
    void* (*create_gfx)() = nullptr;
    WindowHandle (*create_window)(void* gfx_data) = nullptr;
    void (*update_gfx)(void* gfx_data) = nullptr;
};

struct events_callbacks {
    void (*vi_callback)() = nullptr;
    void (*gfx_init_callback)() = nullptr;
};

struct error_callbacks {
    void (*show_error)(const char* message) = nullptr;
    // Called by `exit_program` before the program ends: returns once the error boxes still open
    // are closed (a box shown on a thread that could not wait for it), or the window was closed.
    void (*wait_for_error_boxes)() = nullptr;
};

struct threads_callbacks {
    // Host thread name of a game thread; without it threads are named "Game Thread <id>".
    std::string (*get_game_thread_name)(const GameThread& thread) = nullptr;
};

// What the OS runtime reads of the runtime start (the game status and its shutdown semaphore).
// The runtime start registers them before the runtime's threads exist; while absent the game
// counts as not started and the shutdown wait returns at once.
struct runtime_hooks {
    bool (*is_game_started)() = nullptr;
    void (*wait_for_shutdown)() = nullptr;
};

// Stores each record by value (the window record is not kept).
void set_callbacks(const rsp_runner_callbacks& rsp, const renderer_callbacks& renderer, const audio_callbacks& audio,
                   const input_callbacks& input, const gfx_callbacks& window, const events_callbacks& events,
                   const error_callbacks& error, const threads_callbacks& threads);
void set_runtime_hooks(const runtime_hooks& hooks);

const rsp_runner_callbacks& get_rsp_runner_callbacks();
const renderer_callbacks& get_renderer_callbacks();
const audio_callbacks& get_audio_callbacks();
const input_callbacks& get_input_callbacks();
const events_callbacks& get_events_callbacks();
const error_callbacks& get_error_callbacks();
const threads_callbacks& get_threads_callbacks();
const runtime_hooks& get_runtime_hooks();

bool is_game_started();

// Runs on the Game Start Thread before any game code: marks it a game thread, starts the event
// threads (reporting and throwing when the renderer cannot set up), the timer thread, sets the
// audio rate to 48000 and starts the thread cleaner.
void preinit(std::uint8_t* rdram, WindowHandle window);

// Prints the message and a newline on standard error, then shows it through the error record.
void report_error(const std::string& message);

// Returns once the error boxes still open are closed (the error record's wait), or at once
// without one: for a path that ends the program by returning rather than through `exit_program`.
void wait_for_error_boxes();

// The runtime's fatal path: once the error boxes still open are closed (the error record's
// wait), prints "Exiting with exit status '<status>'. Function <function>, at file
// <file>:<line>" on standard error and ends the process at once, without static destructors or
// thread joins.
[[noreturn]] void exit_program(const char* file, int line, const char* function, int status);

}  // namespace halvane
