#pragma once

// The host code that the translated game calls at fixed places: the runtime's idle loop and the
// port's hooks. One table, so that tests put recorders in place of the port and the runtime; the
// program keeps the defaults.

#include <cstdint>

namespace vantor {
struct RegisterContext;
}

namespace game {

struct HostCalls {
    // The runtime's idle loop of the game's idle thread; never returns.
    void (*idle_loop)(std::uint8_t* rdram);
    // Sees every synchronous ROM read (and loads or unloads the code overlay for its ranges).
    void (*rom_read)(std::uint32_t rom, std::uint32_t ram, std::uint32_t size);
    // Before a task starts: site 0 graphics, 1 audio, 2 a resumed graphics task.
    void (*count_gfx_task)();
    void (*task_log)(std::uint8_t* rdram, std::uint32_t task, int site);
    void (*swap_buffer)(std::uint32_t framebuffer);
    // True when the port's frame rate is 60 FPS: the game's half-rate flag is then ignored.
    bool (*use_60fps_frame_rate)();
    // Before a graphics task starts, on its OSTask record.
    void (*check_display_list)(std::uint8_t* rdram, std::uint32_t task);
    void (*replace_wheel_display_lists)(std::uint8_t* rdram, std::uint32_t task);
    // The model render lists live in expansion RAM: a game address inside them becomes the
    // address in the enlarged copy; the enlarged lists are emptied when the graphics thread starts.
    std::uint32_t (*relocate_object_list_address)(std::uint32_t address);
    void (*reset_relocated_list_counts)(std::uint8_t* rdram);
    // At the start of each frame's main display list, with the display-list buffer index: may
    // move the display-list pointer and the track-matrix cursor to expansion RAM.
    void (*check_track_drawn)(std::uint8_t* rdram, std::uint32_t buffer_index);
    // Before the 2D pass: may thin out the drawn buffer's text list.
    void (*filter_2d_draw_list)(std::uint8_t* rdram);
    // Around each candidate test of the track-section search, on the search's registers: s3 the
    // probe, s1 the candidate's entry of the search order, s4 the probe set, s2 the entry's byte
    // position (0 for the first). The record hook sees them before the test; the match hook
    // after it, with the result in v0, which it may turn into 1 (the probe restored) so that the
    // search goes on.
    void (*record_track_point)(std::uint8_t* rdram, vantor::RegisterContext* ctx);
    void (*log_track_section_match)(std::uint8_t* rdram, vantor::RegisterContext* ctx);
};

// The process's table, filled with the program's defaults.
HostCalls& host_calls();
HostCalls default_host_calls();

}  // namespace game
