#include "game/host_calls.h"

#include "enhancements/diagnostics.h"
#include "enhancements/game_hooks.h"
#include "enhancements/graphics_hooks.h"
#include "halvane/message_queues.h"

namespace game {

namespace {

// The gameplay enhancements' frame-rate option, display-list checks and modelled wheels are not
// part of the program yet: the game runs at its own rate and its display lists go out unchanged.
bool game_frame_rate() { return false; }
void leave_task_unchanged(std::uint8_t*, std::uint32_t) {}
// The port's section-match correction is not part of the program yet: the game's first match holds.
void leave_track_search_alone(std::uint8_t*, vantor::RegisterContext*) {}

[[noreturn]] void runtime_idle_loop(std::uint8_t* rdram) { halvane::idle_thread_loop(rdram); }

}  // namespace

HostCalls default_host_calls() {
    return HostCalls{
        .idle_loop = runtime_idle_loop,
        .rom_read = vantor::rom_read_hook,
        .count_gfx_task = vantor::count_gfx_task,
        .task_log = vantor::task_log_hook,
        .swap_buffer = vantor::swap_buffer_hook,
        .use_60fps_frame_rate = game_frame_rate,
        .check_display_list = leave_task_unchanged,
        .replace_wheel_display_lists = leave_task_unchanged,
        .relocate_object_list_address = vantor::relocate_object_list_address,
        .reset_relocated_list_counts = vantor::reset_relocated_list_counts,
        .check_track_drawn = vantor::check_track_drawn,
        .filter_2d_draw_list = vantor::filter_2d_draw_list,
        .record_track_point = leave_track_search_alone,
        .log_track_section_match = leave_track_search_alone,
    };
}

HostCalls& host_calls() {
    static HostCalls calls = default_host_calls();
    return calls;
}

}  // namespace game
