#pragma once

// The runtime start: the main thread's loop, the game status shared with the UI, the Game Start
// Thread that boots the chosen game, and the body that every game thread runs.
//
// Game status: 0 idle, 1 a start was requested (the game then runs), 2 quit requested while idle.
// `start_game` sets 1 from any state; `quit` moves only 0 to 2, so a running game keeps 1.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "halvane/callbacks.h"
#include "vantor/register_context.h"
#include "vantor/version.h"

namespace vantor {

struct rsp_callbacks;

// Set when the program is to end; the main loop and the runtime's own threads stop when they see it.
extern std::atomic<bool> exit_flag;

// The handle that asks `start` to create the window itself (no window, thread id -1).
inline constexpr halvane::WindowHandle no_window{nullptr, ~std::uint64_t{0}};

// The runtime's entry, called once by `main` on the main thread with the platform's records.
// Returns when the program ends: true after a quit, false when start-up failed (the console memory
// could not be allocated; already reported as "Failed to allocate memory!"), so that `main` can end
// with a failure status. Throws std::system_error when the Game Start Thread cannot be created.
[[nodiscard]] bool start(const Version& version, halvane::WindowHandle window, const rsp_callbacks& rsp,
                         const halvane::renderer_callbacks& renderer, const halvane::audio_callbacks& audio,
                         const halvane::input_callbacks& input, const halvane::gfx_callbacks& gfx,
                         const halvane::events_callbacks& events, const halvane::error_callbacks& error,
                         const halvane::threads_callbacks& threads);

// The version given to `start` (mods compare against it, configuration files record it).
// `set_project_version` is for code that runs without `start` (tools, tests).
Version get_project_version();
void set_project_version(Version version);

// Requests a start of a registered game; safe from any thread. A second request before the game
// start thread wakes replaces the first.
void start_game(std::string_view game_id, std::string_view game_mode);
// Requests the end of the program; safe from any thread.
void quit();
// True once a start (or a quit while idle) was requested.
bool is_game_started();
// Back to idle, as after a failed boot: for code that runs without the Game Start Thread (tests),
// for which a requested start would otherwise stand for the rest of the process.
void reset_game_status();

// The game to start or running. Throws std::bad_optional_access when none is set.
std::string get_current_game_id();

// One wait-and-boot pass of the Game Start Thread: waits for a request, then boots the game and
// runs its entry function. True when the thread may end (quit, or the game's entry returned);
// false when the boot failed and the thread should wait for the next request (status back to 0).
bool game_start_step(std::uint8_t* rdram, RegisterContext* ctx);

// Runs a game thread's entry function on the calling host thread: a fresh register context with
// the thread's stack pointer in sp and its argument in a0, and the running game's thread-start
// callback first. Returns when the entry function does.
void run_thread_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t stack_pointer, std::uint32_t argument);

}  // namespace vantor
