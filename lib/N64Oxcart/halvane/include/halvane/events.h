#pragma once

// The hardware events of the console turned into game messages: the event table, the
// double-buffered VI state that the game sets and each retrace latches, and the three host threads
// that stand in for the hardware: the graphics thread ("Gfx Thread", owner of the renderer
// context), the task thread ("SP Task Thread", every non-graphics RSP task) and the 60 Hz VI
// thread ("VI Thread"). Every message to the game leaves them as an external message.

#include <cstdint>

#include "halvane/callbacks.h"

namespace halvane {

enum class EventType : std::uint32_t { sp = 4, si = 5, ai = 6, dp = 9 };

// The VI registers latched at one retrace.
struct ViRegisters {
    std::uint32_t status;  // the control word
    std::uint32_t origin;
    std::uint32_t width;
    std::uint32_t v_intr;
    std::uint32_t v_current;  // always 0
    std::uint32_t burst;
    std::uint32_t v_sync;
    std::uint32_t h_sync;
    std::uint32_t leap;
    std::uint32_t h_start;
    std::uint32_t v_start;
    std::uint32_t v_burst;
    std::uint32_t x_scale;
    std::uint32_t y_scale;
};
static_assert(sizeof(ViRegisters) == 56);

// Framebuffers of the placeholder frames shown before the game starts, in turn.
inline constexpr std::uint32_t placeholder_framebuffers[2] = {0x80700000, 0x80725800};

// Used by the replacements (each takes the events mutex, except the two framebuffer getters).
// Event types other than SP, SI, AI and DP are ignored; a queue of 0 sends nothing.
void set_event_message(std::uint32_t event_type, std::uint32_t queue, std::uint32_t message);
void vi_set_event(std::uint32_t queue, std::uint32_t message, std::int32_t retrace_count);
void vi_swap_buffer(std::uint32_t framebuffer);
void vi_set_mode(std::uint8_t* rdram, std::uint32_t mode);
void vi_set_features(std::uint32_t features);
void vi_set_black(std::uint32_t black);
std::uint32_t vi_get_current_framebuffer();
std::uint32_t vi_get_next_framebuffer();
// A graphics task (type 1) is copied to the graphics thread; any other task is queued by its
// address and read in place by the task thread.
void submit_rsp_task(std::uint8_t* rdram, std::uint32_t task);

void send_si_message();
void queue_update_config_action();
// The registers last handed to the renderer; read by the renderer during `update_screen`.
const ViRegisters* get_presented_vi_state();

// Starts the graphics and task threads and, once the renderer has set up, the VI thread. A failed
// set-up is reported and throws std::runtime_error "Failed to initialize the renderer".
void init_events(std::uint8_t* rdram, WindowHandle window);
void join_event_threads();

}  // namespace halvane
