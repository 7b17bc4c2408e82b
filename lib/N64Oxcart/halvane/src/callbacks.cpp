/*
 * Holds one process-wide copy of each callback record the host program supplies and hands out
 * const references to it, so the rest of the runtime reaches the host through these getters. The
 * setters fill the copies by plain assignment and belong before preinit, which brings up the
 * events, timer, audio and thread-cleaner services that rely on them. The error path runs through
 * here too: report_error prints and shows a message, and exit_program waits for the boxes shown
 * before it ends the process.
 */
#include "halvane/callbacks.h"

#include <cstdio>
#include <cstdlib>

#include "halvane/audio.h"
#include "halvane/events.h"
#include "halvane/threads.h"
#include "halvane/time.h"

namespace halvane {

namespace {
// Written once before the threads that read them exist, so they need no lock.
rsp_runner_callbacks rsp_record;
renderer_callbacks renderer_record;
audio_callbacks audio_record;
input_callbacks input_record;
events_callbacks events_record;
error_callbacks error_record;
threads_callbacks threads_record;
runtime_hooks runtime_record;
}  // namespace

// The window record is accepted but not kept. The others are copied whole, so the caller's
// structures need not outlive the call.
void set_callbacks(const rsp_runner_callbacks& rsp, const renderer_callbacks& renderer, const audio_callbacks& audio,
                   const input_callbacks& input, [[maybe_unused]] const gfx_callbacks& window,
                   const events_callbacks& events, const error_callbacks& error, const threads_callbacks& threads) {
    rsp_record = rsp;
    renderer_record = renderer;
    audio_record = audio;
    input_record = input;
    events_record = events;
    error_record = error;
    threads_record = threads;
}

void set_runtime_hooks(const runtime_hooks& hooks) { runtime_record = hooks; }

const rsp_runner_callbacks& get_rsp_runner_callbacks() { return rsp_record; }
const renderer_callbacks& get_renderer_callbacks() { return renderer_record; }
const audio_callbacks& get_audio_callbacks() { return audio_record; }
const input_callbacks& get_input_callbacks() { return input_record; }
const events_callbacks& get_events_callbacks() { return events_record; }
const error_callbacks& get_error_callbacks() { return error_record; }
const threads_callbacks& get_threads_callbacks() { return threads_record; }
const runtime_hooks& get_runtime_hooks() { return runtime_record; }

// A hook that was never set counts as a game that has not started.
bool is_game_started() { return runtime_record.is_game_started != nullptr && runtime_record.is_game_started(); }

void preinit(std::uint8_t* rdram, WindowHandle window) {
    // Marks the calling thread first, so that message-queue calls made on it are applied at once
    // instead of being posted as external messages.
    set_is_game_thread();
    init_events(rdram, window);
    start_timer_thread();
    // Calls the host's set_frequency through the audio record; with no callback set, the default
    // rate is only remembered.
    init_audio_frequency();
    start_thread_cleaner();
}

void report_error(const std::string& message) {
    // stderr comes first, so the message is kept even when the host offers no box.
    std::fprintf(stderr, "%s\n", message.c_str());
    if (error_record.show_error != nullptr) {
        error_record.show_error(message.c_str());
    }
}

void wait_for_error_boxes() {
    if (error_record.wait_for_error_boxes != nullptr) {
        error_record.wait_for_error_boxes();
    }
}

void exit_program(const char* file, int line, const char* function, int status) {
    // The box that says why must not go with the program before the user has read it.
    wait_for_error_boxes();
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, file, line);
    // _Exit need not flush open streams, so the line is pushed out by hand.
    std::fflush(stderr);
    // No at_quick_exit handlers exist, so _Exit ends the program as quick_exit would, on every system.
    std::_Exit(status);
}

}  // namespace halvane
